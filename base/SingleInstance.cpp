#include "base/SingleInstance.h"
#include "base/Processes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>

namespace {

// Lock file and socket names must be plain file names. They carry the user's
// id: the temporary folder is shared, and another user's instance (or a lock
// it left behind) must not stop this user's start.
QString safeName(const QString &key)
{
    QString name = QStringLiteral("vmisp-%1-%2").arg(key, userKey());
    return name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
}

} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent),
      key(key),
      lockFileName(QDir::temp().filePath(safeName(key) + QStringLiteral(".lock"))),
      lockFile(lockFileName)
{
    // A lock left by a process that no longer exists is taken over; a live one never is.
    lockFile.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isRunning()
{
    if (!decided) {
        decided = true;
        otherRunning = !lockFile.tryLock(0);
        if (!otherRunning)
            listen();
    }
    return otherRunning;
}

void SingleInstance::listen()
{
    const QString name = safeName(key);
    QLocalServer::removeServer(name); // a socket file left by a crashed instance
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name))
        return; // the guard still works through the lock; only messages are lost
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::readConnection);
}

void SingleInstance::readConnection()
{
    // A message is whatever came before the sender hung up: a long path may
    // arrive in several pieces.
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        auto *received = new QByteArray;
        connect(socket, &QLocalSocket::readyRead, this, [socket, received] { received->append(socket->readAll()); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
            received->append(socket->readAll());
            const QString text = QString::fromUtf8(*received);
            delete received;
            socket->deleteLater();
            emit messageReceived(text);
        });
    }
}

bool SingleInstance::sendMessage(const QString &text, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    socket.connectToServer(safeName(key));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(text.toUtf8());
    const int left = qMax(0, timeoutMs - int(clock.elapsed()));
    const bool written = socket.waitForBytesWritten(left);
    socket.disconnectFromServer();
    return written;
}
