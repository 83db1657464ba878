#include "../common/Chinese.h"
#include "../common/HexImage.h"
#include "../common/OpenWatch.h"
#include "../common/TempFile.h"
#include "ProcessRun.h"
#include "image/HexFile.h"
#include "sim/PtyAdapter.h"
#include "sim/VirtualPortRegistry.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// vmisp-cli as a user runs it, against the virtual chip.
class TestCli : public QObject {
    Q_OBJECT

private:
    // One folder for the whole test object, not one per test: it serves as runtime folder, log
    // folder and scratch space. Files of earlier tests and rows are still in it, and reports are
    // appended to, so a test that counts lines removes its file first.
    QTemporaryDir dir;
    // The adapter of the current row, replaced by useChip() and dropped by cleanup(). Tests with
    // several boards or a board that comes and goes keep adapters of their own and leave this one
    // alone.
    std::unique_ptr<PtyAdapter> chip;
    // Set by useChip() to the path of the adapter in chip. It changes with the chip, so it must be
    // read after init(), which is too late for the _data functions: Qt Test calls those before
    // init().
    QString port;
    // The locale the tool runs under: C (Chinese, the product as written)
    // unless a test checks the English texts.
    QString locale = QStringLiteral("C.UTF-8");

    // Runs the tool to its end in the test's folder. A test's extra variables win over the
    // defaults, since testEnvironment() inserts them last; an LC_ALL among them also wins over the
    // locale member.
    Run cli(const QStringList &args, const QProcessEnvironment &extra = {})
    {
        // A copy, because extra is const and a locale may have to be added to it.
        QProcessEnvironment env = extra;
        // testEnvironment() sets LC_ALL to C.UTF-8 by itself, so without this line inEnglish()
        // would have no effect on the tool.
        if (!env.contains("LC_ALL"))
            env.insert("LC_ALL", locale);
        return runProcess(QStringLiteral(VMISP_CLI_BINARY), args, dir.path(), env);
    }
    // The texts a test checks are the English ones.
    void inEnglish() { locale = QStringLiteral("en_US.UTF-8"); }
    // For tests that start a QProcess directly with testEnvironment(): they bypass cli(), so the
    // locale member does not reach their child process.
    static QProcessEnvironment englishLocale()
    {
        QProcessEnvironment env;
        env.insert("LC_ALL", "en_US.UTF-8");
        return env;
    }

    // Names the model that init() starts. After useChip() with another model, call onChipAs() with
    // that model instead, unless the mismatch is the point of the test.
    Run onChip(const QStringList &args) { return onChipAs(QStringLiteral("VM32C100"), args); }

    // `count` virtual VM32C100s, each on a port of its own, and the -p options
    // naming them; none when one would not start.
    static std::vector<std::unique_ptr<PtyAdapter>> startBoards(int count, QStringList &portArgs)
    {
        // The caller has to keep the returned vector for as long as the ports are used, since it
        // owns the adapters behind them. An empty vector means a board did not start, which
        // callers detect by comparing the size with the count they asked for.
        std::vector<std::unique_ptr<PtyAdapter>> boards;
        for (int i = 0; i < count; ++i) {
            VirtualChip::Config config;
            config.model = "VM32C100";
            boards.push_back(std::make_unique<PtyAdapter>(config, PtyAdapter::Options{}));
            if (!boards.back()->start())
                return {};
            // Two entries per board, so the path of board i is portArgs[2 * i + 1]: board 0 is at
            // index 1, board 2 at index 5. The multi-board tests rely on this layout to match
            // output lines with boards.
            portArgs << "-p" << QString::fromStdString(boards.back()->portPath());
        }
        // Reached when each board has started; portArgs then holds 2 * count new entries in the
        // order of the vector.
        return boards;
    }
    // Port and model go in front of the command, so args starts with the command and may go on
    // with its options.
    Run onChipAs(const QString &model, const QStringList &args) { return cli(QStringList{"-p", port, "-c", model} + args); }

    // Empty while the file is not there yet (a report a station has still to start).
    static QByteArray fileBytes(const QString &path)
    {
        // A file that cannot be opened and an empty file give the same result. That suits the
        // polling loops, which count line feeds and see 0 until the first record is there, but a
        // test that cares about the difference has to check for the file itself.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // withChip() returns what the lambda returns. A count of 0 after a run shows that the tool did
    // not even begin a handshake, which is how tests tell a refused command line from a failed
    // job.
    long long syncs() { return chip->withChip([](VirtualChip &c) { return c.syncBytesSeen(); }); }

    // Puts a virtual chip of this configuration where the commands go.
    bool useChip(VirtualChip::Config config)
    {
        // Tests take positions and counts from the trace, such as the number of write commands so
        // far, and those are right as long as no early frame has been dropped. The config is taken
        // by value so that this can be set here.
        config.traceLimit = 100000; // some tests count the frames the chip saw
        // The assignment destroys the previous adapter, so a test that calls this again gets a
        // chip with an empty history and erased expectations: fault counters and trace start over.
        chip = std::make_unique<PtyAdapter>(config, PtyAdapter::Options{});
        if (!chip->start())
            return false;
        // Assigned after a successful start; on failure port still names the previous adapter,
        // which is gone by then, so callers wrap the call in QVERIFY.
        port = QString::fromStdString(chip->portPath());
        return true;
    }

private slots:
    // Qt Test calls this before each data row, not once per test function, so faults planted in
    // one row do not reach the next.
    void init()
    {
        // Undoes an inEnglish() of the row before. Without it the Chinese texts would be checked
        // against English output, depending on the order of the tests.
        locale = QStringLiteral("C.UTF-8");
        VirtualChip::Config config;
        config.model = "VM32C100";
        QVERIFY(useChip(config));
    }

    // Runs after a failed row too, so the port of that row is gone before the next one starts. The
    // files in dir stay.
    void cleanup() { chip.reset(); }

    // The language of everything vmisp-cli says: the locale's (C, POSIX and
    // none are Chinese, the product as written), or --lang's. A connect, a
    // verified write with its JSON, and a failure with its hint, each wholly
    // in one language; the codes are the same in both.
    void languageOfTheLocale_data()
    {
        // An empty string sets no variable at all, which is the "unset" row.
        QTest::addColumn<QString>("environment"); // NAME=value pairs, space-separated
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("english");
        // The flag says which language the environment alone must give. German expects English: a
        // locale that is neither Chinese nor C gets the English texts.
        const QList<std::tuple<const char *, const char *, bool>> locales{{"en_US", "LANG=en_US.UTF-8", true},
                                                                         {"de_DE", "LANG=de_DE.UTF-8", true},
                                                                         {"zh_CN", "LANG=zh_CN.UTF-8", false},
                                                                         {"C", "LC_ALL=C", false},
                                                                         {"unset", "", false}};
        for (const auto &[name, environment, english] : locales) {
            // Two rows per locale. The second passes --lang with the language the environment
            // would not choose and flips the expectation, so en_US yields "en_US" (English) and
            // "en_US, --lang zh" (Chinese). The option must win in both directions.
            QTest::newRow(name) << environment << "" << english;
            QTest::newRow(qPrintable(QStringLiteral("%1, --lang %2").arg(name, english ? "zh" : "en")))
                << environment << (english ? "zh" : "en") << !english;
        }
    }

    void languageOfTheLocale()
    {
        QFETCH(QString, environment);
        QFETCH(QString, lang);
        QFETCH(bool, english);
        // Built here and not by cli(), because that would put LC_ALL back and hide the variable
        // under test.
        QProcessEnvironment env = testEnvironment(dir.path());
        // LC_ALL overrides the other locale variables, and testEnvironment() has just set it; the
        // machine running the test may have the rest. Any one left over would decide the language
        // in place of the row's own pair.
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
            env.remove(name);
        // "LANG=de_DE.UTF-8" is split at its first equals sign into the name LANG and the value
        // de_DE.UTF-8; the value runs to the end of the pair. An empty environment gives no pairs
        // and the loop does nothing.
        for (const QString &pair : environment.split(' ', Qt::SkipEmptyParts))
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        const QStringList language = lang.isEmpty() ? QStringList() : QStringList{"--lang", lang};
        // runWithEnvironment() passes the environment on as it is, whereas runProcess() would go
        // through testEnvironment() again.
        const auto run = [&](const QStringList &args) {
            return runWithEnvironment(QStringLiteral(VMISP_CLI_BINARY), QStringList{"-p", port} + language + args, env);
        };
        const Run info = run({"-c", "VM32C100", "info"});
        const Run write = run({"-c", "VM32C100", "write", DEMO_DIR "/blink.hex", "--verify", "--json"});
        // Fails on purpose, on a valid command line: the 60 KB flash ends at 0x0800F000, and
        // 0x0800EF00 plus 0x200 reaches 0x0800F100, 256 bytes too far. That is found out with the
        // chip connected, so the status is 1 and not 2.
        const Run failed = run({"-c", "VM32C100", "read", "0x0800EF00", "0x200", "--json"});
        QCOMPARE(info.exitCode, 0);
        QCOMPARE(write.exitCode, 0);
        QCOMPARE(failed.exitCode, 1);
        const QJsonObject written = QJsonDocument::fromJson(write.out.toUtf8()).object();
        const QJsonObject refused = QJsonDocument::fromJson(failed.out.toUtf8()).object();
        QCOMPARE(refused["code"].toString(), QStringLiteral("out_of_range"));
        // The hint is the last line on stderr. Trimming comes first, since the closing line feed
        // would otherwise make the last section empty.
        const QString hintLine = failed.err.trimmed().section('\n', -1);
        // Both streams of the three runs together, so one forgotten translation in a progress
        // step, a result or a JSON value fails the English rows.
        const QString everything = info.out + info.err + write.out + write.err + failed.out + failed.err;
        if (english) {
            QVERIFY2(!hasChinese(everything), qPrintable(everything));
            QVERIFY2(info.out.contains("Chip model\tVM32C100"), qPrintable(info.out));
            QVERIFY2(info.err.contains("Connected"), qPrintable(info.err));
            QCOMPARE(written["result"].toString(), QStringLiteral("Download succeeded"));
            QVERIFY2(refused["error"].toString().startsWith("Read memory failed"), qPrintable(failed.out));
            QVERIFY2(hintLine.startsWith("hint: the read runs past the end of this chip's flash"), qPrintable(failed.err));
        } else {
            QVERIFY2(info.out.contains(QStringLiteral("芯片型号\tVM32C100")), qPrintable(info.out));
            QVERIFY2(info.err.contains(QStringLiteral("设备连接成功")), qPrintable(info.err));
            QVERIFY2(write.err.contains(QStringLiteral("程序下载完成，正在进行编程校验")), qPrintable(write.err));
            QCOMPARE(written["result"].toString(), QStringLiteral("程序下载成功"));
            QVERIFY2(refused["error"].toString().startsWith(QStringLiteral("读Memory失败")), qPrintable(failed.out));
            QVERIFY2(hintLine.startsWith(QStringLiteral("提示：读取超出了芯片Flash的末尾")), qPrintable(failed.err));
            QVERIFY2(hasChinese(refused["hint"].toString()), qPrintable(failed.out));
        }
        // The JSON carries the hint without the prefix that the console line has. Splitting at the
        // prefix and taking everything from field 1 removes it, since field 0 is the empty text
        // before it.
        QCOMPARE(refused["hint"].toString(), hintLine.section(english ? QStringLiteral("hint: ") : QStringLiteral("提示："), 1));
    }

    void help_data()
    {
        // Each text is a fragment that belongs to that command's own help, so a command that
        // printed another command's page would fail its row.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text");
        QTest::newRow("tool") << QStringList{"--help"} << "ob set NAME=VALUE";
        QTest::newRow("write") << QStringList{"write", "--help"} << "--address";
        QTest::newRow("read") << QStringList{"read", "--help"} << "--endian";
        QTest::newRow("ob") << QStringList{"ob", "--help"} << "SDK_START";
        QTest::newRow("info") << QStringList{"info", "--help"} << "--json";
        QTest::newRow("go") << QStringList{"go", "--help"} << "ADDRESS";
        QTest::newRow("ports") << QStringList{"ports", "--help"} << "virtual chips";
        QTest::newRow("erase") << QStringList{"erase", "--help"} << "mass erase";
        QTest::newRow("verify") << QStringList{"verify", "--help"} << "example: vmisp-cli -p /dev/ttyUSB0 -c VM32C100 verify";
        QTest::newRow("write example") << QStringList{"write", "--help"} << "example: vmisp-cli";
        QTest::newRow("command help after link options") << QStringList{"info", "-c", "VM32C100", "--help"}
                                                         << "usage: vmisp-cli -p PORT -c MODEL info";
    }

    void help()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, text);
        // The fragments are partly English prose, such as "mass erase" and "virtual chips", so the
        // default locale would not match.
        inEnglish();
        // Neither port nor model is added here: help has to work without them.
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(text), qPrintable(r.out));
    }

    // Input errors: a clear message, exit status 2, nothing sent to the chip.
    void inputErrors_data()
    {
        // Rows give the arguments that follow "-p PORT", so each of them would have a working chip
        // to reach if the check under test were skipped.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("bin without address") << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/blink.bin"}
                                             << "a .bin file needs --address";
        QTest::newRow("bad number") << QStringList{"-c", "VM32C100", "read", "12ab", "16"} << "ADDRESS";
        // Several ports are for the jobs that make sense per board.
        QTest::newRow("read on two ports") << QStringList{"-p", "/dev/zero", "-c", "VM32C100", "read", "0", "4"}
                                           << "read runs on one port";
        // No colon, so there is no second number to take as the product ID.
        QTest::newRow("bad adapter ids") << QStringList{"--ports-matching", "12345", "-c", "VM32C100", "info"}
                                         << "--ports-matching takes VID:PID";
        // The third character of the number is the letter O, not a zero. Reading up to the first
        // bad character would give a size of 1.
        QTest::newRow("bad size") << QStringList{"-c", "VM32C100", "read", "0x08000000", "0x1O0"} << "SIZE 0x1O0";
        // Typos that must never become an address.
        QTest::newRow("0x forgotten") << QStringList{"-c", "VM32C100", "read", "08000000", "16"}
                                      << "ADDRESS 08000000: not 0x and 1 to 8 hexadecimal digits, nor a decimal "
                                         "number without a leading zero";
        // No hexadecimal digit follows the prefix. For go a wrong reading would be a jump to some
        // other address.
        QTest::newRow("go to 0xGG") << QStringList{"-c", "VM32C100", "go", "0xGG"} << "ADDRESS 0xGG";
        QTest::newRow("letter inside an address")
            << QStringList{"-c", "VM32C100", "read", "0x080000G0", "8"} << "ADDRESS 0x080000G0";
        // Leading zeros do not excuse the length: the value would be 0x08000000, the start of the
        // flash, but nine digits are more than an address has and point to a slip.
        QTest::newRow("nine hex digits") << QStringList{"-c", "VM32C100", "read", "0x008000000", "8"} << "ADDRESS";
        // 4294967296 is 2 to the 32nd, one more than the largest 32-bit address; cut to 32 bits it
        // would turn into 0.
        QTest::newRow("decimal past 32 bits") << QStringList{"-c", "VM32C100", "read", "4294967296", "8"} << "ADDRESS";
        QTest::newRow("bin address with a typo")
            << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/blink.bin", "--address", "0x0800zz"} << "--address 0x0800zz";
        // 0x0800F000 is the first address after 60 KB of flash (0xF000 bytes), so no byte of the
        // file would fit.
        QTest::newRow("bin address outside the flash")
            << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/blink.bin", "--address", "0x0800F000"} << "Not enough space";
        QTest::newRow("bin address unaligned")
            << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/blink.bin", "--address", "0x08000002"}
            << "Invalid address: not word-aligned";
        QTest::newRow("bin into sram past its end")
            << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/blink.bin", "--address", "0x20000800"} << "Not enough space";
        QTest::newRow("other suffix") << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/../README.md"}
                                      << "say --format hex, bin, elf or srec";
        QTest::newRow("bad format") << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/blink.hex", "--format", "ihex"}
                                    << "--format takes hex, bin, elf or srec";
        // --format overrules the suffix, so the parser meets records of another kind and has to
        // say on which line.
        QTest::newRow("hex read as s-records")
            << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/blink.hex", "--format", "srec"}
            << "blink.hex: Data record malformed, line: 1";
        QTest::newRow("station timeout without a station")
            << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/blink.hex", "--station-timeout", "5"}
            << "--station-timeout goes with --station";
        QTest::newRow("station timeout of zero")
            << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/blink.hex", "--station", "--station-timeout", "0"}
            << "--station-timeout 0: seconds, 1 to 86400";
        QTest::newRow("standard input without a format") << QStringList{"-c", "VM32C100", "write", "-"}
                                                         << "standard input (-) needs --format";
        QTest::newRow("address with an elf file")
            << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/firmware/app.elf", "--address", "0x08000000"}
            << "an ELF file carries its own addresses";
        // The same override for ELF: the suffix .hex would have been accepted, the contents are
        // not an ELF file.
        QTest::newRow("elf that is no elf")
            << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/blink.hex", "--format", "elf"}
            << "blink.hex: Bad ELF file: not an ELF file";
        QTest::newRow("hex check with its line") << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/../README.md",
                                                                "--format", "hex"}
                                                 << "line: 1";
        // Five bits hold at most 0x1F, and 0x25 is 37. Masking it would silently store 0x05.
        QTest::newRow("sdk value past its field") << QStringList{"-c", "VM32C100", "ob", "set", "SDK_START=0x25"}
                                                  << "does not fit its 5-bit field";
        // Checked before the read, so a long read does not end with nowhere to put its bytes.
        QTest::newRow("output into a missing folder")
            << QStringList{"-c", "VM32C100", "read", "0x08000000", "4", "--output", "/nonexistent/dir/x.bin"}
            << "cannot write into /nonexistent/dir";
        QTest::newRow("unknown model") << QStringList{"-c", "VM32X", "info"} << "unknown chip model VM32X";
        QTest::newRow("unknown model in lower case") << QStringList{"-c", "vm32c999", "info"} << "unknown chip model";
        QTest::newRow("no model") << QStringList{"info"} << "--chip";
        QTest::newRow("usb on a serial-only model") << QStringList{"-c", "VM32C100", "--usb", "info"} << "no USB";
        QTest::newRow("unknown row") << QStringList{"-c", "VM32C100", "ob", "set", "FOO=1"} << "not an option row";
        QTest::newRow("bad flag value") << QStringList{"-c", "VM32C100", "ob", "set", "BOR_EN=2"} << "0 or 1";
        // The command line offers four levels for this model, 0 to 3, although a chip can hold a
        // higher one; e500HighBrownOutLevel() covers that side.
        QTest::newRow("level out of range") << QStringList{"-c", "VM32E500", "ob", "set", "BOR_LEV=5"} << "BOR_LEV";
        QTest::newRow("bad sdk text") << QStringList{"-c", "VM32C200", "ob", "set", "SDK_END=zz"} << "SDK_END";
        QTest::newRow("output suffix") << QStringList{"-c", "VM32C100", "read", "0", "4", "--output", "x.txt"}
                                       << "must end in .hex, .bin, .srec, .s37 or .mot";
        QTest::newRow("missing file") << QStringList{"-c", "VM32C100", "write", "/nonexistent.hex"} << "cannot read";
        QTest::newRow("unknown command") << QStringList{"-c", "VM32C100", "flash"} << "unknown command";
        QTest::newRow("erase without range") << QStringList{"-c", "VM32C100", "erase"} << "--all, or ADDRESS and SIZE";
        // Here too the letter O stands where a zero is meant. For an erase the row matters most,
        // since a misread address would take the wrong pages.
        QTest::newRow("erase with a typo") << QStringList{"-c", "VM32C100", "erase", "0x0800O400", "0x400"}
                                           << "ADDRESS 0x0800O400";
        // The start is 256 bytes into a page of 1024, so the size is a whole page but the range
        // touches two pages in part.
        QTest::newRow("erase part of a page") << QStringList{"-c", "VM32C100", "erase", "0x08000100", "0x400"}
                                              << "whole pages";
        QTest::newRow("erase a partial size") << QStringList{"-c", "VM32C100", "erase", "0x08000000", "100"}
                                              << "whole pages";
        // Zero is a multiple of the page size, so a plain remainder check would let it through.
        QTest::newRow("erase nothing") << QStringList{"-c", "VM32C100", "erase", "0x08000000", "0"} << "whole pages";
        // 0x08006C00 plus 0x800 is 0x08007400, while 28 KB of flash end at 0x08007000: the last
        // page of the range does not exist. The limit comes from the model named with -c, before
        // any connect.
        QTest::newRow("erase past the flash") << QStringList{"-c", "VM32C200", "erase", "0x08006C00", "0x800"}
                                              << "at most 28 KB on a VM32C200";
        QTest::newRow("erase sram") << QStringList{"-c", "VM32C100", "erase", "0x20000000", "0x400"} << "not in the flash";
        // The message has to quote the misspelt step, because a sequence can have many of them.
        QTest::newRow("boot sequence typo") << QStringList{"--boot-seq", "dtr=1,wiat=100", "-c", "VM32C100", "info"}
                                            << "\"wiat=100\"";
        QTest::newRow("exit sequence level") << QStringList{"--exit-seq", "rts=2", "-c", "VM32C100", "go", "0x08000000"}
                                             << "0 or 1";
        QTest::newRow("sequence over usb") << QStringList{"--usb", "--boot-seq", "dtr=1", "-c", "VM32D400", "info"}
                                           << "USB has none";
        // Raw bytes and a JSON object on one stream could not be told apart by a reader.
        QTest::newRow("json and raw stdout")
            << QStringList{"-c", "VM32C100", "read", "0x08000000", "4", "--output", "-", "--json"} << "both want stdout";
        QTest::newRow("ports with an argument") << QStringList{"ports", "--all"} << "only --json";
        // Options after the command are read, and checked, as before it.
        QTest::newRow("model after the command") << QStringList{"info", "-c", "VM32X999"} << "unknown chip model VM32X999";
        QTest::newRow("erase: --all and a range") << QStringList{"-c", "VM32C100", "erase", "--all", "0x08000000", "0x400"}
                                                  << "not both";

        // Files and targets that would do something other than meant.
        const QString cut = writeFileIn(dir, "cut.hex", ":020000040800F2\n:0400000001020304F2\n");
        // Both records are valid, an upper address and the end record, so the complaint can only
        // be about the missing data.
        const QString onlyAddress = writeFileIn(dir, "only-address.hex", ":020000040800F2\n:00000001FF\n");
        // Made while the table is built; dir is a member and exists by then. An empty image has to
        // be refused, or a write would report success for nothing.
        const QString empty = writeFileIn(dir, "empty.bin", QByteArray());
        // The suffix .bin is on the list of accepted ones, so the last row gets past the suffix
        // check and has to be caught as a folder.
        QDir(dir.path()).mkdir("folder.bin");
        QTest::newRow("address with a HEX file")
            << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/blink.hex", "--address", "0x08004000"}
            << "a HEX file carries its own addresses";
        // This file also lacks its end record, yet the row expects the complaint about the
        // address: the conflict between options is reported first.
        QTest::newRow("address with --format hex")
            << QStringList{"-c", "VM32C100", "write", cut, "--format", "hex", "--address", "0x08004000"}
            << "a HEX file carries its own addresses";
        // Each record's checksum is right (for the data record 04+01+02+03+04 is 0x0E, and 0xF2
        // completes it to 0x100), so the missing end record is the one thing left to find. Without
        // that check a file cut short in a copy would be flashed as if it were whole.
        QTest::newRow("HEX without its end record")
            << QStringList{"-c", "VM32C100", "write", cut} << "The file has no end record, line: 2";
        QTest::newRow("HEX without data") << QStringList{"-c", "VM32C100", "write", onlyAddress} << "holds no data";
        QTest::newRow("empty BIN") << QStringList{"-c", "VM32C100", "write", empty, "--address", "0x08000000"}
                                   << "holds no data";
        QTest::newRow("read nothing") << QStringList{"-c", "VM32C100", "read", "0x08000000", "0"} << "SIZE 0";
        QTest::newRow("report into a folder")
            << QStringList{"-c", "VM32C100", "write", DEMO_DIR "/blink.hex", "--report", dir.path()} << "--report: cannot append";
        QTest::newRow("output into a folder")
            << QStringList{"-c", "VM32C100", "read", "0x08000000", "4", "--output", dir.filePath("folder.bin")}
            << "is a folder";
    }

    void inputErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        inEnglish();
        // Has to exist before the tool runs, since it counts opens from then on. watching() is
        // verified first: a watch that failed to start would count 0 and make the last check pass
        // for nothing.
        OpenWatch watch(port);
        QVERIFY(watch.watching());
        const Run r = cli(QStringList{"-p", port} + args);
        // 2 stands for a refused command line and 1 for a job that failed; scripts can tell them
        // apart, so the difference is checked throughout these tests.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // No handshake was tried. The next check is stricter: a port that was opened and closed
        // again without a byte sent would pass this one.
        QCOMPARE(syncs(), 0LL);
        QCOMPARE(watch.opens(), 0); // refused before the port was touched
    }

    void portThatIsNoSerialPort_data()
    {
        // The column has the name of the member port; the test function's local copy hides the
        // member, so the chip started by init() is not involved.
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "/dev/vm32-nothing" << "no such port";
        QTest::newRow("/dev/null") << "/dev/null" << "is not a serial port";
        // These rows name things that exist and could be opened. Being able to open a path is not
        // enough, it has to be a serial port.
        QTest::newRow("regular file") << DEMO_DIR "/blink.hex" << "is not a serial port";
        QTest::newRow("directory") << DEMO_DIR << "is not a serial port";
        // A network address is taken apart before it is used: the first form lacks the TCP port,
        // the second has a path after it.
        QTest::newRow("network port without its TCP port") << "socket://127.0.0.1" << "needs a host and a TCP port";
        QTest::newRow("network port with a path") << "rfc2217://127.0.0.1:2000/dev/ttyUSB0" << "and nothing else";
        QTest::newRow("another scheme") << "telnet://127.0.0.1:23" << "no such port";
    }

    void portThatIsNoSerialPort()
    {
        QFETCH(QString, port);
        QFETCH(QString, message);
        inEnglish();
        const Run r = cli({"-p", port, "-c", "VM32C100", "info"});
        // The status of a refused command line, not of a failed connection, though all the
        // arguments but the port are valid.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    // What passes the strict checks still works: 0X, decimal, lsusb's form, --format.
    void acceptedForms_data()
    {
        QTest::addColumn<QStringList>("args");
        // An upper-case X in the prefix is accepted for the address and for the size.
        QTest::newRow("0X prefix") << QStringList{"read", "0X08000000", "0X10"};
        // 134217728 is 0x08000000 in decimal, the start of the flash, so the row reads the same 16
        // bytes as the one above.
        QTest::newRow("decimal") << QStringList{"read", "134217728", "16"};
        QTest::newRow("format bin for another name")
            << QStringList{"write", DEMO_DIR "/blink.bin", "--format", "bin", "--address", "0x08000000"};
    }

    void acceptedForms()
    {
        QFETCH(QStringList, args);
        // The status is all that is checked; what a read returns is the business of readTable()
        // and writeAndReadBack().
        const Run r = onChip(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    }

    void usbIdentifierForms_data()
    {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<int>("exitCode");
        // Without a prefix the four digits are hexadecimal, as lsusb prints them. For 3509 that
        // matters: taken as decimal it would be 0x0DB5, another device.
        QTest::newRow("lsusb form") << "4e3b:3509" << 0;
        QTest::newRow("0x form") << "0x4E3B:0x3509" << 0;
        // The same pair once more: 0x4E3B is 20027 and 0x3509 is 13577.
        QTest::newRow("decimal") << "20027:13577" << 0;
        // The product ID contains the letter o. The last row has a number of 17 bits where 16 are
        // allowed; both are refused as input, before the bus is searched.
        QTest::newRow("typo") << "4e3b:35o9" << 2;
        QTest::newRow("too large") << "0x14E3B:0x3509" << 2;
    }

    void usbIdentifierForms()
    {
        QFETCH(QString, ids);
        QFETCH(int, exitCode);
        QProcessEnvironment env;
        env.insert("LD_LIBRARY_PATH", QStringLiteral(USBSTUB_DIR));
        const Run r = cli({"--usb", ids, "-c", "VM32D400", "info"}, env);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
    }

    void ports()
    {
        // The registry lives in this test's runtime folder, as the tool sees it.
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
        // Called in the test's process, which is why the variable above is set here with qputenv
        // and not just for the child: both sides must look into the same folder. The return value
        // is the path of the entry, empty on failure.
        const QString registration = VirtualPortRegistry::add(port, "VM32D400");
        QVERIFY(!registration.isEmpty());
        inEnglish();
        const Run r = cli({"ports"});
        const Run json = cli({"ports", "--json"});
        // Removed before the first check, because a failing QCOMPARE leaves the function at once
        // and would keep the entry listed for the tests that follow.
        QFile::remove(registration);
        QCOMPARE(r.exitCode, 0);
        // A whole line is compared. The two dashes are the VID:PID and the serial number, neither
        // of which a virtual chip has.
        QVERIFY2(r.out.split('\n').contains(port + "\t-\t-\tVM32 virtual chip VM32D400 (vm32sim)"), qPrintable(r.out));
        QCOMPARE(json.exitCode, 0);
        QJsonObject entry;
        // The machine may have serial ports of its own, so the entry is searched by path and
        // neither the length of the list nor a position is assumed.
        for (const QJsonValue &v : QJsonDocument::fromJson(json.out.toUtf8()).array()) {
            if (v.toObject()["path"].toString() == port)
                entry = v.toObject();
        }
        QVERIFY2(!entry.isEmpty(), qPrintable(json.out));
        QCOMPARE(entry["virtual"].toBool(), true);
        // Present as null instead of left out or empty, so a reader of the JSON needs no special
        // case for virtual ports.
        QVERIFY(entry["vendorId"].isNull() && entry["productId"].isNull());
        QVERIFY(entry["serialNumber"].isNull()); // a virtual chip has none, and says so with null
        QCOMPARE(entry["description"].toString(), QStringLiteral("VM32 virtual chip VM32D400 (vm32sim)"));
        // Every line is path, VID:PID, serial number, description.
        for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts))
            QVERIFY2(QRegularExpression("^/\\S+\t(-|[0-9a-f]{4}:[0-9a-f]{4})\t[^\t]+\t[^\t]+$").match(line).hasMatch(),
                     qPrintable(line));
    }

    void info()
    {
        Run r = onChip({"info"});
        QCOMPARE(r.exitCode, 0);
        // The complete list in its order: an extra line on stdout would fail as much as a missing
        // one. Step messages belong on stderr, as the next check shows.
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts),
                 (QStringList{"芯片型号\tVM32C100", "芯片ID\t0x0c10", "Bootloader版本\t3.1", "Flash大小\t60KB",
                              "CPU\tCortex-M0"}));
        QVERIFY(r.err.contains("设备连接成功"));
        r = onChip({"info", "--json"});
        QCOMPARE(r.exitCode, 0);
        const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        // 60 KB times 1024. The JSON gives bytes where the text gives "60KB".
        QCOMPARE(json["flashSizeBytes"].toInt(), 61440);
        QCOMPARE(json["chipId"].toString(), QStringLiteral("0x0c10"));
        QVERIFY(!r.err.contains('\r')); // no progress bar without a terminal
    }

    // Write with verify, then read back to .bin and .hex: the firmware again.
    void writeAndReadBack_data()
    {
        QTest::addColumn<QStringList>("write");
        // Both rows flash the same program; the HEX file brings its addresses, the BIN file needs
        // one on the command line.
        QTest::newRow("hex") << QStringList{"write", DEMO_DIR "/blink.hex", "--verify"};
        QTest::newRow("bin") << QStringList{"write", DEMO_DIR "/blink.bin", "--address", "0x08000000", "--verify"};
    }

    void writeAndReadBack()
    {
        QFETCH(QStringList, write);
        // The reference for both rows. The size of the read back is taken from it, so the demo can
        // change without a change here.
        const QByteArray firmware = fileBytes(DEMO_DIR "/blink.bin");
        Run r = onChip(write);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("程序下载成功"));
        QVERIFY(r.err.contains("程序下载完成，正在进行编程校验"));

        const QString bin = dir.filePath("back.bin"), hex = dir.filePath("back.hex");
        r = onChip({"read", "0x08000000", QString::number(firmware.size()), "--output", bin});
        QCOMPARE(r.exitCode, 0);
        // Compared with the file and not just with the tool's own verify, which could be wrong in
        // the same way as the write.
        QCOMPARE(fileBytes(bin), firmware);
        r = onChip({"read", "0x08000000", QString::number(firmware.size()), "--output", hex});
        QCOMPARE(r.exitCode, 0);
        // The first record sets the upper half of the address to 0x0800. Without it a reader would
        // place the data at address 0.
        QVERIFY(fileBytes(hex).startsWith(":020000040800F2\n"));
        QFile file(hex);
        QVERIFY(file.open(QIODevice::ReadOnly));
        qint64 size = 0;
        quint32 base = 0;
        QString error;
        // First the file has to be well-formed, then hexImage() decodes it and the bytes are
        // compared. Bytes that match would not show a wrong record elsewhere in the file.
        QVERIFY2(checkHexFile(file, size, base, error), qPrintable(error));
        QCOMPARE(hexImage(hex, 0x08000000, firmware.size()), firmware);
    }

    // A refused range fails the read; a range across a 64 KB boundary gets a second 04 record.
    void hexOutput()
    {
        // Used by both halves of the test; the first read is refused, the second has to leave a
        // complete file under the same name.
        const QString hex = dir.filePath("out.hex");
        // 32 bytes from 0x1FFF1FF0: the first 16 are mapped and the last 16 are not. A range that
        // is valid in part counts as a failure as a whole.
        const Run refused = onChip({"read", "0x1FFF1FF0", "0x20", "--output", hex});
        QCOMPARE(refused.exitCode, 1); // 0x1FFF2000 onward is not mapped
        QVERIFY(refused.err.contains("读Memory失败："));

        VirtualChip::Config config;
        config.model = "VM32D400";
        // A second adapter next to the member chip, since a VM32C100 with 60 KB has no 64 KB
        // boundary to cross. It has a port of its own, so the command below names it explicitly.
        PtyAdapter d400(config, {});
        QVERIFY(d400.start());
        // 16 bytes twice, 32 in all. The pattern has different neighbours, so swapped or shifted
        // bytes show.
        const QByteArray data = QByteArray::fromHex("00112233445566778899aabbccddeeff").repeated(2);
        // Placed from offset 0xFFF0 to 0x1000F, 16 bytes on each side of the boundary at
        // 0x08010000. The lambda returns 0 because withChip() passes a result on and there is none
        // to report.
        d400.withChip([&](VirtualChip &c) {
            std::copy(data.begin(), data.end(), c.flash().begin() + 0xFFF0);
            return 0;
        });
        const Run r = cli({"-p", QString::fromStdString(d400.portPath()), "-c", "VM32D400", "read", "0x0800FFF0",
                           "0x20", "--output", hex});
        QCOMPARE(r.exitCode, 0);
        const QByteArray text = fileBytes(hex);
        QVERIFY(text.startsWith(":020000040800F2\n"));
        // The second half lies under the upper address 0x0801. An Intel HEX data record has just
        // 16 address bits, so without this record those bytes would wrap round to 0x08000000.
        QVERIFY(text.contains(":020000040801F1\n"));
        QVERIFY(text.endsWith(":00000001FF\n"));
        QCOMPARE(hexImage(hex, 0x0800FFF0, 32), data);
    }

    void readTable()
    {
        // Written straight into the chip's SRAM, so the expected table does not depend on the
        // tool's own write.
        chip->withChip([](VirtualChip &c) {
            const uint8_t bytes[] = {0xAA, 0xBB, 0xCC, 0xDD};
            std::copy(std::begin(bytes), std::end(bytes), c.sram().begin());
            return 0;
        });
        Run r = onChip({"read", "0x20000000", "20"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // 20 bytes are five words of 32 bits: four fill the first row and the fifth starts a row
        // of its own at 20000010. Little endian is the default, so AA BB CC DD reads as DDCCBBAA.
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts),
                 (QStringList{"地址\t0\t4\t8\tC", "20000000\tDDCCBBAA\t00000000\t00000000\t00000000",
                              "20000010\t00000000"}));
        // The same four bytes as 16-bit units in big endian keep their order in memory: AABB and
        // CCDD. Little endian would show BBAA and DDCC.
        r = onChip({"read", "0x20000000", "4", "--width", "16", "--endian", "big"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts).at(1), QStringLiteral("20000000\tAABB\tCCDD"));
    }

    // ob set, then ob show: the chip resets after the write and the next
    // command connects again.
    void optionBytesRoundTrip()
    {
        // Four kinds of value in one command: a level, a flag, a hexadecimal field without prefix,
        // and a byte with one. 1a is 26 and fits the field's five bits, and show prints it as
        // 0x1A.
        Run r = onChip({"ob", "set", "BOR_LEV=3", "WRP0=0", "SDK_START=1a", "RDP=0xAA"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("可选字节保存成功"));
        r = onChip({"ob", "show"});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        // One line per option row. WRP1 below was not named in the set command and has to keep its
        // value: a set reads the current bytes and changes the named rows.
        QCOMPARE(lines.size(), 24);
        QVERIFY(lines.contains("BOR_LEV=3"));
        QVERIFY(lines.contains("WRP0=0"));
        QVERIFY(lines.contains("WRP1=1"));
        QVERIFY(lines.contains("SDK_START=0x1A"));
        QVERIFY(lines.contains("RDP=0xAA"));
        r = onChip({"ob", "show", "--json"});
        QJsonParseError parsed;
        const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8(), &parsed).object();
        // Checked separately, since a text that does not parse gives an empty object and the
        // comparisons below would point to the wrong cause.
        QCOMPARE(parsed.error, QJsonParseError::NoError);
        QCOMPARE(json["BOR_LEV"].toInt(), 3);
        QCOMPARE(json["RDP"].toString(), QStringLiteral("0xAA"));
        // The keys come in the editor's row order, as the NAME=VALUE lines do.
        QStringList keys;
        // The order is taken from the raw text because QJsonObject sorts its keys and has lost it.
        // This relies on one key per line: a line such as "BOR_LEV": 3 starts with a quote, and
        // the part between the first two quotes is the key.
        for (const QString &line : r.out.split('\n')) {
            if (line.trimmed().startsWith('"'))
                keys << line.trimmed().section('"', 1, 1);
        }
        QStringList names;
        for (const QString &line : lines)
            names << line.section('=', 0, 0);
        // Covers the set of names as well as their order, so a row that one of the two outputs
        // leaves out fails here.
        QCOMPARE(keys, names);
    }

    // A failed handshake: the job's text, then what to do about it.
    void handshakeHint()
    {
        // A count far above the number of tries, so no retry gets through.
        chip->withChip([](VirtualChip &c) { c.addFault(Fault::ignoreSync(1000)); return 0; });
        inEnglish();
        const Run r = onChip({"info"});
        QCOMPARE(r.exitCode, 1);
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2, qPrintable(r.err));
        // Counted from the end, because step messages may come before these two lines. The failure
        // and its hint are the last things the user sees.
        QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("Auto-baud handshake failed"));
        QCOMPARE(lines.last(), QStringLiteral("hint: reset the chip into its bootloader, or use the baud rate of the first connect"));
    }

    void version()
    {
        // Runs with neither port nor model. reportLines() takes the same output apart to compare
        // it with the version in a record, so the form matters beyond this test.
        const Run r = cli({"--version"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(QRegularExpression("^vmisp-cli \\d+\\.\\d+\\.\\d+\n$").match(r.out).hasMatch(), qPrintable(r.out));
    }

    // Raw bytes on stdout, step messages on stderr only.
    void readToStdout()
    {
        // 37 is odd, so the 100 values are all different. Among them are a line feed (index 83: 83
        // * 37 + 11 is 3082, low byte 0x0A) and a carriage return (index 90), which would expose
        // any translation of line ends.
        QByteArray bytes(100, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 37 + 11);
        chip->withChip([&](VirtualChip &c) { std::copy(bytes.begin(), bytes.end(), c.sram().begin()); return 0; });
        // cli() does not fit here: it decodes the output as UTF-8, and bytes such as 0x9F at index
        // 4 would be replaced on the way.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", dir.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VMISP_CLI_BINARY),
                      {"-p", port, "-c", "VM32C100", "read", "0x20000000", "100", "--output", "-"});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        // An exact match, so a single step message or line feed on stdout would fail the test.
        QCOMPARE(process.readAllStandardOutput(), bytes);
    }

    void go()
    {
        const Run r = onChip({"go", "0x08000000"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("程序运行成功"));
        // The message alone would prove little; the chip itself has to have left its bootloader.
        QVERIFY(!chip->withChip([](VirtualChip &c) { return c.inBootloader(); }));
    }

    // With a terminal on stderr the progress is a bar; `script` gives the tool one.
    void progressBarOnATerminal()
    {
        if (QStandardPaths::findExecutable("script").isEmpty())
            QSKIP("util-linux script is not installed");
        // script joins the terminal's output into its own stdout, so the bar appears in what is
        // read below although the tool writes it to stderr.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "en_US.UTF-8");
        process.setProcessEnvironment(env);
        // One string, because script hands it to a shell. The three values are filled in by a
        // single arg() call, so a percent sign in a path is not taken for a place marker.
        const QString command = QStringLiteral("%1 -p %2 -c VM32C100 read 0x08000000 1024 --output %3")
                                    .arg(QStringLiteral(VMISP_CLI_BINARY), port, dir.filePath("bar.bin"));
        // -q drops script's own banner, -e passes on the tool's exit status, which is checked
        // below, and /dev/null takes the place of the typescript file.
        process.start("script", {"-q", "-e", "-c", command, "/dev/null"});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        // The carriage return before the bracket is what redraws the bar in place. info() checks
        // the opposite: no carriage return when stderr is no terminal.
        QVERIFY2(text.contains("\r[") && text.contains("] 100%"), qPrintable(text));
    }

    void chipFailure()
    {
        // The same fault as in handshakeHint(), here with the Chinese texts.
        chip->withChip([](VirtualChip &c) { c.addFault(Fault::ignoreSync(1000)); return 0; });
        const Run r = onChip({"info"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("自动波特率握手失败"));
        // Without --json a failure leaves stdout empty, so a script that captures the result does
        // not take an error for one.
        QVERIFY(r.out.isEmpty());
    }

    // USB through the libusb stand-in; its state file carries flash across runs.
    void usb()
    {
        QProcessEnvironment env;
        env.insert("LD_LIBRARY_PATH", USBSTUB_DIR);
        // Each command below is a new process with a new simulated chip. Without the state file
        // the read would find an empty flash instead of what the write put there.
        env.insert("VM32SIM_USB_STATE", dir.filePath("usb.state"));
        Run r = cli({"--usb", "-c", "VM32D400", "info"}, env);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("芯片ID\t0x0d40"), qPrintable(r.out + r.err));
        QVERIFY(r.err.contains("USB握手成功"));
        r = cli({"--usb", "0x4E3B:0x3509", "-c", "VM32D400", "write", DEMO_DIR "/blink.hex", "--verify"}, env);
        QCOMPARE(r.exitCode, 0);
        const QString bin = dir.filePath("usb.bin");
        // 3072 is the size of the demo image; a longer read would return erased bytes after it and
        // the comparison would fail.
        r = cli({"--usb", "-c", "VM32D400", "read", "0x08000000", "3072", "--output", bin}, env);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(fileBytes(bin), fileBytes(DEMO_DIR "/blink.bin"));
        // The arguments are well-formed and there is simply no such device, hence status 1 and not
        // 2.
        r = cli({"--usb", "0x1234:0x5678", "-c", "VM32D400", "info"}, env);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("USB连接失败"));
    }

    // Two VM32D400 on the bus: -p picks one by its place or its serial
    // number, as `ports` lists them, and several are flashed at once.
    QProcessEnvironment twoUsbBoards(const QString &state)
    {
        // This helper and usbFlash() stand among the slots, but Qt Test runs slots without
        // parameters, so neither is taken for a test.
        QProcessEnvironment env;
        env.insert("LD_LIBRARY_PATH", USBSTUB_DIR);
        // Two serial numbers make two devices, in this order at usb:1-4 and usb:1-5. The tests
        // below depend on VMB0002 being the one at usb:1-5.
        env.insert("VM32SIM_USB_SERIALS", "VMA0001,VMB0002");
        env.insert("VM32SIM_USB_STATE", dir.filePath(state));
        return env;
    }

    QByteArray usbFlash(const QProcessEnvironment &env, const QString &port, const QString &name)
    {
        // The parameter port hides the member here: the board read is the one the caller names.
        const QString bin = dir.filePath(name);
        // The dump of an earlier call must not be there, or it could be compared in place of a new
        // one.
        QFile::remove(bin);
        const Run r = cli({"-p", port, "-c", "VM32D400", "read", "0x08000000", "3072", "--output", bin}, env);
        // A failed read returns its message in place of the bytes. The caller's comparison then
        // fails and shows the reason.
        return r.exitCode == 0 ? fileBytes(bin) : QByteArray("read failed: " + r.err.toUtf8());
    }

    void usbBoardPickedByPort()
    {
        // The listing's description and the messages checked below are the English ones.
        inEnglish();
        // The boards' flash is kept in files whose names begin with this one. Leftovers would make
        // a board look programmed before anything was written, so both start from nothing.
        for (const QString &f : QDir(dir.path()).entryList({"pick.state*"}))
            QFile::remove(dir.filePath(f));
        const QProcessEnvironment env = twoUsbBoards("pick.state");
        const Run ports = cli({"ports"}, env);
        QVERIFY2(ports.out.contains("usb:1-4\t4e3b:3509\tVMA0001\tVM32 USB bootloader (VM32D400; connect with -p usb:1-4)\n")
                     && ports.out.contains("usb:1-5\t4e3b:3509\tVMB0002\t"),
                 qPrintable(ports.out));
        const QByteArray image = fileBytes(DEMO_DIR "/blink.bin");
        // What an untouched board reads: 3072 bytes of 0xFF, as long as the demo image so the two
        // can be exchanged in the comparisons.
        const QByteArray erased(3072, char(0xFF));
        Run r = cli({"-p", "usb:1-5", "-c", "VM32D400", "write", DEMO_DIR "/blink.hex", "--verify"}, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Written by its place and read by its serial number: both names have to lead to the same
        // board.
        QCOMPARE(usbFlash(env, "usb:VMB0002", "b.bin"), image);
        // The neighbour has to be still erased. A tool that took the first device it found would
        // have written here.
        QCOMPARE(usbFlash(env, "usb:1-4", "a.bin"), erased);
        // A place with no device names those there are; it reaches no chip.
        r = cli({"-p", "usb:1-7", "-c", "VM32D400", "erase", "--all"}, env);
        QCOMPARE(r.exitCode, 1);
        // The list of places present helps with a mistyped one. There is no fallback to another
        // board, which for an erase would be destructive.
        QVERIFY2(r.err.contains("usb:1-7 is not on the bus (there are usb:1-4, usb:1-5)"), qPrintable(r.err));
        QCOMPARE(usbFlash(env, "usb:VMB0002", "b.bin"), image);
        r = cli({"-p", "usb:NOSUCH", "-c", "VM32D400", "info"}, env);
        // An unknown serial number fails like an unknown place.
        QCOMPARE(r.exitCode, 1);
        // Both at once, each by its place.
        r = cli({"-p", "usb:1-4", "-p", "usb:1-5", "-c", "VM32D400", "erase", "--all"}, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        // After both boards were erased, one command names one by place and the other by serial
        // number.
        r = cli({"-p", "usb:1-4", "-p", "usb:VMB0002", "-c", "VM32D400", "write", DEMO_DIR "/blink.hex", "--verify"}, env);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        // Each result line starts with the name as the user typed it, so the second is listed
        // under its serial number and not as usb:1-5.
        QVERIFY2(r.out.contains("usb:1-4\t0x0d40\tok\t") && r.out.contains("usb:VMB0002\t0x0d40\tok\t"), qPrintable(r.out));
        // The erase in between matters for this board and the next: without it the second could
        // still hold the image from the first write.
        QCOMPARE(usbFlash(env, "usb:1-4", "a.bin"), image);
        QCOMPARE(usbFlash(env, "usb:1-5", "b.bin"), image);
        // Plain --usb takes one board; several need their places.
        r = cli({"--usb", "-p", "usb:1-4", "-p", "/dev/null", "-c", "VM32D400", "info"}, env);
        // --usb without a value does not say which device is meant, which is ambiguous as soon as
        // several ports are given. This is refused as input.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("each need -p with the usb: path"), qPrintable(r.err));
    }

    // A station on one place of the bus: the board that ran its program left
    // the bus, the next one comes back there and is programmed; a board that
    // stays is not programmed twice, and the other device is never touched.
    void usbStationServesOnePlace_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("run");
        // The number of boards to wait for. With --run the same place serves board after board;
        // without it the board stays and the count must remain at 1.
        QTest::addColumn<int>("boards");
        QTest::newRow("by place, run: board after board") << "usb:1-5" << true << 3;
        QTest::newRow("by serial number, the board stays") << "usb:VMB0002" << false << 1;
    }

    void usbStationServesOnePlace()
    {
        QFETCH(QString, port);
        QFETCH(bool, run);
        QFETCH(int, boards);
        for (const QString &f : QDir(dir.path()).entryList({"station.state*"}))
            QFile::remove(dir.filePath(f));
        const QString report = dir.filePath("usb-station.jsonl");
        // A report left by the row before would satisfy the wait below before this station had
        // done anything.
        QFile::remove(report);
        // Two boards again, although the station serves one: the other is there to show at the end
        // that it was left alone.
        QProcessEnvironment env = twoUsbBoards("station.state");
        // Makes a board come back to its place after one has left. Just the station needs it, and
        // it is taken out again before the last read.
        env.insert("VM32SIM_USB_REPLUG_MS", "300");
        env.insert("LC_ALL", "en_US.UTF-8");
        // The station runs until it is interrupted, so cli(), which waits for the end, cannot be
        // used.
        QProcess process;
        process.setProcessEnvironment(testEnvironment(dir.path(), env));
        QStringList args{"-p", port, "-c", "VM32D400", "write", DEMO_DIR "/blink.hex", "--verify", "--station", "--report", report};
        if (run)
            args << "--run";
        process.start(VMISP_CLI_BINARY, args);
        QVERIFY(process.waitForStarted(20000));
        // A report line is written per board, so the file tells from outside how far the station
        // is. More than the wanted number is fine: with --run boards keep coming until the signal.
        QTRY_VERIFY_WITH_TIMEOUT(fileBytes(report).count('\n') >= boards, 60000);
        // Without --run a second record would be an error, and it would need time to appear. The
        // wait of 4 s must time out, which also shows that the station is still running.
        if (!run) {
            // Several probes later, still one board: it never left the bus.
            QVERIFY(!process.waitForFinished(4000));
        }
        // The same as Ctrl-C. It is the regular way to end a station, so the exit status is 0 and
        // the totals are printed.
        QVERIFY(::kill(pid_t(process.processId()), SIGINT) == 0);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
        // One line per board and the totals as the last. With --run a further board may have been
        // finished between the check of the report and the signal.
        QVERIFY2(lines.size() >= boards + 1, qPrintable(lines.join('\n')));
        if (!run)
            QCOMPARE(lines.size(), boards + 1);
        for (int i = 0; i < lines.size() - 1; ++i)
            QVERIFY2(lines[i].startsWith(port + "\t0x0d40\tok\t"), qPrintable(lines[i]));
        // The total is compared with the number of lines actually printed, not with the wanted
        // number, for the same reason.
        QVERIFY2(lines.last().startsWith(QStringLiteral("passed %1, failed 0").arg(lines.size() - 1)), qPrintable(lines.last()));
        QCOMPARE(QJsonDocument::fromJson(fileBytes(report).split('\n').first()).object()["port"].toString(), port);
        env.remove("VM32SIM_USB_REPLUG_MS");
        // The board at the other place still reads as erased, so no probe or write of the station
        // went there.
        QCOMPARE(usbFlash(env, "usb:1-4", "untouched.bin"), QByteArray(3072, char(0xFF)));
    }

    // Over USB through the stand-in: a device the user may not open, and none at all.
    void usbHints_data()
    {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<bool>("denied");
        QTest::addColumn<QString>("hint");
        QTest::newRow("no udev rule") << "4e3b:3509" << true
                                      << "no permission to open the USB device 4e3b:3509: install the udev rule 70-vmisp.rules";
        QTest::newRow("nothing plugged in") << "1234:5678" << false << "no USB device 1234:5678 is plugged in";
    }

    void usbHints()
    {
        QFETCH(QString, ids);
        QFETCH(bool, denied);
        QFETCH(QString, hint);
        QProcessEnvironment env;
        env.insert("LD_LIBRARY_PATH", USBSTUB_DIR);
        // Set in both rows, with 0 for no refusal, so a value from the surrounding environment
        // cannot change the second row.
        env.insert("VM32SIM_USB_DENY", denied ? "1" : "0");
        inEnglish();
        const Run r = cli({"--usb", ids, "-c", "VM32D400", "info"}, env);
        QCOMPARE(r.exitCode, 1);
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        // The failure text is the same in both rows. What tells a missing right from a missing
        // device is the hint after it.
        QVERIFY2(lines.size() >= 2 && lines.at(lines.size() - 2) == "USB connection failed", qPrintable(r.err));
        QVERIFY2(lines.last().startsWith("hint: " + hint), qPrintable(r.err));
    }

    // Failures the tool can explain: the job's text, then one hint line, and
    // with --json the same as an object with a stable code.
    void hintedFailures_data()
    {
        // A name for what is done to the chip or the port before the run; the test function turns
        // it into actions, since the chip does not exist yet while this table is built. An empty
        // name changes nothing.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("code");
        QTest::newRow("no answer to sync") << "ignore-sync" << QStringList{"-c", "VM32C100", "info"}
                                           << "Auto-baud handshake failed" << "reset the chip into its bootloader"
                                           << "handshake_failed";
        // The setup connects once at the default 115200, and the chip keeps that rate, so a second
        // connect at 57600 is not understood.
        QTest::newRow("another baud rate") << "synced at 115200" << QStringList{"-b", "57600", "-c", "VM32C100", "info"}
                                           << "Auto-baud handshake failed" << "baud rate of the first connect"
                                           << "handshake_failed";
        // The chip is a VM32C100 throughout. These rows name another model, and the first thing
        // read with that model's address or length goes wrong.
        QTest::newRow("flash-size register of another model")
            << "" << QStringList{"-c", "VM32C300", "info"} << "Getting the flash size failed"
            << "-c VM32C300 may not name this chip's model" << "model_mismatch";
        QTest::newRow("another model's read length")
            << "" << QStringList{"-c", "VM32E500", "info"} << "Getting the flash size failed"
            << "-c VM32E500 may not name this chip's model" << "model_mismatch";
        QTest::newRow("option area refused") << "nack option read" << QStringList{"-c", "VM32C100", "ob", "show"}
                                             << "Loading the option bytes failed"
                                             << "did not answer the option-byte read of a VM32C100" << "model_mismatch";
        // The read starts at a valid flash address, so the refusal cannot be blamed on the range;
        // the hint has to name the protection.
        QTest::newRow("read protection") << "rdp" << QStringList{"-c", "VM32C100", "read", "0x08000000", "0x600"}
                                         << "Read memory failed"
                                         << "refused the read at 0x08000000 inside its flash: read protection (RDP=0xBB)"
                                         << "read_protected";
        // verify reads the flash too and so meets the same refusal, with its own text in front and
        // the same code.
        QTest::newRow("verify under read protection")
            << "rdp" << QStringList{"-c", "VM32C100", "verify", DEMO_DIR "/blink.hex"} << "Verify failed"
            << "inside its flash: read protection (RDP=0xBB)" << "read_protected";
        // The range goes 0x100 bytes beyond 0x0800F000, the end of 60 KB. It begins inside the
        // flash, which separates this hint from the one for an unmapped address in the row after
        // it.
        QTest::newRow("read past the flash") << "" << QStringList{"-c", "VM32C100", "read", "0x0800EF00", "0x200"}
                                             << "Read memory failed" << "the read runs past the end of this chip's flash (60 KB"
                                             << "out_of_range";
        QTest::newRow("outside the memory map") << "" << QStringList{"-c", "VM32C100", "read", "0x1FFFF000", "16"}
                                                << "Read memory failed" << "0x1ffff000 is outside the memory map of this VM32C100"
                                                << "out_of_range";
        QTest::newRow("unplugged") << "unplug" << QStringList{"-c", "VM32C100", "read", "0x08000000", "0x4000"}
                                   << "Read memory failed: Read memory address failed, wrong reply length" << "the link was lost"
                                   << "link_lost";
        QTest::newRow("Get ID answered out of step") << "garble get id" << QStringList{"-c", "VM32C100", "info"}
                                                     << "Getting the chip ID failed: the chip refused (NACK)"
                                                     << "reset it into its bootloader and connect again" << "out_of_step";
        // The virtual port is a pseudo-terminal without modem lines, so a boot sequence that sets
        // RTS cannot be carried out.
        QTest::newRow("no modem lines") << "" << QStringList{"--boot-seq", "rts=1,dtr=1,wait=10,dtr=0", "-c",
                                                             "VM32C100", "info"}
                                        << "Setting the control lines failed: RTS" << "cannot drive DTR/RTS" << "control_lines_failed";
        // The program holding the port is this test itself, so the hint must give its process ID.
        QTest::newRow("port in use") << "hold port" << QStringList{"-c", "VM32C100", "info"} << "Opening the serial port failed"
                                     << QStringLiteral("is in use by another program (pid %1").arg(QCoreApplication::applicationPid())
                                     << "port_busy";
    }

    void hintedFailures()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, args);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        QFETCH(QString, code);
        // Declared out here and not in its branch, because the port has to stay open until the
        // tool has run.
        QSerialPort holder;
        if (setup == "ignore-sync") {
            chip->withChip([](VirtualChip &c) { c.addFault(Fault::ignoreSync(1000)); return 0; });
        } else if (setup == "synced at 115200") {
            // Has to succeed, or the row would show a failed handshake for another reason than the
            // baud rate.
            QCOMPARE(onChip({"info"}).exitCode, 0);
        } else if (setup == "nack option read") {
            // Read Memory: first the connect's flash-size register, then the option area.
            chip->withChip([](VirtualChip &c) { c.addFault(Fault::nack(0x11, 2, 2)); return 0; });
        } else if (setup == "rdp") {
            // The first byte of the option area is RDP, and 0xBB turns the protection on. The
            // reset comes after the change, so the tool meets a chip that has started with it.
            chip->withChip([](VirtualChip &c) { c.optionArea()[0] = 0xBB; c.reset(); return 0; });
        } else if (setup == "unplug") {
            chip->withChip([](VirtualChip &c) { c.addFault(Fault::unplugAfterBytes(206)); return 0; }); // past the read command
        } else if (setup == "garble get id") {
            // The answer to the first Get ID command is damaged. The handshake before it is good,
            // so the failure is one of lost step and not of a silent chip.
            chip->withChip([](VirtualChip &c) { c.addFault(Fault::garble(0x02, 1, 1)); return 0; });
        } else if (setup == "hold port") {
            holder.setPortName(port);
            QVERIFY(holder.open(QIODevice::ReadWrite));
        }
        // In English: the failure is known by its translated text.
        inEnglish();
        // --json is added to each row, so a single run gives the console text and the object, and
        // the two can be compared.
        const Run r = cli(QStringList{"-p", port} + args + QStringList{"--json"});
        QCOMPARE(r.exitCode, 1);
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        QVERIFY2(lines.size() >= 2, qPrintable(r.err));
        // The row's text is the beginning of the message; details may follow it.
        QVERIFY2(lines.at(lines.size() - 2).startsWith(text), qPrintable(r.err));
        QVERIFY2(lines.last().startsWith("hint: ") && lines.last().contains(hint), qPrintable(r.err));
        // Nothing in a hint states as a fact that lowering RDP erases the flash.
        QVERIFY(!r.err.contains("erases the flash"));
        const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        // The default is true, so a missing "ok" fails as well. With the usual default of false it
        // would pass unnoticed.
        QCOMPARE(json["ok"].toBool(true), false);
        QCOMPARE(json["code"].toString(), code);
        // Ties the codes to the documentation: a code that is new or renamed fails here until the
        // man page has it in a line of its own.
        QVERIFY2(fileBytes(DEMO_DIR "/../man/vmisp-cli.1").contains(".B " + code.toUtf8() + "\n"),
                 "the man page lists every failure code");
        // "hint: " has six characters; the object carries the text without them.
        QCOMPARE(json["hint"].toString(), lines.last().mid(6));
        QVERIFY(json["error"].toString().startsWith(text));
    }

    // The models that reset instead of acknowledging their option write: a
    // link cut anywhere in that command is a failure with the lost-link hint,
    // never "可选字节保存成功". Over USB the chip leaves the bus at every
    // reset, so only reading the area back after it can tell.
    void obSetCutMidWrite_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("usb");
        QTest::addColumn<int>("bytes");
        // Together 25 bytes. The rows cut the link after each count from 1 to 25, so the last one
        // loses nothing of the command but everything after it.
        const int commandBytes = 2 + 5 + 1 + 16 + 1; // command, address, length, data, checksum
        // 25 rows per call and 75 in all. The name carries model, link and count, so a failing row
        // says where the cut was.
        const auto rows = [&](const char *model, bool usb) {
            for (int bytes = 1; bytes <= commandBytes; ++bytes)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2, cut after %3 bytes").arg(model, usb ? "USB" : "serial").arg(bytes)))
                    << model << usb << bytes;
        };
        rows("VM32C200", false);
        rows("VM32D400", false);
        // The same model over USB is a case of its own, because there a lost link and a normal
        // reset look alike at first.
        rows("VM32D400", true);
    }

    void obSetCutMidWrite()
    {
        QFETCH(QString, model);
        QFETCH(bool, usb);
        QFETCH(int, bytes);
        // In the first command 0x31, after the given number of bytes. Both links take the same
        // text, USB through an environment variable and the serial chip through Fault::parse().
        const QString fault = QStringLiteral("unplug-in:0x31:1:%1").arg(bytes);
        Run r;
        std::array<uint8_t, 16> before{};
        // Over USB the chip lives inside the tool's process, out of reach for withChip(); that is
        // also why its option area is not compared at the end.
        if (usb) {
            QProcessEnvironment env;
            env.insert("LD_LIBRARY_PATH", USBSTUB_DIR);
            env.insert("VM32SIM_USB_FAULT", fault);
            r = cli({"--usb", "-c", model, "ob", "set", "BOR_LEV=3"}, env);
        } else {
            VirtualChip::Config config;
            config.model = model.toStdString();
            // Replaces the VM32C100 from init(), and with it port. onChipAs() below picks up the
            // new one.
            QVERIFY(useChip(config));
            // Plants the fault and returns the option area as it was, both before the tool runs.
            before = chip->withChip([&](VirtualChip &c) {
                c.addFault(*Fault::parse(fault.toStdString()));
                return c.optionArea();
            });
            r = onChipAs(model, {"ob", "set", "BOR_LEV=3"});
        }
        // Also for a cut after byte 25, when the chip had the whole command: without seeing the
        // result the tool may not claim success.
        QVERIFY2(r.exitCode == 1, qPrintable(QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.err)));
        QVERIFY2(!r.err.contains("可选字节保存成功"), qPrintable(r.err));
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        // The failure, then the hint about the lost link, as the last two lines. The locale is the
        // default one here, so both are Chinese.
        QVERIFY2(lines.size() >= 2 && lines.at(lines.size() - 2).startsWith("可选字节配置保存失败"), qPrintable(r.err));
        QVERIFY2(lines.last().startsWith(QStringLiteral("提示：与芯片的连接已丢失")), qPrintable(r.err));
        // Short of the whole frame the chip cannot have written anything.
        if (!usb && bytes < 25)
            QCOMPARE(chip->withChip([](VirtualChip &c) { return c.optionArea(); }), before);
    }

    // As a user without access to the port (root may open anything, so the
    // test switches to nobody): a group to join only when joining it opens
    // the port and it is not root; otherwise who owns it and what to do.
    void permissionHint_data()
    {
        QTest::addColumn<QString>("group");
        // Octal file modes: 0660 lets owner and group read and write, 0600 the owner alone.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("hint");
        QTest::newRow("dialout may read and write") << "dialout" << 0660
                                                    << "(group dialout): sudo usermod -aG dialout $USER";
        // Joining the group root would open the port, and yet it must not be proposed; the row
        // expects the facts about the owner instead.
        QTest::newRow("root's group is never suggested") << "root" << 0660
                                                         << "it belongs to root:root with mode 0660";
        QTest::newRow("root alone") << "root" << 0600 << "it belongs to root:root with mode 0600";
    }

    void permissionHint()
    {
        QFETCH(QString, group);
        QFETCH(int, mode);
        QFETCH(QString, hint);
        // Changing the owner of the port and switching users both need root, so the test is
        // skipped for an ordinary user.
        if (geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
            QSKIP("needs root and setpriv to run the tool as another user");
        // Null when the group does not exist, which is normal for dialout on some distributions.
        // The skip keeps that from counting as a failure.
        const struct group *g = ::getgrnam(group.toLocal8Bit().constData());
        if (!g)
            QSKIP("no such group on this machine");
        const QByteArray node = QFile::encodeName(port);
        // Owner root and the row's group, then the mode. Together they decide whether the hint may
        // name a group.
        QCOMPARE(::chown(node.constData(), 0, g->gr_gid), 0);
        QCOMPARE(::chmod(node.constData(), mode_t(mode)), 0);
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test's folder can be entered by its owner alone, and the tool runs as nobody here.
        env.insert("XDG_RUNTIME_DIR", "/nonexistent");
        env.insert("LC_ALL", "en_US.UTF-8");
        process.setProcessEnvironment(env);
        // --clear-groups drops the supplementary groups that root's process has. One of them could
        // otherwise open the port and the case would not arise.
        process.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", VMISP_CLI_BINARY, "-p", port,
                                  "-c", "VM32C100", "info"});
        QVERIFY(process.waitForFinished(120000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // Tells two refusals apart: if nobody may not even start the program, the message comes
        // from setpriv and says nothing about the tool. That is the build folder's doing, so it is
        // a skip.
        if (err.contains("Permission denied") && !err.contains("Opening the serial port failed"))
            QSKIP("nobody cannot run the tool from this build folder");
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains("Opening the serial port failed"), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("hint: no permission to open %1").arg(port)), qPrintable(err));
        QVERIFY2(err.contains(hint), qPrintable(err));
        QVERIFY(!err.contains("-aG root"));
        // For a port that belongs to root the way out has two parts: the udev rule, which gives
        // the port another group, and joining that group.
        if (group == "root")
            QVERIFY(err.contains("70-vmisp.rules") && err.contains("sudo usermod -aG dialout $USER"));
        // A port that may not be opened must not be taken for one that is in use.
        QVERIFY(!err.contains("in use"));
    }

    // Erase takes whole pages through the page list; only the whole flash is a mass erase.
    void eraseRoundTrip()
    {
        // 0x5A differs from the erased value 0xFF in each cell, so an untouched byte and an erased
        // one cannot be confused. The trace is emptied in the same step.
        chip->withChip([](VirtualChip &c) { std::fill(c.flash().begin(), c.flash().end(), 0x5A); c.clearTrace(); return 0; });
        // Two pages of 1024 bytes, the second and the third: offsets 0x400 to 0xBFF.
        Run r = onChip({"erase", "0x08000400", "0x800"});
        QCOMPARE(r.exitCode, 0);
        // The result names the range; "Flash擦除成功" is said once, as a step on stderr.
        QCOMPARE(r.out.trimmed(), QStringLiteral("已擦除0x08000400~0x08000bff，共2048字节"));
        QCOMPARE(r.out.count(QStringLiteral("Flash擦除成功")) + r.err.count(QStringLiteral("Flash擦除成功")), 1);
        // A deep copy, so the comparisons below work on one state of the flash without going back
        // to the chip.
        const QByteArray flash = chip->withChip([](VirtualChip &c) {
            return QByteArray(reinterpret_cast<const char *>(c.flash().data()), int(c.flash().size()));
        });
        // The page before, the two pages and the rest of the flash are compared separately: an
        // erase shifted by a page or one page too long fails in the first or the third.
        QCOMPARE(flash.mid(0, 0x400), QByteArray(0x400, 0x5A));
        QCOMPARE(flash.mid(0x400, 0x800), QByteArray(0x800, char(0xFF)));
        QCOMPARE(flash.mid(0xC00), QByteArray(flash.size() - 0xC00, 0x5A));
        // Counts frames of the erase command 0x44 that consist of exactly these three bytes, the
        // form for the whole flash. A page list has other bytes and is not counted.
        const auto massErases = [&] {
            return chip->withChip([](VirtualChip &c) {
                return std::count_if(c.trace().begin(), c.trace().end(), [](const VirtualChip::Frame &f) {
                    return f.command == 0x44 && f.bytes == std::vector<uint8_t>{0xFF, 0xFF, 0x00};
                });
            });
        };
        // The suffix L is needed: count_if returns a long here, and QCOMPARE wants the same type
        // on both sides.
        QCOMPARE(massErases(), 0L);

        // The whole flash named as a range is a mass erase too, as is --all.
        r = onChip({"erase", "0x08000000", "0xF000"});
        QCOMPARE(r.exitCode, 0);
        // 0xF000 is 61440, the whole 60 KB. The tool has to see that and send one mass erase in
        // place of a list of 60 pages.
        QCOMPARE(massErases(), 1L);
        // Filled again so that --all has something to erase; after the command before it the flash
        // was empty already. The trace is kept, so the next count is 2.
        chip->withChip([](VirtualChip &c) { std::fill(c.flash().begin(), c.flash().end(), 0x5A); return 0; });
        r = onChip({"erase", "--all"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(massErases(), 2L);
        QVERIFY(chip->withChip([](VirtualChip &c) {
            return std::all_of(c.flash().begin(), c.flash().end(), [](uint8_t b) { return b == 0xFF; });
        }));
    }

    // A chip with less flash than the model's largest: refused after the connect, nothing erased.
    void erasePastThisChipsFlash()
    {
        VirtualChip::Config config;
        config.model = "VM32C100";
        // The flash size is what the chip reports when connected, while -c VM32C100 allows up to
        // 60 KB. The size on the command line can therefore be valid for the model and wrong for
        // this chip.
        config.flashCode = 0; // 8 KB
        QVERIFY(useChip(config));
        inEnglish();
        // 0x1C00 plus 0x800 is 0x2400, and 8 KB end at 0x2000. The first page of the range exists
        // and the second does not, and neither may be erased.
        const Run r = onChip({"erase", "0x08001C00", "0x800"});
        // Status 1 because the chip had to be asked; the same mistake against the model's largest
        // size is status 2 in inputErrors().
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("runs past this chip's flash (8KB)"), qPrintable(r.err));
        // No frame of the erase command at all, so the good page was not erased before the
        // refusal.
        QVERIFY(chip->withChip([](VirtualChip &c) {
            return std::none_of(c.trace().begin(), c.trace().end(), [](const VirtualChip::Frame &f) { return f.command == 0x44; });
        }));
    }

    // Link options go anywhere, before, after or among the command's
    // arguments, in --name value and --name=value form.
    void optionsInAnyPosition_data()
    {
        // %PORT stands for the port, which init() chooses after this table has been built.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        QTest::newRow("after the command") << QStringList{"info", "-c", "VM32C100", "-p", "%PORT"} << "芯片型号\tVM32C100";
        // 16 bytes with a width of 8 bits. The header then counts single bytes, 0 and 1, where the
        // default would give 0 and 4, which shows that the option after the arguments was used.
        QTest::newRow("among the arguments")
            << QStringList{"-p", "%PORT", "read", "0x08000000", "--chip=VM32C100", "16", "--width=8"} << "地址\t0\t1";
        QTest::newRow("command options first") << QStringList{"erase", "--json", "--all", "--port", "%PORT", "-c", "VM32C100"}
                                               << "\"ok\": true";
        QTest::newRow("ob with --json before show")
            << QStringList{"-c", "VM32C100", "ob", "--json", "show", "-p", "%PORT"} << "\"RDP\": \"0xAA\"";
        QTest::newRow("go as JSON") << QStringList{"go", "0x08000000", "-p", "%PORT", "--json", "-c", "VM32C100"}
                                    << "\"ok\": true";
        // --verify and --address belong to write, which comes later on the line, so they have to
        // be kept until the command is known.
        QTest::newRow("command options before the command")
            << QStringList{"-p", "%PORT", "-c", "VM32C100", "--json", "--verify", "--address", "0x08000000", "write",
                           DEMO_DIR "/blink.bin"}
            << "\"result\": \"程序下载成功\"";
        QTest::newRow("--json before info") << QStringList{"-p", "%PORT", "--json", "-c", "VM32C100", "info"}
                                            << "\"chipId\": \"0x0c10\"";
        QTest::newRow("a model in lower case") << QStringList{"-p", "%PORT", "-c", "vm32c100", "info"}
                                               << "芯片型号\tVM32C100";
    }

    // What no command takes is named as it was typed, before the command or after it.
    void unknownOptionsNamed_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        // The lower-case and upper-case forms of a letter are different options; the name is
        // repeated as typed.
        QTest::newRow("a letter after the file") << QStringList{"write", DEMO_DIR "/blink.hex", "-V"}
                                                 << QStringLiteral("未知选项-V");
        QTest::newRow("before the command, no command takes it")
            << QStringList{"--bogus", "write", DEMO_DIR "/blink.hex"} << QStringLiteral("未知选项--bogus");
        // --width exists, but for read. It is known to the tool and still wrong here, so the
        // message must name it instead of ignoring it.
        QTest::newRow("before the command, another command's")
            << QStringList{"--width", "8", "write", DEMO_DIR "/blink.hex"} << QStringLiteral("未知选项--width");
    }

    void unknownOptionsNamed()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        // The default locale applies, which is why the rows hold the Chinese message.
        const Run r = cli(QStringList{"-p", port, "-c", "VM32C100"} + args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(syncs(), 0LL);
    }

    void optionsInAnyPosition()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        // replaceInStrings() changes args itself and returns it, so the replaced list goes
        // straight to the tool.
        const Run r = cli(args.replaceInStrings("%PORT", port));
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(out), qPrintable(r.out + r.err));
    }

    // verify compares without writing: equal, then one byte changed on the
    // chip gives its address and a count of 1.
    void verifyRoundTrip_data()
    {
        // The file with the options it needs, so the same list can follow write as well as verify.
        QTest::addColumn<QStringList>("file");
        QTest::newRow("hex") << QStringList{DEMO_DIR "/blink.hex"};
        QTest::newRow("bin at an address") << QStringList{DEMO_DIR "/blink.bin", "--address", "0x08000000"};
    }

    // The build's own files: the demo firmware the ARM toolchain made, as
    // its ELF, as S-records (also under an .s19 name) and from standard
    // input, flashed byte-exact over flash that held something else.
    void firmwareFormats_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("input"); // what standard input reads
        // Built by the same toolchain run, so the files describe one program and can all be
        // checked against app.bin.
        const QString firmware = QStringLiteral(DEMO_DIR "/firmware/");
        QTest::newRow("elf") << firmware + "app.elf" << QStringList{"--verify"} << "";
        QTest::newRow("bin") << firmware + "app.bin" << QStringList{"--address", "0x08000000", "--verify"} << "";
        QTest::newRow("s-records") << firmware + "app.srec" << QStringList{"--verify"} << "";
        // A bare name, not a path: the test function recognises it and makes the file as a copy of
        // app.srec.
        QTest::newRow("s-records named .s19") << "app.s19" << QStringList{"--verify"} << "";
        // "-" has no suffix to go by, so --format is required with it.
        QTest::newRow("elf from standard input") << "-" << QStringList{"--format", "elf", "--verify"}
                                                 << firmware + "app.elf";
        // Without --verify but with --run, so this row is the one that also checks that the
        // program was started.
        QTest::newRow("hex from standard input, run") << "-" << QStringList{"--format", "hex", "--run"}
                                                      << firmware + "app.hex";
    }

    void firmwareFormats()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, options);
        QFETCH(QString, input);
        // The raw bytes of the program, the common reference for each of the formats.
        const QByteArray program = fileBytes(DEMO_DIR "/firmware/app.bin");
        if (file == "app.s19") {
            file = dir.filePath("app.s19");
            // QFile::copy() does not overwrite, so a copy left in the folder would make it fail.
            QFile::remove(file);
            QVERIFY(QFile::copy(DEMO_DIR "/firmware/app.srec", file));
        }
        // Two pages of something else. Bytes that the tool did not erase or write stay 0x5A and
        // show up in the comparison.
        chip->withChip([](VirtualChip &c) {
            std::fill(c.flash().begin(), c.flash().begin() + 2048, uint8_t(0x5A));
            return 0;
        });
        // Run has no way to supply standard input, so the process is started here with the same
        // environment cli() would use apart from the locale.
        QProcess process;
        process.setProcessEnvironment(testEnvironment(dir.path()));
        if (!input.isEmpty())
            process.setStandardInputFile(input);
        process.start(VMISP_CLI_BINARY, QStringList{"-p", port, "-c", "VM32C100", "write", file, "--json"} + options);
        QVERIFY(process.waitForFinished(120000));
        const QByteArray out = process.readAllStandardOutput();
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        const QJsonObject json = QJsonDocument::fromJson(out).object();
        // The size of the image and not of the file: an ELF or S-record file is larger than the
        // program in it.
        QCOMPARE(json["bytes"].toInt(), program.size());
        // The name as given on the command line, so it is "-" for standard input.
        QCOMPARE(json["file"].toString(), file);
        // The first page, 1024 bytes; the program has to fit into it for the two checks below to
        // hold.
        const QByteArray page = chip->withChip([](VirtualChip &c) {
            return QByteArray(reinterpret_cast<const char *>(c.flash().data()), 1024);
        });
        // Compared as hexadecimal text so that a failure prints something readable.
        QCOMPARE(page.left(program.size()).toHex(), program.toHex());
        // The rest of the page is 0xFF: the page was erased as a whole, and nothing was written
        // past the program.
        QCOMPARE(page.mid(program.size()), QByteArray(1024 - program.size(), char(0xFF)));
        // Go jumps to the lowest address the file gives, not to the ELF's entry point.
        if (options.contains("--run"))
            QCOMPARE(chip->withChip([](VirtualChip &c) { return c.inBootloader(); }), false);
    }

    // read --output x.srec: S-records that an independent reader (srec_cat)
    // turns back into the bytes read.
    void readAsSrecords()
    {
        const QByteArray program = fileBytes(DEMO_DIR "/firmware/app.bin");
        // Flashed from the ELF file, so the dump below is compared with a file that took no part
        // in the write.
        QCOMPARE(onChip({"write", DEMO_DIR "/firmware/app.elf"}).exitCode, 0);
        const QString srec = dir.filePath("dump.srec"), bin = dir.filePath("dump.bin");
        // Both results are removed, so a converter that wrote nothing cannot pass with an old
        // file.
        QFile::remove(srec);
        QFile::remove(bin);
        QCOMPARE(onChip({"read", "0x08000000", QString::number(program.size()), "--output", srec}).exitCode, 0);
        // The header record S0 comes first in an S-record file.
        QVERIFY(fileBytes(srec).startsWith("S0"));
        QProcess convert;
        // The negative offset moves the data from 0x08000000 to 0. A binary file starts at address
        // 0, so without it the dump would be preceded by 128 MB of filler.
        convert.start("srec_cat", {srec, "-offset", "-0x08000000", "-o", bin, "-binary"});
        QVERIFY(convert.waitForFinished(60000));
        QVERIFY2(convert.exitCode() == 0, convert.readAllStandardError().constData());
        QCOMPARE(fileBytes(bin).toHex(), program.toHex());
        // And it goes back to the chip as it came.
        const Run again = onChip({"verify", srec});
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    }

    void verifyRoundTrip()
    {
        QFETCH(QStringList, file);
        // Puts the image on the chip with the same arguments that verify gets afterwards.
        QCOMPARE(onChip(QStringList{"write"} + file).exitCode, 0);
        // Counts write (0x31) and erase (0x44) frames in the trace. Several frames may belong to
        // one command, which does not matter because the expected count is 0.
        const auto writes = [&] {
            return chip->withChip([](VirtualChip &c) {
                int n = 0;
                for (const auto &frame : c.trace())
                    n += frame.command == 0x31 || frame.command == 0x44;
                return n;
            });
        };
        // Forgets the write that prepared the chip; what is counted from here on is the doing of
        // the two verify runs.
        chip->withChip([](VirtualChip &c) { c.clearTrace(); return 0; });
        Run r = onChip(QStringList{"verify"} + file);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("校验成功：")), qPrintable(r.out));

        // Flips one bit at offset 0x123. An exclusive or changes the byte whatever it was, which
        // storing a fixed value would not guarantee.
        chip->withChip([](VirtualChip &c) { c.flash()[0x123] ^= 0x40; return 0; });
        r = onChip(QStringList{"verify"} + file + QStringList{"--json"});
        QCOMPARE(r.exitCode, 1);
        const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        // Offset 0x123 from the start of the flash is 0x08000123. The count is of differing bytes,
        // so one flipped bit gives 1.
        QCOMPARE(json["error"].toString(), QStringLiteral("校验不一致：首个不一致地址0x08000123，共1字节不一致"));
        QCOMPARE(json["code"].toString(), QStringLiteral("verify_failed"));
        // Covers the matching and the differing run: a mismatch must not be repaired on the way.
        QCOMPARE(writes(), 0); // nothing erased or written
    }

    // --report appends one JSON line per board, whatever the result; the
    // file's SHA-256 is the one of the firmware.
    // Four boards at once, the third cut off inside its second write: the
    // others finish and hold the image, and the summary names the failure.
    void fourBoards()
    {
        // Filled by startBoards(); from here on the port of board i is portArgs[2 * i + 1].
        QStringList portArgs;
        const auto boards = startBoards(4, portArgs);
        QCOMPARE(int(boards.size()), 4);
        // The link is lost after five bytes of the second write command, so the board has taken
        // part of the image and cannot be finished.
        boards[2]->withChip([](VirtualChip &c) { c.addFault(*Fault::parse("unplug-in:0x31:2:5")); return 0; });
        // 3000 bytes, which is no multiple of 1024, so the last page is filled in part. The values
        // repeat after 256 bytes at the earliest.
        QByteArray image(3000, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 13 + 1);
        const QString file = writeFileIn(dir, "four.bin", image);
        const QString report = dir.filePath("four.jsonl");
        QFile::remove(report);
        // Blocks are counted below, and each earlier run in this folder has added one.
        QFile::remove(dir.filePath("state/vmisp/vmisp-cli.log")); // the blocks of earlier tests

        Run r = cli(portArgs + QStringList{"-c", "VM32C100", "write", file, "--address", "0x08000000", "--verify",
                                           "--report", report});
        // One failed board makes the whole command fail, however many passed.
        QCOMPARE(r.exitCode, 1);
        const QStringList lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        for (int i = 0; i < 4; ++i) {
            // Cells are port, chip ID and status, and the fifth is the message. value() gives an
            // empty text for a missing cell, so a short line fails the comparison and does not
            // crash the test.
            const QStringList cells = lines[i].split('\t');
            // The lines come in the order of the -p options, although the boards run at once and
            // finish in any order.
            QCOMPARE(cells.value(0), portArgs[2 * i + 1]);
            QCOMPARE(cells.value(1), QStringLiteral("0x0c10"));
            QCOMPARE(cells.value(2), i == 2 ? QStringLiteral("failed") : QStringLiteral("ok"));
            if (i == 2)
                QVERIFY2(cells.value(4).startsWith(QStringLiteral("与芯片的连接已丢失")), qPrintable(lines[i]));
            else
                QCOMPARE(boards[size_t(i)]->withChip([&](VirtualChip &c) {
                    return QByteArray(reinterpret_cast<const char *>(c.flash().data()), image.size());
                }), image);
        }
        // The summary says that 3 of 4 boards succeeded. It is on stderr, so stdout keeps one line
        // per board.
        QVERIFY2(r.err.contains(QStringLiteral("4块板卡中3块成功")), qPrintable(r.err));
        // vmisp-cli's log: one whole block per board, however they ran at once.
        const QStringList blocks = QString::fromUtf8(fileBytes(dir.filePath("state/vmisp/vmisp-cli.log")))
                                       .split("\n\n", Qt::SkipEmptyParts);
        // Blocks are separated by an empty line. Four pieces with one header and one result each
        // show that the lines of boards running at once were not mixed.
        QCOMPARE(blocks.size(), 4);
        QStringList logged;
        for (const QString &block : blocks) {
            QCOMPARE(block.count("==== "), 1);
            QCOMPARE(block.count("\nresult: "), 1);
            // Words are split at spaces, so the port is the third one, and chopped(1) takes off
            // its colon. The time must contain no space for this to hold.
            const QString port = block.section(' ', 2, 2).chopped(1); // "==== TIME PORT: ..."
            logged << port;
            QVERIFY2(block.contains(QStringLiteral("正在下载程序")), qPrintable(block));
            // portArgs[5] is the port of board 2, the one whose link was cut.
            const bool failed = port == portArgs[5];
            QVERIFY2(block.contains(failed ? "\nresult: failed: " : "\nresult: ok: 程序下载成功"), qPrintable(block));
        }
        // Blocks are in the order in which boards finished, which differs from run to run, so both
        // lists are sorted before they are compared.
        logged.sort();
        QStringList all{portArgs[1], portArgs[3], portArgs[5], portArgs[7]};
        all.sort();
        QCOMPARE(logged, all);
        // One record per board, each written whole.
        const QList<QByteArray> records = fileBytes(report).trimmed().split('\n');
        // Without trimmed() the line feed after the last record would give a fifth, empty piece.
        QCOMPARE(records.size(), 4);
        int passed = 0;
        for (const QByteArray &line : records) {
            QJsonParseError error{};
            const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
            // A record torn by another board's write would not parse.
            QCOMPARE(error.error, QJsonParseError::NoError);
            passed += o["result"].toString() == "ok" ? 1 : 0;
        }
        QCOMPARE(passed, 3);

        // With --json: an array of the single-board objects, in port order.
        // The third board's adapter is gone now: its port is refused, and
        // it still gets its line in the record.
        QFile::remove(report);
        // The failed board's link stayed cut, so this run starts with one port that no longer
        // exists.
        r = cli(portArgs + QStringList{"-c", "VM32C100", "verify", file, "--address", "0x08000000", "--json",
                                       "--report", report});
        QCOMPARE(r.exitCode, 1);
        const QJsonArray results = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(results.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QJsonObject o = results[i].toObject();
            QCOMPARE(o["port"].toString(), portArgs[2 * i + 1]);
            // Position counts here: the third object has to be the failed one, so the array is in
            // port order and has no gap for the refused port.
            QCOMPARE(o["ok"].toBool(), i != 2);
        }
        // Refused as input, yet the command's status above is 1: the other three boards were
        // verified.
        QCOMPARE(results[2].toObject()["code"].toString(), QStringLiteral("input_error"));
        QVERIFY(results[2].toObject()["error"].toString().startsWith(QStringLiteral("端口不存在")));
        const QList<QByteArray> verified = fileBytes(report).trimmed().split('\n');
        QCOMPARE(verified.size(), 4);
        QStringList refused;
        for (const QByteArray &line : verified) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o["result"].toString() == "failed") {
                refused << o["port"].toString();
                QCOMPARE(o["code"].toString(), QStringLiteral("input_error"));
                QVERIFY(o["error"].toString().startsWith(QStringLiteral("端口不存在")));
            }
        }
        // Exactly one refused record, for board 2. Records are in no fixed order, so it is found
        // by its result and not by its position.
        QCOMPARE(refused, QStringList{portArgs[5]});
    }

    // A station flashes board after board on one port: three boards come
    // (a chip appears behind the port's name), are flashed and go; Ctrl-C
    // between boards ends it with the totals. The third board may already
    // hold the image, as a board reset in its fixture does.
    void stationBoardAfterBoard_data()
    {
        // When set, the third board gets the flash contents of the first before it is connected,
        // and the station runs with --skip-unchanged.
        QTest::addColumn<bool>("skipUnchanged");
        QTest::addColumn<QString>("third");
        QTest::addColumn<QString>("totals");
        QTest::newRow("plain") << false << "ok" << "passed 3, failed 0, already programmed 0, ";
        QTest::newRow("skip unchanged, the third board holds the image")
            << true << "already programmed" << "passed 2, failed 0, already programmed 1, ";
    }

    void stationBoardAfterBoard()
    {
        QFETCH(bool, skipUnchanged);
        QFETCH(QString, third);
        QFETCH(QString, totals);
        // A name that does not exist at first. The station watches it, and a link with this name
        // makes a board appear or vanish without the tool being told.
        const QString station = dir.filePath("station-port");
        const QString report = dir.filePath("station.jsonl");
        QFile::remove(station);
        QFile::remove(report);
        QProcess process;
        process.setProcessEnvironment(testEnvironment(dir.path(), englishLocale()));
        QStringList args{"-p", station, "-c", "VM32C100", "write", DEMO_DIR "/blink.hex", "--verify",
                         "--station", "--report", report};
        if (skipUnchanged)
            args << "--skip-unchanged";
        process.start(VMISP_CLI_BINARY, args);
        QVERIFY(process.waitForStarted(20000));
        // Line feeds in the report, thus boards finished so far; 0 while the file does not exist.
        const auto records = [&] { return fileBytes(report).count('\n'); };
        std::vector<uint8_t> programmed; // the first board's flash
        for (int board = 1; board <= 3; ++board) {
            VirtualChip::Config config;
            config.model = "VM32C100";
            // A new chip for each round, with a port of its own behind the same link.
            auto chipOnDesk = std::make_unique<PtyAdapter>(config, PtyAdapter::Options{});
            QVERIFY(chipOnDesk->start());
            // Has to be done before the link exists, because the station may start on the board as
            // soon as it sees the port.
            if (board == 3 && skipUnchanged)
                chipOnDesk->withChip([&](VirtualChip &c) { c.flash() = programmed; return 0; });
            // Creates a symbolic link named station that points to the chip's port. From here the
            // station can open it.
            QVERIFY(QFile::link(QString::fromStdString(chipOnDesk->portPath()), station));
            // The wait makes sure that the board was finished before it is taken away; pulling it
            // earlier would produce a failure.
            QTRY_COMPARE_WITH_TIMEOUT(records(), board, 60000);
            // Copied before the adapter is destroyed, and after the record was written, when the
            // image is complete.
            if (board == 1)
                programmed = chipOnDesk->withChip([](VirtualChip &c) { return c.flash(); });
            // The board is taken away: its port goes.
            chipOnDesk.reset();
            // The link would otherwise point to nothing, and creating it for the next board would
            // fail because the name is taken.
            QVERIFY(QFile::remove(station));
        }
        // Sent with no board connected, so the signal ends the waiting and interrupts no write.
        QVERIFY(::kill(pid_t(process.processId()), SIGINT) == 0);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
        // Three boards and the totals. A board that was flashed twice would add a line.
        QCOMPARE(lines.size(), 4);
        for (int i = 0; i < 3; ++i) {
            const QString status = i == 2 ? third : QStringLiteral("ok");
            QVERIFY2(lines[i].startsWith(station + "\t0x0c10\t" + status + "\t"), qPrintable(lines[i]));
        }
        QVERIFY2(lines[3].startsWith(totals), qPrintable(lines[3]));
        QVERIFY(lines[3].endsWith(" boards per hour"));
        // What the operator does next, on the console, after each board and once it is gone.
        const QString said = QString::fromUtf8(process.readAllStandardError());
        // Once per board, including the one that was skipped: the operator has to change it all
        // the same.
        QCOMPARE(said.count(QStringLiteral("Remove the board")), 3);
        // The last board's going may meet the Ctrl-C first.
        QVERIFY2(said.count(QStringLiteral("Put in the next board")) >= 2, qPrintable(said));
        const QList<QByteArray> reported = fileBytes(report).trimmed().split('\n');
        QCOMPARE(reported.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject line = QJsonDocument::fromJson(reported[i]).object();
            QCOMPARE(line["result"].toString(), i == 2 ? third : QStringLiteral("ok"));
            // The demo image is 3072 bytes, three pages of 1024. The board that already held it
            // gets 0.
            QCOMPARE(line["pagesWritten"].toInt(), i == 2 && skipUnchanged ? 0 : 3);
        }
    }

    // A chip that answers one write 3 s late fails that board; while it is
    // still answering late the probes find it silent, but a board is gone
    // only after several silent probes: the same board is not flashed and
    // counted again once the chip answers.
    void stationLateReplyCountsOnce()
    {
        const QString station = dir.filePath("late-port");
        const QString report = dir.filePath("late.jsonl");
        QFile::remove(station);
        QFile::remove(report);
        VirtualChip::Config config;
        config.model = "VM32C100";
        // This adapter does not come from useChip(), so the limit is set here. getIds() compares
        // counts over a long run, which needs the early frames to stay in the trace.
        config.traceLimit = 100000;
        PtyAdapter board(config, PtyAdapter::Options{});
        QVERIFY(board.start());
        // 49 is 0x31 in decimal, the write command, and its second occurrence is the one delayed.
        board.withChip([](VirtualChip &c) { c.addFault(*Fault::parse("delay:49:2:3:6000")); return 0; }); // longer than recovery waits
        QVERIFY(QFile::link(QString::fromStdString(board.portPath()), station));
        // Step 1 is the command itself, so each Get ID is counted once. A probe that the chip
        // answered goes on to this command, so a growing count means that the station finds the
        // chip again.
        const auto getIds = [&board] {
            return board.withChip([](VirtualChip &c) {
                return int(std::count_if(c.trace().begin(), c.trace().end(),
                                         [](const VirtualChip::Frame &f) { return f.command == 0x02 && f.step == 1; }));
            });
        };
        QProcess process;
        process.setProcessEnvironment(testEnvironment(dir.path(), englishLocale()));
        process.start(VMISP_CLI_BINARY, {"-p", station, "-c", "VM32C100", "write", DEMO_DIR "/blink.hex", "--verify",
                                         "--station", "--report", report});
        QVERIFY(process.waitForStarted(20000));
        // The failure has been recorded. From now on the same board stays connected and must not
        // give another record.
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(report).count('\n'), 1, 60000);
        // Three more probes answered after the late reply: the board stayed.
        const int afterFailure = getIds();
        // Waiting for probes and not for a fixed time: three that got as far as Get ID show that
        // the station has seen the board answer and had its chance to flash it again.
        QTRY_VERIFY_WITH_TIMEOUT(getIds() >= afterFailure + 3, 60000);
        QVERIFY(::kill(pid_t(process.processId()), SIGINT) == 0);
        QVERIFY(process.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
        // One failed line and the totals. A third line would mean that the board was counted
        // twice.
        QVERIFY2(lines.size() == 2, qPrintable(lines.join('\n')));
        QVERIFY2(lines[0].startsWith(station + "\t0x0c10\tfailed\t"), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith("passed 0, failed 1, already programmed 0, "), qPrintable(lines[1]));
        QCOMPARE(fileBytes(report).count('\n'), 1);
    }

    // --station-timeout: a port where the boot entry runs (here: none needed)
    // but no chip answers gets one failed line and one record after the
    // time set, not a silent wait, and no more until a chip answers.
    void stationSilentPort()
    {
        const QString station = dir.filePath("silent-port");
        const QString report = dir.filePath("silent.jsonl");
        QFile::remove(station);
        QFile::remove(report);
        VirtualChip::Config config;
        config.model = "VM32C100";
        PtyAdapter board(config, PtyAdapter::Options{});
        QVERIFY(board.start());
        // Much higher than the 1000 of the single runs, because a station keeps trying for as long
        // as the test lasts.
        board.withChip([](VirtualChip &c) { c.addFault(Fault::ignoreSync(1000000)); return 0; });
        QVERIFY(QFile::link(QString::fromStdString(board.portPath()), station));
        // Hides the member function of the same name, which reads the chip from init() and not
        // this board.
        const auto syncs = [&board] { return board.withChip([](VirtualChip &c) { return c.syncBytesSeen(); }); };
        QProcess process;
        process.setProcessEnvironment(testEnvironment(dir.path(), englishLocale()));
        process.start(VMISP_CLI_BINARY, {"-p", station, "-c", "VM32C100", "write", DEMO_DIR "/blink.hex", "--station",
                                         "--station-timeout", "2", "--report", report});
        QVERIFY(process.waitForStarted(20000));
        // The record comes from the timeout of 2 s set above, without any chip having answered.
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(report).count('\n'), 1, 60000);
        // More handshakes tried after the line: still one line.
        const long long after = syncs();
        // 20 more sync bytes show that the station has gone on trying after its line, so the
        // checks below are not just made too early.
        QTRY_VERIFY_WITH_TIMEOUT(syncs() >= after + 20, 60000);
        QVERIFY(::kill(pid_t(process.processId()), SIGINT) == 0);
        QVERIFY(process.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
        QVERIFY2(lines.size() == 2, qPrintable(lines.join('\n')));
        // A dash takes the place of the chip ID, as none was read; the JSON record has null for
        // it.
        QVERIFY2(lines[0].startsWith(station + "\t-\tfailed\t"), qPrintable(lines[0]));
        QVERIFY2(lines[0].contains("no chip answered for 2 s"), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith("passed 0, failed 1, "), qPrintable(lines[1]));
        const QJsonObject record = QJsonDocument::fromJson(fileBytes(report).trimmed()).object();
        QCOMPARE(record["result"].toString(), QStringLiteral("failed"));
        QVERIFY(record["chipId"].isNull());
        QCOMPARE(fileBytes(report).count('\n'), 1);
    }

    // Where a serial number may go, refused before any traffic.
    void serialChecks_data()
    {
        QTest::addColumn<QStringList>("options"); // COUNTER stands for a counter file's path
        QTest::addColumn<QString>("message");
        // A complete set of counter options, so that a row using it can fail for its own reason
        // and not for a missing counter.
        const QStringList counter{"--serial-file", "COUNTER", "--serial-start", "1"};
        QTest::newRow("in sram") << QStringList{"--serial", "0x20000000"} + counter
                                 << "the 4 bytes must lie in the flash, 0x08000000 to 0x0800efff";
        // Four bytes from 0x0800EFFE end at 0x0800F001, two beyond the last flash address
        // 0x0800EFFF. The start alone would pass.
        QTest::newRow("past the end of the flash") << QStringList{"--serial", "0x0800EFFE"} + counter
                                                   << "the 4 bytes must lie in the flash";
        // The width follows from the format: twelve characters from 0x0800EFF8 reach 0x0800F003.
        // Four bytes from there would have fitted.
        QTest::newRow("text past the end")
            << QStringList{"--serial", "0x0800EFF8", "--serial-format", "ascii:12"} + counter
            << "the 12 bytes must lie in the flash";
        // The image takes 0xC00 bytes and ends at 0x08000BFF, so the number would cover its last
        // two bytes.
        QTest::newRow("on the image's bytes") << QStringList{"--serial", "0x08000BFE"} + counter
                                              << "overlap the image's bytes at 0x08000bfe";
        QTest::newRow("no counter file") << QStringList{"--serial", "0x0800EC00"} << "--serial needs --serial-file";
        QTest::newRow("counter file missing") << QStringList{"--serial", "0x0800EC00", "--serial-file", "COUNTER"}
                                              << "does not exist; create it with --serial-start N";
        QTest::newRow("unknown form") << QStringList{"--serial", "0x0800EC00", "--serial-format", "u16"} + counter
                                      << "--serial-format u16: u32le, u32be or ascii:N";
        // 100 has three digits and the field has two. Cutting it would give two boards the same
        // number.
        QTest::newRow("start too large for the text")
            << QStringList{"--serial", "0x0800EC00", "--serial-format", "ascii:2", "--serial-file", "COUNTER",
                           "--serial-start", "100"}
            << "--serial-start 100 does not fit ascii:2";
        QTest::newRow("with skip-unchanged") << QStringList{"--serial", "0x0800EC00", "--skip-unchanged"} + counter
                                             << "leave --skip-unchanged out";
        QTest::newRow("serial options without --serial") << QStringList{"--serial-file", "COUNTER"}
                                                         << "--serial-file goes with --serial ADDR";
    }

    void serialChecks()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        inEnglish();
        // A fixed name, removed before each row, so the row about a missing counter file really
        // finds none.
        const QString counter = dir.filePath("serials-check.txt");
        QFile::remove(counter);
        options.replaceInStrings("COUNTER", counter);
        const Run r = onChip(QStringList{"write", DEMO_DIR "/blink.hex"} + options);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Holds for rows with --serial-start too, which would create the file: the checks come
        // before that.
        QVERIFY(!QFile::exists(counter)); // nothing made of a refused command
        QCOMPARE(syncs(), 0LL);
    }

    // Serial numbers on four boards flashed at once, one failing mid-write:
    // the passed boards hold unique numbers, the failed board's number goes
    // back and is the one it gets when flashed again, so the lot ends with
    // four boards holding four consecutive numbers.
    void serialNumbersOnFourBoards()
    {
        QStringList portArgs;
        const auto boards = startBoards(4, portArgs);
        QCOMPARE(int(boards.size()), 4);
        // The third write command since the chip started is refused at its data. The count goes on
        // over several runs, so the second attempt on this board is not hit.
        boards[1]->withChip([](VirtualChip &c) { c.addFault(Fault::nack(0x31, 3, 3)); return 0; });
        const QString counter = dir.filePath("lot.serials"), report = dir.filePath("lot.jsonl");
        QFile::remove(counter);
        QFile::remove(report);
        // 0x08000C00 is the first address after the 3072 bytes of the image. The options are kept
        // in a list without --serial-start, since the second command has to go on with the
        // existing counter file.
        const QStringList write{"-c", "VM32C100", "write", DEMO_DIR "/blink.hex", "--verify", "--serial", "0x08000C00",
                                "--serial-format", "u32be", "--serial-file", counter, "--report", report, "--lot", "L7"};
        // Creates the counter file with 5000 as its first number.
        Run r = cli(portArgs + write + QStringList{"--serial-start", "5000"});
        QVERIFY2(r.exitCode == 1, qPrintable(r.out + r.err));
        const auto serialOf = [&boards](int i) {
            const QByteArray b = boards[size_t(i)]->withChip([](VirtualChip &c) {
                return QByteArray(reinterpret_cast<const char *>(c.flash().data()) + 0xC00, 4);
            });
            // Most significant byte first, as u32be asks for. The cast to quint8 comes before the
            // widening: a char above 0x7F would otherwise be negative and fill the upper bits.
            return quint32(quint8(b[0])) << 24 | quint32(quint8(b[1])) << 16 | quint32(quint8(b[2])) << 8 | quint8(b[3]);
        };
        QSet<quint32> passed;
        // The boards that passed; board 1 has the fault. As a set the numbers also show whether
        // two are equal, since it would then have fewer than three members.
        for (int i : {0, 2, 3})
            passed << serialOf(i);
        QCOMPARE(passed.size(), 3);
        // Which board gets which number depends on timing, so a range is checked and no fixed
        // assignment.
        for (quint32 n : passed)
            QVERIFY2(n >= 5000 && n <= 5003, qPrintable(QString::number(n)));
        // The failed board's number never left the host (its block comes after
        // the refused one): its line names none.
        const QStringList lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 4);
        // Exactly one of the two has to hold for a line: a serial number or a failure. The numbers
        // 5000 to 5003 all begin with 50.
        for (const QString &line : lines)
            QVERIFY2(line.contains("\tserial 50") != line.contains("\tfailed\t"), qPrintable(line));
        // The failed board is flashed again, alone: it gets the number it gave back.
        r = cli(QStringList{"-p", portArgs[3]} + write);
        QCOMPARE(r.exitCode, 0);
        QSet<quint32> all = passed;
        all << serialOf(1);
        // Together the four boards hold the four numbers without a gap: the one given back was
        // used before a new one was drawn.
        QCOMPARE(all, (QSet<quint32>{5000, 5001, 5002, 5003}));
        // The state of the file after the lot: 5004 comes next, no returned number is waiting, and
        // none is reserved by a running job.
        QVERIFY(fileBytes(counter).contains("next=5004\nfree=\nheld=\n"));
        // Every board's record has its number; the failed attempt's has none,
        // since no number reached that board then.
        const QList<QByteArray> records = fileBytes(report).trimmed().split('\n');
        // Four records from the first command and one from the repetition.
        QCOMPARE(records.size(), 5);
        int failed = 0;
        for (const QByteArray &line : records) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            const bool passed = o["result"].toString() == "ok";
            // A missing or null serial converts to 0, so the comparison is false for the failed
            // attempt and true for the others.
            QCOMPARE(o["serial"].toDouble() >= 5000, passed);
            QCOMPARE(o["lot"].toString(), QStringLiteral("L7"));
            failed += passed ? 0 : 1;
        }
        QCOMPARE(failed, 1);
    }

    // vmisp-cli's log: a block per board with its steps, its retries and its
    // result; a full file is rotated before the block goes in.
    void cliLog()
    {
        const QString folder = dir.filePath("state/vmisp");
        // An empty folder, so the block count and the name of the rotated file depend on this test
        // alone.
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        QFile full(folder + "/vmisp-cli.log");
        // 5 MiB without writing them: resize() extends the file. At this size the log counts as
        // full.
        QVERIFY(full.open(QIODevice::WriteOnly) && full.resize(5 * 1024 * 1024));
        full.close();
        // The second data block's reply is lost once: a retry, then success.
        chip->withChip([](VirtualChip &c) { c.addFault(Fault::delay(0x31, 2, 3, 400)); return 0; });
        // Passes in spite of the lost reply, because the write is retried.
        QCOMPARE(onChip({"write", DEMO_DIR "/blink.hex", "--verify"}).exitCode, 0);
        // Faults count a command's occurrences since the chip started: the next write is refused.
        chip->withChip([](VirtualChip &c) {
            // Step 1 is counted, which is one frame per write command, repeated ones included. If
            // there were 13 so far, the fault below would be set on number 14.
            const auto writes = std::count_if(c.trace().begin(), c.trace().end(),
                                              [](const VirtualChip::Frame &f) { return f.command == 0x31 && f.step == 1; });
            c.addFault(Fault::nack(0x31, int(writes) + 1, 1));
            return 0;
        });
        QCOMPARE(onChip({"write", DEMO_DIR "/blink.hex"}).exitCode, 1);

        // The old file was renamed with its size unchanged: the block was not added to it first.
        QCOMPARE(QFileInfo(folder + "/vmisp-cli.1.log").size(), qint64(5 * 1024 * 1024));
        const QStringList blocks = QString::fromUtf8(fileBytes(folder + "/vmisp-cli.log")).split("\n\n", Qt::SkipEmptyParts);
        // Both runs are in the new file; the first rotated the log and the second found it almost
        // empty.
        QCOMPARE(blocks.size(), 2);
        QVERIFY2(blocks[0].startsWith("==== "), qPrintable(blocks[0]));
        // The first line of a block repeats the command line, so a log shows how a board was
        // programmed.
        QVERIFY2(blocks[0].contains(port + ": vmisp-cli -p " + port + " -c VM32C100 write "), qPrintable(blocks[0]));
        // The retry is recorded with its number, the first of three, although the command as a
        // whole succeeded and its status shows nothing of it.
        QVERIFY2(blocks[0].contains(QStringLiteral("写Memory应答丢失，正在重试（第1次，共3次）")), qPrintable(blocks[0]));
        QVERIFY(blocks[0].contains(QStringLiteral("程序下载完成，正在进行编程校验")));
        QVERIFY(blocks[0].endsWith(QStringLiteral("result: ok: 程序下载成功")));
        QVERIFY2(blocks[1].contains(QStringLiteral("result: failed: 程序下载失败")), qPrintable(blocks[1]));
    }

    // write --skip-unchanged: the first write compares and writes, the second
    // finds every page equal and only reads; --json and --report say so.
    void skipUnchangedResults()
    {
        const QString report = dir.filePath("unchanged.jsonl");
        QFile::remove(report);
        // Used for both runs without a change, so the difference in the results comes from the
        // chip's contents alone.
        const QStringList args{"write", DEMO_DIR "/blink.hex", "--verify", "--skip-unchanged", "--json",
                               "--report", report};
        Run r = onChip(args);
        QCOMPARE(r.exitCode, 0);
        QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(json["result"].toString(), QStringLiteral("程序下载成功"));
        // The default true makes a missing key fail. For the same reason -1 is the default where 0
        // is expected below.
        QCOMPARE(json["alreadyProgrammed"].toBool(true), false);
        QCOMPARE(json["pagesSkipped"].toInt(-1), 0);
        QCOMPARE(json["pagesWritten"].toInt(), 3);
        // At least one page had to be read to find a difference; how many is left open.
        QVERIFY(json["pagesCompared"].toInt() >= 1);

        // A mark in the trace instead of clearing it: frames from this index on belong to the
        // second run.
        const size_t from = chip->withChip([](VirtualChip &c) { return c.trace().size(); });
        r = onChip(args);
        QCOMPARE(r.exitCode, 0);
        json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(json["result"].toString(), QStringLiteral("芯片中已是该程序：3页均与文件一致，未擦除、未写入"));
        QCOMPARE(json["alreadyProgrammed"].toBool(), true);
        // Three pages compared, three skipped and none written, for an image of 3072 bytes.
        QCOMPARE((QList<int>{json["pagesCompared"].toInt(), json["pagesSkipped"].toInt(), json["pagesWritten"].toInt(-1)}),
                 (QList<int>{3, 3, 0}));
        QVERIFY2(r.err.contains(QStringLiteral("比较3页：3页与文件一致，跳过；0页需要写入")), qPrintable(r.err));
        // Step 1 frames of erase and write after the mark. The count shows that the message about
        // nothing being erased or written is true of the chip.
        const int changing = chip->withChip([from](VirtualChip &c) {
            return int(std::count_if(c.trace().begin() + long(from), c.trace().end(), [](const VirtualChip::Frame &f) {
                return f.step == 1 && (f.command == 0x44 || f.command == 0x31);
            }));
        });
        QCOMPARE(changing, 0);
        // Without --run the chip stays in its bootloader; skipping does not end in a reset.
        QCOMPARE(chip->withChip([](VirtualChip &c) { return c.inBootloader(); }), true);

        const QList<QByteArray> lines = fileBytes(report).trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
        const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(first["result"].toString(), QStringLiteral("ok"));
        QCOMPARE(second["result"].toString(), QStringLiteral("already programmed"));
        // With --verify a skipped board counts as verified, because the comparison has read each
        // page.
        QCOMPARE(second["verified"].toBool(), true);
        QCOMPARE(second["pagesSkipped"].toInt(), 3);
        QCOMPARE(second["pagesWritten"].toInt(-1), 0);
    }

    // No adapter of the type asked for: refused before anything is opened.
    void noPortMatches()
    {
        inEnglish();
        // No -p at all: the ports come from the adapter type. A selection that finds nothing must
        // not turn into success on zero boards.
        const Run r = cli({"--ports-matching", "1234:5678", "-c", "VM32C100", "info"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("no serial port matches 1234:5678"), qPrintable(r.err));
    }

    void reportLines()
    {
        const QString report = dir.filePath("boards.jsonl");
        QFile::remove(report);
        // The first of three records: a success, with lot and operator given.
        QCOMPARE(onChip({"write", DEMO_DIR "/blink.hex", "--verify", "--report", report, "--lot", "L2026-12",
                         "--operator", "Wang Li"}).exitCode, 0);
        // Faults count a command's occurrences since the chip started: the
        // second write's second data block is refused.
        chip->withChip([](VirtualChip &c) {
            const auto writes = std::count_if(c.trace().begin(), c.trace().end(),
                                              [](const VirtualChip::Frame &f) { return f.command == 0x31 && f.step == 1; });
            // The command of number writes + 1 passes, and the one after it is refused at its
            // data. The write thus fails part-way and not at its start.
            c.addFault(Fault::nack(0x31, int(writes) + 2, 3));
            return 0;
        });
        // --report in its other form and in front of the file name; the record has to come out the
        // same.
        QCOMPARE(onChip({"write", "--report=" + report, DEMO_DIR "/blink.hex"}).exitCode, 1);
        // The wrong model on purpose, for a job that fails during the connect.
        QCOMPARE(onChipAs("VM32E500", {"verify", DEMO_DIR "/blink.hex", "--report", report}).exitCode, 1);

        const QList<QByteArray> lines = fileBytes(report).split('\n');
        // The line feed after each record matters for appending: without it the next record would
        // continue the line.
        QCOMPARE(lines.size(), 4); // three lines and the empty rest after the last line feed
        QVERIFY(lines.last().isEmpty());
        // Taken over the HEX file as it is on disk and not over the decoded image, so it can be
        // compared with the output of sha256sum.
        const QString sha = QString::fromLatin1(
            QCryptographicHash::hash(fileBytes(DEMO_DIR "/blink.hex"), QCryptographicHash::Sha256).toHex());
        QList<QJsonObject> records;
        for (int i = 0; i < 3; ++i) {
            QJsonParseError error{};
            records << QJsonDocument::fromJson(lines[i], &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            // The same in the three records, also for the jobs that failed: it says what was meant
            // to be flashed.
            QCOMPARE(records[i]["sha256"].toString(), sha);
            QCOMPARE(records[i]["port"].toString(), port);
            QVERIFY(QDateTime::fromString(records[i]["time"].toString(), Qt::ISODateWithMs).isValid());
            QVERIFY(records[i]["seconds"].toDouble() >= 0);
            QVERIFY(records[i]["file"].toString().endsWith("/blink.hex"));
        }
        QCOMPARE(records[0]["result"].toString(), QStringLiteral("ok"));
        QCOMPARE(records[0]["verified"].toBool(), true);
        QCOMPARE(records[0]["chipId"].toString(), QStringLiteral("0x0c10"));
        QCOMPARE(records[0]["bootloaderVersion"].toString(), QStringLiteral("3.1"));
        QCOMPARE(records[0]["flashSize"].toInt(), 61440);
        // null for a success, so the key can be asked for in each record.
        QVERIFY(records[0]["code"].isNull());
        QCOMPARE(records[1]["result"].toString(), QStringLiteral("failed"));
        // A write without --verify that failed; the default true makes sure that the key is really
        // there.
        QCOMPARE(records[1]["verified"].toBool(true), false);
        QCOMPARE(records[1]["code"].toString(), QStringLiteral("chip_refused"));
        QVERIFY(records[1]["error"].toString().startsWith(QStringLiteral("程序下载失败")));
        QCOMPARE(records[2]["code"].toString(), QStringLiteral("model_mismatch"));
        // The flash size was the very thing that could not be read, so it is null and not a guess
        // from the model.
        QVERIFY(records[2]["flashSize"].isNull());
        // One line says what was done to one board: the tool, the model, the
        // options, and the lot and operator when given.
        const QString version = cli({"--version"}).out.trimmed().section(' ', 1);
        QVERIFY(!version.isEmpty());
        QCOMPARE(records[0]["version"].toString(), version);
        QCOMPARE(records[0]["model"].toString(), QStringLiteral("VM32C100"));
        QCOMPARE(records[0]["lot"].toString(), QStringLiteral("L2026-12"));
        QCOMPARE(records[0]["operator"].toString(), QStringLiteral("Wang Li"));
        const QJsonObject options = records[0]["options"].toObject();
        QCOMPARE(options["command"].toString(), QStringLiteral("write"));
        QCOMPARE(options["verify"].toBool(), true);
        // Neither baud rate nor retries were on the command line: the record has the values in
        // effect, defaults included.
        QCOMPARE(options["baud"].toInt(), 115200);
        QCOMPARE(options["retries"].toInt(), 3);
        // Options that say nothing about how the board was programmed are left out, and the lot
        // has a key of its own in the record.
        QVERIFY(!options.contains("report") && !options.contains("lot"));
        QCOMPARE(records[2]["model"].toString(), QStringLiteral("VM32E500"));
        QCOMPARE(records[2]["options"].toObject()["command"].toString(), QStringLiteral("verify"));
        QVERIFY(records[2]["lot"].isNull() && records[2]["operator"].isNull());
    }

    // A refused command line with --json is a JSON object too.
    void jsonUsageError()
    {
        inEnglish();
        // Size 0 is refused while the command line is read, and --json comes after it. The form of
        // the answer has to follow --json all the same.
        const Run r = onChip({"read", "0x08000000", "0", "--json"});
        QCOMPARE(r.exitCode, 2);
        const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(json["ok"].toBool(true), false);
        QCOMPARE(json["code"].toString(), QStringLiteral("input_error"));
        QVERIFY2(json["error"].toString().contains("SIZE 0"), qPrintable(r.out));
        QCOMPARE(syncs(), 0LL);
    }

    // A VM32D400 on the USB shows in the list before any connect.
    void portsListsUsbBootloaders()
    {
        QProcessEnvironment env;
        env.insert("LD_LIBRARY_PATH", USBSTUB_DIR);
        inEnglish();
        const Run text = cli({"ports"}, env);
        const Run json = cli({"ports", "--json"}, env);
        QCOMPARE(text.exitCode, 0);
        QVERIFY2(text.out.split('\n').contains("usb:1-4\t4e3b:3509\t-\tVM32 USB bootloader (VM32D400; connect with -p usb:1-4)"),
                 qPrintable(text.out));
        // Stays empty when no entry has "usb" set, and then the comparison of the path fails.
        QJsonObject entry;
        for (const QJsonValue &v : QJsonDocument::fromJson(json.out.toUtf8()).array()) {
            if (v.toObject()["usb"].toBool())
                entry = v.toObject();
        }
        QCOMPARE(entry["path"].toString(), QStringLiteral("usb:1-4"));
        QCOMPARE(entry["vendorId"].toString(), QStringLiteral("4e3b"));
        QCOMPARE(entry["productId"].toString(), QStringLiteral("3509"));
    }

    // --json: one object on stdout, for success and failure alike.
    void jsonResults()
    {
        // The first connect of this chip. The count of read commands further down starts here.
        Run r = onChip({"write", DEMO_DIR "/blink.bin", "--address", "0x08000000", "--json"});
        QCOMPARE(r.exitCode, 0);
        QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(json["ok"].toBool(), true);
        QCOMPARE(json["result"].toString(), QStringLiteral("程序下载成功"));
        QCOMPARE(json["bytes"].toInt(), int(fileBytes(DEMO_DIR "/blink.bin").size()));
        QVERIFY(json["seconds"].toDouble() > 0);

        r = onChip({"read", "0x08000000", "8", "--json"});
        QCOMPARE(r.exitCode, 0);
        json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        // The bytes come as hexadecimal text in the order of the memory, not as words.
        QCOMPARE(json["data"].toString(), QString::fromLatin1(fileBytes(DEMO_DIR "/blink.bin").left(8).toHex()));
        QCOMPARE(json["address"].toString(), QStringLiteral("0x08000000"));
        QCOMPARE(json["bytes"].toInt(), 8);

        // Read Memory so far: one per connect, one for the data; the fifth is this read's data.
        chip->withChip([](VirtualChip &c) { c.addFault(Fault::nack(0x11, 5, 1)); return 0; });
        r = onChip({"read", "0x08000000", "8", "--json"});
        QCOMPARE(r.exitCode, 1);
        json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(json["ok"].toBool(), false);
        QCOMPARE(json["error"].toString(), QStringLiteral("读Memory失败：读Memory操作指令执行失败，响应应答码错误"));
        QVERIFY(json["hint"].toString().contains("RDP=0xBB"));

        // A chip that synchronised once answers later syncs; reset it first.
        chip->resetChip();
        chip->withChip([](VirtualChip &c) { c.addFault(Fault::ignoreSync(1000)); return 0; });
        r = onChip({"write", DEMO_DIR "/blink.hex", "--json"});
        QCOMPARE(r.exitCode, 1);
        json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(json["error"].toString(), QStringLiteral("自动波特率握手失败"));
        QVERIFY2(!json.contains("bytes"), "a board that got nothing does not claim the image's bytes");
    }

    // A write that fails part-way says what it did (pages erased, bytes the
    // chip took), never what it meant to do.
    void failedWriteCounts()
    {
        // Eight pages of 1024 bytes with a pattern that differs from 0xFF at nearly each place, so
        // written and erased areas can be told apart.
        QByteArray image(8 * 1024, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 11 + 1);
        const QString bin = writeFileIn(dir, "eight.bin", image);
        const QString report = dir.filePath("counts.jsonl");
        QFile::remove(report);
        // The third block's data is refused: two blocks (512 bytes) are in, no whole page.
        chip->withChip([](VirtualChip &c) { c.addFault(Fault::nack(0x31, 3, 3)); return 0; });
        const Run r = onChip({"write", bin, "--address", "0x08000000", "--json", "--report", report});
        QCOMPARE(r.exitCode, 1);
        // The console object and the report record are built for different readers but have to
        // agree on the counts.
        for (const QJsonObject &o : {QJsonDocument::fromJson(r.out.toUtf8()).object(),
                                     QJsonDocument::fromJson(fileBytes(report).trimmed()).object()}) {
            // The pages were erased before the first block was sent, so all eight count although
            // no page was filled.
            QCOMPARE(o["pagesErased"].toInt(), 8);
            QCOMPARE(o["pagesWritten"].toInt(), 0);
            // Two accepted blocks of 256 bytes. The refused third is not counted, even if the chip
            // may have stored it.
            QCOMPARE(o["bytesWritten"].toInt(), 512);
            // "bytes" is the size of the image in a success; here it would read as if the whole
            // image had been written.
            QVERIFY(!o.contains("bytes"));
        }
        const QByteArray held = chip->withChip([](VirtualChip &c) {
            return QByteArray(reinterpret_cast<const char *>(c.flash().data()), 1024);
        });
        // The refused block may have been programmed before the NACK; the fourth never went.
        QCOMPARE(held.left(512), image.left(512));
        // The fourth block would go to 768 to 1023. It is still erased, so the tool stopped at the
        // refusal instead of going on with the next block.
        QCOMPARE(held.mid(768), QByteArray(256, char(0xFF)));
    }

    // A VM32E500 brown-out level past the four the editor offers shows as the
    // chip's level, in lines and in JSON, and survives an unrelated ob set.
    void e500HighBrownOutLevel()
    {
        VirtualChip::Config config;
        config.model = "VM32E500";
        QVERIFY(useChip(config));
        chip->withChip([](VirtualChip &c) {
            // Bits 1 to 3 hold the level: 0x0E clears them and 6 << 1, which is 0x0C, sets level
            // 6. The other bits of the byte stay as they were.
            c.optionArea()[1] = quint8((c.optionArea()[1] & ~0x0E) | (6 << 1));
            return 0;
        });
        // The chip is a VM32E500 from useChip() on, so onChip() with its fixed VM32C100 would not
        // do.
        const QStringList link{"-p", port, "-c", "VM32E500"};
        Run r = cli(link + QStringList{"ob", "show"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.split('\n').contains("BOR_LEV=6"), qPrintable(r.out));
        r = cli(link + QStringList{"ob", "show", "--json"});
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object()["BOR_LEV"].toInt(), 6);
        // Rewrites the option area with one changed row. A tool that squeezed the level into the
        // range 0 to 3 would damage it here without being asked to.
        r = cli(link + QStringList{"ob", "set", "WRP0=0"});
        QCOMPARE(r.exitCode, 0);
        // Shift first, then mask: the three bits of the level are read from the chip itself and
        // not from the tool's output.
        QCOMPARE(chip->withChip([](VirtualChip &c) { return c.optionArea()[1] >> 1 & 0x7; }), 6);
    }
};

// Supplies main() with a QCoreApplication, so the tests need no display. The include after it
// brings in the code that moc generates, which a class with Q_OBJECT in a .cpp file needs.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
