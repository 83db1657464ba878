#pragma once

#include <QByteArray>
#include <QString>

// How a board's serial number is written into its flash: a 32-bit word,
// little- or big-endian, or N decimal digits.
struct SerialNumberForm {
    enum class Kind { U32Le, U32Be, Ascii } kind = Kind::U32Le;
    int digits = 0; // Ascii

    // "u32le", "u32be" or "ascii:N" (N from 1 to 19); false for anything else.
    static bool parse(const QString &word, SerialNumberForm &form);

    // Bytes the number takes in flash.
    int width() const { return kind == Kind::Ascii ? digits : 4; }
    // The largest number the form holds.
    quint64 largest() const;
    // The number's bytes as they go into flash.
    QByteArray bytesOf(quint64 number) const;
};
