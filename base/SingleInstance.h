#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// Guards against a second running instance of the same user. The first
// instance holds a lock file named after the key and the user and listens on
// a local socket of the same name; a later instance finds the lock taken and
// can hand the first one a message.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another instance holds the key. The first call decides; a
    // process that finds the key free keeps it until it ends.
    bool isRunning();
    // Sends text to the running instance, waiting at most timeoutMs in all.
    bool sendMessage(const QString &text, int timeoutMs);
    QString lockPath() const { return lockFileName; }

signals:
    void messageReceived(const QString &text);

private:
    void listen();
    void readConnection();

    QString key;
    QString lockFileName;
    QLockFile lockFile;
    QLocalServer *server = nullptr;
    bool decided = false;
    bool otherRunning = false;
};
