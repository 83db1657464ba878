/*
 * Turns a saved state key into an existing folder, checking the disk each call.
 */
#include "window/WindowState.h"

#include <QCoreApplication>
#include <QFileInfo>

QString WindowState::dialogFolder(const QString &key)
{
    const QString folder = UserState::value(key).toString();
    // A path that names a file falls back too.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QCoreApplication::applicationDirPath();
}
