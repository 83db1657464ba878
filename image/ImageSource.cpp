/*
 * Gives the rest of the program a layout (start, size, runs) and a read by address for each kind
 * of firmware image. A raw binary goes back to its device on each read, while record formats are
 * first placed in a memory buffer: hold sizes and clears it, place fills it and marks the bytes
 * given, and findRuns turns the marks into runs. An overlay wraps another source and lays its own
 * bytes over what that source reads. The order hold, place, findRuns matters, since each step
 * works on what the one before left in the shared image, buffer and marks.
 */
#include "image/ImageSource.h"
#include "base/Tr.h"
#include "image/BinFile.h"
#include "image/HexFile.h"

#include <QIODevice>

#include <algorithm>

namespace {

const char kReadFailed[] = QT_TRANSLATE_NOOP("Tr", "文件读取失败");

} // namespace

BinImageSource::BinImageSource(QIODevice &file, quint32 start) : file(file)
{
    qint64 size = 0;
    checkBinFile(file, size);
    image.start = start;
    image.size = quint64(size);
    // An empty file gets no run, so runs never holds one of length zero here.
    if (size > 0)
        image.runs.push_back({start, quint64(size)});
}

bool BinImageSource::read(quint32 address, int length, QByteArray &out, QString &error)
{
    // Only the last word may reach past the file; a file that shrinks during
    // the download must not go out short.
    const qint64 offset = qint64(address) - qint64(image.start);
    // The part of the request that the file can fill. With 10 bytes in the file, a read of 4 at
    // offset 8 gives inFile = 2, and the other 2 bytes are padded below; at offset 12 inFile is 0,
    // and the 4 missing bytes are too many for padding.
    const qint64 inFile = std::max<qint64>(0, std::min<qint64>(length, qint64(image.size) - offset));
    if (length - inFile > 3 || !file.seek(offset) || (out = file.read(inFile)).size() != inFile) {
        error = Tr::tr(kReadFailed);
        return false;
    }
    out.append(QByteArray(int(length - inFile), char(0xFF)));
    return true;
}

OverlayImageSource::OverlayImageSource(ImageSource &base, quint32 address, const QByteArray &bytes)
    : base(base), at(address), extra(bytes)
{
    const ImageLayout &under = base.layout();
    image.runs = under.runs;
    const ByteRun own{address, quint64(bytes.size())};
    // Inserting at the upper bound keeps the runs in address order, as ImageLayout requires.
    image.runs.insert(std::upper_bound(image.runs.begin(), image.runs.end(), own,
                                       [](const ByteRun &a, const ByteRun &b) { return a.address < b.address; }),
                      own);
    // An empty base has no meaningful start, so it must not pull the image down to its own. Both
    // ends are widened to whole words: a base of 0x100 bytes at 0x08000000 with 6 bytes added at
    // 0x08000205 ends at 0x0800020B, rounded up to 0x0800020C, which makes the size 0x20C.
    const quint64 first = std::min<quint64>(under.runs.empty() ? own.address : under.start, own.address & ~quint64(3));
    const quint64 end = std::max<quint64>(quint64(under.start) + under.size, (own.end() + 3) & ~quint64(3));
    image.start = quint32(first);
    image.size = end - first;
}

bool OverlayImageSource::read(quint32 address, int length, QByteArray &out, QString &error)
{
    const ImageLayout &under = base.layout();
    out = QByteArray(length, char(0xFF));
    // The base is asked only for the part of the request inside its own span, because a source may
    // refuse a read beyond it. What is left over keeps the 0xFF fill.
    const quint64 from = std::max<quint64>(address, under.start);
    const quint64 to = std::min<quint64>(quint64(address) + quint64(length), quint64(under.start) + under.size);
    if (from < to) {
        QByteArray part;
        if (!base.read(quint32(from), int(to - from), part, error))
            return false;
        out.replace(int(from - address), part.size(), part);
    }
    for (int i = 0; i < extra.size(); ++i) {
        // Signed, so that extra bytes before the request give a negative offset and are skipped.
        // With bytes at 0x102 and a read from 0x104, i = 0 gives -2 and i = 2 lands on out[0].
        const qint64 offset = qint64(at) + i - qint64(address);
        if (offset >= 0 && offset < length)
            out[int(offset)] = extra[i];
    }
    return true;
}

bool PlacedImageSource::hold(quint64 lowest, quint64 highestEnd, quint64 maxSpan)
{
    // Everything from an earlier load is dropped first, so a false return or an empty file leaves
    // no old bytes readable.
    image = ImageLayout();
    held = false;
    bytes.clear();
    given.clear();
    lowestAddress = quint32(lowest);
    if (highestEnd == 0)
        return true;
    image.start = quint32(lowest & ~quint64(3));
    // Rounds the end up to a word. Data from 0x1002 up to 0x1007 gives start 0x1000 and size 8.
    // The size is compared with maxSpan before any buffer is allocated for it.
    image.size = (highestEnd + 3) / 4 * 4 - image.start;
    if (image.size > maxSpan) {
        // Too large for any region; the span stands in for the runs.
        image.runs.push_back({image.start, image.size});
        return false;
    }
    held = true;
    bytes = QByteArray(int(image.size), char(0xFF));
    given.assign(size_t(image.size), false);
    return true;
}

bool PlacedImageSource::place(quint64 address, const QByteArray &data, bool &overlap)
{
    overlap = false;
    // This wraps when address is below the start; the test below looks at that case before it uses
    // the offset.
    const quint64 offset = address - image.start;
    if (!held || address < image.start || offset + quint64(data.size()) > image.size)
        return false;
    // Bytes are copied only once the whole chunk proves free, but the marks are set on the way, so
    // after an overlap the marks no longer match the buffer and the load has to be given up.
    for (int i = 0; i < data.size(); ++i) {
        if (given[size_t(offset) + size_t(i)]) {
            overlap = true;
            return false;
        }
        given[size_t(offset) + size_t(i)] = true;
    }
    bytes.replace(int(offset), data.size(), data);
    return true;
}

// Works from the marks and not from the records, so records that touch merge into one run whatever
// their order in the file. Marks 1, 1, 0, 1 from 0x1000 give the runs {0x1000, 2} and {0x1003, 1}.
void PlacedImageSource::findRuns()
{
    image.runs.clear();
    for (size_t i = 0; i < given.size();) {
        if (!given[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < given.size() && given[end])
            ++end;
        image.runs.push_back({image.start + i, end - i});
        i = end;
    }
}

bool PlacedImageSource::read(quint32 address, int length, QByteArray &out, QString &error)
{
    const quint64 offset = quint64(address) - image.start;
    if (!held || address < image.start || offset + quint64(length) > image.size) {
        error = Tr::tr(kReadFailed);
        return false;
    }
    out = bytes.mid(int(offset), length);
    return true;
}

bool HexImageSource::load(quint64 maxSpan, QString &error)
{
    qint64 size = 0;
    quint32 lowest = 0;
    if (!checkHexFile(file, size, lowest, error))
        return false;
    // With no data, hold only resets the state and leaves the start at 0, so the start is set here
    // afterwards. Nothing is held, and read then fails.
    if (size == 0) {
        hold(lowest, 0, maxSpan);
        image.start = lowest & ~3u;
        return true;
    }
    // The size is added to the word-aligned start, not to the lowest address itself. A span over
    // the limit still counts as a successful load; the layout alone tells the caller.
    if (!hold(lowest, (lowest & ~quint64(3)) + quint64(size), maxSpan))
        return true;
    HexDataReader reader(file);
    return placeRecords(reader, error);
}
