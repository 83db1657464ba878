#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

// Runs the real program twice in one working directory. TMPDIR is private to
// the test, so the guard's lock and socket cannot meet a vmisp the user runs.
class TestSingleInstance : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", dir.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    void startVmisp(QProcess &process)
    {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(VMISP_BINARY), QStringList());
        QVERIFY(process.waitForStarted(20000));
    }

    QString log() const
    {
        QFile file(dir.filePath("vmisp.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void secondInstanceHandsOverAndExits()
    {
        QVERIFY(dir.isValid());
        QProcess first;
        startVmisp(first);
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("程序运行开始"), 30000);

        QProcess second;
        QElapsedTimer clock;
        clock.start();
        startVmisp(second);
        QVERIFY(second.waitForFinished(30000));
        qInfo("second instance ended after %lld ms", clock.elapsed());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        const QString text = log();
        QCOMPARE(text.count("已有实例运行"), 1);
        QCOMPARE(text.count("程序运行开始"), 1); // the second one built no window
        QCOMPARE(first.state(), QProcess::Running);

        first.terminate();
        QVERIFY(first.waitForFinished(30000));
    }

    // A lock left by a process that died is taken over by the next start.
    void staleLockIsTakenOver()
    {
        QProcess crashed;
        startVmisp(crashed);
        QTRY_VERIFY_WITH_TIMEOUT(log().count("程序运行开始") == 2, 30000);
        crashed.kill();
        QVERIFY(crashed.waitForFinished(30000));

        QProcess next;
        startVmisp(next);
        QTRY_VERIFY_WITH_TIMEOUT(log().count("程序运行开始") == 3, 30000);
        QCOMPARE(log().count("已有实例运行"), 1);
        next.terminate();
        QVERIFY(next.waitForFinished(30000));
    }

    // A lock under another user's name does not concern this user; a lock of
    // this user that nobody answers for is reported on stderr and in the log.
    void locksNobodyAnswersFor()
    {
        const QString stem = QStringLiteral("vmisp-_5B1E9A3C-7D42-4C8F-A913-2E6F0B7D4C15_-");
        QLockFile otherUser(dir.filePath(stem + QString::number(getuid() + 1) + ".lock"));
        QVERIFY(otherUser.tryLock(0));
        QProcess started;
        startVmisp(started);
        QTRY_VERIFY_WITH_TIMEOUT(log().count("程序运行开始") == 4, 30000);
        started.terminate();
        QVERIFY(started.waitForFinished(30000));

        // Held by this live test process, which serves no socket.
        QLockFile mine(dir.filePath(stem + QString::number(getuid()) + ".lock"));
        QVERIFY(mine.tryLock(0));
        QProcess refused;
        startVmisp(refused);
        QVERIFY(refused.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(refused.readAllStandardError());
        QVERIFY2(err.contains("没有实例应答") && err.contains(dir.filePath(stem + QString::number(getuid()) + ".lock")), qPrintable(err));
        QVERIFY(log().contains("单实例锁已被占用，但没有实例应答"));
        QCOMPARE(log().count("程序运行开始"), 4);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
