#include "frontend/Diagnosis.h"
#include "device/link/WindowsPortNames.h"

#include <windows.h>

// A serial port on Windows is opened by one program at a time: the system
// refuses a second with "access denied" and does not say who holds it.
PortAccess probePortAccess(const QString &path)
{
    PortAccess access;
    const std::wstring name = comDevicePath(path).toStdWString();
    HANDLE port = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port != INVALID_HANDLE_VALUE)
        CloseHandle(port);
    else
        access.heldElsewhere = GetLastError() == ERROR_ACCESS_DENIED;
    return access;
}
