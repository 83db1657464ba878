#include "production/LineDatabase.h"
#include "base/Tr.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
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
    return Tr::tr("数据库地址中不能有密码：密码请放在libpq的密码文件中（PGPASSFILE），或用服务文件（PGSERVICEFILE）");
}

QString sqlError(const QSqlError &error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed();
}

// Every change of the schema, in order: entry i brings version i to i + 1.
// A station never runs these; `db init` does, in one transaction.
QStringList migration(int from, DatabaseUrl::Engine engine)
{
    const bool pg = engine == DatabaseUrl::Engine::Postgres;
    const QString bigint = pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    switch (from) {
    case 0:
        return {QStringLiteral("CREATE TABLE vmisp_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
                QStringLiteral("CREATE TABLE lots (name TEXT PRIMARY KEY, firmware_sha256 TEXT NOT NULL, "
                               "firmware_name TEXT NOT NULL, serial_address %1, serial_format TEXT, "
                               "serial_start %1, serial_end %1, created_at TEXT NOT NULL, closed_at TEXT)")
                    .arg(bigint)};
    default: return {};
    }
}

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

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
        url.port = parsed.port(0);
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
    switch (quint32(type)) {
    case 0x6969u:     // NFS
    case 0x517Bu:     // SMB
    case 0xFF534D42u: // CIFS
    case 0xFE534D42u: // SMB2
        return true;
    default: return false;
    }
}

LineDatabase::LineDatabase() : connection(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

LineDatabase::~LineDatabase()
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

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
    error = Tr::tr("数据库%1：%2").arg(where.shown(), sqlError(query.lastError()));
    return false;
}

// 0 for a database without the schema; -1 (with the error) when it cannot be read.
int LineDatabase::schemaVersion(QString &error)
{
    if (!db.tables().contains(QStringLiteral("vmisp_meta")))
        return 0;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT value FROM vmisp_meta WHERE key = 'schema_version'")) || !query.next()) {
        error = Tr::tr("数据库%1：读不到表结构版本：%2").arg(where.shown(), sqlError(query.lastError()));
        return -1;
    }
    bool ok = false;
    const int version = query.value(0).toString().toInt(&ok);
    if (!ok || version < 1) {
        error = Tr::tr("数据库%1：表结构版本“%2”无效").arg(where.shown(), query.value(0).toString());
        return -1;
    }
    return version;
}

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

bool LineDatabase::init(QString &error)
{
    const int version = schemaVersion(error);
    if (version < 0)
        return false;
    if (version > kSchemaVersion)
        return checkSchema(error);
    if (!db.transaction()) {
        error = Tr::tr("数据库%1：%2").arg(where.shown(), sqlError(db.lastError()));
        return false;
    }
    const auto fail = [this] {
        db.rollback();
        return false;
    };
    for (int from = version; from < kSchemaVersion; ++from) {
        for (const QString &sql : migration(from, where.engine)) {
            if (!exec(sql, error))
                return fail();
        }
    }
    const QString stamp = version == 0 ? QStringLiteral("INSERT INTO vmisp_meta (key, value) VALUES ('schema_version', '%1')")
                                       : QStringLiteral("UPDATE vmisp_meta SET value = '%1' WHERE key = 'schema_version'");
    if (!exec(stamp.arg(kSchemaVersion), error))
        return fail();
    if (where.engine == DatabaseUrl::Engine::Postgres && !createRoles(error))
        return fail();
    if (!db.commit()) {
        error = Tr::tr("数据库%1：%2").arg(where.shown(), sqlError(db.lastError()));
        return fail();
    }
    return true;
}

// The owner owns the tables; a station may read lots and the schema, and
// will add rows, never change or delete one. Login roles are made members.
bool LineDatabase::createRoles(QString &error)
{
    for (const char *role : {kOwnerRole, kStationRole}) {
        const QString sql = QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') "
                                           "THEN CREATE ROLE %1 NOLOGIN; END IF; END $$")
                                .arg(QLatin1String(role));
        if (!exec(sql, error))
            return false;
    }
    const QStringList grants{
        QStringLiteral("ALTER TABLE vmisp_meta OWNER TO %1").arg(QLatin1String(kOwnerRole)),
        QStringLiteral("ALTER TABLE lots OWNER TO %1").arg(QLatin1String(kOwnerRole)),
        QStringLiteral("REVOKE ALL ON vmisp_meta, lots FROM PUBLIC"),
        QStringLiteral("GRANT SELECT ON vmisp_meta, lots TO %1").arg(QLatin1String(kStationRole)),
    };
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
                                 "serial_start, serial_end, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(lot.name);
    query.addBindValue(lot.firmwareSha256);
    query.addBindValue(lot.firmwareName);
    query.addBindValue(lot.hasSerial ? QVariant(qint64(lot.serialAddress)) : QVariant(QVariant::LongLong));
    query.addBindValue(lot.hasSerial ? QVariant(lot.serialFormat) : QVariant(QVariant::String));
    query.addBindValue(lot.hasSerial ? QVariant(qint64(lot.serialStart)) : QVariant(QVariant::LongLong));
    query.addBindValue(lot.hasSerial && lot.serialEnd ? QVariant(qint64(lot.serialEnd)) : QVariant(QVariant::LongLong));
    query.addBindValue(now());
    if (query.exec())
        return true;
    LotRow existing;
    QString ignored;
    error = this->lot(lot.name, existing, ignored) ? Tr::tr("批次%1已存在").arg(lot.name)
                                             : Tr::tr("数据库%1：%2").arg(where.shown(), sqlError(query.lastError()));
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
    query.prepare(QStringLiteral("UPDATE lots SET closed_at = ? WHERE name = ? AND closed_at IS NULL"));
    query.addBindValue(now());
    query.addBindValue(name);
    if (!query.exec()) {
        error = Tr::tr("数据库%1：%2").arg(where.shown(), sqlError(query.lastError()));
        return false;
    }
    return true;
}

namespace {

LotRow lotOf(const QSqlQuery &q)
{
    LotRow row;
    row.name = q.value(0).toString();
    row.firmwareSha256 = q.value(1).toString();
    row.firmwareName = q.value(2).toString();
    row.hasSerial = !q.value(3).isNull();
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
        error = Tr::tr("数据库%1：%2").arg(where.shown(), sqlError(query.lastError()));
        return false;
    }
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
        error = Tr::tr("数据库%1：%2").arg(where.shown(), sqlError(query.lastError()));
        return false;
    }
    rows.clear();
    while (query.next())
        rows.push_back(lotOf(query));
    return true;
}
