// A program that never stops talking: 50 MB of text lines at full pty speed
// into the window's terminal page and into vmisp-cli monitor (stdout to
// /dev/null). Prints the window's resident memory every 10 MB and the
// monitor's peak (text and --hex), with the rate each took the bytes at. The view and the
// channel are bounded, so the figures stay flat however much comes.
//   bench_terminal_flood [MEGABYTES]   (default 50)
#include "WindowDriving.h"
#include "base/Language.h"
#include "sim/VirtualPortRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QProcess>
#include <QPushButton>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

long statusKb(const QString &statusFile, const char *field)
{
    QFile f(statusFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// A pty whose master plays the chatty program; the slave is the "port".
struct Talker {
    int master = -1;
    QString port;
    std::atomic<long long> sent{0};
    std::thread thread;

    bool open()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return false;
        port = QString::fromLocal8Bit(ptsname(master));
        return true;
    }
    // Writes `total` bytes of numbered lines, blocking when the reader lags.
    void talk(long long total)
    {
        thread = std::thread([this, total] {
            QByteArray chunk;
            for (int i = 0; chunk.size() < 64 * 1024; ++i)
                chunk += "tick " + QByteArray::number(i) + ": the program has something to say about it\r\n";
            const auto writeAll = [this](const char *data, long long size) {
                for (long long done = 0; done < size;) {
                    const ssize_t n = ::write(master, data + done, size_t(size - done));
                    if (n > 0) {
                        done += n;
                        sent += n;
                    } else {
                        usleep(1000);
                    }
                }
            };
            while (sent < total)
                writeAll(chunk.constData(), qMin<long long>(chunk.size(), total - sent));
            writeAll("\r\nEND\r\n", 7); // the last line, for the reader to know it has it all
        });
    }
    ~Talker()
    {
        if (thread.joinable())
            thread.join();
        if (master >= 0)
            ::close(master);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir runtime;
    prepareWindowProcess(runtime);
    QApplication app(argc, argv);
    quietWindowApplication();
    installTranslations(Language::Chinese);
    const long long total = (argc > 1 ? std::atoll(argv[1]) : 50) * 1024 * 1024;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // The window's terminal page.
    {
        Talker talker;
        if (!talker.open())
            return 1;
        const QString registration = VirtualPortRegistry::add(talker.port, QStringLiteral("VM32C100"));
        FramelessWidget window;
        putWindowInto(window);
        window.resize(1084, 800);
        window.show();
        auto *ports = child<QComboBox>(window, "cbPort");
        if (!waitFor([&] { return ports->findText(talker.port, Qt::MatchStartsWith) >= 0; }))
            return 1;
        ports->setCurrentIndex(ports->findText(talker.port, Qt::MatchStartsWith));
        child<QPushButton>(window, "btnTerminal")->click();
        child<QPushButton>(window, "btnTerminalOpen")->click();
        if (!waitFor([&] { return child<QLabel>(window, "lbTerminalState")->text().startsWith(QStringLiteral("已打开")); }))
            return 1;
        const long before = statusKb("/proc/self/status", "VmRSS:");
        std::printf("window terminal page, %lld MB of text lines\n", total >> 20);
        std::printf("  before: resident %ld KB\n", before);
        QElapsedTimer clock;
        clock.start();
        talker.talk(total);
        auto *view = child<QPlainTextEdit>(window, "teTerminal");
        long long nextMark = 10LL << 20;
        long peak = before;
        // Until all is sent and the view's last line is the talker's last.
        const auto lastLineIn = [&] {
            return talker.sent >= total && view->document()->lastBlock().previous().text() == QLatin1String("END");
        };
        while (!lastLineIn()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            peak = qMax(peak, statusKb("/proc/self/status", "VmRSS:"));
            if (talker.sent >= nextMark) {
                std::printf("  %3lld MB in: resident %ld KB, %d lines shown\n", nextMark >> 20,
                            statusKb("/proc/self/status", "VmRSS:"), view->blockCount());
                nextMark += 10LL << 20;
            }
            if (clock.elapsed() > 600000)
                break;
        }
        std::printf("  all in after %.1f s (%.1f MB/s); peak resident %ld KB, %ld KB above the start\n",
                    clock.elapsed() / 1000.0, double(total) / (1 << 20) / (clock.elapsed() / 1000.0), peak,
                    peak - before);
        child<QPushButton>(window, "btnTerminalOpen")->click();
        waitFor([&] { return child<QLabel>(window, "lbTerminalState")->text() == QStringLiteral("串口终端已关闭"); });
        QFile::remove(registration);
    }

    // vmisp-cli monitor with its output thrown away, as text and as hex rows.
    for (const QStringList &view : {QStringList{}, QStringList{QStringLiteral("--hex")}}) {
        Talker talker;
        if (!talker.open())
            return 1;
        QProcess monitor;
        monitor.setStandardOutputFile(QProcess::nullDevice());
        monitor.setStandardInputFile(QProcess::nullDevice());
        monitor.start(QStringLiteral(VMISP_CLI_BINARY), QStringList{"-p", talker.port, "monitor"} + view);
        if (!monitor.waitForStarted(10000))
            return 1;
        const QString status = QStringLiteral("/proc/%1/status").arg(monitor.processId());
        while (!QString::fromLocal8Bit(monitor.readAllStandardError()).contains(QStringLiteral("已打开")))
            monitor.waitForReadyRead(100);
        QElapsedTimer clock;
        clock.start();
        talker.talk(total);
        long peak = 0;
        while (talker.sent < total && clock.elapsed() < 600000) {
            QThread::msleep(20);
            peak = qMax(peak, statusKb(status, "VmHWM:"));
        }
        std::printf("vmisp-cli monitor%s > /dev/null, %lld MB: %.1f s (%.1f MB/s), peak resident %ld KB\n",
                    view.isEmpty() ? "" : " --hex", total >> 20,
                    clock.elapsed() / 1000.0, double(total) / (1 << 20) / (clock.elapsed() / 1000.0), peak);
        monitor.terminate();
        monitor.waitForFinished(10000);
    }
    return 0;
}
