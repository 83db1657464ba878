#include "../common/TempFile.h"
#include "ChipFixture.h"

#include <QtTest>

// Links that hold replies long, replies that come late or not at all, and
// steps tried again: the chip must end up holding exactly what was asked.
class TestSlowLinks : public QObject {
    Q_OBJECT

private:
    static QByteArray pattern(int size, int seed)
    {
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i)
            data[i] = char(i * 13 + seed);
        return data;
    }

    static int commandsSeen(ChipFixture &f, const QString &frame, size_t from)
    {
        return f.frames(from).count(frame);
    }

    QTemporaryDir dir;

private slots:
    // Replies held as long as a network or a slow bridge holds them: the
    // handshake measures the link and every later wait follows it.
    void replyHeld_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("download");
        // A whole download (erase, two blocks, read back) follows what the handshake measured.
        QTest::newRow("250 ms, a download") << 250 << true;
        // Past every default wait; at a second a reply, one read shows it.
        QTest::newRow("1000 ms, a read") << 1000 << false;
    }

    void replyHeld()
    {
        QFETCH(int, holdMs);
        QFETCH(bool, download);
        ChipFixture f(ChipFixture::VirtualTime(holdMs * 1000), "VM32C100");
        const QByteArray image = pattern(512, holdMs);
        if (!download) {
            f.chip([&](VirtualChip &c) { std::copy(image.begin(), image.begin() + 256, c.flash().begin()); return 0; });
            QVERIFY2(f.connect(), qPrintable(f.lastMessage));
            QByteArray data;
            QString error;
            QVERIFY2(f.boot().readMemory(0x08000000, 256, data, error), qPrintable(error));
            QCOMPARE(data.toHex(), image.left(256).toHex());
            return;
        }
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        f.setProgram(writeFileIn(dir, "held.bin", image), 0x08000400, false, true, false);
        QString result;
        QVERIFY2(f.download(result), qPrintable(result));
        QCOMPARE(f.flashAt(0x400, image.size()).toHex(), image.toHex());
        f.controller.disconnectDevice();
    }

    // The liveness question of an idle connection: answers that come late,
    // even twice in a row, are a chip that is there; only silence past every
    // late margin is a lost chip.
    void livenessAnswersLate_data()
    {
        QTest::addColumn<QStringList>("faults"); // for the Get IDs after the connect's, from the first
        QTest::addColumn<bool>("there");
        QTest::newRow("one answer 1.2 s late") << QStringList{"delay:1200"} << true;
        QTest::newRow("two answers late in a row") << QStringList{"delay:1500", "delay:800"} << true;
        QTest::newRow("first lost, second late") << QStringList{"lost", "delay:1000"} << true;
        QTest::newRow("silent from now on") << QStringList{"silence"} << false;
    }

    void livenessAnswersLate()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, there);
        ChipFixture f(ChipFixture::VirtualTime{}, "VM32C100");
        QVERIFY(f.connect());
        const int asked = commandsSeen(f, "02fd", 0);
        QVERIFY(asked > 0);
        f.chip([&](VirtualChip &c) {
            for (int i = 0; i < faults.size(); ++i) {
                const QStringList parts = faults[i].split(':');
                const int n = asked + 1 + i;
                c.addFault(parts[0] == "delay"  ? Fault::delay(0x02, n, 1, parts[1].toInt())
                           : parts[0] == "lost" ? Fault::truncate(0x02, n, 1, 0)
                                                : Fault::silence(0x02, n, 1));
            }
            return 0;
        });
        QCOMPARE(f.controller.checkDevice(), there);
        QCOMPARE(f.controller.isConnected(), there);
        if (!there)
            return;
        // Back in step: the next question is answered at once, and a read is exact.
        QVERIFY(f.controller.checkDevice());
        QByteArray data;
        QString error;
        QVERIFY2(f.boot().readMemory(0x08000000, 16, data, error), qPrintable(error));
        QCOMPARE(data, f.flashAt(0, 16));
    }

    // A reply lost or late is taken again once the chip waits for a command;
    // the data read or written is exact.
    void lostReplyRetried_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("fault");
        QTest::newRow("read: data reply lost") << "read" << "truncate:0x11:2:3:0";
        QTest::newRow("read: data reply cut short") << "read" << "truncate:0x11:2:3:100";
        QTest::newRow("read: address answer lost") << "read" << "truncate:0x11:2:2:0";
        QTest::newRow("read: command answer 600 ms late") << "read" << "delay:0x11:2:1:600";
        QTest::newRow("write: command answer lost") << "write" << "truncate:0x31:1:1:0";
        QTest::newRow("write: address answer lost") << "write" << "truncate:0x31:1:2:0";
        QTest::newRow("write: data answer lost") << "write" << "truncate:0x31:1:3:0";
        QTest::newRow("erase: list answer lost") << "erase" << "truncate:0x44:1:2:0";
    }

    void lostReplyRetried()
    {
        QFETCH(QString, command);
        QFETCH(QString, fault);
        VirtualChip::Config config;
        config.programOnlyErased = true; // a retried write meets the words it already wrote
        ChipFixture f(ChipFixture::VirtualTime{}, "VM32C100", config);
        QVERIFY(f.connect());
        const QByteArray held = pattern(256, 5);
        f.chip([&](VirtualChip &c) {
            std::copy(held.begin(), held.end(), c.flash().begin() + 0x800);
            c.addFault(*Fault::parse(fault.toStdString()));
            return 0;
        });
        QString error;
        if (command == "read") {
            QByteArray data;
            QVERIFY2(f.boot().readMemory(0x08000800, 256, data, error), qPrintable(error));
            QCOMPARE(data.toHex(), held.toHex());
        } else if (command == "write") {
            const QByteArray image = pattern(256, 9);
            QVERIFY2(f.boot().writeMemory(0x08000000, image, error), qPrintable(error));
            QCOMPARE(f.flashAt(0, 256).toHex(), image.toHex());
        } else {
            QVERIFY2(f.erase(0x08000800, 1024, error), qPrintable(error));
            QCOMPARE(f.flashAt(0x800, 256), QByteArray(256, char(0xFF)));
        }
        // Back in step: the next command is answered as asked.
        QByteArray after;
        QVERIFY2(f.boot().readMemory(0x08000000, 4, after, error), qPrintable(error));
        QCOMPARE(after, f.flashAt(0, 4));
    }

    // A chip that stays silent is asked as often as the retries say, no more.
    void retriesRunOut_data()
    {
        QTest::addColumn<int>("retries");
        QTest::newRow("none") << 0;
        QTest::newRow("three") << 3;
    }

    void retriesRunOut()
    {
        QFETCH(int, retries);
        ChipFixture f(ChipFixture::VirtualTime{}, "VM32C100");
        QVERIFY(f.connect());
        f.boot().setRetries(retries);
        f.chip([&](VirtualChip &c) {
            for (int n = 2; n <= 2 + retries; ++n)
                c.addFault(Fault::truncate(0x11, n, 3, 0));
            return 0;
        });
        const size_t from = f.frameCount();
        QByteArray data;
        QString error;
        QVERIFY(!f.boot().readMemory(0x08000000, 16, data, error));
        QCOMPARE(error, QStringLiteral("读Memory数据长度指令执行失败，返回数据长度错误"));
        QCOMPARE(commandsSeen(f, "11ee", from), 1 + retries);
    }

    // A refusal is the chip's answer, not a lost one: never tried again.
    void refusalNotRetried()
    {
        ChipFixture f(ChipFixture::VirtualTime{}, "VM32C100");
        QVERIFY(f.connect());
        f.chip([](VirtualChip &c) { c.addFault(Fault::nack(0x11, 2, 2)); return 0; });
        const size_t from = f.frameCount();
        QByteArray data;
        QString error;
        QVERIFY(!f.boot().readMemory(0x08000000, 16, data, error));
        QCOMPARE(commandsSeen(f, "11ee", from), 1);
    }

    // The liveness check's late answer and the answer to its second question
    // may come in one read: the late one is dropped, the chip stays connected.
    void lateAndNextTogether()
    {
        ChipFixture f(ChipFixture::VirtualTime{}, "VM32C100");
        QVERIFY(f.connect());
        f.chip([](VirtualChip &c) { c.addFault(Fault::delay(0x02, 2, 1, 350)); return 0; });
        QVERIFY(f.controller.checkDevice());
        QVERIFY(f.controller.isConnected());
        QVERIFY(f.controller.checkDevice());
    }

    // Sixty pages at 40 ms each take longer than a small erase is given.
    void eraseDeadlineGrowsWithPages()
    {
        PtyAdapter::Options options;
        options.pace = true;
        VirtualChip::Config config;
        config.pageEraseUs = 40000;
        ChipFixture f("VM32C100", options, config);
        QVERIFY(f.connect());
        f.boot().setRetries(0); // a timeout must not hide behind a retry
        f.chip([](VirtualChip &c) { std::fill(c.flash().begin(), c.flash().end(), 0); return 0; });
        QString error;
        QVERIFY2(f.erase(0x08000000, 60 * 1024, error), qPrintable(error));
        QCOMPARE(f.flashAt(60 * 1024 - 16, 16), QByteArray(16, char(0xFF)));
    }
};

QTEST_GUILESS_MAIN(TestSlowLinks)
#include "tst_slow_links.moc"
