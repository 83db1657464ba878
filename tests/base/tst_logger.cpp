/*
 * Tests the log file from the outside: messages go through Qt's logging calls and the installed
 * qtMessageHandler, and the tests then read the file back. Each case first writes the level with
 * setLevel(), then calls initLogger(), logs, and compares either the raw bytes or the texts that
 * messages() cuts out. init() and cleanup() give every case its own working directory, whereas the
 * message handler stays installed for the whole run. Further cases cover rotation, the choice of
 * folder and logging after dropLoggers().
 */
#include "base/Config.h"
#include "base/Logger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>


// The logger writes ./vmisp.log relative to the working directory; each case
// runs in a fresh temporary directory.
class TestLogger : public QObject {
    Q_OBJECT

private:
    // Created in init() and deleted in cleanup(), so that each data row gets an empty folder.
    QTemporaryDir *workDir = nullptr;
    QString originalDir;
    QtMessageHandler previousHandler = nullptr;

    // A null level leaves an empty configuration file, which stands for a missing setting. The
    // file is not in the temporary folder and outlives a case, so each case has to set its level
    // anew.
    static void setLevel(const QByteArray &level)
    {
        QFile file(configFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (!level.isNull())
            file.write("[Log]\nLevel=" + level + "\n");
    }

    // A missing file and an empty one both give an empty array.
    static QByteArray logContent(const QString &path = QStringLiteral("vmisp.log"))
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    // The message part of every line, in order.
    static QStringList messages(const QByteArray &content)
    {
        QStringList result;
        // The text starts 10 characters after the first "] [": 3 for that mark, 5 for the padded
        // level name, 2 for "] ". With "] [ info] abc" this leaves "abc". A later "] [" inside the
        // message does no harm, as the first match is used.
        for (const QString &line : QString::fromUtf8(content).split("\r\n", Qt::SkipEmptyParts))
            result << line.mid(line.indexOf("] [") + 10);
        return result;
    }

private slots:
    void initTestCase()
    {
        originalDir = QDir::currentPath();
        // The handler that was active before is kept so that cleanupTestCase() can put it back.
        previousHandler = qInstallMessageHandler(qtMessageHandler);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(previousHandler);
        QFile::remove(configFilePath());
    }

    void init()
    {
        workDir = new QTemporaryDir;
        QVERIFY(workDir->isValid());
        QVERIFY(QDir::setCurrent(workDir->path()));
    }

    void cleanup()
    {
        // The order matters: the loggers are dropped first, then the process leaves the folder,
        // and only then does deleting the QTemporaryDir remove it.
        dropLoggers();
        QDir::setCurrent(originalDir);
        delete workDir;
        workDir = nullptr;
    }

    void lineFormat()
    {
        setLevel(QByteArray());
        initLogger();
        qInfo() << "正在获取设备ID";
        qCritical() << QStringLiteral("设备未连接，请先连接设备");
        // The file is read while the logger is still open, so a line has to reach the file without
        // waiting for dropLoggers().
        const QByteArray content = logContent();
        static const QRegularExpression line(
            QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] "
                           "\\[ info\\] 正在获取设备ID\r\n"
                           "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] "
                           "\\[error\\] 设备未连接，请先连接设备\r\n$"));
        // Matching the whole content fixes the time stamp with milliseconds, the level padded to
        // five characters and the CRLF line ends, and rules out extra lines.
        QVERIFY2(line.match(QString::fromUtf8(content)).hasMatch(), content.constData());
        QCOMPARE(logFilePath(), QStringLiteral("./vmisp.log"));
    }

    void messageText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        // QDebug puts quotes around a QString; here they are the first and last characters of the
        // message, and both are removed.
        QTest::newRow("one string value loses both quotes") << 0 << "设备未连接，请先连接设备";
        // Only a quote at the very start or end is removed. Here the text starts with 发, so the
        // quote before 02FD stays while the closing one goes.
        QTest::newRow("trailing quoted value keeps its opening quote")
            << 1 << "发送数据（长度： 2 ）： \"02FD";
        // QDebug escapes inner quotes with a backslash; the outer pair is removed, the escapes
        // stay in the log.
        QTest::newRow("inner quote escaped") << 2 << "a \\\"quoted\\\" word";
        QTest::newRow("printf style") << 3 << "已有实例运行";
        QTest::newRow("lone quote at the start only") << 4 << "abc";
        QTest::newRow("lone quote at the end only") << 5 << "abc";
    }

    void messageText()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        // Case 1 logs through qDebug(), which the default level would drop.
        setLevel("DEBUG");
        initLogger();
        // The row carries a number because the streaming itself, with the quotes and spaces QDebug
        // adds, is part of what is tested.
        switch (kind) {
        case 0: qInfo() << QStringLiteral("设备未连接，请先连接设备"); break;
        case 1: qDebug() << "发送数据（长度：" << 2 << "）：" << QByteArray("02FD"); break;
        case 2: qInfo() << QStringLiteral("a \"quoted\" word"); break;
        case 3: qInfo("已有实例运行"); break;
        case 4: qInfo("\"abc"); break;
        case 5: qInfo("abc\""); break;
        }
        QCOMPARE(messages(logContent()), QStringList{expected});
    }

    void levels_data()
    {
        QTest::addColumn<QByteArray>("level");
        QTest::addColumn<QStringList>("expected");
        const QStringList withDebug{"d", "i", "c"};
        const QStringList withoutDebug{"i", "c"};
        // No setting behaves like INFO.
        QTest::newRow("missing") << QByteArray() << withoutDebug;
        QTest::newRow("INFO") << QByteArray("INFO") << withoutDebug;
        QTest::newRow("DEBUG") << QByteArray("DEBUG") << withDebug;
        QTest::newRow("debug lower case") << QByteArray("debug") << withDebug;
        QTest::newRow("Debug") << QByteArray("Debug") << withDebug;
    }

    // Warnings never reach the file; debug lines only at debug level.
    void levels()
    {
        QFETCH(QByteArray, level);
        QFETCH(QStringList, expected);
        setLevel(level);
        initLogger();
        // One letter per severity makes the filtered list easy to read: at DEBUG the expected
        // result is d, i, c, without w.
        qDebug() << "d";
        qInfo() << "i";
        qWarning() << "w";
        qCritical() << "c";
        QCOMPARE(messages(logContent()), expected);
    }

    void appendsToExistingFile()
    {
        setLevel(QByteArray());
        {
            // The inner block closes the file before the logger opens it.
            QFile file("vmisp.log");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier line\r\n");
        }
        initLogger();
        qInfo() << "later";
        QVERIFY(logContent().startsWith("earlier line\r\n"));
        QCOMPARE(messages(logContent()).last(), QStringLiteral("later"));
    }

    void rotationKeepsFourFiles()
    {
        setLevel(QByteArray());
        initLogger();
        const QString chunk(100 * 1024, QLatin1Char('x'));
        // About 13 MiB: three rotations, so the oldest file has been dropped once.
        for (int i = 0; i < 160; ++i)
            qInfo() << chunk;
        qInfo() << "last line";
        QStringList files = QDir().entryList({"vmisp*"}, QDir::Files, QDir::Name);
        // By name, the digit in "vmisp.1.log" sorts before the letter in "vmisp.log", so the
        // current file comes last.
        QCOMPARE(files, (QStringList{"vmisp.1.log", "vmisp.2.log", "vmisp.3.log", "vmisp.log"}));
        for (const QString &name : files)
            QVERIFY2(QFileInfo(name).size() <= qint64(kLogMaxFileSize), qPrintable(name));
        // The newest line is in the file without a number; the numbered ones hold older output.
        QCOMPARE(messages(logContent()).last(), QStringLiteral("last line"));
    }

    // Where the log goes when the working directory is no place for it: a
    // folder where nothing can be created, or the home folder (a start from
    // the desktop menu). The per-user state folder takes it; without that the
    // program still runs.
    void logLocation_data()
    {
        QTest::addColumn<QString>("workingDir");
        QTest::addColumn<bool>("stateDirUsable");
        QTest::newRow("unwritable: the state folder") << "gone" << true;
        QTest::newRow("unwritable: no file log") << "gone" << false;
        QTest::newRow("home folder: the state folder") << "home" << true;
        QTest::newRow("any other folder: the folder itself") << "work" << true;
    }

    void logLocation()
    {
        QFETCH(QString, workingDir);
        QFETCH(bool, stateDirUsable);
        setLevel(QByteArray());
        QTemporaryDir stateHome, home;
        const QByteArray oldStateHome = qgetenv("XDG_STATE_HOME"), oldHome = qgetenv("HOME");
        // No folder can be created under /proc, not even by root, so this makes the state folder
        // unusable.
        qputenv("XDG_STATE_HOME", stateDirUsable ? stateHome.path().toUtf8() : QByteArray("/proc/none"));
        qputenv("HOME", home.path().toUtf8());
        if (workingDir == "gone") {
            // A removed working directory refuses new files even to root.
            const QString gone = workDir->path() + "/gone";
            // The folder has to exist to be entered; removing it afterwards leaves the process in
            // a directory that is gone.
            QVERIFY(QDir().mkdir(gone));
            QVERIFY(QDir::setCurrent(gone));
            QVERIFY(QDir().rmdir(gone));
        } else if (workingDir == "home") {
            QVERIFY(QDir::setCurrent(home.path()));
        }

        initLogger();
        qInfo() << "still running";
        // The variables are restored before the checks, since a failing check returns at once and
        // would leave the changed values to later cases.
        qputenv("XDG_STATE_HOME", oldStateHome);
        qputenv("HOME", oldHome);

        if (workingDir == "work") {
            QCOMPARE(logFilePath(), QString::fromLatin1(kLogFileName));
            QCOMPARE(messages(logContent()), QStringList{"still running"});
        } else if (stateDirUsable) {
            QCOMPARE(logFilePath(), stateHome.path() + "/vmisp/vmisp.log");
            QCOMPARE(messages(logContent(logFilePath())), QStringList{"still running"});
            // Nothing may be left behind in the home folder itself.
            QVERIFY(!QFile::exists(home.filePath("vmisp.log")));
        } else {
            // An empty path reports that there is no log file; the message logged above shows that
            // logging is still possible then.
            QVERIFY(logFilePath().isEmpty());
        }
    }

    void droppedLoggerIsSilent()
    {
        setLevel(QByteArray());
        initLogger();
        dropLoggers();
        qInfo() << "after drop"; // must not crash
        // The message must not reach the file either.
        QCOMPARE(logContent(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
