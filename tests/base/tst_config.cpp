/*
 * Checks the configuration readers by writing an ini text to the place configFilePath() names,
 * running a reader and comparing its result as one string. Most cases are table rows of ini text,
 * reader group and expected text, and read() turns each group's struct or value into that text.
 * The rows share one file on disk, so cleanup() removes it after each row, and a row without ini
 * text relies on that. Further tests pin the warnings logged for odd values, that reading leaves
 * the file alone, and the order of folders in which it is looked for.
 */
#include "../common/ConfigFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Readers against a configure.ini written beside this test binary.
class TestConfig : public QObject {
    Q_OBJECT

private:
    // QVERIFY returns from this helper alone: a failed write marks the test as failed, but the
    // calling test function still runs on to its next line.
    static void writeIni(const QByteArray &content) { QVERIFY(writeConfigFile(content)); }

    // One text per reader group, so a table row can name what it looks at.
    static QString read(const QString &group)
    {
        // Booleans show as one digit, so several of them can stand side by side, as in "110:".
        const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
        if (group == "names") {
            // Starts with an entry that no ini text contains. A reader that added to the list, or
            // left it alone without a file, would show "stale" in the result.
            QStringList names{QStringLiteral("stale")};
            loadChipTypeConfig(names);
            return names.join('|');
        }
        if (group == "serial") {
            SerialConfig c;
            loadSerialConfig(c);
            // Values within a list are joined by '|' and the four lists by ';', so
            // "1|2;8;Even|None;9600|115200" is two stop bits, one data width, two parities and two
            // baud rates. Four empty lists leave just the separators, ";;;".
            return QStringList{c.stopBitList.join('|'), c.dataBitList.join('|'),
                               c.parityList.join('|'), c.baudRateList.join('|')}
                .join(';');
        }
        if (group == "app") {
            AppProgramConfig c;
            loadAppProgramConfig(c);
            // Three flags, a colon, then the address text: "000:0x08000000" means every flag is
            // off and the address is unchanged, with its prefix and leading zeros.
            return flag(c.skipFlashErase) + flag(c.programVerify) + flag(c.programRun) + ':'
                   + c.startAddrText;
        }
        if (group == "flash") {
            FlashProgramConfig c;
            loadFlashProgramConfig(c);
            // The address and size are compared as the reader's texts, the width as a number. An
            // empty struct therefore reads "||0|big".
            return QStringLiteral("%1|%2|%3|%4")
                .arg(c.readStartAddrText, c.readSizeText)
                .arg(c.dataWidth)
                .arg(c.bigEndian ? "big" : "little");
        }
        if (group == "ob") {
            bool autoGet = false;
            loadObProgramConfig(autoGet);
            return flag(autoGet);
        }
        if (group == "listen") {
            // A value no row expects: a reader that reported success without setting the period
            // would show up as 12345.
            int period = 12345;
            const bool ok = loadDevListenConfig(period);
            return ok ? QString::number(period) : QStringLiteral("fail");
        }
        if (group == "window") {
            WindowConfig c;
            const bool ok = loadWindowConfig(c);
            // The size is shown on failure too, so a row can tell how far the reader got:
            // "fail:1200x-1" has a width and no height, with -1 for a side that was not set.
            return QStringLiteral("%1:%2x%3").arg(ok ? "ok" : "fail").arg(c.width).arg(c.height);
        }
        if (group == "log")
            return loadLogLevelConfig();
        // A misspelt group in a table row ends here and fails the comparison instead of passing
        // unnoticed.
        return QStringLiteral("unknown group");
    }

private slots:
    // Qt Test calls this after every test function and after every data row. The "missing" rows
    // need it, since a file left by the row before would otherwise be read.
    void cleanup() { QFile::remove(configFilePath()); }

    void path()
    {
        // Holds while no configuration file exists in any searched folder: the path then falls
        // back to the place beside the executable, as the "none" row of lookup() also expects.
        QCOMPARE(configFilePath(), QCoreApplication::applicationDirPath() + "/configure.ini");
    }

    void readers_data()
    {
        // A null array stands for "write no file". readers() tells it apart with isNull(), so
        // QByteArray("") would write an empty file instead.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("expected");

        // No file at all: every reader gives its empty values.
        QTest::newRow("missing names") << QByteArray() << "names" << "";
        QTest::newRow("missing serial") << QByteArray() << "serial" << ";;;";
        QTest::newRow("missing app") << QByteArray() << "app" << "000:";
        QTest::newRow("missing flash") << QByteArray() << "flash" << "||0|big";
        QTest::newRow("missing ob") << QByteArray() << "ob" << "0";
        QTest::newRow("missing listen") << QByteArray() << "listen" << "fail";
        QTest::newRow("missing window") << QByteArray() << "window" << "fail:-1x-1";
        QTest::newRow("missing log") << QByteArray() << "log" << "";

        // Neither sorted nor changed in case: the order in the file is the order of the list.
        QTest::newRow("name list in file order")
            << QByteArray("[ChipType]\nNameList=VM32D400,VM32C100,vm32c200\n") << "names"
            << "VM32D400|VM32C100|vm32c200";
        // QSettings gives a value without a comma as a plain string and one with commas as a
        // string list, so one name and several names are different cases for a reader.
        QTest::newRow("single name is a list of one")
            << QByteArray("[ChipType]\nNameList=VM32C100\n") << "names" << "VM32C100";
        QTest::newRow("serial lists")
            << QByteArray("[Serial]\nStopBit=1,2\nDataBit=8\nParity=Even,None\nBaudrate=9600,115200\n")
            << "serial" << "1|2;8;Even|None;9600|115200";

        QTest::newRow("booleans true") << QByteArray("[AppProgram]\nSkipFlashErase=1\nProgramVerify=true\nProgramRun=yes\n")
                                       << "app" << "111:";
        // The rule goes by what counts as false, so "no", "off" and "2" all read as true.
        QTest::newRow("no and off are true") << QByteArray("[AppProgram]\nSkipFlashErase=no\nProgramVerify=off\nProgramRun=2\n")
                                             << "app" << "111:";
        // The texts that read as false: "0", "false" in upper case as well, and an empty value.
        QTest::newRow("booleans false") << QByteArray("[AppProgram]\nSkipFlashErase=0\nProgramVerify=FALSE\nProgramRun=\n")
                                        << "app" << "000:";
        QTest::newRow("start address as written")
            << QByteArray("[AppProgram]\nStartAddr=0x08000000\n") << "app" << "000:0x08000000";

        QTest::newRow("flash texts and width 16")
            << QByteArray("[FlashProgram]\nStartAddr=0x20000000\nDataSize=600\nDataWidth=16\n")
            << "flash" << "0x20000000|600|16|big";
        // Text that is not a number gives 0, the same width as a missing key, and is not taken for
        // an error by this reader.
        QTest::newRow("width abc reads 0") << QByteArray("[FlashProgram]\nDataWidth=abc\n") << "flash" << "||0|big";
        QTest::newRow("endian LITTLE") << QByteArray("[FlashProgram]\nEndian=LITTLE\n") << "flash" << "||0|little";
        // Only the whole word selects little endian, in upper case too; the short form "le" stays
        // big.
        QTest::newRow("endian le is big") << QByteArray("[FlashProgram]\nEndian=le\n") << "flash" << "||0|big";

        QTest::newRow("ob no is true") << QByteArray("[ObProgram]\nAutoGetObInfo=no\n") << "ob" << "1";
        QTest::newRow("ob FALSE is false") << QByteArray("[ObProgram]\nAutoGetObInfo=FALSE\n") << "ob" << "0";

        QTest::newRow("listen 500") << QByteArray("[DevListen]\nTimeout=500\n") << "listen" << "500";
        // Negative and zero periods are numbers, so the reader accepts them and passes them on
        // unchanged. Only a text that is no number, or a missing key, makes it fail.
        QTest::newRow("listen -1") << QByteArray("[DevListen]\nTimeout=-1\n") << "listen" << "-1";
        QTest::newRow("listen 0") << QByteArray("[DevListen]\nTimeout=0\n") << "listen" << "0";
        QTest::newRow("listen abc") << QByteArray("[DevListen]\nTimeout=abc\n") << "listen" << "fail";

        QTest::newRow("window both") << QByteArray("[Window]\nWidth=1200\nHeight=800\n") << "window" << "ok:1200x800";
        // The reader applies no minimum size; 400x300 comes back as written.
        QTest::newRow("window small") << QByteArray("[Window]\nWidth=400\nHeight=300\n") << "window" << "ok:400x300";
        QTest::newRow("window width only") << QByteArray("[Window]\nWidth=1200\n") << "window" << "fail:1200x-1";
        // The height is not reported without a width: the result is -1x-1 although Height=800 is
        // in the file. With only a width, the row above, the width is kept.
        QTest::newRow("window height only") << QByteArray("[Window]\nHeight=800\n") << "window" << "fail:-1x-1";

        // The level comes back in the case it was written in.
        QTest::newRow("log debug lower case") << QByteArray("[Log]\nLevel=debug\n") << "log" << "debug";
        // The value must be decoded as UTF-8; another decoding would give different characters
        // here.
        QTest::newRow("utf-8 values") << QByteArray("[AppProgram]\nStartAddr=地址\n") << "app" << "000:地址";
    }

    void readers()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, group);
        QFETCH(QString, expected);
        // Null, not empty, is the sign for no file; see the first column of the table.
        if (!ini.isNull())
            writeIni(ini);
        QCOMPARE(read(group), expected);
    }

    // What cannot be meant is left out and said in the log, one line a value;
    // what the readers' rules define (no reads as true, an unknown width as
    // 32) stands, and an unusual text is said too. The file is not touched.
    void valuesThatCannotBeMeant_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("expected");
        // The expected warnings in the order they are logged, each without the "configure.ini："
        // prefix that the test puts in front.
        QTest::addColumn<QStringList>("logged");
        // Two names are dropped with a line each: the empty one between the commas and the second
        // VM32C100. The first VM32C100 keeps its place, which leaves VM32C100|VM32C300.
        QTest::newRow("empty and repeated names")
            << QByteArray("[ChipType]\nNameList=VM32C100,,VM32C300,VM32C100\n") << "names" << "VM32C100|VM32C300"
            << QStringList{"ChipType/NameList的值“”无效", "ChipType/NameList的值“VM32C100”无效"};
        // Bad entries are dropped one by one and the good ones stay in order, so
        // 115200,x,0,-9600,9600 becomes 115200|9600. The lower-case "even" is accepted and kept as
        // written. The lines follow the order stop bits, data bits, parity, baud rate.
        QTest::newRow("serial values no port has")
            << QByteArray("[Serial]\nStopBit=7,1\nDataBit=x,8\nParity=Bogus,even\nBaudrate=115200,x,0,-9600,9600\n")
            << "serial" << "1;8;even;115200|9600"
            << QStringList{"Serial/StopBit的值“7”无效", "Serial/DataBit的值“x”无效", "Serial/Parity的值“Bogus”无效",
                           "Serial/Baudrate的值“x”无效", "Serial/Baudrate的值“0”无效", "Serial/Baudrate的值“-9600”无效"};
        // This text has no [Window] section, yet the test reads that group as well for an "app"
        // row. The single expected line therefore also shows that missing window keys are not
        // warned about.
        QTest::newRow("a boolean that is no boolean")
            << QByteArray("[AppProgram]\nSkipFlashErase=maybe\nProgramVerify=true\nProgramRun=0\n") << "app" << "110:"
            << QStringList{"AppProgram/SkipFlashErase的值“maybe”无法识别，按true读取"};
        // The width is read first and kept, so the failure is told by the height alone.
        QTest::newRow("a size of no pixels")
            << QByteArray("[Window]\nWidth=1200\nHeight=-5\n") << "window" << "fail:1200x-1"
            << QStringList{"Window/Height的值“-5”无效"};
        // A width that fails ends the reading: the valid height of 800 is not taken, and only the
        // width is logged.
        QTest::newRow("a size that is no number")
            << QByteArray("[Window]\nWidth=wide\nHeight=800\n") << "window" << "fail:-1x-1"
            << QStringList{"Window/Width的值“wide”无效"};
        // The reader hands back 12 as it stands; the 32 named in the warning is not put into the
        // struct. The same goes for "le", where big is also the value reported.
        QTest::newRow("width and order as the rules read them")
            << QByteArray("[FlashProgram]\nDataWidth=12\nEndian=le\n") << "flash" << "||12|big"
            << QStringList{"FlashProgram/DataWidth的值“12”无法识别，按32读取", "FlashProgram/Endian的值“le”无法识别，按big读取"};
        QTest::newRow("a listen period that is no number")
            << QByteArray("[DevListen]\nTimeout=soon\n") << "listen" << "fail"
            << QStringList{"DevListen/Timeout的值“soon”无法识别，按1000读取"};
        // Has both an [AppProgram] and a [Window] section because the test reads both for "app"
        // rows; neither may log a warning for ordinary values.
        QTest::newRow("usual values say nothing")
            << QByteArray("[AppProgram]\nSkipFlashErase=FALSE\nProgramVerify=1\nProgramRun=True\n[Window]\nWidth=900\nHeight=650\n")
            << "app" << "011:" << QStringList();
    }

    void valuesThatCannotBeMeant()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, group);
        QFETCH(QString, expected);
        QFETCH(QStringList, logged);
        writeIni(ini);
        // Static because a message handler is a plain function pointer: the lambda may not
        // capture, but it can use a static local. It outlives the row, so it has to be emptied
        // each time.
        static QStringList lines;
        lines.clear();
        // Only warnings are collected. Messages of other types are swallowed while this handler is
        // installed, so it should stay in place no longer than the reads take.
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                lines << text;
        });
        const QString got = read(group);
        // The second read adds its warnings to the same list, while its returned text is ignored.
        if (group == "app")
            read("window");
        // Put back before the first comparison: a failing QCOMPARE returns from the function at
        // once and would leave the collecting handler in place for later tests.
        qInstallMessageHandler(previous);
        QCOMPARE(got, expected);
        // Compared before the loop, so that lines[i] is in range for every expected entry.
        QCOMPARE(lines.size(), logged.size());
        // Only the start of each line is pinned; a line may go on after the expected text.
        for (int i = 0; i < logged.size(); ++i)
            QVERIFY2(lines[i].startsWith("configure.ini：" + logged[i]), qPrintable(lines[i]));
        // The file must hold the same bytes after reading, bad values included: a reader that
        // corrected it or wrote it back would fail here.
        QFile file(configFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), ini);
    }

    // Every read opens the file afresh: an edit shows at the next read.
    void editWhileRunning()
    {
        writeIni("[ObProgram]\nAutoGetObInfo=false\n");
        QCOMPARE(read("ob"), QStringLiteral("0"));
        writeIni("[ObProgram]\nAutoGetObInfo=true\n");
        QCOMPARE(read("ob"), QStringLiteral("1"));
        // Removing the file counts as an edit too: the next read gives the missing-file value, not
        // the last one seen.
        QFile::remove(configFilePath());
        QCOMPARE(read("ob"), QStringLiteral("0"));
    }

    // Reading never creates or changes the file.
    void neverWrites()
    {
        // Depends on cleanup() having removed the file of the test before.
        QVERIFY(!QFile::exists(configFilePath()));
        read("names");
        read("window");
        QVERIFY(!QFile::exists(configFilePath()));
    }

    // Where the file is found: beside the executable first, then the user's
    // XDG folder, then the system folders in order; none means the readers'
    // missing-file values. Each place holds a different chip name.
    void lookup_data()
    {
        QTest::addColumn<QStringList>("present"); // of: beside, home, system1, system2
        QTest::addColumn<QString>("found");
        QTest::newRow("beside the executable wins") << QStringList{"beside", "home", "system1"} << "beside";
        QTest::newRow("user's XDG folder") << QStringList{"home", "system1", "system2"} << "home";
        QTest::newRow("system default") << QStringList{"system1"} << "system1";
        QTest::newRow("second system folder") << QStringList{"system2"} << "system2";
        QTest::newRow("first system folder first") << QStringList{"system1", "system2"} << "system1";
        QTest::newRow("none") << QStringList{} << "";
    }

    void lookup()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, found);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Both variables belong to the whole process, so their values are kept and put back before
        // the comparisons.
        const QByteArray home = qgetenv("XDG_CONFIG_HOME");
        const QByteArray dirs = qgetenv("XDG_CONFIG_DIRS");
        // Has to come before configSearchPaths() and the reader are called, so that they look in
        // the temporary folders and not in those of the user who runs the test.
        qputenv("XDG_CONFIG_HOME", root.filePath("home").toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root.filePath("system1") + ':' + root.filePath("system2")).toUtf8());
        // Maps the short names of the table to full paths. The XDG places have a "vmisp"
        // subfolder, while the place beside the executable is the first search path itself.
        const QMap<QString, QString> places{{"beside", configSearchPaths().first()},
                                            {"home", root.filePath("home/vmisp/configure.ini")},
                                            {"system1", root.filePath("system1/vmisp/configure.ini")},
                                            {"system2", root.filePath("system2/vmisp/configure.ini")}};
        for (const QString &p : present) {
            QVERIFY(QDir().mkpath(QFileInfo(places[p]).path()));
            QFile f(places[p]);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each file names its own place as the chip: if the reader returns "home", the file in
            // the home folder is the one that was read.
            f.write("[ChipType]\nNameList=" + p.toUtf8() + "\n");
        }
        const QString path = configFilePath();
        QStringList names;
        loadChipTypeConfig(names);
        // The file beside the executable is outside the temporary folder, which removes the other
        // files with itself. Like the variables below, it is dealt with before the comparisons,
        // because a failing one returns early.
        QFile::remove(places["beside"]);
        qputenv("XDG_CONFIG_HOME", home);
        qputenv("XDG_CONFIG_DIRS", dirs);
        QCOMPARE(names.join('|'), found);
        // With no file anywhere the path still names a place, the one beside the executable.
        QCOMPARE(path, found.isEmpty() ? places["beside"] : places[found]);
    }
};

// QCoreApplication is enough for these tests, and applicationDirPath() needs an application object
// to exist.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
