#include "base/Processes.h"

#include <cerrno>
#include <csignal> // kill
#include <unistd.h>

bool processAlive(qint64 pid)
{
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

void outliveOutputReader()
{
    std::signal(SIGPIPE, SIG_IGN);
}
