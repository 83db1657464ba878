#include "image/ImageSource.h"
#include "image/BinFile.h"
#include "image/HexFile.h"

#include <QIODevice>

#include <algorithm>

namespace {

const char kReadFailed[] = "文件读取失败";

} // namespace

BinImageSource::BinImageSource(QIODevice &file, quint32 start) : file(file)
{
    qint64 size = 0;
    checkBinFile(file, size);
    image.start = start;
    image.size = quint64(size);
    if (size > 0)
        image.runs.push_back({start, quint64(size)});
}

bool BinImageSource::read(quint32 address, int length, QByteArray &out, QString &error)
{
    // Only the last word may reach past the file; a file that shrinks during
    // the download must not go out short.
    const qint64 offset = qint64(address) - qint64(image.start);
    const qint64 inFile = std::max<qint64>(0, std::min<qint64>(length, qint64(image.size) - offset));
    if (length - inFile > 3 || !file.seek(offset) || (out = file.read(inFile)).size() != inFile) {
        error = QString::fromUtf8(kReadFailed);
        return false;
    }
    out.append(QByteArray(int(length - inFile), char(0xFF)));
    return true;
}

HexImageSource::HexImageSource(QIODevice &file) : file(file) {}

bool HexImageSource::load(quint64 maxSpan, QString &error)
{
    qint64 size = 0;
    if (!checkHexFile(file, size, lowestAddress, error))
        return false;
    image.start = lowestAddress & ~3u;
    image.size = quint64(size);
    image.runs.clear();
    held = image.size <= maxSpan;
    if (!held) {
        // Too large for any region; the span stands in for the runs.
        image.runs.push_back({image.start, image.size});
        return true;
    }
    return placeRecords(error);
}

bool HexImageSource::placeRecords(QString &error)
{
    bytes = QByteArray(int(image.size), char(0xFF));
    given.assign(size_t(image.size), false);
    HexDataReader reader(file);
    quint32 address = 0;
    QByteArray data;
    while (reader.next(address, data)) {
        const quint64 offset = quint64(address) - image.start;
        if (address < image.start || offset + quint64(data.size()) > image.size) {
            error = QStringLiteral("数据行地址错误，行号：%1").arg(reader.lineNumber());
            return false;
        }
        for (int i = 0; i < data.size(); ++i) {
            if (given[size_t(offset) + size_t(i)]) {
                error = QStringLiteral("数据行地址重复，行号：%1").arg(reader.lineNumber());
                return false;
            }
            given[size_t(offset) + size_t(i)] = true;
        }
        bytes.replace(int(offset), data.size(), data);
    }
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
    return true;
}

bool HexImageSource::read(quint32 address, int length, QByteArray &out, QString &error)
{
    const quint64 offset = quint64(address) - image.start;
    if (!held || address < image.start || offset + quint64(length) > image.size) {
        error = QString::fromUtf8(kReadFailed);
        return false;
    }
    out = bytes.mid(int(offset), length);
    return true;
}
