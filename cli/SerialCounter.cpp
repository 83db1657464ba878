/*
 * Hands out serial numbers from a small text file that several processes may share. A file is made
 * once with create; after that each number is taken, used for a chip and settled as used or given
 * back. Take and settle both run as a change inside withCounter, which holds an exclusive lock
 * from before the read until after the write, so two processes cannot get the same number. No
 * state is kept in memory between calls.
 */
#include "cli/SerialCounter.h"
#include "app/Tr.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A number lower than `next` is in `free`, in `held`, or in neither once it has been used up.
struct Counter {
    quint64 next = 0;
    std::set<quint64> free;
    std::map<quint64, qint64> held; // number -> process
};

// Strict on purpose: an unknown key, a malformed number or a missing "next" fails the whole text,
// so an empty file or some unrelated file is refused before anything is written to it.
bool parse(const QByteArray &text, Counter &c)
{
    bool haveNext = false;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const int eq = line.indexOf('=');
        if (eq < 0)
            return false;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        bool ok = true;
        if (key == "next") {
            c.next = value.toULongLong(&ok);
            haveNext = ok;
        } else if (key == "free") {
            for (const QByteArray &n : value.split(',')) {
                // "free=" splits into one empty part, which has to pass because it is how an empty
                // list is written.
                bool number = n.isEmpty();
                if (!n.isEmpty())
                    c.free.insert(n.toULongLong(&number));
                ok = ok && number;
            }
        } else if (key == "held") {
            for (const QByteArray &entry : value.split(',')) {
                if (entry.isEmpty())
                    continue;
                // "12:3401" means number 12 held by process 3401. Without a colon the index is -1,
                // and the colon > 0 test rejects the entry.
                const int colon = entry.indexOf(':');
                bool a = false, b = false;
                const quint64 number = entry.left(colon).toULongLong(&a);
                c.held[number] = entry.mid(colon + 1).toLongLong(&b);
                ok = ok && colon > 0 && a && b;
            }
        } else {
            return false;
        }
        if (!ok)
            return false;
    }
    return haveNext;
}

QByteArray format(const Counter &c)
{
    QByteArrayList free, held;
    for (quint64 n : c.free)
        free << QByteArray::number(n);
    for (const auto &h : c.held)
        held << QByteArray::number(h.first) + ':' + QByteArray::number(h.second);
    return "# vmisp-cli serial numbers: the next new one, those given back, those being flashed (number:process)\n"
           "next=" + QByteArray::number(c.next) + "\nfree=" + free.join(',') + "\nheld=" + held.join(',') + "\n";
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Opens and locks the file, hands its counter to `change` and writes back
// what that leaves.
bool withCounter(const QString &path, const std::function<bool(Counter &, QString &)> &change, QString &error)
{
    // There is no O_CREAT here: a missing file is an error, and only create() makes one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("--serial-file %1: %2").arg(path, systemError());
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); } // also lets go of the lock
    } closer{fd};
    // Waits for as long as another process has the lock. The read must come after it, or the
    // counter could be out of date by the time it is written back.
    if (::flock(fd, LOCK_EX) != 0) {
        error = Tr::tr("--serial-file %1: cannot lock: %2").arg(path, systemError());
        return false;
    }
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, int(n));
    Counter c;
    if (!parse(text, c)) {
        error = Tr::tr("--serial-file %1: not a serial counter file").arg(path);
        return false;
    }
    // A change that returns false leaves the file exactly as it was.
    if (!change(c, error))
        return false;
    const QByteArray out = format(c);
    // Reading has moved the file position to the end, so pwrite() names offset 0. Truncating first
    // keeps the tail of a longer old text from surviving, and fsync() runs while the lock is still
    // held.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, out.constData(), size_t(out.size()), 0) != out.size()
        || ::fsync(fd) != 0) {
        error = Tr::tr("--serial-file %1: cannot write: %2").arg(path, systemError());
        return false;
    }
    return true;
}

bool alive(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process exists; EPERM means that it
    // does, under another user. Zero and negative values would address process groups, so they are
    // excluded first.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

bool SerialCounter::create(const QString &path, quint64 start, QString &error)
{
    // O_EXCL makes an existing file an error, so a counter in use cannot be set back to its start.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno == EEXIST ? Tr::tr("--serial-start: %1 exists; leave --serial-start out to go on with it")
                                      .arg(path)
                                : QStringLiteral("--serial-file %1: %2").arg(path, systemError());
        return false;
    }
    Counter c;
    c.next = start;
    const QByteArray out = format(c);
    const bool written = ::write(fd, out.constData(), size_t(out.size())) == out.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written)
        error = Tr::tr("--serial-file %1: cannot write").arg(path);
    return written;
}

// With next=8, free=5 and number 6 held by a dead process, 6 joins the free ones, 5 is handed out
// as the smallest, and next stays 8. A new number is drawn only when none is free.
bool SerialCounter::take(const QString &path, quint64 largest, quint64 &number, QString &error)
{
    return withCounter(path, [&](Counter &c, QString &why) {
        // A holder that is gone never settles: its number goes back.
        for (auto it = c.held.begin(); it != c.held.end();) {
            if (alive(it->second)) {
                ++it;
            } else {
                c.free.insert(it->first);
                it = c.held.erase(it);
            }
        }
        if (!c.free.empty()) {
            number = *c.free.begin();
            c.free.erase(c.free.begin());
        } else {
            number = c.next++;
        }
        // Returning false drops the changes made above, so the number is not used up. `number` has
        // been assigned all the same, so callers must go by the result.
        if (number > largest) {
            why = Tr::tr("serial number %1 does not fit the serial format (largest %2)").arg(number).arg(largest);
            return false;
        }
        // The process has to live until it settles; once it is gone, the next take puts the number
        // back among the free ones.
        c.held[number] = qint64(::getpid());
        return true;
    }, error);
}

bool SerialCounter::settle(const QString &path, quint64 number, bool used, QString &error)
{
    return withCounter(path, [&](Counter &c, QString &) {
        // A used number leaves `held` and joins nothing, so it is not handed out again, `next`
        // being already past it.
        c.held.erase(number);
        if (!used)
            c.free.insert(number);
        return true;
    }, error);
}
