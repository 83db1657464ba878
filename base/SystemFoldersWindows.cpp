#include "base/SystemFolders.h"
#include "base/UserState.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

namespace {

// A folder the program may write in is a portable install: its files stay
// with it. Tried with a file, since the folder's attributes do not tell
// what the system's access lists allow.
bool programFolderWritable()
{
    static const bool writable = [] {
        QTemporaryFile probe(QCoreApplication::applicationDirPath() + QStringLiteral("/.vmisp-write-XXXXXX"));
        return probe.open();
    }();
    return writable;
}

} // namespace

// configure.ini is read beside the executable alone.
QStringList configFoldersAfterProgram()
{
    return {};
}

QString userStateDirectory()
{
    if (programFolderWritable())
        return QCoreApplication::applicationDirPath();
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/AppData/Local");
    return QDir::fromNativeSeparators(base) + QStringLiteral("/VMISP");
}
