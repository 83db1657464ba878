#include "ProcessRun.h"
#include "sim/PtyAdapter.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
const int kWait = 30000; // generous upper bound for a program's line
}

// vmisp-cli monitor, and write/go --monitor, against a virtual chip whose
// program is the stand-in: a banner with its flash's CRC-32, then an echo.
class TestMonitor : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    std::unique_ptr<PtyAdapter> chip;
    QString port;
    QByteArray banner;

    // Starts vmisp-cli with `input` on its standard input, closed after it
    // unless the test has more to write.
    void start(QProcess &process, const QStringList &args, const QByteArray &input = {}, bool closeInput = true)
    {
        process.setProcessEnvironment(testEnvironment(dir.path()));
        process.start(QStringLiteral(VMISP_CLI_BINARY), args);
        QVERIFY(process.waitForStarted(kWait));
        if (!input.isEmpty())
            process.write(input);
        if (closeInput)
            process.closeWriteChannel();
    }

    // Waits until the monitor says its port is open, keeping what it said.
    static bool waitForOpen(QProcess &process, QByteArray &err)
    {
        QElapsedTimer clock;
        clock.start();
        while (!err.contains("串口终端已打开") && clock.elapsed() < kWait && process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
        }
        return err.contains("串口终端已打开");
    }

    static bool finish(QProcess &process, QByteArray &out, QByteArray &err)
    {
        const bool ended = process.waitForFinished(kWait * 2);
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        return ended && process.exitStatus() == QProcess::NormalExit;
    }

    long long bytesTheChipGot() { return chip->bytesFromClient(); }

private slots:
    void init()
    {
        VirtualChip::Config config;
        config.model = "VM32C100";
        PtyAdapter::Options options;
        options.program = ChipProgram::Kind::StandIn;
        chip = std::make_unique<PtyAdapter>(config, options);
        QVERIFY(chip->start());
        port = QString::fromStdString(chip->portPath());
        banner = QByteArray::fromStdString(chip->withChip(
            [](VirtualChip &c) { return standInBanner(crc32Of(c.flash().data(), c.flash().size())); }));
    }

    void cleanup() { chip.reset(); }

    // A program that starts while the monitor listens (its board reset into
    // it): each view of its banner and of what it echoes from a pipe; the
    // log keeps the bytes as they came whatever the view.
    void monitorOutput_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected"); // a pattern for the whole output
        QTest::newRow("raw") << QStringList{} << QByteArray()
                             << QByteArray("^VM32 stand-in program: flash CRC-32 0x[0-9A-F]{8}, echoing\r\n$");
        QTest::newRow("piped input echoed as it was sent")
            << QStringList{} << QByteArray("v\r")
            << QByteArray("^VM32 stand-in program: flash CRC-32 0x[0-9A-F]{8}, echoing\r\nv\r$");
        QTest::newRow("time stamps")
            << QStringList{"--timestamps"} << QByteArray("ok\n")
            << QByteArray("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] VM32 stand-in program: flash CRC-32 0x[0-9A-F]{8}, "
                          "echoing\r\n\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] ok\n$");
        QTest::newRow("hex") << QStringList{"--hex"} << QByteArray()
                             << QByteArray("^56 4D 33 32 20 73 74 61 6E 64 2D 69 6E 20 70 72  VM32 stand-in pr\n");
        QTest::newRow("addresses named from the ELF")
            << QStringList{"--elf", DEMO_DIR "/firmware/app.elf"} << QByteArray("PC=0x080000a8 LR=0x08000109\r\n")
            << QByteArray("echoing\r\nPC=0x080000a8 <crash> LR=0x08000109 <main\\+0x2c>\r\n$");
    }

    void monitorOutput()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        const QString log = dir.filePath("received.log");
        QFile::remove(log);
        QProcess monitor;
        start(monitor, QStringList{"-p", port, "monitor", "--duration", "3", "--log", log} + options, {}, false);
        QByteArray out, err;
        QVERIFY2(waitForOpen(monitor, err), err.constData());
        chip->resetIntoProgram();
        // The banner first, then what the pipe sends, echoed.
        QTRY_VERIFY_WITH_TIMEOUT((out += monitor.readAllStandardOutput()).size() > 0, kWait);
        if (!input.isEmpty())
            monitor.write(input);
        monitor.closeWriteChannel();
        QVERIFY(finish(monitor, out, err));
        QCOMPARE(monitor.exitCode(), 0);
        QVERIFY2(QRegularExpression(QString::fromLatin1(expected)).match(QString::fromLatin1(out)).hasMatch(),
                 out.constData());
        QVERIFY2(err.contains("串口终端已关闭"), err.constData());
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), banner + input);
    }

    // Ctrl+] in what comes in ends the monitor without --duration; what came
    // before it is sent, nothing after it.
    void endsOnCtrlRightBracket()
    {
        chip->resetIntoProgram();
        QProcess monitor;
        start(monitor, {"-p", port, "monitor"}, QByteArray("ping\r") + char(0x1D) + "never sent");
        QByteArray out, err;
        QVERIFY2(finish(monitor, out, err), err.constData());
        QCOMPARE(monitor.exitCode(), 0);
        QVERIFY2(err.contains("串口终端已关闭"), err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(bytesTheChipGot(), 5LL, kWait);
    }

    // At another rate than the program's, what it sends is garbage, as on a board.
    void anotherRateThanTheProgram()
    {
        QProcess monitor;
        start(monitor, {"-p", port, "monitor", "--monitor-baud", "9600", "--duration", "2"});
        QByteArray out, err;
        QVERIFY2(waitForOpen(monitor, err), err.constData());
        chip->resetIntoProgram();
        QVERIFY(finish(monitor, out, err));
        QCOMPARE(monitor.exitCode(), 0);
        QVERIFY2(!out.contains("VM32"), out.constData());
    }

    // Straight from the Go into the terminal on the same link: the program's
    // very first byte is there, then the echo of what was piped.
    void runThenMonitor_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("write --run --monitor")
            << QStringList{"write", DEMO_DIR "/firmware/app.bin", "--address", "0x08000000", "--verify", "--run",
                           "--monitor", "--duration", "3"};
        QTest::newRow("go --monitor") << QStringList{"go", "0x08000000", "--monitor", "--duration", "3"};
        QTest::newRow("at -b's rate, the bootloader's")
            << QStringList{"-b", "57600", "go", "0x08000000", "--monitor", "--duration", "3"};
    }

    void runThenMonitor()
    {
        QFETCH(QStringList, command);
        QProcess cli;
        start(cli, QStringList{"-p", port, "-c", "VM32C100"} + command, "echo me\r");
        QByteArray out, err;
        QVERIFY(finish(cli, out, err));
        QVERIFY2(cli.exitCode() == 0, err.constData());
        QVERIFY2(out.startsWith("程序运行成功\n"), out.constData());
        out.remove(0, QByteArray("程序运行成功\n").size());
        if (command.first() == "write") {
            // The CRC-32 names the flash the write left.
            banner = QByteArray::fromStdString(chip->withChip(
                [](VirtualChip &c) { return standInBanner(crc32Of(c.flash().data(), c.flash().size())); }));
        }
        QVERIFY2(out == banner + "echo me\r", out.constData());
        QVERIFY(err.contains("串口终端已关闭"));
    }

    // Refused before any byte reaches the chip.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QStringList c100{"-c", "VM32C100"};
        QTest::newRow("--monitor without --run")
            << c100 + QStringList{"write", DEMO_DIR "/firmware/app.elf", "--monitor"} << "--monitor须与--run一起使用";
        QTest::newRow("a monitor option without --monitor")
            << c100 + QStringList{"write", DEMO_DIR "/firmware/app.elf", "--run", "--hex"} << "--hex须与--monitor一起使用";
        QTest::newRow("--monitor with --json") << c100 + QStringList{"go", "0x08000000", "--monitor", "--json"}
                                               << "不能与--json一起使用";
        QTest::newRow("unknown line ending") << QStringList{"monitor", "--eol", "cr-lf"} << "--eol cr-lf";
        QTest::newRow("no duration") << QStringList{"monitor", "--duration", "0"} << "--duration 0";
        QTest::newRow("no rate") << QStringList{"monitor", "--monitor-baud", "0"} << "--monitor-baud 0";
        QTest::newRow("an ELF that is not there") << QStringList{"monitor", "--elf", "/no/such.elf"} << "/no/such.elf";
        QTest::newRow("an ELF without symbols") << QStringList{"monitor", "--elf", DEMO_DIR "/firmware/app.bin"}
                                                << "不是32位小端ARM可执行文件";
        QTest::newRow("names in hex") << QStringList{"monitor", "--hex", "--elf", DEMO_DIR "/firmware/app.elf"}
                                      << "--hex时不适用";
        QTest::newRow("a log that cannot be written") << QStringList{"monitor", "--log", "/no/such/dir/x.log"}
                                                      << "无法打开日志文件";
    }

    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run r = runProcess(QStringLiteral(VMISP_CLI_BINARY), QStringList{"-p", port} + args, dir.path());
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(bytesTheChipGot(), 0LL);
    }

    void severalBoardsRefused()
    {
        const Run r = runProcess(QStringLiteral(VMISP_CLI_BINARY),
                                 {"-p", port, "-p", port, "-c", "VM32C100", "go", "0x08000000", "--monitor"}, dir.path());
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("--monitor只用于一块板卡"), qPrintable(r.err));
        QCOMPARE(bytesTheChipGot(), 0LL);
    }
};

QTEST_GUILESS_MAIN(TestMonitor)
#include "tst_monitor.moc"
