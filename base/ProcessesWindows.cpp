#include "base/Processes.h"

#include <QDir>
#include <QTextCodec>

#include <cstdio>
#include <io.h>
#include <windows.h>

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED; // there, but another user's
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

QString userKey()
{
    wchar_t name[257] = {};
    DWORD size = 257;
    return GetUserNameW(name, &size) ? QString::fromWCharArray(name) : QStringLiteral("user");
}

bool stderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

// A console draws escape sequences only with virtual-terminal processing,
// which Windows 10 and later offer and older consoles refuse.
bool stderrTakesCursorMoves()
{
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) || SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// The console's code page is left as it is (it is the user's shell's too):
// a console gets characters (writeText), everything else UTF-8 bytes.
void useUtf8Output()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

namespace {

// True, with the console, when the stream goes to a console window.
bool consoleOf(std::FILE *stream, HANDLE &console)
{
    console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode);
}

bool writeToConsole(std::FILE *stream, const QString &text)
{
    HANDLE console;
    if (!consoleOf(stream, console))
        return false;
    std::fflush(stream); // what the C library holds goes first
    const std::wstring wide = text.toStdWString();
    DWORD written = 0;
    WriteConsoleW(console, wide.data(), DWORD(wide.size()), &written, nullptr);
    return true;
}

} // namespace

void writeText(std::FILE *stream, const QString &text)
{
    if (writeToConsole(stream, text))
        return;
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // The C library holds a redirected stream in blocks; a script reading
    // it (or a log of both streams) gets each piece as it is said.
    std::fflush(stream);
}

void writeLine(std::FILE *stream, const QString &text)
{
    writeText(stream, text + QLatin1Char('\n'));
}

void writeUtf8(std::FILE *stream, const QByteArray &utf8)
{
    if (!writeToConsole(stream, QString::fromUtf8(utf8))) {
        std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
        std::fflush(stream);
    }
}

void letRunningInstanceComeForward()
{
    AllowSetForegroundWindow(ASFW_ANY);
}

void useParentConsole()
{
    useUtf8Output();
    // Output sent to a file or a pipe goes there as it is.
    const auto missing = [](DWORD which) {
        const HANDLE h = GetStdHandle(which);
        return h == nullptr || h == INVALID_HANDLE_VALUE;
    };
    const bool out = missing(STD_OUTPUT_HANDLE), err = missing(STD_ERROR_HANDLE);
    if ((!out && !err) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return; // nothing to mend, or started from the desktop where nobody reads it
    if (out)
        std::freopen("CONOUT$", "w", stdout);
    if (err)
        std::freopen("CONOUT$", "w", stderr);
}

// A write to a pipe whose reader is gone fails with an error here; it never ends the process.
void outliveOutputReader() {}

// A file another process writes cannot be opened with writing shared out.
bool openForWriting(const QString &path)
{
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return false;
}
