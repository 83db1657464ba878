#pragma once

// The application-wide font "Microsoft YaHei". On systems without it the
// family resolves to an installed CJK font.
void applyApplicationFont();

#include <QFont>

// A fixed-pitch font that is installed: the system's own choice names a
// family that may be missing (Courier New under Wine), and the fallback for
// a missing one is a proportional serif.
QFont monospaceFont();
