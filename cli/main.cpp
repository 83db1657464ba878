// vmisp-cli: the VMISP jobs from the command line, each on a Session of
// the engine the window also runs on.
#include "base/Language.h"
#include "base/Processes.h"
#include "base/Tr.h"
#include "production/BoardLog.h"
#include "cli/Boards.h"
#include "cli/CliArgs.h"
#include "cli/CommandTable.h"
#include "cli/OtherFlashers.h"
#include "cli/ProjectDefaults.h"
#include "cli/Tool.h"

#include <QCoreApplication>
#include <cstdio>
#include <libusb.h>

namespace {

bool verboseOutput = false;

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Retries, skipped blocks and failures go to the board's block; the frames only with -v.
    if (type == QtInfoMsg || type == QtCriticalMsg || (verboseOutput && type == QtDebugMsg))
        BoardLog::instance().add(text);
    if (verboseOutput && (type == QtDebugMsg || type == QtInfoMsg))
        writeLine(stderr, text);
}

// Finds the command's row, splits its arguments once, checks what it needs
// and runs it; refusals come before any port is opened, the link options first.
int dispatch(Options &o)
{
    const CliCommand *command = findCommand(o.command);
    if (!command)
        return unknownWord(o.command, Tr::tr("未知命令%1（见--help）").arg(o.command));
    QString argError, unknown;
    const bool argsOk = splitArgs(o.args, command->flags + QStringList{QStringLiteral("--help")}, command->valued,
                                  o.positional, o.set, argError, &unknown);
    // Another flasher's option is pointed at ours before the link is looked at.
    if (!argsOk && otherFlasherHabit(unknown))
        return unknownWord(unknown, argError);
    if (o.set.contains("--help") || o.positional.contains(QStringLiteral("-h"))) {
        writeText(stdout, withTables(Tr::tr(command->help)));
        return ExitDone;
    }
    // The project's port and model; the terminal takes only the port and
    // rate, db only the database.
    if (command->needsChip || o.command == QLatin1String("monitor") || o.command == QLatin1String("db")) {
        if (const int status = applyProjectDefaults(o, *command))
            return status;
    }
    const bool several = command->needsChip && manyBoards(o);
    if (several && argsOk && o.set.contains("--monitor"))
        return usageError(Tr::tr("--monitor只用于一块板卡"));
    const ChipModel *model = nullptr;
    if (command->needsChip && !several) {
        if (const int status = checkLink(o, model))
            return status;
    }
    if (!argsOk)
        return usageError(command->wrongOption ? Tr::tr(command->wrongOption) : argError);
    return several ? runOnBoards(o, *command) : command->run(o, model);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    useUtf8Output();
    qInstallMessageHandler(messageHandler);
    Language language = systemLanguage();
    parseLanguage(languageArgument(app.arguments().mid(1)), language); // a wrong one is refused by the parse
    installTranslations(language);
    setJsonErrors(app.arguments().contains(QStringLiteral("--json")));
    setResultLines(app.arguments().contains(QStringLiteral("--result-lines")));
    // A board's run of several: its parent may die before it does.
    if (app.arguments().contains(QStringLiteral("--result-lines")))
        outliveOutputReader();
    Options o;
    const int parsed = parseOptions(app.arguments().mid(1), o);
    if (parsed != ExitDone)
        return parsed < 0 ? ExitDone : parsed;
    // Only the USB link needs the library, and starting it walks the bus.
    if (o.usb)
        libusb_init(nullptr);
    verboseOutput = o.verbose;
    const int status = dispatch(o);
    if (o.usb)
        libusb_exit(nullptr);
    return status;
}
