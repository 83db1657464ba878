// vmisp-cli: the VMISP jobs from the command line, through the same
// controller and work thread as the window.
#include "cli/Boards.h"
#include "cli/CliArgs.h"
#include "cli/CommandTable.h"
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
    setResultLines(app.arguments().contains(QStringLiteral("--result-lines")));
    Options o;
    const int parsed = parseOptions(app.arguments().mid(1), o);
    if (parsed != ExitDone)
        return parsed < 0 ? ExitDone : parsed;
    // Only the USB link needs the library, and starting it walks the bus.
    if (o.usb)
        libusb_init(nullptr);
    verboseOutput = o.verbose;
    const CliCommand *command = findCommand(o.command);
    if (o.args.contains("--help") || o.args.contains("-h")) {
        if (!command)
            return usageError("unknown command " + o.command);
        std::printf("%s", command->help);
        return ExitDone;
    }
    int status = ExitUsage;
    const ChipModel *model = nullptr;
    if (!command)
        status = usageError("unknown command " + o.command + " (see --help)");
    else if (manyBoards(o) && command->needsChip)
        status = runOnBoards(o, *command);
    else if (!command->needsChip)
        status = command->run(o, nullptr);
    else if ((status = checkLink(o, model)) == ExitDone)
        status = command->run(o, model);
    if (o.usb)
        libusb_exit(nullptr);
    return status;
}
