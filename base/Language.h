#pragma once

#include <QString>

#include <functional>

// The two languages of the tool. Chinese is the product as written; English
// is its translation.
enum class Language { Chinese, English };

// The language a locale asks for, read the way gettext reads it: LC_ALL, else
// LC_MESSAGES, else LANG names the locale; C, POSIX or none means Chinese (the
// product, and what scripts have always seen), and only another locale lets
// LANGUAGE's first entry decide. zh* is Chinese, everything else English.
Language languageOfEnvironment(const std::function<QByteArray(const char *)> &variable);
// As above while the environment names a locale; without one, the language
// of the user's interface ("zh-CN", "en-US"; empty where the system has no
// such setting, as on Linux) decides: Chinese for zh, English otherwise.
Language languageOfSystem(const std::function<QByteArray(const char *)> &variable, const QString &uiLanguage);
// This user's language on this system: one file per platform.
Language systemLanguage();

// The value of the last --lang (or --lang=) among the arguments, before any
// "--": null without one, empty when --lang ends them. Read before anything
// is said, so even the messages about the arguments are in that language.
QString languageArgument(const QStringList &arguments);

// "zh" or "en", any letter case; false for anything else.
bool parseLanguage(const QString &text, Language &language);
QString languageCode(Language language);

// Loads the tool's translation for `language` and Qt's own (file dialogs,
// standard buttons) to match, and installs them in the running application.
// False when a translation that should be there could not be loaded.
bool installTranslations(Language language);
// The language last installed; Chinese before any.
Language installedLanguage();
