// vmisp-cli: the VMISP jobs from the command line, through the same
// controller and work thread as the window.
#include "cli/Boards.h"
#include "cli/CliArgs.h"
#include "cli/Commands.h"
#include "cli/Tool.h"

#include <QCoreApplication>
#include <cstdio>
#include <libusb.h>

namespace {

bool verboseOutput = false;

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (verboseOutput && (type == QtDebugMsg || type == QtInfoMsg))
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(messageHandler);
    setJsonErrors(app.arguments().contains(QStringLiteral("--json")));
    Options o;
    const int parsed = parseOptions(app.arguments().mid(1), o);
    if (parsed != ExitDone)
        return parsed < 0 ? ExitDone : parsed;
    // Only the USB link needs the library, and starting it walks the bus.
    if (o.usb)
        libusb_init(nullptr);
    verboseOutput = o.verbose;
    if (o.args.contains("--help") || o.args.contains("-h")) {
        if (!kCommandHelp.contains(o.command))
            return usageError("unknown command " + o.command);
        std::printf("%s", kCommandHelp[o.command]);
        return ExitDone;
    }
    int status = ExitUsage;
    if (manyBoards(o) && o.command != "ports") {
        status = runOnBoards(o);
    } else if (o.command == "ports") {
        status = commandPorts(o);
    } else if (kCommandHelp.contains(o.command)) {
        const ChipModel *model = nullptr;
        status = checkLink(o, model);
        if (status == ExitDone) {
            if (o.command == "info")
                status = commandInfo(o);
            else if (o.command == "write")
                status = commandWrite(o, *model);
            else if (o.command == "verify")
                status = commandVerify(o, *model);
            else if (o.command == "read")
                status = commandRead(o);
            else if (o.command == "ob")
                status = commandOb(o, *model);
            else if (o.command == "erase")
                status = commandErase(o, *model);
            else
                status = commandGo(o);
        }
    } else {
        status = usageError("unknown command " + o.command + " (see --help)");
    }
    if (o.usb)
        libusb_exit(nullptr);
    return status;
}
