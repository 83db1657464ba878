#include "ProcessRun.h"
#include "sim/PtyAdapter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

// The vmisp-cli examples of the READMEs and docs/, run as written against a
// virtual chip of every model: only the port, the model and the file names
// are put in.
class TestReadmeExamples : public QObject {
    Q_OBJECT

private:
    struct Example {
        QString line;
        QString where;           // the document and its line, for a failure's message
        QString projectFile;     // a vmisp.ini the example runs beside, or empty
        bool usb = false;        // the USB bootloader: VM32D400 only
        bool needsLines = false; // DTR/RTS, which a pseudo-terminal lacks
    };

    // The front pages and every document under docs/.
    static QStringList documents()
    {
        QStringList files{QStringLiteral(SOURCE_DIR "/README.md"), QStringLiteral(SOURCE_DIR "/README.zh-CN.md")};
        for (const QFileInfo &f : QDir(QStringLiteral(SOURCE_DIR "/docs")).entryInfoList({"*.md"}, QDir::Files, QDir::Name))
            files << f.filePath();
        return files;
    }

    // Every vmisp-cli line of the ```sh blocks; ```text blocks are shown, not
    // run (a terminal, a network, modem lines). An ```ini block that starts
    // with "; vmisp.ini" is the project file of the sh block after it.
    static QList<Example> examples(const QString &onlyFrom = {})
    {
        static const QRegularExpression command(
            QStringLiteral("^(?:[A-Z_]+=\\S+\\s+)*(?:build/bin/)?vmisp-cli(?:\\s|$)"));
        QList<Example> out;
        for (const QString &path : documents()) {
            if (!onlyFrom.isEmpty() && !path.endsWith(onlyFrom))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
            QString fence, block, projectFile;
            int blockStart = 0;
            for (int i = 0; i < lines.size(); ++i) {
                const QString trimmed = lines[i].trimmed();
                if (!trimmed.startsWith("```")) {
                    if (!fence.isNull())
                        block += trimmed + '\n';
                    continue;
                }
                if (fence.isNull()) {
                    fence = trimmed.mid(3);
                    block.clear();
                    blockStart = i + 2;
                    continue;
                }
                if (fence == "ini" && block.startsWith("; vmisp.ini"))
                    projectFile = block;
                if (fence == "sh") {
                    const QStringList commands = block.replace("\\\n", " ").split('\n', Qt::SkipEmptyParts);
                    for (int k = 0; k < commands.size(); ++k) {
                        const QString line = commands[k].section(QStringLiteral("  #"), 0, 0).trimmed();
                        if (!command.match(line).hasMatch())
                            continue;
                        Example e;
                        e.line = line;
                        e.where = QStringLiteral("%1:%2").arg(QFileInfo(path).fileName()).arg(blockStart + k);
                        e.projectFile = projectFile;
                        e.usb = line.contains("--usb") || line.contains("-p usb:");
                        e.needsLines = line.contains("--boot-seq") || line.contains("--exit-seq");
                        out << e;
                    }
                    projectFile.clear();
                }
                fence = QString();
            }
        }
        return out;
    }

    QTemporaryDir dir;

    Run shell(const QString &command, const QProcessEnvironment &extra = {})
    {
        return runProcess("bash", {"-o", "pipefail", "-c", command}, dir.path(), extra, dir.path());
    }

    // The example with the test's port, model and files put in.
    static QString commandFor(QString line, const QString &port, const QString &model)
    {
        static const QRegularExpression chip("-c VM32\\w+");
        static const QRegularExpression tool("(^|\\s)(?:build/bin/)?vmisp-cli(?=\\s|$)");
        line.replace(chip, "-c " + model);
        line.replace("/dev/ttyUSB0", port);
        line.replace("/tmp/vm32c100", port);
        line.replace("app.hex", DEMO_DIR "/blink.hex");
        line.replace("app.bin", DEMO_DIR "/blink.bin");
        line.replace(" demo/", " " DEMO_DIR "/"); // the examples name the repository's files from its root
        line.replace("boot.hex", DEMO_DIR "/firmware/app.hex");
        line.replace(tool, "\\1" VMISP_CLI_BINARY);
        return line;
    }

    static QString projectFileFor(QString text, const QString &port, const QString &model)
    {
        static const QRegularExpression chip("chip = VM32\\w+");
        text.replace(chip, "chip = " + model);
        text.replace("/dev/ttyUSB0", port);
        text.replace(" demo/", " " DEMO_DIR "/");
        return text;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Each front page and the command line's document has its examples.
        QVERIFY2(examples("/README.md").size() >= 10, "the README's examples were not found");
        QVERIFY2(examples("/README.zh-CN.md").size() >= 10, "the Chinese README's examples were not found");
        QVERIFY2(examples("/cli.md").size() >= 25, "docs/cli.md's examples were not found");
    }

    // Every page of docs/ has its Chinese twin beside it (the developers'
    // page excepted): each links to the other, and the twin runs the same
    // command lines, so neither falls behind the other.
    void chineseTwins()
    {
        const QDir docs(QStringLiteral(SOURCE_DIR "/docs"));
        const QStringList pages = docs.entryList({"*.md"}, QDir::Files, QDir::Name);
        int twins = 0;
        for (const QString &page : pages) {
            if (page.endsWith(".zh-CN.md") || page == "development.md")
                continue;
            const QString twin = QString(page).replace(".md", ".zh-CN.md");
            QVERIFY2(pages.contains(twin), qPrintable("no Chinese twin of docs/" + page));
            const auto text = [&docs](const QString &name) {
                QFile file(docs.filePath(name));
                return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            };
            QVERIFY2(text(page).contains("(" + twin + ")"), qPrintable(page + " does not link to " + twin));
            QVERIFY2(text(twin).contains("(" + page + ")"), qPrintable(twin + " does not link to " + page));
            QStringList english, chinese;
            for (const Example &e : examples("/" + page))
                english << e.line;
            for (const Example &e : examples("/" + twin))
                chinese << e.line;
            QCOMPARE(chinese, english);
            ++twins;
        }
        QCOMPARE(twins, 9); // cli, formats, install, language, library, links, production, virtual chip, window
        // Each twin is written in Chinese.
        for (const QString &page : pages) {
            if (!page.endsWith(".zh-CN.md"))
                continue;
            QFile file(docs.filePath(page));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString body = QString::fromUtf8(file.readAll());
            const int han = int(std::count_if(body.begin(), body.end(), [](QChar c) { return c.script() == QChar::Script_Han; }));
            QVERIFY2(han > 300, qPrintable(page));
        }
    }

    void serialExamples_data()
    {
        QTest::addColumn<QString>("model");
        for (const char *m : {"VM32C100", "VM32C200", "VM32C300", "VM32D400", "VM32E500"})
            QTest::newRow(m) << m;
    }

    void serialExamples()
    {
        QFETCH(QString, model);
        VirtualChip::Config config;
        config.model = model.toStdString();
        PtyAdapter chip(config, PtyAdapter::Options{});
        QVERIFY(chip.start());
        const QString port = QString::fromStdString(chip.portPath());
        const QString projectFile = dir.filePath("vmisp.ini");
        for (const Example &e : examples()) {
            if (e.usb)
                continue;
            chip.resetChip(); // after go or --run the chip has left its bootloader
            QFile::remove(projectFile);
            if (!e.projectFile.isEmpty()) {
                QFile ini(projectFile);
                QVERIFY(ini.open(QIODevice::WriteOnly));
                ini.write(projectFileFor(e.projectFile, port, model).toUtf8());
            }
            const Run r = shell(commandFor(e.line, port, model));
            const QString what = e.where + ": " + e.line + "\n" + r.err;
            if (e.needsLines) {
                // A pseudo-terminal has no modem lines: refused before the handshake.
                QVERIFY2(r.exitCode == 1 && r.err.contains("控制线设置失败"), qPrintable(what));
                continue;
            }
            QVERIFY2(r.exitCode == 0, qPrintable(what));
            QVERIFY2(!r.out.isEmpty() || e.line.contains("--output dump"), qPrintable(what));
        }
        QFile::remove(projectFile);
    }

    void usbExamples()
    {
        QProcessEnvironment env;
        env.insert("LD_LIBRARY_PATH", USBSTUB_DIR);
        env.insert("VM32SIM_USB_STATE", dir.filePath("usb.state"));
        env.insert("VM32SIM_USB_SERIALS", "VMA0001,VMB0002"); // two on the bus, at usb:1-4 and usb:1-5
        int ran = 0;
        for (const Example &e : examples()) {
            if (!e.usb)
                continue;
            QVERIFY2(e.line.contains("-c VM32D400"), qPrintable(e.line));
            const Run r = shell(commandFor(e.line, QString(), "VM32D400"), env);
            QVERIFY2(r.exitCode == 0, qPrintable(e.line + "\n" + r.err));
            ++ran;
        }
        QVERIFY(ran > 0);
    }
};

QTEST_GUILESS_MAIN(TestReadmeExamples)
#include "tst_readme_examples.moc"
