// write and verify: a firmware file against the chip.
#include "cli/Commands.h"
#include "cli/Tool.h"
#include "device/ChipCatalogue.h"
#include "device/DownloadPlan.h"
#include "frontend/NumberParsing.h"
#include "image/ImageSource.h"

#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>
#include <cstdio>
#include <sys/stat.h>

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

// A port that is not there yet is looked for this often; a port without a
// chip costs a whole handshake per try (about 2.6 s), which paces the tries.
const int kPortPollMs = 500;
// A board left in its bootloader is asked this often whether it is still there.
const int kGonePollMs = 1000;

// Sleeps in short steps, so that Ctrl-C is heard within a tenth of a second.
void pause(int ms)
{
    for (int slept = 0; slept < ms && !stopSignalled(); slept += 100)
        QThread::msleep(100);
}

// The device behind the port's name: a replugged adapter or another board's
// port is another node, even under the same name.
QString portIdentity(const QString &port)
{
    const QString path = QFileInfo(portPath(port)).canonicalFilePath();
    struct stat node {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &node) != 0)
        return {};
    return QStringLiteral("%1:%2:%3").arg(path).arg(quint64(node.st_ino)).arg(quint64(node.st_rdev));
}

// Until the board is gone: its port vanished or became another device, or
// its chip stopped answering (unplugged, or running after --run), or it
// answers as a fresh chip: one that was reset, or another board put in its place.
void waitUntilGone(const Options &o, const QString &flashedPort)
{
    while (!stopSignalled()) {
        pause(kGonePollMs);
        if (stopSignalled() || portIdentity(o.port) != flashedPort)
            return;
        Tool probe(o, false);
        probe.setQuiet(true);
        const bool same = probe.connect() && probe.last.chipWasSynchronised;
        probe.disconnect();
        if (!same)
            return;
    }
}

// Board after board on one port: wait for a chip to answer, flash it, report
// it, wait until it is gone. Ctrl-C ends it between boards, or after the
// current one, with the totals.
int runStation(const Options &o, const ImageArgs &image)
{
    catchStopSignal();
    QElapsedTimer clock;
    clock.start();
    int passed = 0, failed = 0;
    std::fprintf(stderr, "station on %s: waiting for a board; Ctrl-C ends\n", qPrintable(o.port));
    while (!stopSignalled()) {
        if (!portExists(o.port)) {
            pause(kPortPollMs);
            continue;
        }
        const QString identity = portIdentity(o.port);
        Tool tool(o, false);
        tool.setQuiet(true);
        if (!tool.connect()) {
            // No chip yet; a port that failed at once is not tried again at once.
            pause(tool.seconds() < 1 ? kPortPollMs : 0);
            continue;
        }
        setImage(tool.request.download, image, image.set.contains("--no-erase"), image.set.contains("--verify"),
                 image.set.contains("--run"));
        const bool ok = tool.job(WorkDownload, false);
        tool.disconnect();
        if (image.set.contains("--report"))
            tool.report(image.set["--report"], image.file, ok && image.set.contains("--verify"), ok);
        (ok ? passed : failed)++;
        const QString chipId = tool.identity.deviceId.isEmpty() ? QString() : "0x" + tool.identity.deviceId;
        out(boardLine(o.port, chipId, ok, tool.seconds(), tool.failureHint(), tool.failureText()));
        std::fflush(stdout);
        waitUntilGone(o, identity);
    }
    out(totalsLine(passed, failed, clock.elapsed()));
    return ExitDone;
}

} // namespace

int commandWrite(const Options &o, const ChipModel &model)
{
    ImageArgs image;
    if (const int status = imageArgs(o, model, {"--verify", "--no-erase", "--run", "--json", "--station"}, image))
        return status;
    if (image.set.contains("--station")) {
        if (o.usb)
            return usageError("--station serves serial ports; a USB bootloader leaves the bus at each reset");
        if (image.set.contains("--json"))
            return usageError("--station prints one line per board; --report FILE keeps them as JSON");
        return runStation(o, image);
    }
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
