#pragma once

#include "base/Config.h"

#include <QDateTime>
#include <QFile>

// Writes the configure.ini beside the test binary, which wins over any other. QSettings caches a file by
// size and time, so each write gets a distinct time to be seen at once.
inline bool writeConfigFile(const QByteArray &content)
{
    QFile file(configSearchPaths().first());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(content);
    file.flush();
    static int generation = 0;
    return file.setFileTime(QDateTime::currentDateTime().addSecs(++generation),
                            QFileDevice::FileModificationTime);
}
