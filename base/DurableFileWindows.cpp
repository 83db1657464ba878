/*
 * Implements DurableFile on a Win32 handle, where null means closed. The order of use is open,
 * optionally lock, then read or write, then sync, which flushes the system's buffers to disk.
 * Reads and writes share the handle's file pointer, so replaceWith has to rewind it before handing
 * over to write.
 */
#include "base/DurableFile.h"
#include "base/Tr.h"
#include "base/WindowsError.h"

#include <QDir>

#include <windows.h>

DurableFile::~DurableFile()
{
    close();
}

void DurableFile::close()
{
    if (handle)
        CloseHandle(handle);
    handle = nullptr;
}

bool DurableFile::open(const QString &path, Mode mode)
{
    close();
    existed = false;
    DWORD access = GENERIC_READ | GENERIC_WRITE, disposition = OPEN_EXISTING;
    switch (mode) {
    case Mode::Existing: break;
    case Mode::New: access = GENERIC_WRITE; disposition = CREATE_NEW; break;
    // Append-only writing: the system puts every write at the end, as
    // O_APPEND does. Read access too, which LockFileEx asks of a handle.
    case Mode::Append: access = GENERIC_READ | FILE_APPEND_DATA | SYNCHRONIZE; disposition = OPEN_ALWAYS; break;
    }
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // The share flags let other processes open the file at the same time; exclusion is left to
    // lock(), where they wait instead of failing here.
    HANDLE h = CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, not null, so the result reaches
    // `handle` only once it is known to be good.
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        existed = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        error = windowsErrorText(code);
        return false;
    }
    handle = h;
    return true;
}

bool DurableFile::lock()
{
    OVERLAPPED whole{};
    // Without LOCKFILE_FAIL_IMMEDIATELY the call waits for the holder. Offset 0 with both length
    // halves at their maximum also covers bytes appended later.
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return true;
    error = windowsErrorText(GetLastError());
    return false;
}

bool DurableFile::readAll(QByteArray &bytes)
{
    bytes.clear();
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) {
            error = windowsErrorText(GetLastError());
            return false;
        }
        // A successful read of zero bytes is the end of the file.
        if (n == 0)
            return true;
        bytes.append(buffer, int(n));
    }
}

bool DurableFile::replaceWith(const QByteArray &bytes)
{
    LARGE_INTEGER start{};
    // SetEndOfFile cuts at the file pointer, so rewinding first empties the file and leaves write
    // starting at 0.
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
        error = windowsErrorText(GetLastError());
        return false;
    }
    return write(bytes);
}

bool DurableFile::write(const QByteArray &bytes)
{
    DWORD written = 0;
    if (!WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr)) {
        error = windowsErrorText(GetLastError());
        return false;
    }
    if (int(written) == bytes.size())
        return true;
    error = Tr::tr("写入不完整");
    return false;
}

bool DurableFile::sync()
{
    if (FlushFileBuffers(handle))
        return true;
    error = Tr::tr("未能同步到磁盘");
    return false;
}
