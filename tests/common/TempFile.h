#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// Writes a file of the given content into the test's temporary folder; its path.
inline QString writeFileIn(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
    return file.fileName();
}
