// write and verify: a firmware file against the chip.
#include "cli/Commands.h"
#include "cli/Tool.h"
#include "device/ChipCatalogue.h"
#include "device/DownloadPlan.h"
#include "frontend/NumberParsing.h"
#include "image/ImageSource.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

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

} // namespace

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
