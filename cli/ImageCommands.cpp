// write and verify: a firmware file against the chip.
#include "device/link/SystemPorts.h"
#include "device/link/UsbDevices.h"
#include "production/BoardLog.h"
#include "base/FileErrors.h"
#include "base/Tr.h"
#include "base/Processes.h"
#include "cli/Commands.h"
#include "cli/Monitor.h"
#include "cli/ConsoleInput.h"
#include "production/SerialCounter.h"
#include "production/SerialNumber.h"
#include "production/BoardSerial.h"
#include "image/CombinedImage.h"
#include "frontend/ImageList.h"
#include "cli/Tool.h"
#include "device/protocol/ChipCatalogue.h"
#include "device/jobs/DownloadPlan.h"
#include "frontend/NumberParsing.h"
#include "production/Station.h"
#include "production/StationTally.h"
#include "image/HexWriter.h"
#include "image/ImageFormat.h"
#include "production/Report.h"
#include "production/LineDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCryptographicHash>
#include <QTemporaryFile>
#include <QThread>
#include <QHostInfo>
#include <cstdio>
#include <algorithm>
#include <memory>

namespace {

// Everything about the image that needs no chip, checked against the largest
// flash of the model: the file's own checks, then the range the download
// plan would refuse.
bool checkImage(const QString &file, const QString &shown, ImageFormat format, quint32 address,
                const ChipModel &model, qint64 &bytes, std::vector<ByteRun> &runs, QString &error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = Tr::tr("无法读取%1：%2").arg(shown, fileReadError(file, f.errorString()));
        return false;
    }
    const quint32 flash = largestFlashSize(model);
    std::unique_ptr<ImageSource> source;
    quint32 entry = 0;
    if (!openImage(f, format, address, largestImageSpan(flash), source, entry, error)) {
        error = QStringLiteral("%1: %2").arg(shown, error);
        return false;
    }
    bytes = 0;
    runs = source->layout().runs;
    for (const ByteRun &run : runs)
        bytes += qint64(run.length);
    DownloadPlan plan;
    QString reason;
    if (!planDownload(source->layout(), flash, true, plan, reason)) {
        error = Tr::tr("%1（%2最大Flash：%3 KB）：%4").arg(shown, QLatin1String(model.name))
                    .arg(flash / 1024).arg(reason);
        return false;
    }
    return true;
}

// The most standard input may bring: far more than any flash, with an ELF
// file's debugging information.
const qint64 kMaxInputBytes = 64 * 1024 * 1024;

// A board's serial number: where it goes, in which form, and the counter
// file it comes from.
struct SerialArgs : SerialSettings {
    bool used = false;
};

// The file of write and verify, checked before any traffic. Standard input
// (-) is copied to a temporary file first, read once like any file.
struct ImageArgs {
    QString file;  // what the jobs read
    QString shown; // as the user named it: "-" for standard input
    ImageFormat format = ImageFormat::Bin;
    quint32 address = 0;
    qint64 bytes = 0;
    QMap<QString, QString> set;
    std::shared_ptr<QTemporaryFile> input;
    std::vector<ByteRun> runs;
    SerialArgs serial;
    // Several files written as one: each with its SHA-256, for the record;
    // what the jobs read; and the SHA-256 of the image they make together
    // (of its Intel HEX form).
    QJsonArray parts;
    std::vector<ImageFilePart> files;
    QString combinedSha256;
    // --db and --lot: the line's database, the lot, and who this station is.
    std::shared_ptr<LineDatabase> line;
    LotRow lot;
    QString station;
};

// One file of several: its format by its name, its address when it is raw bytes.
struct ImagePart {
    QString shown;
    QString file;
    ImageFormat format = ImageFormat::Bin;
    quint32 address = 0;
};

int partOf(const QString &arg, ImagePart &part)
{
    QString address;
    part.shown = arg;
    if (!placedPart(arg, part.file, address))
        part.file = arg;
    if (part.file == QLatin1String("-"))
        return usageError(Tr::tr("多个FILE时不能从标准输入（-）读取"));
    if (!QFileInfo(part.file).isFile() || !QFileInfo(part.file).isReadable())
        return usageError(Tr::tr("无法读取%1").arg(part.file));
    part.format = formatOfName(part.file);
    if (part.format == ImageFormat::BySuffix)
        return usageError(Tr::tr("%1：可下载%2").arg(part.file, firmwareKindsText()));
    if (takesStartAddress(part.format)) {
        if (address.isEmpty())
            return usageError(Tr::tr("%1：多个FILE时，BIN文件写成FILE@ADDRESS").arg(part.file));
        if (!parseNumber(address, part.address))
            return numberError(part.file + QLatin1Char('@'), address);
    } else if (!address.isEmpty()) {
        return usageError(Tr::tr("%1：%2自带地址，请去掉@%3").arg(arg, aFileOf(part.format), address));
    }
    return ExitDone;
}

// Several files as one image: each opened and checked, their bytes never
// overlapping; the job reads them together as one image.
int severalImages(const QStringList &args, const ChipModel &model, ImageArgs &image)
{
    struct Placed {
        ByteRun run;
        int part;
        QByteArray data;
    };
    std::vector<ImagePart> parts(size_t(args.size()));
    std::vector<Placed> placed;
    const quint32 flash = largestFlashSize(model);
    // The image the job will read, checked and planned here.
    CombinedImageSource combined;
    std::vector<std::unique_ptr<QFile>> files; // open while the image is read
    for (int i = 0; i < args.size(); ++i) {
        ImagePart &part = parts[size_t(i)];
        if (const int status = partOf(args[i], part))
            return status;
        // A BIN file's address follows the rule --address follows.
        QString reason;
        if (part.format == ImageFormat::Bin && !checkStartAddress(part.address, flash, reason))
            return usageError(Tr::tr("%1（%2最大Flash：%3 KB）：%4")
                                  .arg(part.shown, QLatin1String(model.name)).arg(flash / 1024).arg(reason));
        files.push_back(std::make_unique<QFile>(part.file));
        QFile &f = *files.back();
        QString error;
        if (!f.open(QIODevice::ReadOnly))
            return usageError(Tr::tr("无法读取%1：%2").arg(part.file, fileReadError(part.file, f.errorString())));
        image.files.push_back({part.file, part.format, part.address});
        if (!combined.add(f, image.files.back(), largestImageSpan(flash), error))
            return usageError(QStringLiteral("%1: %2").arg(part.shown, error));
        ImageSource *source = &combined.part(size_t(i));
        if (source->layout().runs.empty())
            return usageError(Tr::tr("%1中没有可写入的数据").arg(part.shown));
        for (const ByteRun &run : source->layout().runs) {
            // Past the largest flash is refused whole by the plan below; nothing that far is read.
            if (run.end() > quint64(kFlashBase) + flash || run.address < kFlashBase) {
                return usageError(Tr::tr("%1（%2最大Flash：%3 KB）：数据位于0x%4，在Flash之外")
                                      .arg(part.shown, QLatin1String(model.name)).arg(flash / 1024)
                                      .arg(quint32(run.address), 8, 16, QLatin1Char('0')));
            }
            QByteArray data;
            for (quint64 at = run.address; at < run.end();) {
                const int n = int(std::min<quint64>(run.end() - at, 1 << 16));
                QByteArray chunk;
                if (!source->read(quint32(at), n, chunk, error))
                    return usageError(QStringLiteral("%1: %2").arg(part.shown, error));
                data += chunk;
                at += quint64(n);
            }
            placed.push_back(Placed{run, i, data});
        }
        image.parts.append(QJsonObject{{"file", QFileInfo(part.file).absoluteFilePath()},
                                       {"sha256", sha256Of(part.file)}});
    }
    std::sort(placed.begin(), placed.end(),
              [](const Placed &a, const Placed &b) { return a.run.address < b.run.address; });
    QByteArray hex;
    for (size_t k = 0; k < placed.size(); ++k) {
        const Placed &p = placed[k];
        if (k > 0) {
            const Placed &before = placed[k - 1];
            if (p.run.address < before.run.end()) {
                const QString what = before.part == p.part ? parts[size_t(p.part)].shown
                                                           : parts[size_t(before.part)].shown + Tr::tr("与")
                                                                 + parts[size_t(p.part)].shown;
                return usageError(Tr::tr("%1在0x%2处重叠：每个字节只能来自一个文件")
                                      .arg(what).arg(quint32(p.run.address), 8, 16, QLatin1Char('0')));
            }
        }
        hex += hexDataRecords(p.data, quint32(p.run.address));
    }
    hex += hexEndRecord();
    image.combinedSha256 = QString::fromLatin1(QCryptographicHash::hash(hex, QCryptographicHash::Sha256).toHex());
    image.file = image.files.front().path;
    image.shown = args.join(QLatin1Char(' '));
    image.format = ImageFormat::Hex;
    CombinedImageSource::Overlap overlap;
    DownloadPlan plan;
    QString reason;
    if (!combined.close(overlap))
        return usageError(Tr::tr("%1在0x%2处重叠：每个字节只能来自一个文件")
                              .arg(image.shown).arg(quint32(overlap.at), 8, 16, QLatin1Char('0')));
    if (!planDownload(combined.layout(), flash, true, plan, reason))
        return usageError(Tr::tr("%1（%2最大Flash：%3 KB）：%4").arg(image.shown, QLatin1String(model.name))
                              .arg(flash / 1024).arg(reason));
    image.runs = combined.layout().runs;
    image.bytes = 0;
    for (const ByteRun &run : image.runs)
        image.bytes += qint64(run.length);
    return ExitDone;
}

bool copyStandardInput(ImageArgs &image, QString &error)
{
    image.input = std::make_shared<QTemporaryFile>();
    QFile in;
    if (!image.input->open() || !in.open(stdin, QIODevice::ReadOnly)) {
        error = Tr::tr("无法读取标准输入");
        return false;
    }
    qint64 total = 0;
    for (QByteArray chunk; !(chunk = in.read(1 << 16)).isEmpty();) {
        total += chunk.size();
        if (total > kMaxInputBytes) {
            error = Tr::tr("标准输入超过%1 MB").arg(kMaxInputBytes >> 20);
            return false;
        }
        if (image.input->write(chunk) != chunk.size()) {
            error = Tr::tr("无法保存标准输入：%1").arg(image.input->errorString());
            return false;
        }
    }
    image.input->flush();
    image.file = image.input->fileName();
    return true;
}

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
            return usageError(Tr::tr("--report：无法追加写入%1").arg(report.filePath()));
    }
    const QMap<QString, QString> &set = image.set;
    if (positional.isEmpty())
        return usageError(Tr::tr("%1需要FILE（或vmisp.ini中的firmware）").arg(o.command));
    QString placedFile, placedAddress;
    if (positional.size() > 1 || placedPart(positional[0], placedFile, placedAddress)) {
        // Each file says its own format and, raw bytes, its own address.
        for (const char *option : {"--address", "--format"}) {
            if (set.contains(option))
                return usageError(Tr::tr("%1只用于一个FILE；多个FILE按后缀识别，BIN文件写成FILE@ADDRESS")
                                      .arg(QLatin1String(option)));
        }
        return severalImages(positional, model, image);
    }
    image.shown = image.file = positional[0];
    const bool fromInput = image.file == QLatin1String("-");
    if (!fromInput && (!QFileInfo(image.file).isFile() || !QFileInfo(image.file).isReadable()))
        return usageError(Tr::tr("无法读取%1").arg(image.file));
    image.format = set.contains("--format") ? formatOfWord(set["--format"]) : formatOfName(image.file);
    if (set.contains("--format") && image.format == ImageFormat::BySuffix)
        return usageError(Tr::tr("--format接受%1").arg(formatWordsText()));
    if (image.format == ImageFormat::BySuffix && fromInput)
        return usageError(Tr::tr("标准输入（-）需要--format %1").arg(formatWordsText()));
    if (image.format == ImageFormat::BySuffix)
        return usageError(Tr::tr("%1：可下载%2；其他文件名请用--format %3")
                              .arg(image.file, firmwareKindsText(), formatWordsText()));
    // As in the window: only a binary file takes a start address; the others carry their own.
    if (takesStartAddress(image.format)) {
        if (!set.contains("--address"))
            return usageError(fromInput ? Tr::tr("二进制数据需要--address")
                                        : Tr::tr(".bin文件需要--address"));
        if (!parseNumber(set["--address"], image.address))
            return numberError("--address", set["--address"]);
    } else if (set.contains("--address")) {
        // Ignoring it would flash the image somewhere the user did not mean.
        return usageError(Tr::tr("--address：%1自带地址，请去掉--address")
                              .arg(aFileOf(image.format)));
    }
    if (fromInput && !copyStandardInput(image, error))
        return usageError(error);
    if (!checkImage(image.file, image.shown, image.format, image.address, model, image.bytes, image.runs, error))
        return usageError(error);
    if (image.bytes == 0)
        return usageError(Tr::tr("%1中没有可写入的数据").arg(image.shown));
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
    request.format = image.format;
    request.parts = image.files;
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

// A report line's own fields; an image from standard input is "-", not the
// temporary copy it was read from (whose SHA-256 the line still gets).
QJsonObject reported(const ImageArgs &image, QJsonObject fields)
{
    if (image.shown == QLatin1String("-"))
        fields.insert("file", image.shown);
    // Several files: their names as given, each with its own checksum; the
    // line's sha256 is that of the image they made together.
    if (!image.parts.isEmpty()) {
        fields.insert("file", image.shown);
        fields.insert("files", image.parts);
        fields.insert("sha256", image.combinedSha256);
    }
    return fields;
}

// The report line's "verified": read back, or every page compared equal.
bool verifiedBy(const ImageArgs &image, const JobResult &download)
{
    return download.ok && (image.set.contains("--verify") || download.alreadyProgrammed);
}

// --db URL --lot NAME: the lot's firmware must be this one, and its numbers
// come from the lot. All checked before any traffic.
int lineArgs(ImageArgs &image)
{
    const QMap<QString, QString> &set = image.set;
    if (!set.contains("--db")) {
        if (set.contains("--scan"))
            return usageError(Tr::tr("--scan须与--db URL --lot NAME一起使用：条码按批次检查"));
        return ExitDone;
    }
    if (!set.contains("--lot"))
        return usageError(Tr::tr("--db需要--lot NAME：板卡记在批次下"));
    for (const char *option : {"--serial-file", "--serial-start"}) {
        if (set.contains(option))
            return usageError(Tr::tr("%1：有--db时序列号来自批次").arg(QLatin1String(option)));
    }
    DatabaseUrl url;
    QString error;
    if (!DatabaseUrl::parse(set["--db"], url, error))
        return usageError(QStringLiteral("--db: ") + error);
    image.line = std::make_shared<LineDatabase>();
    if (!image.line->open(url, error) || !image.line->checkSchema(error))
        return usageError(error);
    const QString name = set["--lot"];
    if (!image.line->lot(name, image.lot, error))
        return usageError(error);
    if (!image.lot.closedAt.isEmpty())
        return usageError(Tr::tr("批次%1已于%2关闭").arg(name, image.lot.closedAt));
    const QString sha = image.parts.isEmpty() ? sha256Of(image.file) : image.combinedSha256;
    if (sha != image.lot.firmwareSha256)
        return usageError(Tr::tr("固件与批次%1不符：批次的固件是%2（SHA-256 %3），%4的SHA-256为%5")
                              .arg(name, image.lot.firmwareName, image.lot.firmwareSha256, image.shown, sha));
    // Numbers as the lot writes them, or none: a station cannot choose others.
    if (set.contains("--serial") || set.contains("--serial-format")) {
        quint32 address = 0;
        const bool sameAddress = !set.contains("--serial") || (parseNumber(set["--serial"], address) && address == image.lot.serialAddress);
        const bool sameForm = !set.contains("--serial-format") || set["--serial-format"] == image.lot.serialFormat;
        if (!image.lot.hasSerial || !sameAddress || !sameForm)
            return usageError(image.lot.hasSerial ? Tr::tr("批次%1的序列号写在0x%2，格式%3：请去掉--serial或与之一致")
                                                         .arg(name).arg(image.lot.serialAddress, 8, 16, QLatin1Char('0'))
                                                         .arg(image.lot.serialFormat)
                                                   : Tr::tr("批次%1没有序列号：请去掉--serial").arg(name));
    }
    image.station = set.value("--station-name", QHostInfo::localHostName());
    return ExitDone;
}

// --scan: a keyboard-wedge scanner types each board's code and Enter, a
// line of standard input. Codes that came together wait for their boards.
class Scanner {
public:
    // The next code; empty when standard input ended or a stop came.
    QString next()
    {
        writeLine(stderr, Tr::tr("请扫描板卡的条码"));
        while (!pending.contains('\n') && !stopSignalled() && !input.atEnd())
            pending += input.read(100);
        const int end = pending.indexOf('\n');
        const QByteArray code = end < 0 ? QByteArray() : pending.left(end);
        pending.remove(0, end < 0 ? pending.size() : end + 1);
        const QString text = QString::fromUtf8(code).trimmed();
        return text.isEmpty() && !stopSignalled() && !input.atEnd() ? next() : text;
    }

private:
    ConsoleInput input{false};
    QByteArray pending;
};

// A scanned code may go on a board of the lot: none of the lot's boards with
// it passed already. False with the refusal.
bool codeTaken(const ImageArgs &image, const QString &code, QString &refusal)
{
    if (code.isEmpty()) {
        refusal = Tr::tr("--scan：没有读到条码");
        return false;
    }
    bool passed = false;
    if (!image.line->barcodePassed(image.lot.name, code, passed, refusal))
        return false;
    if (passed) {
        refusal = Tr::tr("条码%1在批次%2中已通过：这块板卡已经编程过").arg(code, image.lot.name);
        return false;
    }
    return true;
}

// The board's line in the record and, with --db, its row in the line's
// database (which also settles its number).
void recordBoard(Tool &tool, const ImageArgs &image, bool verified, bool ok, const QJsonObject &fields)
{
    if (!image.set.contains("--report") && !image.line)
        return;
    QJsonObject line = tool.reportLine(image.file, verified, ok, reported(image, fields));
    if (image.line) {
        line.insert("station", image.station);
        line.insert("host", QHostInfo::localHostName());
    }
    if (image.set.contains("--report"))
        Tool::appendReport(image.set["--report"], line);
    if (!image.line)
        return;
    LineDatabase::BoardRow row;
    row.lot = image.lot.name;
    row.station = image.station;
    row.host = QHostInfo::localHostName();
    row.port = line.value("port").toString();
    row.result = line.value("result").toString();
    row.identity = line.value("chipId").toString();
    row.barcode = line.value("barcode").toString();
    row.record = QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
    QString error;
    if (!image.line->finishBoard(row, error))
        writeLine(stderr, QStringLiteral("vmisp-cli: ") + error);
}

// --serial ADDR, --serial-format, --serial-file and --serial-start: all
// checked before any traffic, and the counter file created when asked.
int serialArgs(const ChipModel &model, ImageArgs &image)
{
    const QMap<QString, QString> &set = image.set;
    SerialArgs &s = image.serial;
    s.used = set.contains("--serial") || (image.line && image.lot.hasSerial);
    if (!s.used) {
        for (const char *option : {"--serial-format", "--serial-file", "--serial-start"}) {
            if (set.contains(option))
                return usageError(Tr::tr("%1须与--serial ADDR一起使用").arg(QLatin1String(option)));
        }
        return ExitDone;
    }
    // The lot's numbers: its address and form, from the database.
    const bool fromLot = bool(image.line);
    if (fromLot) {
        s.address = image.lot.serialAddress;
        s.source = std::make_shared<LineSerials>(*image.line, image.lot, image.station);
    } else if (!parseNumber(set["--serial"], s.address)) {
        return numberError("--serial", set["--serial"]);
    }
    const QString form = fromLot ? image.lot.serialFormat : set.value("--serial-format", QStringLiteral("u32le"));
    if (!SerialNumberForm::parse(form, s.form))
        return usageError(Tr::tr("--serial-format %1：可为u32le、u32be或ascii:N（N位数字，1到19）").arg(form));
    if (!fromLot && !set.contains("--serial-file"))
        return usageError(Tr::tr("--serial需要--serial-file FILE（用--serial-start N创建）"));
    s.file = set["--serial-file"];
    if (set.contains("--skip-unchanged"))
        return usageError(Tr::tr("--serial为每块板卡写入各自的序列号：请去掉--skip-unchanged"));
    // In flash, past none of its end, and clear of the image's bytes.
    const quint64 flashEnd = quint64(kFlashBase) + largestFlashSize(model);
    const SerialPlaceFault place = serialPlaceFault(s.address, s.form.width(), flashEnd, image.runs);
    if (place.kind == SerialPlaceFault::Kind::OutsideFlash)
        return usageError(Tr::tr("--serial 0x%1：这%2个字节须位于Flash内，0x%3到0x%4")
                              .arg(s.address, 8, 16, QLatin1Char('0')).arg(s.form.width())
                              .arg(kFlashBase, 8, 16, QLatin1Char('0')).arg(flashEnd - 1, 8, 16, QLatin1Char('0')));
    if (place.kind == SerialPlaceFault::Kind::OverImage)
        return usageError(Tr::tr("--serial 0x%1：这%2个字节与固件在0x%3处的数据重叠")
                              .arg(s.address, 8, 16, QLatin1Char('0')).arg(s.form.width())
                              .arg(place.imageAt, 8, 16, QLatin1Char('0')));
    if (fromLot)
        return ExitDone;
    if (set.contains("--serial-start")) {
        quint32 start = 0;
        if (!parseNumber(set["--serial-start"], start))
            return numberError("--serial-start", set["--serial-start"]);
        if (start > s.form.largest())
            return usageError(Tr::tr("--serial-start %1超出了%2的范围").arg(start).arg(form));
        QString error;
        if (!SerialCounter::create(s.file, start, error))
            return usageError(error);
    } else if (!QFileInfo(s.file).isFile()) {
        return usageError(Tr::tr("--serial-file %1不存在；请用--serial-start N创建").arg(s.file));
    }
    return ExitDone;
}

// One board's download. With serial numbers the board takes its number
// first; the number is used up when the board passed and given back when
// not. `fields` gets the page counts and the number.
bool flashBoard(Tool &tool, const ImageArgs &image, bool printResult, JobResult &download, QJsonObject &fields)
{
    DownloadRequest request = writeRequest(image);
    BoardSerial serial(image.serial);
    QString error;
    download = JobResult();
    // A stop asked during the connect: the board is left as it is.
    if (stopSignalled()) {
        tool.last = JobResult();
        return tool.fail(WorkDownload, Tr::tr("已停止，尚未写入任何数据"));
    }
    if (image.serial.used) {
        if (!serial.take(error)) {
            tool.last = JobResult();
            return tool.fail(WorkDownload, error);
        }
        request.serialAddress = image.serial.address;
        request.serialBytes = serial.bytes();
        tool.setBeforeSerial(serial.gate());
    }
    const bool ok = tool.job(WorkDownload, request, printResult);
    tool.setBeforeSerial({});
    // The job says it for a HEX file, as the window always has; the command
    // line says it whatever the format.
    if (ok && request.verify && !tool.quietSteps() && formatToRead(request.path, request.format) != ImageFormat::Hex)
        writeLine(stderr, Tr::tr("校验成功"));
    // The record names the number only when it may be on the board; one
    // that never left the host went back and is another board's.
    if (serial.sent()) {
        fields.insert("serial", double(serial.number()));
        fields.insert("serialAddress", QStringLiteral("0x%1").arg(image.serial.address, 8, 16, QLatin1Char('0')));
    }
    download = tool.last;
    if (!serial.settle(error))
        writeLine(stderr, QStringLiteral("vmisp-cli: ") + error);
    const QJsonObject pages = pageFields(download);
    for (auto field = pages.begin(); field != pages.end(); ++field)
        fields.insert(field.key(), field.value());
    return ok;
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
int runStation(const Options &o, const ImageArgs &image, quint32 timeoutSeconds)
{
    catchStopSignal();
    QElapsedTimer clock;
    clock.start();
    writeLine(stderr, Tr::tr("%1上的自动编程：等待板卡；按Ctrl-C结束").arg(o.port));
    StationCycle cycle(!o.bootSequence.isEmpty());
    cycle.setNoAnswerLimit(qint64(timeoutSeconds) * 1000);
    QElapsedTimer silent; // since a chip last answered, or the port came
    silent.start();
    std::unique_ptr<Tool> tool;
    std::unique_ptr<Scanner> scanner;
    if (image.set.contains("--scan"))
        scanner = std::make_unique<Scanner>();
    for (StationCycle::Next next = cycle.start(); next.step != StationCycle::Step::Stopped;) {
        pause(next.pauseMs);
        if (stopSignalled())
            cycle.stop();
        switch (next.step) {
        case StationCycle::Step::WaitPort: {
            const QString identity = portExists(o.port) ? portIdentity(o.port) : QString();
            if (identity.isEmpty())
                silent.restart();
            next = cycle.portChecked(identity);
            break;
        }
        case StationCycle::Step::Connect: {
            tool = std::make_unique<Tool>(o, false);
            tool->setQuiet(true);
            const bool answered = tool->connect();
            if (answered) {
                silent.restart();
            } else if (!cycle.silentTooLong(silent.elapsed())) {
                BoardLog::instance().discard(); // waiting for a board is not a board
            } else {
                // A board in the fixture that the boot entry does not bring up is a
                // failed board, not a silent wait.
                const QString why = Tr::tr("%1秒内没有芯片应答").arg(timeoutSeconds);
                recordBoard(*tool, image, false, false, {});
                if (o.resultLines)
                    tool->finish(false, QJsonObject{{"file", image.shown}});
                else
                    tool->logBoard(false);
                if (!o.resultLines)
                    out(boardLine(o.port, QString(), false, false, double(silent.elapsed()) / 1000.0,
                                  why + ": " + (tool->failureHint().isEmpty() ? tool->failureText()
                                                                               : tool->failureHint()),
                                  QString()));
                std::fflush(stdout);
            }
            next = cycle.connectTried(answered, qint64(tool->seconds() * 1000));
            break;
        }
        case StationCycle::Step::Program: {
            QJsonObject board;
            JobResult download;
            // --scan: the board in the fixture is scanned before it is flashed.
            if (scanner) {
                const QString code = scanner->next();
                QString refusal;
                if (stopSignalled()) { // no board was flashed: nothing to count
                    tool->disconnect();
                    cycle.stop();
                    next = cycle.portChecked(QString());
                    break;
                }
                if (!codeTaken(image, code, refusal)) {
                    tool->disconnect();
                    writeLine(stderr, QStringLiteral("vmisp-cli: ") + refusal);
                    next = cycle.programmed(false);
                    if (!o.resultLines && next.step != StationCycle::Step::Stopped)
                        writeLine(stderr, takeBoardText());
                    break;
                }
                board.insert("barcode", code);
            }
            const bool ok = flashBoard(*tool, image, false, download, board);
            const bool already = ok && download.alreadyProgrammed;
            tool->disconnect();
            recordBoard(*tool, image, verifiedBy(image, download), ok, board);
            // One line per board: the result line when a parent reads it.
            if (o.resultLines) {
                board.insert("file", image.shown);
                if (ok)
                    board.insert("bytes", image.bytes);
                tool->finish(ok, board);
            } else {
                tool->logBoard(ok, already);
                const QString chipId = tool->identity.deviceId.isEmpty() ? QString() : "0x" + tool->identity.deviceId;
                out(boardLine(o.port, chipId, ok, already, tool->seconds(), tool->failureHint(), tool->failureText(),
                              board.value("serial"), tool->wasInterrupted()));
            }
            std::fflush(stdout);
            next = cycle.programmed(ok, already);
            if (!o.resultLines && next.step != StationCycle::Step::Stopped)
                writeLine(stderr, takeBoardText());
            break;
        }
        case StationCycle::Step::Probe: {
            const QString identity = portIdentity(o.port);
            bool answered = false, synchronised = false;
            // On USB the bus tells: a board that reset or was replaced
            // comes back with a new address. A connect would only wake it.
            if (isUsbPort(o.port))
                answered = synchronised = cycle.sameBoardPort(identity);
            else if (cycle.sameBoardPort(identity))
                probeBoard(o, answered, synchronised);
            next = cycle.probed(identity, answered, synchronised);
            if (!o.resultLines && next.step == StationCycle::Step::WaitPort)
                writeLine(stderr, nextBoardText());
            BoardLog::instance().discard();
            // Silence is counted from the board in hand going, not from its connect.
            silent.restart();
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
    // Ctrl-C or SIGTERM: the board in hand stops at a block and gets its record.
    catchStopSignal();
    ImageArgs image;
    if (const int status = imageArgs(o, model, image))
        return status;
    if (const int status = lineArgs(image))
        return status;
    if (const int status = serialArgs(model, image))
        return status;
    quint32 timeoutSeconds = 0;
    if (image.set.contains("--station-timeout")) {
        if (!image.set.contains("--station"))
            return usageError(Tr::tr("--station-timeout须与--station一起使用"));
        if (!parseNumber(image.set["--station-timeout"], timeoutSeconds) || timeoutSeconds == 0
            || timeoutSeconds > 86400)
            return usageError(Tr::tr("--station-timeout %1：秒数，1到86400")
                                  .arg(image.set["--station-timeout"]));
    }
    if (image.set.contains("--station")) {
        // A station serves one place on the bus: the bootloader leaves it at
        // every reset, and the next board comes back there.
        if (o.usb && !isUsbPort(o.port))
            return usageError(Tr::tr("--station经USB时须用-p给出`vmisp-cli ports`列出的usb:路径"));
        if (image.set.contains("--json"))
            return usageError(Tr::tr("--station每块板卡输出一行；用--report FILE以JSON保存"));
        return runStation(o, image, timeoutSeconds);
    }
    const bool monitoring = image.set.contains("--monitor");
    MonitorSettings monitor;
    if (monitoring && !image.set.contains("--run"))
        return usageError(Tr::tr("--monitor须与--run一起使用"));
    if (const int status = monitoring ? monitorSettings(o, monitor) : monitorOptionWithout(o))
        return status;
    // The ELF just flashed names the addresses the program prints.
    if (monitoring && monitor.elfPath.isEmpty() && image.format == ImageFormat::Elf && !image.input && !monitor.view.hex)
        monitor.elfPath = image.file;
    QJsonObject board; // what the record and the result say of this board
    // The board's code first: a board that passed already is not connected to.
    if (image.set.contains("--scan")) {
        Scanner scanner;
        const QString code = scanner.next();
        QString refusal;
        if (!codeTaken(image, code, refusal))
            return usageError(refusal);
        board.insert("barcode", code);
    }
    Tool tool(o, image.set.contains("--json"));
    JobResult download;
    bool ok = tool.connect();
    if (ok) {
        ok = flashBoard(tool, image, true, download, board);
        if (!ok || !monitoring)
            tool.disconnect();
    }
    if (board.contains("serial"))
        writeLine(stderr, Tr::tr("序列号%1（写在%2）").arg(qint64(board["serial"].toDouble())).arg(board["serialAddress"].toString()));
    board.insert("verified", verifiedBy(image, download));
    recordBoard(tool, image, verifiedBy(image, download), ok, board);
    board.insert("file", image.shown);
    // The image's size only for a board that got it; a failure's counts say what was done.
    if (ok)
        board.insert("bytes", image.bytes);
    const int status = tool.finish(ok, board);
    if (!ok || !monitoring || status != ExitDone)
        return status;
    return runMonitor(tool.cliSession(), o, monitor, true);
}

int commandVerify(const Options &o, const ChipModel &model)
{
    ImageArgs image;
    if (const int status = imageArgs(o, model, image))
        return status;
    Tool tool(o, image.set.contains("--json"));
    const QJsonObject fields{{"file", image.shown}, {"bytes", image.bytes}};
    bool ok = tool.connect();
    if (ok) {
        ok = tool.job(WorkVerifyImage, imageRequest(image, true, true, false));
        tool.disconnect();
    }
    if (image.set.contains("--report"))
        tool.report(image.set["--report"], image.file, ok, ok, reported(image, {}));
    return tool.finish(ok, fields);
}
