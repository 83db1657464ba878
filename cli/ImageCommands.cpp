// write and verify: a firmware file against the chip.
#include "cli/Commands.h"
#include "cli/Tool.h"
#include "device/ChipCatalogue.h"
#include "device/DownloadPlan.h"
#include "frontend/NumberParsing.h"
#include "frontend/Station.h"
#include "image/ImageSource.h"

#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>
#include <cstdio>
#include <memory>

namespace {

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

int imageArgs(const Options &o, const ChipModel &model, ImageArgs &image)
{
    const QStringList &positional = o.positional;
    image.set = o.set;
    QString error;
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
        if (!parseNumber(set["--address"], image.address))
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

DownloadRequest imageRequest(const ImageArgs &image, bool noErase, bool verify, bool run)
{
    DownloadRequest request;
    request.path = image.file;
    request.start = image.address;
    request.skipErase = noErase;
    request.verify = verify;
    request.run = run;
    request.format = image.hex ? ImageFormat::Hex : ImageFormat::Bin;
    return request;
}

// The download of write, with the command line's options.
DownloadRequest writeRequest(const ImageArgs &image)
{
    const QMap<QString, QString> &set = image.set;
    DownloadRequest request =
        imageRequest(image, set.contains("--no-erase"), set.contains("--verify"), set.contains("--run"));
    request.skipUnchanged = set.contains("--skip-unchanged");
    return request;
}

// The report line's "verified": read back, or every page compared equal.
bool verifiedBy(const ImageArgs &image, const JobResult &download)
{
    return download.ok && (image.set.contains("--verify") || download.alreadyProgrammed);
}

// Sleeps in short steps, so that Ctrl-C is heard within a tenth of a second.
void pause(int ms)
{
    for (int slept = 0; slept < ms && !stopSignalled(); slept += 100)
        QThread::msleep(100);
}

// Is the board still there: a quiet connect, with the boot entry when there is one.
void probeBoard(const Options &o, bool &answered, bool &synchronised)
{
    Tool probe(o, false);
    probe.setQuiet(true);
    answered = probe.connect();
    synchronised = answered && probe.last.chipWasSynchronised;
    probe.disconnect();
}

// Board after board on one port, as the station cycle decides: wait for a
// chip to answer, flash it, report it, wait until it is gone. Ctrl-C ends it
// between boards, or after the current one, with the totals.
int runStation(const Options &o, const ImageArgs &image)
{
    catchStopSignal();
    QElapsedTimer clock;
    clock.start();
    std::fprintf(stderr, "station on %s: waiting for a board; Ctrl-C ends\n", qPrintable(o.port));
    StationCycle cycle(!o.bootSequence.isEmpty());
    std::unique_ptr<Tool> tool;
    for (StationCycle::Next next = cycle.start(); next.step != StationCycle::Step::Stopped;) {
        pause(next.pauseMs);
        if (stopSignalled())
            cycle.stop();
        switch (next.step) {
        case StationCycle::Step::WaitPort:
            next = cycle.portChecked(portExists(o.port) ? portIdentity(o.port) : QString());
            break;
        case StationCycle::Step::Connect:
            tool = std::make_unique<Tool>(o, false);
            tool->setQuiet(true);
            next = cycle.connectTried(tool->connect(), qint64(tool->seconds() * 1000));
            break;
        case StationCycle::Step::Program: {
            const bool ok = tool->job(WorkDownload, writeRequest(image), false);
            const JobResult download = tool->last;
            const bool already = ok && download.alreadyProgrammed;
            tool->disconnect();
            if (image.set.contains("--report"))
                tool->report(image.set["--report"], image.file, verifiedBy(image, download), ok, pageFields(download));
            // One line per board: the result line when a parent reads it.
            if (o.resultLines) {
                QJsonObject fields = pageFields(download);
                fields.insert("file", image.file);
                fields.insert("bytes", image.bytes);
                tool->finish(ok, fields);
            } else {
                const QString chipId = tool->identity.deviceId.isEmpty() ? QString() : "0x" + tool->identity.deviceId;
                out(boardLine(o.port, chipId, ok, already, tool->seconds(), tool->failureHint(), tool->failureText()));
            }
            std::fflush(stdout);
            next = cycle.programmed(ok, already);
            break;
        }
        case StationCycle::Step::Probe: {
            const QString identity = portIdentity(o.port);
            bool answered = false, synchronised = false;
            if (cycle.sameBoardPort(identity))
                probeBoard(o, answered, synchronised);
            next = cycle.probed(identity, answered, synchronised);
            break;
        }
        case StationCycle::Step::Stopped:
            break;
        }
    }
    // A parent counts the boards from their lines itself.
    if (!o.resultLines)
        out(totalsLine(cycle.passed(), cycle.failed(), cycle.alreadyProgrammed(), clock.elapsed()));
    return ExitDone;
}

} // namespace

int commandWrite(const Options &o, const ChipModel &model)
{
    ImageArgs image;
    if (const int status = imageArgs(o, model, image))
        return status;
    if (image.set.contains("--station")) {
        if (o.usb)
            return usageError("--station serves serial ports; a USB bootloader leaves the bus at each reset");
        if (image.set.contains("--json"))
            return usageError("--station prints one line per board; --report FILE keeps them as JSON");
        return runStation(o, image);
    }
    Tool tool(o, image.set.contains("--json"));
    QJsonObject fields{{"file", image.file}, {"bytes", image.bytes}};
    QJsonObject pages;
    JobResult download;
    bool ok = tool.connect();
    if (ok) {
        ok = tool.job(WorkDownload, writeRequest(image));
        download = tool.last;
        pages = pageFields(download);
        tool.disconnect();
    }
    for (auto field = pages.begin(); field != pages.end(); ++field)
        fields.insert(field.key(), field.value());
    if (image.set.contains("--report"))
        tool.report(image.set["--report"], image.file, verifiedBy(image, download), ok, pages);
    return tool.finish(ok, fields);
}

int commandVerify(const Options &o, const ChipModel &model)
{
    ImageArgs image;
    if (const int status = imageArgs(o, model, image))
        return status;
    Tool tool(o, image.set.contains("--json"));
    const QJsonObject fields{{"file", image.file}, {"bytes", image.bytes}};
    bool ok = tool.connect();
    if (ok) {
        ok = tool.job(WorkVerifyImage, imageRequest(image, true, true, false));
        tool.disconnect();
    }
    if (image.set.contains("--report"))
        tool.report(image.set["--report"], image.file, ok, ok);
    return tool.finish(ok, fields);
}
