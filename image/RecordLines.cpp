/*
 * Decodes hex digit pairs and reads lines of bounded length for the text formats.
 */
#include "image/RecordLines.h"

#include <QIODevice>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

int hexByte(const QByteArray &line, int pos)
{
    if (pos < 0 || pos + 1 >= line.size())
        return -1;
    const int hi = hexDigit(line[pos]), lo = hexDigit(line[pos + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

QByteArray readCappedLine(QIODevice &file, qint64 cap, bool &overlong)
{
    QByteArray line = file.readLine(cap);
    // A final line without a newline is not overlong, since the file is then at its end.
    overlong = !line.isEmpty() && !line.endsWith('\n') && !file.atEnd();
    if (overlong) {
        QByteArray rest;
        // An empty read also ends the loop, so a file without another newline cannot keep it
        // running.
        do
            rest = file.readLine(cap);
        while (!rest.isEmpty() && !rest.endsWith('\n'));
    }
    return line;
}
