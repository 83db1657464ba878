#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <pwd.h>
#include <unistd.h>

// A PostgreSQL server of the test's own: a fresh cluster in a temporary
// folder, on 127.0.0.1 at a free port, trusting local logins, stopped (and
// its folder removed) when the test ends. PostgreSQL refuses to run as root,
// so under root (as CI runs) the server runs as "nobody".
class PrivatePostgres {
public:
    PrivatePostgres() = default;
    ~PrivatePostgres() { stop(); }
    PrivatePostgres(const PrivatePostgres &) = delete;
    PrivatePostgres &operator=(const PrivatePostgres &) = delete;

    // `durable`: the server syncs its writes to disk, as a real one does
    // (tests run without, for speed).
    bool start(QString &error, bool durable = false)
    {
        fsync = durable ? QStringLiteral("on") : QStringLiteral("off");
        const QString bin = binaries();
        if (bin.isEmpty()) {
            error = QStringLiteral("no PostgreSQL server (Debian's postgresql) under /usr/lib/postgresql");
            return false;
        }
        if (!folder.isValid() || !handOver(folder.path())) {
            error = QStringLiteral("cannot prepare ") + folder.path();
            return false;
        }
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            error = QStringLiteral("no free port");
            return false;
        }
        serverPort = probe.serverPort();
        probe.close();
        data = folder.path() + QStringLiteral("/data");
        if (!run(bin + QStringLiteral("/initdb"), {"-D", data, "-U", "vmisp", "-A", "trust", "-E", "UTF8", "--locale=C",
                                                   "--no-sync"}, error))
            return false;
        pgCtl = bin + QStringLiteral("/pg_ctl");
        return restart(error);
    }

    // The server goes as a crash or a cut power takes it, or comes back.
    bool stop()
    {
        if (!started)
            return true;
        QString error;
        started = !run(pgCtl, {"-D", data, "-m", "immediate", "-w", "stop"}, error);
        return !started;
    }
    // Starts the cluster, the first time or after stop().
    bool restart(QString &error)
    {
        const QString options = QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=%3")
                                    .arg(serverPort).arg(folder.path(), fsync);
        started = run(pgCtl, {"-D", data, "-l", folder.path() + "/server.log", "-w", "-t", "60", "-o", options, "start"},
                      error);
        return started;
    }

    int port() const { return serverPort; }
    // The superuser's address of a database on it.
    QString url(const QString &dbname = QStringLiteral("postgres"), const QString &user = QStringLiteral("vmisp")) const
    {
        return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user).arg(serverPort).arg(dbname);
    }
    // SQL run by the superuser through psql.
    bool psql(const QString &sql, QString &error, const QString &dbname = QStringLiteral("postgres"))
    {
        return run(binaries() + QStringLiteral("/psql"),
                   {"-h", "127.0.0.1", "-p", QString::number(serverPort), "-U", "vmisp", "-d", dbname, "-v",
                    "ON_ERROR_STOP=1", "-q", "-c", sql},
                   error);
    }

private:
    static QString binaries()
    {
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/") + *it + QStringLiteral("/bin");
            if (QFile::exists(bin + QStringLiteral("/initdb")))
                return bin;
        }
        return {};
    }
    static bool asRoot() { return geteuid() == 0; }
    static bool handOver(const QString &path)
    {
        if (!asRoot())
            return true;
        const passwd *nobody = getpwnam("nobody");
        return nobody && chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
    }
    static bool run(const QString &program, const QStringList &args, QString &error)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (asRoot())
            p.start(QStringLiteral("runuser"), QStringList{"-u", "nobody", "--", program} + args);
        else
            p.start(program, args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()).right(800);
            return false;
        }
        return true;
    }

    QTemporaryDir folder;
    QString data;
    QString pgCtl;
    int serverPort = 0;
    bool started = false;
    QString fsync = QStringLiteral("off");
};
