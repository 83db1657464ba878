/*
 * Starts the real program as a child process and judges it from outside, by its log, its saved
 * state, its error output and its exit code. The child's environment points its folders into one
 * temporary directory, which all tests share. Most tests poll the log or the state file until an
 * expected entry appears and then kill the program; the others wait for it to end by itself. The
 * test process needs no display of its own.
 */
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The window program as a desktop starts it: the language it comes up in,
// and a firmware file handed over on the command line (Exec=vmisp %f).
class TestProgramStart : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;

    // Empty while the program has not created its log yet, so a polling condition simply stays
    // false until then.
    QString log() const
    {
        QFile file(dir.filePath("vmisp.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Has to match the XDG_STATE_HOME given to the program, which is the "state" folder here.
    QString stateFile() const { return dir.filePath("state/vmisp/state.ini"); }

    // vmisp under `locale`, its own folders, until `done` holds; then it is stopped.
    bool runUntil(const QStringList &args, const QString &locale, const std::function<bool()> &done)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The locale variables of whoever runs the tests would otherwise decide the language. An
        // empty locale argument leaves all four unset.
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
            env.remove(name);
        if (!locale.isEmpty())
            env.insert("LC_ALL", locale);
        env.insert("TMPDIR", dir.path());
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("XDG_STATE_HOME", dir.filePath("state"));
        // Lets the window program run without a display server.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess vmisp;
        vmisp.setProcessEnvironment(env);
        vmisp.setWorkingDirectory(dir.path());
        vmisp.start(QStringLiteral(VMISP_BINARY), args);
        if (!vmisp.waitForStarted(20000))
            return false;
        // The result is kept and the program killed either way, so that no instance is left
        // running for the next test. The kill gives it no chance to save on exit: what a test
        // looks for must already be in the files.
        const bool ok = QTest::qWaitFor(done, 90000);
        vmisp.kill();
        vmisp.waitForFinished(20000);
        return ok;
    }

private slots:
    // Qt Test calls this before every test function and every data row. Without it a line logged
    // in an earlier row would satisfy the next wait at once, and a remembered language would carry
    // over.
    void init()
    {
        QFile::remove(dir.filePath("vmisp.log"));
        QFile::remove(stateFile());
    }

    // The rows fix the precedence: --lang beats the remembered choice, which beats the locale.
    // With C or no locale at all the program comes up in Chinese.
    void language_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("chosen"); // the window's remembered choice
        QTest::addColumn<bool>("english");
        QTest::newRow("C") << "C.UTF-8" << QStringList() << "" << false;
        QTest::newRow("no locale") << "" << QStringList() << "" << false;
        QTest::newRow("en_US") << "en_US.UTF-8" << QStringList() << "" << true;
        QTest::newRow("C, --lang en") << "C.UTF-8" << QStringList{"--lang", "en"} << "" << true;
        QTest::newRow("en_US, chosen zh") << "en_US.UTF-8" << QStringList() << "zh" << false;
        QTest::newRow("C, chosen en") << "C.UTF-8" << QStringList() << "en" << true;
        QTest::newRow("chosen en, --lang zh") << "C.UTF-8" << QStringList{"--lang", "zh"} << "en" << false;
    }

    void language()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, args);
        QFETCH(QString, chosen);
        QFETCH(bool, english);
        if (!chosen.isEmpty()) {
            // The inner block destroys this object, which writes the file, before the program
            // starts and reads it.
            QSettings state(stateFile(), QSettings::IniFormat);
            state.setValue("Window/Language", chosen);
        }
        const QString started = english ? QStringLiteral("program started") : QStringLiteral("程序运行开始");
        const QString scanned = english ? QStringLiteral("Port scan done") : QStringLiteral("串口设备扫描完成");
        // Waits for the later message in the expected language; a program that came up in the
        // other one runs into the timeout, and the log is printed.
        QVERIFY2(runUntil(args, locale, [&] { return log().contains(scanned); }), qPrintable(log()));
        QVERIFY2(log().contains(started), qPrintable(log()));
    }

    // The file lands on the download page and is remembered, as a dropped
    // one, with the options configure.ini gives (verify on, the start address).
    void firmwareFileArgument()
    {
        const QString firmware = QStringLiteral(DEMO_DIR "/firmware/app.elf");
        QVERIFY(runUntil({firmware}, "C.UTF-8", [&] {
            // A new QSettings for each poll, so that what the other process has written meanwhile
            // is picked up.
            return QSettings(stateFile(), QSettings::IniFormat).value("Window/FirmwareFile").toString() == firmware;
        }));
        const QSettings state(stateFile(), QSettings::IniFormat);
        QCOMPARE(state.value("Window/Verify").toString(), QStringLiteral("true"));
        QCOMPARE(state.value("Window/StartAddr").toString(), QStringLiteral("0x08000000"));
    }

    // Another file is refused with the download page's own line.
    void notFirmware()
    {
        QVERIFY(runUntil({QStringLiteral(DEMO_DIR "/../README.md")}, "en_US.UTF-8",
                         [&] { return log().contains("Unsupported file type"); }));
        // Either outcome proves that the file was not remembered: no state file at all, or one
        // without the entry.
        QVERIFY(!QFile::exists(stateFile())
                || QSettings(stateFile(), QSettings::IniFormat).value("Window/FirmwareFile").toString().isEmpty());
    }

    // Without a display the program says so in one line, not with Qt's plugin list.
    void noDisplay_data()
    {
        QTest::addColumn<QString>("display");
        // A null string leaves DISPLAY unset. The second row relies on no X server running as
        // display 97.
        QTest::newRow("none set") << QString();
        QTest::newRow("one that does not answer") << ":97";
    }

    void noDisplay()
    {
        QFETCH(QString, display);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes as well: a value such as "offscreen" from the surroundings would
        // let the program start without a display.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        if (!display.isEmpty())
            env.insert("DISPLAY", display);
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("XDG_STATE_HOME", dir.filePath("state"));
        QProcess vmisp;
        vmisp.setProcessEnvironment(env);
        vmisp.setWorkingDirectory(dir.path());
        vmisp.start(QStringLiteral(VMISP_BINARY), QStringList());
        QVERIFY(vmisp.waitForFinished(60000));
        // Tells an orderly exit from an abort, which is how Qt itself ends a program when no
        // platform plugin can be loaded.
        QCOMPARE(vmisp.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vmisp.exitCode(), 1);
        // Compares the whole error output, so one additional line from Qt fails the test.
        QCOMPARE(QString::fromUtf8(vmisp.readAllStandardError()),
                 QStringLiteral("no display: use vmisp-cli, or set DISPLAY\n"));
    }

    // On a real X server, another client destroys the window (what xdotool
    // windowclose does): the program ends and a new start is not refused.
    void destroyedByAnotherClient()
    {
        const QString xvfb = QStandardPaths::findExecutable("Xvfb");
        const QString xdotool = QStandardPaths::findExecutable("xdotool");
        if (xvfb.isEmpty() || xdotool.isEmpty())
            QSKIP("needs Xvfb and xdotool");
        QProcess server;
        server.setProcessChannelMode(QProcess::SeparateChannels);
        // -displayfd 1: the server says its display number once it listens.
        server.start(xvfb, QStringList{"-displayfd", "1", "-screen", "0", "1400x900x24", "-nolisten", "tcp"});
        QVERIFY(server.waitForStarted(20000));
        QVERIFY(QTest::qWaitFor([&] { return server.canReadLine() || server.waitForReadyRead(100); }, 30000));
        // The server writes only the number: "99" becomes ":99".
        const QString display = QLatin1Char(':') + QString::fromLatin1(server.readLine()).trimmed();
        // A failing QVERIFY returns from the function, so the server is stopped by a guard rather
        // than by code at the end.
        const auto cleanup = qScopeGuard([&] {
            server.terminate();
            server.waitForFinished(20000);
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // An inherited "offscreen" would keep the window off this X server, where xdotool looks
        // for it.
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", display);
        // Selects Chinese, the language of the log lines searched for below.
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("TMPDIR", dir.path());
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("XDG_STATE_HOME", dir.filePath("state"));
        // Runs xdotool to its end and returns what it printed. A failed search gives an empty
        // string, which the check for windows catches.
        const auto xdo = [&](const QStringList &args) {
            QProcess tool;
            tool.setProcessEnvironment(env);
            tool.start(xdotool, args);
            tool.waitForFinished(20000);
            return QString::fromLatin1(tool.readAllStandardOutput());
        };
        // The second round is the proof that the first left nothing behind that blocks a new
        // start.
        for (int start = 0; start < 2; ++start) {
            QProcess vmisp;
            vmisp.setProcessEnvironment(env);
            vmisp.setWorkingDirectory(dir.path());
            vmisp.start(QStringLiteral(VMISP_BINARY), QStringList());
            QVERIFY(vmisp.waitForStarted(20000));
            // The log runs on through both rounds, so the first waits for one scan message and the
            // second for two.
            QVERIFY2(QTest::qWaitFor([&] { return log().count("串口设备扫描完成") > start; }, 60000), qPrintable(log()));
            const QStringList windows =
                xdo({"search", "--onlyvisible", "--pid", QString::number(vmisp.processId())}).split('\n', Qt::SkipEmptyParts);
            QVERIFY2(!windows.isEmpty(), "no window of vmisp found");
            xdo({"windowclose", windows.last()});
            QVERIFY2(vmisp.waitForFinished(30000), "vmisp runs on after its window was destroyed");
            QCOMPARE(vmisp.exitCode(), 0);
        }
        // One message for each round: both ends were noticed as a window closed from outside.
        QCOMPARE(log().count("窗口已被外部关闭"), 2);
        QVERIFY(!log().contains("已有实例运行"));
    }
};

QTEST_GUILESS_MAIN(TestProgramStart)
#include "tst_program_start.moc"
