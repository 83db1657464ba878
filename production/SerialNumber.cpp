/*
 * Turns a word such as ascii:6 into a form, and a form into its largest number and the exact bytes
 * for flash.
 */
#include "production/SerialNumber.h"

#include <QRegularExpression>

bool SerialNumberForm::parse(const QString &word, SerialNumberForm &form)
{
    static const QRegularExpression ascii(QStringLiteral("^ascii:([1-9][0-9]?)$"));
    const QRegularExpressionMatch digits = ascii.match(word);
    if (word == QLatin1String("u32le")) {
        form = {Kind::U32Le, 0};
    } else if (word == QLatin1String("u32be")) {
        form = {Kind::U32Be, 0};
    } else if (digits.hasMatch() && digits.captured(1).toInt() <= 19) {
        // Nineteen digits is the limit because largest() computes 10^N in 64 bits, and 10^20 would
        // not fit.
        form = {Kind::Ascii, digits.captured(1).toInt()};
    } else {
        return false;
    }
    return true;
}

quint64 SerialNumberForm::largest() const
{
    if (kind != Kind::Ascii)
        return 0xFFFFFFFFu;
    quint64 n = 1;
    for (int i = 0; i < digits; ++i)
        n *= 10;
    return n - 1;
}

QByteArray SerialNumberForm::bytesOf(quint64 number) const
{
    if (kind == Kind::Ascii)
        return QByteArray::number(number).rightJustified(digits, '0');
    QByteArray b(4, '\0');
    // For 0x01020304 the little-endian form gives 04 03 02 01, the big-endian one 01 02 03 04.
    for (int i = 0; i < 4; ++i)
        b[kind == Kind::U32Le ? i : 3 - i] = char((number >> (8 * i)) & 0xFF);
    return b;
}
