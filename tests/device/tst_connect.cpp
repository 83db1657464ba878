#include "ChipFixture.h"
#include "device/protocol/CommandCodes.h"
#include "device/protocol/ChipCatalogue.h"
#include "device/link/LinkKinds.h"

#include <QSerialPort>
#include <QtTest>
#include <functional>

// Connect and identify against the virtual chip, over both links.
class TestConnect : public QObject {
    Q_OBJECT

private:
    // Five connects in a row (the chip reset before each when `reset` is
    // given), then the first 256 bytes of the flash.
    // Connects `times` times (the chip reset before each, when `reset` is
    // given), then reads the flash's first block.
    static void connectThenRead(ChipFixture &f, int times, const std::function<void()> &reset, const QString &id,
                                const QByteArray &flash)
    {
        for (int i = 1; i <= times; ++i) {
            if (reset)
                reset();
            QVERIFY2(f.connect(), qPrintable(QStringLiteral("connect %1: %2").arg(i).arg(f.lastMessage)));
            QCOMPARE(f.controller.identity().deviceId, id);
            if (i < times)
                QVERIFY(f.controller.disconnectDevice());
        }
        QByteArray data;
        QString error;
        QVERIFY2(f.boot().readMemory(kFlashBase, 256, data, error), qPrintable(error));
        QCOMPARE(data.toHex(), flash.toHex());
    }

private slots:
    // Why a serial port would not open travels as the system's reason, not
    // as words: a port another program holds (here through Qt's own serial
    // port, its lock file and exclusive mode) is busy, a path that is not
    // there is missing. The connect's result carries it.
    void openFailureReasons()
    {
        ChipFixture f("VM32C100");
        QSerialPort holder(f.connectRequest.link.portName);
        QVERIFY(holder.open(QIODevice::ReadWrite));
        QVERIFY(!f.connect());
        QCOMPARE(f.lastResult.kind, FailureKind::PortOpen);
        QCOMPARE(f.lastResult.openFailure, OpenFailure::Busy);
        holder.close();
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        f.controller.disconnectDevice();

        f.connectRequest.link.portName += QStringLiteral(".gone");
        QVERIFY(!f.connect());
        QCOMPARE(f.lastResult.openFailure, OpenFailure::Missing);
    }

    void identifies_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("flashCode");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("core");
        QTest::newRow("C100") << "VM32C100" << -1 << "0c10" << "3.1" << "60KB" << "Cortex-M0";
        QTest::newRow("C100 code 3, four bytes read") << "VM32C100" << 3 << "0c10" << "3.1" << "32KB" << "Cortex-M0";
        QTest::newRow("C200 code 6") << "VM32C200" << 6 << "0c20" << "3.1" << "28KB" << "Cortex-M0";
        QTest::newRow("C300") << "VM32C300" << 0 << "0c30" << "3.2" << "8KB" << "Cortex-M0";
        QTest::newRow("D400 code 5") << "VM32D400" << 5 << "0d40" << "2.2" << "80KB" << "Cortex-M4";
        QTest::newRow("E500 version 0x10") << "VM32E500" << -1 << "0e50" << "1.0" << "28KB" << "Cortex-M23";
    }

    void identifies()
    {
        QFETCH(QString, model);
        QFETCH(int, flashCode);
        QFETCH(QString, id);
        QFETCH(QString, version);
        QFETCH(QString, size);
        QFETCH(QString, core);
        VirtualChip::Config config;
        config.flashCode = flashCode;
        ChipFixture f(model, {}, config);
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        QCOMPARE(f.lastMessage, QStringLiteral("设备连接成功"));
        QVERIFY(f.controller.isConnected());
        QCOMPARE(f.controller.identity().deviceId, id);
        QCOMPARE(f.controller.identity().bootloaderVersion, version);
        QCOMPARE(f.controller.identity().flashSizeText, size);
        QCOMPARE(f.controller.identity().flashSize, size.chopped(2).toInt() * 1024);
        QCOMPARE(f.controller.identity().coreName, core);
        QCOMPARE(f.controller.singleByteTimeout(), 2);
        QCOMPARE(f.messageTexts(), (QStringList{"正在连接设备...", "自动波特率握手..."}));
    }

    void singleByteTimeout_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("ms");
        QTest::newRow("115200") << 115200 << 2;
        QTest::newRow("9600") << 9600 << 3;
    }

    void singleByteTimeout()
    {
        QFETCH(int, baud);
        QFETCH(int, ms);
        ChipFixture f("VM32C100", PtyAdapter::Options::delivery(true));
        f.setBaud(baud);
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        QCOMPARE(f.controller.singleByteTimeout(), ms);
    }

    void answersTheThirdSync()
    {
        ChipFixture f("VM32C100");
        f.chip([](VirtualChip &c) { c.addFault(Fault::ignoreSync(2)); return 0; });
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        QCOMPARE(f.chip([](VirtualChip &c) { return c.syncBytesSeen(); }), 3LL);
    }

    // A fresh chip behind a busy host: its ACK to the first 0x7F comes just
    // after the wait for it ended, while the host was not looking. It is the
    // answer all the same, and the chip is fresh, not one this station
    // synchronised before (a station that took it for the same board, reset
    // as it was, waited for it for ever).
    void freshChipBehindABusyHost()
    {
        // The host falls asleep once, just after giving up on an answer.
        class BusyHostLink : public Link {
        public:
            explicit BusyHostLink(std::unique_ptr<Link> inner) : inner(std::move(inner)) {}
            Traits traits() const override { return inner->traits(); }
            bool open(const ConnectParams &p, QString &m) override { return inner->open(p, m); }
            void close() override { inner->close(); }
            bool isOpen() const override { return inner->isOpen(); }
            bool write(const QByteArray &b, int t, QString &e) override { return inner->write(b, t, e); }
            QByteArray read(int expected, int deadlineMs) override { return inner->read(expected, deadlineMs); }
            QByteArray drain(int quietMs) override { return inner->drain(quietMs); }
            void clear() override
            {
                if (!slept)
                    QThread::msleep(30);
                slept = true;
                inner->clear();
            }
            bool lost() const override { return inner->lost(); }
            int wireMs(int chars) const override { return inner->wireMs(chars); }

        private:
            std::unique_ptr<Link> inner;
            bool slept = false;
        };
        PtyAdapter::Options options;
        options.latencyUs = 60000; // just past the wait for one answer, inside the host's nap
        ChipFixture f("VM32C100", options);
        Bootloader boot(std::make_unique<BusyHostLink>(makeLink(f.connectRequest.link)),
                        *findChipModel(QStringLiteral("VM32C100")));
        QString message;
        QVERIFY2(boot.link().open(f.connectRequest.link, message), qPrintable(message));
        QVERIFY2(boot.synchronise(message), qPrintable(message));
        QVERIFY(!boot.metSynchronisedChip());
        ChipIdentity identity;
        QVERIFY2(boot.identify(identity, message), qPrintable(message));
    }

    // A chip still in its bootloader takes the next 0x7F as a command byte:
    // silence, then NACK. That is a chip ready to talk.
    void reconnectWithoutReset_data()
    {
        QTest::addColumn<bool>("lenient");
        QTest::newRow("strict chip") << false;
        QTest::newRow("lenient chip") << true;
    }

    void reconnectWithoutReset()
    {
        QFETCH(bool, lenient);
        VirtualChip::Config config;
        config.lenientSync = lenient;
        config.traceLimit = 100000;
        ChipFixture f("VM32C100", {}, config);
        QVERIFY(f.connect());
        QVERIFY(f.controller.disconnectDevice());
        const size_t before = f.frameCount();
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        QCOMPARE(f.controller.identity().deviceId, QStringLiteral("0c10"));
        // The refusals of the connect's frame break are let in before the
        // 0x7F, so none is taken for its answer: the Get ID that confirms the
        // chip is not sent into the 0x7F's frame and needs no completing.
        const QStringList seen = f.frames(before);
        QVERIFY2(!seen.contains("7f02") && !seen.contains("fd02"), qPrintable(seen.join(' ')));
    }

    // Through an adapter that holds replies, at slow and fast rates, on a chip
    // fresh from reset and on one still synchronised from the connect before.
    // A steady latency runs in virtual time; jitter on a real pseudo-terminal.
    void lateAnswers_data()
    {
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<int>("jitterMs");
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("fresh");
        struct Row {
            const char *name;
            int latency, jitter, baud;
        };
        const Row rows[] = {
            {"no latency, 115200", 0, 0, 115200},
            {"16 ms, 115200", 16, 0, 115200},
            {"32 ms, 115200", 32, 0, 115200},
            {"jitter 40 ms, 115200", 0, 40, 115200},
            {"16 ms, 1200", 16, 0, 1200},
            {"32 ms, 9600", 32, 0, 9600},
            {"16 ms and jitter 40 ms, 921600", 16, 40, 921600},
            // Later than the handshake waits: the answers cross the next 0x7F.
            {"120 ms, 115200", 120, 0, 115200},
        };
        for (const Row &r : rows) {
            for (bool fresh : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(r.name, fresh ? "fresh" : "synchronised")))
                    << r.latency << r.jitter << r.baud << fresh;
        }
    }

    void lateAnswers()
    {
        QFETCH(int, latencyMs);
        QFETCH(int, jitterMs);
        QFETCH(int, baud);
        QFETCH(bool, fresh);
        PtyAdapter::Options options;
        options.pace = true;
        options.latencyUs = latencyMs * 1000;
        options.jitterUs = jitterMs * 1000;
        options.seed = 7;
        std::unique_ptr<ChipFixture> made =
            jitterMs > 0 ? std::make_unique<ChipFixture>("VM32C100", options)
                         : std::make_unique<ChipFixture>(ChipFixture::VirtualTime(int64_t(latencyMs) * 1000), "VM32C100");
        ChipFixture &f = *made;
        f.setBaud(baud);
        QByteArray pattern(256, '\0');
        for (int i = 0; i < pattern.size(); ++i)
            pattern[i] = char(i * 7 + 3);
        f.chip([&](VirtualChip &c) { std::copy(pattern.begin(), pattern.end(), c.flash().begin()); return 0; });
        const auto reset = [&f, jitterMs] {
            if (jitterMs > 0)
                f.adapter.resetChip();
            else
                f.chip([](VirtualChip &c) { c.reset(); return 0; });
        };
        // A steady latency meets every connect alike: a second connect shows
        // the first left the chip in step. Jitter differs each time: five.
        connectThenRead(f, jitterMs > 0 ? 5 : 2, fresh ? std::function<void()>(reset) : nullptr, "0c10", pattern);
    }

    // The same over USB, where a busy host or hub holds the reports.
    void usbLateAnswers_data()
    {
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<int>("jitterMs");
        QTest::addColumn<bool>("fresh");
        for (bool fresh : {true, false}) {
            const QString state = fresh ? "fresh" : "synchronised";
            QTest::newRow(qPrintable("16 ms, " + state)) << 16 << 0 << fresh;
            QTest::newRow(qPrintable("32 ms and jitter 40 ms, " + state)) << 32 << 40 << fresh;
        }
    }

    void usbLateAnswers()
    {
        QFETCH(int, latencyMs);
        QFETCH(int, jitterMs);
        QFETCH(bool, fresh);
        usbstub::Settings settings;
        settings.pace = true;
        settings.latencyUs = latencyMs * 1000;
        settings.jitterUs = jitterMs * 1000;
        auto f = ChipFixture::usb("VM32D400", settings);
        connectThenRead(*f, jitterMs > 0 ? 5 : 2, fresh ? std::function<void()>([] { usbstub::resetChip(); }) : nullptr,
                        "0d40", QByteArray(256, char(0xFF)));
        f->controller.disconnectDevice();
    }

    // A chip that refuses the first 0x7F still waits for one; the next is answered.
    void syncAnsweredByNackThenAck()
    {
        ChipFixture f("VM32C100");
        f.chip([](VirtualChip &c) { c.addFault(Fault::syncReply(1, 0x1F)); return 0; });
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        QCOMPARE(f.chip([](VirtualChip &c) { return c.syncBytesSeen(); }), 2LL);
        QCOMPARE(f.controller.identity().deviceId, QStringLiteral("0c10"));
    }

    // A chip left inside a command by a program that stopped halfway: the
    // 0x7F bytes end that command, and the connect starts in step.
    void chipLeftInsideACommand_data()
    {
        QTest::addColumn<QByteArray>("leftover");
        QTest::newRow("command byte") << QByteArray::fromHex("11");
        QTest::newRow("command, waiting for the address") << QByteArray::fromHex("11ee");
        QTest::newRow("three address bytes") << QByteArray::fromHex("11ee080000");
        QTest::newRow("write command") << QByteArray::fromHex("31ce");
    }

    void chipLeftInsideACommand()
    {
        QFETCH(QByteArray, leftover);
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        QVERIFY(f.controller.disconnectDevice());
        f.chip([&](VirtualChip &c) {
            for (char b : leftover)
                c.receive(uint8_t(b), 0);
            while (c.hasOutput()) // the other program took its answers
                c.takeOutput();
            return 0;
        });
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        QByteArray data;
        QString error;
        QVERIFY2(f.boot().readMemory(kFlashBase, 16, data, error), qPrintable(error));
        QCOMPARE(data, QByteArray(16, char(0xFF)));
    }

    void garbageAnswer()
    {
        ChipFixture f("VM32C100");
        f.chip([](VirtualChip &c) { c.addFault(Fault::syncReply(1000, 0x5A)); return 0; });
        QVERIFY(!f.connect());
        QCOMPARE(f.lastMessage, QStringLiteral("自动波特率握手失败"));
        QCOMPARE(f.chip([](VirtualChip &c) { return c.syncBytesSeen(); }), 50LL);
        QVERIFY(!f.controller.linkOpen());
        QVERIFY(!f.controller.isConnected());
    }

    void portCannotBeOpened_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("lead"); // the Chinese words in front of the system's text
        QTest::newRow("no such port") << "/dev/vm32-no-such-port" << 115200 << "串口打开失败：";
        QTest::newRow("baud rate 0") << "" << 0 << "串口打开失败：波特率0设置失败：";
    }

    void portCannotBeOpened()
    {
        QFETCH(QString, port);
        QFETCH(int, baud);
        QFETCH(QString, lead);
        ChipFixture f("VM32C100");
        ConnectParams &p = f.connectRequest.link;
        p.portName = port.isEmpty() ? QString::fromStdString(f.adapter.portPath()) : port;
        p.baudRate = baud;
        QVERIFY(!f.connect());
        QVERIFY2(f.lastMessage.startsWith(lead) && f.lastMessage.size() > lead.size(), qPrintable(f.lastMessage));
        QVERIFY(!f.controller.linkOpen());
    }

    void unknownModelSendsNothing()
    {
        ChipFixture f("VM32C100");
        f.connectRequest.model = "vm32c100";
        QVERIFY(!f.connect());
        QCOMPARE(f.lastMessage, QStringLiteral("芯片型号不存在"));
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(f.chip([](VirtualChip &c) { return c.syncBytesSeen(); }), 0LL);
    }

    void identificationFails_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("get id") << "nack:0x02:1:1" << "获取设备ID失败：返回数据长度错误";
        QTest::newRow("get version") << "garble:0x01:1:1" << "获取BootLoader版本失败：响应应答码错误";
        QTest::newRow("flash size") << "nack:0x11:1:2" << "获取Flash大小失败：读Memory地址指令执行失败，响应应答码错误";
    }

    void identificationFails()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        ChipFixture f("VM32C100");
        f.chip([&](VirtualChip &c) { c.addFault(*Fault::parse(fault.toStdString())); return 0; });
        QVERIFY(!f.connect());
        QCOMPARE(f.lastMessage, message);
        QVERIFY(!f.controller.isConnected());
        QVERIFY(!f.controller.linkOpen());
    }

    // A connect that fails after a good one leaves nothing of itself: no
    // identification, no flash size, no link, and the good one's parameters.
    void failedConnectLeavesNoState()
    {
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        QVERIFY(f.controller.identity().flashSize > 0);
        const ConnectParams good = f.controller.connectParams();
        f.controller.disconnectDevice();
        f.chip([](VirtualChip &c) { c.addFault(*Fault::parse("nack:0x11:1:2")); return 0; });
        f.connectRequest.model = QStringLiteral("VM32C300");
        f.connectRequest.link.baudRate = 57600; // the chip keeps 115200: nothing answers
        QVERIFY(!f.connect());
        QVERIFY(!f.controller.isConnected());
        QVERIFY(!f.controller.linkOpen());
        QCOMPARE(f.controller.identity().flashSize, 0);
        QVERIFY(f.controller.modelName().isEmpty());
        QVERIFY(f.controller.identity().deviceId.isEmpty());
        QCOMPARE(f.controller.connectParams().baudRate, good.baudRate);
        // Still measured against the connect that worked.
        QVERIFY(f.controller.baudChangedOnSamePort(f.connectRequest.link));
    }

    // The chip keeps the baud rate of its first handshake: a new rate on the
    // same port is worth a word, measured against the latest connect.
    void baudChangedOnSamePort()
    {
        DeviceControler fresh;
        QVERIFY(!fresh.baudChangedOnSamePort(ConnectParams{LinkKind::Serial, "ttyUSB0", 9600}));

        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        ConnectParams p = f.connectRequest.link;
        QCOMPARE(f.controller.connectParams().portName, p.portName);
        QVERIFY(!f.controller.baudChangedOnSamePort(p)); // same rate
        p.baudRate = 9600;
        QVERIFY(f.controller.baudChangedOnSamePort(p)); // same port, other rate
        p.portName = "ttyUSB1";
        QVERIFY(!f.controller.baudChangedOnSamePort(p)); // other port
    }

    void disconnectWithoutConnect()
    {
        DeviceControler controller;
        QVERIFY(controller.disconnectDevice());
        QVERIFY(!controller.linkOpen());
    }

    void usbConnect()
    {
        auto f = ChipFixture::usb();
        QVERIFY2(f->connect(), qPrintable(f->lastMessage));
        QCOMPARE(f->messageTexts(), (QStringList{"正在连接设备...", "USB握手...", "USB握手成功"}));
        QCOMPARE(f->controller.identity().deviceId, QStringLiteral("0d40"));
        QCOMPARE(f->controller.identity().flashSizeText, QStringLiteral("80KB"));
        const usbstub::Stats stats = usbstub::stats();
        // The bytes that end a frame an earlier run may have left open, one
        // report each; exactly two synchronisation reports; then Get ID.
        const QByteArray frameBreak = CommandCodes::kFrameBreak;
        const int first = int(frameBreak.size());
        QVERIFY(int(stats.outReports.size()) > first + 3);
        for (int i = 0; i < first; ++i)
            QCOMPARE(stats.outReports[size_t(i)], (std::array<uint8_t, 8>{uint8_t(frameBreak[i]), 0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(stats.outReports[size_t(first)], (std::array<uint8_t, 8>{0x7F, 0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(stats.outReports[size_t(first + 1)], (std::array<uint8_t, 8>{0x7F, 0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(stats.outReports[size_t(first + 2)][0], uint8_t(0x02));
        QCOMPARE(stats.claims, 1);

        // Disconnect gives the interface back; a reconnect works the same way.
        QVERIFY(f->controller.disconnectDevice());
        QVERIFY(!f->controller.linkOpen());
        QCOMPARE(usbstub::stats().releases, 1);
        QCOMPARE(usbstub::stats().closes, 1);
        QVERIFY2(f->connect(), qPrintable(f->lastMessage));
        f->controller.disconnectDevice();
    }

    void usbKernelDriverDetached()
    {
        usbstub::Settings s;
        s.kernelDriverActive = true;
        auto f = ChipFixture::usb("VM32D400", s);
        QVERIFY2(f->connect(), qPrintable(f->lastMessage));
        QCOMPARE(usbstub::stats().detaches, 1);
    }

    void usbFailures_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<bool>("claimFails");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("not found") << 0x1234 << false << "" << "USB连接失败";
        QTest::newRow("claim refused") << 0x4E3B << true << "" << "USB连接失败, Failed to claim interface";
        QTest::newRow("sync report not sent") << 0x4E3B << false << "unplug-bytes:1" << "USB握手失败";
        QTest::newRow("no answer") << 0x4E3B << false << "ignore-sync:10" << "USB握手失败，芯片没有响应";
        QTest::newRow("wrong answer") << 0x4E3B << false << "sync-reply:10:0x1f" << "USB握手失败，应答ACK错误";
    }

    void usbFailures()
    {
        QFETCH(int, vendor);
        QFETCH(bool, claimFails);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        usbstub::Settings s;
        s.claimFails = claimFails;
        auto f = ChipFixture::usb("VM32D400", s);
        if (!fault.isEmpty())
            f->chip([&](VirtualChip &c) { c.addFault(*Fault::parse(fault.toStdString())); return 0; });
        f->connectRequest.link.usbVendorId = vendor;
        QVERIFY(!f->connect());
        QCOMPARE(f->lastMessage, message);
        QVERIFY(!f->controller.linkOpen());
        const usbstub::Stats stats = usbstub::stats();
        QCOMPARE(stats.closes, stats.opens); // nothing left open
    }
};

QTEST_GUILESS_MAIN(TestConnect)
#include "tst_connect.moc"
