// The running window: its idle CPU, disconnected and connected to a virtual
// chip; the memory table's fill with an 80 KB read; and a 60 KB download with
// verify from the window next to the same job by vmisp-cli. The chips run as
// vm32sim processes, so only the window's own CPU is counted.
#include "WindowDriving.h"
#include "chrome/FramelessWidget.h"
#include "threads/SerialPortWorkThread.h"
#include "window/VM32ISP.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <sys/resource.h>

namespace {

// RUSAGE_SELF sums user and system time over every thread of this process, the work thread
// included, and leaves child processes out. Seconds and microseconds are added separately: 1 s + 2
// s and 250000 us + 500000 us give 3.75.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU share of one core over `seconds` of the running event loop.
double idleShare(int seconds)
{
    const double before = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    // A nested event loop keeps the window's timers and queued signals running while time passes;
    // a plain sleep would stall them and measure nothing of theirs.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    // Divides by the time really elapsed, since the timer may fire late. 0.15 s of CPU over 30 s
    // gives 0.005, which main prints as 0.50 %.
    return (cpuSeconds() - before) / (clock.elapsed() / 1000.0);
}

// One simulator process that lives as long as this object, so the scope of a Sim decides how long
// its port exists.
struct Sim {
    QProcess process;
    QString port;
    bool start(const QStringList &args)
    {
        process.start(QStringLiteral(VM32SIM_BINARY), args);
        // Blocks for up to 20 s until the simulator prints; its first line is taken as the port
        // name, and an empty one counts as a failed start.
        if (!process.waitForReadyRead(20000))
            return false;
        port = QString::fromLocal8Bit(process.readLine()).trimmed();
        return !port.isEmpty();
    }
    ~Sim()
    {
        process.terminate();
        process.waitForFinished(10000);
    }
};

bool connectTo(FramelessWidget &window, const QString &port, const QString &model)
{
    auto *ports = child<QComboBox>(window, "cbPort");
    // The selection itself is the condition: it is retried until the port has appeared in the
    // window's list.
    if (!waitFor([&] { return selectPort(ports, port); }))
        return false;
    child<QComboBox>(window, "cbChipType")->setCurrentText(model);
    child<QComboBox>(window, "cbBaudRate")->setCurrentText(QStringLiteral("115200"));
    auto *button = child<QAbstractButton>(window, "btnConnect");
    button->click();
    // The button must both offer to disconnect and be enabled again before the connection counts
    // as made.
    return waitFor([&] { return button->text() == QStringLiteral("断开") && button->isEnabled(); }, 20000);
}

bool disconnectFrom(FramelessWidget &window)
{
    auto *button = child<QAbstractButton>(window, "btnConnect");
    button->click();
    return waitFor([&] { return button->text() == QStringLiteral("连接") && button->isEnabled(); }, 20000);
}

// Repeatable test data: 131 is odd, so each run of 256 bytes holds every byte value once. It
// begins 7, 138, 13 (269 & 0xFF).
QByteArray pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + 7) & 0xFF);
    return data;
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir runtime;
    // Runs before the QApplication exists. The directory is declared first and so is removed last,
    // after the application object is gone.
    prepareWindowProcess(runtime);
    QApplication app(argc, argv);
    quietWindowApplication();
    QTemporaryDir dir;

    Sim idleChip;
    if (!idleChip.start({"--model", "VM32C100", "--pace"}))
        return 1;
    FramelessWidget window;
    VM32ISP *main = putWindowInto(window);
    window.show();
    // One full connect and disconnect comes first, so the disconnected figure describes a window
    // that has already had a connection.
    if (!connectTo(window, idleChip.port, QStringLiteral("VM32C100")) || !disconnectFrom(window))
        return 1;
    std::printf("idle CPU of the window, default listen period, 30 s each\n");
    std::printf("  disconnected   %.2f %% of one core\n", idleShare(30) * 100);
    connectTo(window, idleChip.port, QStringLiteral("VM32C100"));
    std::printf("  connected      %.2f %% of one core\n", idleShare(30) * 100);
    disconnectFrom(window);

    // The table fill: an 80 KB read (all of a VM32D400) from a chip that answers at once, timed
    // from the job's end on the work thread to the filled table.
    {
        Sim fast;
        if (!fast.start({"--model", "VM32D400"}) || !connectTo(window, fast.port, QStringLiteral("VM32D400")))
            return 1;
        // Atomic because the direct connection below writes it on the thread that emits the
        // signal, while this thread reads it.
        std::atomic<qint64> endedAt{0};
        qint64 filledAt = 0;
        QElapsedTimer since;
        since.start();
        QObject::connect(main->workThreadObject(), &SerialPortWorkThread::jobDone, main,
                         [&](WorkType type) {
                             if (type == WorkReadMemory)
                                 endedAt = since.nsecsElapsed();
                         }, Qt::DirectConnection);
        // Queued behind the window's own handling of the result, which fills the table.
        QObject::connect(main->workThreadObject(), &SerialPortWorkThread::jobDone, main, [&](WorkType type) {
            if (type == WorkReadMemory)
                filledAt = since.nsecsElapsed();
        });
        child<QLineEdit>(window, "leReadMemStartAddr")->setText(QStringLiteral("0x08000000"));
        // 0x14000 is 81920 bytes, that is 80 * 1024.
        child<QLineEdit>(window, "leReadMemSize")->setText(QStringLiteral("0x14000"));
        auto *table = child<QTableWidget>(window, "twMemory");
        for (const char *width : {"8-Bit", "32-Bit"}) {
            child<QComboBox>(window, "cbDataWidth")->setCurrentText(QLatin1String(width));
            // Rows and both time stamps are cleared before the click; values left from the 8-Bit
            // round would end the 32-Bit wait at once.
            table->setRowCount(0);
            endedAt = 0;
            filledAt = 0;
            child<QPushButton>(window, "btnReadMem")->click();
            if (!waitFor([&] { return filledAt != 0 && table->rowCount() > 0; }, 60000))
                return 1;
            // Nanoseconds to milliseconds: a difference of 42500000 prints as 42.5. It includes
            // the time the result waits in this thread's event queue.
            const double ms = (filledAt - endedAt) / 1e6;
            std::printf("memory table fill, 80 KB at %-6s  %7.1f ms  (%d rows x %d columns)\n", width, ms,
                        table->rowCount(), table->columnCount());
        }
        disconnectFrom(window);
    }

    // 60 KB with verify at 115200 baud: the window, then vmisp-cli, on one real-time chip.
    const QString image = dir.filePath(QStringLiteral("image60k.bin"));
    {
        // The inner scope closes the file, which flushes it before the window and vmisp-cli read
        // it.
        QFile f(image);
        f.open(QIODevice::WriteOnly);
        f.write(pattern(60 * 1024));
    }
    Sim chip;
    if (!chip.start({"--model", "VM32C100", "--pace"}) || !connectTo(window, chip.port, QStringLiteral("VM32C100")))
        return 1;
    child<QLineEdit>(window, "leFilePath")->setText(image);
    child<QLineEdit>(window, "leStartAddr")->setText(QStringLiteral("0x08000000"));
    child<QAbstractButton>(window, "cbProgramVerify")->setChecked(true);
    auto *start = child<QAbstractButton>(window, "btnStartDown");
    QElapsedTimer clock;
    clock.start();
    start->click();
    // The job's end is seen by the start button being enabled again, so the click must have
    // disabled it before the first check.
    waitFor([&] { return start->isEnabled(); }, 120000);
    const double windowSeconds = clock.nsecsElapsed() / 1e9;
    // Gives up the port, which vmisp-cli opens next; the window's time was taken before this step.
    disconnectFrom(window);

    QProcess cli;
    // Restarted before the launch, so process start and connecting count for vmisp-cli, while the
    // window was already connected when its clock started.
    clock.restart();
    cli.start(QStringLiteral(VMISP_CLI_BINARY), {"-p", chip.port, "-b", "115200", "-c", "VM32C100", "write", image,
                                                 "--address", "0x08000000", "--verify"});
    cli.waitForFinished(120000);
    const double cliSeconds = clock.nsecsElapsed() / 1e9;
    std::printf("60 KB download with verify at 115200 baud\n");
    std::printf("  window (request to notification)      %7.3f s\n", windowSeconds);
    std::printf("  vmisp-cli (whole process, connect too) %6.3f s   exit %d\n", cliSeconds, cli.exitCode());
    // Below 1 the window was quicker: 9 s against 10 s prints 0.900.
    std::printf("  ratio window / cli                     %6.3f\n", windowSeconds / cliSeconds);
    return 0;
}
