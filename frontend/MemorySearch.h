#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

class ImageSource;

// What the memory page looks for: hex bytes ("DE AD be ef", "0xDE,0xAD",
// "deadbeef") or text, as bytes. False, with the reason, for hex that is
// not whole bytes or for nothing at all.
bool searchPattern(const QString &text, bool hex, QByteArray &pattern, QString &error);

// The next place of `pattern` in `bytes` after `from` (-1 to start at the
// beginning), wrapping round to the start; -1 when it is nowhere.
int findNext(const QByteArray &bytes, const QByteArray &pattern, int from);

// The bytes read from `start`, compared with what a firmware file gives for
// the same addresses. Addresses the file gives nothing for are not compared.
struct MemoryComparison {
    QVector<int> differing;     // offsets into the bytes read, ascending
    QVector<quint8> fileBytes;  // the file's byte at each of them
    int compared = 0;           // bytes the file gives within the range read
};
bool compareWithImage(const QByteArray &bytes, quint32 start, ImageSource &image, MemoryComparison &result,
                      QString &error);

// The first difference after `from`, wrapping round; -1 when there is none.
int nextDifference(const MemoryComparison &comparison, int from);
