#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// One board's outcome as a vmisp-cli run for one board hands it on: one
// JSON line on stdout (--result-lines). When several boards run at once this
// is the only thing the parent reads of each child.
struct BoardResult {
    QString port;
    QString chipId; // "0x0c10"; empty when the chip was never identified
    bool ok = false;
    double seconds = 0;
    QString error;
    QString hint;
    QJsonObject object; // the whole result, as --json prints it for one board

    // From the object of one board's result (the fields above are read from it).
    static BoardResult fromObject(const QJsonObject &object);
    // One compact line, ending in a line feed.
    QByteArray toLine() const;
    // False when the line is not one board's result.
    static bool fromLine(const QByteArray &line, BoardResult &result);
};
