/*
 * Checks the link options of a command, runs one board's jobs on its session and turns the outcome
 * into text, JSON, log and record lines. The free functions refuse a missing model or port before
 * any link is opened, and a Tool then connects, runs jobs and finishes. The job calls leave their
 * outcome in shared members (the latest job result, the chip's identity, error, hint, code and the
 * interrupted flag), which the reporting methods read afterwards. So a report or finish describes
 * the latest job, and has to come after it.
 */
#include "cli/Tool.h"
#include "base/Processes.h"
#include "device/link/SystemPorts.h"
#include "base/Tr.h"

#include "production/BoardLog.h"
#include "cli/BoardResult.h"
#include "cli/PortList.h"
#include "production/Report.h"
#include "cli/StopSignal.h"
#include "device/protocol/ChipCatalogue.h"
#include "device/link/NetworkLink.h"
#include "device/link/UsbDevices.h"
#include "frontend/ConnectRequests.h"
#include "frontend/Diagnosis.h"
#include "production/StationTally.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cstdio>

// A USB name is settled by its identity alone and never reaches the checks for serial ports.
bool portExists(const QString &port)
{
    if (isUsbPort(port))
        return !usbPortIdentity(port).isEmpty();
    // A device node settles it; the system's list takes a walk through /sys.
    if (QFileInfo::exists(portPath(port)))
        return true;
    for (const PortEntry &entry : listPorts()) {
        // The list is compared with the name as typed and with its full path, so either spelling
        // finds the port.
        if (entry.path == port || entry.path == portPath(port))
            return true;
    }
    return false;
}

namespace {

// A board's result word in its line and in the production record.
QString resultWord(bool ok, bool alreadyProgrammed, bool interrupted = false)
{
    // Success is looked at first: a board that passed is never called interrupted, even when that
    // flag is set.
    if (!ok)
        return interrupted ? QStringLiteral("interrupted") : QStringLiteral("failed");
    return alreadyProgrammed ? QStringLiteral("already programmed") : QStringLiteral("ok");
}

} // namespace

void out(const QString &line)
{
    writeLine(stdout, line);
}

QJsonObject optionsUsed(const Options &o)
{
    // These four are recorded for each board, given or not. An option of the same name in the set
    // would replace its entry, since insert overwrites.
    QJsonObject options{{"command", o.command}, {"baud", o.baud}, {"retries", o.retries}, {"usb", o.usb}};
    // The command's own options, as given; the record's own and the output's are not about the board.
    static const QStringList notAboutTheBoard{"--report", "--lot", "--operator", "--json"};
    for (auto it = o.set.begin(); it != o.set.end(); ++it) {
        // mid(2) drops the leading dashes, so "--lot" would become "lot". An option without a
        // value has a null string here and is recorded as true, which keeps it apart from one
        // given an empty value.
        if (!notAboutTheBoard.contains(it.key()))
            options.insert(it.key().mid(2), it.value().isNull() ? QJsonValue(true) : QJsonValue(it.value()));
    }
    // The line sequences in the form they are typed.
    const auto sequenceText = [](const LineSequence &sequence) {
        // A step's kind picks the word and its value fills the number: Dtr 1, Wait 100, Dtr 0
        // gives "dtr=1,wait=100,dtr=0". A kind that is neither Wait nor Dtr is written as rts.
        QStringList steps;
        for (const LineStep &s : sequence)
            steps << (s.kind == LineStep::Wait ? QStringLiteral("wait=%1")
                      : s.kind == LineStep::Dtr ? QStringLiteral("dtr=%1")
                                                : QStringLiteral("rts=%1"))
                         .arg(s.value);
        return steps.join(QLatin1Char(','));
    };
    if (!o.bootSequence.isEmpty())
        options.insert("bootSeq", sequenceText(o.bootSequence));
    if (!o.exitSequence.isEmpty())
        options.insert("exitSeq", sequenceText(o.exitSequence));
    return options;
}

QString boardLine(const QString &port, const QString &chipId, bool ok, bool alreadyProgrammed, double seconds,
                  const QString &hint, const QString &error, const QJsonValue &serial, bool interrupted)
{
    QStringList cells{port, chipId.isEmpty() ? QStringLiteral("-") : chipId,
                      resultWord(ok, alreadyProgrammed, interrupted),
                      QString::number(seconds, 'f', 1)};
    // The default null value is not a number, so the cell is left out for a board without a
    // serial. The cast prints 1002 as plain digits, with no exponent or decimals.
    if (serial.isDouble())
        cells << QStringLiteral("serial %1").arg(quint64(serial.toDouble()));
    // The last cell is empty for a board that passed, and trimmed() then removes the tab before
    // it. So a passed board has four cells, or five with a serial, and a failed one has its reason
    // after them.
    return (cells << (ok ? QString() : hint.isEmpty() ? error : hint))
        .join(QLatin1Char('\t'))
        .trimmed();
}

QJsonObject pageFields(const JobResult &download)
{
    // The byte count becomes a double because that is how JSON numbers are held here. A failed
    // download reports alreadyProgrammed as false, whatever its own flag says.
    return QJsonObject{{"pagesCompared", download.pages.compared},
                       {"pagesSkipped", download.pages.skipped},
                       {"pagesWritten", download.pages.written},
                       {"pagesErased", download.pages.erased},
                       {"bytesWritten", double(download.pages.bytesWritten)},
                       {"alreadyProgrammed", download.ok && download.alreadyProgrammed}};
}



// Link options shared by every command that talks to a chip.
int checkLink(const Options &o, const ChipModel *&model)
{
    if (o.chip.isEmpty())
        return usageError(Tr::tr("该命令需要--chip MODEL"));
    // The caller's pointer is set before the USB check, so a refusal can leave it pointing at a
    // model; only the returned status tells whether to go on.
    model = findChipModel(o.chip);
    if (!model)
        return usageError(Tr::tr("未知的芯片型号%1（%2）").arg(o.chip, chipModelList(QStringLiteral(", "))));
    if (o.usb && !model->offersUsb)
        return usageError(Tr::tr("%1没有USB Bootloader；请使用串口").arg(o.chip));
    // A USB link has no serial port to look at, so the port checks are left out for it.
    return o.usb ? ExitDone : checkPort(o);
}

int checkPort(const Options &o)
{
    if (!o.usb && o.port.isEmpty()) {
        // Never a guess, even with one port there: it may be another device.
        QStringList candidates;
        for (const PortEntry &entry : listPorts())
            candidates << entry.path;
        if (candidates.isEmpty())
            return usageError(Tr::tr("该命令需要--port NAME（或VMISP_PORT、vmisp.ini中的port）；没有找到串口"));
        return usageError(Tr::tr("该命令需要--port NAME（或VMISP_PORT、vmisp.ini中的port）；现有串口：%1")
                              .arg(candidates.join(QStringLiteral(", "))),
                          Tr::tr("例如-p %1").arg(candidates.first()));
    }
    // A port on the network is checked by its name here, by its server at the connect.
    if (!o.usb && isNetworkPort(o.port)) {
        QString host, reason;
        quint16 tcpPort = 0;
        bool telnet = false;
        // Only the form of the name is judged, and `reason` carries the parser's text to the user.
        // The boot sequence is refused for a port without telnet because its steps need modem
        // lines.
        if (!parseNetworkPort(o.port, host, tcpPort, telnet, reason))
            return usageError(reason);
        if (!telnet && !o.bootSequence.isEmpty())
            return usageError(Tr::tr("--boot-seq需要带DTR/RTS的端口：socket://没有，rfc2217://有"));
        // Returning here keeps a network name away from the checks below, which look for a device
        // on this machine.
        return ExitDone;
    }
    if (!o.usb && !portExists(o.port))
        return usageError(Tr::tr("端口不存在：%1（见vmisp-cli ports）").arg(o.port));
    // portExists accepts any path that exists, an ordinary file included, so the kind of device
    // needs this check of its own.
    if (!o.usb && !mayBeSerialPort(o.port))
        return usageError(Tr::tr("%1不是串口（见vmisp-cli ports）").arg(o.port));
    return ExitDone;
}

bool Tool::connect()
{
    // The request is kept in a member, not a local, because fail() reads it to work out the hint,
    // also for jobs run long after the connect.
    connectRequest = makeConnectRequest(o.chip, o.usb, o.port, o.baud, o.vid, o.pid);
    connectRequest.bootSequence = o.bootSequence;
    connectRequest.retries = o.retries;
    const bool ok = session.run(WorkConnect, connectRequest, last);
    // Copied out because the next job overwrites `last`, while the records need the chip's
    // identity until the end. It comes before the failure branch since fail() reads the flash size
    // from it.
    identity = last.identity;
    if (!ok)
        return fail(WorkConnect, last.message);
    if (!quiet)
        writeLine(stderr, last.message);
    return true;
}

void Tool::disconnect()
{
    // The disconnect's result goes to a throwaway object, so `last` and the texts still describe
    // the job before it when the board is reported.
    JobResult ignored;
    if (session.session().isConnected())
        session.run(WorkDisconnect, {}, ignored);
}

bool Tool::job(WorkType type, JobRequest request, bool printResult)
{
    // The command line's sequence replaces any the caller put in the request. The request is a
    // copy, so the caller's own is unchanged.
    if (auto *download = std::get_if<DownloadRequest>(&request))
        download->exitSequence = o.exitSequence;
    if (auto *go = std::get_if<GoRequest>(&request))
        go->exitSequence = o.exitSequence;
    // Stored before the run so that a failing read finds its own range in fail(). Other jobs leave
    // the earlier range in place.
    if (auto *read = std::get_if<ReadRequest>(&request))
        lastRead = *read;
    const bool ok = session.run(type, request, last);
    const QString &message = last.message;
    result = message;
    if (!ok)
        return fail(type, message);
    if (printResult && !json)
        out(message);
    return true;
}

void Tool::setBeforeSerial(std::function<bool(QString &)> gate)
{
    session.session().setBeforeSerial(std::move(gate));
}

// Returns false in every case, so that callers can end with "return fail(...)". The error, hint,
// code and interrupted flag set here are what the report, log and JSON show later.
bool Tool::fail(WorkType type, const QString &message)
{
    error = message;
    // A job that ends after a stop signal was stopped, whatever else it met.
    interrupted = stopSignalled();
    if (!quiet)
        writeLine(stderr, message);
    // Built from `last`, the connect request and the last read range, so it has to run before
    // another job replaces them.
    Failure failure = failureOf(type, last, connectRequest, lastRead, identity.flashSize);
    failure.message = message;
    const Diagnosis diagnosis = diagnose(failure, accessOf(failure));
    // After a stop the diagnosis is dropped: its advice would concern a fault, while the board was
    // only cut short.
    hint = interrupted ? QString() : diagnosis.hint;
    code = interrupted ? QStringLiteral("interrupted") : diagnosis.code;
    if (!hint.isEmpty() && !quiet)
        writeLine(stderr, hintLine(hint));
    return false;
}

void Tool::report(const QString &path, const QString &file, bool verified, bool ok, const QJsonObject &fields)
{
    appendReport(path, reportLine(file, verified, ok, fields));
}

void Tool::appendReport(const QString &path, const QJsonObject &line)
{
    QString why;
    if (!appendReportLine(path, line, why))
        std::fprintf(stderr, "vmisp-cli: --report %s: %s\n", qPrintable(path), qPrintable(why));
}

QJsonObject Tool::reportLine(const QString &file, bool verified, bool ok, const QJsonObject &fields) const
{
    const ChipIdentity &c = identity;
    // Both the id and the bootloader version must be known; with just one of them, chipId,
    // bootloaderVersion and flashSize are all null.
    const bool identified = !c.deviceId.isEmpty() && !c.bootloaderVersion.isEmpty();
    const auto orNull = [](bool known, const QJsonValue &v) { return known ? v : QJsonValue(); };
    // The time is converted to a fixed offset because Qt writes the offset into ISO text only
    // then, not for plain local time. A USB board without a port name of its own is named by its
    // ids in four hex digits: 0x1a and 0x2b give "usb:001a:002b".
    QJsonObject line{
        {"time", QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                     .toString(Qt::ISODateWithMs)},
        {"port", isUsbPort(o.port) ? o.port : o.usb ? QStringLiteral("usb:%1:%2").arg(o.vid, 4, 16, QLatin1Char('0')).arg(o.pid, 4, 16, QLatin1Char('0'))
                       : portPath(o.port)},
        {"chipId", orNull(identified, QStringLiteral("0x") + c.deviceId)},
        {"bootloaderVersion", orNull(identified, c.bootloaderVersion)},
        {"flashSize", orNull(identified && c.flashSize > 0, c.flashSize)},
        {"file", QFileInfo(file).absoluteFilePath()},
        {"sha256", sha256Of(file)},
        {"verified", verified},
        {"result", resultWord(ok, fields.value("alreadyProgrammed").toBool(), interrupted)},
        {"code", ok ? QJsonValue() : QJsonValue(code)},
        {"error", ok ? QJsonValue() : QJsonValue(error)},
        {"seconds", double(clock.elapsed()) / 1000.0}};
    // The caller's fields replace entries of the same name above, but the entries inserted after
    // this loop replace the caller's.
    for (auto field = fields.begin(); field != fields.end(); ++field)
        line.insert(field.key(), field.value());
    // What was done to the board, so that one line stands on its own.
    line.insert("version", QStringLiteral(VMISP_VERSION));
    line.insert("model", o.chip);
    // Lot and operator are written as null when not given, so the keys are present in each line.
    line.insert("lot", o.set.contains("--lot") ? QJsonValue(o.set["--lot"]) : QJsonValue());
    line.insert("operator", o.set.contains("--operator") ? QJsonValue(o.set["--operator"]) : QJsonValue());
    line.insert("options", optionsUsed(o));
    return line;
}

int Tool::refuse(const QString &message, const QString &failureCode, const QJsonObject &fields)
{
    // Skips fail() and its diagnosis, and writes to stderr even when the tool is quiet. The text
    // and code must be set before finish(), which reads both.
    error = message;
    code = failureCode;
    writeLine(stderr, QStringLiteral("vmisp-cli: ") + message);
    return finish(false, fields);
}

QJsonObject Tool::resultObject(bool ok, QJsonObject fields) const
{
    // Inserted after the caller's fields, so the tool's own values win over fields of the same
    // name.
    fields.insert("ok", ok);
    fields.insert("seconds", double(clock.elapsed()) / 1000.0);
    if (!identity.deviceId.isEmpty())
        fields.insert("chipId", QStringLiteral("0x") + identity.deviceId);
    if (ok) {
        if (!result.isEmpty()) // info has no job, so no result text
            fields.insert("result", result);
    } else {
        fields.insert("error", error);
        fields.insert("code", code);
        if (interrupted)
            fields.insert("interrupted", true);
        // On failure the hint key is always there, null without advice, while "interrupted"
        // appears only when it is true.
        fields.insert("hint", hint.isEmpty() ? QJsonValue() : QJsonValue(hint));
    }
    return fields;
}

void Tool::logBoard(bool ok, bool alreadyProgrammed)
{
    QString text = resultWord(ok, alreadyProgrammed, interrupted) + QStringLiteral(": ") + (ok ? result : error);
    if (!ok && !hint.isEmpty())
        text += QStringLiteral(" (hint: %1)").arg(hint);
    // The block is finished first and `quiet` tested last, so a quiet tool still writes its log
    // and only the complaint is held back.
    if (!BoardLog::instance().finish(o.usb && !isUsbPort(o.port) ? QStringLiteral("usb") : o.port, text) && !quiet)
        writeLine(stderr, QStringLiteral("vmisp-cli: ") + Tr::tr("无法写入日志%1").arg(BoardLog::path()));
}

int Tool::finish(bool ok, QJsonObject fields)
{
    // A missing alreadyProgrammed field reads as false, so commands other than a download need not
    // pass it.
    logBoard(ok, fields.value("alreadyProgrammed").toBool());
    // The result line takes precedence over JSON, so stdout gets one form or the other, never
    // both. Only this form carries the port, which is empty for USB.
    if (o.resultLines) {
        QJsonObject object = resultObject(ok, fields);
        object.insert("port", o.usb ? QString() : o.port);
        writeUtf8(stdout, BoardResult::fromObject(object).toLine());
    } else if (json) {
        writeUtf8(stdout, QJsonDocument(resultObject(ok, fields)).toJson(QJsonDocument::Indented));
    }
    return ok ? ExitDone : ExitFailed;
}
