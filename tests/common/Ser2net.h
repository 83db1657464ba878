#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

// The real ser2net serving a virtual chip's pty on 127.0.0.1, as a rack or a
// remote lab serves a port: raw TCP, or telnet with RFC 2217. It ends with
// this object.
class Ser2net {
public:
    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("ser2net")).isEmpty(); }

    static quint16 freeTcpPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // `line` is the connector's setting, such as 115200e81.
    Ser2net(const QTemporaryDir &dir, const QString &pty, quint16 port, bool telnet, const QString &line)
    {
        const QString yaml = QStringLiteral("connection: &vm\n"
                                            "  accepter: %1tcp,127.0.0.1,%2\n"
                                            "  connector: serialdev,%3,%4,local\n"
                                            "  options:\n"
                                            "    kickolduser: true\n")
                                 .arg(telnet ? "telnet(rfc2217)," : "")
                                 .arg(port)
                                 .arg(pty, line);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // ser2net removes its pid file when it ends: one of its own, never a shared path.
        const QString pidFile = dir.filePath(QStringLiteral("ser2net-%1.pid").arg(port));
        server.start(QStringLiteral("ser2net"), {"-n", "-u", "-P", pidFile, "-Y", yaml});
        if (!server.waitForStarted(10000))
            return;
        // Ready once it accepts; the probe's connection is closed at once.
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && server.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(500)) {
                probe.abort();
                ready = true;
                return;
            }
            QThread::msleep(50);
        }
    }
    ~Ser2net()
    {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
        server.waitForFinished(5000);
    }
    Ser2net(const Ser2net &) = delete;
    Ser2net &operator=(const Ser2net &) = delete;

    bool started() const { return ready; }

private:
    QProcess server;
    bool ready = false;
};
