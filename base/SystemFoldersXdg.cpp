/*
 * Builds the configuration and state folders from the environment on each call, with the XDG
 * defaults where a variable is empty.
 */
#include "base/SystemFolders.h"
#include "base/UserState.h"

#include <QDir>

// The XDG rules: the user's folder, then the system's.
QStringList configFoldersAfterProgram()
{
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    QStringList folders{(home.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : home)
                        + QStringLiteral("/vmisp")};
    QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (dirs.isEmpty()) {
        dirs << QStringLiteral("/etc/xdg");
        // Installed under another prefix, the system default sits there.
        const QString installed = QStringLiteral(VMISP_SYSCONF_XDG_DIR);
        // An install whose folder is /etc/xdg itself would otherwise list it twice.
        if (!dirs.contains(installed))
            dirs << installed;
    }
    for (const QString &dir : dirs)
        folders << dir + QStringLiteral("/vmisp");
    return folders;
}

QString userStateDirectory()
{
    QString base = QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME"));
    // A relative path would make the state folder depend on the working directory, so it counts as
    // unset.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/vmisp");
}
