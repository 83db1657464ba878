/*
 * Joins several opened images into one address range and opens the files behind them. Parts are
 * added first, then close() checks them for overlaps and builds the common layout, which is empty
 * until then. Reads go back to each part that has bytes in the range asked for.
 */
#include "image/CombinedImage.h"

#include "base/Tr.h"

#include <algorithm>

bool CombinedImageSource::add(QIODevice &file, const ImageFilePart &part, quint64 maxSpan, QString &error)
{
    std::unique_ptr<ImageSource> source;
    quint32 entry = 0;
    if (!openImage(file, part.format, part.start, maxSpan, source, entry, error))
        return false;
    // The first entry is taken as it is; a minimum with the initial 0 would always give 0.
    lowestEntry = parts.empty() ? entry : std::min(lowestEntry, entry);
    parts.push_back(std::move(source));
    return true;
}

bool CombinedImageSource::close(Overlap &overlap)
{
    image = ImageLayout();
    quint64 start = 0, end = 0;
    std::vector<std::pair<ByteRun, size_t>> runs;
    for (size_t i = 0; i < parts.size(); ++i) {
        const ImageLayout &part = parts[i]->layout();
        const quint64 partEnd = quint64(part.start) + part.size;
        start = i == 0 ? part.start : std::min<quint64>(start, part.start);
        end = i == 0 ? partEnd : std::max(end, partEnd);
        for (const ByteRun &run : part.runs)
            runs.push_back({run, i});
    }
    // Once sorted by address, comparing each run with the one before it is enough. A run 0x100 to
    // 0x200 followed by one at 0x1F0 overlaps at 0x1F0.
    std::sort(runs.begin(), runs.end(), [](const auto &a, const auto &b) { return a.first.address < b.first.address; });
    for (size_t k = 0; k < runs.size(); ++k) {
        if (k > 0 && runs[k].first.address < runs[k - 1].first.end()) {
            overlap.at = runs[k].first.address;
            // Address order need not be the order added, so the part numbers are sorted back.
            overlap.first = std::min(runs[k - 1].second, runs[k].second);
            overlap.second = std::max(runs[k - 1].second, runs[k].second);
            return false;
        }
        image.runs.push_back(runs[k].first);
    }
    image.start = quint32(start);
    // The size spans from the lowest start to the highest end, gaps included.
    image.size = end - start;
    return true;
}

bool CombinedImageSource::read(quint32 address, int length, QByteArray &bytes, QString &error)
{
    bytes = QByteArray(length, char(0xFF));
    const quint64 from = address, to = quint64(address) + quint64(length);
    for (const std::unique_ptr<ImageSource> &part : parts) {
        for (const ByteRun &run : part->layout().runs) {
            const quint64 lo = std::max(from, run.address), hi = std::min(to, run.end());
            if (lo >= hi)
                continue;
            QByteArray got;
            if (!part->read(quint32(lo), int(hi - lo), got, error))
                return false;
            // The piece replaces as many bytes as were asked of the part, at its distance from
            // `address`.
            bytes.replace(int(lo - from), int(hi - lo), got);
        }
    }
    return true;
}

bool ImageFiles::open(const std::vector<ImageFilePart> &parts, bool combine, quint64 maxSpan, QString &error)
{
    for (const ImageFilePart &part : parts) {
        // Held by pointer, so a file keeps its address while the vector grows. `files` stands
        // before `source` in the struct, so the readers are destroyed before their files.
        files.push_back(std::make_unique<QFile>(part.path));
        if (!files.back()->open(QIODevice::ReadOnly)) {
            unreadable = part.path;
            error = files.back()->errorString();
            return false;
        }
    }
    // Only the first part is read here, though all were opened. An empty list gives false with no
    // reason set.
    if (!combine)
        return !parts.empty() && openImage(*files[0], parts[0].format, parts[0].start, maxSpan, source, entry, error);
    auto combined = std::make_unique<CombinedImageSource>();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!combined->add(*files[i], parts[i], maxSpan, error)) {
            error = QStringLiteral("%1: %2").arg(parts[i].path, error);
            return false;
        }
    }
    CombinedImageSource::Overlap overlap;
    if (!combined->close(overlap)) {
        const QString what = overlap.first == overlap.second
                                 ? parts[overlap.first].path
                                 : parts[overlap.first].path + Tr::tr("与") + parts[overlap.second].path;
        error = Tr::tr("%1在0x%2处重叠：每个字节只能来自一个文件").arg(what).arg(quint32(overlap.at), 8, 16, QLatin1Char('0'));
        return false;
    }
    // The entry must be taken before the move, which leaves `combined` null.
    entry = combined->entry();
    source = std::move(combined);
    return true;
}
