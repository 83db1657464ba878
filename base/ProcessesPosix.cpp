#include "base/Processes.h"

#include <QProcess>

#include <cerrno>
#include <csignal>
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

bool stdinIsTerminal()
{
    return ::isatty(STDIN_FILENO) != 0;
}

void useUtf8Console() {}

void useParentConsole() {}

// Children share the terminal's process group, so a Ctrl-C typed there
// reaches them too; SIGINT asks the others.
void prepareStoppableChild(QProcess &) {}

void askChildToStop(qint64 pid)
{
    if (pid > 0)
        ::kill(pid_t(pid), SIGINT);
}
