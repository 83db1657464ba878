#include "ChipFixture.h"
#include "base/Config.h"
#include "base/Logger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// One frame and its reply, over both links, with the log lines it leaves.
class TestExchange : public QObject {
    Q_OBJECT

private:
    QTemporaryDir logDir;
    QString originalDir;
    QtMessageHandler previousHandler = nullptr;

    static CommandFrame frame(const QByteArray &hex, int expected, bool check)
    {
        CommandFrame f;
        f.prepare(hex, expected, check);
        return f;
    }

    QStringList logLines() const
    {
        QFile file(logDir.filePath("vmisp.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString &line : QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts))
            lines << line.mid(line.indexOf("] [") + 3);
        return lines;
    }

private slots:
    void initTestCase()
    {
        QFile config(configFilePath());
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[Log]\nLevel=Debug\n");
        config.close();
        originalDir = QDir::currentPath();
        QDir::setCurrent(logDir.path());
        previousHandler = qInstallMessageHandler(qtMessageHandler);
        initLogger();
    }

    void cleanupTestCase()
    {
        dropLoggers();
        qInstallMessageHandler(previousHandler);
        QDir::setCurrent(originalDir);
        QFile::remove(configFilePath());
    }

    // A Get ID exchange logs the send line (opening quote kept) and the reply in lower case.
    void logLinesOfAGetId()
    {
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        const int before = logLines().size();
        CommandFrame getId = frame("02FD", 5, true);
        QVERIFY(f.boot().exchange(getId, 100));
        QCOMPARE(getId.received.toHex(), QByteArray("79010c1079"));
        QCOMPARE(logLines().mid(before), (QStringList{"debug] 发送数据（长度： 2 ）： \"02FD",
                                                       "debug] 接收数据（长度： 5 ）： \"79010c1079"}));
        CommandFrame odd = frame("02FD0", 5, true);
        f.boot().exchange(odd, 100);
        QVERIFY(logLines().at(before + 2).contains("发送数据（长度： 2 ）： \"02FD0"));
    }

    // Faults hit the second Get ID: the connect sent the first.
    void replyChecks_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("correct reply") << "" << true << "";
        QTest::newRow("nack is one byte") << "nack:0x02:2:1" << false << "返回数据长度错误";
        QTest::newRow("garbled first byte") << "garble:0x02:2:1" << false << "响应应答码错误";
        QTest::newRow("four bytes") << "truncate:0x02:2:1:4" << false << "返回数据长度错误";
        QTest::newRow("no reply") << "silence:0x02:2:1" << false << "返回数据长度错误";
    }

    void replyChecks()
    {
        QFETCH(QString, fault);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        if (!fault.isEmpty())
            f.chip([&](VirtualChip &c) { c.addFault(*Fault::parse(fault.toStdString())); return 0; });
        CommandFrame getId = frame("02FD", 5, true);
        QCOMPARE(f.boot().exchange(getId, 100), ok);
        QCOMPARE(getId.errorText, error);
    }

    // Without the reply check an empty answer is fine; with it, a length error.
    void noReply()
    {
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        // A synchronised chip takes 0x7F as a command byte and says nothing.
        CommandFrame unchecked = frame("7F", 1, false);
        QVERIFY(f.boot().exchange(unchecked, 100));
        QVERIFY(unchecked.received.isEmpty());
        QVERIFY(unchecked.errorText.isEmpty());
        f.adapter.resetChip();
        CommandFrame checked = frame("02FD", 5, true);
        QVERIFY(!f.boot().exchange(checked, 100));
        QCOMPARE(checked.errorText, QStringLiteral("返回数据长度错误"));
    }

    // Real-time chips at both rates, and replies handed over in pieces with
    // gaps: a whole 257-byte reply must still be taken as one.
    void slowAndChoppedReplies_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("gapUs");
        QTest::newRow("115200 real time") << 115200 << 0 << 0;
        QTest::newRow("9600 real time") << 9600 << 0 << 0;
        QTest::newRow("115200 in 62-byte pieces, 16 ms apart") << 115200 << 62 << 16000;
        QTest::newRow("9600 in 32-byte pieces, 16 ms apart") << 9600 << 32 << 16000;
    }

    void slowAndChoppedReplies()
    {
        QFETCH(int, baud);
        QFETCH(int, chunk);
        QFETCH(int, gapUs);
        ChipFixture f("VM32C100", PtyAdapter::Options::delivery(true, size_t(chunk), gapUs));
        f.setBaud(baud);
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        QByteArray data;
        QString error;
        QVERIFY2(f.boot().readMemory(0x08000000, 256, data, error), qPrintable(error));
        QCOMPARE(data, QByteArray(256, char(0xFF)));
        QVERIFY2(f.boot().writeMemory(0x20000000, QByteArray(256, char(0x5A)), error),
                 qPrintable(error));
        QVERIFY2(f.boot().readMemory(0x20000000, 256, data, error), qPrintable(error));
        QCOMPARE(data, QByteArray(256, char(0x5A)));
    }

    void usbExchange()
    {
        auto f = ChipFixture::usb();
        QVERIFY2(f->connect(), qPrintable(f->lastMessage));
        usbstub::clearStats();
        CommandFrame getId = frame("02FD", 5, true);
        QVERIFY(f->boot().exchange(getId, 100));
        QCOMPARE(getId.received.toHex(), QByteArray("79010d4079"));
        const usbstub::Stats stats = usbstub::stats();
        QCOMPARE(stats.outReports.size(), size_t(2));
        QCOMPARE(stats.outReports[0], (std::array<uint8_t, 8>{0x02, 0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(stats.outReports[1], (std::array<uint8_t, 8>{0xFD, 0, 0, 0, 0, 0, 0, 0}));
        // A reply of known length ends when it is complete, without a last read that times out.
        QCOMPARE(stats.inReads, 5);
    }

    void usbSendFails()
    {
        auto f = ChipFixture::usb();
        QVERIFY(f->connect());
        usbstub::setPlugged(false);
        CommandFrame getId = frame("02FD", 5, true);
        QVERIFY(!f->boot().exchange(getId, 100));
        QCOMPARE(getId.errorText, QStringLiteral("USB发送数据错误"));
        usbstub::setPlugged(true);
    }

    void usbNoReply()
    {
        auto f = ChipFixture::usb();
        QVERIFY(f->connect());
        f->chip([](VirtualChip &c) { c.addFault(Fault::silence(0x02, 2, 1)); return 0; });
        CommandFrame unchecked = frame("02FD", 5, false);
        QVERIFY(f->boot().exchange(unchecked, 100));
        QVERIFY(unchecked.received.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
