/*
 * Keeps one constant table with a row per firmware format and answers almost every format question
 * by scanning it, so lookups, suffix lists and message texts follow the rows. To read a file,
 * formatToRead settles the format from the caller's choice or the name, and openImage turns it
 * into an image source through the row's `placed` function. To save one, savedFormatOfName picks a
 * row that has an encoder and encodeImage runs it. Only aFileOf names the formats in a switch of
 * its own, which a new row does not extend.
 */
#include "image/ImageFormat.h"
#include "base/Tr.h"
#include "image/ElfFile.h"
#include "image/HexWriter.h"
#include "image/SrecFile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

template <class Source>
std::unique_ptr<PlacedImageSource> placedAs(QIODevice &file)
{
    // The source keeps a reference to the device, so the file must outlive the source made here.
    return std::make_unique<Source>(file);
}

// Gives raw binary an encoder that is not null: savedFormatOfName and savedSuffixes skip rows
// without one. The start address is dropped, since raw bytes have nowhere to carry it.
QByteArray asIs(const QByteArray &bytes, quint32) { return bytes; }

// "a, b or c" in the current language.
QString listed(const QStringList &items)
{
    // Also keeps an empty list away from last() below, which needs at least one item.
    if (items.size() < 2)
        return items.join(QString());
    // {"hex", "bin", "elf"} becomes "hex、bin或elf" in the source language: all but the last item
    // are joined by the separator, and the last follows the "or".
    return QCoreApplication::translate("Tr", "%1或%2").arg(items.mid(0, items.size() - 1).join(QCoreApplication::translate("Tr", "、")), items.last());
}

QStringList dotted(const QStringList &suffixes)
{
    QStringList out;
    for (const QString &s : suffixes)
        out << QLatin1Char('.') + s;
    return out;
}

} // namespace

// Built on the first call and never changed after, so row pointers handed out by formatRow stay
// valid. Row order is the order of words and suffixes in every list and text.
const std::vector<ImageFormatRow> &imageFormats()
{
    // S-records are saved only with 32-bit addresses: .s19 and .s28 promise shorter ones.
    static const std::vector<ImageFormatRow> table{
        {ImageFormat::Hex, "hex", QT_TRANSLATE_NOOP("Tr", "Intel HEX"), "HEX", {"hex"}, false, placedAs<HexImageSource>,
         {"hex"}, toIntelHex},
        {ImageFormat::Bin, "bin", QT_TRANSLATE_NOOP("Tr", "二进制"), "BIN", {"bin"}, true, nullptr, {"bin"}, asIs},
        {ImageFormat::Elf, "elf", QT_TRANSLATE_NOOP("Tr", "ELF"), "ELF", {"elf", "axf"}, false, placedAs<ElfImageSource>,
         {}, nullptr},
        {ImageFormat::Srec, "srec", QT_TRANSLATE_NOOP("Tr", "S-record"), "S-record", {"srec", "s19", "s28", "s37", "mot"}, false,
         placedAs<SrecImageSource>, {"srec", "s37", "mot"}, toSrecords},
    };
    return table;
}

const ImageFormatRow *formatRow(ImageFormat format)
{
    for (const ImageFormatRow &row : imageFormats())
        if (row.format == format)
            return &row;
    return nullptr;
}

ImageFormat formatOfName(const QString &path)
{
    // Only the part after the last dot counts: "fw.v2.HEX" gives "hex". A name without a dot gives
    // an empty suffix, which no row lists.
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const ImageFormatRow &row : imageFormats())
        if (row.suffixes.contains(suffix))
            return row.format;
    return ImageFormat::BySuffix;
}

ImageFormat formatToRead(const QString &path, ImageFormat format)
{
    if (format != ImageFormat::BySuffix)
        return format;
    const ImageFormat named = formatOfName(path);
    return named == ImageFormat::BySuffix ? ImageFormat::Bin : named;
}

ImageFormat formatOfWord(const QString &word)
{
    // Compared exactly, unlike suffixes: "hex" matches and "HEX" does not.
    for (const ImageFormatRow &row : imageFormats())
        if (word == QLatin1String(row.word))
            return row.format;
    return ImageFormat::BySuffix;
}

QStringList formatWords()
{
    QStringList words;
    for (const ImageFormatRow &row : imageFormats())
        words << QLatin1String(row.word);
    return words;
}

bool takesStartAddress(ImageFormat format)
{
    const ImageFormatRow *row = formatRow(format);
    return row && row->takesStartAddress;
}

QStringList firmwareSuffixes(ImageFormat format)
{
    QStringList suffixes;
    for (const ImageFormatRow &row : imageFormats())
        if (format == ImageFormat::BySuffix || row.format == format)
            suffixes << row.suffixes;
    return suffixes;
}

ImageFormat savedFormatOfName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Two ways to fall through: "a.elf" has no encoder in its row, and "a.s19" has one but is
    // missing from savedSuffixes, though it can be read.
    for (const ImageFormatRow &row : imageFormats())
        if (row.encode && row.savedSuffixes.contains(suffix))
            return row.format;
    return ImageFormat::BySuffix;
}

QStringList savedSuffixes()
{
    QStringList suffixes;
    for (const ImageFormatRow &row : imageFormats())
        if (row.encode)
            suffixes << row.savedSuffixes;
    return suffixes;
}

QString formatWordsText()
{
    return listed(formatWords());
}

QString firmwareKindsText()
{
    QStringList kinds;
    // The table holds names that are only marked for translation; they are translated here on each
    // call, so the text follows the current language.
    for (const ImageFormatRow &row : imageFormats())
        kinds << QCoreApplication::translate("Tr", "%1（%2）").arg(dotted(row.suffixes).join(QLatin1Char('/')), QCoreApplication::translate("Tr", row.name));
    return listed(kinds);
}

QString aFileOf(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Hex: return Tr::tr("HEX文件");
    case ImageFormat::Elf: return Tr::tr("ELF文件");
    case ImageFormat::Srec: return Tr::tr("S-record文件");
    default: return Tr::tr("二进制文件");
    }
}

QString firmwareSuffixesText()
{
    QStringList kinds;
    for (const ImageFormatRow &row : imageFormats())
        kinds << dotted(row.suffixes).join(QLatin1Char('/'));
    return listed(kinds);
}

QString savedSuffixesText()
{
    return listed(dotted(savedSuffixes()));
}

QByteArray encodeImage(ImageFormat format, const QByteArray &bytes, quint32 address)
{
    const ImageFormatRow *row = formatRow(format);
    // A format without an encoder, such as Elf or BySuffix, gives the bytes back unchanged.
    return row && row->encode ? row->encode(bytes, address) : bytes;
}

bool openImage(QIODevice &file, ImageFormat format, quint32 binStart, quint64 maxSpan,
               std::unique_ptr<ImageSource> &source, quint32 &entry, QString &error)
{
    // Set before anything can fail, so after a failed load `entry` holds binStart and `source` is
    // untouched.
    entry = binStart;
    const ImageFormatRow *row = formatRow(format);
    // BySuffix has no row and would open as raw binary here too, so callers settle the format with
    // formatToRead first.
    if (!row || !row->placed) {
        source = std::make_unique<BinImageSource>(file, binStart);
        return true;
    }
    std::unique_ptr<PlacedImageSource> placed = row->placed(file);
    if (!placed->load(maxSpan, error))
        return false;
    // Must stand between load, which the lowest address comes from, and the move below, which
    // leaves `placed` null.
    entry = placed->entry();
    source = std::move(placed);
    return true;
}
