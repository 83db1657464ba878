/*
 * Appends JSON records to a report and computes file hashes.
 */
#include "production/Report.h"
#include "base/DurableFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>

bool appendReportLine(const QString &path, const QJsonObject &line, QString &error)
{
    // Compact JSON escapes line breaks inside strings, so the added newline is the only one and
    // each object stays on its own line.
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    DurableFile file;
    if (!file.open(path, DurableFile::Mode::Append) || !file.write(text) || !file.sync()) {
        error = file.errorText();
        return false;
    }
    return true;
}

QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the device to its end; a failure partway gives an empty string, not the hash of a
    // part.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}
