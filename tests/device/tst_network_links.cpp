#include "../common/Ser2net.h"
#include "../common/TempFile.h"
#include "ChipFixture.h"
#include "device/link/LinkKinds.h"
#include "device/link/NetworkLink.h"

#include "device/link/Telnet.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <mutex>
#include <thread>
#include <unistd.h>

// A virtual chip's port served by the real ser2net on 127.0.0.1, as a rack
// or a remote lab serves it, reached through socket:// and rfc2217://.
class TestNetworkLinks : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    // An RFC 2217 server without a chip behind it: it takes every line
    // setting, answers as a server does, and keeps what SET-CONTROL asked.
    struct LineRecorder {
        int listener = -1;
        quint16 port = 0;
        std::thread serving;
        std::mutex guard;
        QList<int> seen;

        QList<int> controls()
        {
            std::lock_guard<std::mutex> lock(guard);
            return seen;
        }

        LineRecorder()
        {
            listener = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof address;
            ::bind(listener, reinterpret_cast<sockaddr *>(&address), size);
            ::listen(listener, 1);
            ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
            port = ntohs(address.sin_port);
            serving = std::thread([this] { serve(); });
        }
        ~LineRecorder()
        {
            ::shutdown(listener, SHUT_RDWR);
            serving.join();
            ::close(listener);
        }
        void serve()
        {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                return;
            TelnetCodec codec;
            char buffer[512];
            ssize_t n;
            while ((n = ::read(client, buffer, sizeof buffer)) > 0) {
                codec.feed(QByteArray(buffer, int(n)));
                for (const TelnetCodec::Answer &a : codec.takeAnswers()) {
                    if (a.command == TelnetCodec::kSetControl
                        && a.value != QByteArray(1, char(TelnetCodec::kNoFlowControl))) {
                        std::lock_guard<std::mutex> lock(guard);
                        seen << quint8(a.value.at(0));
                    }
                    const QByteArray reply = TelnetCodec::comPortCommand(a.command + 100, a.value);
                    if (::write(client, reply.constData(), size_t(reply.size())) < 0)
                        break;
                }
            }
            ::close(client);
        }
    };

private slots:
    void initTestCase()
    {
        if (!Ser2net::installed())
            QFAIL("ser2net is not installed (scripts/install-deps.sh installs it)");
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("telnet");
        QTest::newRow("raw") << "socket://127.0.0.1:4000" << true << false;
        QTest::newRow("rfc2217 by host name") << "rfc2217://rack-7.lab:2217" << true << true;
        QTest::newRow("upper-case scheme") << "RFC2217://10.0.0.2:2000" << true << true;
        QTest::newRow("no port") << "socket://127.0.0.1" << false << false;
        QTest::newRow("port 0") << "socket://127.0.0.1:0" << false << false;
        QTest::newRow("port past 65535") << "rfc2217://127.0.0.1:70000" << false << true;
        QTest::newRow("a path after the port") << "rfc2217://127.0.0.1:2000/dev/ttyUSB0" << false << true;
        QTest::newRow("a query") << "socket://127.0.0.1:2000?baud=9600" << false << false;
        QTest::newRow("no host") << "socket://:2000" << false << false;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QFETCH(bool, telnet);
        QVERIFY(isNetworkPort(name));
        // Even a malformed network name goes to the network link, which says what is wrong.
        QCOMPARE(linkKindFor(name, false), LinkKind::Network);
        QString host, reason;
        quint16 port = 0;
        bool isTelnet = !telnet;
        QCOMPARE(parseNetworkPort(name, host, port, isTelnet, reason), valid);
        QCOMPARE(reason.isEmpty(), valid);
        if (valid)
            QCOMPARE(isTelnet, telnet);
    }

    // What is not a network name is a serial port, and USB is the user's choice.
    void otherKinds()
    {
        QCOMPARE(linkKindFor(QStringLiteral("/dev/ttyUSB0"), false), LinkKind::Serial);
        QCOMPARE(linkKindFor(QStringLiteral("COM3"), false), LinkKind::Serial);
        QCOMPARE(linkKindFor(QStringLiteral("sockets/ttyS0"), false), LinkKind::Serial);
        QCOMPARE(linkKindFor(QString(), true), LinkKind::Usb);
        QCOMPARE(linkKindFor(QStringLiteral("socket://127.0.0.1:4000"), true), LinkKind::Usb);
    }

    // Write and verify through ser2net, byte-exact; over RFC 2217 the baud
    // rate and frame are set from here (the connector starts at 9600n81).
    void flashThroughSer2net_data()
    {
        QTest::addColumn<bool>("telnet");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("serverLine");
        QTest::newRow("socket://, the server's 115200e81") << false << 115200 << "115200e81";
        QTest::newRow("rfc2217://, 115200 set from here") << true << 115200 << "9600n81";
        QTest::newRow("rfc2217://, 57600 set from here") << true << 57600 << "9600n81";
    }

    void flashThroughSer2net()
    {
        QFETCH(bool, telnet);
        QFETCH(int, baud);
        QFETCH(QString, serverLine);
        ChipFixture f("VM32C100");
        const quint16 port = Ser2net::freeTcpPort();
        Ser2net server(dir, QString::fromStdString(f.adapter.portPath()), port, telnet, serverLine);
        QVERIFY2(server.started(), "ser2net did not start");
        f.connectRequest.link.portName = QStringLiteral("%1://127.0.0.1:%2").arg(telnet ? "rfc2217" : "socket").arg(port);
        f.connectRequest.link.link = LinkKind::Network;
        f.connectRequest.link.baudRate = baud;
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        QCOMPARE(f.controller.identity().deviceId, QStringLiteral("0c10"));
        QByteArray image(2048, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i % 5 == 0 ? 0xff : i * 31 + baud); // 0xFF must cross telnet doubled
        f.setProgram(writeFileIn(dir, "net.bin", image), 0x08000800, false, true, false);
        QString result;
        QVERIFY2(f.download(result), qPrintable(result));
        QCOMPARE(f.flashAt(0x800, image.size()).toHex(), image.toHex());
        f.controller.disconnectDevice();
    }

    // Over RFC 2217 the lines go to rest at once, DTR first, and a boot
    // sequence drives them at the server, in its order.
    void linesAtTheServer()
    {
        LineRecorder server;
        ChipFixture f("VM32C100");
        f.connectRequest.link.portName = QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port);
        f.connectRequest.link.link = LinkKind::Network;
        QString error;
        QVERIFY(parseLineSequence("rts=1,dtr=1,wait=10,dtr=0", f.connectRequest.bootSequence, error));
        QVERIFY(!f.connect()); // no chip behind this server
        QCOMPARE(f.lastMessage, QStringLiteral("自动波特率握手失败"));
        f.controller.disconnectDevice();
        using T = TelnetCodec;
        QTRY_COMPARE_WITH_TIMEOUT(server.controls(), (QList<int>{T::kDtrOff, T::kRtsOff, T::kRtsOn, T::kDtrOn, T::kDtrOff}),
                                  10000);
    }

    // A raw socket:// carries no lines: a boot sequence is refused with the
    // control-lines failure, before the handshake, not skipped.
    void bootSequenceOverARawSocket()
    {
        ChipFixture f("VM32C100");
        const quint16 port = Ser2net::freeTcpPort();
        Ser2net server(dir, QString::fromStdString(f.adapter.portPath()), port, false, QStringLiteral("115200e81"));
        QVERIFY2(server.started(), "ser2net did not start");
        f.connectRequest.link.portName = QStringLiteral("socket://127.0.0.1:%1").arg(port);
        f.connectRequest.link.link = LinkKind::Network;
        QString error;
        QVERIFY(parseLineSequence("rts=1,dtr=1,wait=10,dtr=0", f.connectRequest.bootSequence, error));
        QVERIFY(!f.connect());
        QCOMPARE(f.lastResult.kind, FailureKind::ControlLines);
        QVERIFY2(f.lastMessage.startsWith(QStringLiteral("控制线设置失败：")), qPrintable(f.lastMessage));
        // Without the sequence the same link connects.
        f.connectRequest.bootSequence = LineSequence();
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        f.controller.disconnectDevice();
    }

    // A server that goes away in the middle of the identify (a serial server
    // stopped, a network cut): the link was lost, whatever step it cut.
    void serverGoneDuringConnect_data()
    {
        QTest::addColumn<int>("closeAt"); // the command byte on which the server hangs up
        QTest::newRow("at Get ID") << 0x02;
        QTest::newRow("at Get Version") << 0x01;
        QTest::newRow("at the flash-size read") << 0x11;
    }

    void serverGoneDuringConnect()
    {
        QFETCH(int, closeAt);
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), size), 0);
        QCOMPARE(::listen(listener, 1), 0);
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
        // A chip in front of a server that answers the handshake, Get ID and
        // Get Version as a VM32C100 does, and closes on `closeAt`.
        std::thread serving([listener, closeAt] {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                return;
            const QByteArray idReply = QByteArray::fromHex("79010c1079"), versionReply = QByteArray::fromHex("7931000079");
            unsigned char byte = 0;
            bool synchronised = false, command = true;
            QByteArray pending; // the reply to the command, sent after its complement
            while (::read(client, &byte, 1) == 1) {
                QByteArray reply;
                if (!synchronised) {
                    // Before its 0x7F a bootloader takes every byte as noise.
                    if (byte != 0x7F)
                        continue;
                    synchronised = true;
                    reply = QByteArray(1, char(0x79));
                } else if (command && byte == closeAt) {
                    break;
                } else if (command) {
                    pending = byte == 0x02 ? idReply : versionReply;
                    command = false;
                } else {
                    reply = pending;
                    command = true;
                }
                if (!reply.isEmpty() && ::write(client, reply.constData(), size_t(reply.size())) < 0)
                    break;
            }
            ::close(client);
        });
        ChipFixture f("VM32C100");
        f.connectRequest.link.portName = QStringLiteral("socket://127.0.0.1:%1").arg(ntohs(address.sin_port));
        f.connectRequest.link.link = LinkKind::Network;
        const bool connected = f.connect();
        serving.join();
        ::close(listener);
        QVERIFY(!connected);
        QCOMPARE(int(f.lastResult.kind), int(FailureKind::LostLink));
        QVERIFY(f.lastResult.linkLost);
    }

    // A server that is not there, and one that speaks raw TCP to rfc2217://.
    void refusedServers()
    {
        ChipFixture f("VM32C100");
        f.connectRequest.link.portName = QStringLiteral("rfc2217://127.0.0.1:%1").arg(Ser2net::freeTcpPort());
        f.connectRequest.link.link = LinkKind::Network;
        QVERIFY(!f.connect());
        QVERIFY2(f.lastMessage.startsWith(QStringLiteral("串口打开失败：")), qPrintable(f.lastMessage));

        const quint16 port = Ser2net::freeTcpPort();
        Ser2net server(dir, QString::fromStdString(f.adapter.portPath()), port, false, QStringLiteral("115200e81"));
        QVERIFY2(server.started(), "ser2net did not start");
        f.connectRequest.link.portName = QStringLiteral("rfc2217://127.0.0.1:%1").arg(port);
        f.connectRequest.link.link = LinkKind::Network;
        QVERIFY(!f.connect());
        QVERIFY2(f.lastMessage.contains(QStringLiteral("RFC 2217")), qPrintable(f.lastMessage));
    }
};

QTEST_GUILESS_MAIN(TestNetworkLinks)
#include "tst_network_links.moc"
