#pragma once

#include <QByteArray>
#include <QString>

// The address and size fields, read as strictly as the command line reads
// them: "0x" and 1 to 8 hexadecimal digits and nothing else, or a decimal
// number without a leading zero. A capital "0X" is refused here. False when
// the text is not one of these, so a typo never becomes an address.
bool parseAddress(const QByteArray &text, quint32 &value);

// USB identifiers and numbers typed by the user: hexadecimal after a leading
// "0x" or "0X", decimal otherwise; the whole text one number up to 4294967295.
bool parseNumber(const QString &text, quint32 &value);

// Numbers on the command line, where a typo must never reach the chip: "0x"
// or "0X" and 1 to 8 hexadecimal digits and nothing else, or a decimal number
// up to 4294967295 without a leading zero.
bool parseStrictNumber(const QString &text, quint32 &value);
