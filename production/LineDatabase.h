#pragma once

#include "production/BoardSerial.h"

#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

// Where a line keeps its lots and records: a SQLite file on one PC, or a
// PostgreSQL server for a line of several PCs. Never a password: libpq reads
// its own password file (PGPASSFILE) and service file (PGSERVICEFILE).
struct DatabaseUrl {
    enum class Engine { Sqlite, Postgres };
    Engine engine = Engine::Sqlite;
    QString path;     // SQLite: the file
    QString host;     // PostgreSQL
    int port = 0;     // 0: libpq's default
    QString dbname;
    QString user;
    QString service;  // postgresql:service=NAME, from the service file
    QStringList options; // libpq keywords (sslmode=verify-full, …) as given

    // "line.db", "sqlite:line.db", "postgresql://host[:port]/db?sslmode=…",
    // "postgresql:service=NAME"; false with the reason.
    static bool parse(const QString &text, DatabaseUrl &url, QString &error);
    // As the user may read it in a message or a record.
    QString shown() const;
};

// A lot: its firmware (by the SHA-256 of its image) and how its serial
// numbers are written, bound when it is created.
struct LotRow {
    QString name;
    QString firmwareSha256;
    QString firmwareName;
    bool hasSerial = false;
    quint32 serialAddress = 0;
    QString serialFormat;
    quint64 serialStart = 0;
    quint64 serialEnd = 0; // 0: no end
    QString createdAt;
    QString closedAt; // empty while open
};

// The line's database: its schema (versioned; a tool refuses a schema newer
// than itself), its roles on PostgreSQL, and its lots.
class LineDatabase {
public:
    // The schema this tool writes and reads.
    static constexpr int kSchemaVersion = 2;
    // On PostgreSQL, `db init` makes these: the station may read lots and
    // add rows, never change or delete one; the owner owns everything.
    static constexpr const char *kStationRole = "vmisp_station";
    static constexpr const char *kOwnerRole = "vmisp_owner";

    LineDatabase();
    ~LineDatabase();
    LineDatabase(const LineDatabase &) = delete;
    LineDatabase &operator=(const LineDatabase &) = delete;

    // Connects; a SQLite file on a network filesystem is refused (several
    // PCs need PostgreSQL). Only `create` makes a SQLite file that is not
    // there (init does), so a mistyped name is never a new empty database.
    bool open(const DatabaseUrl &url, QString &error, bool create = false);
    // Creates the schema or brings an older one up to this tool's.
    bool init(QString &error);
    // The schema is this tool's (a line's stations check before any board).
    bool checkSchema(QString &error);

    bool createLot(const LotRow &lot, QString &error);
    bool closeLot(const QString &name, QString &error);
    // False with an error when there is no such lot.
    bool lot(const QString &name, LotRow &row, QString &error);
    bool lots(std::vector<LotRow> &rows, QString &error);

    // One board's serial number. Taken for the board (on PostgreSQL the
    // number's row stays locked by this connection until the board is
    // finished, so a station that dies gives it back with its connection;
    // on SQLite it is held under a lease of `station`); marked sent, and
    // committed so, before its block goes out (from then on it is used up,
    // whatever happens); finished with the board's row, in one transaction
    // that also gives back a number that was never sent.
    bool takeSerial(const LotRow &lot, const QString &station, quint64 &number, QString &error);
    bool markSerialSent(QString &error);
    // Every board gets one row, with or without a number. `record` is the
    // board's whole report line.
    struct BoardRow {
        QString lot, station, host, port, result, barcode, identity;
        int attempt = 1;
        QString record; // JSON
    };
    bool finishBoard(const BoardRow &row, QString &error);
    // A board stopped without its row: a number never sent goes back.
    void giveBack();

    // The rows asked for, oldest first.
    struct BoardFilter {
        QString lot, result, station, since; // empty: any
        bool bySerial = false;
        quint64 serial = 0;
    };
    struct BoardListing {
        qint64 id = 0;
        QString lot, at, station, host, port, result, barcode, identity;
        bool hasSerial = false;
        quint64 serial = 0;
        int attempt = 1;
    };
    bool boards(const BoardFilter &filter, std::vector<BoardListing> &rows, QString &error);
    // A lot's totals, per station and for the whole line. A board is a
    // serial number (every row of one number is that board's attempts); a
    // row without a number is a board of its own.
    struct StationSummary {
        QString station;
        int boards = 0, passed = 0, failed = 0, alreadyProgrammed = 0, firstPass = 0, retries = 0;
        QString first, last; // the first and the latest row's time
        double boardsPerHour = -1; // -1 until enough boards to mean something
        // The line only: numbers sent whose board never got its row (its
        // station was killed on the way). Used up, never issued again.
        int lost = 0;
    };
    bool summary(const QString &lot, std::vector<StationSummary> &stations, StationSummary &line, QString &error);
    // A lot run on files brought in, once, into a new lot: its report lines
    // (those of another lot are left out, counted in `skipped`) as rows, and
    // from its counter file every number below `next` that was not given
    // back as used up. Refused for a lot that already has rows or numbers.
    struct Import {
        std::vector<QJsonObject> lines;
        bool counter = false;
        quint64 next = 0;
        QList<quint64> free;
    };
    bool importLot(const QString &lot, const Import &in, int &rows, int &skipped, int &used, QString &error);
    // A board of this barcode passed in the lot already (ok or already programmed).
    bool barcodePassed(const QString &lot, const QString &barcode, bool &passed, QString &error);
    // Boards per hour are given from this many boards on.
    static constexpr int kBoardsForRate = 10;
    // How long a SQLite hold lasts without its station (a board takes far less).
    static constexpr int kLeaseSeconds = 600;

    const DatabaseUrl &url() const { return where; }

private:
    bool pg() const { return where.engine == DatabaseUrl::Engine::Postgres; }
    bool begin(QString &error);
    bool commit(QString &error);
    // PostgreSQL: the lot's next number as a free row, from a connection of its own.
    bool extendSerials(const LotRow &lot, bool &added, QString &error);
    bool freeHeld(QSqlError &error);
    bool reconnect();
    // "数据库…：" and what the engine said.
    QString failure(const QSqlError &error) const;

    int schemaVersion(QString &error);
    bool exec(const QString &sql, QString &error);
    bool createRoles(QString &error);

    DatabaseUrl where;
    QString connection;
    QSqlDatabase db;
    QSqlDatabase counter; // PostgreSQL: short transactions beside a board's hold
    // The number of the board in hand.
    struct Held {
        bool active = false;
        bool sent = false;
        QString lot, holder, station;
        quint64 number = 0;
    } held;
};

// A folder on NFS or SMB/CIFS (a UNC path on Windows): file locks and
// appended writes there depend on the server.
bool onNetworkFilesystem(const QString &path);
// The filesystem type statfs() gives is one of those (for its test).
bool isNetworkFilesystemType(qint64 type);

// A lot's numbers from the line's database, for BoardSerial. A board's
// number is settled with its row (LineDatabase::finishBoard), which also
// gives back a number never sent; so settle() leaves it to the row.
class LineSerials : public SerialSource {
public:
    LineSerials(LineDatabase &db, const LotRow &lot, const QString &station) : db(db), lot(lot), station(station) {}
    bool take(quint64 largest, quint64 &number, QString &error) override;
    bool markSent(QString &error) override { return db.markSerialSent(error); }
    bool settle(QString &) override { return true; }

private:
    LineDatabase &db;
    LotRow lot;
    QString station;
};
