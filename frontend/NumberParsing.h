#pragma once

#include <QByteArray>
#include <QString>

// The address and size fields: "0x" and hexadecimal digits (grouped into at
// most four bytes from the right, other characters skipped), or a decimal
// number. False when the text is not one of these.
bool parseAddress(const QByteArray &text, quint32 &value);

// USB identifiers and numbers typed by the user: hexadecimal after a leading
// "0x" or "0X", decimal otherwise; the whole text one number up to 4294967295.
bool parseNumber(const QString &text, quint32 &value);

// Numbers on the command line, where a typo must never reach the chip: "0x"
// or "0X" and 1 to 8 hexadecimal digits and nothing else, or a decimal number
// up to 4294967295.
bool parseStrictNumber(const QString &text, quint32 &value);
