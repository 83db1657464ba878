// The line's database against a board's job: what one board costs it (take
// its number, commit it sent, its row with the settle) on SQLite and on a
// PostgreSQL over loopback, and how many numbers a line of 32 stations takes
// per second when they all ask at once. A board's job at 115200 baud is
// about 2 s for 8 KB, 7.4 s for 32 KB.
//   bench_line_db [BOARDS]      (default 200)
#include "production/LineDatabase.h"
#include "../tests/common/PrivatePostgres.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// The lot that both measurements create in an empty database and then load back by its name, L7.
// The repeated "ab" gives 64 hex digits, the length of a SHA-256.
LotRow lot()
{
    LotRow l;
    l.name = QStringLiteral("L7");
    l.firmwareSha256 = QStringLiteral("ab").repeated(32);
    l.firmwareName = QStringLiteral("app.hex");
    l.hasSerial = true;
    l.serialAddress = 0x0800EC00;
    l.serialFormat = QStringLiteral("u32le");
    l.serialStart = 1;
    return l;
}

// One board's whole database work, in the order a real job does it. The chain stops at the first
// step that fails and leaves its reason in error, so no row is written for a number that was not
// marked sent. The later calls are not given the number, so all three must go to the same db
// object.
bool board(LineDatabase &db, const LotRow &l, const QString &station, QString &error)
{
    quint64 number = 0;
    LineDatabase::BoardRow row;
    row.lot = l.name;
    row.station = station;
    row.host = QStringLiteral("bench");
    row.port = QStringLiteral("/dev/ttyUSB0");
    row.result = QStringLiteral("ok");
    row.record = QStringLiteral("{\"result\":\"ok\",\"seconds\":2.0}");
    return db.takeSerial(l, station, number, error) && db.markSerialSent(error) && db.finishBoard(row, error);
}

// Runs the boards one after another over a single connection and times each on its own, so the
// spread shows as well as the mean. Opening the database and creating the lot stay outside the
// timing. The first failure ends the measurement without figures.
void perBoard(const char *engine, const DatabaseUrl &url, int boards)
{
    LineDatabase db;
    QString error;
    if (!db.open(url, error, true) || !db.init(error) || !db.createLot(lot(), error)) {
        std::printf("%s: %s\n", engine, qPrintable(error));
        return;
    }
    LotRow l;
    db.lot(QStringLiteral("L7"), l, error);
    std::vector<double> ms;
    for (int i = 0; i < boards; ++i) {
        QElapsedTimer t;
        t.start();
        if (!board(db, l, QStringLiteral("bench-1"), error)) {
            std::printf("%s: %s\n", engine, qPrintable(error));
            return;
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    const double mean = sum / double(ms.size());
    // The times are sorted by now, so a position in the list is a percentile: with 200 boards the
    // median is ms[100] and the 95th is ms[190].
    std::printf("%-11s per board: mean %.2f ms, median %.2f ms, 95th %.2f ms, max %.2f ms (%d boards)\n", engine, mean,
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), boards);
    // Milliseconds to percent of the job: mean / 2000 * 100 is mean / 20, and 7400 ms gives mean /
    // 74. A mean of 4 ms would print 0.200 % and 0.054 %.
    std::printf("%-11s against the job: %.3f %% of 2 s (8 KB), %.3f %% of 7.4 s (32 KB)\n", engine, mean / 20.0,
                mean / 74.0);
}

// Lets all stations take numbers from one lot at the same time, a thread and a connection for
// each, then reads the line's summary back to check the count.
void together(const char *engine, const DatabaseUrl &url, int stations, int each)
{
    {
        // Set up in a block of its own, so this connection is gone before the stations start, and
        // the lot exists when they look for it.
        LineDatabase db;
        QString error;
        if (!db.open(url, error, true) || !db.init(error) || !db.createLot(lot(), error)) {
            std::printf("%s: %s\n", engine, qPrintable(error));
            return;
        }
    }
    std::atomic<int> failures{0};
    std::vector<QThread *> threads;
    QElapsedTimer clock;
    // Started before the threads, so the seconds include creating them, opening their connections
    // and loading the lot.
    clock.start();
    for (int s = 0; s < stations; ++s) {
        // The station number is captured by value because the loop goes on changing s; the rest is
        // shared by reference, which holds because the threads are waited for before this function
        // returns.
        threads.push_back(QThread::create([&, s] {
            LineDatabase db;
            QString error;
            LotRow l;
            if (!db.open(url, error) || !db.lot(QStringLiteral("L7"), l, error)) {
                // Counts once for the whole station, whereas a failure in the loop below counts
                // once per board.
                ++failures;
                return;
            }
            for (int i = 0; i < each; ++i) {
                if (!board(db, l, QStringLiteral("st%1").arg(s), error))
                    ++failures;
            }
        }));
        threads.back()->start();
    }
    for (QThread *t : threads) {
        t->wait();
        delete t;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // Every number once: as many distinct numbers sent as boards.
    LineDatabase db;
    // Read only after the last thread has ended, so the summary covers the rows of every station.
    QString error;
    db.open(url, error);
    std::vector<LineDatabase::StationSummary> per;
    LineDatabase::StationSummary line;
    db.summary(QStringLiteral("L7"), per, line, error);
    // The rate counts the boards attempted, so it means what it says only with 0 failures and as
    // many distinct numbers as boards: 320 for 32 stations of 10.
    std::printf("%-11s %d stations at once: %d numbers in %.2f s, %.0f per second; %d distinct numbers on rows, %d failures\n", engine,
                stations, stations * each, seconds, double(stations * each) / seconds, line.boards, failures.load());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int boards = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    // Holds the SQLite files and removes them when main returns.
    QTemporaryDir dir;
    PrivatePostgres server;
    QString error;
    // Durable, as a line's server is: every commit reaches the disk.
    if (!server.start(error, true)) {
        std::printf("PostgreSQL: %s\n", qPrintable(error));
        return 1;
    }
    const auto url = [](const QString &text) {
        DatabaseUrl u;
        QString e;
        DatabaseUrl::parse(text, u, e);
        return u;
    };
    // Gives each PostgreSQL measurement a database of its own, since both create lot L7; the
    // SQLite ones use two files for the same reason. The name goes into the SQL unquoted, so it
    // must be a plain lower-case identifier.
    const auto database = [&](const QString &name) {
        QString e;
        server.psql(QStringLiteral("CREATE DATABASE ") + name, e);
        return url(server.url(name));
    };
    perBoard("SQLite", url(dir.filePath(QStringLiteral("one.db"))), boards);
    perBoard("PostgreSQL", database(QStringLiteral("one")), boards);
    together("SQLite", url(dir.filePath(QStringLiteral("line.db"))), 32, 10);
    together("PostgreSQL", database(QStringLiteral("line")), 32, 10);
    return 0;
}
