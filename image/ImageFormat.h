#pragma once

#include "image/ImageSource.h"

#include <QString>
#include <QStringList>
#include <memory>

class QIODevice;

// How a firmware file is read: by its name's suffix, or as named.
enum class ImageFormat { BySuffix, Hex, Bin, Elf, Srec };

// The format a file name's suffix names, in any letter case: .hex, .bin,
// .elf and .axf, .srec, .s19, .s28, .s37 and .mot. BySuffix for any other.
ImageFormat formatOfName(const QString &path);
// The format a job reads `path` as: `format` unless it is BySuffix, else by
// the suffix, and raw binary for a name without a known one.
ImageFormat formatToRead(const QString &path, ImageFormat format);
// "hex", "bin", "elf", "srec" as --format takes them; BySuffix for another word.
ImageFormat formatOfWord(const QString &word);
// Only raw binary takes a start address; the others carry their own.
inline bool takesStartAddress(ImageFormat format) { return format == ImageFormat::Bin; }
// The suffixes a format is known by, lower case ("elf", "axf"); every
// format's for BySuffix.
QStringList firmwareSuffixes(ImageFormat format = ImageFormat::BySuffix);

// Opens `file` as `format` (not BySuffix): checks it and, for the formats
// that place bytes by address, holds them when their span is at most maxSpan
// bytes. A raw binary goes to `binStart`. `entry` is where Go jumps: the
// lowest address the file gives.
bool openImage(QIODevice &file, ImageFormat format, quint32 binStart, quint64 maxSpan,
               std::unique_ptr<ImageSource> &source, quint32 &entry, QString &error);
