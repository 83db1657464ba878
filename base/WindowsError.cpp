/*
 * Asks Windows for an error code's message and gives the bare number when there is none.
 */
#include "base/WindowsError.h"

#include <windows.h>

QString windowsErrorText(unsigned long code)
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    const QString words = text ? QString::fromWCharArray(text).trimmed() : QString::number(code);
    // FormatMessageW allocated the buffer; LocalFree accepts null.
    LocalFree(text);
    return words;
}
