#pragma once

#include <QJsonObject>
#include <QString>

// The production record of --report: one JSON object per board and line
// (JSON Lines), appended.

// Appends the line with one write to a file opened for appending, then
// syncs it: an interrupted run leaves whole lines only. False with the reason.
bool appendReportLine(const QString &path, const QJsonObject &line, QString &error);

// The SHA-256 of a file in lower-case hexadecimal; empty when it cannot be read.
QString sha256Of(const QString &path);
