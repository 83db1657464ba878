#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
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
        env.insert("XDG_STATE_HOME", dir.filePath("state"));
        return env;
    }

    void startVmisp(QProcess &process, const QStringList &arguments = {}, const QString &folder = {})
    {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(folder.isEmpty() ? dir.path() : folder);
        process.start(QStringLiteral(VMISP_BINARY), arguments);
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

    // A later start given a file (a double-click on it) hands the file to the
    // running window, which takes it as a drop: a firmware file onto its
    // download page, anything else refused in its log. The path is the later
    // start's own, relative to where it was started.
    void fileHandedToRunningWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("taken");
        QTest::newRow("firmware") << "app.hex" << "" << true;
        QTest::newRow("not firmware") << "notes.txt" << "文件类型不支持" << false;
    }

    void fileHandedToRunningWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, said);
        QFETCH(bool, taken);
        const QString folder = dir.filePath(QStringLiteral("固件 %1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(":00000001FF\n");
        file.close();
        const int starts = log().count("程序运行开始");
        QProcess first;
        startVmisp(first);
        QTRY_VERIFY_WITH_TIMEOUT(log().count("程序运行开始") == starts + 1, 30000);

        QProcess second;
        startVmisp(second, {name}, folder);
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        const QString handed = QStringLiteral("另一次启动交来固件文件：") + folder + '/' + name;
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(handed), 30000);
        // The download page remembers the folder of a file it took.
        const auto remembered = [&] {
            return QSettings(dir.filePath("state/vmisp/state.ini"), QSettings::IniFormat)
                       .value("Window/FirmwareFolder").toString();
        };
        if (taken)
            QTRY_COMPARE_WITH_TIMEOUT(remembered(), folder, 30000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(log().contains(said), 30000);
        QVERIFY(remembered() != folder || taken);
        QCOMPARE(log().count("程序运行开始"), starts + 1);
        first.terminate();
        QVERIFY(first.waitForFinished(30000));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
