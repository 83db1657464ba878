/*
 * Announces a running port by writing one tab-separated line into a per-user directory, created on
 * demand.
 */
#include "sim/VirtualPortRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

QString VirtualPortRegistry::directory()
{
    QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty())
        runtime = QDir::tempPath() + QStringLiteral("/runtime-") + QString::fromLocal8Bit(qgetenv("USER"));
    return runtime + QStringLiteral("/vm32sim");
}

QString VirtualPortRegistry::add(const QString &portPath, const QString &model)
{
    const QString dir = directory();
    if (!QDir().mkpath(dir))
        return {};
    // The process id keeps concurrent processes apart; a second call from the same process
    // overwrites its earlier entry.
    const QString file = dir + QStringLiteral("/%1.port").arg(QCoreApplication::applicationPid());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    out.write((portPath + QLatin1Char('\t') + model + QLatin1Char('\n')).toUtf8());
    return file;
}
