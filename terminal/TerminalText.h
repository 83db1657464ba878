#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

class AddressNames;

// How a terminal shows what arrives: the bytes as they are, or hexadecimal
// rows of 16 with their characters, either with a time stamp per line.
struct TerminalView {
    bool hex = false;
    bool timestamps = false;
};

// Turns the bytes that arrive into what a terminal shows, piece by piece: a
// line, a row or a number cut between two pieces goes on in the next. With
// address names, a number that may still be growing is held back until the
// next piece or flush().
class TerminalText {
public:
    explicit TerminalText(TerminalView view = {}, const AddressNames *names = nullptr);

    // What to show for `bytes`, which arrived at `at`.
    QByteArray add(const QByteArray &bytes, const QTime &at);
    // A held number goes out once nothing has come for this long.
    static constexpr int kHoldMs = 100;

    // What add() held back; called when nothing has come for a moment.
    QByteArray flush(const QTime &at);
    // The same, once nothing has come for kHoldMs; a front end's timer asks.
    QByteArray flushIfQuiet(const QTime &now);
    bool holding() const { return !carry.isEmpty(); }
    // "[12:00:01.234] ", the stamp a line starts with.
    static QByteArray stamp(const QTime &at);

private:
    QByteArray text(const QByteArray &bytes, const QTime &at);
    QByteArray hex(const QByteArray &bytes, const QTime &at);

    TerminalView view;
    const AddressNames *names;
    QByteArray carry;
    QTime carryAt;
    QTime lastAt; // when the latest piece came
    bool lineStart = true;
    int column = 0;      // bytes in the current hex row
    QByteArray rowChars; // their characters, for the row's end
};

// The line ending a terminal's send line gets.
enum class TerminalLineEnding { None, Cr, Lf, CrLf };

// The bytes a send line stands for: its text in UTF-8 followed by the
// ending, or hexadecimal bytes ("55 AA 0x01", "55aa01") as they are. False
// with the reason when the hex does not read.
bool terminalSendBytes(const QString &line, bool hex, TerminalLineEnding ending, QByteArray &bytes, QString &error);
