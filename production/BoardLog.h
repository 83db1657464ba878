#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>

// vmisp-cli's log: a rotating file in the user's state folder
// ($XDG_STATE_HOME/vmisp/vmisp-cli.log, 5 MB and three older files), with one
// block per board: the command, the board's steps, retries and failures, and
// its result. A block goes out whole under a lock, so boards flashed at once
// (each in a vmisp-cli of its own) never mix their lines, and a failed board
// can be looked up after the shift.
class BoardLog {
public:
    static constexpr qint64 kMaxFileBytes = 5 * 1024 * 1024;
    static constexpr int kRotatedFiles = 3;

    static BoardLog &instance();
    static QString path();

    // One line of the board in hand, stamped with the time. The work thread
    // adds its retries and failures while the main thread adds the job's steps.
    void add(const QString &line);
    // Forgets the lines so far: a station's waiting connects and presence probes.
    void discard();
    // Writes the board's block (headed with the time the board was begun),
    // its result last, and starts the next one.
    // False (with nothing lost but this block) when the file cannot be written.
    bool finish(const QString &port, const QString &result);

    // An argument as a shell takes it back: quoted when it holds anything
    // but letters, digits and the usual path and option characters.
    static QString shellQuoted(const QString &argument);

private:
    QMutex mutex; // guards lines and begun
    QStringList lines;
    QDateTime begun; // the block's first line, or its board's start
};
