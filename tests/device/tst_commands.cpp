#include "ChipFixture.h"

#include <QScopeGuard>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

// The bootloader commands: the frames the chip sees and every failure text.
class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void readFrames_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<quint32>("address");
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("frames");
        QTest::newRow("256 bytes, big endian")
            << "VM32C100" << 0x08000000u << 256 << QStringList{"11ee", "0800000008", "ff00"};
        QTest::newRow("4 bytes, little endian")
            << "VM32C200" << 0x08000000u << 4 << QStringList{"11ee", "0000000808", "03fc"};
        QTest::newRow("1 byte of sram") << "VM32D400" << 0x20000010u << 1 << QStringList{"11ee", "1000002030", "00ff"};
    }

    void readFrames()
    {
        QFETCH(QString, model);
        QFETCH(quint32, address);
        QFETCH(int, length);
        QFETCH(QStringList, frames);
        ChipFixture f(model);
        QVERIFY(f.connect());
        const size_t from = f.frameCount();
        QByteArray data;
        QString error;
        QVERIFY2(f.boot().readMemory(address, length, data, error), qPrintable(error));
        QCOMPARE(data.size(), length);
        QCOMPARE(f.frames(from), frames);
    }

    void writeFrames()
    {
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        const size_t from = f.frameCount();
        QString error;
        QVERIFY(f.boot().writeMemory(0x08000000, QByteArray::fromHex("11223344"), error));
        QCOMPARE(f.frames(from), (QStringList{"31ce", "0800000008", "031122334447"}));
        QCOMPARE(f.chip([](VirtualChip &c) { return c.flash()[3]; }), uint8_t(0x44));
    }

    void eraseFrames_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("size");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("message");
        QTest::newRow("3 pages big endian") << "VM32C100" << 0x08000400u << 3000u
                                            << "000200010002000302" << "正在擦除Flash，擦除页数：3，擦除页起始编号：1";
        QTest::newRow("3 pages little endian") << "VM32C200" << 0x08000400u << 3000u
                                               << "000201000200030002" << "正在擦除Flash，擦除页数：3，擦除页起始编号：1";
        QTest::newRow("1 byte") << "VM32C100" << 0x08000000u << 1u << "0000000000" << "正在擦除Flash，擦除页数：1，擦除页起始编号：0";
        QTest::newRow("1024 bytes") << "VM32C100" << 0x08000000u << 1024u << "0000000000" << "正在擦除Flash，擦除页数：1，擦除页起始编号：0";
        QTest::newRow("1025 bytes") << "VM32C100" << 0x08000000u << 1025u << "00010000000100" << "正在擦除Flash，擦除页数：2，擦除页起始编号：0";
        QTest::newRow("mid-page start reaches the next page") << "VM32C100" << 0x08000200u << 1024u << "00010000000100" << "正在擦除Flash，擦除页数：2，擦除页起始编号：0";
        QTest::newRow("last byte of a page") << "VM32C100" << 0x080003FCu << 4u << "0000000000" << "正在擦除Flash，擦除页数：1，擦除页起始编号：0";
        QTest::newRow("whole 60 KB flash") << "VM32C100" << 0x08000000u << 60u * 1024 << "ffff00" << "正在擦除Flash，擦除页数：60，擦除页起始编号：0";
        QTest::newRow("whole 80 KB flash") << "VM32D400" << 0x08000000u << 80u * 1024 << "ffff00" << "正在擦除Flash，擦除页数：80，擦除页起始编号：0";
    }

    void eraseFrames()
    {
        QFETCH(QString, model);
        QFETCH(quint32, start);
        QFETCH(quint32, size);
        QFETCH(QString, list);
        QFETCH(QString, message);
        ChipFixture f(model);
        QVERIFY(f.connect());
        f.messages.clear();
        const size_t from = f.frameCount();
        QString error;
        QVERIFY2(f.erase(start, size, error), qPrintable(error));
        QCOMPARE(f.frames(from), (QStringList{"44bb", list}));
        QCOMPARE(f.messageTexts(), (QStringList{message, "Flash擦除成功"}));
    }

    // 60 pages on an 80 KB chip are not the whole flash: a page list, and pages 60 on stay.
    void sixtyPagesOnAnEightyKilobyteChip()
    {
        ChipFixture f("VM32D400");
        QVERIFY(f.connect());
        f.chip([](VirtualChip &c) { std::fill(c.flash().begin(), c.flash().end(), 0); return 0; });
        const size_t from = f.frameCount();
        QString error;
        QVERIFY(f.erase(0x08000000, 60 * 1024, error));
        const QString list = f.frames(from).at(1);
        QVERIFY(list.startsWith("003b0000010002"));
        QCOMPARE(list.size(), (2 + 2 * 60 + 1) * 2);
        QCOMPARE(f.chip([](VirtualChip &c) { return c.flash()[60 * 1024 - 1]; }), uint8_t(0xFF));
        QCOMPARE(f.chip([](VirtualChip &c) { return c.flash()[60 * 1024]; }), uint8_t(0x00));
    }

    // Each step's failure: the step's own text, then the exchange's reason.
    // The connect made the first read, so read faults hit the second.
    void failures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        const QString ackWrong = "响应应答码错误";
        const QString lengthWrong = "返回数据长度错误";
        QTest::newRow("read step 1") << "read" << "nack:0x11:2:1" << "读Memory操作指令执行失败，" + ackWrong;
        QTest::newRow("read step 2") << "read" << "nack:0x11:2:2" << "读Memory地址指令执行失败，" + ackWrong;
        QTest::newRow("read step 3") << "read" << "nack:0x11:2:3" << "读Memory数据长度指令执行失败，" + lengthWrong;
        QTest::newRow("read step 3 short") << "read" << "truncate:0x11:2:3:3" << "读Memory数据长度指令执行失败，" + lengthWrong;
        QTest::newRow("read silent") << "read" << "silence:0x11:2:1" << "读Memory操作指令执行失败，" + lengthWrong;
        QTest::newRow("write step 1") << "write" << "nack:0x31:1:1" << "写Memory操作指令执行失败，" + ackWrong;
        QTest::newRow("write step 2") << "write" << "nack:0x31:1:2" << "写Memory地址指令执行失败，" + ackWrong;
        QTest::newRow("write step 3") << "write" << "nack:0x31:1:3" << "写Memory数据指令执行失败，" + ackWrong;
        QTest::newRow("erase step 1") << "erase" << "nack:0x44:1:1" << "擦除Flash操作指令执行失败，" + ackWrong;
        QTest::newRow("erase step 2") << "erase" << "nack:0x44:1:2" << "擦除Flash页编号指令执行失败，" + ackWrong;
        QTest::newRow("go step 1") << "go" << "nack:0x21:1:1" << "运行程序指令执行失败，" + ackWrong;
        QTest::newRow("go step 2") << "go" << "nack:0x21:1:2" << "跳转地址指令执行失败，" + ackWrong;
    }

    void failures()
    {
        QFETCH(QString, command);
        QFETCH(QString, fault);
        QFETCH(QString, error);
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        f.boot().setRetries(0); // each step's own failure text, not a retry's
        f.chip([&](VirtualChip &c) { c.addFault(*Fault::parse(fault.toStdString())); return 0; });
        QString text;
        QByteArray data;
        bool ok = true;
        if (command == "read")
            ok = f.boot().readMemory(0x08000000, 4, data, text);
        else if (command == "write")
            ok = f.boot().writeMemory(0x08000000, QByteArray(4, '\0'), text);
        else if (command == "erase")
            ok = f.erase(0x08000000, 4, text);
        else
            {
            const JobResult r = f.controller.runProgram({0x08000000, {}});
            ok = r.ok;
            text = r.message;
        }
        QVERIFY(!ok);
        QCOMPARE(text, error);
    }

    // What a frame field cannot carry is refused before anything is sent.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("error");
        QTest::newRow("read 0 bytes") << "read" << 0 << "读Memory数据长度无效：0";
        QTest::newRow("read 257 bytes") << "read" << 257 << "读Memory数据长度无效：257";
        QTest::newRow("write 0 bytes") << "write" << 0 << "写Memory数据长度无效：0";
        QTest::newRow("write 257 bytes") << "write" << 257 << "写Memory数据长度无效：257";
        QTest::newRow("erase page 60 of 60") << "pages" << 60 << "擦除页编号无效";
        QTest::newRow("erase an empty list") << "pages" << -1 << "擦除页编号无效";
        QTest::newRow("mass erase for two pages") << "mass" << 1 << "擦除页编号无效";
        QTest::newRow("erase past the flash") << "erase" << 61 * 1024 << "擦除页编号无效";
    }

    void refusedBeforeSending()
    {
        QFETCH(QString, command);
        QFETCH(int, length);
        QFETCH(QString, error);
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        const size_t from = f.frameCount();
        QString text;
        QByteArray data;
        bool ok = true;
        if (command == "read")
            ok = f.boot().readMemory(0x08000000, length, data, text);
        else if (command == "write")
            ok = f.boot().writeMemory(0x08000000, QByteArray(length, '\0'), text);
        else if (command == "pages" || command == "mass")
            ok = f.boot().erasePages(length < 0 ? std::vector<quint32>{} : std::vector<quint32>{0, quint32(length)},
                                         command == "mass", text);
        else
            ok = f.erase(0x08000000, quint32(length), text);
        QVERIFY(!ok);
        QCOMPARE(text, error);
        QCOMPARE(f.frames(from), QStringList());
    }

    // Without the data acknowledge, a write is done once its data step is sent.
    void unacknowledgedWrite()
    {
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        f.chip([](VirtualChip &c) { c.addFault(Fault::nack(0x31, 1, 3)); return 0; });
        QString error;
        QVERIFY(f.boot().writeMemoryOnce(0x08000000, QByteArray(4, '\0'), error, false));
        QVERIFY(error.isEmpty());
    }

    void runProgram()
    {
        ChipFixture f("VM32C200");
        QVERIFY(f.connect());
        f.messages.clear();
        const size_t from = f.frameCount();
        const QString message = f.controller.runProgram({0x08000400, {}}).message;
        QCOMPARE(message, QStringLiteral("程序运行成功"));
        QCOMPARE(f.messageTexts(), QStringList{"正在运行程序，跳转地址：0x08000400"});
        QCOMPARE(f.frames(from), (QStringList{"21de", "000400080c"}));
        QVERIFY(!f.chip([](VirtualChip &c) { return c.inBootloader(); }));
    }

    // In virtual time: a chip that no longer answers is waited for as long
    // as any reply may be late, in no real time.
    void checkDevice()
    {
        ChipFixture f(ChipFixture::VirtualTime(), "VM32C100");
        QVERIFY(f.controller.checkDevice()); // not connected: nothing sent
        QCOMPARE(f.frameCount(), size_t(0));
        QVERIFY(f.connect());
        QVERIFY(f.controller.checkDevice());
        QVERIFY(f.controller.isConnected());
        f.chip([](VirtualChip &c) { c.reset(); return 0; }); // the chip no longer answers Get ID
        QVERIFY(!f.controller.checkDevice());
        QVERIFY(!f.controller.isConnected());
        QVERIFY(!f.controller.linkOpen());
        const size_t after = f.frameCount();
        QVERIFY(f.controller.checkDevice());
        QCOMPARE(f.frameCount(), after);
    }

    // Through an adapter that holds replies 16 ms: a reply that comes after its
    // exchange gave up (or a broken one) is never read as the next one's.
    void lateReplyNotTakenForTheNext_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        // The connect's flash-size read is the first Read Memory.
        for (bool usb : {false, true}) {
            const QString link = usb ? " over USB" : "";
            // Over serial the 257 bytes' wire time lengthens the deadline to
            // about 175 ms: 250 ms late keeps a loaded host from turning the
            // reply into an on-time one, and stays inside the quiet the next
            // exchange waits for.
            const QString late = usb ? "150" : "250";
            QTest::newRow(qPrintable("data " + late + " ms late" + link))
                << usb << "delay:0x11:2:3:" + late << "读Memory数据长度指令执行失败，返回数据长度错误";
            QTest::newRow(qPrintable("data cut short" + link))
                << usb << "truncate:0x11:2:3:100" << "读Memory数据长度指令执行失败，返回数据长度错误";
            QTest::newRow(qPrintable("data garbled" + link))
                << usb << "garble:0x11:2:3" << "读Memory数据长度指令执行失败，响应应答码错误";
        }
    }

    void lateReplyNotTakenForTheNext()
    {
        QFETCH(bool, usb);
        QFETCH(QString, fault);
        QFETCH(QString, error);
        std::unique_ptr<ChipFixture> f;
        if (usb) {
            usbstub::Settings settings;
            settings.latencyUs = 16000;
            f = ChipFixture::usb("VM32D400", settings);
        } else {
            PtyAdapter::Options options;
            options.pace = true;
            options.latencyUs = 16000;
            f = std::make_unique<ChipFixture>("VM32C100", options);
        }
        f->chip([&](VirtualChip &c) {
            for (size_t i = 0; i < 0x200; ++i)
                c.flash()[i] = uint8_t(i < 0x100 ? 0x11 : i);
            c.addFault(*Fault::parse(fault.toStdString()));
            return 0;
        });
        QVERIFY2(f->connect(), qPrintable(f->lastMessage));
        f->boot().setRetries(0); // the late reply must not pass for the next one's
        QByteArray data;
        QString text;
        // A host slowed down enough may still take the late reply in time:
        // then it is the right one. What matters is the next read.
        if (f->boot().readMemory(0x08000000, 256, data, text))
            QCOMPARE(data, QByteArray(256, char(0x11)));
        else
            QCOMPARE(text, error);
        QVERIFY2(f->boot().readMemory(0x08000100, 256, data, text), qPrintable(text));
        QByteArray expected(256, '\0');
        for (int i = 0; i < 256; ++i)
            expected[i] = char(i);
        QCOMPARE(data.toHex(), expected.toHex());
        f->controller.disconnectDevice();
    }

    // The liveness check takes a late answer as an answer.
    void checkDeviceForgivesOneLateAnswer()
    {
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        f.chip([](VirtualChip &c) { c.addFault(Fault::delay(0x02, 2, 1, 250)); return 0; });
        QVERIFY(f.controller.checkDevice());
        QVERIFY(f.controller.isConnected());
        QVERIFY(f.controller.checkDevice());
        // Get ID: the connect's, the late one (waited for, not asked again), the next check.
        QCOMPARE(f.frames().count("02fd"), 3);
    }

    // Only a wire that went away counts as a lost link; a chip that answers
    // wrongly or not at all does not.
    void linkLost_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("lost");
        QTest::newRow("unplugged mid-read") << "unplug" << true;
        QTest::newRow("nack") << "nack:0x11:2:1" << false;
        QTest::newRow("silence") << "silence:0x11:2:2" << false;
        QTest::newRow("short reply") << "truncate:0x11:2:3:4" << false;
    }

    void linkLost()
    {
        QFETCH(QString, fault);
        QFETCH(bool, lost);
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        f.boot().setRetries(0);
        QVERIFY(!f.boot().linkLost());
        // Held open (never read) so that the unplugged pty's number is not
        // handed to another test's chip before the connect below tries it.
        const int holder = ::open(QFile::encodeName(f.connectRequest.link.portName).constData(),
                                  O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(holder >= 0);
        const auto release = qScopeGuard([holder] { ::close(holder); });
        f.chip([&](VirtualChip &c) {
            c.addFault(fault == "unplug" ? Fault::unplugAfterBytes(c.receivedByteCount() + 3)
                                         : *Fault::parse(fault.toStdString()));
            return 0;
        });
        QByteArray data;
        QString error;
        QVERIFY(!f.boot().readMemory(0x08000000, 16, data, error));
        QCOMPARE(f.boot().linkLost(), lost);
        // A failed connect leaves no bootloader behind, and says why it failed.
        if (lost) {
            QVERIFY(!f.connect());
            QVERIFY(!f.lastResult.linkLost); // the port is gone before the connect: nothing was lost
            QVERIFY(!f.controller.bootloader());
        }
    }
};

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
