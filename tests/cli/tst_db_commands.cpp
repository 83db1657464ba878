#include "ProcessRun.h"
#include "../common/PrivatePostgres.h"
#include "sim/PtyAdapter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QHostInfo>
#include <QtTest>
#include <csignal>

// vmisp-cli db: the line's database made, its lots created, listed and
// closed, on SQLite and on a PostgreSQL server of the test's own; what was
// typed wrong is refused before the database is touched. And write --db
// --lot: the lot's firmware only, its numbers from the database, each board
// one row.
class TestDbCommands : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    PrivatePostgres server;
    int fresh = 0;

    Run cli(const QStringList &args, const QProcessEnvironment &extra = {}, const QString &folder = {})
    {
        QProcessEnvironment env = extra;
        if (!env.contains("VMISP_DB"))
            env.insert("VMISP_DB", QString());
        return runProcess(QStringLiteral(VMISP_CLI_BINARY), args, dir.path(), env, folder.isEmpty() ? dir.path() : folder);
    }

    QString freshUrl(const QString &engine)
    {
        const QString name = QStringLiteral("line%1").arg(++fresh);
        if (engine == QLatin1String("sqlite"))
            return dir.filePath(name + QStringLiteral(".db"));
        QString error;
        if (!server.psql(QStringLiteral("CREATE DATABASE ") + name, error))
            qWarning() << error;
        return server.url(name);
    }

    static void engines()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("SQLite") << "sqlite";
        QTest::newRow("PostgreSQL") << "postgresql";
    }

    static QString firmware() { return QStringLiteral(DEMO_DIR "/blink.hex"); }

    // A lot on a database, ready for boards: L7 with numbers from 5000 at
    // 0x0800EC00, and a station login on PostgreSQL, as a line would use it.
    QString lineWithLot(const QString &engine, QString &stationDb)
    {
        const QString db = freshUrl(engine);
        if (cli({"db", "init", "--db", db}).exitCode != 0
            || cli({"db", "lot", "create", "L7", "--firmware", firmware(), "--serial", "0x0800EC00", "--serial-start",
                    "5000", "--db", db})
                       .exitCode != 0)
            return {};
        stationDb = db;
        if (engine == QLatin1String("postgresql")) {
            QString error;
            server.psql("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'station1') THEN "
                        "CREATE ROLE station1 LOGIN IN ROLE vmisp_station; END IF; END $$",
                        error);
            stationDb.replace("postgresql://vmisp@", "postgresql://station1@");
        }
        return db;
    }

    static quint32 serialOn(PtyAdapter &chip)
    {
        return chip.withChip([](VirtualChip &c) {
            const uint8_t *at = c.flash().data() + 0xEC00;
            return quint32(at[0]) | quint32(at[1]) << 8 | quint32(at[2]) << 16 | quint32(at[3]) << 24;
        });
    }
    static void newBoard(PtyAdapter &chip)
    {
        chip.withChip([](VirtualChip &c) { std::fill(c.flash().begin(), c.flash().end(), uint8_t(0xFF)); return 0; });
    }

    // The lot's rows as "station result serial; …", read from the database
    // itself, beside the tool.
    QString boardRows(const QString &db)
    {
        QStringList out;
        {
            const bool pg = db.startsWith("postgresql://");
            QSqlDatabase raw = QSqlDatabase::addDatabase(pg ? "QPSQL" : "QSQLITE", "rows");
            if (pg) {
                raw.setHostName("127.0.0.1");
                raw.setPort(server.port());
                raw.setUserName("vmisp");
            }
            raw.setDatabaseName(pg ? db.section('/', -1) : db);
            if (raw.open()) {
                QSqlQuery q(raw);
                q.exec("SELECT station, result, serial FROM boards ORDER BY id");
                while (q.next())
                    out << q.value(0).toString() + " " + q.value(1).toString() + " "
                               + (q.value(2).isNull() ? QStringLiteral("-") : q.value(2).toString());
            }
        }
        QSqlDatabase::removeDatabase("rows");
        return out.join("; ");
    }

    // The CLI with `input` on its standard input.
    Run cliWithInput(const QStringList &args, const QByteArray &input)
    {
        QProcess p;
        p.setProcessEnvironment(testEnvironment(dir.path()));
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(VMISP_CLI_BINARY), args);
        p.write(input);
        p.closeWriteChannel();
        Run r;
        if (!p.waitForFinished(60000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(error), qPrintable(error));
    }

    // A line's first steps: init, a lot with its numbers, one without, the
    // list in its three forms, a close.
    void lotLifecycle_data() { engines(); }
    void lotLifecycle()
    {
        QFETCH(QString, engine);
        const QString db = freshUrl(engine);
        Run r = cli({"db", "lots", "--db", db});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("db init"), qPrintable(r.err));
        // Only init makes a database: a mistyped file name is not a new one.
        if (engine == QLatin1String("sqlite"))
            QVERIFY(!QFile::exists(db));
        r = cli({"db", "init", "--db", db});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains("表结构版本2"), qPrintable(r.err));
        r = cli({"db", "lot", "create", "L7", "--firmware", firmware(), "--serial", "0x0800EC00", "--serial-format",
                 "ascii:6", "--serial-start", "5000", "--serial-end", "5999", "--db", db});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = cli({"db", "lot", "create", "L7", "--firmware", firmware(), "--db", db});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err.trimmed(), QStringLiteral("vmisp-cli: 批次L7已存在"));
        QCOMPARE(cli({"db", "lot", "create", "L8", "--firmware", firmware(), "--db", db}).exitCode, 0);

        r = cli({"db", "lots", "--json", "--db", db});
        QCOMPARE(r.exitCode, 0);
        const QJsonArray lots = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(lots.size(), 2);
        const QJsonObject l7 = lots[0].toObject();
        QCOMPARE(l7["lot"].toString(), QStringLiteral("L7"));
        QCOMPARE(l7["firmware"].toString(), QStringLiteral("blink.hex"));
        QCOMPARE(l7["sha256"].toString().size(), 64);
        QCOMPARE(l7["serial"].toString(), QStringLiteral("0x0800ec00"));
        QCOMPARE(l7["serialFormat"].toString(), QStringLiteral("ascii:6"));
        QCOMPARE(l7["serialStart"].toInt(), 5000);
        QCOMPARE(l7["serialEnd"].toInt(), 5999);
        QVERIFY(l7["closed"].isNull());
        QVERIFY(!lots[1].toObject().contains("serial"));

        r = cli({"db", "lots", "--db", db});
        QStringList lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("lot\tfirmware\tsha256\tserial\tformat\tstart\tend\tcreated\tclosed"));
        QVERIFY2(lines[1].startsWith("L7\tblink.hex\t"), qPrintable(lines[1]));
        QVERIFY2(lines[2].contains("\t-\t-\t-\t-\t"), qPrintable(lines[2]));
        r = cli({"db", "lots", "--csv", "--db", db});
        QVERIFY2(r.out.split('\n').value(1).startsWith("L7,blink.hex,"), qPrintable(r.out));

        QCOMPARE(cli({"db", "lot", "close", "L7", "--db", db}).exitCode, 0);
        r = cli({"db", "lot", "close", "L7", "--db", db});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("批次L7已于"), qPrintable(r.err));
        r = cli({"db", "lot", "close", "L9", "--db", db});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("没有批次L9"), qPrintable(r.err));
        r = cli({"db", "lots", "--json", "--db", db});
        QVERIFY(!QJsonDocument::fromJson(r.out.toUtf8()).array()[0].toObject()["closed"].isNull());
    }

    // What was typed wrong: exit 2, and the database is never created.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString fw = firmware();
        QTest::newRow("no database") << QStringList{"db", "lots"} << "db需要--db URL";
        QTest::newRow("a password in the address")
            << QStringList{"db", "init", "--db", "postgresql://station:hunter2@127.0.0.1/line"} << "不能有密码";
        QTest::newRow("a password as a parameter")
            << QStringList{"db", "init", "--db", "postgresql://127.0.0.1/line?password=hunter2"} << "不能有密码";
        QTest::newRow("an unknown word") << QStringList{"db", "drop", "--db", "%1"} << "db的用法";
        QTest::newRow("a lot without its firmware") << QStringList{"db", "lot", "create", "L7", "--db", "%1"}
                                                    << "需要--firmware";
        QTest::newRow("not a firmware file") << QStringList{"db", "lot", "create", "L7", "--firmware", "notes.txt",
                                                            "--db", "%1"}
                                             << "notes.txt：可下载";
        QTest::newRow("a name with a space") << QStringList{"db", "lot", "create", "L 7", "--firmware", fw, "--db", "%1"}
                                             << "批次名L 7无效";
        QTest::newRow("numbers without an address")
            << QStringList{"db", "lot", "create", "L7", "--firmware", fw, "--serial-start", "5", "--db", "%1"}
            << "--serial-start需要--serial ADDR";
        QTest::newRow("an address without a start")
            << QStringList{"db", "lot", "create", "L7", "--firmware", fw, "--serial", "0x0800EC00", "--db", "%1"}
            << "需要--serial-start N";
        QTest::newRow("an end before the start")
            << QStringList{"db", "lot", "create", "L7", "--firmware", fw, "--serial", "0x0800EC00", "--serial-start",
                           "5000", "--serial-end", "4999", "--db", "%1"}
            << "--serial-end 4999";
        QTest::newRow("a bad format")
            << QStringList{"db", "lot", "create", "L7", "--firmware", fw, "--serial", "0x0800EC00", "--serial-format",
                           "u64", "--serial-start", "5000", "--db", "%1"}
            << "--serial-format u64";
        QTest::newRow("json and csv") << QStringList{"db", "lots", "--json", "--csv", "--db", "%1"} << "不能同时使用";
        QTest::newRow("boards without a lot") << QStringList{"db", "boards", "--db", "%1"} << "db boards需要--lot NAME";
        QTest::newRow("a board without its number") << QStringList{"db", "board", "--db", "%1"} << "db board需要--serial N";
        QTest::newRow("an unknown result") << QStringList{"db", "boards", "--lot", "L7", "--result", "passed", "--db", "%1"}
                                           << "--result passed";
        QTest::newRow("a time that is none") << QStringList{"db", "boards", "--lot", "L7", "--since", "yesterday", "--db", "%1"}
                                             << "--since yesterday";
    }

    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const QString db = dir.filePath(QStringLiteral("refused%1.db").arg(++fresh));
        for (QString &arg : args)
            arg.replace("%1", db);
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(!r.err.contains("hunter2"), qPrintable(r.err));
        QVERIFY(!QFile::exists(db));
    }

    // VMISP_DB, and vmisp.ini's db relative to the file's own folder.
    void databaseFromTheEnvironmentAndTheProject()
    {
        const QString db = dir.filePath("project/line.db");
        QVERIFY(QDir().mkpath(dir.filePath("project/src/deep")));
        QProcessEnvironment env;
        env.insert("VMISP_DB", db);
        QCOMPARE(cli({"db", "init"}, env).exitCode, 0);
        QVERIFY(QFile::exists(db));
        QFile ini(dir.filePath("project/vmisp.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("db = line.db\n");
        ini.close();
        QCOMPARE(cli({"db", "lot", "create", "L1", "--firmware", firmware()}, {}, dir.filePath("project/src/deep")).exitCode, 0);
        const Run r = cli({"db", "lots", "--csv", "--db", db});
        QVERIFY2(r.out.contains("\nL1,blink.hex,"), qPrintable(r.out));
    }

    // Three boards, one refused at its number's page (not blank): each gets
    // its row; the numbers sent are on the boards, the one never sent goes
    // to the next board; as a station's login on PostgreSQL.
    void boardsOfALot_data() { engines(); }
    void boardsOfALot()
    {
        QFETCH(QString, engine);
        QString stationDb;
        const QString db = lineWithLot(engine, stationDb);
        QVERIFY(!db.isEmpty());
        VirtualChip::Config config;
        config.model = "VM32C100";
        PtyAdapter chip(config, PtyAdapter::Options{});
        QVERIFY(chip.start());
        const QString port = QString::fromStdString(chip.portPath());
        const QString report = dir.filePath(QStringLiteral("boards%1.jsonl").arg(++fresh));
        const QStringList write{"-p", port, "-c", "VM32C100", "write", firmware(), "--verify", "--db", stationDb,
                                "--lot", "L7", "--station-name", "bench-1", "--report", report};
        Run r = cli(write);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(serialOn(chip), quint32(5000));
        // Not blank where the number goes: refused before that block, its number kept back.
        r = cli(write);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(serialOn(chip), quint32(5000));
        newBoard(chip);
        r = cli(write);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(serialOn(chip), quint32(5001));

        r = cli({"db", "lots", "--json", "--db", db});
        QCOMPARE(r.exitCode, 0);
        // The rows: every board once, the number only where it may be on the board.
        const QString rows = boardRows(db);
        QCOMPARE(rows, QStringLiteral("bench-1 ok 5000; bench-1 failed -; bench-1 ok 5001"));
        // The queries a line asks for.
        r = cli({"db", "boards", "--lot", "L7", "--json", "--db", db});
        const QJsonArray listed = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed[1].toObject()["result"].toString(), QStringLiteral("failed"));
        QVERIFY(listed[1].toObject()["serial"].isNull());
        QCOMPARE(listed[2].toObject()["station"].toString(), QStringLiteral("bench-1"));
        r = cli({"db", "boards", "--lot", "L7", "--result", "failed", "--csv", "--db", db});
        QCOMPARE(r.out.trimmed().split('\n').size(), 2);
        r = cli({"db", "board", "--serial", "5001", "--db", db});
        QCOMPARE(r.out.trimmed().split('\n').size(), 2);
        QVERIFY2(r.out.contains("\tok\t5001\t"), qPrintable(r.out));
        r = cli({"db", "summary", "--lot", "L7", "--json", "--db", db});
        const QJsonArray summary = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(summary.size(), 2); // the station, then the line
        const QJsonObject whole = summary[1].toObject();
        QVERIFY(whole["station"].isNull());
        QCOMPARE(whole["boards"].toInt(), 3);
        QCOMPARE(whole["passed"].toInt(), 2);
        QCOMPARE(whole["failed"].toInt(), 1);
        QVERIFY(whole["boardsPerHour"].isNull());
        // --report keeps working beside the database, with the station in it.
        QFile lines(report);
        QVERIFY(lines.open(QIODevice::ReadOnly));
        const QList<QByteArray> records = lines.readAll().trimmed().split('\n');
        QCOMPARE(records.size(), 3);
        QCOMPARE(QJsonDocument::fromJson(records[2]).object()["station"].toString(), QStringLiteral("bench-1"));
        QCOMPARE(QJsonDocument::fromJson(records[2]).object()["serial"].toInt(), 5001);
    }

    // Another firmware, a closed lot, other numbers, no lot: refused before
    // the port is opened.
    void lotRefusals_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("another firmware") << QStringList{"--lot", "L7"} << "other.hex" << "固件与批次L7不符";
        QTest::newRow("a closed lot") << QStringList{"--lot", "L0"} << "" << "批次L0已于";
        QTest::newRow("no such lot") << QStringList{"--lot", "L9"} << "" << "没有批次L9";
        QTest::newRow("no lot") << QStringList{} << "" << "--db需要--lot";
        QTest::newRow("numbers elsewhere") << QStringList{"--lot", "L7", "--serial", "0x0800F000"} << ""
                                           << "批次L7的序列号写在0x0800ec00";
        QTest::newRow("a counter file") << QStringList{"--lot", "L7", "--serial-file", "n.serials"} << ""
                                        << "--serial-file：有--db时序列号来自批次";
    }
    void lotRefusals()
    {
        QFETCH(QStringList, extra);
        QFETCH(QString, file);
        QFETCH(QString, message);
        QString stationDb;
        const QString db = lineWithLot("sqlite", stationDb);
        QVERIFY(cli({"db", "lot", "create", "L0", "--firmware", firmware(), "--db", db}).exitCode == 0);
        QVERIFY(cli({"db", "lot", "close", "L0", "--db", db}).exitCode == 0);
        QString path = firmware();
        if (!file.isEmpty()) {
            path = dir.filePath(file);
            QFile other(path);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write(":020000040800F2\n:0400000001020304F2\n:00000001FF\n");
        }
        VirtualChip::Config config;
        config.model = "VM32C100";
        PtyAdapter chip(config, PtyAdapter::Options{});
        QVERIFY(chip.start());
        const Run r = cli(QStringList{"-p", QString::fromStdString(chip.portPath()), "-c", "VM32C100", "write", path,
                                      "--db", db} + extra);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(chip.withChip([](VirtualChip &c) { return c.syncBytesSeen(); }), 0LL);
    }

    // A station killed (SIGKILL) on the way, on each engine: in its connect it
    // has no number yet; before its number's block
    // the number was never on a board (PostgreSQL frees it with the dead
    // connection; SQLite keeps it under its lease, never reissued while
    // held); after the block it is used up, and its board is counted lost.
    // Either way the next board's number is on no other board.
    void killedStations_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<quint32>("next");
        QTest::addColumn<int>("lost");
        QTest::newRow("PostgreSQL, before its number") << "postgresql" << "connect" << 5000u << 0;
        QTest::newRow("PostgreSQL, holding its number") << "postgresql" << "held" << 5000u << 0;
        QTest::newRow("PostgreSQL, number sent") << "postgresql" << "sent" << 5001u << 1;
        QTest::newRow("SQLite, before its number") << "sqlite" << "connect" << 5000u << 0;
        QTest::newRow("SQLite, holding its number") << "sqlite" << "held" << 5001u << 0;
        QTest::newRow("SQLite, number sent") << "sqlite" << "sent" << 5001u << 1;
    }
    void killedStations()
    {
        QFETCH(QString, engine);
        QFETCH(QString, stopAt);
        QFETCH(quint32, next);
        QFETCH(int, lost);
        const bool afterTheBlock = stopAt == QLatin1String("sent");
        QString stationDb;
        const QString db = lineWithLot(engine, stationDb);
        QVERIFY(!db.isEmpty());
        VirtualChip::Config config;
        config.model = "VM32C100";
        // At 9600 baud on a paced chip the write and the verify each take seconds.
        PtyAdapter chip(config, PtyAdapter::Options::delivery(true));
        QVERIFY(chip.start());
        const QString port = QString::fromStdString(chip.portPath());
        // Before its number: the connect's Get ID waits long, and the station is killed in it.
        if (stopAt == QLatin1String("connect"))
            chip.withChip([](VirtualChip &c) { c.addFault(Fault::delay(0x02, 1, 1, 30000)); return 0; });
        QProcess station;
        station.setProcessEnvironment(testEnvironment(dir.path()));
        station.start(QStringLiteral(VMISP_CLI_BINARY), {"-p", port, "-b", "9600", "-c", "VM32C100", "write", firmware(),
                                                          "--verify", "--db", stationDb, "--lot", "L7"});
        if (stopAt == QLatin1String("connect"))
            QTRY_VERIFY_WITH_TIMEOUT(chip.withChip([](VirtualChip &c) { return c.commandsSeen(0x02); }) >= 1, 60000);
        else if (afterTheBlock) // the number's block is the last one written: the verify runs
            QTRY_VERIFY_WITH_TIMEOUT(serialOn(chip) == 5000u, 60000);
        else // the image's first blocks are in, the number's not yet
            QTRY_VERIFY_WITH_TIMEOUT(chip.withChip([](VirtualChip &c) { return c.flash()[0x10] != 0xFF; }), 60000);
        station.kill();
        QVERIFY(station.waitForFinished(10000));
        QCOMPARE(serialOn(chip) == 5000u, afterTheBlock);
        chip.withChip([](VirtualChip &c) { c.clearFaults(); c.reset(); return 0; });
        newBoard(chip);
        const Run r = cli({"-p", port, "-c", "VM32C100", "write", firmware(), "--db", stationDb, "--lot", "L7"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(serialOn(chip), next);
        const Run summary = cli({"db", "summary", "--lot", "L7", "--json", "--db", db});
        const QJsonObject whole = QJsonDocument::fromJson(summary.out.toUtf8()).array().last().toObject();
        QCOMPARE(whole["boards"].toInt(), 1);
        QCOMPARE(whole["lost"].toInt(), lost);
    }

    // The server goes down while a board holds its number: the number's
    // "sent" cannot be committed, so the board stops before that block; once
    // the server is back, the number (never on a board) is the next board's.
    void serverStoppedMidBoard()
    {
        QString stationDb;
        const QString db = lineWithLot("postgresql", stationDb);
        QVERIFY(!db.isEmpty());
        VirtualChip::Config config;
        config.model = "VM32C100";
        PtyAdapter chip(config, PtyAdapter::Options::delivery(true));
        QVERIFY(chip.start());
        const QString port = QString::fromStdString(chip.portPath());
        QProcess station;
        station.setProcessEnvironment(testEnvironment(dir.path()));
        station.start(QStringLiteral(VMISP_CLI_BINARY), {"-p", port, "-b", "9600", "-c", "VM32C100", "write", firmware(),
                                                          "--db", stationDb, "--lot", "L7"});
        QTRY_VERIFY_WITH_TIMEOUT(chip.withChip([](VirtualChip &c) { return c.flash()[0x10] != 0xFF; }), 60000);
        QVERIFY(server.stop());
        QVERIFY(station.waitForFinished(60000));
        QString error;
        QVERIFY2(server.restart(error), qPrintable(error));
        QCOMPARE(station.exitCode(), 1);
        QCOMPARE(serialOn(chip), 0xFFFFFFFFu);
        chip.withChip([](VirtualChip &c) { c.reset(); return 0; });
        newBoard(chip);
        const Run r = cli({"-p", port, "-c", "VM32C100", "write", firmware(), "--db", stationDb, "--lot", "L7"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(serialOn(chip), 5000u);
    }

    // A lot run on files (--serial-file, --report) moves into the database:
    // its rows, its used numbers; the database's next board goes on after them.
    void importsALotRunOnFiles()
    {
        VirtualChip::Config config;
        config.model = "VM32C100";
        PtyAdapter chip(config, PtyAdapter::Options{});
        QVERIFY(chip.start());
        const QString port = QString::fromStdString(chip.portPath());
        const QString counter = dir.filePath("import.serials"), report = dir.filePath("import.jsonl");
        QStringList write{"-p", port, "-c", "VM32C100", "write", firmware(), "--verify", "--serial", "0x0800EC00",
                          "--serial-file", counter, "--report", report, "--lot", "L7"};
        Run r = cli(write + QStringList{"--serial-start", "5000"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        newBoard(chip);
        QVERIFY(cli(write).exitCode == 0);
        newBoard(chip);
        QVERIFY(cli({"-p", port, "-c", "VM32C100", "write", firmware(), "--report", report, "--lot", "L8"}).exitCode == 0);

        const QString db = freshUrl("sqlite");
        QVERIFY(cli({"db", "init", "--db", db}).exitCode == 0);
        QVERIFY(cli({"db", "lot", "create", "L7", "--firmware", firmware(), "--serial", "0x0800EC00", "--serial-start",
                     "5000", "--db", db})
                    .exitCode == 0);
        r = cli({"db", "import", "--lot", "L7", report, counter, "--db", db});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains("已导入批次L7：2块板卡的记录，2个已用的序列号；另一批次的1行未导入"), qPrintable(r.err));
        r = cli({"db", "summary", "--lot", "L7", "--json", "--db", db});
        const QJsonObject whole = QJsonDocument::fromJson(r.out.toUtf8()).array().last().toObject();
        QCOMPARE(whole["boards"].toInt(), 2);
        QCOMPARE(whole["passed"].toInt(), 2);
        QCOMPARE(whole["lost"].toInt(), 0);
        newBoard(chip);
        r = cli({"-p", port, "-c", "VM32C100", "write", firmware(), "--db", db, "--lot", "L7"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(serialOn(chip), 5002u);
        r = cli({"db", "import", "--lot", "L7", report, counter, "--db", db});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("导入只用于新批次"), qPrintable(r.err));
    }

    // A scanner's code goes on the board's row; a code that passed in the lot
    // is refused before the port is opened; no code, no board.
    void scannedCodes_data() { engines(); }
    void scannedCodes()
    {
        QFETCH(QString, engine);
        QString stationDb;
        const QString db = lineWithLot(engine, stationDb);
        QVERIFY(!db.isEmpty());
        VirtualChip::Config config;
        config.model = "VM32C100";
        PtyAdapter chip(config, PtyAdapter::Options{});
        QVERIFY(chip.start());
        const QStringList write{"-p", QString::fromStdString(chip.portPath()), "-c", "VM32C100", "write", firmware(),
                                "--db", stationDb, "--lot", "L7", "--scan", "--station-name", "bench-1"};
        Run r = cliWithInput(write, "BC-0001\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.err.contains("请扫描板卡的条码"), qPrintable(r.err));
        newBoard(chip);
        const long long syncs = chip.withChip([](VirtualChip &c) { return c.syncBytesSeen(); });
        r = cliWithInput(write, "BC-0001\n");
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("条码BC-0001在批次L7中已通过"), qPrintable(r.err));
        r = cliWithInput(write, "");
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("--scan：没有读到条码"), qPrintable(r.err));
        QCOMPARE(chip.withChip([](VirtualChip &c) { return c.syncBytesSeen(); }), syncs);
        r = cliWithInput(write, "\nBC-0002\n"); // an empty line is no code
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = cli({"db", "boards", "--lot", "L7", "--json", "--db", db});
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toObject()["barcode"].toString(), QStringLiteral("BC-0001"));
        QCOMPARE(rows[1].toObject()["barcode"].toString(), QStringLiteral("BC-0002"));
        QCOMPARE(rows[1].toObject()["serial"].toInt(), 5001);
        r = cli({"-p", QString::fromStdString(chip.portPath()), "-c", "VM32C100", "write", firmware(), "--scan"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains("--scan须与--db"), qPrintable(r.err));
    }

    // A station scans each board in the fixture before flashing it: a code
    // that passed is refused and that board left as it is; the next is flashed.
    void stationScansEachBoard()
    {
        QString stationDb;
        const QString db = lineWithLot("sqlite", stationDb);
        QVERIFY(!db.isEmpty());
        VirtualChip::Config config;
        config.model = "VM32C100";
        PtyAdapter chip(config, PtyAdapter::Options{});
        QVERIFY(chip.start());
        QProcess station;
        station.setProcessEnvironment(testEnvironment(dir.path()));
        station.start(QStringLiteral(VMISP_CLI_BINARY), {"-p", QString::fromStdString(chip.portPath()), "-c", "VM32C100",
                                                          "write", firmware(), "--db", stationDb, "--lot", "L7",
                                                          "--station", "--scan"});
        station.write("S-1\n");
        QTRY_VERIFY_WITH_TIMEOUT(serialOn(chip) == 5000u, 60000);
        // The same code on the next board: refused, the board not touched.
        newBoard(chip);
        chip.resetChip();
        station.write("S-1\n");
        QString err;
        QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromUtf8(station.readAllStandardError())).contains("条码S-1在批次L7中已通过"),
                                 60000);
        QCOMPARE(serialOn(chip), 0xFFFFFFFFu);
        // Another board, another code.
        chip.resetChip();
        station.write("S-2\n");
        QTRY_VERIFY_WITH_TIMEOUT(serialOn(chip) == 5001u, 60000);
        QVERIFY(::kill(pid_t(station.processId()), SIGINT) == 0);
        QVERIFY(station.waitForFinished(30000));
        const QString out = QString::fromUtf8(station.readAllStandardOutput());
        QVERIFY2(out.contains("serial 5000") && out.contains("serial 5001"), qPrintable(out));
        const Run r = cli({"db", "boards", "--lot", "L7", "--json", "--db", db});
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toObject()["barcode"].toString(), QStringLiteral("S-1"));
        QCOMPARE(rows[1].toObject()["barcode"].toString(), QStringLiteral("S-2"));
    }

    // A schema a newer tool wrote: this tool changes nothing in it.
    void newerSchemaRefused()
    {
        const QString db = freshUrl("sqlite");
        QCOMPARE(cli({"db", "init", "--db", db}).exitCode, 0);
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
            raw.setDatabaseName(db);
            QVERIFY(raw.open());
            QVERIFY(QSqlQuery(raw).exec("UPDATE vmisp_meta SET value = '3' WHERE key = 'schema_version'"));
        }
        QSqlDatabase::removeDatabase("raw");
        for (const QStringList &args : {QStringList{"db", "init"}, QStringList{"db", "lots"},
                                        QStringList{"db", "lot", "create", "L1", "--firmware", firmware()}}) {
            const Run r = cli(args + QStringList{"--db", db});
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains("表结构版本为3"), qPrintable(r.err));
        }
    }
};

QTEST_GUILESS_MAIN(TestDbCommands)
#include "tst_db_commands.moc"
