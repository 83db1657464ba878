/*
 * Keeps a production line's lots, serial numbers and board rows in SQLite or PostgreSQL.
 * DatabaseUrl::parse() turns an address into the fields that open() connects with, and init()
 * brings the schema up to date. A board then goes through takeSerial(), markSerialSent() and
 * finishBoard() on one LineDatabase, which remembers its number in held between the calls. SQLite
 * holds a number with a committed row and a lease, PostgreSQL with a row lock in a transaction
 * left open, and this decides where each method may begin, commit or roll back.
 */
#include "production/LineDatabase.h"
#include "base/Tr.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVariant>

namespace {

const QString kSqlitePrefix = QStringLiteral("sqlite:");
const QString kPostgresUrl = QStringLiteral("postgresql://");
const QString kPostgresService = QStringLiteral("postgresql:service=");

QString passwordRefusal()
{
    // This message leaves the address out, because repeating it would print the password.
    return Tr::tr("数据库地址中不能有密码：密码请放在libpq的密码文件中（PGPASSFILE），或用服务文件（PGSERVICEFILE）");
}

QString sqlError(const QSqlError &error)
{
    // The server's or engine's own words come first; Qt's combined text is the fallback. Trimming
    // removes the line end that libpq puts after its messages.
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

// Every change of the schema, in order: entry i brings version i to i + 1.
// A station never runs these; `db init` does, in one transaction.
QStringList migration(int from, DatabaseUrl::Engine engine)
{
    // The two engines share their table definitions except for the column types put in through
    // arg(). SQLite needs the plain INTEGER spelling for an AUTOINCREMENT key.
    const bool pg = engine == DatabaseUrl::Engine::Postgres;
    const QString bigint = pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    switch (from) {
    case 0:
        return {QStringLiteral("CREATE TABLE vmisp_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
                QStringLiteral("CREATE TABLE lots (name TEXT PRIMARY KEY, firmware_sha256 TEXT NOT NULL, "
                               "firmware_name TEXT NOT NULL, serial_address %1, serial_format TEXT, "
                               "serial_start %1, serial_end %1, created_at TEXT NOT NULL, closed_at TEXT)")
                    .arg(bigint)};
    case 1: {
        // A lot's numbers: each one free, held for a board, or sent (used up
        // for good); and every board's row. Neither is ever deleted, a sent
        // number never changes, a board's row never changes.
        QStringList steps{
            QStringLiteral("ALTER TABLE lots ADD COLUMN serial_next %1").arg(bigint),
            QStringLiteral("UPDATE lots SET serial_next = serial_start"),
            QStringLiteral("CREATE TABLE serials (lot TEXT NOT NULL REFERENCES lots(name), number %1 NOT NULL, "
                           "state TEXT NOT NULL, holder TEXT, lease_until TEXT, station TEXT, sent_at TEXT, "
                           "PRIMARY KEY (lot, number))")
                .arg(bigint),
            QStringLiteral("CREATE TABLE boards (id %1, lot TEXT NOT NULL REFERENCES lots(name), at TEXT NOT NULL, "
                           "station TEXT NOT NULL, host TEXT NOT NULL, port TEXT, result TEXT NOT NULL, serial %2, "
                           "barcode TEXT, attempt INTEGER NOT NULL, identity TEXT, record TEXT NOT NULL)")
                .arg(pg ? QStringLiteral("BIGSERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
                     bigint),
            QStringLiteral("CREATE INDEX boards_by_lot ON boards (lot, at)"),
            QStringLiteral("CREATE INDEX boards_by_serial ON boards (lot, serial)")};
        // PostgreSQL triggers must call a function. vmisp_refuse() takes its message as a trigger
        // argument, so one function serves both the serials and the boards table.
        if (pg) {
            steps << QStringLiteral("CREATE FUNCTION vmisp_refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                    "$$ BEGIN RAISE EXCEPTION '%', TG_ARGV[0]; END $$")
                  << QStringLiteral("CREATE FUNCTION vmisp_sent_stays() RETURNS trigger LANGUAGE plpgsql AS "
                                    "$$ BEGIN IF OLD.state = 'sent' THEN RAISE EXCEPTION 'a sent serial number is used up'; "
                                    "END IF; RETURN NEW; END $$")
                  << QStringLiteral("CREATE TRIGGER serial_sent_stays BEFORE UPDATE ON serials FOR EACH ROW "
                                    "EXECUTE FUNCTION vmisp_sent_stays()")
                  << QStringLiteral("CREATE TRIGGER serials_kept BEFORE DELETE ON serials FOR EACH ROW "
                                    "EXECUTE FUNCTION vmisp_refuse('serial numbers are never deleted')")
                  << QStringLiteral("CREATE TRIGGER board_rows_stay BEFORE UPDATE OR DELETE ON boards FOR EACH ROW "
                                    "EXECUTE FUNCTION vmisp_refuse('board rows are never changed or deleted')");
        } else {
            // SQLite writes the body into the trigger itself, and one trigger covers one kind of
            // statement, so boards needs one for UPDATE and another for DELETE. RAISE(ABORT)
            // undoes the statement that fired it.
            steps << QStringLiteral("CREATE TRIGGER serial_sent_stays BEFORE UPDATE ON serials WHEN OLD.state = 'sent' "
                                    "BEGIN SELECT RAISE(ABORT, 'a sent serial number is used up'); END")
                  << QStringLiteral("CREATE TRIGGER serials_kept BEFORE DELETE ON serials "
                                    "BEGIN SELECT RAISE(ABORT, 'serial numbers are never deleted'); END")
                  << QStringLiteral("CREATE TRIGGER board_rows_stay BEFORE UPDATE ON boards "
                                    "BEGIN SELECT RAISE(ABORT, 'board rows are never changed or deleted'); END")
                  << QStringLiteral("CREATE TRIGGER board_rows_kept BEFORE DELETE ON boards "
                                    "BEGIN SELECT RAISE(ABORT, 'board rows are never changed or deleted'); END");
        }
        return steps;
    }
    // init() stamps kSchemaVersion whatever this list holds, so raising that constant needs a new
    // case here; otherwise the number goes up without a change to the tables.
    default: return {};
    }
}

QString leaseEnd()
{
    // UTC text in the same fixed form as now(), so that takeSerial() can compare the two as
    // strings to tell whether a lease has run out.
    return QDateTime::currentDateTimeUtc().addSecs(LineDatabase::kLeaseSeconds).toString(Qt::ISODateWithMs);
}

QString now()
{
    // UTC with milliseconds has a fixed width, so text order is time order. The lease check, the
    // "at >= ?" filter and the ordering of lots all rest on that; a local time or another format
    // in these columns would break them.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

// The forms are tried from the most specific to the least: a service name, a PostgreSQL URL,
// anything else that begins with "postgres", and last a file name. On failure url may already hold
// some of the fields, so it is to be used only after true.
bool DatabaseUrl::parse(const QString &text, DatabaseUrl &url, QString &error)
{
    url = DatabaseUrl();
    if (text.isEmpty()) {
        error = Tr::tr("数据库地址为空");
        return false;
    }
    if (text.startsWith(kPostgresService)) {
        url.engine = Engine::Postgres;
        url.service = text.mid(kPostgresService.size());
        if (url.service.isEmpty() || url.service.contains(QLatin1Char(' '))) {
            error = Tr::tr("数据库地址%1：服务名无效").arg(text);
            return false;
        }
        return true;
    }
    if (text.startsWith(kPostgresUrl)) {
        const QUrl parsed(text, QUrl::StrictMode);
        if (!parsed.isValid() || parsed.host().isEmpty()) {
            error = Tr::tr("数据库地址%1无效：应为postgresql://主机[:端口]/数据库名").arg(text);
            return false;
        }
        if (!parsed.password().isEmpty()) {
            error = passwordRefusal();
            return false;
        }
        url.engine = Engine::Postgres;
        url.host = parsed.host();
        // Zero stands for a port that was not given; open() then leaves the driver's default and
        // shown() prints none.
        url.port = parsed.port(0);
        // The path starts with a slash, so "/plant" becomes the database name "plant". An address
        // with no path or just "/" leaves the name empty and is refused after the options are
        // read.
        url.dbname = parsed.path().mid(1);
        url.user = parsed.userName();
        for (const auto &item : QUrlQuery(parsed).queryItems(QUrl::FullyDecoded)) {
            const QString key = item.first.toLower();
            if (key == QLatin1String("password")) {
                error = passwordRefusal();
                return false;
            }
            // One keyword=value each: a space or a quote would let a value
            // become more keywords of libpq's connection string.
            if (key.isEmpty() || item.second.contains(QRegularExpression(QStringLiteral("[\\s'\\\\;]")))
                || !key.contains(QRegularExpression(QStringLiteral("^[a-z_]+$")))) {
                error = Tr::tr("数据库地址%1：参数%2无效").arg(text, item.first);
                return false;
            }
            url.options << key + QLatin1Char('=') + item.second;
        }
        if (url.dbname.isEmpty()) {
            error = Tr::tr("数据库地址%1无效：应为postgresql://主机[:端口]/数据库名").arg(text);
            return false;
        }
        return true;
    }
    // A mistyped server address would otherwise be taken for a file name and become a local SQLite
    // file. A file whose name really begins this way can still be given with the prefix, as
    // "sqlite:postgres.db".
    if (text.startsWith(QLatin1String("postgres"))) {
        error = Tr::tr("数据库地址%1无效：应为postgresql://主机[:端口]/数据库名或postgresql:service=名称").arg(text);
        return false;
    }
    url.engine = Engine::Sqlite;
    url.path = text.startsWith(kSqlitePrefix) ? text.mid(kSqlitePrefix.size()) : text;
    if (url.path.isEmpty()) {
        error = Tr::tr("数据库地址%1：缺少文件名").arg(text);
        return false;
    }
    return true;
}

QString DatabaseUrl::shown() const
{
    if (engine == Engine::Sqlite)
        return QFileInfo(path).absoluteFilePath();
    if (!service.isEmpty())
        return kPostgresService + service;
    QString out = kPostgresUrl + (user.isEmpty() ? QString() : user + QLatin1Char('@')) + host
                  + (port ? QStringLiteral(":%1").arg(port) : QString()) + QLatin1Char('/') + dbname;
    if (!options.isEmpty())
        out += QLatin1Char('?') + options.join(QLatin1Char('&'));
    return out;
}

bool isNetworkFilesystemType(qint64 type)
{
    // The cast drops sign extension: the CIFS number may arrive as 0xFF534D42 or, from a signed
    // 32-bit field, as -11317950, and both match the same case.
    switch (quint32(type)) {
    case 0x6969u:     // NFS
    case 0x517Bu:     // SMB
    case 0xFF534D42u: // CIFS
    case 0xFE534D42u: // SMB2
        return true;
    default: return false;
    }
}

// Qt keeps connections in a table by name, and adding a name twice replaces the first one. A
// random name lets several LineDatabase objects live in one process.
LineDatabase::LineDatabase() : connection(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

LineDatabase::~LineDatabase()
{
    // The number goes back first, while its connection is still open. Each QSqlDatabase member is
    // then overwritten with an empty one before removeDatabase(), because Qt wants no copy of a
    // connection left when its name is removed.
    giveBack();
    counter.close();
    counter = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection + QStringLiteral("-counter"));
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

// Connects without looking at the schema, so that init() can work on an empty database. The driver
// and file checks come first, to give a message that tells the user what to do instead of a driver
// error.
bool LineDatabase::open(const DatabaseUrl &url, QString &error, bool create)
{
    where = url;
    const bool pg = url.engine == DatabaseUrl::Engine::Postgres;
    const QString driver = pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        error = pg ? Tr::tr("没有PostgreSQL驱动（Qt的QPSQL，Debian的libqt5sql5-psql）")
                   : Tr::tr("没有SQLite驱动（Qt的QSQLITE，Debian的libqt5sql5-sqlite）");
        return false;
    }
    if (!pg && onNetworkFilesystem(url.path)) {
        error = Tr::tr("%1在网络文件系统上：SQLite的锁在NFS或SMB上不可靠；多台电脑共用一条产线请用PostgreSQL（--db postgresql://…）")
                    .arg(url.shown());
        return false;
    }
    // SQLite creates a missing file when it opens it, so a wrong path would give a new, empty
    // database. Only a caller that passes create may do that.
    if (!pg && !create && !QFileInfo::exists(url.path)) {
        error = Tr::tr("数据库%1不存在：请先运行vmisp-cli db init --db %1").arg(url.shown());
        return false;
    }
    db = QSqlDatabase::addDatabase(driver, connection);
    if (pg) {
        QStringList options = url.options;
        if (!url.service.isEmpty())
            options.prepend(QStringLiteral("service=") + url.service);
        // A dead server or a cut network is told within seconds, not minutes.
        if (!options.join(QLatin1Char(' ')).contains(QLatin1String("connect_timeout=")))
            options << QStringLiteral("connect_timeout=5");
        options << QStringLiteral("application_name=vmisp");
        db.setHostName(url.host);
        if (url.port)
            db.setPort(url.port);
        db.setDatabaseName(url.dbname);
        db.setUserName(url.user);
        db.setConnectOptions(options.join(QLatin1Char(';')));
    } else {
        db.setDatabaseName(url.path);
        // Several stations of one PC wait for each other's short writes.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    if (!db.open()) {
        error = Tr::tr("无法打开数据库%1：%2").arg(url.shown(), sqlError(db.lastError()));
        return false;
    }
    if (!pg) {
        // Readers never wait for the writer; a power cut loses no committed row.
        QString ignored;
        // synchronous and foreign_keys belong to the connection and not to the file, so they are
        // set at every open. Without the last one SQLite would not enforce the REFERENCES
        // lots(name) of the schema.
        if (!exec(QStringLiteral("PRAGMA journal_mode=WAL"), error) || !exec(QStringLiteral("PRAGMA synchronous=FULL"), error)
            || !exec(QStringLiteral("PRAGMA foreign_keys=ON"), ignored))
            return false;
    }
    return true;
}

bool LineDatabase::exec(const QString &sql, QString &error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    error = failure(query.lastError());
    return false;
}

// 0 for a database without the schema; -1 (with the error) when it cannot be read.
int LineDatabase::schemaVersion(QString &error)
{
    // The missing table is what marks a database without the schema. It is looked for first
    // because a SELECT from it would fail and look like a read error.
    if (!db.tables().contains(QStringLiteral("vmisp_meta")))
        return 0;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT value FROM vmisp_meta WHERE key = 'schema_version'")) || !query.next()) {
        error = Tr::tr("数据库%1：读不到表结构版本：%2").arg(where.shown(), sqlError(query.lastError()));
        return -1;
    }
    bool ok = false;
    // The version is stored as text, since vmisp_meta holds general key and value pairs. Zero and
    // negative values are refused: 0 is kept for "no schema" and -1 for "could not be read".
    const int version = query.value(0).toString().toInt(&ok);
    if (!ok || version < 1) {
        error = Tr::tr("数据库%1：表结构版本“%2”无效").arg(where.shown(), query.value(0).toString());
        return -1;
    }
    return version;
}

// Only an exact match passes. An older schema may lack columns that the statements here name, and
// a newer one may follow rules this program does not know, so neither is worked with.
bool LineDatabase::checkSchema(QString &error)
{
    const int version = schemaVersion(error);
    if (version < 0)
        return false;
    if (version == 0) {
        error = Tr::tr("数据库%1还没有产线的表：请先运行vmisp-cli db init --db %1").arg(where.shown());
        return false;
    }
    if (version > kSchemaVersion) {
        error = Tr::tr("数据库%1的表结构版本为%2，本工具只认识到%3：请使用更新的VMISP")
                    .arg(where.shown()).arg(version).arg(kSchemaVersion);
        return false;
    }
    if (version < kSchemaVersion) {
        error = Tr::tr("数据库%1的表结构版本为%2，较旧：请运行vmisp-cli db init --db %1升级").arg(where.shown()).arg(version);
        return false;
    }
    return true;
}

// Takes an empty or older database to kSchemaVersion in one transaction, so a failing step leaves
// the old schema and its old stamp. On a database already up to date no step runs, but the stamp
// is written again and, on PostgreSQL, the roles and grants are applied again.
bool LineDatabase::init(QString &error)
{
    const int version = schemaVersion(error);
    if (version < 0)
        return false;
    if (version > kSchemaVersion)
        return checkSchema(error);
    if (!db.transaction()) {
        error = failure(db.lastError());
        return false;
    }
    const auto fail = [this] {
        db.rollback();
        return false;
    };
    // Starts at the version found: an empty database begins with entry 0, one at version 1 with
    // the ALTER TABLE of entry 1.
    for (int from = version; from < kSchemaVersion; ++from) {
        for (const QString &sql : migration(from, where.engine)) {
            if (!exec(sql, error))
                return fail();
        }
    }
    // From version 0 the meta table has only just been made and holds no row, so the stamp is
    // inserted; later it is updated in place.
    const QString stamp = version == 0 ? QStringLiteral("INSERT INTO vmisp_meta (key, value) VALUES ('schema_version', '%1')")
                                       : QStringLiteral("UPDATE vmisp_meta SET value = '%1' WHERE key = 'schema_version'");
    if (!exec(stamp.arg(kSchemaVersion), error))
        return fail();
    if (where.engine == DatabaseUrl::Engine::Postgres && !createRoles(error))
        return fail();
    if (!db.commit()) {
        error = failure(db.lastError());
        return fail();
    }
    return true;
}

// The owner owns the tables; a station may read lots and the schema, and
// will add rows, never change or delete one. Login roles are made members.
bool LineDatabase::createRoles(QString &error)
{
    for (const char *role : {kOwnerRole, kStationRole}) {
        // CREATE ROLE has no IF NOT EXISTS and roles belong to the whole server, so they may be
        // there from another database. The block looks first, which lets init() run more than
        // once.
        const QString sql = QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') "
                                           "THEN CREATE ROLE %1 NOLOGIN; END IF; END $$")
                                .arg(QLatin1String(role));
        if (!exec(sql, error))
            return false;
    }
    const QString owner = QLatin1String(kOwnerRole), station = QLatin1String(kStationRole);
    QStringList grants;
    for (const char *table : {"vmisp_meta", "lots", "serials", "boards"})
        grants << QStringLiteral("ALTER TABLE %1 OWNER TO %2").arg(QLatin1String(table), owner);
    grants << QStringLiteral("ALTER FUNCTION vmisp_refuse() OWNER TO %1").arg(owner)
           << QStringLiteral("ALTER FUNCTION vmisp_sent_stays() OWNER TO %1").arg(owner)
           << QStringLiteral("REVOKE ALL ON vmisp_meta, lots, serials, boards FROM PUBLIC")
           << QStringLiteral("GRANT SELECT ON vmisp_meta, lots, serials, boards TO %1").arg(station)
           << QStringLiteral("GRANT UPDATE (serial_next) ON lots TO %1").arg(station)
           << QStringLiteral("GRANT INSERT, UPDATE (state, holder, lease_until, station, sent_at) ON serials TO %1").arg(station)
           << QStringLiteral("GRANT INSERT ON boards TO %1").arg(station)
           << QStringLiteral("GRANT USAGE ON SEQUENCE boards_id_seq TO %1").arg(station);
    for (const QString &sql : grants) {
        if (!exec(sql, error))
            return false;
    }
    return true;
}

bool LineDatabase::createLot(const LotRow &lot, QString &error)
{
    if (!checkSchema(error))
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO lots (name, firmware_sha256, firmware_name, serial_address, serial_format, "
                                 "serial_start, serial_end, created_at, serial_next) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(lot.name);
    query.addBindValue(lot.firmwareSha256);
    query.addBindValue(lot.firmwareName);
    // The address decides whether a lot has serial numbers: lotOf() reads a NULL here as none. The
    // other serial columns are then NULL too.
    query.addBindValue(lot.hasSerial ? QVariant(qint64(lot.serialAddress)) : QVariant(QVariant::LongLong));
    query.addBindValue(lot.hasSerial ? QVariant(lot.serialFormat) : QVariant(QVariant::String));
    query.addBindValue(lot.hasSerial ? QVariant(qint64(lot.serialStart)) : QVariant(QVariant::LongLong));
    // An end of 0 means the lot has no upper limit and is stored as NULL.
    query.addBindValue(lot.hasSerial && lot.serialEnd ? QVariant(qint64(lot.serialEnd)) : QVariant(QVariant::LongLong));
    query.addBindValue(now());
    // serial_next is the first number never given out, so a new lot starts at its first number.
    query.addBindValue(lot.hasSerial ? QVariant(qint64(lot.serialStart)) : QVariant(QVariant::LongLong));
    if (query.exec())
        return true;
    // The primary key refuses a duplicate, which leaves no gap between a check and the insert. The
    // lookup afterwards only picks the message: a lot found under that name means a duplicate,
    // otherwise the database's own error is shown.
    LotRow existing;
    QString ignored;
    error = this->lot(lot.name, existing, ignored) ? Tr::tr("批次%1已存在").arg(lot.name)
                                             : failure(query.lastError());
    return false;
}

bool LineDatabase::closeLot(const QString &name, QString &error)
{
    LotRow row;
    if (!lot(name, row, error))
        return false;
    if (!row.closedAt.isEmpty()) {
        error = Tr::tr("批次%1已于%2关闭").arg(name, row.closedAt);
        return false;
    }
    QSqlQuery query(db);
    // When two callers close a lot at the same moment, the IS NULL test keeps the first closing
    // time; the second changes no row and still returns true.
    query.prepare(QStringLiteral("UPDATE lots SET closed_at = ? WHERE name = ? AND closed_at IS NULL"));
    query.addBindValue(now());
    query.addBindValue(name);
    if (!query.exec()) {
        error = failure(query.lastError());
        return false;
    }
    return true;
}

namespace {

// Reads columns by position, so the order here and in kLotColumns must change together.
LotRow lotOf(const QSqlQuery &q)
{
    LotRow row;
    row.name = q.value(0).toString();
    row.firmwareSha256 = q.value(1).toString();
    row.firmwareName = q.value(2).toString();
    row.hasSerial = !q.value(3).isNull();
    // A NULL reads as 0, so the address and the numbers mean something only when hasSerial is
    // true.
    row.serialAddress = quint32(q.value(3).toLongLong());
    row.serialFormat = q.value(4).toString();
    row.serialStart = quint64(q.value(5).toLongLong());
    row.serialEnd = q.value(6).isNull() ? 0 : quint64(q.value(6).toLongLong());
    row.createdAt = q.value(7).toString();
    row.closedAt = q.value(8).toString();
    return row;
}

const char *kLotColumns = "name, firmware_sha256, firmware_name, serial_address, serial_format, serial_start, "
                          "serial_end, created_at, closed_at";

} // namespace

bool LineDatabase::lot(const QString &name, LotRow &row, QString &error)
{
    if (!checkSchema(error))
        return false;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT %1 FROM lots WHERE name = ?").arg(QLatin1String(kLotColumns)));
    query.addBindValue(name);
    if (!query.exec()) {
        error = failure(query.lastError());
        return false;
    }
    // A name that is not there counts as a failure, so closeLot(), summary() and importLot() can
    // rely on a filled row once this returns true.
    if (!query.next()) {
        error = Tr::tr("没有批次%1：用vmisp-cli db lot create创建").arg(name);
        return false;
    }
    row = lotOf(query);
    return true;
}

bool LineDatabase::lots(std::vector<LotRow> &rows, QString &error)
{
    if (!checkSchema(error))
        return false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT %1 FROM lots ORDER BY created_at, name").arg(QLatin1String(kLotColumns)))) {
        error = failure(query.lastError());
        return false;
    }
    // Cleared only after the query has succeeded, so a failure leaves the caller's list as it was.
    rows.clear();
    while (query.next())
        rows.push_back(lotOf(query));
    return true;
}

bool LineDatabase::begin(QString &error)
{
    // SQLite: the write lock first, so two stations never both read a number as free.
    const auto start = [this] {
        // A plain BEGIN in SQLite takes no write lock until the first write, which is too late for
        // takeSerial(), as it reads before it writes.
        return pg() ? db.transaction() : QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
    };
    if (start())
        return true;
    // Reconnecting is possible because no PostgreSQL number is held when this runs: takeSerial()
    // gives the old one back first, while markSerialSent() and finishBoard() skip begin() as long
    // as the open transaction holds one. On SQLite reconnect() returns false and the first failure
    // stands.
    if (reconnect() && start())
        return true;
    error = failure(db.lastError());
    return false;
}

bool LineDatabase::commit(QString &error)
{
    if (db.commit())
        return true;
    error = failure(db.lastError());
    // Ends the transaction after a failed commit, so that the next begin() on this connection does
    // not run into it.
    db.rollback();
    return false;
}

// Adds the lot's next number as a free row, through a second connection with its own short
// transaction. On the main connection the changed lots row would stay locked until the board was
// sent or finished, and other stations would wait for it. True with added false means the UPDATE
// matched no row, as when the lot is closed or past its end.
bool LineDatabase::extendSerials(const LotRow &lot, bool &added, QString &error)
{
    added = false;
    if (!counter.isValid())
        counter = QSqlDatabase::cloneDatabase(db, connection + QStringLiteral("-counter"));
    if (!counter.isOpen()) {
        if (!counter.open()) {
            error = Tr::tr("无法打开数据库%1：%2").arg(where.shown(), sqlError(counter.lastError()));
            return false;
        }
    }
    if (!counter.transaction()) {
        error = failure(counter.lastError());
        return false;
    }
    QSqlQuery next(counter);
    // One statement both tests and advances the counter, so two stations cannot get the same
    // value. RETURNING sees the new value, hence the minus one. With serial_next 100 and
    // serial_end 101, the first call yields 100, the second yields 101 and leaves 102, and the
    // third matches no row.
    next.prepare(QStringLiteral("UPDATE lots SET serial_next = serial_next + 1 WHERE name = ? AND closed_at IS NULL "
                                "AND (serial_end IS NULL OR serial_next <= serial_end) RETURNING serial_next - 1"));
    next.addBindValue(lot.name);
    if (!next.exec()) {
        error = failure(next.lastError());
        counter.rollback();
        return false;
    }
    if (!next.next()) {
        counter.rollback();
        return true;
    }
    QSqlQuery insert(counter);
    insert.prepare(QStringLiteral("INSERT INTO serials (lot, number, state) VALUES (?, ?, 'free')"));
    insert.addBindValue(lot.name);
    insert.addBindValue(next.value(0).toLongLong());
    if (!insert.exec() || !counter.commit()) {
        error = failure(insert.lastError());
        counter.rollback();
        return false;
    }
    added = true;
    return true;
}

// Gives the lowest free number, so numbers handed back are used before the counter moves on. After
// true, PostgreSQL has a transaction open on db and SQLite has a committed hold; either way held
// describes it, and markSerialSent(), finishBoard() or giveBack() must follow.
bool LineDatabase::takeSerial(const LotRow &lot, const QString &station, quint64 &number, QString &error)
{
    giveBack();
    const auto usedUp = [&] {
        error = lot.serialEnd ? Tr::tr("批次%1的序列号已用完（到%2）").arg(lot.name).arg(lot.serialEnd)
                              : Tr::tr("批次%1已关闭或没有序列号").arg(lot.name);
        return false;
    };
    const auto failed = [&](const QSqlQuery &q) {
        error = failure(q.lastError());
        db.rollback();
        return false;
    };
    // A new UUID for every take tells this hold from an earlier one of the same station. If a
    // SQLite lease runs out and the number is taken again, the old holder's text no longer
    // matches.
    const QString holder = station + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!begin(error))
        return false;
    if (pg()) {
        // The row lock is the hold: the server drops it with a dead station's connection.
        for (int tries = 0; tries < 50; ++tries) {
            QSqlQuery free(db);
            // SKIP LOCKED passes over numbers that other boards hold and goes to the next free one
            // without waiting for them.
            free.prepare(QStringLiteral("SELECT number FROM serials WHERE lot = ? AND state = 'free' ORDER BY number "
                                        "LIMIT 1 FOR UPDATE SKIP LOCKED"));
            free.addBindValue(lot.name);
            if (!free.exec())
                return failed(free);
            if (free.next()) {
                number = quint64(free.value(0).toLongLong());
                // Returns without a commit on purpose: the row still says 'free' and only the lock
                // keeps others away. Ending the transaction here would let another station take
                // the same number.
                held = Held{true, false, lot.name, holder, station, number};
                return true;
            }
            bool added = false;
            if (!extendSerials(lot, added, error)) {
                db.rollback();
                return false;
            }
            if (!added) {
                db.rollback();
                return usedUp();
            }
        }
        db.rollback();
        error = Tr::tr("数据库%1：取不到序列号").arg(where.shown());
        return false;
    }
    QSqlQuery free(db);
    // A hold whose lease has run out counts as free, which brings back the numbers of a station
    // that stopped without settling. The IMMEDIATE transaction keeps this read and the update
    // below together.
    free.prepare(QStringLiteral("SELECT number FROM serials WHERE lot = ? AND (state = 'free' OR (state = 'held' AND "
                                "lease_until < ?)) ORDER BY number LIMIT 1"));
    free.addBindValue(lot.name);
    free.addBindValue(now());
    if (!free.exec())
        return failed(free);
    QSqlQuery hold(db);
    if (free.next()) {
        number = quint64(free.value(0).toLongLong());
        hold.prepare(QStringLiteral("UPDATE serials SET state = 'held', holder = ?, lease_until = ? WHERE lot = ? AND number = ?"));
        hold.addBindValue(holder);
        hold.addBindValue(leaseEnd());
        hold.addBindValue(lot.name);
        hold.addBindValue(qint64(number));
    } else {
        QSqlQuery next(db);
        next.prepare(QStringLiteral("SELECT serial_next, serial_end, closed_at FROM lots WHERE name = ?"));
        next.addBindValue(lot.name);
        if (!next.exec())
            return failed(next);
        // Nothing is left when the lot is missing, has no serial numbers, is closed, or has its
        // counter past the end. With serial_end 200 the number 200 is still given; a counter at
        // 201 stops.
        if (!next.next() || next.value(0).isNull() || !next.value(2).isNull()
            || (!next.value(1).isNull() && next.value(0).toLongLong() > next.value(1).toLongLong())) {
            db.rollback();
            return usedUp();
        }
        number = quint64(next.value(0).toLongLong());
        QSqlQuery advance(db);
        advance.prepare(QStringLiteral("UPDATE lots SET serial_next = serial_next + 1 WHERE name = ?"));
        advance.addBindValue(lot.name);
        if (!advance.exec())
            return failed(advance);
        // A new number is stored as 'held' straight away, in the same transaction that advances
        // the counter, so a failure undoes both.
        hold.prepare(QStringLiteral("INSERT INTO serials (lot, number, state, holder, lease_until) VALUES (?, ?, 'held', ?, ?)"));
        hold.addBindValue(lot.name);
        hold.addBindValue(qint64(number));
        hold.addBindValue(holder);
        hold.addBindValue(leaseEnd());
    }
    if (!hold.exec())
        return failed(hold);
    // SQLite must commit now: it has one writer at a time, and an open transaction would block the
    // other stations for the whole download. The lease takes the place of the lock.
    if (!commit(error))
        return false;
    held = Held{true, false, lot.name, holder, station, number};
    return true;
}

// Makes the number used up for good before its block goes out. It succeeds once for each take, and
// only after the commit; on any failure past the first check held is emptied, so that
// finishBoard() records no serial number.
bool LineDatabase::markSerialSent(QString &error)
{
    if (!held.active || held.sent) {
        error = Tr::tr("序列号%1不由这块板卡持有").arg(held.number);
        return false;
    }
    // SQLite: the hold's own transaction ended with the take.
    if (!pg() && !begin(error))
        return false;
    QSqlQuery sent(db);
    // PostgreSQL finds the row still 'free' because the hold is the lock of this same transaction.
    // SQLite has to match the holder, which fails when the lease ran out and another board took
    // the number.
    sent.prepare(pg() ? QStringLiteral("UPDATE serials SET state = 'sent', station = ?, sent_at = ? WHERE lot = ? AND "
                                       "number = ? AND state = 'free'")
                      : QStringLiteral("UPDATE serials SET state = 'sent', station = ?, sent_at = ? WHERE lot = ? AND "
                                       "number = ? AND state = 'held' AND holder = ?"));
    sent.addBindValue(held.station);
    sent.addBindValue(now());
    sent.addBindValue(held.lot);
    sent.addBindValue(qint64(held.number));
    if (!pg())
        sent.addBindValue(held.holder);
    // An UPDATE that matches no row is not an SQL error, so the row count is what shows that the
    // hold was lost. Only the two cases together tell which message fits.
    if (!sent.exec() || sent.numRowsAffected() != 1) {
        error = sent.lastError().isValid() ? failure(sent.lastError())
                                           : Tr::tr("序列号%1不由这块板卡持有").arg(held.number);
        db.rollback();
        held = Held();
        return false;
    }
    // Not committed, not sent: the board stops before the number's block.
    if (!commit(error)) {
        held = Held();
        return false;
    }
    // held stays active, so that finishBoard() can write the number into the board's row.
    held.sent = true;
    return true;
}

// Stores the board's row and, when its number was never sent, frees that number in the same
// transaction. held is emptied on every way out, so the next board starts without a number even if
// the row could not be stored.
bool LineDatabase::finishBoard(const BoardRow &row, QString &error)
{
    const bool giving = held.active && !held.sent;
    // PostgreSQL: a number held but never sent is still in its open
    // transaction; the row goes in with it, and the commit frees the number.
    if (!(pg() && giving) && !begin(error)) {
        held = Held();
        return false;
    }
    const auto failed = [&](const QSqlQuery &q) {
        error = failure(q.lastError());
        db.rollback();
        held = Held();
        return false;
    };
    QSqlError backError;
    if (!pg() && giving && !freeHeld(backError)) {
        error = failure(backError);
        db.rollback();
        held = Held();
        return false;
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO boards (lot, at, station, host, port, result, serial, barcode, attempt, "
                                  "identity, record) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.addBindValue(row.lot);
    insert.addBindValue(now());
    insert.addBindValue(row.station);
    insert.addBindValue(row.host);
    insert.addBindValue(row.port);
    insert.addBindValue(row.result);
    // Only a sent number goes into the row. One that was held but not sent is free again and may
    // end up on another board, so the row gets NULL.
    insert.addBindValue(held.active && held.sent ? QVariant(qint64(held.number)) : QVariant(QVariant::LongLong));
    insert.addBindValue(row.barcode.isEmpty() ? QVariant(QVariant::String) : QVariant(row.barcode));
    insert.addBindValue(row.attempt);
    insert.addBindValue(row.identity.isEmpty() ? QVariant(QVariant::String) : QVariant(row.identity));
    insert.addBindValue(row.record);
    if (!insert.exec())
        return failed(insert);
    const bool ok = commit(error);
    held = Held();
    return ok;
}

// Does nothing to a sent number, which stays used up, and may be called when none is held. On
// PostgreSQL the rollback drops the row lock; the row itself never stopped being 'free'.
void LineDatabase::giveBack()
{
    if (!held.active || held.sent) {
        held = Held();
        return;
    }
    QSqlError ignored;
    if (pg())
        db.rollback();
    else
        freeHeld(ignored);
    held = Held();
}

// SQLite: the board's held number, free again.
bool LineDatabase::freeHeld(QSqlError &error)
{
    QSqlQuery back(db);
    // The holder test protects a number that another board took after the lease ran out. No row
    // matches then, and this still returns true, since there is nothing left to give back.
    back.prepare(QStringLiteral("UPDATE serials SET state = 'free', holder = NULL, lease_until = NULL WHERE lot = ? "
                                "AND number = ? AND state = 'held' AND holder = ?"));
    back.addBindValue(held.lot);
    back.addBindValue(qint64(held.number));
    back.addBindValue(held.holder);
    if (back.exec())
        return true;
    error = back.lastError();
    return false;
}

// A PostgreSQL server that went away and came back: a station goes on with
// a new connection. What the old one held, the server dropped with it.
bool LineDatabase::reconnect()
{
    if (!pg())
        return false;
    db.close();
    // The second connection went to the same server, so it is closed too; extendSerials() opens it
    // again when it next needs a number.
    counter.close();
    return db.open();
}

QString LineDatabase::failure(const QSqlError &error) const
{
    return Tr::tr("数据库%1：%2").arg(where.shown(), sqlError(error));
}

// Checks the number against the largest one the caller's format can carry. With largest 9999,
// number 9999 is kept, while 10000 is given back and refused, so it is not left held.
bool LineSerials::take(quint64 largest, quint64 &number, QString &error)
{
    if (!db.takeSerial(lot, station, number, error))
        return false;
    if (number <= largest)
        return true;
    db.giveBack();
    error = Tr::tr("批次%1的序列号%2超出了%3的范围").arg(lot.name).arg(number).arg(lot.serialFormat);
    return false;
}

bool LineDatabase::boards(const BoardFilter &filter, std::vector<BoardListing> &rows, QString &error)
{
    if (!checkSchema(error))
        return false;
    QStringList clauses;
    QVariantList values;
    // Clauses and values grow side by side, because the question marks are bound by position. User
    // text reaches the query only as a bound value.
    const auto add = [&](const QString &clause, const QVariant &value) {
        clauses << clause;
        values << value;
    };
    if (!filter.lot.isEmpty())
        add(QStringLiteral("lot = ?"), filter.lot);
    if (!filter.result.isEmpty())
        add(QStringLiteral("result = ?"), filter.result);
    if (!filter.station.isEmpty())
        add(QStringLiteral("station = ?"), filter.station);
    if (!filter.since.isEmpty())
        add(QStringLiteral("at >= ?"), filter.since);
    // A flag of its own, because 0 can be a serial number to look for and cannot also mean "no
    // filter".
    if (filter.bySerial)
        add(QStringLiteral("serial = ?"), qint64(filter.serial));
    QSqlQuery query(db);
    // Ordered by id, which follows the order of insertion; summary() relies on this to tell a
    // board's first row from its retries.
    query.prepare(QStringLiteral("SELECT id, lot, at, station, host, port, result, serial, barcode, attempt, identity "
                                 "FROM boards%1 ORDER BY id")
                      .arg(clauses.isEmpty() ? QString() : QStringLiteral(" WHERE ") + clauses.join(QStringLiteral(" AND "))));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        error = failure(query.lastError());
        return false;
    }
    rows.clear();
    while (query.next()) {
        BoardListing row;
        row.id = query.value(0).toLongLong();
        row.lot = query.value(1).toString();
        row.at = query.value(2).toString();
        row.station = query.value(3).toString();
        row.host = query.value(4).toString();
        row.port = query.value(5).toString();
        row.result = query.value(6).toString();
        // Taken from the NULL test, since a missing number would otherwise read as serial 0.
        row.hasSerial = !query.value(7).isNull();
        row.serial = quint64(query.value(7).toLongLong());
        row.barcode = query.value(8).toString();
        row.attempt = query.value(9).toInt();
        row.identity = query.value(10).toString();
        rows.push_back(row);
    }
    return true;
}

bool LineDatabase::summary(const QString &lot, std::vector<StationSummary> &stations, StationSummary &line, QString &error)
{
    LotRow row;
    if (!this->lot(lot, row, error))
        return false;
    BoardFilter filter;
    filter.lot = lot;
    std::vector<BoardListing> rows;
    if (!boards(filter, rows, error))
        return false;
    stations.clear();
    line = StationSummary();
    line.station = QStringLiteral("*");
    // Finds a station's entry or appends one. The reference holds only until the next append,
    // because a growing vector moves its elements; each row therefore asks once and uses the
    // pointer at once.
    const auto of = [&](const QString &name) -> StationSummary & {
        for (StationSummary &s : stations) {
            if (s.station == name)
                return s;
        }
        stations.push_back(StationSummary());
        stations.back().station = name;
        return stations.back();
    };
    // A numbered board's first row decides its first pass; a later row is a retry.
    QSet<quint64> seen;
    for (const BoardListing &r : rows) {
        // Every row is counted twice, for its station and for the whole line. Say serial 7 fails
        // at station A and then passes at B: A gets one board and one failure, B one retry and one
        // pass, and the line one board, one retry, one failure, one pass and no first pass.
        for (StationSummary *s : {&of(r.station), &line}) {
            // A row without a serial number cannot be matched to an earlier one, so it counts as a
            // new board.
            const bool again = r.hasSerial && seen.contains(r.serial);
            if (again) {
                ++s->retries;
            } else {
                ++s->boards;
                if (r.result == QLatin1String("ok") || r.result == QLatin1String("already programmed"))
                    ++s->firstPass;
            }
            // A board stopped on the way (interrupted) did not pass.
            if (r.result == QLatin1String("ok"))
                ++s->passed;
            else if (r.result == QLatin1String("already programmed"))
                ++s->alreadyProgrammed;
            else
                ++s->failed;
            if (s->first.isEmpty())
                s->first = r.at;
            s->last = r.at;
        }
        // Added only after both entries are counted; doing it inside the loop would make the line
        // see each first row as a retry.
        if (r.hasSerial)
            seen.insert(r.serial);
    }
    // The time from the first row to the last covers one interval fewer than there are boards: 31
    // boards in one hour give 30 an hour. With fewer boards than kBoardsForRate, or no time
    // between the rows, the rate keeps its default.
    const auto rate = [](StationSummary &s) {
        const qint64 ms = QDateTime::fromString(s.first, Qt::ISODateWithMs).msecsTo(QDateTime::fromString(s.last, Qt::ISODateWithMs));
        if (s.boards >= kBoardsForRate && ms > 0)
            s.boardsPerHour = double(s.boards - 1) * 3600000.0 / double(ms);
    };
    rate(line);
    for (StationSummary &s : stations)
        rate(s);
    QSqlQuery lost(db);
    // Counts numbers marked sent that have no board row, as when a station stops between
    // markSerialSent() and finishBoard(). A board still being programmed is counted too until its
    // row arrives, and so is an imported number whose line is not in the file.
    lost.prepare(QStringLiteral("SELECT COUNT(*) FROM serials s WHERE s.lot = ? AND s.state = 'sent' AND NOT EXISTS "
                                "(SELECT 1 FROM boards b WHERE b.lot = s.lot AND b.serial = s.number)"));
    lost.addBindValue(lot);
    if (!lost.exec() || !lost.next()) {
        error = failure(lost.lastError());
        return false;
    }
    line.lost = lost.value(0).toInt();
    return true;
}

// Fills a new lot from a counter file and record lines in one transaction. On failure nothing is
// stored, but the three counts may already be above zero, so they count only after true.
bool LineDatabase::importLot(const QString &name, const Import &in, int &rows, int &skipped, int &used, QString &error)
{
    rows = skipped = used = 0;
    LotRow lot;
    if (!this->lot(name, lot, error))
        return false;
    if (in.counter && !lot.hasSerial) {
        error = Tr::tr("批次%1没有序列号：不能导入计数文件").arg(name);
        return false;
    }
    if (in.counter && in.next < lot.serialStart) {
        error = Tr::tr("计数文件的下一个号码%1小于批次%2的起始号%3").arg(in.next).arg(name).arg(lot.serialStart);
        return false;
    }
    if (!begin(error))
        return false;
    const auto failed = [&](const QSqlQuery &q) {
        error = failure(q.lastError());
        db.rollback();
        return false;
    };
    QSqlQuery existing(db);
    existing.prepare(QStringLiteral("SELECT (SELECT COUNT(*) FROM boards WHERE lot = ?) + (SELECT COUNT(*) FROM serials WHERE lot = ?)"));
    existing.addBindValue(name);
    existing.addBindValue(name);
    if (!existing.exec() || !existing.next())
        return failed(existing);
    // An import writes every number from the lot's start, so existing rows would clash with it,
    // and repeating an import would double the board rows.
    if (existing.value(0).toLongLong() > 0) {
        db.rollback();
        error = Tr::tr("批次%1已有板卡记录或序列号：导入只用于新批次").arg(name);
        return false;
    }
    if (in.counter) {
        QSqlQuery number(db);
        number.prepare(QStringLiteral("INSERT INTO serials (lot, number, state, station, sent_at) VALUES (?, ?, ?, ?, ?)"));
        const QSet<quint64> free(in.free.begin(), in.free.end());
        // Every number below in.next was given out at some time; those not listed as free count as
        // used. With start 100, next 103 and 101 free, 100 and 102 become 'sent', 101 becomes
        // 'free', used is 2 and the counter continues at 103.
        for (quint64 n = lot.serialStart; n < in.next; ++n) {
            const bool back = free.contains(n);
            // exec() sets Qt's bind position back to the start, so the prepared query serves every
            // round, provided each round binds all its values in the same order.
            number.addBindValue(name);
            number.addBindValue(qint64(n));
            number.addBindValue(back ? QStringLiteral("free") : QStringLiteral("sent"));
            number.addBindValue(back ? QVariant(QVariant::String) : QVariant(QStringLiteral("imported")));
            number.addBindValue(back ? QVariant(QVariant::String) : QVariant(now()));
            if (!number.exec())
                return failed(number);
            used += back ? 0 : 1;
        }
        QSqlQuery advance(db);
        advance.prepare(QStringLiteral("UPDATE lots SET serial_next = ? WHERE name = ?"));
        advance.addBindValue(qint64(in.next));
        advance.addBindValue(name);
        if (!advance.exec())
            return failed(advance);
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO boards (lot, at, station, host, port, result, serial, barcode, attempt, "
                                  "identity, record) VALUES (?, ?, ?, ?, ?, ?, ?, NULL, 1, ?, ?)"));
    for (const QJsonObject &line : in.lines) {
        const QJsonValue lineLot = line.value(QStringLiteral("lot"));
        // A line that names no lot is taken as part of this one; only a line naming another lot is
        // skipped. The test stands before the first bind, so a skipped line leaves no values
        // behind for the next.
        if (!lineLot.isNull() && !lineLot.isUndefined() && lineLot.toString() != name) {
            ++skipped;
            continue;
        }
        const QDateTime at = QDateTime::fromString(line.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        insert.addBindValue(name);
        // Converted to UTC to match the rows written by finishBoard(), because times are compared
        // as text. A missing or unreadable time becomes the time of the import.
        insert.addBindValue(at.isValid() ? at.toUTC().toString(Qt::ISODateWithMs) : now());
        insert.addBindValue(line.value(QStringLiteral("station")).toString(QStringLiteral("imported")));
        // A line of a file has no host: an empty one, not a missing one.
        insert.addBindValue(line.value(QStringLiteral("host")).toString(QLatin1String("")));
        insert.addBindValue(line.value(QStringLiteral("port")).toString());
        insert.addBindValue(line.value(QStringLiteral("result")).toString(QStringLiteral("failed")));
        insert.addBindValue(line.value(QStringLiteral("serial")).isDouble()
                                ? QVariant(qint64(line.value(QStringLiteral("serial")).toDouble()))
                                : QVariant(QVariant::LongLong));
        insert.addBindValue(line.value(QStringLiteral("chipId")).isString() ? QVariant(line.value(QStringLiteral("chipId")).toString())
                                                                             : QVariant(QVariant::String));
        // The whole line is kept as its record, so fields that have no column here are not lost.
        insert.addBindValue(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
        if (!insert.exec())
            return failed(insert);
        ++rows;
    }
    return commit(error);
}

// Tells whether a board with this barcode has already passed in the lot; a board found already
// programmed counts as passed. passed is written only when the query works, so it has no meaning
// after false.
bool LineDatabase::barcodePassed(const QString &lot, const QString &barcode, bool &passed, QString &error)
{
    const auto ask = [&](QSqlError &failed) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT COUNT(*) FROM boards WHERE lot = ? AND barcode = ? AND result IN "
                                     "('ok', 'already programmed')"));
        query.addBindValue(lot);
        query.addBindValue(barcode);
        if (!query.exec() || !query.next()) {
            failed = query.lastError();
            return false;
        }
        passed = query.value(0).toLongLong() > 0;
        return true;
    };
    QSqlError failed;
    // A lost PostgreSQL connection gets one new attempt. The query only reads, so asking twice
    // changes nothing; on SQLite reconnect() returns false and the first error is reported.
    if (ask(failed) || (reconnect() && ask(failed)))
        return true;
    error = failure(failed);
    return false;
}
