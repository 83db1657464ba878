#include "cli/CliArgs.h"
#include "base/Tr.h"

#include "base/Language.h"
#include "cli/CommandTable.h"
#include "device/protocol/ChipCatalogue.h"
#include "frontend/NumberParsing.h"
#include "image/ImageFormat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>

namespace {
bool jsonErrors = false;
bool resultLines = false;
} // namespace

void setJsonErrors(bool on)
{
    jsonErrors = on;
}

void setResultLines(bool on)
{
    resultLines = on;
}

namespace {
const char *const kUsageTemplate = QT_TRANSLATE_NOOP(
    "Tr",
    "usage: vmisp-cli [link options] <command> [arguments]\n"
    "link options may also follow the command; --name=value works too\n"
    "  -p, --port NAME       serial port: a path from `vmisp-cli ports`, or a name such as ttyUSB0,\n"
    "                        or one on the network: rfc2217://HOST:PORT, socket://HOST:PORT;\n"
    "                        more than once: every board at once (info, write, verify, erase, ob set)\n"
    "      --ports-matching VID:PID\n"
    "                        every serial port of that adapter type (VID:PID as `vmisp-cli ports`\n"
    "                        lists them), as several -p\n"
    "  -b, --baud RATE       default 115200\n"
    "  -c, --chip MODEL      {models};\n"
    "                        required by every command that talks to a chip\n"
    "      --usb [VID:PID]   use the USB link ({usbModel} only); default {usbIds};\n"
    "                        lsusb's form {lsusbIds} is taken too\n"
    "      --boot-seq SEQ    drive DTR/RTS after opening the port, before the handshake\n"
    "      --exit-seq SEQ    drive DTR/RTS after the chip was told to run (go, write --run)\n"
    "                        SEQ: steps dtr=0|1, rts=0|1, wait=MS, separated by commas;\n"
    "                        1 asserts the line; e.g. rts=1,dtr=1,wait=100,dtr=0,wait=50\n"
    "      --retries N       try a block read, block write, erase or identify step whose reply was\n"
    "                        lost N more times, once the chip waits for a command again (default 3)\n"
    "  -v, --verbose         also print each frame exchange\n"
    "      --result-lines    one compact JSON line per board on stdout (as --json gives it for one\n"
    "                        board, with its port), also from a --station; what runs on several\n"
    "                        boards read from each of their boards\n"
    "  -h, --help            this text; `vmisp-cli COMMAND --help` for a command\n"
    "      --version         the tool's version\n"
    "      --lang zh|en      the language of the messages (default: the locale's; C is zh)\n"
    "commands\n"
    "  ports [--json]        one line per port: path, USB VID:PID, serial number, description\n"
    "  info [--json]         connect; print model, chip id, bootloader version, flash size, core\n"
    "  write FILE [--address A] [--format {formats}] [--verify] [--no-erase] [--run]\n"
    "             [--skip-unchanged] [--json] [--report FILE] [--station]\n"
    "                        download {suffixes};\n"
    "                        --address is required for a .bin file; FILE - is standard input;\n"
    "                        --skip-unchanged leaves pages that already hold the image alone;\n"
    "                        --report appends a JSON line per board to FILE, with --lot TEXT\n"
    "                        and --operator TEXT;\n"
    "                        --station flashes board after board until Ctrl-C;\n"
    "                        --station-timeout S: a port silent for S seconds gets a failed line\n"
    "  verify FILE [--address A] [--format {formats}] [--json]\n"
    "                        compare the chip with FILE; writes nothing\n"
    "  read ADDRESS SIZE [--output FILE] [--width 8|16|32] [--endian little|big] [--json]\n"
    "                        without --output: the memory table on stdout;\n"
    "                        FILE ending .bin: raw bytes; .hex: Intel HEX; .srec (.s37, .mot):\n"
    "                        S-records; -: raw bytes on stdout\n"
    "  erase --all | erase ADDRESS SIZE\n"
    "                        erase the whole flash, or the whole pages of a range\n"
    "  ob show [--json]      the option bytes, one NAME=VALUE line per row\n"
    "  ob set NAME=VALUE ... load, change those rows, save (the chip resets afterwards)\n"
    "  go ADDRESS            start the program at ADDRESS\n"
    "Numbers: 0x (or 0X) and 1 to 8 hexadecimal digits, or a decimal number up to 4294967295\n"
    "without a leading zero; anything else is refused. Step messages go to stderr; a failure\n"
    "ends with a line \"hint: ...\" where the tool knows what to do about it.\n"
    "Exit status: 0 done, 1 the chip or a job failed, 2 usage or input error (nothing was sent).\n");
} // namespace

QString defaultUsbIds(bool upper)
{
    const ChipModel *usb = usbChipModel();
    const auto id = [upper](quint16 value) {
        const QString digits = QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
        return upper ? QStringLiteral("0x") + digits.toUpper() : digits;
    };
    return id(usb->usbVendorId) + QLatin1Char(':') + id(usb->usbProductId);
}

QString withTables(QString text)
{
    text.replace(QLatin1String("{formats}"), formatWords().join(QLatin1Char('|')));
    text.replace(QLatin1String("{suffixes}"), firmwareSuffixesText());
    return text;
}

QString usageText()
{
    const ChipModel *usb = usbChipModel();
    QString text = withTables(Tr::tr(kUsageTemplate));
    text.replace(QLatin1String("{models}"), chipModelList(QStringLiteral(" or ")));
    text.replace(QLatin1String("{usbModel}"), QLatin1String(usb->name));
    text.replace(QLatin1String("{usbIds}"), defaultUsbIds(true));
    text.replace(QLatin1String("{lsusbIds}"), defaultUsbIds(false));
    return text;
}


int usageError(const QString &message)
{
    std::fprintf(stderr, "vmisp-cli: %s\n", message.toLocal8Bit().constData());
    // A script that asked for JSON gets it for a refused command line too.
    const QJsonObject error{{"ok", false}, {"code", "input_error"}, {"error", message}, {"hint", QJsonValue()}};
    if (resultLines)
        std::printf("%s", QJsonDocument(error).toJson(QJsonDocument::Compact).append('\n').constData());
    else if (jsonErrors)
        std::printf("%s", QJsonDocument(error).toJson(QJsonDocument::Indented).constData());
    return ExitUsage;
}

int numberError(const QString &name, const QString &text)
{
    return usageError(Tr::tr("%1 %2: not 0x and 1 to 8 hexadecimal digits, nor a decimal number without a leading zero").arg(name, text));
}

bool parseUsbIds(const QString &text, quint16 &vid, quint16 &pid)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    quint32 v = 0, p = 0;
    static const QRegularExpression lsusbForm(QStringLiteral("^[0-9a-fA-F]{4}:[0-9a-fA-F]{4}$"));
    if (lsusbForm.match(text).hasMatch()) {
        v = parts[0].toUInt(nullptr, 16);
        p = parts[1].toUInt(nullptr, 16);
    } else if (parts.size() != 2 || !parseNumber(parts[0], v) || !parseNumber(parts[1], p)
               || v > 0xFFFF || p > 0xFFFF) {
        return false;
    }
    vid = quint16(v);
    pid = quint16(p);
    return true;
}

// Link options may stand anywhere, before or after the command and among its
// arguments, as in git-style tools; what is left, in order, is the command
// and its arguments. Before the command -h is the tool's help, after it the
// command's. "--" ends the options: what follows is arguments only.
// QCommandLineParser was the other way; it cannot say that --usb takes a
// VID:PID only when one follows, and each command takes its own options.
namespace {

// The command the arguments after `from` name: the first known command word
// that is no link option's value. Null when none is.
const CliCommand *commandAhead(const QStringList &argv, int from)
{
    static const QStringList linkValued{"-p", "--port", "--ports-matching", "-b", "--baud", "-c", "--chip",
                                        "--boot-seq", "--exit-seq", "--retries", "--lang"};
    for (int i = from + 1; i < argv.size(); ++i) {
        if (argv[i] == QLatin1String("--"))
            return nullptr;
        if (linkValued.contains(argv[i])) {
            ++i;
            continue;
        }
        if (const CliCommand *command = findCommand(argv[i]))
            return command;
    }
    return nullptr;
}

} // namespace

int parseOptions(const QStringList &argv, Options &o)
{
    int i = 0;
    // The option's value: the next argument, or the part after "=".
    QString inlineValue;
    bool hasInline = false;
    auto value = [&](QString &target) {
        if (hasInline) {
            target = inlineValue;
        } else {
            if (i + 1 >= argv.size())
                return false;
            target = argv[++i];
        }
        return !target.isEmpty();
    };
    QStringList rest;
    QStringList early; // the command's options that came before it
    bool optionsEnded = false;
    for (; i < argv.size(); ++i) {
        const QString arg = argv[i];
        const int first = i;
        // Every argument but the port options is handed on to one board's run.
        const auto passOn = [&] { o.boardArgs << argv.mid(first, i - first + 1); };
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            rest << arg;
            passOn();
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            rest << arg; // the command's arguments too end their options here
            passOn();
            continue;
        }
        hasInline = arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='));
        const QString a = hasInline ? arg.section(QLatin1Char('='), 0, 0) : arg;
        inlineValue = hasInline ? arg.section(QLatin1Char('='), 1) : QString();
        QString v;
        if (a == "--version") {
            std::printf("vmisp-cli %s\n", VMISP_VERSION);
            return -1;
        } else if (a == "-h" || a == "--help") {
            if (!rest.isEmpty()) {
                rest << arg; // the command's own help
                passOn();
                continue;
            }
            std::printf("%s", usageText().toUtf8().constData());
            return -1;
        } else if (a == "-p" || a == "--port") {
            if (!value(v))
                return usageError(Tr::tr("%1 needs a port name").arg(a));
            o.ports << v;
            if (o.port.isEmpty())
                o.port = v;
            continue;
        } else if (a == "--ports-matching") {
            if (!value(v) || !parseUsbIds(v, o.matchVid, o.matchPid))
                return usageError(Tr::tr("--ports-matching takes VID:PID, e.g. 0x0403:0x6001 or 0403:6001"));
            o.portsMatching = true;
            continue;
        } else if (a == "-b" || a == "--baud") {
            bool ok = false;
            if (!value(v) || (o.baud = v.toInt(&ok, 10), !ok) || o.baud <= 0)
                return usageError(Tr::tr("--baud needs a positive decimal rate"));
        } else if (a == "-c" || a == "--chip") {
            if (!value(o.chip))
                return usageError(Tr::tr("%1 needs a chip model").arg(a));
            // Typed in any letter case; the catalogue's own spelling from here on.
            for (const QString &name : chipModelNames()) {
                if (o.chip.compare(name, Qt::CaseInsensitive) == 0)
                    o.chip = name;
            }
        } else if (a == "--usb") {
            o.usb = true;
            const bool idsFollow = !hasInline && i + 1 < argv.size() && argv[i + 1].contains(QLatin1Char(':'));
            if (hasInline || idsFollow) {
                if (!parseUsbIds(hasInline ? inlineValue : argv[++i], o.vid, o.pid))
                    return usageError(Tr::tr("--usb takes VID:PID, e.g. %1 or %2").arg(defaultUsbIds(true), defaultUsbIds(false)));
            }
        } else if (a == "--boot-seq" || a == "--exit-seq") {
            QString error;
            if (!value(v))
                return usageError(Tr::tr("%1 needs a sequence such as rts=1,dtr=1,wait=100,dtr=0").arg(a));
            if (!parseLineSequence(v, a == "--boot-seq" ? o.bootSequence : o.exitSequence, error))
                return usageError(a + ": " + error);
        } else if (a == "--retries") {
            bool ok = false;
            if (!value(v) || (o.retries = v.toInt(&ok, 10), !ok) || o.retries < 0 || o.retries > 100)
                return usageError(Tr::tr("--retries needs a decimal count from 0 to 100"));
        } else if (a == "--lang") {
            // Taken before anything is said (languageArgument); only checked here.
            Language language;
            if (!value(v) || !parseLanguage(v, language))
                return usageError(Tr::tr("--lang takes zh or en"));
        } else if (a == "-v" || a == "--verbose") {
            o.verbose = true;
        } else if (a == "--result-lines") {
            o.resultLines = true;
        } else if (rest.isEmpty()) {
            // A command's own option before the command: taken when the
            // command named later takes it, with its value if it has one.
            const CliCommand *command = commandAhead(argv, i);
            if (!command || !(command->flags.contains(a) || command->valued.contains(a)))
                return usageError(Tr::tr("unknown option %1").arg(arg));
            early << arg;
            if (command->valued.contains(a) && !hasInline) {
                if (i + 1 >= argv.size())
                    return usageError(Tr::tr("%1 needs a value").arg(a));
                early << argv[++i];
            }
        } else {
            rest << arg; // the command's own option, checked by the command
        }
        passOn();
    }
    // The command's options given before it go first among its arguments.
    if (!rest.isEmpty())
        rest = QStringList{rest.first()} + early + rest.mid(1);
    if (o.usb && (!o.bootSequence.isEmpty() || !o.exitSequence.isEmpty()))
        return usageError(Tr::tr("--boot-seq and --exit-seq drive a serial adapter's lines; USB has none"));
    if (rest.isEmpty())
        return usageError(Tr::tr("no command given (see --help)"));
    o.command = rest.takeFirst();
    o.args = rest;
    return ExitDone;
}

bool splitArgs(const QStringList &args, const QStringList &flags, const QStringList &withValue,
               QStringList &positional, QMap<QString, QString> &set, QString &error)
{
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args[i];
        if (optionsEnded) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const bool inlineValue = arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='));
        const QString a = inlineValue ? arg.section(QLatin1Char('='), 0, 0) : arg;
        // A single dash and a letter is an option no command takes ("-" is
        // standard input, -h a command's help).
        if (a.size() > 1 && a.startsWith(QLatin1Char('-')) && !a.startsWith(QLatin1String("--"))
            && a != QLatin1String("-h")) {
            error = Tr::tr("unknown option %1").arg(a);
            return false;
        }
        if (!a.startsWith(QLatin1String("--"))) {
            positional << a;
        } else if (withValue.contains(a)) {
            if (inlineValue) {
                set[a] = arg.section(QLatin1Char('='), 1);
                continue;
            }
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            set[a] = args[++i];
        } else if (flags.contains(a) && !inlineValue) {
            set[a] = QString();
        } else {
            error = Tr::tr("unknown option %1").arg(a);
            return false;
        }
    }
    return true;
}
