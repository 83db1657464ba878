#include "../common/TempFile.h"
#include "ProcessRun.h"
#include "sim/PtyAdapter.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QtTest>
#include <csignal>
#include <memory>
#include <vector>

// A lot's record when the run does not end by itself: a stop signal to the
// parent of several boards, or one board's run killed. A serial number that
// may have reached a board is never handed out again, and every board that
// was touched has its line in the production record.
class TestLotRecords : public QObject {
    Q_OBJECT

private:
    static constexpr quint32 kSerialAddress = 0x08000000; // before the image: the first block out
    static constexpr quint32 kImageAddress = 0x08000400;
    static constexpr int kImageSize = 24 * 1024;

    QTemporaryDir dir;
    QString image;

    struct Lot {
        std::vector<std::unique_ptr<PtyAdapter>> boards;
        QStringList portArgs;
    };

    // `count` chips; paced ones take seconds for the image, like real boards.
    static Lot startLot(int count, bool paced)
    {
        Lot lot;
        for (int i = 0; i < count; ++i) {
            VirtualChip::Config config;
            config.model = "VM32C100";
            config.traceLimit = 100000;
            PtyAdapter::Options options;
            options.pace = paced;
            lot.boards.push_back(std::make_unique<PtyAdapter>(config, options));
            if (!lot.boards.back()->start())
                return {};
            lot.portArgs << "-p" << QString::fromStdString(lot.boards.back()->portPath());
        }
        return lot;
    }

    static quint32 serialOn(PtyAdapter &board)
    {
        return board.withChip([](VirtualChip &c) {
            const uint8_t *b = c.flash().data() + (kSerialAddress - VirtualChip::kFlashBase);
            return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
        });
    }

    static int blocksWritten(PtyAdapter &board)
    {
        return board.withChip([](VirtualChip &c) {
            return int(std::count_if(c.trace().begin(), c.trace().end(), [](const VirtualChip::Frame &f) {
                return f.command == 0x31 && f.step == 3;
            }));
        });
    }

    QStringList writeArgs(const QString &counter, const QString &report) const
    {
        return {"-c",       "VM32C100",           "write",   image,    "--address",       "0x08000400",
                "--verify", "--serial",           "0x08000000",        "--serial-file", counter,
                "--report", report};
    }

    static QList<QJsonObject> records(const QString &report)
    {
        QFile f(report);
        QList<QJsonObject> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                out << QJsonDocument::fromJson(line).object();
        }
        return out;
    }

    // The runs of several boards are the parent's children.
    static QList<qint64> childrenOf(qint64 pid)
    {
        QList<qint64> children;
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(tasks.filePath(task + "/children"));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &child : f.readAll().simplified().split(' ')) {
                if (!child.isEmpty())
                    children << child.toLongLong();
            }
        }
        return children;
    }

private slots:
    void initTestCase()
    {
        QByteArray bytes(kImageSize, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + 3);
        image = writeFileIn(dir, "lot.bin", bytes);
    }

    void stopped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("SIGINT to the parent") << "int";
        QTest::newRow("SIGTERM to the parent") << "term";
        QTest::newRow("SIGKILL to one board's run") << "kill";
        QTest::newRow("SIGKILL to the parent") << "kill parent";
    }

    void stopped()
    {
        QFETCH(QString, how);
        const QString counter = dir.filePath(how + ".serials"), report = dir.filePath(how + ".jsonl");
        Lot first = startLot(4, true);
        QCOMPARE(int(first.boards.size()), 4);
        QProcess parent;
        parent.setProcessEnvironment(testEnvironment(dir.path()));
        parent.start(QStringLiteral(VMISP_CLI_BINARY),
                     first.portArgs + writeArgs(counter, report) + QStringList{"--serial-start", "100"});
        QVERIFY(parent.waitForStarted());
        // Mid-image on every board: each has its number and some blocks.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(first.boards.begin(), first.boards.end(),
                                             [](const auto &b) { return blocksWritten(*b) >= 4; }),
                                 60000);
        qint64 killed = 0;
        QList<qint64> runs;
        if (how == "kill parent") {
            runs = childrenOf(parent.processId());
            QCOMPARE(runs.size(), 4);
            ::kill(pid_t(parent.processId()), SIGKILL);
        } else if (how == "kill") {
            const QList<qint64> children = childrenOf(parent.processId());
            QCOMPARE(children.size(), 4);
            killed = children.first();
            ::kill(pid_t(killed), SIGKILL);
        } else {
            ::kill(pid_t(parent.processId()), how == "int" ? SIGINT : SIGTERM);
        }
        QVERIFY(parent.waitForFinished(120000));
        if (how == "kill parent") {
            // The boards' runs go on without it, each to its own record.
            QCOMPARE(parent.exitStatus(), QProcess::CrashExit);
            QTRY_VERIFY_WITH_TIMEOUT(std::none_of(runs.begin(), runs.end(),
                                                  [](qint64 pid) { return ::kill(pid_t(pid), 0) == 0; }),
                                     120000);
        } else {
            QCOMPARE(parent.exitStatus(), QProcess::NormalExit);
            QCOMPARE(parent.exitCode(), 1);
        }

        // Every board holds a number of its own, and the counter has them all used.
        QSet<quint32> onBoards;
        for (const auto &b : first.boards)
            onBoards << serialOn(*b);
        QCOMPARE(onBoards, (QSet<quint32>{100, 101, 102, 103}));
        QFile file(counter);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray counted = file.readAll();
        QVERIFY2(counted.contains("next=104\nfree=\nheld=\nsent=\n"), counted.constData());

        // One record per board, with its number; the stopped ones say so.
        const QList<QJsonObject> lines = records(report);
        QCOMPARE(lines.size(), 4);
        QSet<quint32> recorded;
        int stoppedBoards = 0;
        for (const QJsonObject &line : lines) {
            recorded << quint32(line["serial"].toDouble());
            const QString result = line["result"].toString();
            stoppedBoards += result == "ok" ? 0 : 1;
            if (how == "int" || how == "term")
                QCOMPARE(result, QStringLiteral("interrupted"));
        }
        QCOMPARE(recorded, onBoards);
        QCOMPARE(stoppedBoards, how == "kill" ? 1 : how == "kill parent" ? 0 : 4);

        // The lot goes on with new boards: new numbers only.
        Lot second = startLot(4, false);
        const Run again = runProcess(QStringLiteral(VMISP_CLI_BINARY), second.portArgs + writeArgs(counter, report),
                                     dir.path());
        QVERIFY2(again.exitCode == 0, qPrintable(again.out + again.err));
        QSet<quint32> next;
        for (const auto &b : second.boards)
            next << serialOn(*b);
        QCOMPARE(next, (QSet<quint32>{104, 105, 106, 107}));
    }

    // A board whose verify fails after its number was written keeps the number
    // in its flash: the number stays used, and the record names it.
    void failedVerifyKeepsItsNumber()
    {
        const QString counter = dir.filePath("verify.serials"), report = dir.filePath("verify.jsonl");
        Lot lot = startLot(1, false);
        QCOMPARE(int(lot.boards.size()), 1);
        // Read Memory: the connect's flash-size read is the first; the verify's come after the writes.
        lot.boards[0]->withChip([](VirtualChip &c) { c.addFault(Fault::nack(0x11, 3, 2)); return 0; });
        Run r = runProcess(QStringLiteral(VMISP_CLI_BINARY),
                           lot.portArgs + writeArgs(counter, report)
                               + QStringList{"--serial-start", "7", "--retries", "0"},
                           dir.path());
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(serialOn(*lot.boards[0]), 7u);
        const QList<QJsonObject> lines = records(report);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0]["result"].toString(), QStringLiteral("failed"));
        QCOMPARE(lines[0]["serial"].toDouble(), 7.0);
        // Flashed again, the board is refused before any block: its number's
        // page is not the image's, so it is not erased, and 7 is still there.
        // The number it took was never sent and goes back.
        r = runProcess(QStringLiteral(VMISP_CLI_BINARY), lot.portArgs + writeArgs(counter, report), dir.path());
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(serialOn(*lot.boards[0]), 7u);
        QFile file(counter);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll().contains("next=9\nfree=8\nheld=\nsent=\n"), "8 never left the host");
        QVERIFY(!records(report).last().contains("serial"));
    }
};

QTEST_GUILESS_MAIN(TestLotRecords)
#include "tst_lot_records.moc"
