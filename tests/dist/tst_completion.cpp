/*
 * Asks a real bash what it would offer for a half-typed vmisp-cli command line and compares the
 * answer with an exact list. The tests go through complete(), which sources the completion script
 * in a fresh bash, sets the variables bash would set on a Tab, calls the completion function and
 * reads back COMPREPLY. No state passes from one question to the next except the temporary runtime
 * directory, which each bash gets as XDG_RUNTIME_DIR. The port test must put its registration in
 * that directory before it asks.
 */
#include "sim/VirtualPortRegistry.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The bash completion of vmisp-cli, asked as bash asks it: the words typed so
// far, the last one being completed.
class TestCompletion : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so its path stays good for each bash started. ports()
    // checks that it could be created.
    QTemporaryDir runtime;

    // Returns one entry per offered line, in the order bash gave them. The words go into the
    // script inside single quotes, so no word may hold a single quote itself.
    QStringList complete(const QStringList &words)
    {
        // The quotes keep an empty last word as an element of its own: without them the word after
        // "ob " would vanish from COMP_WORDS.
        QStringList quoted;
        for (const QString &w : words)
            quoted << "'" + w + "'";
        // Element 0 of COMP_WORDS is the program, so the last typed word has the index
        // words.size(). For {"ob", ""} the array has three elements and COMP_CWORD is 2.
        const QString script = QStringLiteral("source '%1'; COMP_WORDS=('%2' %3); COMP_CWORD=%4; _vmisp_cli; "
                                              "printf '%s\\n' \"${COMPREPLY[@]}\"")
                                   .arg(COMPLETION_SCRIPT, VMISP_CLI_BINARY, quoted.join(' '))
                                   .arg(words.size());
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        bash.setProcessEnvironment(env);
        bash.start("bash", {"--norc", "--noprofile", "-c", script});
        // False on a timeout and also when bash could not be started. The returned text equals no
        // expected list, so the comparison fails and shows it.
        if (!bash.waitForFinished(60000))
            return {"(bash did not finish)"};
        // With no offers printf still prints one blank line; skipping empty parts turns that into
        // an empty list.
        return QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void words_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("command w") << QStringList{"w"} << QStringList{"write"};
        QTest::newRow("every command") << QStringList{""}
                                       << QStringList{"ports", "info", "write", "verify", "read", "erase", "ob", "go", "monitor"};
        QTest::newRow("verify options") << QStringList{"-c", "VM32C100", "verify", "app.hex", "--a"}
                                        << QStringList{"--address"};
        // The values 9600 and VM32C100 must be passed over as belonging to their options, or one
        // of them would be taken for the command.
        QTest::newRow("command after link options") << QStringList{"-b", "9600", "-c", "VM32C100", "e"}
                                                    << QStringList{"erase"};
        QTest::newRow("models") << QStringList{"-c", "VM32D"} << QStringList{"VM32D400"};
        QTest::newRow("long options") << QStringList{"--e"} << QStringList{"--exit-seq"};
        QTest::newRow("write options") << QStringList{"-c", "VM32C100", "write", "--f"} << QStringList{"--format"};
        QTest::newRow("formats") << QStringList{"write", "app.bin", "--format", ""} << QStringList{"hex", "bin", "elf", "srec"};
        QTest::newRow("widths") << QStringList{"read", "0", "16", "--width", ""} << QStringList{"8", "16", "32"};
        QTest::newRow("erase") << QStringList{"erase", "--a"} << QStringList{"--all"};
        QTest::newRow("monitor options") << QStringList{"-p", "/dev/ttyUSB0", "monitor", "--t"}
                                         << QStringList{"--timestamps"};
        QTest::newRow("monitor line endings") << QStringList{"monitor", "--eol", "c"} << QStringList{"cr", "crlf"};
        QTest::newRow("go into the monitor") << QStringList{"go", "0x08000000", "--mo"}
                                             << QStringList{"--monitor", "--monitor-baud"};
        QTest::newRow("ob verbs") << QStringList{"ob", ""} << QStringList{"show", "set", "--help"};
        QTest::newRow("ob show") << QStringList{"ob", "show", "--"} << QStringList{"--json"};
        QTest::newRow("progress form") << QStringList{"--progress", ""} << QStringList{"json"};
        QTest::newRow("command after --progress") << QStringList{"--progress", "json", "-c", "VM32C100", "wr"}
                                                  << QStringList{"write"};
        QTest::newRow("serial forms, not file names") << QStringList{"write", "app.bin", "--serial-format", ""}
                                                      << QStringList{"u32le", "u32be", "ascii:"};
        QTest::newRow("the file's settings turned off") << QStringList{"write", "app.hex", "--no-"}
                                                        << QStringList{"--no-verify", "--no-erase", "--no-skip-unchanged"};
        QTest::newRow("usb ids are not a command") << QStringList{"--usb", "4e3b:3509", "-c", "VM32D400", "i"}
                                                   << QStringList{"info"};
    }

    // The lists are compared element by element, so the order of the offers counts as well as
    // their number.
    void words()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, offered);
        QCOMPARE(complete(typed), offered);
    }

    // Port names come from `vmisp-cli ports`, running virtual chips included.
    void ports()
    {
        QVERIFY(runtime.isValid());
        const QString fakePort = runtime.filePath("vm32-port");
        QFile port(fakePort);
        QVERIFY(port.open(QIODevice::WriteOnly));
        // complete() sets the variable for its bash only. The registration is made in this
        // process, so it needs the same directory here, before add() is called.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        const QString registration = VirtualPortRegistry::add(fakePort, "VM32C100");
        QVERIFY(!registration.isEmpty());
        const QStringList offered = complete({"-p", runtime.path() + "/vm32"});
        // Removed before the comparison, because a failing QCOMPARE leaves the function at once
        // and would skip the removal.
        QFile::remove(registration);
        QCOMPARE(offered, QStringList{fakePort});
    }

    // write and verify offer firmware files of every format, in any case, and folders.
    void firmwareFiles()
    {
        QTemporaryDir files;
        for (const char *name : {"app.hex", "APP.BIN", "app.elf", "keil.axf", "app.S19", "app.srec", "notes.txt"}) {
            QFile f(files.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(files.path()).mkdir("sub"));
        // The trailing slash asks for what the folder holds. notes.txt is there to be left out.
        QStringList offered = complete({"write", files.path() + "/"});
        // Both lists are sorted, so this test does not depend on the order in which the shell
        // lists a folder.
        offered.sort();
        QStringList expected;
        for (const char *name : {"APP.BIN", "app.S19", "app.elf", "app.hex", "app.srec", "keil.axf", "sub"})
            expected << files.filePath(QLatin1String(name));
        expected.sort();
        QCOMPARE(offered, expected);
    }
};

QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_completion.moc"
