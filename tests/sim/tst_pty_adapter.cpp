/*
 * Tests a virtual bootloader chip from the far side of a serial port, byte by byte. Tests that run
 * in-process start an adapter, open its port path with a client at some line speed, send the
 * synchronisation byte and then go through command frames, comparing raw replies. Others launch
 * the simulator program itself and read its port from the first line of its output. The order
 * matters: a chip must have seen the synchronisation byte before it answers commands, and it keeps
 * that state until a reset. Chips are created per test, so no state passes from one test to
 * another.
 */
#include "sim/SerialClient.h"
#include "sim/PtyAdapter.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
const QByteArray kSync = QByteArray::fromHex("7f");
const QByteArray kAck = QByteArray::fromHex("79");
const QByteArray kNack = QByteArray::fromHex("1f");
// A command goes out as its code followed by the code's complement: 0x02 ^ 0xff = 0xfd. The same
// rule gives 11ee here, and 31ce and 21de in the tests below.
const QByteArray kGetId = QByteArray::fromHex("02fd");
// Five bytes, which is why the Get ID exchanges ask for 5: an acknowledgement, 01, the two bytes
// 0c10 and a closing acknowledgement.
const QByteArray kIdReply = QByteArray::fromHex("79010c1079");
// Read Memory of 256 bytes at 0x08000000 on a big-endian model.
const QByteArray kReadCmd = QByteArray::fromHex("11ee");
// An address is four bytes, high byte first, then their XOR: 08 ^ 00 ^ 00 ^ 00 = 08. Changing the
// address means working out the last byte again.
const QByteArray kReadAddr = QByteArray::fromHex("0800000008");
// The length is sent as the count minus one, then its complement: 256 bytes gives ff, and ff ^ ff
// = 00.
const QByteArray kReadLen = QByteArray::fromHex("ff00");
const int kWait = 5000; // generous upper bound for any one reply
} // namespace

// The chip behind a real pseudo-terminal, driven by a plain termios client.
class TestPtyAdapter : public QObject {
    Q_OBJECT

private:
    static VirtualChip::Config c100()
    {
        VirtualChip::Config c;
        c.model = "VM32C100";
        return c;
    }

private slots:
    void pacedAtBothRates_data()
    {
        QTest::addColumn<int>("speed");
        // The termios constants are codes for a speed and need not equal the number in their name,
        // so they travel through the int column and are cast back to speed_t when the port is
        // opened.
        QTest::newRow("115200") << int(B115200);
        QTest::newRow("9600") << int(B9600);
    }

    // The adapter is not told the client's speed. The synchronisation byte is what sets the rate,
    // so both rows run the same exchanges against the same options.
    void pacedAtBothRates()
    {
        QFETCH(int, speed);
        PtyAdapter adapter(c100(), PtyAdapter::Options::delivery(true));
        QVERIFY(adapter.start());
        SerialClient client;
        QVERIFY(client.open(QString::fromStdString(adapter.portPath()), speed_t(speed)));
        QCOMPARE(client.exchange(kSync, 1, kWait), kAck);
        QCOMPARE(client.exchange(kGetId, 5, kWait), kIdReply);
        QCOMPARE(client.exchange(kReadCmd, 1, kWait), kAck);
        QCOMPARE(client.exchange(kReadAddr, 1, kWait), kAck);
        const QByteArray data = client.exchange(kReadLen, 257, kWait);
        // One acknowledgement plus 256 bytes of memory. The size is compared first, so a reply cut
        // short shows up as a wrong count.
        QCOMPARE(data.size(), 257);
        // The acknowledgement, then the first flash byte; nothing was written to this new chip, so
        // it reads as ff.
        QCOMPARE(data.left(2), QByteArray::fromHex("79ff"));
    }

    // The chip keeps the rate of its first synchronisation until it is reset.
    void baudRateMismatch()
    {
        PtyAdapter adapter(c100(), PtyAdapter::Options::delivery(false));
        QVERIFY(adapter.start());
        SerialClient client;
        QVERIFY(client.open(QString::fromStdString(adapter.portPath()), B115200));
        QCOMPARE(client.exchange(kSync, 1, kWait), kAck);
        QVERIFY(client.setSpeed(B9600));
        // The wait is short because the five bytes may never arrive, and then the whole timeout is
        // spent.
        const QByteArray garbage = client.exchange(kGetId, 5, 300);
        // What a wrong rate produces is not fixed: an empty, short or scrambled reply passes, as
        // long as it is not the correct one.
        QVERIFY2(garbage != kIdReply, garbage.toHex().constData());
        QVERIFY(client.exchange(kSync, 1, 300) != kAck);

        adapter.resetChip();
        client.read(100, 100); // drop what the confused exchanges left
        // The client is still at 9600, so this acknowledgement shows that the reset chip takes up
        // a new rate.
        QCOMPARE(client.exchange(kSync, 1, kWait), kAck);
        QCOMPARE(client.exchange(kGetId, 5, kWait), kIdReply);
    }

    // Closing the port does not reset the chip: it is still synchronised.
    void reopenKeepsState()
    {
        PtyAdapter adapter(c100(), PtyAdapter::Options::delivery(false));
        QVERIFY(adapter.start());
        const QString path = QString::fromStdString(adapter.portPath());
        {
            // The inner scope destroys the first client, so the port is closed before it is opened
            // again.
            SerialClient client;
            QVERIFY(client.open(path, B115200));
            QCOMPARE(client.exchange(kSync, 1, kWait), kAck);
        }
        SerialClient again;
        QVERIFY2(again.open(path, B115200), strerror(errno));
        // A synchronised chip takes 7f as the first half of a command and waits for its
        // complement, so nothing comes back. A chip that had been reset would acknowledge here.
        QCOMPARE(again.exchange(kSync, 1, 200), QByteArray());
        // The second 7f completes the pair, but the complement of 7f is 80, so the chip refuses
        // it. That also leaves the chip at the start of a new command, which the Get ID below
        // relies on.
        QCOMPARE(again.exchange(kSync, 1, kWait), kNack);
        QCOMPARE(again.exchange(kGetId, 5, kWait), kIdReply);
    }

    // Replies handed over in pieces, as USB-serial adapters do.
    void chunkedDelivery()
    {
        PtyAdapter adapter(c100(), PtyAdapter::Options::delivery(false, 16, 100000));
        QVERIFY(adapter.start());
        SerialClient client;
        QVERIFY(client.open(QString::fromStdString(adapter.portPath()), B115200));
        QCOMPARE(client.exchange(kSync, 1, kWait), kAck);
        QCOMPARE(client.exchange(kReadCmd, 1, kWait), kAck);
        QCOMPARE(client.exchange(kReadAddr, 1, kWait), kAck);
        QList<int> pieces;
        // Written and read in two steps rather than through exchange, so that read can record the
        // size of each piece.
        client.write(kReadLen);
        const QByteArray data = client.read(257, 20000, &pieces);
        QCOMPARE(data.size(), 257);
        // 257 bytes in pieces of at most 16 make 17 pieces, but several may already be waiting
        // when the client reads, so the test asks for no more than two.
        QVERIFY2(pieces.size() >= 2, "the reply came in one piece");
        QVERIFY(pieces.first() <= 16);
    }

    // Every reply held as by an adapter's latency timer; not one comes sooner.
    void latency()
    {
        PtyAdapter::Options options;
        options.latencyUs = 40000;
        PtyAdapter adapter(c100(), options);
        QVERIFY(adapter.start());
        SerialClient client;
        QVERIFY(client.open(QString::fromStdString(adapter.portPath()), B115200));
        for (const auto &[request, reply] : {std::pair{kSync, kAck}, std::pair{kGetId, kIdReply}}) {
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(client.exchange(request, reply.size(), kWait), reply);
            // The clock starts before the request is sent, so sending time counts too. The latency
            // is 40000 microseconds, or 40 ms, and there is no upper bound here beyond the
            // exchange's own timeout.
            QVERIFY2(clock.elapsed() >= 40, qPrintable(QString::number(clock.elapsed())));
        }
    }

    void unplugAfterBytes()
    {
        PtyAdapter adapter(c100(), PtyAdapter::Options::delivery(false));
        // The fault is in place before the adapter starts. Synchronising moves one byte each way,
        // too few to reach the limit of three; the Get ID that follows reaches it.
        adapter.withChip([](VirtualChip &chip) { chip.addFault(Fault::unplugAfterBytes(3)); });
        QVERIFY(adapter.start());
        SerialClient client;
        QVERIFY(client.open(QString::fromStdString(adapter.portPath()), B115200));
        QCOMPARE(client.exchange(kSync, 1, kWait), kAck);
        client.write(kGetId);
        QTRY_VERIFY_WITH_TIMEOUT(adapter.isUnplugged(), kWait);
        // The unplugging has to be seen from both ends: the adapter reports it, and the client
        // finds its port hung up.
        QTRY_VERIFY_WITH_TIMEOUT(client.hungUp(), kWait);
    }

    // What runs after Go when QEMU is not asked for: a banner naming the
    // flash's CRC-32, then an echo, on 8N1 at the bootloader's rate. A reset
    // stops it and the bootloader answers again.
    void standInProgram_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("viaGo"); // else a reset with the boot pin low
        QTest::newRow("Go at 115200") << int(B115200) << true;
        QTest::newRow("Go at 9600") << int(B9600) << true;
        QTest::newRow("reset into the program") << int(B115200) << false;
    }

    void standInProgram()
    {
        QFETCH(int, speed);
        QFETCH(bool, viaGo);
        // The published check value of CRC-32. The expected banner below is built with the same
        // function, so a mistake in it would otherwise cancel out unseen.
        QCOMPARE(crc32Of(reinterpret_cast<const uint8_t *>("123456789"), 9), 0xCBF43926u);
        PtyAdapter::Options options;
        options.program = ChipProgram::Kind::StandIn;
        PtyAdapter adapter(c100(), options);
        const std::string banner = adapter.withChip([](VirtualChip &chip) {
            chip.flash()[0x10] = 0x42; // a flash of its own, so the CRC-32 says it is this one
            return standInBanner(crc32Of(chip.flash().data(), chip.flash().size()));
        });
        QVERIFY(adapter.start());
        SerialClient client;
        QVERIFY(client.open(QString::fromStdString(adapter.portPath()), speed_t(speed)));
        QByteArray seen;
        if (viaGo) {
            QCOMPARE(client.exchange(kSync, 1, kWait), kAck);
            QCOMPARE(client.exchange(QByteArray::fromHex("21de"), 1, kWait), kAck);
            client.write(QByteArray::fromHex("0800000008"));
            // The banner follows the acknowledgement directly, so both are read together and the
            // first byte is split off afterwards.
            seen = client.read(1 + int(banner.size()), kWait);
            QCOMPARE(seen.left(1), kAck);
            seen.remove(0, 1);
        } else {
            // This path has no synchronisation to set a rate, and its one row uses 115200.
            adapter.resetIntoProgram();
            seen = client.read(int(banner.size()), kWait);
        }
        QCOMPARE(seen, QByteArray::fromStdString(banner));
        QVERIFY(adapter.programRunning());
        QCOMPARE(client.exchange("hello\r\n", 7, kWait), QByteArray("hello\r\n"));
        // At another rate the program's bytes are garbage both ways.
        QVERIFY(client.setSpeed(speed == int(B9600) ? B115200 : B9600));
        const QByteArray garbled = client.exchange("abc", 3, kWait);
        QVERIFY2(garbled != "abc", garbled.constData());

        adapter.resetChip();
        QVERIFY(!adapter.programRunning());
        client.read(100, 100);
        // The client is still at the speed that garbled the echo; after the reset the chip
        // synchronises at that one.
        QCOMPARE(client.exchange(kSync, 1, kWait), kAck);
        QCOMPARE(client.exchange(kGetId, 5, kWait), kIdReply);
    }

    // With QEMU installed, the program that runs is the compiled demo
    // firmware itself: its banner, its echo, its HardFault report.
    void qemuRunsTheDemoFirmware()
    {
        if (findQemu().empty())
            QSKIP("qemu-system-arm is not installed: the demo firmware was not run");
        QFile bin(QStringLiteral(DEMO_DIR "/firmware/app.bin"));
        QVERIFY(bin.open(QIODevice::ReadOnly));
        const QByteArray program = bin.readAll();
        PtyAdapter::Options options;
        options.program = ChipProgram::Kind::Qemu;
        // Declared before the adapter, whose callback holds a reference to it, so it is destroyed
        // after the adapter.
        std::string note;
        options.onNote = [&note](const std::string &n) { note = n; };
        PtyAdapter adapter(c100(), options);
        // The copy takes its length from the file, so the image must fit in the chip's flash.
        adapter.withChip([&](VirtualChip &chip) { std::copy(program.begin(), program.end(), chip.flash().begin()); });
        QVERIFY(adapter.start());
        SerialClient client;
        QVERIFY(client.open(QString::fromStdString(adapter.portPath()), B115200));
        QCOMPARE(client.exchange(kSync, 1, kWait), kAck);
        QCOMPARE(client.exchange(QByteArray::fromHex("21de"), 1, kWait), kAck);
        client.write(QByteArray::fromHex("0800000008"));
        const QByteArray banner = "VM32 demo firmware";
        QByteArray seen = client.read(1 + banner.size(), 30000);
        QVERIFY2(seen.startsWith(kAck + banner), qPrintable(seen + " " + QString::fromStdString(note)));
        client.write("echo-me");
        // The macro evaluates its expression repeatedly. Adding to seen keeps earlier bytes, so a
        // text split between two reads is still found.
        QTRY_VERIFY_WITH_TIMEOUT((seen += client.read(4096, 50)).contains("echo-me"), 20000);
        client.write("!");
        // The report's program counter must begin with 0x0800, an address in the flash where the
        // image was placed.
        QTRY_VERIFY_WITH_TIMEOUT((seen += client.read(4096, 50)).contains("HardFault: PC=0x0800"), 20000);
        QVERIFY(note.empty());

        adapter.resetChip();
        QVERIFY(!adapter.programRunning());
        client.read(4096, 100);
        QCOMPARE(client.exchange(kSync, 1, kWait), kAck);
    }

    void program_data()
    {
        QTest::addColumn<bool>("pace");
        QTest::newRow("full speed") << false;
        QTest::newRow("real time") << true;
    }

    // Two chips asked for one link name: the second is refused and the first
    // keeps its link; a link whose chip has gone is taken over; a file that
    // is no link is left alone.
    void linkOfAnotherChip()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath("vm32c100");
        QProcess first;
        first.start(QStringLiteral(VM32SIM_BINARY), {"--model", "VM32C100", "--link", link});
        QVERIFY(first.waitForStarted(kWait));
        // The port line also tells that the first chip is up; the second must not start earlier,
        // or the two would race for the link.
        QTRY_VERIFY_WITH_TIMEOUT(first.canReadLine(), 20000);
        const QString port = QString::fromLocal8Bit(first.readLine()).trimmed();

        QProcess second;
        second.start(QStringLiteral(VM32SIM_BINARY), {"--model", "VM32C100", "--link", link});
        QVERIFY(second.waitForFinished(20000));
        QVERIFY(second.exitCode() != 0);
        QVERIFY2(second.readAllStandardError().contains("another running virtual chip"), "the refusal says why");
        QCOMPARE(QFileInfo(link).symLinkTarget(), port);

        first.terminate();
        QVERIFY(first.waitForFinished(20000));
        // A chip that is terminated takes its link away, which also frees the name for the
        // dangling link made next.
        QVERIFY(!QFileInfo(link).isSymLink());

        // A link left by a chip that died: taken over.
        QVERIFY(QFile::link(dir.filePath("gone-pty"), link));
        QProcess third;
        third.start(QStringLiteral(VM32SIM_BINARY), {"--model", "VM32C100", "--link", link});
        QTRY_VERIFY_WITH_TIMEOUT(third.canReadLine(), 20000);
        QCOMPARE(QFileInfo(link).symLinkTarget(), QString::fromLocal8Bit(third.readLine()).trimmed());
        third.terminate();
        QVERIFY(third.waitForFinished(20000));

        const QString plain = dir.filePath("notes.txt");
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
        f.close();
        QProcess fourth;
        fourth.start(QStringLiteral(VM32SIM_BINARY), {"--model", "VM32C100", "--link", plain});
        QVERIFY(fourth.waitForFinished(20000));
        QVERIFY(fourth.exitCode() != 0);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("mine"));
    }

    // vm32sim itself: the port on the first line, a link, SIGUSR1 resets, state kept.
    void program()
    {
        QFETCH(bool, pace);
        QTemporaryDir dir;
        const QString link = dir.filePath("vm32c100");
        const QString state = dir.filePath("chip.state");
        // With no program to run, Go leaves the chip silent, which the check after it depends on.
        QStringList args{"--model", "VM32C100", "--link", link, "--state", state, "--program", "none"};
        if (pace)
            args << "--pace";

        QProcess sim;
        sim.start(QStringLiteral(VM32SIM_BINARY), args);
        QVERIFY(sim.waitForStarted(kWait));
        QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 20000);
        const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY(port.startsWith("/dev/pts/"));
        QCOMPARE(QFileInfo(link).symLinkTarget(), port);

        SerialClient client;
        QVERIFY(client.open(link, B115200));
        QCOMPARE(client.exchange(kSync, 1, kWait), kAck);
        // Write one word, then start the program: the chip goes quiet.
        QCOMPARE(client.exchange(QByteArray::fromHex("31ce"), 1, kWait), kAck);
        QCOMPARE(client.exchange(QByteArray::fromHex("0800000008"), 1, kWait), kAck);
        // Count minus one, the four data bytes, then the XOR of them all: 03 ^ c0 ^ ff ^ ee ^ 00 =
        // d2.
        QCOMPARE(client.exchange(QByteArray::fromHex("03c0ffee00d2"), 1, kWait), kAck);
        QCOMPARE(client.exchange(QByteArray::fromHex("21de"), 1, kWait), kAck);
        QCOMPARE(client.exchange(QByteArray::fromHex("0800000008"), 1, kWait), kAck);
        QCOMPARE(client.exchange(kGetId, 5, 200), QByteArray());

        ::kill(pid_t(sim.processId()), SIGUSR1);
        QByteArray answer;
        // The signal is handled at some later moment, so the byte is sent again every 200 ms until
        // something answers or kWait runs out. The clock is invalid on the first pass, which lets
        // the loop begin and start it.
        for (QElapsedTimer clock; answer.isEmpty() && (!clock.isValid() || clock.elapsed() < kWait);) {
            if (!clock.isValid())
                clock.start();
            answer = client.exchange(kSync, 1, 200); // silent until the reset has happened
        }
        QCOMPARE(answer, kAck);

        sim.terminate();
        // The process must have ended before its state file is given to the next one.
        QVERIFY(sim.waitForFinished(kWait));
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(link));

        // The state file brings the word back.
        QProcess again;
        again.start(QStringLiteral(VM32SIM_BINARY), {"--model", "VM32C100", "--state", state});
        QVERIFY(again.waitForStarted(kWait));
        QTRY_VERIFY_WITH_TIMEOUT(again.canReadLine(), 20000);
        SerialClient second;
        QVERIFY(second.open(QString::fromLocal8Bit(again.readLine()).trimmed(), B9600));
        QCOMPARE(second.exchange(kSync, 1, kWait), kAck);
        QCOMPARE(second.exchange(kReadCmd, 1, kWait), kAck);
        QCOMPARE(second.exchange(kReadAddr, 1, kWait), kAck);
        // 03 asks for four bytes and fc is its complement; the reply is the acknowledgement and
        // the word written before the restart.
        QCOMPARE(second.exchange(QByteArray::fromHex("03fc"), 5, kWait), QByteArray::fromHex("79c0ffee00"));
        again.terminate();
        QVERIFY(again.waitForFinished(kWait));
    }

    // Successful help exits with 0, and arguments that are refused exit with 2.
    void programUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--lenient-sync";
        QTest::newRow("help names the reset") << QStringList{"--help"} << 0 << "SIGUSR1";
        QTest::newRow("unknown model") << QStringList{"--model", "VM32X"} << 2 << "unknown model";
        QTest::newRow("flash code too big") << QStringList{"--model", "VM32E500", "--flash-code", "4"} << 2 << "--flash-code";
        QTest::newRow("bad fault") << QStringList{"--fault", "boom"} << 2 << "cannot read fault";
        QTest::newRow("help names the reset into the program") << QStringList{"--help"} << 0 << "SIGUSR2";
        QTest::newRow("unknown program") << QStringList{"--program", "linux"} << 2 << "--program wants";
    }

    void programUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QProcess sim;
        sim.start(QStringLiteral(VM32SIM_BINARY), args);
        QVERIFY(sim.waitForFinished(20000));
        QCOMPARE(sim.exitCode(), exitCode);
        // The rows do not say which stream carries the text, so both are joined before the search.
        const QString text = QString::fromLocal8Bit(sim.readAllStandardOutput() + sim.readAllStandardError());
        QVERIFY2(text.contains(output), qPrintable(text));
    }
};

// Supplies a main with a QCoreApplication, so the processes and timed waits have an event loop and
// no display is needed.
QTEST_GUILESS_MAIN(TestPtyAdapter)
#include "tst_pty_adapter.moc"
