/*
 * Finds out why a serial port may not open: either this user lacks the rights to its node, or
 * another process has it open. Missing rights are checked first and end the probe; otherwise the
 * open files listed under /proc are searched for the node.
 */
#include "frontend/Diagnosis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

PortAccess probePortAccess(const QString &path)
{
    PortAccess access;
    const QByteArray node = QFile::encodeName(path);
    // Only EACCES counts as missing rights; a node that does not exist fails with another errno
    // and goes on.
    if (::access(node.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
        access.permissionDenied = true;
        struct stat info {};
        if (::stat(node.constData(), &info) == 0) {
            // An id without an entry gives null, and the name then stays unset.
            if (const group *g = ::getgrgid(info.st_gid))
                access.group = QString::fromLocal8Bit(g->gr_name);
            if (const passwd *u = ::getpwuid(info.st_uid))
                access.owner = QString::fromLocal8Bit(u->pw_name);
            access.mode = info.st_mode & 07777;
            access.groupReadWrite = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        }
        return access;
    }
    // Whoever has the node open; only processes we may look into are seen.
    const QString target = QFileInfo(path).canonicalFilePath();
    // A node that is not there is nobody's (an fd whose target cannot be
    // read has an empty one too).
    if (target.isEmpty())
        return access;
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        if (pid.toLongLong() == self)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // Links to device nodes are listed only with QDir::System.
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            // /proc gives the real device path, so a port named through a symbolic link matches
            // only because `target` was resolved.
            if (fd.symLinkTarget() != target)
                continue;
            access.holderPid = pid.toLongLong();
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            if (comm.open(QIODevice::ReadOnly))
                access.holderName = QString::fromLocal8Bit(comm.readAll()).trimmed();
            return access;
        }
    }
    return access;
}
