/*
 * Makes one CJK family the application-wide font, with substitutes registered for systems that
 * lack it.
 */
#include "base/AppFont.h"

#include <QApplication>
#include <QFont>

namespace {
const char kFontFamily[] = "Microsoft YaHei";
} // namespace

void applyApplicationFont()
{
    QFont::insertSubstitutions(QString::fromLatin1(kFontFamily),
                               {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                QStringLiteral("Droid Sans Fallback")});
    // Starting from the current font keeps its size and weight; only the family changes.
    QFont font = QApplication::font();
    font.setFamily(QString::fromLatin1(kFontFamily));
    QApplication::setFont(font);
}
