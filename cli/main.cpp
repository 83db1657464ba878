// vmisp-cli: the VMISP jobs from the command line, through the same
// controller and work thread as the window.
#include "cli/CliSession.h"
#include "device/ChipCatalogue.h"
#include "device/DeviceControler.h"
#include "device/DownloadPlan.h"
#include "device/LinkType.h"
#include "frontend/MemoryTable.h"
#include "frontend/NumberParsing.h"
#include "frontend/OptionRows.h"
#include "image/HexWriter.h"
#include "image/ImageSource.h"
#include "threads/DeviceListenThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <libusb.h>

namespace {

enum Exit { ExitDone = 0, ExitFailed = 1, ExitUsage = 2 };

const char *const kUsage =
    "usage: vmisp-cli [link options] <command> [arguments]\n"
    "  -p, --port NAME       serial port: a name from `vmisp-cli ports`, or a device path\n"
    "  -b, --baud RATE       default 115200\n"
    "  -c, --chip MODEL      VM32C100, VM32C200, VM32C300, VM32D400 or VM32E500;\n"
    "                        required by every command that talks to a chip\n"
    "      --usb [VID:PID]   use the USB link (VM32D400 only); default 0x4E3B:0x3509;\n"
    "                        lsusb's form 4e3b:3509 is taken too\n"
    "  -v, --verbose         also print each frame exchange\n"
    "  -h, --help            this text; `vmisp-cli COMMAND --help` for a command\n"
    "      --version         the tool's version\n"
    "commands\n"
    "  ports                 one line per port: name, a tab, description (virtual chips included)\n"
    "  info [--json]         connect; print model, chip id, bootloader version, flash size, core\n"
    "  write FILE [--address A] [--format hex|bin] [--verify] [--no-erase] [--run]\n"
    "                        download; --address is required for a .bin file\n"
    "  read ADDRESS SIZE [--output FILE] [--width 8|16|32] [--endian little|big]\n"
    "                        without --output: the memory table on stdout;\n"
    "                        FILE ending .bin: raw bytes; .hex: Intel HEX\n"
    "  ob show [--json]      the option bytes, one NAME=VALUE line per row\n"
    "  ob set NAME=VALUE ... load, change those rows, save (the chip resets afterwards)\n"
    "  go ADDRESS            start the program at ADDRESS\n"
    "Numbers: 0x (or 0X) and 1 to 8 hexadecimal digits, or a decimal number up to 4294967295;\n"
    "anything else is refused. Step messages go to stderr.\n"
    "Exit status: 0 done, 1 the chip or a job failed, 2 usage or input error (nothing was sent).\n";

const QMap<QString, const char *> kCommandHelp = {
    {"ports", "usage: vmisp-cli ports\n"
              "Lists the serial ports, running virtual chips (vm32sim) included: name, a tab, description.\n"},
    {"info", "usage: vmisp-cli -p PORT -c MODEL info [--json]\n"
             "Connects and prints the chip model, chip id, bootloader version, flash size and core.\n"},
    {"write", "usage: vmisp-cli -p PORT -c MODEL write FILE [--address A] [--format hex|bin] [--verify]\n"
              "                                       [--no-erase] [--run]\n"
              "Downloads FILE: .hex (any case) is Intel HEX, placed at the addresses of its records;\n"
              ".bin (any case) raw bytes at --address. Another name needs --format. Before connecting,\n"
              "the file is checked, and its range against the largest flash of MODEL. --verify reads\n"
              "it back, --no-erase skips the flash erase, --run starts the program afterwards.\n"},
    {"read", "usage: vmisp-cli -p PORT -c MODEL read ADDRESS SIZE [--output FILE] [--width 8|16|32]\n"
             "                                      [--endian little|big]\n"
             "Reads SIZE bytes from ADDRESS. Without --output prints the memory table (address, then\n"
             "values of the width, default 32, in the byte order, default little). FILE ending .bin\n"
             "gets the raw bytes, .hex an Intel HEX file, and - writes the raw bytes to stdout.\n"},
    {"ob", "usage: vmisp-cli -p PORT -c MODEL ob show [--json]\n"
           "       vmisp-cli -p PORT -c MODEL ob set NAME=VALUE ...\n"
           "show prints one NAME=VALUE line per row of the option-byte editor. set loads the option\n"
           "bytes, changes the named rows and saves them; the chip resets after the write.\n"
           "Values: 0 or 1 for flags and WRPn, the level for BOR_LEV, 0xAA or 0xBB for RDP, and for\n"
           "SDK_START and SDK_END what you would type into the editor (hexadecimal on VM32C100,\n"
           "VM32C300 and VM32E500; decimal, or hexadecimal after 0x, on VM32C200 and VM32D400);\n"
           "a value past their five bits is refused.\n"},
    {"go", "usage: vmisp-cli -p PORT -c MODEL go ADDRESS\n"
           "Starts the program at ADDRESS; the chip leaves its bootloader.\n"},
};

struct Options {
    QString port;
    int baud = 115200;
    QString chip;
    bool usb = false;
    quint16 vid = 0x4E3B;
    quint16 pid = 0x3509;
    bool verbose = false;
    QString command;
    QStringList args;
};

int usageError(const QString &message)
{
    std::fprintf(stderr, "vmisp-cli: %s\n", message.toLocal8Bit().constData());
    return ExitUsage;
}

void out(const QString &line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
}

bool verboseOutput = false;

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (verboseOutput && (type == QtDebugMsg || type == QtInfoMsg))
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// VID:PID as 0x-hexadecimal or decimal numbers, or as lsusb prints them
// (four hexadecimal digits each, no prefix).
bool parseUsbIds(const QString &text, quint16 &vid, quint16 &pid)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    quint32 v = 0, p = 0;
    static const QRegularExpression lsusbForm(QStringLiteral("^[0-9a-fA-F]{4}:[0-9a-fA-F]{4}$"));
    if (lsusbForm.match(text).hasMatch()) {
        v = parts[0].toUInt(nullptr, 16);
        p = parts[1].toUInt(nullptr, 16);
    } else if (parts.size() != 2 || !parseStrictNumber(parts[0], v) || !parseStrictNumber(parts[1], p)
               || v > 0xFFFF || p > 0xFFFF) {
        return false;
    }
    vid = quint16(v);
    pid = quint16(p);
    return true;
}

// Global options, then the command and its arguments.
int parseOptions(const QStringList &argv, Options &o)
{
    int i = 0;
    // The option's value: the next argument, which must not be empty.
    auto value = [&](QString &target) {
        if (i + 1 >= argv.size())
            return false;
        target = argv[++i];
        return !target.isEmpty();
    };
    for (; i < argv.size() && argv[i].startsWith(QLatin1Char('-')); ++i) {
        const QString a = argv[i];
        QString v;
        if (a == "--version") {
            std::printf("vmisp-cli %s\n", VMISP_VERSION);
            return -1;
        } else if (a == "-h" || a == "--help") {
            std::printf("%s", kUsage);
            return -1;
        } else if (a == "-p" || a == "--port") {
            if (!value(o.port))
                return usageError(a + " needs a port name");
        } else if (a == "-b" || a == "--baud") {
            bool ok = false;
            if (!value(v) || (o.baud = v.toInt(&ok, 10), !ok) || o.baud <= 0)
                return usageError("--baud needs a positive decimal rate");
        } else if (a == "-c" || a == "--chip") {
            if (!value(o.chip))
                return usageError(a + " needs a chip model");
        } else if (a == "--usb") {
            o.usb = true;
            if (i + 1 < argv.size() && argv[i + 1].contains(QLatin1Char(':'))) {
                if (!parseUsbIds(argv[++i], o.vid, o.pid))
                    return usageError("--usb takes VID:PID, e.g. 0x4E3B:0x3509 or 4e3b:3509");
            }
        } else if (a == "-v" || a == "--verbose") {
            o.verbose = true;
        } else {
            return usageError("unknown option " + a);
        }
    }
    if (i >= argv.size())
        return usageError("no command given (see --help)");
    o.command = argv[i];
    o.args = argv.mid(i + 1);
    return ExitDone;
}

// Splits command arguments into positionals and --flags; flags listed in
// `withValue` take the next argument.
bool splitArgs(const QStringList &args, const QStringList &flags, const QStringList &withValue,
               QStringList &positional, QMap<QString, QString> &set, QString &error)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            positional << a;
        } else if (withValue.contains(a)) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            set[a] = args[++i];
        } else if (flags.contains(a)) {
            set[a] = QString();
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

bool portExists(const QString &port)
{
    for (const QString &entry : DeviceListenThread::scanSerialPorts()) {
        if (entry.section(QLatin1Char(' '), 0, 0) == port)
            return true;
    }
    return QFileInfo::exists(port);
}

// A path that is not a terminal (a regular file, a directory, /dev/null) is
// no serial port. One that cannot be opened (no permission, in use) is left
// to the connect, which says why.
bool isSerialDevice(const QString &port)
{
    const QString path = port.contains(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
    const QFileInfo info(path);
    if (!info.exists())
        return true; // a name the system's port list knows
    if (info.isDir() || info.isFile())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return true;
    const bool terminal = isatty(fd);
    ::close(fd);
    return terminal;
}

// Link options shared by every command that talks to a chip.
int checkLink(const Options &o, const ChipModel *&model)
{
    if (o.chip.isEmpty())
        return usageError("this command needs --chip MODEL");
    model = findChipModel(o.chip);
    if (!model)
        return usageError(QStringLiteral("unknown chip model %1 (VM32C100, VM32C200, VM32C300, VM32D400, VM32E500)")
                              .arg(o.chip));
    if (o.usb && !model->offersUsb)
        return usageError(QStringLiteral("%1 has no USB bootloader; use a serial port").arg(o.chip));
    if (!o.usb && o.port.isEmpty())
        return usageError("this command needs --port NAME");
    if (!o.usb && !portExists(o.port))
        return usageError(QStringLiteral("no such port: %1 (see vmisp-cli ports)").arg(o.port));
    if (!o.usb && !isSerialDevice(o.port))
        return usageError(QStringLiteral("%1 is not a serial port (see vmisp-cli ports)").arg(o.port));
    return ExitDone;
}

bool jobFailed(const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return false;
}

class Tool {
public:
    Tool(const Options &options, const ChipModel &model) : o(options), model(model) {}

    bool connect()
    {
        setLinkType(o.usb ? LinkUsb : LinkUart);
        DeviceControler *c = session.controller();
        ConnectParams params;
        params.portName = o.port;
        params.baudRate = o.baud;
        if (o.usb) {
            params.usbVendorId = o.vid;
            params.usbProductId = o.pid;
        }
        c->setConnectParams(params);
        c->chipModel = o.chip;
        QString message;
        if (!session.run(WorkConnect, message)) {
            jobFailed(message);
            // The chip keeps the rate of its first synchronisation until reset.
            if (message.startsWith(QStringLiteral("自动波特率握手失败")) || message.startsWith(QStringLiteral("USB握手失败")))
                std::fprintf(stderr, "hint: reset the chip into its bootloader, or use the baud rate of the first connect\n");
            return false;
        }
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return true;
    }

    void disconnect()
    {
        QString message;
        if (session.controller()->connected)
            session.run(WorkDisconnect, message);
    }

    // One job; its result text goes to stdout on success, stderr on failure.
    bool job(WorkType type, bool printResult = true)
    {
        QString message;
        const bool ok = session.run(type, message);
        result = message;
        if (!ok)
            return jobFailed(message);
        if (printResult)
            out(message);
        return true;
    }

    DeviceControler *controller() { return session.controller(); }
    QString result;

private:
    const Options &o;
    const ChipModel &model;
    CliSession session;
};

int commandPorts(const Options &o)
{
    if (!o.args.isEmpty())
        return usageError("ports takes no arguments");
    for (const QString &entry : DeviceListenThread::scanSerialPorts())
        out(entry.section(QLatin1Char(' '), 0, 0) + QLatin1Char('\t') + entry.section(QLatin1Char(' '), 1));
    return ExitDone;
}

int commandInfo(const Options &o, const ChipModel &model)
{
    QStringList positional;
    QMap<QString, QString> set;
    QString error;
    if (!splitArgs(o.args, {"--json"}, {}, positional, set, error) || !positional.isEmpty())
        return usageError(error.isEmpty() ? "info takes only --json" : error);
    Tool tool(o, model);
    if (!tool.connect())
        return ExitFailed;
    const DeviceControler *c = tool.controller();
    if (set.contains("--json")) {
        QJsonObject json{{"model", c->chipModel},
                         {"chipId", "0x" + c->deviceId},
                         {"bootloaderVersion", c->bootloaderVersion},
                         {"flashSize", c->flashSizeText},
                         {"flashSizeBytes", c->flashSize},
                         {"core", c->coreName}};
        std::printf("%s", QJsonDocument(json).toJson(QJsonDocument::Indented).constData());
    } else {
        out(QStringLiteral("芯片型号\t%1").arg(c->chipModel));
        out(QStringLiteral("芯片ID\t0x%1").arg(c->deviceId));
        out(QStringLiteral("Bootloader版本\t%1").arg(c->bootloaderVersion));
        out(QStringLiteral("Flash大小\t%1").arg(c->flashSizeText));
        out(QStringLiteral("CPU\t%1").arg(c->coreName));
    }
    tool.disconnect();
    return ExitDone;
}

// Everything about the image that needs no chip, checked against the largest
// flash of the model: the file's own checks, then the range the download
// plan would refuse.
bool checkImage(const QString &file, bool hex, quint32 address, const ChipModel &model, QString &error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(file, f.errorString());
        return false;
    }
    const quint32 flash = largestFlashSize(model);
    std::unique_ptr<ImageSource> source;
    if (hex) {
        auto hexSource = std::make_unique<HexImageSource>(f);
        if (!hexSource->load(largestImageSpan(flash), error)) {
            error = QStringLiteral("%1: %2").arg(file, error);
            return false;
        }
        source = std::move(hexSource);
    } else {
        source = std::make_unique<BinImageSource>(f, address);
    }
    DownloadPlan plan;
    QString reason;
    if (!planDownload(source->layout(), flash, true, plan, reason)) {
        error = QStringLiteral("%1 (largest %2 flash: %3 KB): %4").arg(file, QLatin1String(model.name))
                    .arg(flash / 1024).arg(reason);
        return false;
    }
    return true;
}

int commandWrite(const Options &o, const ChipModel &model)
{
    QStringList positional;
    QMap<QString, QString> set;
    QString error;
    if (!splitArgs(o.args, {"--verify", "--no-erase", "--run"}, {"--address", "--format"}, positional, set, error))
        return usageError(error);
    if (positional.size() != 1)
        return usageError("write takes one FILE");
    const QString file = positional[0];
    if (!QFileInfo(file).isFile() || !QFileInfo(file).isReadable())
        return usageError(QStringLiteral("cannot read %1").arg(file));
    const QString suffix = QFileInfo(file).suffix().toLower();
    QString format = set.value("--format");
    if (set.contains("--format") && format != "hex" && format != "bin")
        return usageError("--format takes hex or bin");
    if (format.isEmpty() && suffix != "hex" && suffix != "bin")
        return usageError(QStringLiteral("%1: .hex is Intel HEX and .bin raw binary; for another name say "
                                         "--format hex or --format bin").arg(file));
    if (format.isEmpty())
        format = suffix;
    quint32 address = 0;
    // As in the window: only a binary file takes a start address; HEX carries its own.
    if (format == "bin") {
        if (!set.contains("--address"))
            return usageError("a .bin file needs --address");
        if (!parseStrictNumber(set["--address"], address))
            return usageError(QStringLiteral("--address %1: not 0x and 1 to 8 hexadecimal digits, nor a decimal number")
                                  .arg(set["--address"]));
    } else if (set.contains("--address")) {
        std::fprintf(stderr, "vmisp-cli: --address is used for .bin files only; ignored\n");
    }
    if (!checkImage(file, format == "hex", address, model, error))
        return usageError(error);
    Tool tool(o, model);
    if (!tool.connect())
        return ExitFailed;
    tool.controller()->setProgramParams(file, address, set.contains("--no-erase"), set.contains("--verify"),
                                        set.contains("--run"));
    tool.controller()->imageFormat =
        format == "hex" ? DeviceControler::ImageFormat::Hex : DeviceControler::ImageFormat::Bin;
    const bool ok = tool.job(WorkDownload);
    tool.disconnect();
    return ok ? ExitDone : ExitFailed;
}

int commandRead(const Options &o, const ChipModel &model)
{
    QStringList positional;
    QMap<QString, QString> set;
    QString error;
    if (!splitArgs(o.args, {}, {"--output", "--width", "--endian"}, positional, set, error))
        return usageError(error);
    if (positional.size() != 2)
        return usageError("read takes ADDRESS and SIZE");
    quint32 address = 0, size = 0;
    if (!parseStrictNumber(positional[0], address))
        return usageError(QStringLiteral("ADDRESS %1: not 0x and 1 to 8 hexadecimal digits, nor a decimal number")
                              .arg(positional[0]));
    if (!parseStrictNumber(positional[1], size))
        return usageError(QStringLiteral("SIZE %1: not 0x and 1 to 8 hexadecimal digits, nor a decimal number")
                              .arg(positional[1]));
    const QString width = set.value("--width", "32");
    if (width != "8" && width != "16" && width != "32")
        return usageError("--width takes 8, 16 or 32");
    const QString endian = set.value("--endian", "little");
    if (endian != "little" && endian != "big")
        return usageError("--endian takes little or big");
    const QString output = set.value("--output");
    const bool toStdout = output == QLatin1String("-");
    const QString suffix = QFileInfo(output).suffix().toLower();
    if (!output.isEmpty() && !toStdout && suffix != "bin" && suffix != "hex")
        return usageError("--output: the file must end in .bin or .hex, or be - for raw bytes on stdout");
    if (!output.isEmpty() && !toStdout) {
        const QFileInfo folder(QFileInfo(output).absolutePath());
        if (!folder.isDir() || !folder.isWritable())
            return usageError(QStringLiteral("--output: cannot write into %1").arg(folder.filePath()));
    }

    Tool tool(o, model);
    if (!tool.connect())
        return ExitFailed;
    tool.controller()->setReadMemParams(address, size);
    const bool ok = tool.job(WorkReadMemory, false);
    tool.disconnect();
    if (!ok)
        return ExitFailed;
    if (output.isEmpty()) {
        const MemoryTable table = layoutMemoryTable(tool.result, address, width.toInt(), endian == "little");
        out(table.headers.join(QLatin1Char('\t')));
        for (const QStringList &row : table.rows)
            out(row.join(QLatin1Char('\t')));
        return ExitDone;
    }
    const QByteArray bytes = QByteArray::fromHex(tool.result.toLatin1());
    if (toStdout) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return ExitDone;
    }
    QFile file(output);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "vmisp-cli: cannot write %s: %s\n", qPrintable(output), qPrintable(file.errorString()));
        return ExitFailed;
    }
    file.write(suffix == "bin" ? bytes : toIntelHex(bytes, address));
    return ExitDone;
}

int commandOb(const Options &o, const ChipModel &model)
{
    if (o.args.isEmpty() || (o.args[0] != "show" && o.args[0] != "set"))
        return usageError("ob takes show or set");
    const bool show = o.args[0] == "show";
    const QList<OptionRow> rows = optionRows(model);
    QList<QPair<int, OptionValue>> changes;
    bool json = false;
    for (const QString &a : o.args.mid(1)) {
        if (show && a == "--json") {
            json = true;
            continue;
        }
        if (show)
            return usageError("ob show takes only --json");
        const QString name = a.section(QLatin1Char('='), 0, 0);
        int index = -1;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].name == name)
                index = i;
        }
        if (!a.contains(QLatin1Char('=')) || index < 0)
            return usageError(QStringLiteral("%1: not an option row of %2").arg(a, o.chip));
        OptionValue value;
        QString error;
        if (!optionValueFromText(model, rows[index], a.section(QLatin1Char('='), 1), value, error)
            || !optionValueFits(model, rows[index], value, error))
            return usageError(error);
        changes.append({index, value});
    }
    if (!show && changes.isEmpty())
        return usageError("ob set needs NAME=VALUE");

    Tool tool(o, model);
    if (!tool.connect())
        return ExitFailed;
    if (!tool.job(WorkLoadOptionBytes, false)) {
        tool.disconnect();
        return ExitFailed;
    }
    DeviceControler *c = tool.controller();
    OptionByteFields fields = c->getOptionByteFields();
    OptionByteWords words = c->getOptionByteWords();
    QList<OptionValue> values = optionValuesFromRecords(model, fields, words);
    if (show) {
        tool.disconnect();
        // JSON keeps the editor's row order, which QJsonObject would sort away.
        QStringList members;
        for (int i = 0; i < rows.size(); ++i) {
            const QString text = optionValueText(rows[i], values[i]);
            const bool quoted = rows[i].kind == LineEditControl || rows[i].name == "RDP";
            if (json)
                members << QStringLiteral("    \"%1\": %2").arg(rows[i].name, quoted ? QLatin1Char('"') + text + QLatin1Char('"')
                                                                                   : QString::number(text.toInt()));
            else
                out(rows[i].name + QLatin1Char('=') + text);
        }
        if (json)
            out(QStringLiteral("{\n") + members.join(QStringLiteral(",\n")) + QStringLiteral("\n}"));
        return ExitDone;
    }
    for (const auto &change : changes) {
        OptionValue &v = values[change.first];
        const OptionValue &n = change.second;
        if (rows[change.first].kind == CheckBoxControl)
            v.checked = n.checked;
        else if (rows[change.first].kind == ComboBoxControl)
            v.index = n.index;
        else
            v.text = n.text;
    }
    QString error;
    if (!optionRecordsFromValues(model, values, fields, words, error)) {
        tool.disconnect();
        jobFailed(error);
        return ExitFailed;
    }
    c->setOptionByteFields(fields);
    c->setOptionByteWords(words);
    const bool ok = tool.job(WorkWriteOptionBytes);
    tool.disconnect(); // the chip has reset itself after the write
    return ok ? ExitDone : ExitFailed;
}

int commandGo(const Options &o, const ChipModel &model)
{
    if (o.args.size() != 1)
        return usageError("go takes one ADDRESS");
    quint32 address = 0;
    if (!parseStrictNumber(o.args[0], address))
        return usageError(QStringLiteral("ADDRESS %1: not 0x and 1 to 8 hexadecimal digits, nor a decimal number")
                              .arg(o.args[0]));
    Tool tool(o, model);
    if (!tool.connect())
        return ExitFailed;
    tool.controller()->startAddr = address;
    const bool ok = tool.job(WorkRunProgram);
    tool.disconnect();
    return ok ? ExitDone : ExitFailed;
}

} // namespace

int main(int argc, char *argv[])
{
    libusb_init(nullptr);
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(messageHandler);
    Options o;
    const int parsed = parseOptions(app.arguments().mid(1), o);
    if (parsed != ExitDone) {
        libusb_exit(nullptr);
        return parsed < 0 ? ExitDone : parsed;
    }
    verboseOutput = o.verbose;
    if (o.args.contains("--help") || o.args.contains("-h")) {
        if (!kCommandHelp.contains(o.command))
            return usageError("unknown command " + o.command);
        std::printf("%s", kCommandHelp[o.command]);
        return ExitDone;
    }
    int status = ExitUsage;
    if (o.command == "ports") {
        status = commandPorts(o);
    } else if (kCommandHelp.contains(o.command)) {
        const ChipModel *model = nullptr;
        status = checkLink(o, model);
        if (status == ExitDone) {
            if (o.command == "info")
                status = commandInfo(o, *model);
            else if (o.command == "write")
                status = commandWrite(o, *model);
            else if (o.command == "read")
                status = commandRead(o, *model);
            else if (o.command == "ob")
                status = commandOb(o, *model);
            else
                status = commandGo(o, *model);
        }
    } else {
        status = usageError("unknown command " + o.command + " (see --help)");
    }
    libusb_exit(nullptr);
    return status;
}
