#pragma once

#include "device/link/ControlLines.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The line-recording stand-in: a pseudo-terminal has no modem lines, so the
// sequences are checked here, with the time of each change and what the chip
// was doing at that moment.
class RecordingLines : public ControlLines {
public:
    struct Change {
        QString line;
        bool asserted;
        qint64 atMs;
        long long probe; // what `probe` said at the change
    };

    explicit RecordingLines(std::function<long long()> probe = [] { return 0LL; }) : probe(std::move(probe))
    {
        clock.start();
    }

    bool setDtr(bool asserted) override { return record(QStringLiteral("DTR"), asserted); }
    bool setRts(bool asserted) override { return record(QStringLiteral("RTS"), asserted); }

    QString refuse; // a line this port cannot drive
    QList<Change> changes;

private:
    bool record(const QString &line, bool asserted)
    {
        if (line == refuse)
            return false;
        changes.append({line, asserted, clock.elapsed(), probe()});
        return true;
    }

    std::function<long long()> probe;
    QElapsedTimer clock;
};

// "DTR=1,RTS=0,…": the changes in order, waits left out.
inline QString describe(const QList<RecordingLines::Change> &changes)
{
    QStringList out;
    for (const auto &c : changes)
        out << c.line + (c.asserted ? "=1" : "=0");
    return out.join(QLatin1Char(','));
}
