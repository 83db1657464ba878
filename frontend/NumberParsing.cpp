#include "frontend/NumberParsing.h"

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Digits of `base` only, the whole text, within 32 bits.
bool parseDigits(const QByteArray &digits, int base, quint32 &value)
{
    if (digits.isEmpty())
        return false;
    quint64 v = 0;
    for (char c : digits) {
        const bool ok = base == 16 ? isHexDigit(c) : (c >= '0' && c <= '9');
        if (!ok)
            return false;
        v = v * quint64(base) + quint64(QByteArray(1, c).toUInt(nullptr, 16));
        if (v > 0xFFFFFFFFull)
            return false;
    }
    value = quint32(v);
    return true;
}

// A decimal number that starts with 0 is most likely a hexadecimal one
// whose "0x" was forgotten (08000000): refused rather than read as decimal.
bool parseDecimal(const QByteArray &digits, quint32 &value)
{
    if (digits.size() > 1 && digits.startsWith('0'))
        return false;
    return parseDigits(digits, 10, value);
}

} // namespace

bool parseNumber(const QString &text, quint32 &value)
{
    const QByteArray latin = text.toLatin1();
    if (latin.startsWith("0x") || latin.startsWith("0X"))
        return latin.size() <= 10 && parseDigits(latin.mid(2), 16, value);
    return parseDecimal(latin, value);
}
