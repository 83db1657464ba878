#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
