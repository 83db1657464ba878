/*
 * Answers questions about processes, the user and the terminal with POSIX calls, and finds writers
 * of a file by walking /proc. Output goes through the C stream's own buffer: writeLine adds the
 * line end and hands on to writeText, which encodes for the locale, while writeUtf8 passes its
 * bytes through unchanged. The functions with empty bodies have nothing to do on this platform.
 */
#include "base/Processes.h"

#include <cerrno>
#include <csignal> // kill
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool processAlive(qint64 pid)
{
    // Signal 0 delivers nothing and only checks that the target exists; EPERM means it does, under
    // another user. Ids of 0 and below are refused first because kill would take them as process
    // groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString userKey()
{
    return QString::number(::getuid());
}

bool stderrIsTerminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}

void useUtf8Output() {}

void writeText(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void writeLine(std::FILE *stream, const QString &text)
{
    writeText(stream, text + QLatin1Char('\n'));
}

void writeUtf8(std::FILE *stream, const QByteArray &utf8)
{
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
}

void useParentConsole() {}

void letRunningInstanceComeForward() {}

bool stderrTakesCursorMoves()
{
    return stderrIsTerminal();
}

void outliveOutputReader()
{
    // The setting holds for the whole process; a write to a closed pipe then returns EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

// Every process's open files are links in /proc/PID/fd; their open flags
// are in /proc/PID/fdinfo. Without /proc nothing is known.
bool openForWriting(const QString &path)
{
    // The links in /proc hold resolved paths, so the target must be resolved too; a file that does
    // not exist gives an empty path.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
            // Descriptors of processes this user may not inspect cannot be read, so a writer among
            // them goes unseen.
            if (QFile::symLinkTarget(fds.filePath(fd)) != target)
                continue;
            QFile info(proc.filePath(pid + QStringLiteral("/fdinfo/") + fd));
            if (!info.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : info.readAll().split('\n')) {
                // The flags are octal and their low two bits are the access mode: 0 reads only, 1
                // writes only, 2 does both. So 0100001 & 3 gives 1, a writer, and 0100000 gives 0.
                if (line.startsWith("flags:") && (line.mid(6).trimmed().toInt(nullptr, 8) & 3) != 0)
                    return true;
            }
        }
    }
    return false;
}
