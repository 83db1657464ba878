#include "ProcessRun.h"
#include "sim/PtyAdapter.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The README's vmisp-cli examples, run as written against a virtual chip of
// every model: only the port, the model and the file names are put in.
class TestReadmeExamples : public QObject {
    Q_OBJECT

private:
    struct Example {
        QString line;
        bool usb = false;      // the USB bootloader: VM32D400 only
        bool needsLines = false; // DTR/RTS, which a pseudo-terminal lacks
    };

    static QList<Example> examples()
    {
        QFile readme(QStringLiteral(SOURCE_DIR "/README.md"));
        if (!readme.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromUtf8(readme.readAll());
        const int section = text.indexOf("## Command line: vmisp-cli");
        const int start = text.indexOf("```sh\n", section) + 6;
        const int end = text.indexOf("```", start);
        QList<Example> out;
        for (QString line : text.mid(start, end - start).split('\n', Qt::SkipEmptyParts)) {
            line = line.section(QStringLiteral("  #"), 0, 0).trimmed();
            Example e;
            e.line = line;
            e.usb = line.contains("--usb");
            e.needsLines = line.contains("--boot-seq") || line.contains("--exit-seq");
            out << e;
        }
        return out;
    }

    QTemporaryDir dir;

    Run shell(const QString &command, const QProcessEnvironment &extra = {})
    {
        return runProcess("bash", {"-o", "pipefail", "-c", command}, dir.path(), extra, dir.path());
    }

    static QString commandFor(QString line, const QString &port, const QString &model)
    {
        static const QRegularExpression chip("-c VM32\\w+");
        line.replace(chip, "-c " + model);
        line.replace("/dev/ttyUSB0", port);
        line.replace("app.hex", DEMO_DIR "/blink.hex");
        line.replace("app.bin", DEMO_DIR "/blink.bin");
        line.replace(" demo/", " " DEMO_DIR "/"); // the examples name the repository's files from its root
        line.replace(QRegularExpression("^vmisp-cli"), VMISP_CLI_BINARY);
        return line;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(examples().size() >= 10, "the README's example block was not found");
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
        for (const Example &e : examples()) {
            if (e.usb)
                continue;
            chip.resetChip(); // after go or --run the chip has left its bootloader
            const Run r = shell(commandFor(e.line, port, model));
            if (e.needsLines) {
                // A pseudo-terminal has no modem lines: refused before the handshake.
                QVERIFY2(r.exitCode == 1 && r.err.contains("控制线设置失败"), qPrintable(e.line + "\n" + r.err));
                continue;
            }
            QVERIFY2(r.exitCode == 0, qPrintable(e.line + "\n" + r.err));
            QVERIFY2(!r.out.isEmpty() || e.line.contains("--output dump"), qPrintable(e.line));
        }
    }

    void usbExamples()
    {
        QProcessEnvironment env;
        env.insert("LD_LIBRARY_PATH", USBSTUB_DIR);
        env.insert("VM32SIM_USB_STATE", dir.filePath("usb.state"));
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
