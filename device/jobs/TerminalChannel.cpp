/*
 * Passes terminal bytes between two threads through two queues guarded by one mutex. open comes
 * first, since send refuses bytes until then; takeToSend and close both wake the senders that wait
 * for room.
 */
#include "device/jobs/TerminalChannel.h"

namespace {
const unsigned long kSendWaitMs = 100;
}

void TerminalChannel::setOnReceived(std::function<void()> f)
{
    QMutexLocker lock(&mutex);
    onReceived = std::move(f);
}

bool TerminalChannel::roomToReceive() const
{
    QMutexLocker lock(&mutex);
    return in.size() < kReceiveLimit;
}

void TerminalChannel::putReceived(const QByteArray &bytes)
{
    // The callback is copied under the lock but called after its release: it may then call
    // takeReceived, which would deadlock on this non-recursive mutex.
    std::function<void()> tell;
    {
        QMutexLocker lock(&mutex);
        in.append(bytes);
        if (!told && onReceived) {
            told = true;
            tell = onReceived;
        }
    }
    if (tell)
        tell();
}

QByteArray TerminalChannel::takeToSend()
{
    QMutexLocker lock(&mutex);
    QByteArray bytes;
    bytes.swap(out);
    drained.wakeAll();
    return bytes;
}

void TerminalChannel::close()
{
    QMutexLocker lock(&mutex);
    opened = false;
    out.clear();
    drained.wakeAll();
}

void TerminalChannel::open()
{
    QMutexLocker lock(&mutex);
    opened = true;
    in.clear();
    out.clear();
    told = false;
}

QByteArray TerminalChannel::takeReceived()
{
    QMutexLocker lock(&mutex);
    QByteArray bytes;
    bytes.swap(in);
    // Rearms the notice, so the next putReceived calls the front end again.
    told = false;
    return bytes;
}

bool TerminalChannel::send(const QByteArray &bytes)
{
    QMutexLocker lock(&mutex);
    // Room is checked before the append, so one large send can take the queue past the limit.
    while (opened && out.size() >= kSendLimit)
        drained.wait(&mutex, kSendWaitMs);
    if (!opened)
        return false;
    out.append(bytes);
    return true;
}

bool TerminalChannel::isOpen() const
{
    QMutexLocker lock(&mutex);
    return opened;
}
