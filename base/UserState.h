#pragma once

#include <QString>
#include <QList>
#include <QPair>
#include <QVariant>

// What the window remembers between runs (the last chip model, port, baud
// rate, firmware file and dialog folders), kept apart from configure.ini,
// which stays read-only and gives the first-start defaults.

// $XDG_STATE_HOME/vmisp, or ~/.local/state/vmisp when the variable is unset
// or not an absolute path. On Windows the program's folder when the program
// may write there (a portable install), else %LOCALAPPDATA%\VMISP.
QString userStateDirectory();

// The state file in that folder; a missing file reads as empty.
namespace UserState {
QVariant value(const QString &key);
void setValue(const QString &key, const QVariant &value);
// Several values that belong together, written in one go: a later start
// finds all of them or the earlier ones.
void setValues(const QList<QPair<QString, QVariant>> &values);
} // namespace UserState
