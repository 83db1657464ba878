#include "base/UserState.h"

#include <QDir>
#include <QSettings>

namespace {

QString stateFilePath()
{
    return userStateDirectory() + QStringLiteral("/state.ini");
}

} // namespace

// Opened per call: the folder is read from the environment each time, and a
// handful of values per user action cost nothing worth caching.
QVariant UserState::value(const QString &key)
{
    return QSettings(stateFilePath(), QSettings::IniFormat).value(key);
}

void UserState::setValue(const QString &key, const QVariant &value)
{
    setValues({{key, value}});
}

// QSettings writes the file whole through a temporary file on sync, so the
// values land together.
void UserState::setValues(const QList<QPair<QString, QVariant>> &values)
{
    QDir().mkpath(userStateDirectory());
    QSettings settings(stateFilePath(), QSettings::IniFormat);
    for (const auto &item : values)
        settings.setValue(item.first, item.second);
    settings.sync();
}
