/*
 * Splits the text of a firmware image list into files, each with an optional @address, and joins
 * such a list again.
 */
#include "frontend/ImageList.h"

#include <QFileInfo>

bool placedPart(const QString &arg, QString &file, QString &address)
{
    const int at = arg.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || QFileInfo::exists(arg))
        return false;
    file = arg.left(at);
    address = arg.mid(at + 1);
    return true;
}

QStringList imageListItems(const QString &text)
{
    const QString whole = text.trimmed();
    if (whole.isEmpty())
        return {};
    // An existing file keeps the semicolons in its name.
    if (QFileInfo::exists(whole) || !whole.contains(QLatin1Char(';')))
        return {whole};
    QStringList items;
    for (const QString &item : whole.split(QLatin1Char(';'))) {
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    }
    return items;
}

QString imageListText(const QStringList &items)
{
    return items.join(QStringLiteral("; "));
}
