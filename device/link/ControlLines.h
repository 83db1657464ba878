#pragma once

#include <QString>
#include <QVector>

// The adapter's DTR and RTS outputs, which boards with auto-boot wiring tie
// to the chip's reset and boot pins.
class ControlLines {
public:
    virtual ~ControlLines() = default;
    // true asserts the line. False when the port cannot drive it.
    virtual bool setDtr(bool asserted) = 0;
    virtual bool setRts(bool asserted) = 0;
    // A sequence's wait: the board's reset and boot pins need the time.
    virtual void hold(int ms);
};

// One step of a line sequence: set a line, or wait.
struct LineStep {
    enum Kind { Dtr, Rts, Wait };
    Kind kind = Wait;
    int value = 0; // 0 or 1 for a line, milliseconds for a wait
    bool operator==(const LineStep &o) const { return kind == o.kind && value == o.value; }
};
using LineSequence = QVector<LineStep>;

inline constexpr int kMaxLineWaitMs = 10000;
inline constexpr int kMaxLineSteps = 64;

// "dtr=1,rts=0,wait=100,dtr=0": steps separated by commas, names in any case,
// levels 0 or 1, waits 0 to 10000 ms in decimal. False with the reason.
bool parseLineSequence(const QString &text, LineSequence &sequence, QString &error);

// Runs the steps in order, sleeping through the waits. Stops at the first
// line the port cannot set; false with the line's name in `failedLine`.
bool runLineSequence(const LineSequence &sequence, ControlLines &lines, QString &failedLine);
