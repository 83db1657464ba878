#pragma once

#include <QString>

// The one reading of a number the user types, in the window and on the
// command line alike (addresses, sizes, USB identifiers, SDK values): "0x" or
// "0X" and 1 to 8 hexadecimal digits and nothing else, or a decimal number up
// to 4294967295 without a leading zero (08000000 is most likely a forgotten
// "0x"). False for anything else, so a typo never becomes an address.
bool parseNumber(const QString &text, quint32 &value);
