#include "production/LineDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <sys/vfs.h>

// The folder's filesystem, as the kernel names it: the file may not exist yet.
bool onNetworkFilesystem(const QString &path)
{
    struct statfs fs {};
    const QString folder = QFileInfo(path).absolutePath();
    return statfs(QFile::encodeName(folder).constData(), &fs) == 0 && isNetworkFilesystemType(qint64(fs.f_type));
}
