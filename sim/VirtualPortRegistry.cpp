#include "sim/VirtualPortRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>

namespace {

bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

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
    const QString file = dir + QStringLiteral("/%1.port").arg(QCoreApplication::applicationPid());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    out.write((portPath + QLatin1Char('\t') + model + QLatin1Char('\n')).toUtf8());
    return file;
}

QStringList VirtualPortRegistry::entries()
{
    QStringList result;
    QDir dir(directory());
    const QStringList files = dir.entryList({QStringLiteral("*.port")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const qint64 pid = QFileInfo(name).baseName().toLongLong();
        QFile file(dir.filePath(name));
        if (!processAlive(pid)) {
            file.remove(); // left behind by a vm32sim that was killed
            continue;
        }
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList fields = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char('\t'));
        if (fields.size() != 2 || !QFileInfo::exists(fields[0]))
            continue;
        result << QStringLiteral("%1 VM32 virtual chip %2 (vm32sim)").arg(fields[0], fields[1]);
    }
    return result;
}
