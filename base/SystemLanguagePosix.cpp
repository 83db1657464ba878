#include "base/Language.h"

// The locale is the user's language here; there is no other setting.
Language systemLanguage()
{
    return languageOfSystem([](const char *name) { return qgetenv(name); }, QString());
}
