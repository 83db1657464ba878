#include "cli/BoardLog.h"

#include <QFile>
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
            QCOMPARE(words.size(), 4); // [time] tN line M
            const int t = words.at(1).mid(1).toInt();
            QVERIFY(t >= 0 && t < threads);
            QCOMPARE(words.at(3).toInt(), next[size_t(t)]++);
        }
    }
};

QTEST_GUILESS_MAIN(TestBoardLog)
#include "tst_board_log.moc"
