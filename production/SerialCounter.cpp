/*
 * Keeps a lot's serial numbers in a small text file that several processes change in turn. Each
 * call that changes an existing file goes through withCounter, which locks it, parses it into a
 * Counter, lets a lambda edit that copy and writes the whole text back. A number moves from free
 * or next to held, then to sent, and then leaves the file; one settled while still held returns to
 * free. Callers therefore run create once, then take, markSent and settle for each board, with
 * settleFor clearing up after a process that has ended.
 */
#include "production/SerialCounter.h"
#include "base/DurableFile.h"
#include "base/Processes.h"
#include "base/Tr.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

// The functions below move a number between these containers rather than copy it, so one they
// handed out sits in only one of them. The set is ordered, which is what makes its first element
// the lowest number given back.
struct Counter {
    quint64 next = 0;
    std::set<quint64> free;
    std::map<quint64, qint64> held; // number -> process
    std::map<quint64, qint64> sent; // number -> process; may be on its board
};

// Reads "1002:4711,1005:4712" into two entries. Empty pieces are skipped, so "held=" with nothing
// after it means no holders. After a false return the map may be partly filled and must not be
// used.
bool parseHolders(const QByteArray &value, std::map<quint64, qint64> &holders)
{
    bool ok = true;
    for (const QByteArray &entry : value.split(',')) {
        if (entry.isEmpty())
            continue;
        const int colon = entry.indexOf(':');
        bool a = false, b = false;
        const quint64 number = entry.left(colon).toULongLong(&a);
        holders[number] = entry.mid(colon + 1).toLongLong(&b);
        // A missing colon gives -1 and a leading one gives 0; both make the list invalid.
        ok = ok && colon > 0 && a && b;
    }
    return ok;
}

QByteArray holdersText(const std::map<quint64, qint64> &holders)
{
    QByteArrayList list;
    for (const auto &h : holders)
        list << QByteArray::number(h.first) + ':' + QByteArray::number(h.second);
    return list.join(',');
}

// Lines may come in any order, and only "next" is required, so an empty file fails. An unknown key
// fails too, which is how a different kind of file is told apart.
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
                // An empty piece counts as valid, since format() writes "free=" when nothing was
                // given back.
                bool number = n.isEmpty();
                if (!n.isEmpty())
                    c.free.insert(n.toULongLong(&number));
                ok = ok && number;
            }
        } else if (key == "held") {
            ok = parseHolders(value, c.held);
        } else if (key == "sent") {
            ok = parseHolders(value, c.sent);
        } else {
            return false;
        }
        if (!ok)
            return false;
    }
    return haveNext;
}

// Whatever is written here must be readable by parse(): a new key needs a branch there, and the
// heading must keep its '#'.
QByteArray format(const Counter &c)
{
    QByteArrayList free;
    for (quint64 n : c.free)
        free << QByteArray::number(n);
    return "# vmisp-cli serial numbers: the next new one, those given back, those taken for a board and those "
           "sent to it (number:process)\n"
           "next=" + QByteArray::number(c.next) + "\nfree=" + free.join(',') + "\nheld=" + holdersText(c.held)
           + "\nsent=" + holdersText(c.sent) + "\n";
}

// Opens and locks the file, hands its counter to `change` and writes back
// what that leaves. Closing the file lets go of the lock.
bool withCounter(const QString &path, const std::function<bool(Counter &, QString &)> &change, QString &error)
{
    DurableFile file;
    if (!file.open(path, DurableFile::Mode::Existing)) {
        error = QStringLiteral("--serial-file %1: %2").arg(path, file.errorText());
        return false;
    }
    // The lock comes before the read; otherwise two processes could read the same "next" and hand
    // out one number twice.
    if (!file.lock()) {
        error = Tr::tr("--serial-file %1：无法加锁：%2").arg(path, file.errorText());
        return false;
    }
    QByteArray text;
    Counter c;
    if (!file.readAll(text) || !parse(text, c)) {
        error = Tr::tr("--serial-file %1：不是序列号计数文件").arg(path);
        return false;
    }
    // A refusal drops the edited copy and leaves the file's contents as they were.
    if (!change(c, error))
        return false;
    // The change has already run, so a caller's output may be set even though this fails; it
    // counts only when the call returns true.
    if (!file.replaceWith(format(c)) || !file.sync()) {
        error = Tr::tr("--serial-file %1：无法写入：%2").arg(path, file.errorText());
        return false;
    }
    return true;
}

} // namespace

bool SerialCounter::isCounterFile(const QString &path)
{
    QFile file(path);
    Counter c;
    // A counter file is a few short lines; anything much longer is another file.
    return file.open(QIODevice::ReadOnly) && file.size() < (1 << 20) && parse(file.readAll(), c);
}

bool SerialCounter::create(const QString &path, quint64 start, QString &error)
{
    DurableFile file;
    if (!file.open(path, DurableFile::Mode::New)) {
        error = file.alreadyThere() ? Tr::tr("--serial-start：%1已存在；去掉--serial-start即可继续使用它")
                                          .arg(path)
                                    : QStringLiteral("--serial-file %1: %2").arg(path, file.errorText());
        return false;
    }
    Counter c;
    c.next = start;
    const bool written = file.write(format(c)) && file.sync();
    if (!written)
        error = Tr::tr("--serial-file %1：无法写入").arg(path);
    return written;
}

// With next=1004, free=1001 and held=1002:4711 where 4711 has ended, 1002 joins free, 1001 is
// handed out and next stays 1004.
bool SerialCounter::take(const QString &path, quint64 largest, quint64 &number, QString &error)
{
    return withCounter(path, [&](Counter &c, QString &why) {
        // A holder that is gone never settles: a number it never sent goes
        // back, one it sent may be on its board and is used up.
        for (auto it = c.held.begin(); it != c.held.end();) {
            if (processAlive(it->second)) {
                ++it;
            } else {
                c.free.insert(it->first);
                it = c.held.erase(it);
            }
        }
        // Erased without going to free, unlike the held numbers above.
        for (auto it = c.sent.begin(); it != c.sent.end();)
            it = processAlive(it->second) ? std::next(it) : c.sent.erase(it);
        if (!c.free.empty()) {
            number = *c.free.begin();
            c.free.erase(c.free.begin());
        } else {
            number = c.next++;
        }
        // Failing here also discards the increment: with largest 999 and next=1000 the file still
        // says 1000 afterwards, and later calls fail the same way.
        if (number > largest) {
            why = Tr::tr("序列号%1超出了序列号格式的范围（最大%2）").arg(number).arg(largest);
            return false;
        }
        c.held[number] = QCoreApplication::applicationPid();
        return true;
    }, error);
}

bool SerialCounter::markSent(const QString &path, quint64 number, QString &error)
{
    return withCounter(path, [&](Counter &c, QString &why) {
        // Only a held number can be marked, so a second call for the same number fails. The
        // process id moves along with it, so clean-up by process still finds it.
        const auto it = c.held.find(number);
        if (it == c.held.end()) {
            why = Tr::tr("--serial-file %1：序列号%2不属于这块板卡").arg(path).arg(number);
            return false;
        }
        c.sent[number] = it->second;
        c.held.erase(it);
        return true;
    }, error);
}

bool SerialCounter::settle(const QString &path, quint64 number, QString &error)
{
    return withCounter(path, [&](Counter &c, QString &) {
        // erase() reports 1 only if the number was still held, that is, never sent. Settling an
        // unknown or already settled number changes nothing and succeeds.
        if (c.held.erase(number) != 0)
            c.free.insert(number);
        c.sent.erase(number);
        return true;
    }, error);
}

// Does not check whether the process is alive, so call it only once that process has ended;
// otherwise a number still in use would go back to free.
bool SerialCounter::settleFor(const QString &path, qint64 pid, QList<quint64> &sent, QString &error)
{
    sent.clear();
    return withCounter(path, [&](Counter &c, QString &) {
        for (auto it = c.held.begin(); it != c.held.end();) {
            if (it->second != pid) {
                ++it;
                continue;
            }
            c.free.insert(it->first);
            it = c.held.erase(it);
        }
        for (auto it = c.sent.begin(); it != c.sent.end();) {
            if (it->second != pid) {
                ++it;
                continue;
            }
            sent << it->first;
            it = c.sent.erase(it);
        }
        return true;
    }, error);
}

bool SerialCounter::snapshot(const QString &path, quint64 &next, QList<quint64> &free, QList<quint64> &held, QString &error)
{
    QFile file(path);
    Counter c;
    if (!file.open(QIODevice::ReadOnly) || !parse(file.readAll(), c)) {
        error = Tr::tr("%1不是序列号计数文件").arg(path);
        return false;
    }
    // Outputs are assigned only after a successful parse, so a failure leaves them untouched. Sent
    // numbers are not reported, and numbers of ended holders still appear as held.
    next = c.next;
    free.clear();
    held.clear();
    for (quint64 n : c.free)
        free << n;
    for (const auto &h : c.held)
        held << h.first;
    return true;
}
