#include "production/BoardLog.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

// The board's block collects lines from the work thread (retries and failures
// through the message handler) and from the main thread (the job's own
// messages) at the same time.
class TestBoardLog : public QObject {
    Q_OBJECT

private slots:
    void linesFromSeveralThreadsAllKept()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        qputenv("XDG_STATE_HOME", dir.path().toUtf8());
        const int threads = 4;
        const int perThread = 20000;
        std::vector<std::unique_ptr<QThread>> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back(QThread::create([t] {
                for (int i = 0; i < perThread; ++i)
                    BoardLog::instance().add(QStringLiteral("t%1 line %2").arg(t).arg(i));
            }));
            workers.back()->start();
        }
        for (auto &w : workers)
            QVERIFY(w->wait(120000));
        QVERIFY(BoardLog::instance().finish(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("ok")));

        QFile file(BoardLog::path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1 + threads * perThread + 1); // header, lines, result
        QVERIFY(lines.first().startsWith("==== "));
        QCOMPARE(lines.last(), QStringLiteral("result: ok"));
        // Every line once, each thread's in the order it added them.
        std::vector<int> next(threads, 0);
        for (int n = 1; n < lines.size() - 1; ++n) {
            const QStringList words = lines.at(n).split(' ');
            QVERIFY2(words.size() == 4, qPrintable(lines.at(n))); // [time] tN line M
            const int t = words.at(1).mid(1).toInt();
            QVERIFY(t >= 0 && t < threads);
            QCOMPARE(words.at(3).toInt(), next[size_t(t)]++);
        }
    }

    // The block is headed with the time the board was begun, not finished.
    void headedWithTheStart()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        qputenv("XDG_STATE_HOME", dir.path().toUtf8());
        const QDateTime start = QDateTime::currentDateTime();
        BoardLog::instance().add(QStringLiteral("正在连接设备..."));
        // The board takes longer than a second: the clock is past the start's second.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime().toString(Qt::ISODate) != start.toString(Qt::ISODate),
                                 5000);
        QVERIFY(BoardLog::instance().finish(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("ok")));
        QFile file(BoardLog::path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString header = QString::fromUtf8(file.readLine());
        QVERIFY2(header.startsWith("==== " + start.toString(Qt::ISODate) + " /dev/ttyUSB0: vmisp-cli"), qPrintable(header));
    }

    // The command line in the block can be pasted back into a shell.
    void argumentsQuotedForAShell_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain option") << "--verify" << "--verify";
        QTest::newRow("path") << "/home/li/fw-1.2/app.hex" << "/home/li/fw-1.2/app.hex";
        QTest::newRow("address") << "0x08000000" << "0x08000000";
        QTest::newRow("inline value") << "--lot=L7" << "--lot=L7";
        QTest::newRow("Chinese letters") << QStringLiteral("固件.hex") << QStringLiteral("固件.hex");
        QTest::newRow("a space") << "Wang Li" << "'Wang Li'";
        QTest::newRow("a single quote") << "O'Neil" << "'O'\\''Neil'";
        QTest::newRow("shell characters") << "a;rm -rf $HOME" << "'a;rm -rf $HOME'";
        QTest::newRow("empty") << "" << "''";
    }

    void argumentsQuotedForAShell()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(BoardLog::shellQuoted(argument), quoted);
        // What a shell makes of it is the argument again.
        QProcess shell;
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + quoted});
        QVERIFY(shell.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), argument);
    }
};

QTEST_GUILESS_MAIN(TestBoardLog)
#include "tst_board_log.moc"
