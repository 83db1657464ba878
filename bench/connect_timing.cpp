// Times a connect (handshake and identification) against a real-time virtual
// chip at 115200 and 9600 baud, and over USB at one report per millisecond.
#include "BenchSetup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <cstdio>

namespace {

double timeConnect(DeviceControler &controller, const ConnectRequest &request, QString &message)
{
    QElapsedTimer clock;
    clock.start();
    const JobResult result = controller.connectDevice(request);
    message = result.message;
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!result.ok)
        std::printf("  connect failed: %s\n", qPrintable(message));
    controller.disconnectDevice();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int rounds = 5;
    std::printf("connect in real-time mode (VM32C100, mean of %d)\n", rounds);
    for (int baud : {115200, 9600}) {
        VirtualChip::Config config;
        config.model = "VM32C100";
        PtyAdapter adapter(config, PtyAdapter::Options::delivery(true));
        adapter.start();
        DeviceControler controller;
        const ConnectRequest request = serialChip(adapter, "VM32C100", baud);
        QString message;
        double total = 0;
        for (int i = 0; i < rounds; ++i) {
            adapter.resetChip(); // a fresh chip each time, as after a reset
            total += timeConnect(controller, request, message);
        }
        std::printf("  serial %6d baud: %7.1f ms fresh chip\n", baud, total / rounds);
        // Still synchronised from the connect before: the first 0x7F is taken
        // as a command byte and only the second is answered.
        total = 0;
        for (int i = 0; i < rounds; ++i)
            total += timeConnect(controller, request, message);
        std::printf("  serial %6d baud: %7.1f ms chip still synchronised\n", baud, total / rounds);
    }

    DeviceControler controller;
    const ConnectRequest usb = pacedUsbChip();
    QString message;
    double total = 0;
    for (int i = 0; i < rounds; ++i)
        total += timeConnect(controller, usb, message);
    std::printf("  usb (VM32D400):     %7.1f ms\n", total / rounds);
    return 0;
}
