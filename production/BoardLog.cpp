/*
 * Collects a board's log lines in memory and appends them to the log file as one block when the
 * board is finished. Two locks divide the work: the mutex guards the lines shared by the threads
 * of this process, and a lock file keeps other processes away during rotation and writing. Lines
 * reach the disk only through finish, so those of a board that is never finished are not written.
 */
#include "production/BoardLog.h"

#include "base/DurableFile.h"
#include "base/UserState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString rotated(const QString &base, int n)
{
    return QStringLiteral("%1/vmisp-cli.%2.log").arg(base).arg(n);
}

// Held while a block is written and while the files are rotated, by every
// vmisp-cli of the user; released when the file closes.
class FolderLock {
public:
    explicit FolderLock(const QString &folder)
    {
        // The lock is on a file of its own because rotation renames the log itself.
        taken = file.open(folder + QStringLiteral("/vmisp-cli.log.lock"), DurableFile::Mode::Append) && file.lock();
    }
    bool held() const { return taken; }

private:
    DurableFile file;
    bool taken = false;
};

} // namespace

BoardLog &BoardLog::instance()
{
    static BoardLog log;
    return log;
}

QString BoardLog::path()
{
    return userStateDirectory() + QStringLiteral("/vmisp-cli.log");
}

void BoardLog::add(const QString &line)
{
    // The clock is read under the lock too: Qt's first local-time reads in
    // two threads at once can give an invalid time, and a line without its stamp.
    QMutexLocker locker(&mutex);
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamped = now.toString(QStringLiteral("[hh:mm:ss.zzz] ")) + line;
    // The first line after a finish or a discard sets the time in the block's heading.
    if (lines.isEmpty())
        begun = now;
    lines << stamped;
}

void BoardLog::discard()
{
    QMutexLocker locker(&mutex);
    lines.clear();
    begun = QDateTime();
}

QString BoardLog::shellQuoted(const QString &argument)
{
    static const QRegularExpression plain(QStringLiteral("^[\\w@%+=:,./-]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (plain.match(argument).hasMatch())
        return argument;
    QString quoted = argument;
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'. An empty argument does not
    // match the pattern above and comes out as ''.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool BoardLog::finish(const QString &port, const QString &result)
{
    QStringList arguments;
    for (const QString &argument : QCoreApplication::arguments().mid(1))
        arguments << shellQuoted(argument);
    QStringList taken;
    QDateTime start;
    {
        QMutexLocker locker(&mutex);
        // Swapping empties the shared list in one step, so the mutex is free during the file work
        // and lines added meanwhile go to the next block.
        taken.swap(lines);
        start = begun.isValid() ? begun : QDateTime::currentDateTime();
        begun = QDateTime();
    }
    QString block = QStringLiteral("==== %1 %2: vmisp-cli %3\n")
                        .arg(start.toString(Qt::ISODate), port, arguments.join(QLatin1Char(' ')));
    for (const QString &line : qAsConst(taken))
        block += line + QLatin1Char('\n');
    block += QStringLiteral("result: %1\n\n").arg(result);

    const QString folder = userStateDirectory();
    if (!QDir().mkpath(folder))
        return false;
    FolderLock lock(folder);
    if (!lock.held())
        return false;
    const QByteArray text = block.toUtf8();
    const QString file = path();
    const QFileInfo now(file);
    // The new block counts towards the limit, so rotation comes before the write that would pass
    // it. A single block is never split, even one larger than the limit.
    if (now.exists() && now.size() + text.size() > kMaxFileBytes) {
        // QFile::rename does not overwrite, so each target name must be free first: file 3 is
        // removed, then 2 becomes 3, 1 becomes 2 and the log becomes 1.
        QFile::remove(rotated(folder, kRotatedFiles));
        for (int n = kRotatedFiles - 1; n >= 1; --n)
            QFile::rename(rotated(folder, n), rotated(folder, n + 1));
        QFile::rename(file, rotated(folder, 1));
    }
    DurableFile log;
    return log.open(file, DurableFile::Mode::Append) && log.write(text);
}
