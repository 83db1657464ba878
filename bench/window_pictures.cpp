// Renders the VMISP window offscreen to PNG files: after start-up, connected
// to a virtual VM32C100, and the USB panel of VM32D400.
//   window_pictures [OUTPUT_DIR]   (default: the current directory)
#include "app/AppFont.h"
#include "chrome/FramelessWidget.h"
#include "sim/PtyAdapter.h"
#include "sim/VirtualPortRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {

template <class T>
T *child(QWidget &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

// Runs the event loop until done() holds, at most timeoutMs.
template <class Done>
bool waitFor(Done done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private list of virtual chips, so only this one shows in the port list.
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    applyApplicationFont();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    VirtualChip::Config config;
    config.model = "VM32C100";
    PtyAdapter chip(config, {});
    if (!chip.start())
        return 1;
    const QString port = QString::fromStdString(chip.portPath());
    const QString registration = VirtualPortRegistry::add(port, QStringLiteral("VM32C100"));

    FramelessWidget window;
    window.resize(1084, 800);
    window.show();
    auto *ports = child<QComboBox>(window, "cbPort");
    auto *connect = child<QPushButton>(window, "btnConnect");
    bool ok = waitFor([&] { return ports->count() > 0; });
    ok = ok && save(window, out, "window-disconnected.png");

    for (int i = 0; i < ports->count(); ++i) {
        if (ports->itemText(i).startsWith(port + QLatin1Char(' ')))
            ports->setCurrentIndex(i);
    }
    choose(child<QComboBox>(window, "cbChipType"), QStringLiteral("VM32C100"));
    connect->click();
    ok = ok && waitFor([&] { return child<QLabel>(window, "lbDeviceName")->text() == QLatin1String("VM32C100")
                                    && connect->isEnabled(); });
    ok = ok && save(window, out, "window-connected.png");

    connect->click();
    ok = ok && waitFor([&] { return connect->text() == QStringLiteral("连接") && connect->isEnabled(); });
    choose(child<QComboBox>(window, "cbChipType"), QStringLiteral("VM32D400"));
    choose(child<QComboBox>(window, "comboBox_USB_UART"), QStringLiteral("USB"));
    ok = ok && save(window, out, "window-usb.png");

    QFile::remove(registration);
    return ok ? 0 : 1;
}
