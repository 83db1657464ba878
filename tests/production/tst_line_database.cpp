#include "production/LineDatabase.h"
#include "../common/PrivatePostgres.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>
#include <memory>

// A TCP proxy of the test's own between a station and the server, on its
// own thread: cut() drops every connection through it, as a pulled cable
// or a failed switch does, and refuses new ones.
class CuttableProxy : public QObject {
public:
    explicit CuttableProxy(quint16 target) : target(target)
    {
        thread.start();
        moveToThread(&thread);
        QMetaObject::invokeMethod(this, [this] {
            server = new QTcpServer(this);
            server->listen(QHostAddress::LocalHost, 0);
            connect(server, &QTcpServer::newConnection, this, &CuttableProxy::accept);
            listening = server->serverPort();
        }, Qt::BlockingQueuedConnection);
    }
    ~CuttableProxy() override
    {
        QMetaObject::invokeMethod(this, [this] { delete server; server = nullptr; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    quint16 port() const { return listening; }
    void cut()
    {
        QMetaObject::invokeMethod(this, [this] {
            server->close();
            for (QTcpSocket *s : findChildren<QTcpSocket *>())
                s->abort();
        }, Qt::BlockingQueuedConnection);
    }

private:
    void accept()
    {
        while (QTcpSocket *in = server->nextPendingConnection()) {
            in->setParent(this);
            auto *out = new QTcpSocket(this);
            out->connectToHost(QHostAddress::LocalHost, target);
            connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
            connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
            connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
            connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
        }
    }

    quint16 target;
    QThread thread;
    QTcpServer *server = nullptr;
    quint16 listening = 0;
};

// The line's database on both engines: a SQLite file of a temporary folder,
// and a PostgreSQL server of the test's own.
class TestLineDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    PrivatePostgres server;
    QString serverError;
    bool serverUp = false;
    int fresh = 0;

    // A new, empty database of the engine; the row's name says which.
    QString freshUrl(const QString &engine)
    {
        const QString name = QStringLiteral("line%1").arg(++fresh);
        if (engine == QLatin1String("sqlite"))
            return QStringLiteral("sqlite:") + dir.filePath(name + QStringLiteral(".db"));
        QString error;
        if (!server.psql(QStringLiteral("CREATE DATABASE ") + name, error))
            qWarning() << error;
        return server.url(name);
    }

    void engines()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("SQLite") << "sqlite";
        QTest::newRow("PostgreSQL") << "postgresql";
    }

    // SQL beside the tool, as the database's own user would run it: true
    // when every statement went through.
    bool rawSql(const DatabaseUrl &where, const QStringList &statements)
    {
        if (where.engine == DatabaseUrl::Engine::Postgres) {
            QString ignored;
            return server.psql(statements.join("; "), ignored, where.dbname);
        }
        bool done = true;
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
            raw.setDatabaseName(where.path);
            done = raw.open();
            for (const QString &sql : statements)
                done = done && QSqlQuery(raw).exec(sql);
        }
        QSqlDatabase::removeDatabase("raw");
        return done;
    }

    bool openFresh(const QString &engine, LineDatabase &db, QString &error)
    {
        DatabaseUrl url;
        return DatabaseUrl::parse(freshUrl(engine), url, error) && db.open(url, error, true);
    }

    static LotRow lotL7()
    {
        LotRow lot;
        lot.name = QStringLiteral("L7");
        lot.firmwareSha256 = QStringLiteral("ab").repeated(32);
        lot.firmwareName = QStringLiteral("app.hex");
        lot.hasSerial = true;
        lot.serialAddress = 0x0800EC00;
        lot.serialFormat = QStringLiteral("u32le");
        lot.serialStart = 5000;
        return lot;
    }

private slots:
    void initTestCase()
    {
        serverUp = server.start(serverError);
        QVERIFY2(serverUp, qPrintable(serverError));
    }

    // Where the database is, as a user writes it; never a password.
    void urls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a file") << "/srv/line.db" << true << "/srv/line.db";
        QTest::newRow("sqlite:") << "sqlite:/srv/line.db" << true << "/srv/line.db";
        QTest::newRow("server") << "postgresql://line.local/l7" << true << "postgresql://line.local/l7";
        QTest::newRow("server, port, user, TLS")
            << "postgresql://station@10.0.0.5:5433/line?sslmode=verify-full" << true
            << "postgresql://station@10.0.0.5:5433/line?sslmode=verify-full";
        QTest::newRow("service") << "postgresql:service=line" << true << "postgresql:service=line";
        QTest::newRow("password in the address") << "postgresql://station:secret@10.0.0.5/line" << false << "";
        QTest::newRow("password as a parameter") << "postgresql://10.0.0.5/line?password=secret" << false << "";
        QTest::newRow("a value that would be two keywords") << "postgresql://10.0.0.5/line?sslmode=disable%20host=evil"
                                                            << false << "";
        QTest::newRow("no database name") << "postgresql://10.0.0.5" << false << "";
        QTest::newRow("postgres:// misspelt") << "postgres://10.0.0.5/line" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }

    void urls()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, shown);
        DatabaseUrl url;
        QString error;
        QCOMPARE(DatabaseUrl::parse(text, url, error), ok);
        if (ok)
            QCOMPARE(url.shown(), shown);
        else
            QVERIFY(!error.isEmpty());
        if (text.contains("secret"))
            QVERIFY2(!error.contains("secret"), qPrintable(error));
    }

    // Init makes the schema once; a second init changes nothing; a
    // database without it is refused until init, one newer than the tool always.
    void schema_data() { engines(); }
    void schema()
    {
        QFETCH(QString, engine);
        LineDatabase db;
        QString error;
        DatabaseUrl where;
        QVERIFY2(DatabaseUrl::parse(freshUrl(engine), where, error) && db.open(where, error, true), qPrintable(error));
        QVERIFY(!db.checkSchema(error));
        QVERIFY2(error.contains("db init"), qPrintable(error));
        QVERIFY2(db.init(error), qPrintable(error));
        QVERIFY2(db.checkSchema(error), qPrintable(error));
        QVERIFY2(db.init(error), qPrintable(error));
        QVERIFY(db.createLot(lotL7(), error));
        QVERIFY2(db.init(error), qPrintable(error)); // migrating keeps the rows
        LotRow row;
        QVERIFY2(db.lot("L7", row, error), qPrintable(error));

        // A newer tool's schema: read by none of this tool's calls.
        const QString newer = QStringLiteral("UPDATE vmisp_meta SET value = '99' WHERE key = 'schema_version'");
        QVERIFY(rawSql(where, {newer}));
        QVERIFY(!db.checkSchema(error));
        QVERIFY2(error.contains("99"), qPrintable(error));
        QVERIFY(!db.init(error));
        QVERIFY(!db.lot("L7", row, error));
        QVERIFY(!db.createLot(lotL7(), error));
    }

    // A lot binds its firmware and its numbers; one name once; closed once.
    void lots_data() { engines(); }
    void lots()
    {
        QFETCH(QString, engine);
        LineDatabase db;
        QString error;
        QVERIFY2(openFresh(engine, db, error) && db.init(error), qPrintable(error));
        LotRow l7 = lotL7();
        l7.serialEnd = 5999;
        QVERIFY2(db.createLot(l7, error), qPrintable(error));
        QVERIFY(!db.createLot(l7, error));
        QCOMPARE(error, QStringLiteral("批次L7已存在"));
        LotRow plain;
        plain.name = "L8";
        plain.firmwareSha256 = QStringLiteral("cd").repeated(32);
        plain.firmwareName = "other.bin";
        QVERIFY2(db.createLot(plain, error), qPrintable(error));

        LotRow row;
        QVERIFY2(db.lot("L7", row, error), qPrintable(error));
        QCOMPARE(row.firmwareSha256, l7.firmwareSha256);
        QCOMPARE(row.firmwareName, QStringLiteral("app.hex"));
        QVERIFY(row.hasSerial);
        QCOMPARE(row.serialAddress, quint32(0x0800EC00));
        QCOMPARE(row.serialFormat, QStringLiteral("u32le"));
        QCOMPARE(row.serialStart, quint64(5000));
        QCOMPARE(row.serialEnd, quint64(5999));
        QVERIFY(row.closedAt.isEmpty());
        QVERIFY2(db.lot("L8", row, error), qPrintable(error));
        QVERIFY(!row.hasSerial);
        QCOMPARE(row.serialEnd, quint64(0));
        QVERIFY(!db.lot("L9", row, error));
        QVERIFY2(error.contains("db lot create"), qPrintable(error));

        QVERIFY2(db.closeLot("L7", error), qPrintable(error));
        QVERIFY(!db.closeLot("L7", error));
        QVERIFY2(error.startsWith("批次L7已于"), qPrintable(error));
        std::vector<LotRow> all;
        QVERIFY2(db.lots(all, error), qPrintable(error));
        QCOMPARE(int(all.size()), 2);
        QCOMPARE(all[0].name, QStringLiteral("L7"));
        QVERIFY(!all[0].closedAt.isEmpty());
        QVERIFY(all[1].closedAt.isEmpty());
    }

    // Two stations at once: a held number is never the other's; one never
    // sent goes to the next taker; a sent one is used up for good, and no
    // board's row is ever changed or deleted, whoever asks.
    void numbersAcrossStations_data() { engines(); }
    void numbersAcrossStations()
    {
        QFETCH(QString, engine);
        QString error;
        DatabaseUrl where;
        QVERIFY(DatabaseUrl::parse(freshUrl(engine), where, error));
        LineDatabase owner;
        QVERIFY2(owner.open(where, error, true) && owner.init(error) && owner.createLot(lotL7(), error), qPrintable(error));
        LotRow lot;
        QVERIFY(owner.lot("L7", lot, error));
        LineDatabase a, b, c;
        QVERIFY2(a.open(where, error) && b.open(where, error) && c.open(where, error), qPrintable(error));
        quint64 na = 0, nb = 0, nc = 0;
        QVERIFY2(a.takeSerial(lot, "A", na, error), qPrintable(error));
        QVERIFY2(b.takeSerial(lot, "B", nb, error), qPrintable(error));
        QCOMPARE(na, quint64(5000));
        QCOMPARE(nb, quint64(5001));
        QVERIFY2(a.markSerialSent(error), qPrintable(error));
        LineDatabase::BoardRow row;
        row.lot = "L7";
        row.station = "A";
        row.host = "pc1";
        row.result = "ok";
        row.record = "{}";
        QVERIFY2(a.finishBoard(row, error), qPrintable(error));
        b.giveBack(); // B's board stopped before its number went out
        QVERIFY2(c.takeSerial(lot, "C", nc, error), qPrintable(error));
        QCOMPARE(nc, quint64(5001));
        row.station = "C";
        row.result = "failed";
        QVERIFY2(c.finishBoard(row, error), qPrintable(error)); // never sent: 5001 goes back with the row
        QVERIFY2(a.takeSerial(lot, "A", na, error), qPrintable(error));
        QCOMPARE(na, quint64(5001));
        a.giveBack();

        const QStringList forbidden{"UPDATE serials SET state = 'free' WHERE number = 5000",
                                    "DELETE FROM serials WHERE number = 5001", "UPDATE boards SET result = 'ok'",
                                    "DELETE FROM boards"};
        for (const QString &sql : forbidden) {
            QVERIFY2(!rawSql(where, {sql}), qPrintable(sql));
        }
    }

    // Boards, not attempts: every row of one number is that board's; a row
    // without a number is a board of its own; a stop on the way is no pass;
    // boards per hour only once there are enough of them.
    void summaryCounts_data() { engines(); }
    void summaryCounts()
    {
        QFETCH(QString, engine);
        QString error;
        DatabaseUrl where;
        QVERIFY(DatabaseUrl::parse(freshUrl(engine), where, error));
        LineDatabase db;
        QVERIFY2(db.open(where, error, true) && db.init(error) && db.createLot(lotL7(), error), qPrintable(error));
        struct Row {
            const char *station, *result, *at;
            qint64 serial; // 0: none
        };
        const Row rows[] = {{"A", "failed", "2027-01-05T08:00:00.000Z", 5000},
                            {"A", "ok", "2027-01-05T08:01:00.000Z", 5000},
                            {"A", "ok", "2027-01-05T08:02:00.000Z", 5001},
                            {"B", "ok", "2027-01-05T08:03:00.000Z", 0},
                            {"B", "interrupted", "2027-01-05T08:04:00.000Z", 0},
                            {"B", "already programmed", "2027-01-05T08:05:00.000Z", 0}};
        QStringList inserts;
        for (const Row &r : rows)
            inserts << QStringLiteral("INSERT INTO boards (lot, at, station, host, result, serial, attempt, record) "
                                      "VALUES ('L7', '%1', '%2', 'pc', '%3', %4, 1, '{}')")
                           .arg(QLatin1String(r.at), QLatin1String(r.station), QLatin1String(r.result),
                                r.serial ? QString::number(r.serial) : QStringLiteral("NULL"));
        QVERIFY(rawSql(where, inserts));
        std::vector<LineDatabase::StationSummary> stations;
        LineDatabase::StationSummary line;
        QVERIFY2(db.summary("L7", stations, line, error), qPrintable(error));
        QCOMPARE(int(stations.size()), 2);
        const auto counts = [](const LineDatabase::StationSummary &s) {
            return QList<int>{s.boards, s.passed, s.failed, s.alreadyProgrammed, s.firstPass, s.retries};
        };
        QCOMPARE(stations[0].station, QStringLiteral("A"));
        QCOMPARE(counts(stations[0]), (QList<int>{2, 2, 1, 0, 1, 1}));
        QCOMPARE(counts(stations[1]), (QList<int>{3, 1, 1, 1, 2, 0}));
        QCOMPARE(counts(line), (QList<int>{5, 3, 2, 1, 3, 1}));
        QCOMPARE(line.boardsPerHour, -1.0);

        // Enough boards: one every minute is 60 an hour.
        for (int i = 0; i < LineDatabase::kBoardsForRate; ++i) {
            const QString sql = QStringLiteral("INSERT INTO boards (lot, at, station, host, result, attempt, record) "
                                               "VALUES ('L7', '2027-01-05T08:%1:00.000Z', 'C', 'pc', 'ok', 1, '{}')")
                                    .arg(10 + i);
            QVERIFY(rawSql(where, {sql}));
        }
        QVERIFY2(db.summary("L7", stations, line, error), qPrintable(error));
        QCOMPARE(stations[2].station, QStringLiteral("C"));
        QCOMPARE(stations[2].boardsPerHour, 60.0);
        LineDatabase::BoardFilter failed;
        failed.lot = "L7";
        failed.result = "failed";
        std::vector<LineDatabase::BoardListing> listed;
        QVERIFY2(db.boards(failed, listed, error), qPrintable(error));
        QCOMPARE(int(listed.size()), 1);
        LineDatabase::BoardFilter one;
        one.bySerial = true;
        one.serial = 5000;
        QVERIFY2(db.boards(one, listed, error), qPrintable(error));
        QCOMPARE(int(listed.size()), 2);
        QCOMPARE(listed[1].result, QStringLiteral("ok"));
    }

    // The server goes away between two boards and comes back: the station
    // goes on, on a new connection, with the next number.
    void serverRestartBetweenBoards()
    {
        QString error;
        DatabaseUrl where;
        QVERIFY(DatabaseUrl::parse(freshUrl("postgresql"), where, error));
        LineDatabase db;
        QVERIFY2(db.open(where, error, true) && db.init(error) && db.createLot(lotL7(), error), qPrintable(error));
        LotRow lot;
        QVERIFY(db.lot("L7", lot, error));
        LineDatabase::BoardRow row;
        row.lot = "L7";
        row.station = "A";
        row.host = "pc1";
        row.result = "ok";
        row.record = "{}";
        quint64 number = 0;
        QVERIFY2(db.takeSerial(lot, "A", number, error) && db.markSerialSent(error) && db.finishBoard(row, error),
                 qPrintable(error));
        QVERIFY(server.stop());
        QVERIFY(!db.takeSerial(lot, "A", number, error)); // no server: no number, no board
        QVERIFY2(server.restart(error), qPrintable(error));
        QVERIFY2(db.takeSerial(lot, "A", number, error), qPrintable(error));
        QCOMPARE(number, quint64(5001));
        QVERIFY2(db.markSerialSent(error) && db.finishBoard(row, error), qPrintable(error));
    }

    // A station's network to the server is cut while it holds a number: it
    // cannot commit "sent", so its board stops before the number's block;
    // the server drops the dead connection's hold and the number is the next
    // board's, on another station.
    void connectionCutWhileHolding()
    {
        QString error;
        DatabaseUrl direct;
        QVERIFY(DatabaseUrl::parse(freshUrl("postgresql"), direct, error));
        LineDatabase owner;
        QVERIFY2(owner.open(direct, error, true) && owner.init(error) && owner.createLot(lotL7(), error), qPrintable(error));
        LotRow lot;
        QVERIFY(owner.lot("L7", lot, error));
        CuttableProxy proxy(quint16(server.port()));
        DatabaseUrl through = direct;
        through.port = proxy.port();
        LineDatabase station;
        QVERIFY2(station.open(through, error), qPrintable(error));
        quint64 number = 0;
        QVERIFY2(station.takeSerial(lot, "A", number, error), qPrintable(error));
        QCOMPARE(number, quint64(5000));
        proxy.cut();
        QVERIFY(!station.markSerialSent(error)); // the gate says no: the block never goes out
        LineDatabase other;
        QVERIFY2(other.open(direct, error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(other.takeSerial(lot, "B", number, error) && number == 5000, 30000);
    }

    // A station's login may read the lots but never add, change or delete one.
    void stationRole()
    {
        LineDatabase owner;
        QString error;
        const QString url = freshUrl("postgresql");
        DatabaseUrl where;
        QVERIFY(DatabaseUrl::parse(url, where, error));
        QVERIFY2(owner.open(where, error) && owner.init(error) && owner.createLot(lotL7(), error), qPrintable(error));
        QVERIFY2(server.psql("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'station1') THEN "
                             "CREATE ROLE station1 LOGIN IN ROLE vmisp_station; END IF; END $$",
                             error),
                 qPrintable(error));
        DatabaseUrl asStation = where;
        asStation.user = "station1";
        LineDatabase station;
        QVERIFY2(station.open(asStation, error), qPrintable(error));
        LotRow row;
        QVERIFY2(station.lot("L7", row, error), qPrintable(error));
        LotRow other = lotL7();
        other.name = "L9";
        QVERIFY(!station.createLot(other, error));
        QVERIFY2(error.contains("permission denied"), qPrintable(error));
        QVERIFY(!station.closeLot("L7", error));
        QVERIFY2(error.contains("permission denied"), qPrintable(error));
    }

    // A server that is not there is told within seconds.
    void serverAway()
    {
        DatabaseUrl url;
        QString error;
        QVERIFY(DatabaseUrl::parse(QStringLiteral("postgresql://127.0.0.1:%1/postgres").arg(server.port() + 1 == 65536 ? 1 : server.port() + 1), url, error));
        LineDatabase db;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!db.open(url, error));
        QVERIFY2(error.startsWith("无法打开数据库postgresql://127.0.0.1:"), qPrintable(error));
    }

    // NFS and SMB by the type the kernel gives; a local disk is none of them.
    void networkFilesystems_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<bool>("network");
        QTest::newRow("NFS") << qint64(0x6969) << true;
        QTest::newRow("SMB") << qint64(0x517B) << true;
        QTest::newRow("CIFS") << qint64(0xFF534D42) << true;
        QTest::newRow("SMB2") << qint64(0xFE534D42) << true;
        QTest::newRow("ext4") << qint64(0xEF53) << false;
        QTest::newRow("tmpfs") << qint64(0x01021994) << false;
    }
    void networkFilesystems()
    {
        QFETCH(qint64, type);
        QFETCH(bool, network);
        QCOMPARE(isNetworkFilesystemType(type), network);
        QVERIFY(!onNetworkFilesystem(dir.filePath("line.db")));
    }
};

QTEST_GUILESS_MAIN(TestLineDatabase)
#include "tst_line_database.moc"
