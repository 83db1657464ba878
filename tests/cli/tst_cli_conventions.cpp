/*
 * Runs the command line program as a child process against a simulated chip on a pseudo-terminal
 * and judges it by exit code, both output streams, the chip's counters and its flash. init() gives
 * every test and every data row a new project folder and a new chip, and cli() starts the program
 * in that folder with a controlled environment. Tables of rows feed the tests whose names they
 * share; rows that need the port or a file path carry placeholders, which the test body fills in.
 * Tests of a refusal set up an OpenWatch before the run and check afterwards that the port was not
 * opened, while tests of a write compare the flash with the source files.
 */
#include "../common/HexImage.h"
#include "../common/OpenWatch.h"
#include "../common/TempFile.h"
#include "ProcessRun.h"
#include "sim/PtyAdapter.h"
#include "sim/VirtualPortRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

// vmisp-cli's conventions around the commands: other flashers' habits, the
// project's defaults, several images in one write and progress for programs.
class TestCliConventions : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so all tests share it, unlike the project folder. Whatever
    // a test leaves here is still there for the next one.
    QTemporaryDir dir;
    // Replaced in init() and dropped in cleanup(). The counters read through it therefore cover
    // one test or data row, including all the program runs within it.
    std::unique_ptr<PtyAdapter> chip;
    // Holds the current chip's path and changes with each chip, so a test must read it only after
    // init() has run.
    QString port;
    // A folder of its own for each test, with no vmisp.ini above it but the test's.
    std::unique_ptr<QTemporaryDir> project;

    // In English, in the project folder (or `folder` in it).
    Run cli(const QStringList &args, const QProcessEnvironment &extra = {}, const QString &folder = {})
    {
        // Works on a copy, so a test's own variables come first and the caller's environment
        // object stays as it was.
        QProcessEnvironment env = extra;
        env.insert("LC_ALL", "en_US.UTF-8");
        // A developer's own settings must not reach the test's runs.
        for (const char *name : {"VMISP_PORT", "VMISP_CHIP", "VMISP_BAUD"}) {
            // A name the test set itself keeps its value; the others are entered as empty strings.
            // A row that sets only VMISP_BAUD and VMISP_CHIP thus runs with VMISP_PORT empty.
            if (!env.contains(name))
                env.insert(name, QString());
        }
        // The working folder matters to the result: the search for vmisp.ini and relative paths
        // such as b1 or dump.bin start from it. Without a folder argument it is the project folder
        // itself.
        return runProcess(QStringLiteral(VMISP_CLI_BINARY), args, dir.path(), env,
                          folder.isEmpty() ? project->path() : folder);
    }

    // Counts how often the chip has received this command byte since it was created. A test that
    // starts the program more than once must compare with an earlier count, as
    // fileSettingsTurnedOffOnce() does.
    int commandsSeen(uint8_t command)
    {
        return chip->withChip([command](VirtualChip &c) { return c.commandsSeen(command); });
    }
    long long syncs() { return chip->withChip([](VirtualChip &c) { return c.syncBytesSeen(); }); }
    // Turns a bus address into an index by taking off the flash base: 0x08004BB8 becomes index
    // 0x4BB8. The caller must keep the address at or above 0x08000000 and the whole range inside
    // the flash. The bytes are copied while withChip() runs, so the result stays valid when the
    // chip changes later.
    QByteArray flashAt(quint32 address, int size)
    {
        return chip->withChip([address, size](VirtualChip &c) {
            const auto &f = c.flash();
            return QByteArray(reinterpret_cast<const char *>(f.data()) + (address - 0x08000000), size);
        });
    }

    // Gives back the path of the written file. Writing the same name again replaces the content
    // but keeps the path, which severalImages() uses to change one image between runs.
    QString file(const QString &name, const QByteArray &content) { return writeFileIn(*project, name, content); }

    // The same seed gives the same bytes in each run, so a failure can be repeated. Different
    // seeds keep two images apart, so a mix-up of their contents shows in a comparison.
    static QByteArray randomBytes(int size, quint32 seed)
    {
        QRandomGenerator random(seed);
        QByteArray bytes(size, 0);
        for (char &b : bytes)
            b = char(random.bounded(256));
        return bytes;
    }

    // Standard output must be one JSON object and nothing else. If it does not parse, the object
    // is empty and a lookup gives an empty string, 0 or false, so a check that expects such a
    // value proves little by itself.
    static QJsonObject json(const Run &r) { return QJsonDocument::fromJson(r.out.toUtf8()).object(); }

    // Collects whole lines that begin with the prefix, so the word in the middle of another
    // message does not count and a test can insist on exactly one hint.
    static QStringList hintLines(const Run &r)
    {
        QStringList hints;
        for (const QString &line : r.err.split('\n')) {
            if (line.startsWith("hint: "))
                hints << line;
        }
        return hints;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Qt Test calls this before each data row as well as before each plain test, but after the
    // matching _data function. A table therefore cannot use the port of the chip its rows will run
    // on. Assigning a new folder also deletes the former one with its files.
    void init()
    {
        project = std::make_unique<QTemporaryDir>();
        QVERIFY(project->isValid());
        VirtualChip::Config config;
        config.model = "VM32C100";
        chip = std::make_unique<PtyAdapter>(config, PtyAdapter::Options{});
        QVERIFY(chip->start());
        // Read only after start() has succeeded, since the tests hand this path to the program as
        // its port.
        port = QString::fromStdString(chip->portPath());
    }

    // Qt Test also calls this after a test function that returned early on a failed check, so the
    // chip is closed on that path too.
    void cleanup() { chip.reset(); }

    // What another flasher's user types: refused with one line of ours, exit
    // 2, the port never opened. A word no flasher uses gets no pointer.
    void otherFlashersHabits_data()
    {
        // Each row holds only what follows the common -p and -c options, which the test puts in
        // front.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("pointer"); // empty: no hint at all
        // DEMO_DIR is a string literal from the build, joined to the next literal by the compiler.
        // That is why no plus sign stands between them here and in the other tables.
        const QString hex = DEMO_DIR "/blink.hex";
        // The expected text is a part of the hint line, not the whole of it, so a row can pin down
        // either the tool's name, the suggested command or both.
        QTest::newRow("stm32flash -w FILE -v -g ADDR")
            << QStringList{"-w", hex, "-v", "-g", "0x08000000"} << "-w is stm32flash's; in vmisp-cli: vmisp-cli -p PORT -c MODEL write FILE --verify --run";
        QTest::newRow("stm32flash -g ADDR") << QStringList{"-g", "0x08000000"} << "in vmisp-cli: vmisp-cli -p PORT -c MODEL go ADDRESS";
        QTest::newRow("esptool write_flash ADDR FILE")
            << QStringList{"write_flash", "0x08000000", DEMO_DIR "/blink.bin"} << "write_flash is esptool's; in vmisp-cli: vmisp-cli -p PORT -c MODEL write FILE@ADDRESS";
        QTest::newRow("esptool erase_flash") << QStringList{"erase_flash"} << "in vmisp-cli: vmisp-cli -p PORT -c MODEL erase --all";
        QTest::newRow("avrdude -U flash:w:FILE") << QStringList{"-U", "flash:w:" + hex} << "-U is avrdude's";
        QTest::newRow("flash FILE") << QStringList{"flash", hex} << "in vmisp-cli: vmisp-cli -p PORT -c MODEL write FILE --verify";
        QTest::newRow("write FILE --go") << QStringList{"write", hex, "--go"} << "--go is stm32flash, STM32CubeProgrammer's";
        QTest::newRow("openocd program FILE") << QStringList{"program", hex} << "write FILE --verify --run";
        QTest::newRow("pyocd load FILE") << QStringList{"load", hex} << "load is pyocd's; in vmisp-cli: vmisp-cli -p PORT -c MODEL write FILE --verify";
        QTest::newRow("probe-rs download FILE") << QStringList{"download", hex} << "download is probe-rs's";
        QTest::newRow("list") << QStringList{"list"} << "in vmisp-cli: vmisp-cli ports";
        QTest::newRow("reset") << QStringList{"reset"} << "go 0x08000000 (starts the program in flash";
        // The null string makes the test demand that there is no hint line at all, so a pointer
        // guessed for an unknown word would fail the row.
        QTest::newRow("a word nobody uses") << QStringList{"write", hex, "--bogus"} << QString();
        QTest::newRow("a command nobody has") << QStringList{"burn", hex} << QString();
    }

    void otherFlashersHabits()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, pointer);
        OpenWatch watch(port);
        // A watch that did not start would also count zero opens, and the check at the end would
        // then pass without proving anything.
        QVERIFY(watch.watching());
        const Run r = cli(QStringList{"-p", port, "-c", "VM32C100"} + args);
        QCOMPARE(r.exitCode, 2);
        const QStringList hints = hintLines(r);
        if (pointer.isEmpty()) {
            QVERIFY2(hints.isEmpty(), qPrintable(r.err));
        } else {
            QCOMPARE(hints.size(), 1);
            QVERIFY2(hints[0].contains(pointer), qPrintable(r.err));
        }
        // The two zeros cover different things: the chip counts the sync bytes that reached it,
        // while the watch also notices an open that sent nothing.
        QCOMPARE(syncs(), 0LL);
        QCOMPARE(watch.opens(), 0);
    }

    // A script that asked for JSON finds the pointer in the error's hint.
    void habitPointerInJson()
    {
        // The error object is read from standard output, so a script has the code and the hint in
        // one place without searching the error stream.
        const Run r = cli({"-p", port, "-c", "VM32C100", "write_flash", "0x08000000", DEMO_DIR "/blink.bin", "--json"});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(json(r)["code"].toString(), QStringLiteral("input_error"));
        QVERIFY2(json(r)["hint"].toString().contains("write FILE@ADDRESS"), qPrintable(r.out));
    }

    // The port, the model and the rate: the command line over the
    // environment over the project's file, and -v says which gave each.
    void defaultsPrecedence_data()
    {
        // %PORT stands for the chip's port and %INI for the full path of vmisp.ini; neither is
        // known while this table is filled.
        QTest::addColumn<QString>("inFile");   // vmisp.ini's lines
        QTest::addColumn<QStringList>("environment"); // NAME=VALUE
        QTest::addColumn<QStringList>("commandLine");
        QTest::addColumn<QString>("folder");  // where below the project it runs
        QTest::addColumn<QStringList>("said"); // -v's lines
        // A path with no chip behind it. It stands in the source that should lose, so a run that
        // took the wrong one could not reach the chip and would fail.
        const QString bad = "/dev/vm32-nothing";
        QTest::newRow("file alone") << "port=%PORT\nchip=VM32C100\n" << QStringList{} << QStringList{} << ""
                                    << QStringList{"port=%PORT (from %INI:1)", "chip=VM32C100 (from %INI:2)"};
        QTest::newRow("file in a parent folder, model in any case")
            << "# the board on the desk\n[vmisp]\nchip = vm32c100\nport = %PORT\n" << QStringList{} << QStringList{}
            << "src/deep" << QStringList{"port=%PORT (from %INI:4)", "chip=VM32C100 (from %INI:3)"};
        QTest::newRow("environment over file")
            << "port=" + bad + "\nchip=VM32E500\n" << QStringList{"VMISP_PORT=%PORT", "VMISP_CHIP=VM32C100"}
            << QStringList{} << "" << QStringList{"port=%PORT (from VMISP_PORT)", "chip=VM32C100 (from VMISP_CHIP)"};
        // All three sources give a rate: 1200 in the file, 9600 in the environment and 57600 on
        // the command line. Only the last may be reported.
        QTest::newRow("command line over environment and file")
            << "port=" + bad + "\nbaud=1200\n" << QStringList{"VMISP_PORT=" + bad, "VMISP_CHIP=VM32E500", "VMISP_BAUD=9600"}
            << QStringList{"-p", "%PORT", "-c", "vm32c100", "-b", "57600"} << ""
            << QStringList{"port=%PORT (from command line)", "chip=VM32C100 (from command line)",
                           "baud=57600 (from command line)"};
        // Each setting is decided by itself: the port may come from the file while the environment
        // overrides the rate of that same file.
        QTest::newRow("rate from the environment, port from the file")
            << "port=%PORT\nbaud=1200\n" << QStringList{"VMISP_BAUD=9600", "VMISP_CHIP=VM32C100"} << QStringList{} << ""
            << QStringList{"port=%PORT (from %INI:1)", "baud=9600 (from VMISP_BAUD)"};
    }

    void defaultsPrecedence()
    {
        QFETCH(QString, inFile);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, commandLine);
        QFETCH(QString, folder);
        QFETCH(QStringList, said);
        // Replacing changes the fetched text in place before it is written, and the returned path
        // is kept to fill %INI in the expected lines.
        const QString ini = file("vmisp.ini", inFile.replace("%PORT", port).toUtf8());
        QVERIFY(QDir(project->path()).mkpath(folder.isEmpty() ? "." : folder));
        QProcessEnvironment env;
        // The name is the part before the first equals sign and the value is everything after it,
        // so a value that contains an equals sign stays whole.
        for (const QString &pair : environment)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1).replace("%PORT", port));
        // The table's arguments stand before the command, and so does -v, because after a command
        // such as write it is refused, as verifyWordsRefused() shows.
        const Run r = cli(commandLine.replaceInStrings("%PORT", port) + QStringList{"-v", "info"}, env,
                          project->filePath(folder));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("VM32C100"), qPrintable(r.out));
        // Taken by value because the placeholders are replaced in the line itself.
        for (QString line : said) {
            line.replace("%PORT", port).replace("%INI", ini);
            QVERIFY2(r.err.contains("setting " + line), qPrintable(line + "\n" + r.err));
        }
    }

    // `vmisp-cli write` alone flashes the project's build as its file says.
    void projectFileWrites()
    {
        QVERIFY(QDir(project->path()).mkpath("build"));
        QFile::copy(DEMO_DIR "/blink.hex", project->filePath("build/app.hex"));
        file("vmisp.ini", QStringLiteral("port=%1\nchip=VM32C100\nfirmware=build/app.hex\nverify=yes\n").arg(port).toUtf8());
        QVERIFY(QDir(project->path()).mkpath("src"));
        // Started from src, while firmware=build/app.hex is relative. The file can be found only
        // if that path is taken from the folder of vmisp.ini, since src/build does not exist.
        const Run r = cli({"write", "--json"}, {}, project->filePath("src"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(json(r)["file"].toString(), project->filePath("build/app.hex"));
        QVERIFY2(r.err.contains("Verified"), qPrintable(r.err));
        QVERIFY(commandsSeen(0x11) > 0); // read back: the file's verify=yes
        // The expected image is cut to the length that is compared, so the comparison does not
        // depend on how many bytes hexImage() returns.
        QCOMPARE(flashAt(0x08000000, 0x400), hexImage(DEMO_DIR "/blink.hex", 0x08000000, 0x400).left(0x400));
    }

    // A file that is wrong is refused with its line, before any traffic;
    // one that someone else may have written is not taken at all, nor is one
    // that is no text.
    void projectFileRefused_data()
    {
        QTest::addColumn<QByteArray>("inFile");
        QTest::addColumn<QString>("how"); // how the file stands: "", "0666", "link of nobody", "link in 0777"
        QTest::addColumn<QString>("err");
        // Port and model are right in the rows about a bad setting, so that one setting is what
        // the message must name, together with its line.
        QTest::newRow("a typo in a key") << QByteArray("port=%PORT\nchp=VM32C100\n") << "" << "vmisp.ini line 2: unknown setting chp";
        QTest::newRow("an unknown model") << QByteArray("port=%PORT\nchip=VM32C900\n") << "" << "vmisp.ini:2: unknown chip model VM32C900";
        QTest::newRow("a flag that is no yes or no") << QByteArray("port=%PORT\nchip=VM32C100\nverify=sometimes\n") << ""
                                                    << "vmisp.ini:3: verify takes true or false";
        QTest::newRow("an unknown boot entry") << QByteArray("port=%PORT\nchip=VM32C100\nboot=dtr-magic\n") << ""
                                              << "vmisp.ini:3: unknown boot entry dtr-magic";
        QTest::newRow("a key set twice") << QByteArray("port=%PORT\nport=%PORT\nchip=VM32C100\n") << "" << "port is already set on line 1";
        QTest::newRow("anyone may write it") << QByteArray("port=%PORT\nchip=VM32C100\n") << "0666" << "ignored";
        // A NUL once ended the file there, and a verify after it was lost.
        const char withNul[] = "port=%PORT\nchip=VM32C100\n\0\nverify = true\n";
        // The explicit length keeps the bytes after the NUL inside the text; the minus one drops
        // only the NUL that the compiler adds at the end of a literal.
        QTest::newRow("a NUL byte") << QByteArray(withNul, sizeof withNul - 1) << "" << "vmisp.ini is not a text file";
        // The literal is split because E is a hex digit: written in one piece, the escape \x7f
        // would swallow it.
        QTest::newRow("binary bytes") << QByteArray("\x7f" "ELF\x02\x01\x01\nport=%PORT\n") << "" << "vmisp.ini is not a text file";
        // In UTF-8 the byte 0xE9 opens a sequence of three bytes, and a line break cannot continue
        // it, so the text is invalid although it holds no NUL.
        QTest::newRow("not UTF-8") << QByteArray("port=%PORT\nchip=VM32C100\n# caf\xe9\n") << "" << "vmisp.ini is not a text file";
        QByteArray huge("port=%PORT\nchip=VM32C100\n");
        // Grows the file until it is just past 1048576 bytes. The verify line added afterwards
        // lies wholly beyond the limit, where a reader that merely cut the file would lose it
        // without a word.
        while (huge.size() <= (1 << 20))
            huge += "# a comment line that makes the file long, and longer still\n";
        huge += "verify = true\n";
        QTest::newRow("over 1 MiB") << huge << "" << "vmisp.ini is over 1 MiB";
        QTest::newRow("a link of another user") << QByteArray("port=%PORT\nchip=VM32C100\n") << "link of nobody" << "ignored";
        QTest::newRow("a link in a folder anyone may write") << QByteArray("port=%PORT\nchip=VM32C100\n") << "link in 0777"
                                                            << "ignored";
    }

    void projectFileRefused()
    {
        QFETCH(QByteArray, inFile);
        QFETCH(QString, how);
        QFETCH(QString, err);
        inFile.replace("%PORT", port.toUtf8());
        QString folder = project->path();
        if (how.startsWith("link")) {
            // The file itself is ours and fine; the link to it is what is in question.
            const QString target = writeFileIn(dir, "linked.ini", inFile);
            if (how == "link in 0777") {
                folder = project->filePath("shared");
                QVERIFY(QDir().mkpath(folder));
                // Set with chmod after the folder exists, because the process's umask can take
                // bits away from the mode a new folder gets.
                QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
            }
            const QString link = folder + "/vmisp.ini";
            QVERIFY(QFile::link(target, link));
            if (how == "link of nobody") {
                // The row is skipped, not failed, for an ordinary user, since changing the owner
                // of a link needs root.
                if (::geteuid() != 0)
                    QSKIP("only root can give a link to another user");
                // lchown changes the link itself. Plain chown would follow it and give away the
                // target, which has to stay ours for this case.
                QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
            }
        } else {
            const QString ini = file("vmisp.ini", inFile);
            if (how == "0666")
                QCOMPARE(::chmod(QFile::encodeName(ini).constData(), 0666), 0);
        }
        OpenWatch watch(port);
        QVERIFY(watch.watching());
        // Neither -p nor -c is given and cli() blanks the variables, so vmisp.ini is the only
        // source of both. If it were accepted, the write could go ahead and the exit code would
        // not be 2.
        const Run r = cli({"write", DEMO_DIR "/blink.hex"}, {}, folder);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(watch.opens(), 0);
        QCOMPARE(syncs(), 0LL);
    }

    // No port from anywhere: the ports there are listed, none taken, even
    // with only one chip there.
    void portNeverGuessed()
    {
        // Listed as vm32sim lists its chips, in the test's runtime folder.
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
        // Puts the chip where the program looks for virtual ports, so there is exactly one obvious
        // candidate it could be tempted to take.
        const QString registration = VirtualPortRegistry::add(port, "VM32C100");
        QVERIFY(!registration.isEmpty());
        OpenWatch watch(port);
        QVERIFY(watch.watching());
        const Run r = cli({"-c", "VM32C100", "info"});
        QCOMPARE(r.exitCode, 2);
        // Both parts are needed: the message asks for the option, and the registered port has to
        // appear in the list.
        QVERIFY2(r.err.contains("needs --port NAME") && r.err.contains(port), qPrintable(r.err));
        QCOMPARE(watch.opens(), 0);
        // Taken out again because the folder is shared, and later tests would otherwise find a
        // listed port whose chip is gone.
        QFile::remove(registration);
    }

    // Several files as one image: each byte where its file puts it, one erase,
    // one read-back, and skip-unchanged over all of them together.
    void severalImages()
    {
        // The 3000 bytes of a are 0xBB8, so from 0x08004000 they end just before 0x08004BB8, which
        // is where b starts without a gap.
        const QByteArray a = randomBytes(3000, 1), b = randomBytes(1000, 2);
        const QString boot = DEMO_DIR "/blink.hex";
        const QString aBin = file("a.bin", a), bBin = file("b.bin", b);
        const QString report = project->filePath("boards.jsonl");
        // b starts right after a, in a's last page: the page is written once, whole.
        const QStringList files{boot, aBin + "@0x08004000", bBin + "@0x08004BB8"};
        Run r = cli(QStringList{"-p", port, "-c", "VM32C100", "write"} + files
                    + QStringList{"--verify", "--json", "--report", report});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // One erase command and one sync for three files show that they were merged before the
        // write and not flashed one after another.
        QCOMPARE(commandsSeen(0x44), 1);
        QCOMPARE(syncs(), 1LL);
        QCOMPARE(r.err.count("Verified"), 1);
        QCOMPARE(flashAt(0x08000000, 0x400), hexImage(boot, 0x08000000, 0x400).left(0x400));
        QCOMPARE(flashAt(0x08004000, 3000), a);
        QCOMPARE(flashAt(0x08004BB8, 1000), b);
        // b ends at 0x08004FA0. The 16 bytes behind it must still read as erased, so filling up
        // the last page may not put other data there.
        QCOMPARE(flashAt(0x08004BB8 + 1000, 16), QByteArray(16, char(0xFF)));
        // The record names each file with its own checksum.
        QFile lines(report);
        QVERIFY(lines.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(lines.readLine()).object();
        // The entries follow the order of the command line, so index 1 is a.bin. Its checksum
        // covers the bytes of that file alone, not the merged image.
        const QJsonArray parts = record["files"].toArray();
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[1].toObject()["file"].toString(), aBin);
        QCOMPARE(parts[1].toObject()["sha256"].toString(),
                 QString::fromLatin1(QCryptographicHash::hash(a, QCryptographicHash::Sha256).toHex()));

        // One byte changed in b: only b's page is erased and written.
        QByteArray b2 = b;
        // Inverting the byte guarantees a difference whatever the random value was. It belongs at
        // 0x08004BB8 + 500, which is 0x08004DAC.
        b2[500] = char(~b2[500]);
        file("b.bin", b2);
        r = cli(QStringList{"-p", port, "-c", "VM32C100", "write"} + files + QStringList{"--skip-unchanged", "--json"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(json(r)["pagesWritten"].toInt(), 1);
        QVERIFY(json(r)["pagesSkipped"].toInt() >= 4);
        QCOMPARE(flashAt(0x08004BB8, 1000), b2);
        // a is compared again because erasing a page near the border of the two images could have
        // damaged its end.
        QCOMPARE(flashAt(0x08004000, 3000), a);
        // Nothing has changed since the run before, so this one has to find the whole merged image
        // in place.
        r = cli(QStringList{"-p", port, "-c", "VM32C100", "write"} + files + QStringList{"--skip-unchanged", "--json"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(json(r)["alreadyProgrammed"].toBool(), true);
    }

    // Wrong combinations are refused before the port is opened.
    void severalImagesRefused_data()
    {
        QTest::addColumn<QStringList>("args"); // %A: a.bin (3000 bytes), %B: b.bin
        QTest::addColumn<QString>("err");
        // a.bin fills 0x08004000 to 0x08004BB7, so b.bin at 0x08004100 falls inside it. The
        // message names the first address both files claim.
        QTest::newRow("overlap") << QStringList{"%A@0x08004000", "%B@0x08004100"}
                                 << "overlap at 0x08004100";
        QTest::newRow("overlap with a HEX file") << QStringList{DEMO_DIR "/blink.hex", "%A@0x08000010"} << "overlap at 0x08000010";
        QTest::newRow("BIN without its address") << QStringList{DEMO_DIR "/blink.hex", "%A"} << "FILE@ADDRESS";
        QTest::newRow("HEX with an address") << QStringList{DEMO_DIR "/blink.hex@0x08004000", "%A@0x08008000"}
                                             << "carries its own addresses";
        QTest::newRow("--address with several") << QStringList{DEMO_DIR "/blink.hex", "%A", "--address", "0x08004000"}
                                                << "--address is for one FILE";
        QTest::newRow("standard input among them") << QStringList{DEMO_DIR "/blink.hex", "-"} << "standard input";
        // G is no hex digit, and the message must quote the address as it was typed.
        QTest::newRow("address typo") << QStringList{"%A@0x0800400G"} << "0x0800400G";
        // The start address itself is inside the flash, as fileSettingsTurnedOffOnce() writes a
        // serial number there. It is the length that breaks the rule: 3000 bytes from there would
        // reach 0x0800F7B7.
        QTest::newRow("past the flash") << QStringList{"%A@0x0800EC00"} << "lies outside the flash";
        // The rule --address follows.
        QTest::newRow("not word-aligned") << QStringList{DEMO_DIR "/blink.hex", "%A@0x08004001"} << "not word-aligned";
        // One file with the separate option has to meet the same check as FILE@ADDRESS in the row
        // before, so the two spellings cannot drift apart.
        QTest::newRow("--address not word-aligned") << QStringList{"%A", "--address", "0x08004001"} << "not word-aligned";
    }

    void severalImagesRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        const QString aBin = file("a.bin", randomBytes(3000, 3)), bBin = file("b.bin", randomBytes(100, 4));
        // Both replacements change args in place, and the second works on the result of the first.
        // A placeholder may be part of a longer argument, as in %A@0x08004000.
        args.replaceInStrings("%A", aBin).replaceInStrings("%B", bBin);
        OpenWatch watch(port);
        QVERIFY(watch.watching());
        const Run r = cli(QStringList{"-p", port, "-c", "VM32C100", "write"} + args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(watch.opens(), 0);
    }

    // read --output says what it wrote, and that it wrote over a file.
    void readOutputSaysWhatItWrote()
    {
        const QString out = project->filePath("dump.bin");
        Run r = cli({"-p", port, "-c", "VM32C100", "read", "0x08000000", "64", "--output", out});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("wrote 64 bytes to %1").arg(out)), qPrintable(r.err));
        // The second read is shorter on purpose: a size of 32 afterwards shows that the old 64
        // bytes were cut off and not just written over at the front.
        r = cli({"-p", port, "-c", "VM32C100", "read", "0x08000000", "32", "--output", out});
        QVERIFY2(r.err.contains(QStringLiteral("wrote over %1: 32 bytes").arg(out)), qPrintable(r.err));
        QCOMPARE(QFileInfo(out).size(), 32);
    }

    // A port link in the current folder, named as ttyUSB0 would be.
    void portLinkInTheFolder()
    {
        // The program runs in the project folder, so the bare name b1 has to be found there
        // although it has no slash in it.
        QVERIFY(QFile::link(port, project->filePath("b1")));
        const Run r = cli({"-p", "b1", "-c", "VM32C100", "info"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.contains("VM32C100"));
    }

    // Another flasher's -v (verify) after write is refused, not taken as
    // --verbose; a switch given a value names its opposite.
    void verifyWordsRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("err");
        // The position decides the meaning: this -v stands after the command, while
        // verifiedForEveryFormat() puts it in front and gets the verbose output.
        QTest::newRow("stm32flash's -v") << QStringList{"write", DEMO_DIR "/blink.hex", "-v"} << "-v after write: verifying is --verify";
        QTest::newRow("--verify=false") << QStringList{"write", DEMO_DIR "/blink.hex", "--verify=false"} << "use --no-verify";
        QTest::newRow("--skip-unchanged=no") << QStringList{"write", DEMO_DIR "/blink.hex", "--skip-unchanged=no"}
                                             << "use --no-skip-unchanged";
        // Two opposite switches are an error and not a matter of which comes last, so a script
        // cannot lose its verify unnoticed.
        QTest::newRow("both") << QStringList{"write", DEMO_DIR "/blink.hex", "--verify", "--no-verify"}
                              << "--verify and --no-verify cannot be used together";
    }

    void verifyWordsRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, err);
        OpenWatch watch(port);
        QVERIFY(watch.watching());
        const Run r = cli(QStringList{"-p", port, "-c", "VM32C100"} + args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
        QCOMPARE(watch.opens(), 0);
    }

    // A verify that succeeded says so once, whatever the format, in the
    // lines and in the JSON; -v before the command is still --verbose.
    void verifiedForEveryFormat_data()
    {
        QTest::addColumn<QStringList>("image");
        QTest::newRow("Intel HEX") << QStringList{DEMO_DIR "/firmware/app.hex"};
        QTest::newRow("S-record") << QStringList{DEMO_DIR "/firmware/app.srec"};
        QTest::newRow("ELF") << QStringList{DEMO_DIR "/firmware/app.elf"};
        // A raw binary carries no addresses, so this row alone has to give one.
        QTest::newRow("BIN") << QStringList{DEMO_DIR "/firmware/app.bin", "--address", "0x08000000"};
    }

    void verifiedForEveryFormat()
    {
        QFETCH(QStringList, image);
        const Run r = cli(QStringList{"-v", "-p", port, "-c", "VM32C100", "write"} + image + QStringList{"--verify", "--json"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The anchors with the multiline option match only a line that consists of this one word,
        // so a longer line containing it does not raise the count.
        QCOMPARE(r.err.count(QRegularExpression("^Verified$", QRegularExpression::MultilineOption)), 1);
        QVERIFY(r.err.contains("\"02FD\"")); // -v before the command: the frames
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object()["verified"], QJsonValue(true));
        const Run plain = cli(QStringList{"-p", port, "-c", "VM32C100", "write"} + image + QStringList{"--json"});
        QVERIFY2(plain.exitCode == 0, qPrintable(plain.err));
        QVERIFY(!plain.err.contains("Verified"));
        // Compared as a JSON value because toBool() would also give false for a missing key. The
        // key has to be there and hold a real false.
        QCOMPARE(QJsonDocument::fromJson(plain.out.toUtf8()).object()["verified"], QJsonValue(false));
    }

    // vmisp.ini's verify = true, turned off for one run; a single board's
    // serial number is said.
    void fileSettingsTurnedOffOnce()
    {
        file("vmisp.ini", QStringLiteral("port=%1\nchip=VM32C100\nverify=true\nskip-unchanged=true\n").arg(port).toUtf8());
        // The difference from this count leaves only the reads of the next run, so earlier traffic
        // cannot disturb the check.
        const int readsBefore = commandsSeen(0x11);
        Run r = cli({"write", DEMO_DIR "/blink.hex", "--no-verify", "--no-skip-unchanged"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Only the connect's flash-size read: no compare before, no verify after.
        QCOMPARE(commandsSeen(0x11) - readsBefore, 1);
        QVERIFY(!r.err.contains("Verified"));
        // This run leaves out --no-verify, so the file's verify=true applies again; a switch holds
        // for one run only. The serial file is new in this folder, so the first number is the
        // start value 41, and the address comes back in lower-case hex.
        r = cli({"write", DEMO_DIR "/blink.hex", "--serial", "0x0800EC00", "--serial-file", project->filePath("n.serials"),
                 "--serial-start", "41", "--no-skip-unchanged"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains("serial number 41 (written at 0x0800ec00)"), qPrintable(r.err));
    }

    // --progress json: whole lines of JSON on stderr, done rising to total.
    void progressJson_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("job");
        QTest::addColumn<qint64>("total");
        // Measured on the raw binary because the ELF file's own size also counts its headers and
        // tables, which are not written to the flash.
        const qint64 elf = QFileInfo(DEMO_DIR "/firmware/app.bin").size();
        // The total counts the image twice, once for writing and once for verifying, after
        // rounding it up to whole words. An image of 1001 bytes would become 1004 and give a total
        // of 2008.
        QTest::newRow("write with verify") << QStringList{"write", DEMO_DIR "/firmware/app.elf", "--verify"} << "download"
                                           << 2 * ((elf + 3) / 4 * 4);
        // Only one pass here and no rounding: the total is the exact size of the file.
        QTest::newRow("verify") << QStringList{"verify", DEMO_DIR "/blink.bin", "--address", "0x08000000"} << "verify"
                                << QFileInfo(DEMO_DIR "/blink.bin").size();
        // The cast is needed because Qt Test wants the value's type to match the qint64 column.
        // The relative output name lands in the project folder, where the program runs.
        QTest::newRow("read") << QStringList{"read", "0x08000000", "0x2000", "--output", "dump.bin"} << "read" << qint64(0x2000);
    }

    void progressJson()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, job);
        QFETCH(qint64, total);
        // The row starts with a new chip, so the image has to be written first or there would be
        // nothing to match.
        if (job == "verify")
            QCOMPARE(cli({"-p", port, "-c", "VM32C100", "write", DEMO_DIR "/blink.bin", "--address", "0x08000000"}).exitCode, 0);
        const Run r = cli(QStringList{"-p", port, "-c", "VM32C100", "--progress", "json"} + args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Below any real count, so a first step with 0 done is accepted, while a repeated or
        // falling value later on is not.
        qint64 done = -1;
        int steps = 0;
        for (const QString &line : r.err.split('\n')) {
            // Ordinary messages share the error stream with the steps and are passed over. A line
            // that does open with a brace must parse completely, which catches objects that were
            // torn or run together.
            if (!line.startsWith('{'))
                continue;
            QJsonParseError error;
            const QJsonObject step = QJsonDocument::fromJson(line.toUtf8(), &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(line));
            QCOMPARE(step["job"].toString(), job);
            QCOMPARE(qint64(step["total"].toDouble()), total);
            QVERIFY2(qint64(step["done"].toDouble()) > done, qPrintable(line));
            QVERIFY(step["bytesPerSecond"].toDouble() >= 0);
            done = qint64(step["done"].toDouble());
            ++steps;
        }
        // A single object at the very end would satisfy every check in the loop, so at least two
        // steps are needed to show progress.
        QVERIFY2(steps >= 2, qPrintable(r.err));
        QCOMPARE(done, total);
        // The bar is for people: none of it among the objects.
        QVERIFY(!r.err.contains("[#"));
    }

    // Several boards: each board's steps come through with its port.
    void progressJsonOnTwoBoards()
    {
        VirtualChip::Config config;
        config.model = "VM32C100";
        // A second chip that belongs to this test alone and goes away when the function returns,
        // on a failed check as well.
        PtyAdapter second(config, PtyAdapter::Options{});
        QVERIFY(second.start());
        const QString other = QString::fromStdString(second.portPath());
        const Run r = cli({"-p", port, "-p", other, "-c", "VM32C100", "--progress", "json", "write", DEMO_DIR "/blink.hex"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QSet<QString> finished;
        for (const QString &line : r.err.split('\n')) {
            // Lines that are not JSON give an empty object here instead of an error.
            const QJsonObject step = QJsonDocument::fromJson(line.toUtf8()).object();
            // The test for job must come first: in an empty object done and total both read as 0,
            // and the comparison alone would take any plain line for a finished board.
            if (step.contains("job") && step["done"].toDouble() == step["total"].toDouble())
                finished << step["port"].toString();
        }
        // Sets are compared because the boards may finish in either order. The extra parentheses
        // keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(finished, (QSet<QString>{port, other}));
    }

    // A form other than json is refused like any other wrong argument, and the message names the
    // one that is accepted.
    void unknownProgressForm()
    {
        const Run r = cli({"-p", port, "-c", "VM32C100", "--progress", "bar", "info"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("--progress takes json"), qPrintable(r.err));
    }
};

// Supplies a main() with a core application only, so the tests run without a display. The include
// after it is needed because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCliConventions)
#include "tst_cli_conventions.moc"
