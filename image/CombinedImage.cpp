#include "image/CombinedImage.h"

#include <algorithm>

bool CombinedImageSource::add(QIODevice &file, const ImageFilePart &part, quint64 maxSpan, QString &error)
{
    std::unique_ptr<ImageSource> source;
    quint32 entry = 0;
    if (!openImage(file, part.format, part.start, maxSpan, source, entry, error))
        return false;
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
    std::sort(runs.begin(), runs.end(), [](const auto &a, const auto &b) { return a.first.address < b.first.address; });
    for (size_t k = 0; k < runs.size(); ++k) {
        if (k > 0 && runs[k].first.address < runs[k - 1].first.end()) {
            overlap.at = runs[k].first.address;
            overlap.first = std::min(runs[k - 1].second, runs[k].second);
            overlap.second = std::max(runs[k - 1].second, runs[k].second);
            return false;
        }
        image.runs.push_back(runs[k].first);
    }
    image.start = quint32(start);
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
            bytes.replace(int(lo - from), int(hi - lo), got);
        }
    }
    return true;
}
