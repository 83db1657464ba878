#pragma once

#include <QByteArray>
#include <QMutex>
#include <QWaitCondition>
#include <functional>

// The two directions of a terminal between the job on the work thread and a
// front end. Both are bounded: when the front end falls behind, the job stops
// reading and the port's own buffer holds the rest, so a chatty program
// never grows our memory; a sender waits while too much is queued.
class TerminalChannel {
public:
    static constexpr int kReceiveLimit = 256 * 1024;
    static constexpr int kSendLimit = 64 * 1024;

    // Called on the job's thread when bytes arrive and the front end has
    // taken everything before them: one call per batch, not per read.
    void setOnReceived(std::function<void()> f);

    // The job's side.
    bool roomToReceive() const;
    void putReceived(const QByteArray &bytes);
    QByteArray takeToSend();
    // The job has ended: senders stop waiting, and what is queued is dropped.
    void close();
    // A new terminal starts with nothing queued either way.
    void open();

    // The front end's side.
    QByteArray takeReceived();
    // Queues bytes for the port; waits while the queue is full. False once closed.
    bool send(const QByteArray &bytes);
    bool isOpen() const;

private:
    mutable QMutex mutex;
    QWaitCondition drained;
    QByteArray in;
    QByteArray out;
    bool told = false;
    bool opened = false;
    std::function<void()> onReceived;
};
