#include "base/Language.h"

#include <windows.h>

// Windows sets no locale variables: the language the user chose for
// Windows' own texts decides, unless a shell set a locale.
Language systemLanguage()
{
    const LANGID ui = GetUserDefaultUILanguage();
    const QString uiLanguage = PRIMARYLANGID(ui) == LANG_CHINESE ? QStringLiteral("zh") : QStringLiteral("en");
    return languageOfSystem([](const char *name) { return qgetenv(name); }, uiLanguage);
}
