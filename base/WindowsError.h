#pragma once

#include <QString>

// The system's words for a Win32 error code, in the system's language.
QString windowsErrorText(unsigned long code);
