#include "image/ImageFormat.h"
#include "image/ElfFile.h"
#include "image/SrecFile.h"

#include <QFileInfo>

namespace {

struct Suffixes {
    ImageFormat format;
    QStringList names;
};

const std::vector<Suffixes> &suffixTable()
{
    static const std::vector<Suffixes> table{
        {ImageFormat::Hex, {"hex"}},
        {ImageFormat::Bin, {"bin"}},
        {ImageFormat::Elf, {"elf", "axf"}},
        {ImageFormat::Srec, {"srec", "s19", "s28", "s37", "mot"}},
    };
    return table;
}

} // namespace

ImageFormat formatOfName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const Suffixes &entry : suffixTable()) {
        if (entry.names.contains(suffix))
            return entry.format;
    }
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
    const QStringList words{"hex", "bin", "elf", "srec"};
    const ImageFormat formats[] = {ImageFormat::Hex, ImageFormat::Bin, ImageFormat::Elf, ImageFormat::Srec};
    const int at = words.indexOf(word);
    return at < 0 ? ImageFormat::BySuffix : formats[at];
}

QStringList firmwareSuffixes(ImageFormat format)
{
    QStringList suffixes;
    for (const Suffixes &entry : suffixTable()) {
        if (format == ImageFormat::BySuffix || entry.format == format)
            suffixes << entry.names;
    }
    return suffixes;
}

bool openImage(QIODevice &file, ImageFormat format, quint32 binStart, quint64 maxSpan,
               std::unique_ptr<ImageSource> &source, quint32 &entry, QString &error)
{
    entry = binStart;
    if (format == ImageFormat::Bin || format == ImageFormat::BySuffix) {
        source = std::make_unique<BinImageSource>(file, binStart);
        return true;
    }
    std::unique_ptr<PlacedImageSource> placed;
    if (format == ImageFormat::Hex)
        placed = std::make_unique<HexImageSource>(file);
    else if (format == ImageFormat::Srec)
        placed = std::make_unique<SrecImageSource>(file);
    else
        placed = std::make_unique<ElfImageSource>(file);
    if (!placed->load(maxSpan, error))
        return false;
    entry = placed->entry();
    source = std::move(placed);
    return true;
}
