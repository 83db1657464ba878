/*
 * Formats received bytes for display, either as hex rows or as text with optional time stamps and
 * function names. Pieces may be cut anywhere, so the open line, the hex row and an unfinished
 * number are kept as state between calls. Only text with a loaded name table is held back: the
 * open tail waits in carry until the next piece completes it or a flush lets it go. Hex mode
 * bypasses carry.
 */
#include "terminal/TerminalText.h"
#include "base/Tr.h"
#include "terminal/AddressNames.h"

#include <QRegularExpression>

#include <cctype>

namespace {

const int kRowBytes = 16;
const int kAddressDigits = 8;

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Where a number that may still grow into "0x" and eight digits begins at
// the end of `t`; t.size() when none does.
int openNumberAt(const QByteArray &t)
{
    // Counts up to nine digits, one more than a full number, so that a longer run fails the test
    // below. For "PC=0x0800" it counts 4, stops behind the x and returns 3. A number with all
    // eight digits is still open, as a ninth may follow.
    int digits = 0;
    int i = t.size();
    while (i > 0 && digits <= kAddressDigits && std::isxdigit(static_cast<unsigned char>(t[i - 1]))) {
        --i;
        ++digits;
    }
    // "...0x1234": the digits after an x; else a lone trailing 0 may start one.
    if (i >= 2 && (t[i - 1] == 'x' || t[i - 1] == 'X') && t[i - 2] == '0' && digits <= kAddressDigits
        && (i == 2 || !isWordChar(t[i - 3])))
        return i - 2;
    if (t.endsWith('0') && (t.size() == 1 || !isWordChar(t[t.size() - 2])))
        return t.size() - 1;
    if ((t.endsWith("0x") || t.endsWith("0X")) && (t.size() == 2 || !isWordChar(t[t.size() - 3])))
        return t.size() - 2;
    return t.size();
}

char shown(char c)
{
    return c >= 0x20 && c < 0x7F ? c : '.';
}

} // namespace

TerminalText::TerminalText(TerminalView view, const AddressNames *names) : view(view), names(names) {}

QByteArray TerminalText::stamp(const QTime &at)
{
    return '[' + at.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() + "] ";
}

QByteArray TerminalText::add(const QByteArray &bytes, const QTime &at)
{
    lastAt = at;
    if (view.hex)
        return hex(bytes, at);
    if (!names || names->isEmpty())
        return text(bytes, at);
    // Text that was held keeps the time of the piece before, so its line is not stamped with the
    // later arrival that released it.
    if (carry.isEmpty())
        carryAt = at;
    carry.append(bytes);
    const int open = openNumberAt(carry);
    const QByteArray released = names->annotate(carry, open);
    const QTime releasedAt = carryAt;
    // The cut loses nothing annotate() needs: openNumberAt() has already checked the character in
    // front of a held number.
    carry.remove(0, open);
    carryAt = at;
    return text(released, releasedAt);
}

QByteArray TerminalText::flush(const QTime &at)
{
    if (carry.isEmpty())
        return {};
    const QByteArray rest = names ? names->annotate(carry) : carry;
    carry.clear();
    return text(rest, carryAt.isValid() ? carryAt : at);
}

QByteArray TerminalText::flushIfQuiet(const QTime &now)
{
    // From 23:59:59.950 to 00:00:00.010 msecsTo() gives -86399940, which releases the text at
    // once.
    const int quietMs = lastAt.isValid() ? lastAt.msecsTo(now) : kHoldMs;
    // Past midnight the difference is negative: quiet enough.
    if (carry.isEmpty() || (quietMs >= 0 && quietMs < kHoldMs))
        return {};
    return flush(now);
}

QByteArray TerminalText::text(const QByteArray &bytes, const QTime &at)
{
    if (!view.timestamps)
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + 32);
    for (char c : bytes) {
        // The stamp waits for the first byte of a line, so a piece ending in a newline leaves no
        // lone stamp behind it.
        if (lineStart)
            out += stamp(at);
        lineStart = c == '\n';
        out += c;
    }
    return out;
}

QByteArray TerminalText::hex(const QByteArray &bytes, const QTime &at)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 4 + 32);
    for (char c : bytes) {
        if (column == 0 && view.timestamps)
            out += stamp(at);
        out += digits[(uchar(c) >> 4) & 15];
        out += digits[uchar(c) & 15];
        out += ' ';
        rowChars += shown(c);
        // The character column appears only with the 16th byte; a shorter row stays open for the
        // next piece, and flush() does not close it.
        if (++column == kRowBytes) {
            out += ' ' + rowChars + '\n';
            rowChars.clear();
            column = 0;
        }
    }
    return out;
}

bool terminalSendBytes(const QString &line, bool hex, TerminalLineEnding ending, QByteArray &bytes, QString &error)
{
    bytes.clear();
    if (!hex) {
        bytes = line.toUtf8();
        switch (ending) {
        case TerminalLineEnding::Cr: bytes += '\r'; break;
        case TerminalLineEnding::Lf: bytes += '\n'; break;
        case TerminalLineEnding::CrLf: bytes += "\r\n"; break;
        case TerminalLineEnding::None: break;
        }
        return true;
    }
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    for (QString token : line.split(separators, Qt::SkipEmptyParts)) {
        if (token.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            token = token.mid(2);
        // fromHex() skips characters that are not hex digits, so the token is checked below before
        // the chunk is used.
        const QByteArray chunk = QByteArray::fromHex(token.toLatin1());
        static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
        // A bare "0x" leaves an empty token, and the message then quotes the whole line. "5" is
        // refused for its odd length.
        if (token.isEmpty() || token.size() % 2 != 0 || !hexDigits.match(token).hasMatch()) {
            error = Tr::tr("十六进制数据无效：%1").arg(token.isEmpty() ? line.trimmed() : token);
            // Drops the bytes of earlier tokens, so a refused line never yields a partial result.
            bytes.clear();
            return false;
        }
        bytes += chunk;
    }
    return true;
}
