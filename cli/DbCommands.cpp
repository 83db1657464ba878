// db: the line's database — its schema, its lots.
#include "base/Processes.h"
#include "base/Tr.h"
#include "cli/Commands.h"
#include "frontend/NumberParsing.h"
#include "image/CombinedImage.h"
#include "image/ImageFormat.h"
#include "production/LineDatabase.h"
#include "production/Report.h"
#include "production/SerialNumber.h"
#include "production/SerialCounter.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// A failure of the database itself (not of what was typed): exit 1.
int dbFailure(const Options &o, const QString &message)
{
    // With --json the failure goes to stdout as an object too, so a program that parses stdout
    // still gets JSON; the plain message goes to stderr in either case.
    if (o.set.contains("--json"))
        writeUtf8(stdout, QJsonDocument(QJsonObject{{"ok", false}, {"code", "db_error"}, {"error", message}})
                              .toJson(QJsonDocument::Indented));
    writeLine(stderr, QStringLiteral("vmisp-cli: ") + message);
    return ExitFailed;
}

// Hands back an exit status that callers return at once unless it is ExitDone. A missing or
// malformed --db counts as a usage error, while a well-formed URL that fails to open goes through
// dbFailure.
int opened(const Options &o, LineDatabase &db, bool create = false)
{
    if (!o.set.contains("--db"))
        return usageError(Tr::tr("db需要--db URL（或环境变量VMISP_DB，或vmisp.ini中的db）"));
    DatabaseUrl url;
    QString error;
    if (!DatabaseUrl::parse(o.set.value("--db"), url, error))
        return usageError(QStringLiteral("--db: ") + error);
    if (!db.open(url, error, create))
        return dbFailure(o, error);
    return ExitDone;
}

// The JSON form of a lot. The serial keys are left out altogether for a lot without serial
// numbers, whereas an open lot still has "closed", as null.
QJsonObject lotJson(const LotRow &lot)
{
    QJsonObject out{{"lot", lot.name},
                    {"firmware", lot.firmwareName},
                    {"sha256", lot.firmwareSha256},
                    {"created", lot.createdAt},
                    {"closed", lot.closedAt.isEmpty() ? QJsonValue() : QJsonValue(lot.closedAt)}};
    if (lot.hasSerial) {
        // Eight hex digits, zero-padded and lower case: 0x800FC00 comes out as "0x0800fc00".
        // listLots builds its table cell the same way.
        out.insert("serial", QStringLiteral("0x%1").arg(lot.serialAddress, 8, 16, QLatin1Char('0')));
        out.insert("serialFormat", lot.serialFormat);
        out.insert("serialStart", qint64(lot.serialStart));
        // A serialEnd of 0 stands for no upper limit and becomes null.
        out.insert("serialEnd", lot.serialEnd ? QJsonValue(qint64(lot.serialEnd)) : QJsonValue());
    }
    return out;
}

// A CSV field: quoted when it must be, with its quotes doubled.
QString csvField(const QString &text)
{
    // Only a comma, a quote, CR or LF forces quoting. The inner quotes are doubled before the
    // outer pair is added, so 5" panel becomes "5"" panel".
    if (!text.contains(QRegularExpression(QStringLiteral("[\",\\r\\n]"))))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// db lot create NAME --firmware FILE [--serial A --serial-format F --serial-start N [--serial-end N]],
// checked before the database is opened.
int lotOfArgs(const Options &o, const QString &name, LotRow &lot)
{
    lot.name = name;
    const QString firmware = o.set.value("--firmware");
    // An absent option and an empty value both arrive here as an empty string.
    if (firmware.isEmpty())
        return usageError(Tr::tr("db lot create需要--firmware FILE：批次绑定它的固件"));
    const ImageFormat format = formatOfName(firmware);
    // BySuffix coming back means that the name's suffix matched no known format. There is no
    // --format to fall back on here, as write has, so the file is refused.
    if (format == ImageFormat::BySuffix)
        return usageError(Tr::tr("%1：可下载%2").arg(firmware, firmwareKindsText()));
    ImageFiles image;
    QString error;
    // Opened only to prove that the file reads as an image; nothing is kept from it but the name
    // and hash below. No chip model is known at this point, so the size limit is a fixed 64 << 20
    // = 67108864 bytes instead of one derived from a flash size.
    if (!image.open({{firmware, format, 0x08000000}}, false, quint64(64) << 20, error))
        return usageError(image.unreadable.isEmpty() ? QStringLiteral("%1: %2").arg(firmware, error)
                                                     : Tr::tr("无法读取%1：%2").arg(firmware, error));
    lot.firmwareName = QFileInfo(firmware).fileName();
    // write with --db computes the SHA-256 of its own file and refuses to run when it differs from
    // this value, so both sides have to hash the same way.
    lot.firmwareSha256 = sha256Of(firmware);
    const bool serial = o.set.contains("--serial");
    // Without --serial these options would have no effect on the lot, so they are refused instead
    // of being dropped silently.
    for (const char *option : {"--serial-format", "--serial-start", "--serial-end"}) {
        if (!serial && o.set.contains(option))
            return usageError(Tr::tr("%1需要--serial ADDR").arg(QLatin1String(option)));
    }
    if (serial) {
        lot.hasSerial = true;
        if (!parseNumber(o.set.value("--serial"), lot.serialAddress))
            return numberError(QStringLiteral("--serial"), o.set.value("--serial"));
        SerialNumberForm form;
        // The text itself is stored, and `form` serves only to validate it. write parses the
        // stored text again and compares a --serial-format given there with it literally, so the
        // spelling matters.
        lot.serialFormat = o.set.value("--serial-format", QStringLiteral("u32le"));
        if (!SerialNumberForm::parse(lot.serialFormat, form))
            return usageError(Tr::tr("--serial-format %1：可为u32le、u32be或ascii:N（N位数字，1到19）").arg(lot.serialFormat));
        bool ok = false;
        // A missing --serial-start gives an empty string, which fails to convert, so one test
        // covers both absent and malformed. Conversion is in base 10: "0x10" is refused.
        lot.serialStart = o.set.value("--serial-start").toULongLong(&ok);
        if (!ok)
            return usageError(Tr::tr("db lot create --serial需要--serial-start N（十进制）"));
        if (o.set.contains("--serial-end")) {
            // The end may equal the start but not lie below it: with a start of 1000, 1000 is
            // accepted and 999 refused.
            lot.serialEnd = o.set.value("--serial-end").toULongLong(&ok);
            if (!ok || lot.serialEnd < lot.serialStart)
                return usageError(Tr::tr("--serial-end %1：须为不小于--serial-start的十进制数").arg(o.set.value("--serial-end")));
        }
    }
    return ExitDone;
}

// Rows as a table (tab-separated), --csv or --json (an array of objects).
void printRows(const Options &o, const QStringList &header, const std::vector<QStringList> &rows,
               const std::vector<QJsonObject> &objects)
{
    // JSON is built from `objects` alone, and the other two forms from `header` and `rows`, so
    // callers fill both lists for each record. No records give an empty array here, and just the
    // header line below.
    if (o.set.contains("--json")) {
        QJsonArray array;
        for (const QJsonObject &object : objects)
            array.append(object);
        writeUtf8(stdout, QJsonDocument(array).toJson(QJsonDocument::Indented));
        return;
    }
    const bool csv = o.set.contains("--csv");
    const QString separator = csv ? QStringLiteral(",") : QStringLiteral("\t");
    // The header skips csvField, so column names must stay free of commas, quotes and line breaks.
    writeLine(stdout, header.join(separator));
    for (const QStringList &cells : rows) {
        QStringList out;
        for (const QString &cell : cells)
            out << (csv ? csvField(cell) : cell);
        writeLine(stdout, out.join(separator));
    }
}

// For table and CSV cells, where an empty value would be hard to see; the JSON objects mostly use
// null for the same case.
QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

int listLots(const Options &o, LineDatabase &db)
{
    std::vector<LotRow> lots;
    QString error;
    if (!db.lots(lots, error))
        return dbFailure(o, error);
    std::vector<QStringList> rows;
    std::vector<QJsonObject> objects;
    for (const LotRow &lot : lots) {
        // The cells must keep the order of the header given to printRows below, since nothing but
        // position ties a value to its column.
        rows.push_back({lot.name, lot.firmwareName, lot.firmwareSha256,
                        lot.hasSerial ? QStringLiteral("0x%1").arg(lot.serialAddress, 8, 16, QLatin1Char('0')) : "-",
                        lot.hasSerial ? lot.serialFormat : "-", lot.hasSerial ? QString::number(lot.serialStart) : "-",
                        lot.hasSerial && lot.serialEnd ? QString::number(lot.serialEnd) : "-", lot.createdAt,
                        orDash(lot.closedAt)});
        objects.push_back(lotJson(lot));
    }
    printRows(o, {"lot", "firmware", "sha256", "serial", "format", "start", "end", "created", "closed"}, rows, objects);
    return ExitDone;
}

// Serves both `db boards` and `db board`; the filter prepared by commandDb is the only difference.
// Finding no board is not a failure: the status is still ExitDone.
int listBoards(const Options &o, LineDatabase &db, const LineDatabase::BoardFilter &filter)
{
    std::vector<LineDatabase::BoardListing> boards;
    QString error;
    if (!db.boards(filter, boards, error))
        return dbFailure(o, error);
    std::vector<QStringList> rows;
    std::vector<QJsonObject> objects;
    for (const LineDatabase::BoardListing &b : boards) {
        rows.push_back({QString::number(b.id), b.lot, b.at, b.station, b.host, orDash(b.port), b.result,
                        b.hasSerial ? QString::number(b.serial) : QStringLiteral("-"), orDash(b.barcode),
                        QString::number(b.attempt), orDash(b.identity)});
        // An absent serial, barcode or chip ID becomes null, but an empty port stays an empty
        // string. Key names are independent of the table's columns: "chipId" here is the column
        // "chip".
        objects.push_back(QJsonObject{{"id", b.id}, {"lot", b.lot}, {"time", b.at}, {"station", b.station},
                                      {"host", b.host}, {"port", b.port}, {"result", b.result},
                                      {"serial", b.hasSerial ? QJsonValue(qint64(b.serial)) : QJsonValue()},
                                      {"barcode", b.barcode.isEmpty() ? QJsonValue() : QJsonValue(b.barcode)},
                                      {"attempt", b.attempt},
                                      {"chipId", b.identity.isEmpty() ? QJsonValue() : QJsonValue(b.identity)}});
    }
    printRows(o, {"id", "lot", "time", "station", "host", "port", "result", "serial", "barcode", "attempt", "chip"},
              rows, objects);
    return ExitDone;
}

// Prints a row for each station and then one for the line as a whole, which summary() returns
// separately in `line`.
int printSummary(const Options &o, LineDatabase &db, const QString &lot)
{
    std::vector<LineDatabase::StationSummary> stations;
    LineDatabase::StationSummary line;
    QString error;
    if (!db.summary(lot, stations, line, error))
        return dbFailure(o, error);
    // Added last on purpose: the loop then treats it like any station, and objects.back() below is
    // sure to exist and to be the line's own object, even when no station has a row.
    stations.push_back(line);
    std::vector<QStringList> rows;
    std::vector<QJsonObject> objects;
    for (const LineDatabase::StationSummary &s : stations) {
        // First-pass yield in percent: 37 of 40 boards gives 100.0 * 37 / 40 = 92.5. With no
        // boards the division is avoided, and the 0.0 is never shown, since the output has "-" or
        // null instead.
        const double yield = s.boards ? 100.0 * s.firstPass / s.boards : 0.0;
        // A negative boardsPerHour means that no rate is available; 0 is a real rate and is
        // printed.
        const bool rate = s.boardsPerHour >= 0;
        rows.push_back({s.station, QString::number(s.boards), QString::number(s.passed), QString::number(s.failed),
                        QString::number(s.alreadyProgrammed), s.boards ? QString::number(yield, 'f', 1) : "-",
                        QString::number(s.retries), rate ? QString::number(s.boardsPerHour, 'f', 1) : "-"});
        // A station named "*" is written as null in JSON, so it can't be taken for a station's
        // name; the table prints the "*" itself.
        objects.push_back(QJsonObject{{"station", s.station == QLatin1String("*") ? QJsonValue() : QJsonValue(s.station)},
                                      {"boards", s.boards}, {"passed", s.passed}, {"failed", s.failed},
                                      {"alreadyProgrammed", s.alreadyProgrammed},
                                      {"firstPassYield", s.boards ? QJsonValue(yield) : QJsonValue()},
                                      {"retries", s.retries},
                                      {"boardsPerHour", rate ? QJsonValue(s.boardsPerHour) : QJsonValue()}});
    }
    // Only the line's object carries "lost". It has to be inserted after the loop and before
    // printRows serialises the objects.
    objects.back().insert("lost", line.lost);
    printRows(o, {"station", "boards", "passed", "failed", "already", "first-pass %", "retries", "boards/h"}, rows,
              objects);
    // Boards whose station died after their number went out: their numbers are used up.
    if (line.lost && !o.set.contains("--json"))
        writeLine(stderr, Tr::tr("另有%1个序列号已发往板卡、但板卡没有记录（工位中途被终止）；这些号码不会再发出").arg(line.lost));
    return ExitDone;
}

// db import --lot NAME LOT.jsonl [LOT.serials]: read whole before the database is touched.
int readImport(const QStringList &files, LineDatabase::Import &in)
{
    for (const QString &path : files) {
        // Each file's kind is found by isCounterFile and not by its position, so the counter file
        // may come first or last.
        if (SerialCounter::isCounterFile(path)) {
            // A second counter file would overwrite the `next` and `free` read from the first.
            if (in.counter)
                return usageError(Tr::tr("db import只接受一个计数文件"));
            QList<quint64> held;
            QString error;
            if (!SerialCounter::snapshot(path, in.next, in.free, held, error))
                return usageError(error);
            // A held number belongs to a board still in progress, so whether it ends up used or
            // given back is not settled yet. The import waits until no number is in that state.
            if (!held.isEmpty())
                return usageError(Tr::tr("%1中仍有%2个号码被持有：请先停止该批次的所有工位").arg(path).arg(held.size()));
            in.counter = true;
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return usageError(Tr::tr("无法读取%1").arg(path));
        int number = 0;
        while (!file.atEnd()) {
            const QByteArray text = file.readLine().trimmed();
            ++number;
            if (text.isEmpty())
                continue;
            QJsonParseError parse;
            const QJsonDocument line = QJsonDocument::fromJson(text, &parse);
            // Text that fails to parse gives a null document, which is no object either, so this
            // refuses broken JSON as well as arrays.
            if (!line.isObject())
                return usageError(Tr::tr("%1第%2行不是报告行（JSON对象）").arg(path).arg(number));
            in.lines.push_back(line.object());
        }
    }
    return ExitDone;
}

} // namespace

// Recognises the subcommand, checks everything that was typed, and only then opens the database
// and carries it out. Keep new argument checks above the call to opened(), so that a typing
// mistake never reaches the database.
int commandDb(const Options &o)
{
    const QStringList &words = o.positional;
    // value() returns an empty string past the end of the list, so a bare `db` matches nothing
    // below and gets the usage text.
    const QString what = words.value(0);
    // The exact word count is part of each match, so stray words are refused and words[2] can be
    // used later without a range check. At most one of these flags is true.
    const bool lotCreate = what == QLatin1String("lot") && words.value(1) == QLatin1String("create") && words.size() == 3;
    const bool lotClose = what == QLatin1String("lot") && words.value(1) == QLatin1String("close") && words.size() == 3;
    const bool init = what == QLatin1String("init") && words.size() == 1;
    const bool list = what == QLatin1String("lots") && words.size() == 1;
    const bool boards = what == QLatin1String("boards") && words.size() == 1;
    const bool board = what == QLatin1String("board") && words.size() == 1;
    const bool summary = what == QLatin1String("summary") && words.size() == 1;
    const bool import = what == QLatin1String("import") && (words.size() == 2 || words.size() == 3);
    if (!lotCreate && !lotClose && !init && !list && !boards && !board && !summary && !import)
        return usageError(Tr::tr("db的用法：db init | db lots | db lot create NAME --firmware FILE … | db lot close NAME"
                                 " | db boards --lot NAME | db board --serial N | db summary --lot NAME | db import --lot NAME FILE..."));
    LineDatabase::BoardFilter filter;
    LineDatabase::Import imported;
    if (import) {
        if (!o.set.contains("--lot"))
            return usageError(Tr::tr("db %1需要--lot NAME").arg(what));
        if (const int status = readImport(words.mid(1), imported))
            return status;
    }
    // `db board` is not included: it may search for a serial number without a lot, and filter.lot
    // is then empty.
    if ((boards || summary) && !o.set.contains("--lot"))
        return usageError(Tr::tr("db %1需要--lot NAME").arg(what));
    if (board && !o.set.contains("--serial"))
        return usageError(Tr::tr("db board需要--serial N（十进制）"));
    if (boards || board) {
        filter.lot = o.set.value("--lot");
        filter.result = o.set.value("--result");
        filter.station = o.set.value("--station");
        if (!filter.result.isEmpty()
            && !QStringList{"ok", "failed", "interrupted", "already programmed"}.contains(filter.result))
            return usageError(Tr::tr("--result %1：可为ok、failed、interrupted或\"already programmed\"").arg(filter.result));
        if (o.set.contains("--since")) {
            // A time without a zone is read as local time, then converted to UTC with
            // milliseconds: 08:00 typed on a machine at UTC+8 becomes 00:00:00.000Z of the same
            // day.
            const QDateTime since = QDateTime::fromString(o.set.value("--since"), Qt::ISODate);
            if (!since.isValid())
                return usageError(Tr::tr("--since %1：时间写成2027-01-05T08:00（本地时间）或带时区").arg(o.set.value("--since")));
            filter.since = since.toUTC().toString(Qt::ISODateWithMs);
        }
        if (board) {
            bool ok = false;
            // Set apart from the number itself because 0 also parses as a serial number and can't
            // double as "not given".
            filter.bySerial = true;
            filter.serial = o.set.value("--serial").toULongLong(&ok);
            if (!ok)
                return usageError(Tr::tr("db board需要--serial N（十进制）"));
        }
    }
    // printRows tests --json first, so without this check --csv would be ignored silently.
    if (o.set.contains("--json") && o.set.contains("--csv"))
        return usageError(Tr::tr("%1与%2不能同时使用").arg(QStringLiteral("--json"), QStringLiteral("--csv")));
    if (lotCreate || lotClose) {
        // Applies to the name given to create and close only; a name passed with --lot to the
        // other subcommands is not checked against this rule.
        if (words[2].isEmpty() || words[2].size() > 64 || words[2].contains(QRegularExpression(QStringLiteral("[\\s\\x00-\\x1f]"))))
            return usageError(Tr::tr("批次名%1无效：1到64个字符，不含空白").arg(words[2]));
    }
    LotRow lot;
    if (lotCreate) {
        // Reads and hashes the firmware while no database is open yet, so a bad file leaves the
        // database untouched.
        if (const int status = lotOfArgs(o, words[2], lot))
            return status;
    }
    LineDatabase db;
    // `init` doubles as the create argument: no other subcommand asks for a database to be
    // created.
    if (const int status = opened(o, db, init))
        return status;
    QString error;
    if (init) {
        if (!db.init(error))
            return dbFailure(o, error);
        // Confirmations such as this one go to stderr, leaving stdout to the listings and JSON.
        writeLine(stderr, Tr::tr("数据库%1已就绪（表结构版本%2）").arg(db.url().shown()).arg(LineDatabase::kSchemaVersion));
        return ExitDone;
    }
    if (list)
        return listLots(o, db);
    if (boards || board)
        return listBoards(o, db, filter);
    if (summary)
        return printSummary(o, db, o.set.value("--lot"));
    if (import) {
        int rows = 0, skipped = 0, used = 0;
        if (!db.importLot(o.set.value("--lot"), imported, rows, skipped, used, error))
            return dbFailure(o, error);
        // Chained arg() calls fill the lowest remaining marker, so their order follows the
        // message: `used` comes before `skipped`, the reverse of their order in importLot.
        writeLine(stderr, Tr::tr("已导入批次%1：%2块板卡的记录，%3个已用的序列号；另一批次的%4行未导入")
                              .arg(o.set.value("--lot")).arg(rows).arg(used).arg(skipped));
        return ExitDone;
    }
    if (lotCreate) {
        if (!db.createLot(lot, error))
            return dbFailure(o, error);
        writeLine(stderr, Tr::tr("批次%1已创建：固件%2（SHA-256 %3）").arg(lot.name, lot.firmwareName, lot.firmwareSha256));
        return ExitDone;
    }
    // Only `lot close` gets this far, since each other subcommand has returned above. A new
    // subcommand must return before this point too, or it would close a lot.
    if (!db.closeLot(words[2], error))
        return dbFailure(o, error);
    writeLine(stderr, Tr::tr("批次%1已关闭").arg(words[2]));
    return ExitDone;
}
