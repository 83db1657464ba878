#pragma once

#include <QString>
#include <QStringList>

// "app.bin@0x08004000": a file and the address it goes to. A file whose own
// name has an "@" is taken whole.
bool placedPart(const QString &arg, QString &file, QString &address);

// The window's file field: one file, or several written as one image,
// separated by ";". A text that names an existing file is that one file,
// so a name with a ";" in it still works.
QStringList imageListItems(const QString &text);
QString imageListText(const QStringList &items);
