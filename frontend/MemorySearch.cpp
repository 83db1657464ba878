/*
 * Turns typed input into search bytes, finds those bytes in a block of memory, and compares the
 * block with an image. Places are offsets into the block, and the two stepping functions wrap
 * round, so a caller moves on by passing the last result back as `from`.
 */
#include "frontend/MemorySearch.h"
#include "base/Tr.h"
#include "image/ImageSource.h"

#include <QRegularExpression>
#include <algorithm>

bool searchPattern(const QString &text, bool hex, QByteArray &pattern, QString &error)
{
    if (!hex) {
        pattern = text.toUtf8();
        if (pattern.isEmpty())
            error = Tr::tr("请输入要查找的内容");
        return !pattern.isEmpty();
    }
    QString digits = text;
    // The prefixes go before the separators, so "0xDE,0xAD" becomes "DEAD". Digits are paired over
    // the whole text: "D EAD" also passes, as DE AD.
    digits.remove(QRegularExpression(QStringLiteral("0[xX]")));
    digits.remove(QRegularExpression(QStringLiteral("[\\s,]")));
    if (digits.isEmpty()) {
        error = Tr::tr("请输入要查找的字节");
        return false;
    }
    if (digits.contains(QRegularExpression(QStringLiteral("[^0-9a-fA-F]"))) || digits.size() % 2 != 0) {
        error = Tr::tr("十六进制字节格式错误：%1（每个字节两位，如DE AD BE EF）").arg(text);
        return false;
    }
    pattern = QByteArray::fromHex(digits.toLatin1());
    return true;
}

int findNext(const QByteArray &bytes, const QByteArray &pattern, int from)
{
    if (pattern.isEmpty())
        return -1;
    // Starting one byte further also finds overlapping matches: AA AA in AA AA AA is found at 0,
    // then at 1.
    const int after = bytes.indexOf(pattern, from + 1);
    if (after >= 0)
        return after;
    const int wrapped = bytes.indexOf(pattern);
    // A match at `from` itself counts, so the only match is found again.
    return wrapped >= 0 && wrapped <= from ? wrapped : -1;
}

bool compareWithImage(const QByteArray &bytes, quint32 start, ImageSource &image, MemoryComparison &result,
                      QString &error)
{
    result = MemoryComparison();
    // 64 bits, so a block that ends at 0x100000000 does not wrap to 0.
    const quint64 end = quint64(start) + quint64(bytes.size());
    for (const ByteRun &run : image.layout().runs) {
        const quint64 from = std::max<quint64>(run.address, start);
        const quint64 to = std::min<quint64>(run.end(), end);
        if (from >= to)
            continue;
        QByteArray given;
        if (!image.read(quint32(from), int(to - from), given, error))
            return false;
        const int offset = int(from - start);
        for (int i = 0; i < given.size(); ++i) {
            if (given.at(i) != bytes.at(offset + i)) {
                result.differing.append(offset + i);
                result.fileBytes.append(quint8(given.at(i)));
            }
        }
        result.compared += int(given.size());
    }
    return true;
}

int nextDifference(const MemoryComparison &comparison, int from)
{
    const QVector<int> &d = comparison.differing;
    if (d.isEmpty())
        return -1;
    // Binary search needs `differing` ascending. With {2, 5, 9}, 5 gives 9, and 9 wraps to 2.
    const auto after = std::upper_bound(d.begin(), d.end(), from);
    return after != d.end() ? *after : d.first();
}
