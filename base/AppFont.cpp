#include "base/AppFont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace {
const char kFontFamily[] = "Microsoft YaHei";
} // namespace

void applyApplicationFont()
{
    QFont::insertSubstitutions(QString::fromLatin1(kFontFamily),
                               {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("Droid Sans Fallback")});
    QFont font = QApplication::font();
    font.setFamily(QString::fromLatin1(kFontFamily));
    QApplication::setFont(font);
}

QFont monospaceFont()
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontDatabase fonts;
    const QStringList installed = fonts.families();
    const auto named = [&system](const QString &family) {
        QFont font = system;
        font.setFamily(family);
        return font;
    };
    // Windows' own, best first; elsewhere none is there and the desktop's
    // choice stands.
    for (const char *family : {"Consolas", "Cascadia Mono", "Lucida Console", "Courier New"}) {
        const QString name = QString::fromLatin1(family);
        if (installed.contains(name, Qt::CaseInsensitive) && fonts.isFixedPitch(name))
            return named(name);
    }
    // QFontInfo describes the font really matched, not the one asked for, so a missing family
    // replaced by a proportional one fails here.
    if (QFontInfo(system).fixedPitch())
        return system;
    // Takes the first match in the database's order.
    for (const QString &name : installed) {
        if (fonts.isFixedPitch(name) && fonts.isSmoothlyScalable(name))
            return named(name);
    }
    return system;
}
