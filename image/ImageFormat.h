#pragma once

#include "image/ImageSource.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QIODevice;

// How a firmware file is read: by its name's suffix, or as named.
enum class ImageFormat { BySuffix, Hex, Bin, Elf, Srec };

// One row a format: everything the tool knows of it. The front ends' file
// filters, suffix checks, --format words and refusal texts all read this
// table, so a new format is one row here and its reader.
struct ImageFormatRow {
    ImageFormat format;
    const char *word;         // as --format takes it
    const char *name;         // as texts name it (translated through Tr)
    const char *filterName;   // as a file dialog's filter names it: "HEX文件(…)"
    QStringList suffixes;     // lower case, read in any case; the first is the usual one
    bool takesStartAddress;   // raw bytes at an address the user gives
    // The reader of a format that places its bytes by address; nullptr for raw bytes.
    std::unique_ptr<PlacedImageSource> (*placed)(QIODevice &file);
    // A read saved in this format: its suffixes and its writer (nullptr: not written).
    QStringList savedSuffixes;
    QByteArray (*encode)(const QByteArray &bytes, quint32 address);
};

const std::vector<ImageFormatRow> &imageFormats();
// The row of a format; nullptr for BySuffix.
const ImageFormatRow *formatRow(ImageFormat format);

// The format a file name's suffix names, in any letter case. BySuffix for any other.
ImageFormat formatOfName(const QString &path);
// The format a job reads `path` as: `format` unless it is BySuffix, else by
// the suffix, and raw binary for a name without a known one.
ImageFormat formatToRead(const QString &path, ImageFormat format);
// The format --format names ("hex", …); BySuffix for another word.
ImageFormat formatOfWord(const QString &word);
// The --format words, in the table's order.
QStringList formatWords();
// Only raw binary takes a start address; the others carry their own.
bool takesStartAddress(ImageFormat format);
// The suffixes a format is known by, lower case ("elf", "axf"); every
// format's for BySuffix.
QStringList firmwareSuffixes(ImageFormat format = ImageFormat::BySuffix);
// The format a read saved under this name is written in; BySuffix when the
// name's suffix is not one a read can be saved as.
ImageFormat savedFormatOfName(const QString &path);
// Every suffix a read can be saved under, in the table's order.
QStringList savedSuffixes();
// Texts built from the table, in the current language:
// "hex, bin, elf or srec"
QString formatWordsText();
// ".hex (Intel HEX), .bin (raw binary), .elf/.axf (ELF) or .srec/… (S-record)"
QString firmwareKindsText();
// ".hex, .bin, .elf/.axf or .srec/.s19/.s28/.s37/.mot"
QString firmwareSuffixesText();
// ".hex, .bin, .srec, .s37 or .mot": the names a read can be saved under
QString savedSuffixesText();
// "a HEX file" and the like, in messages.
QString aFileOf(ImageFormat format);

// The bytes of a read at `address` as a file of `format` (one with an encoder).
QByteArray encodeImage(ImageFormat format, const QByteArray &bytes, quint32 address);

// Opens `file` as `format` (not BySuffix): checks it and, for the formats
// that place bytes by address, holds them when their span is at most maxSpan
// bytes. A raw binary goes to `binStart`. `entry` is where Go jumps: the
// lowest address the file gives.
bool openImage(QIODevice &file, ImageFormat format, quint32 binStart, quint64 maxSpan,
               std::unique_ptr<ImageSource> &source, quint32 &entry, QString &error);
