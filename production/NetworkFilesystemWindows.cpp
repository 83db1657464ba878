#include "production/LineDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <windows.h>

// A UNC path (\\server\share), or a drive letter mapped to a share.
bool onNetworkFilesystem(const QString &path)
{
    const QString absolute = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (absolute.startsWith(QLatin1String("\\\\")))
        return true;
    const QString root = absolute.left(3); // "C:\"
    return GetDriveTypeW(reinterpret_cast<const wchar_t *>(root.utf16())) == DRIVE_REMOTE;
}
