/*
 * Decides the interface language and installs the matching translators. The deciding functions
 * work only on what they are handed, while installTranslations keeps state: the language last
 * installed and the two translators it owns. It needs a running application object and may be
 * called again, each call replacing the earlier translators.
 */
#include "base/Language.h"
#include "base/Tr.h"

#include <QDebug>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

bool isPlainLocale(const QByteArray &locale)
{
    return locale.isEmpty() || locale == "C" || locale.startsWith("C.") || locale == "POSIX";
}

Language ofName(const QByteArray &name)
{
    return name.startsWith("zh") ? Language::Chinese : Language::English;
}

Language installed = Language::Chinese;

} // namespace

Language languageOfEnvironment(const std::function<QByteArray(const char *)> &variable)
{
    QByteArray locale;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = variable(name);
        // An empty variable counts as unset, and the next one is asked.
        if (!locale.isEmpty())
            break;
    }
    if (isPlainLocale(locale))
        return Language::Chinese;
    // With LANG=zh_CN.UTF-8, a LANGUAGE of "en:zh" gives "en" and so English; without LANGUAGE the
    // entry is empty and the locale decides.
    const QByteArray preferred = variable("LANGUAGE").split(':').value(0);
    return ofName(preferred.isEmpty() ? locale : preferred);
}

Language languageOfSystem(const std::function<QByteArray(const char *)> &variable, const QString &uiLanguage)
{
    // A locale set in the environment speaks for the user (a Windows shell
    // from MSYS2 or Cygwin sets one); Windows itself sets none.
    const bool localeSet = !variable("LC_ALL").isEmpty() || !variable("LC_MESSAGES").isEmpty()
                           || !variable("LANG").isEmpty();
    if (localeSet || uiLanguage.isEmpty())
        return languageOfEnvironment(variable);
    return ofName(uiLanguage.toLatin1());
}

QString languageArgument(const QStringList &arguments)
{
    QString language;
    for (int i = 0; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        // The value is consumed whatever it looks like, so a "--" right after --lang is taken as
        // the language and does not end the scan.
        if (arguments[i] == QLatin1String("--lang"))
            language = i + 1 < arguments.size() ? arguments[++i] : QStringLiteral("");
        else if (arguments[i].startsWith(QLatin1String("--lang=")))
            language = arguments[i].mid(7);
    }
    return language;
}

bool parseLanguage(const QString &text, Language &language)
{
    const QString code = text.toLower();
    if (code == QLatin1String("zh"))
        language = Language::Chinese;
    else if (code == QLatin1String("en"))
        language = Language::English;
    else
        return false;
    return true;
}

QString languageCode(Language language)
{
    return language == Language::Chinese ? QStringLiteral("zh") : QStringLiteral("en");
}

Language installedLanguage()
{
    return installed;
}

bool installTranslations(Language language)
{
    installed = language;
    Q_INIT_RESOURCE(translations);
    static QTranslator *tool = nullptr;
    static QTranslator *qt = nullptr;
    // The old translators go first, so no text of the previous language remains; for English, `qt`
    // then stays null.
    for (QTranslator **t : {&tool, &qt}) {
        if (*t) {
            QCoreApplication::removeTranslator(*t);
            delete *t;
            *t = nullptr;
        }
    }
    tool = new QTranslator;
    const bool loaded = tool->load(language == Language::Chinese ? QStringLiteral(":/translations/vmisp_zh_CN.qm")
                                                                 : QStringLiteral(":/translations/vmisp_en.qm"));
    // Installed before Qt's own is tried, so the notice below can already appear translated.
    QCoreApplication::installTranslator(tool);
    // Qt speaks English by itself; its Chinese comes from qttranslations5-l10n,
    // or from the translations folder a Windows release carries beside the programs.
    if (language == Language::Chinese) {
        qt = new QTranslator;
        const QString name = QStringLiteral("qtbase_zh_CN");
        if (qt->load(name, QLibraryInfo::location(QLibraryInfo::TranslationsPath))
            || qt->load(name, QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
            QCoreApplication::installTranslator(qt);
        else
            qInfo().noquote() << Tr::tr("Qt自带的中文翻译未安装（qttranslations5-l10n），文件对话框将显示英文");
    }
    // Only the tool's own translation counts here; a missing Qt one is just logged.
    return loaded;
}
