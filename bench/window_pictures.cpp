// Renders the VMISP window offscreen to PNG files: after start-up, connected
// to a virtual VM32C100, each page after a real job (a verified download, a
// 256-byte read, the option bytes of VM32C100 and of VM32D400 over USB), the
// option-save question with its list of changes, the USB panel of VM32D400,
// the connected window on a 1366 x 768 screen at 150 % (a second run of
// this program at that scale factor), and the window in English at 1400 x 900
// after a verified download, with its memory and option-byte pages (a third run).
//   window_pictures [OUTPUT_DIR]   (default: the current directory)
#include "WindowDriving.h"
#include "base/Language.h"
#include "chrome/FramelessWidget.h"
#include "sim/PtyAdapter.h"
#include "window/StationPanel.h"
#include "sim/VirtualPortRegistry.h"
#include "sim/usbstub/UsbStub.h"
#include "device/link/SystemPorts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>

namespace {

bool save(QWidget &window, const QDir &dir, const char *name)
{
    QCoreApplication::processEvents();
    const QString path = dir.filePath(QLatin1String(name));
    const bool ok = window.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

void choose(QComboBox *box, const QString &text)
{
    box->setCurrentIndex(box->findText(text));
}

// The control in the option table's value cell of the row named `name`.
template <class T>
T *optionControl(QWidget &window, const char *name)
{
    auto *table = child<QTableWidget>(window, "twOptionByte");
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->text() == QLatin1String(name))
            return table->cellWidget(r, 1)->findChild<T *>();
    }
    return nullptr;
}

// Saves the modal dialog that opens next, then declines it.
// The modal dialog that comes up, saved and then closed with `closer`.
void saveQuestion(const QDir &dir, const char *name, bool *saved, const char *closer = "btnCancel",
                  int triesLeft = 100)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal) {
        if (triesLeft > 0)
            QTimer::singleShot(50, [=] { saveQuestion(dir, name, saved, closer, triesLeft - 1); });
        return;
    }
    *saved = save(*modal, dir, name);
    modal->findChild<QAbstractButton *>(QLatin1String(closer))->click();
}

// The size a 1366 x 768 screen with a 40-pixel panel leaves at 150 %.
const QRect kLaptopAt150(0, 27, 910, 485);
const char kLaptopStage[] = "--laptop-150";
const char kEnglishStage[] = "--english";

// The window connected to the VM32C100 on `port`, once it lists ports.
bool connectChip(FramelessWidget &window, const QString &port)
{
    auto *ports = child<QComboBox>(window, "cbPort");
    auto *connect = child<QPushButton>(window, "btnConnect");
    if (!waitFor([&] { return ports->count() > 0; }))
        return false;
    selectPort(ports, port);
    choose(child<QComboBox>(window, "cbChipType"), QStringLiteral("VM32C100"));
    connect->click();
    return waitFor([&] { return child<QLabel>(window, "lbDeviceName")->text() == QLatin1String("VM32C100")
                                && connect->isEnabled(); });
}

// A verified download of the demo firmware on the download page, 256 bytes
// on the memory page and the option bytes on theirs, each page saved.
bool jobPictures(FramelessWidget &window, const QDir &out, const char *download, const char *memory,
                 const char *options, int optionRows)
{
    auto *start = child<QPushButton>(window, "btnStartDown");
    child<QLineEdit>(window, "leFilePath")->setText(QStringLiteral(DEMO_HEX));
    start->click();
    bool ok = waitFor([&] { return start->isEnabled(); });
    ok = ok && save(window, out, download);

    child<QPushButton>(window, "btnFlashProgram")->click();
    child<QLineEdit>(window, "leReadMemStartAddr")->setText(QStringLiteral("0x08000000"));
    child<QLineEdit>(window, "leReadMemSize")->setText(QStringLiteral("256"));
    auto *read = child<QPushButton>(window, "btnReadMem");
    read->click();
    ok = ok && waitFor([&] { return read->isEnabled() && child<QTableWidget>(window, "twMemory")->rowCount() == 16; });
    ok = ok && save(window, out, memory);

    child<QPushButton>(window, "btnObProgram")->click();
    auto *load = child<QPushButton>(window, "btnObLoad");
    load->click();
    ok = ok && waitFor([&] {
        return load->isEnabled() && child<QTableWidget>(window, "twOptionByte")->rowCount() == optionRows;
    });
    return ok && save(window, out, options);
}

// The demo firmware flashed and started with the terminal opening after the
// run: what the program prints, a line typed and sent, and its echo.
bool terminalPicture(FramelessWidget &window, const QDir &out, const char *name)
{
    child<QPushButton>(window, "btnProgram")->click();
    child<QLineEdit>(window, "leFilePath")->setText(QStringLiteral(DEMO_ELF));
    for (const char *box : {"cbRun", "cbOpenTerminal"}) {
        if (!child<QCheckBox>(window, box)->isChecked())
            child<QCheckBox>(window, box)->click();
    }
    auto *start = child<QPushButton>(window, "btnStartDown");
    start->click();
    auto *view = child<QPlainTextEdit>(window, "teTerminal");
    bool ok = waitFor([&] { return view->toPlainText().contains(QStringLiteral("VM32")); }, 60000);
    auto *sendLine = child<QComboBox>(window, "cbTerminalSend");
    sendLine->setCurrentText(QStringLiteral("hello VM32"));
    child<QPushButton>(window, "btnTerminalSend")->click();
    ok = ok && waitFor([&] { return view->toPlainText().contains(QStringLiteral("hello VM32")); });
    ok = ok && save(window, out, name);
    child<QPushButton>(window, "btnTerminalOpen")->click();
    ok = ok && waitFor([&] { return child<QPushButton>(window, "btnTerminalOpen")->text() != QStringLiteral("关闭")
                                    && child<QPushButton>(window, "btnTerminalOpen")->text() != QStringLiteral("Close"); });
    for (const char *box : {"cbRun", "cbOpenTerminal"})
        child<QCheckBox>(window, box)->click();
    return ok;
}

// Types `path` into the file dialog that opens next and accepts it.
void answerFileDialog(const QString &path, int triesLeft = 100)
{
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name) {
        if (triesLeft > 0)
            QTimer::singleShot(50, [=] { answerFileDialog(path, triesLeft - 1); });
        return;
    }
    name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}

// The memory page after a search and a comparison with the demo firmware
// the chip no longer holds byte for byte: two bytes changed, marked.
bool memoryComparePicture(FramelessWidget &window, PtyAdapter &chip, const QDir &out, const char *name)
{
    chip.withChip([](VirtualChip &c) {
        c.flash()[0x24] ^= 0xFF;
        c.flash()[0x91] ^= 0x5A;
        return 0;
    });
    child<QPushButton>(window, "btnFlashProgram")->click();
    child<QComboBox>(window, "cbDataWidth")->setCurrentIndex(0); // 8-Bit
    auto *read = child<QPushButton>(window, "btnReadMem");
    read->click();
    bool ok = waitFor([&] { return read->isEnabled() && child<QTableWidget>(window, "twMemory")->rowCount() == 16; });
    child<QLineEdit>(window, "leMemSearch")->setText(QStringLiteral("D1 00 00 08"));
    child<QPushButton>(window, "btnMemFind")->click();
    QTimer::singleShot(0, [] { answerFileDialog(QStringLiteral(DEMO_HEX)); });
    child<QPushButton>(window, "btnMemCompare")->click();
    ok = ok && waitFor([&] { return child<QPushButton>(window, "btnMemNextDiff")->isEnabled(); });
    ok = ok && save(window, out, name);
    child<QComboBox>(window, "cbDataWidth")->setCurrentIndex(2);
    return ok;
}

// The station screen at the default size, after four boards: three passed
// and the third failed (its first write refused), the last still in place.
bool stationPicture(FramelessWidget &window, PtyAdapter &chip, const QDir &out, const char *name)
{
    const QSize was = window.size();
    window.resize(1084, 744);
    child<QPushButton>(window, "btnProgram")->click();
    child<QLineEdit>(window, "leFilePath")->setText(QStringLiteral(DEMO_HEX));
    child<QCheckBox>(window, "cbAutoProgram")->setChecked(true);
    auto *station = child<StationPanel>(window, "frameStation");
    child<QPushButton>(window, "btnStation")->click();
    bool ok = true;
    for (int board = 1; ok && board <= 4; ++board) {
        if (board == 3) {
            chip.withChip([](VirtualChip &c) {
                c.addFault(Fault::nack(0x31, c.commandsSeen(0x31) + 1, 1));
                return 0;
            });
        }
        if (board > 1)
            chip.resetChip(); // another board in the fixture: a fresh chip
        ok = waitFor([&] { return station->tally().run().boards() == board; }, 60000);
    }
    ok = ok && save(window, out, name);
    child<QPushButton>(window, "btnStation")->click();
    ok = ok && waitFor([&] { return !station->running(); }, 60000);
    child<QCheckBox>(window, "cbAutoProgram")->setChecked(false);
    window.resize(was);
    return ok;
}

// The English window, as a user with an English locale sees it.
bool englishPictures(const QDir &out, const QString &port, PtyAdapter &chip)
{
    FramelessWidget window;
    putWindowInto(window);
    window.resize(1400, 900);
    window.show();
    bool ok = connectChip(window, port)
              && jobPictures(window, out, "window-english.png", "window-english-memory.png", "window-english-options.png", 24)
              && memoryComparePicture(window, chip, out, "window-english-memory-compare.png")
              && terminalPicture(window, out, "window-english-terminal.png");
    chip.resetChip();
    return ok && stationPicture(window, chip, out, "window-english-station.png");
}

// This program again, for one stage of its own.
bool runStage(const QDir &out, const char *stage, const QProcessEnvironment &env)
{
    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    std::fflush(stdout);
    run.start(QCoreApplication::applicationFilePath(), {out.absolutePath(), QLatin1String(stage)});
    return run.waitForFinished(120000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir runtime;
    prepareWindowProcess(runtime);
    QApplication app(argc, argv);
    quietWindowApplication();
    const bool laptop = argc > 2 && qstrcmp(argv[2], kLaptopStage) == 0;
    const bool english = argc > 2 && qstrcmp(argv[2], kEnglishStage) == 0;
    installTranslations(english ? Language::English : Language::Chinese);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    VirtualChip::Config config;
    config.model = "VM32C100";
    PtyAdapter::Options programs;
    programs.program = ChipProgram::Kind::Qemu; // the demo firmware itself where QEMU is installed
    PtyAdapter chip(config, programs);
    if (!chip.start())
        return 1;
    const QString port = QString::fromStdString(chip.portPath());
    const QString registration = VirtualPortRegistry::add(port, QStringLiteral("VM32C100"));

    if (english) {
        const bool ok = englishPictures(out, port, chip);
        QFile::remove(registration);
        return ok ? 0 : 1;
    }

    FramelessWidget window;
    putWindowInto(window);
    window.resize(1084, 800);
    window.show();
    auto *ports = child<QComboBox>(window, "cbPort");
    auto *connect = child<QPushButton>(window, "btnConnect");
    bool ok = waitFor([&] { return ports->count() > 0; });
    if (!laptop)
        ok = ok && save(window, out, "window-disconnected.png");

    ok = ok && connectChip(window, port);
    if (laptop) {
        window.fitToScreenArea(kLaptopAt150);
        ok = ok && save(window, out, "window-1366x768-at-150.png");
        QFile::remove(registration);
        return ok ? 0 : 1;
    }
    ok = ok && save(window, out, "window-connected.png");

    // The About dialog: the model's pins, the copyright line and the licence.
    bool aboutSaved = false;
    QTimer::singleShot(0, [&] { saveQuestion(out, "window-about.png", &aboutSaved, "btnClose"); });
    child<QPushButton>(window, "btnHelp")->click();
    ok = ok && aboutSaved;

    // The serial panel with a boot entry chosen (the virtual chip's pty has
    // no modem lines, so it is chosen after the connect and taken back).
    auto *bootEntry = child<QComboBox>(window, "cbBootEntry");
    choose(bootEntry, QStringLiteral("DTR→复位，RTS→BOOT0"));
    ok = ok && save(window, out, "window-boot-entry.png");
    choose(bootEntry, QStringLiteral("自定义"));
    child<QLineEdit>(window, "leBootSeq")->setText(QStringLiteral("rts=1,dtr=1,wait=100,dtr=0,wait=50"));
    child<QLineEdit>(window, "leExitSeq")->setText(QStringLiteral("rts=0,dtr=1,wait=100,dtr=0"));
    ok = ok && save(window, out, "window-boot-entry-custom.png");
    choose(bootEntry, QStringLiteral("无（手动）"));

    // The three pages after their jobs.
    ok = ok && jobPictures(window, out, "window-download.png", "window-memory.png", "window-options-c100.png", 24);
    ok = ok && memoryComparePicture(window, chip, out, "window-memory-compare.png");

    ok = ok && terminalPicture(window, out, "window-terminal.png");
    chip.resetChip(); // back into its bootloader, as a board's reset button does
    ok = ok && connectChip(window, port);

    // The save's question after three edits, read protection among them.
    choose(optionControl<QComboBox>(window, "RDP"), QStringLiteral("0xBB"));
    choose(optionControl<QComboBox>(window, "BOR_LEV"), QStringLiteral("3"));
    optionControl<QCheckBox>(window, "WRP0")->setChecked(false);
    bool asked = false;
    QTimer::singleShot(0, [&] { saveQuestion(out, "window-option-save-question.png", &asked); });
    child<QPushButton>(window, "btnObSave")->click();
    ok = ok && asked;

    connect->click();
    ok = ok && waitFor([&] { return connect->text() == QStringLiteral("连接") && connect->isEnabled(); });

    // Automatic programming: four boards, the station waiting for the last to go.
    ok = ok && stationPicture(window, chip, out, "window-station.png");

    choose(child<QComboBox>(window, "cbChipType"), QStringLiteral("VM32D400"));
    choose(child<QComboBox>(window, "comboBox_USB_UART"), QStringLiteral("USB"));
    ok = ok && save(window, out, "window-usb.png");

    // The option-byte page of VM32D400, over USB through the libusb stand-in.
    usbstub::Settings settings;
    settings.chip.model = "VM32D400";
    usbstub::configure(settings);
    connect->click();
    ok = ok && waitFor([&] { return connect->text() == QStringLiteral("断开") && connect->isEnabled(); });
    auto *load = child<QPushButton>(window, "btnObLoad");
    load->click();
    ok = ok && waitFor([&] { return load->isEnabled() && child<QTableWidget>(window, "twOptionByte")->rowCount() == 19; });
    ok = ok && save(window, out, "window-options-d400.png");

    QFile::remove(registration);

    // The same program again, at a scale factor of 1.5, and in English.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ok = ok && runStage(out, kEnglishStage, env);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    ok = ok && runStage(out, kLaptopStage, env);
    return ok ? 0 : 1;
}
