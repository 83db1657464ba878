// vmisp-cli: the VMISP jobs from the command line, through the same
// controller and work thread as the window.
#include "cli/CliArgs.h"
#include "cli/CliSession.h"
#include "cli/Hints.h"
#include "cli/PortList.h"
#include "cli/Report.h"
#include "device/ChipCatalogue.h"
#include "device/DeviceControler.h"
#include "device/DownloadPlan.h"
#include "frontend/MemoryTable.h"
#include "frontend/NumberParsing.h"
#include "frontend/OptionRows.h"
#include "image/HexWriter.h"
#include "image/ImageSource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <libusb.h>

namespace {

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

bool portExists(const QString &port)
{
    // A device node settles it; the system's list takes a walk through /sys.
    if (QFileInfo::exists(portPath(port)))
        return true;
    for (const PortEntry &entry : listPorts()) {
        if (entry.path == port || entry.path == portPath(port))
            return true;
    }
    return false;
}

// A path that is not a terminal (a regular file, a directory, /dev/null) is
// no serial port. One that cannot be opened (no permission, in use) is left
// to the connect, which says why.
bool isSerialDevice(const QString &port)
{
    const QString path = portPath(port);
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
        return usageError(QStringLiteral("unknown chip model %1 (%2)").arg(o.chip, chipModelList(QStringLiteral(", "))));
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

class Tool {
public:
    Tool(const Options &options, bool json) : o(options), json(json) { clock.start(); }

    bool connect()
    {
        ConnectParams &params = request.connect.link;
        params.link = o.usb ? LinkKind::Usb : LinkKind::Serial;
        params.portName = o.port;
        params.baudRate = o.baud;
        if (o.usb) {
            params.usbVendorId = o.vid;
            params.usbProductId = o.pid;
        }
        request.connect.model = o.chip;
        request.connect.bootSequence = o.bootSequence;
        request.download.exitSequence = o.exitSequence;
        request.go.exitSequence = o.exitSequence;
        const bool ok = session.run(WorkConnect, request, last);
        identity = last.identity;
        if (!ok)
            return fail(WorkConnect, last.message);
        std::fprintf(stderr, "%s\n", last.message.toLocal8Bit().constData());
        return true;
    }

    void disconnect()
    {
        JobResult ignored;
        if (session.controller()->connected)
            session.run(WorkDisconnect, request, ignored);
    }

    // One job; its result text goes to stdout on success (unless JSON is
    // asked for or printResult is false), to stderr with a hint on failure.
    bool job(WorkType type, bool printResult = true)
    {
        const bool ok = session.run(type, request, last);
        const QString &message = last.message;
        result = message;
        if (!ok)
            return fail(type, message);
        if (printResult && !json)
            out(message);
        return true;
    }

    // The job's text on stderr, then what to do about it when the tool knows.
    bool fail(WorkType type, const QString &message)
    {
        error = message;
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        Failure failure;
        failure.job = type;
        failure.message = message;
        failure.linkLost = last.linkLost;
        failure.outOfStep = last.outOfStep;
        failure.chip = o.chip;
        failure.portPath = o.usb ? QString() : portPath(o.port);
        failure.usbVendorId = o.usb ? o.vid : 0;
        failure.usbProductId = o.usb ? o.pid : 0;
        failure.refusedAddress = last.blockAddress;
        failure.refusedLength = last.blockLength;
        failure.requestAddress = request.read.start;
        failure.requestSize = request.read.size;
        failure.flashSize = identity.flashSize;
        PortAccess access;
        if (!o.usb && message.startsWith(QStringLiteral("串口打开失败")))
            access = probePortAccess(failure.portPath);
        else if (o.usb && message.startsWith(QStringLiteral("USB连接失败")))
            access = probeUsbAccess(o.vid, o.pid);
        const Diagnosis diagnosis = diagnose(failure, access);
        hint = diagnosis.hint;
        code = diagnosis.code;
        if (!hint.isEmpty())
            std::fprintf(stderr, "hint: %s\n", hint.toLocal8Bit().constData());
        return false;
    }

    // One line of the production record for this board. A record that
    // cannot be written is said on stderr; the board's result stands.
    void report(const QString &path, const QString &file, bool verified, bool ok)
    {
        const ChipIdentity &c = identity;
        const bool identified = !c.deviceId.isEmpty() && !c.bootloaderVersion.isEmpty();
        const auto orNull = [](bool known, const QJsonValue &v) { return known ? v : QJsonValue(); };
        const QJsonObject line{
            {"time", QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                         .toString(Qt::ISODateWithMs)},
            {"port", o.usb ? QStringLiteral("usb:%1:%2").arg(o.vid, 4, 16, QLatin1Char('0')).arg(o.pid, 4, 16, QLatin1Char('0'))
                           : portPath(o.port)},
            {"chipId", orNull(identified, QStringLiteral("0x") + c.deviceId)},
            {"bootloaderVersion", orNull(identified, c.bootloaderVersion)},
            {"flashSize", orNull(identified && c.flashSize > 0, c.flashSize)},
            {"file", QFileInfo(file).absoluteFilePath()},
            {"sha256", sha256Of(file)},
            {"verified", verified},
            {"result", ok ? QStringLiteral("ok") : QStringLiteral("failed")},
            {"code", ok ? QJsonValue() : QJsonValue(code)},
            {"error", ok ? QJsonValue() : QJsonValue(error)},
            {"seconds", double(clock.elapsed()) / 1000.0}};
        QString why;
        if (!appendReportLine(path, line, why))
            std::fprintf(stderr, "vmisp-cli: --report %s: %s\n", qPrintable(path), qPrintable(why));
    }

    // A failure the tool finds itself once connected: the text, no hint.
    int refuse(const QString &message, const QString &failureCode, const QJsonObject &fields = {})
    {
        error = message;
        code = failureCode;
        std::fprintf(stderr, "vmisp-cli: %s\n", message.toLocal8Bit().constData());
        return finish(false, fields);
    }

    // The exit status; with --json also the result object on stdout.
    int finish(bool ok, QJsonObject fields = {})
    {
        if (json) {
            fields.insert("ok", ok);
            fields.insert("seconds", double(clock.elapsed()) / 1000.0);
            if (ok) {
                fields.insert("result", result);
            } else {
                fields.insert("error", error);
                fields.insert("code", code);
                fields.insert("hint", hint.isEmpty() ? QJsonValue() : QJsonValue(hint));
            }
            std::printf("%s", QJsonDocument(fields).toJson(QJsonDocument::Indented).constData());
        }
        return ok ? ExitDone : ExitFailed;
    }

    // The option records a load left.
    const DeviceControler *controller() { return session.controller(); }
    // What the next job is asked to do, and what the latest one gave back.
    JobRequest request;
    JobResult last;
    // Who answered the connect.
    ChipIdentity identity;
    QString result;

private:
    const Options &o;
    const bool json;
    QElapsedTimer clock;
    QString error;
    QString hint;
    QString code;
    CliSession session;
};

int commandPorts(const Options &o)
{
    QStringList positional;
    QMap<QString, QString> set;
    QString error;
    if (!splitArgs(o.args, {"--json"}, {}, positional, set, error) || !positional.isEmpty())
        return usageError("ports takes only --json");
    const QList<PortEntry> ports = listPorts(true);
    if (!set.contains("--json"))
        std::printf("%s", portsText(ports).toLocal8Bit().constData());
    else
        std::printf("%s", portsJson(ports).constData());
    return ExitDone;
}

int commandInfo(const Options &o)
{
    QStringList positional;
    QMap<QString, QString> set;
    QString error;
    if (!splitArgs(o.args, {"--json"}, {}, positional, set, error) || !positional.isEmpty())
        return usageError(error.isEmpty() ? "info takes only --json" : error);
    Tool tool(o, set.contains("--json"));
    if (!tool.connect())
        return tool.finish(false);
    const ChipIdentity &c = tool.identity;
    if (set.contains("--json")) {
        QJsonObject json{{"model", o.chip},
                         {"chipId", "0x" + c.deviceId},
                         {"bootloaderVersion", c.bootloaderVersion},
                         {"flashSize", c.flashSizeText},
                         {"flashSizeBytes", c.flashSize},
                         {"core", c.coreName}};
        std::printf("%s", QJsonDocument(json).toJson(QJsonDocument::Indented).constData());
    } else {
        out(QStringLiteral("芯片型号\t%1").arg(o.chip));
        out(QStringLiteral("芯片ID\t0x%1").arg(c.deviceId));
        out(QStringLiteral("Bootloader版本\t%1").arg(c.bootloaderVersion));
        out(QStringLiteral("Flash大小\t%1").arg(c.flashSizeText));
        out(QStringLiteral("CPU\t%1").arg(c.coreName));
    }
    tool.disconnect();
    return ExitDone;
}

// Everything about the image that needs no chip, checked against the largest
// flash of the model: the file's own checks, then the range the download
// plan would refuse.
bool checkImage(const QString &file, bool hex, quint32 address, const ChipModel &model, qint64 &bytes,
                QString &error)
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
    bytes = 0;
    for (const ByteRun &run : source->layout().runs)
        bytes += qint64(run.length);
    DownloadPlan plan;
    QString reason;
    if (!planDownload(source->layout(), flash, true, plan, reason)) {
        error = QStringLiteral("%1 (largest %2 flash: %3 KB): %4").arg(file, QLatin1String(model.name))
                    .arg(flash / 1024).arg(reason);
        return false;
    }
    return true;
}

// The file of write and verify, checked before any traffic.
struct ImageArgs {
    QString file;
    bool hex = false;
    quint32 address = 0;
    qint64 bytes = 0;
    QMap<QString, QString> set;
};

int imageArgs(const Options &o, const ChipModel &model, const QStringList &flags, ImageArgs &image)
{
    QStringList positional;
    QString error;
    if (!splitArgs(o.args, flags, {"--address", "--format", "--report"}, positional, image.set, error))
        return usageError(error);
    // The record must be writable before a board is flashed, not after.
    if (image.set.contains("--report")) {
        const QFileInfo report(image.set["--report"]);
        const QFileInfo folder(report.absolutePath());
        if (report.isDir() || !folder.isDir() || !folder.isWritable() || (report.exists() && !report.isWritable()))
            return usageError(QStringLiteral("--report: cannot append to %1").arg(report.filePath()));
    }
    const QMap<QString, QString> &set = image.set;
    if (positional.size() != 1)
        return usageError(o.command + " takes one FILE");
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
    // As in the window: only a binary file takes a start address; HEX carries its own.
    if (format == "bin") {
        if (!set.contains("--address"))
            return usageError("a .bin file needs --address");
        if (!parseStrictNumber(set["--address"], image.address))
            return numberError("--address", set["--address"]);
    } else if (set.contains("--address")) {
        // Ignoring it would flash the image somewhere the user did not mean.
        return usageError("--address: a HEX file carries its own addresses; leave --address out");
    }
    if (!checkImage(file, format == "hex", image.address, model, image.bytes, error))
        return usageError(error);
    if (image.bytes == 0)
        return usageError(QStringLiteral("%1 holds no data to write").arg(file));
    image.file = file;
    image.hex = format == "hex";
    return ExitDone;
}

void setImage(DownloadRequest &request, const ImageArgs &image, bool noErase, bool verify, bool run)
{
    request.path = image.file;
    request.start = image.address;
    request.skipErase = noErase;
    request.verify = verify;
    request.run = run;
    request.format = image.hex ? ImageFormat::Hex : ImageFormat::Bin;
}

int commandWrite(const Options &o, const ChipModel &model)
{
    ImageArgs image;
    if (const int status = imageArgs(o, model, {"--verify", "--no-erase", "--run", "--json"}, image))
        return status;
    Tool tool(o, image.set.contains("--json"));
    const QJsonObject fields{{"file", image.file}, {"bytes", image.bytes}};
    bool ok = tool.connect();
    if (ok) {
        setImage(tool.request.download, image, image.set.contains("--no-erase"), image.set.contains("--verify"),
                 image.set.contains("--run"));
        ok = tool.job(WorkDownload);
        tool.disconnect();
    }
    if (image.set.contains("--report"))
        tool.report(image.set["--report"], image.file, ok && image.set.contains("--verify"), ok);
    return tool.finish(ok, fields);
}

int commandVerify(const Options &o, const ChipModel &model)
{
    ImageArgs image;
    if (const int status = imageArgs(o, model, {"--json"}, image))
        return status;
    Tool tool(o, image.set.contains("--json"));
    const QJsonObject fields{{"file", image.file}, {"bytes", image.bytes}};
    bool ok = tool.connect();
    if (ok) {
        setImage(tool.request.download, image, true, true, false);
        ok = tool.job(WorkVerifyImage);
        tool.disconnect();
    }
    if (image.set.contains("--report"))
        tool.report(image.set["--report"], image.file, ok, ok);
    return tool.finish(ok, fields);
}

int commandRead(const Options &o)
{
    QStringList positional;
    QMap<QString, QString> set;
    QString error;
    if (!splitArgs(o.args, {"--json"}, {"--output", "--width", "--endian"}, positional, set, error))
        return usageError(error);
    if (positional.size() != 2)
        return usageError("read takes ADDRESS and SIZE");
    quint32 address = 0, size = 0;
    if (!parseStrictNumber(positional[0], address))
        return numberError("ADDRESS", positional[0]);
    if (!parseStrictNumber(positional[1], size))
        return numberError("SIZE", positional[1]);
    if (size == 0)
        return usageError("SIZE 0: nothing to read");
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
    const bool json = set.contains("--json");
    if (json && toStdout)
        return usageError("--json and --output - both want stdout");
    if (!output.isEmpty() && !toStdout) {
        if (QFileInfo(output).isDir())
            return usageError(QStringLiteral("--output: %1 is a folder; name a file in it").arg(output));
        const QFileInfo folder(QFileInfo(output).absolutePath());
        if (!folder.isDir() || !folder.isWritable())
            return usageError(QStringLiteral("--output: cannot write into %1").arg(folder.filePath()));
    }

    Tool tool(o, json);
    QJsonObject fields{{"address", QStringLiteral("0x%1").arg(address, 8, 16, QLatin1Char('0'))}, {"bytes", qint64(size)}};
    if (!output.isEmpty())
        fields.insert("output", output);
    if (!tool.connect())
        return tool.finish(false, fields);
    tool.request.read = {address, size};
    const bool ok = tool.job(WorkReadMemory, false);
    tool.disconnect();
    if (!ok)
        return tool.finish(false, fields);
    if (output.isEmpty() && json) {
        fields.insert("data", QString::fromLatin1(tool.last.data.toHex()));
        tool.result = QStringLiteral("read %1 bytes").arg(size);
        return tool.finish(true, fields);
    }
    if (output.isEmpty()) {
        const MemoryTable table = layoutMemoryTable(QString::fromLatin1(tool.last.data.toHex()), address,
                                                    width.toInt(), endian == "little");
        out(table.headers.join(QLatin1Char('\t')));
        for (const QStringList &row : table.rows)
            out(row.join(QLatin1Char('\t')));
        return ExitDone;
    }
    const QByteArray &bytes = tool.last.data;
    if (toStdout) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return ExitDone;
    }
    QFile file(output);
    const QByteArray content = suffix == "bin" ? bytes : toIntelHex(bytes, address);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()
        || !file.flush())
        return tool.refuse(QStringLiteral("cannot write %1: %2").arg(output, file.errorString()),
                           QStringLiteral("job_failed"), fields);
    tool.result = QStringLiteral("read %1 bytes").arg(size);
    return tool.finish(true, fields);
}

int commandOb(const Options &o, const ChipModel &model)
{
    QStringList words;
    bool json = false;
    for (const QString &a : o.args) {
        if (a == QLatin1String("--json"))
            json = true;
        else if (a.startsWith(QLatin1String("--")))
            return usageError("unknown option " + a);
        else
            words << a;
    }
    if (words.isEmpty() || (words[0] != "show" && words[0] != "set"))
        return usageError("ob takes show or set");
    const bool show = words[0] == "show";
    const QList<OptionRow> rows = optionRows(model);
    QList<QPair<int, OptionValue>> changes;
    for (const QString &a : words.mid(1)) {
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

    Tool tool(o, json);
    if (!tool.connect())
        return tool.finish(false);
    if (!tool.job(WorkLoadOptionBytes, false)) {
        tool.disconnect();
        return tool.finish(false);
    }
    const DeviceControler *c = tool.controller();
    OptionByteFields fields = c->getOptionByteFields();
    OptionByteWords optionWords = c->getOptionByteWords();
    QList<OptionValue> values = optionValuesFromRecords(model, fields, optionWords);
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
    if (!optionRecordsFromValues(model, values, fields, optionWords, error)) {
        tool.disconnect();
        return tool.refuse(error, QStringLiteral("job_failed"));
    }
    tool.request.options = {fields, optionWords};
    const bool ok = tool.job(WorkWriteOptionBytes);
    tool.disconnect(); // the chip has reset itself after the write
    return tool.finish(ok);
}

int commandErase(const Options &o, const ChipModel &model)
{
    const quint32 flash = largestFlashSize(model);
    QStringList positional;
    QMap<QString, QString> set;
    QString error;
    if (!splitArgs(o.args, {"--all", "--json"}, {}, positional, set, error))
        return usageError(error);
    const bool all = set.contains("--all");
    quint32 address = 0, size = 0;
    if (all && !positional.isEmpty())
        return usageError("erase takes --all, or ADDRESS and SIZE, not both");
    if (!all) {
        if (positional.size() != 2)
            return usageError("erase takes --all, or ADDRESS and SIZE");
        if (!parseStrictNumber(positional[0], address))
            return numberError("ADDRESS", positional[0]);
        if (!parseStrictNumber(positional[1], size))
            return numberError("SIZE", positional[1]);
        // Pages are erased whole: a range that is not made of pages would take
        // bytes with it that the user did not name.
        if (size == 0 || address % kFlashPageSize != 0 || size % kFlashPageSize != 0)
            return usageError(QStringLiteral("erase works on whole pages: ADDRESS and SIZE must be non-zero multiples "
                                             "of 0x%1").arg(kFlashPageSize, 0, 16));
        if (address < kFlashBase || quint64(address) + size > quint64(kFlashBase) + flash)
            return usageError(QStringLiteral("0x%1 + 0x%2 is not in the flash (0x%3, at most %4 KB on a %5)")
                                  .arg(address, 8, 16, QLatin1Char('0')).arg(size, 0, 16)
                                  .arg(kFlashBase, 8, 16, QLatin1Char('0')).arg(flash / 1024).arg(QLatin1String(model.name)));
    }
    Tool tool(o, set.contains("--json"));
    if (!tool.connect())
        return tool.finish(false);
    // This chip's flash may be smaller than the model's largest.
    if (!all && quint64(address) + size > quint64(kFlashBase) + quint64(tool.identity.flashSize)) {
        tool.disconnect();
        return tool.refuse(QStringLiteral("0x%1 + 0x%2 runs past this chip's flash (%3)")
                               .arg(address, 8, 16, QLatin1Char('0'))
                               .arg(size, 0, 16)
                               .arg(tool.identity.flashSizeText),
                           QStringLiteral("out_of_range"));
    }
    tool.request.erase = {all, address, size};
    const bool ok = tool.job(WorkEraseFlash);
    tool.disconnect();
    return tool.finish(ok);
}

int commandGo(const Options &o)
{
    QStringList positional;
    QMap<QString, QString> set;
    QString error;
    if (!splitArgs(o.args, {"--json"}, {}, positional, set, error))
        return usageError(error);
    if (positional.size() != 1)
        return usageError("go takes one ADDRESS");
    quint32 address = 0;
    if (!parseStrictNumber(positional[0], address))
        return numberError("ADDRESS", positional[0]);
    Tool tool(o, set.contains("--json"));
    if (!tool.connect())
        return tool.finish(false);
    tool.request.go.address = address;
    const bool ok = tool.job(WorkRunProgram);
    tool.disconnect();
    return tool.finish(ok);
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
    if (o.command == "ports") {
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
