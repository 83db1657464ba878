#include "cli/Boards.h"
#include "base/Processes.h"
#include "base/Tr.h"

#include "cli/BoardResult.h"
#include "cli/CommandTable.h"
#include "cli/PortList.h"
#include "device/link/UsbDevices.h"
#include "production/SerialCounter.h"
#include "production/StationTally.h"
#include "frontend/NumberParsing.h"
#include "cli/Tool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// How soon a stop signal is passed on to the boards' runs.
const int kForwardPollMs = 100;

// One board's run: a vmisp-cli of its own on one port, which hands each
// board on as a result line.
struct Board {
    QString port;
    QByteArray stdoutPending; // up to the next whole line
    std::unique_ptr<QProcess> process;
    bool haveResult = false;
    BoardResult result; // its latest board's
    QByteArray stderrPending;
    QString lastLine; // its latest step message, for the progress lines
    bool finished = false;
    int exitCode = -1;
    qint64 pid = 0; // kept after it ends, to settle what it held
    QJsonValue lostSerial; // the serial number a run that died may have put on its board
    QElapsedTimer clock; // from its start
    double seconds = 0;  // to its end
};

// Every serial port of the adapter type, virtual chips and USB bootloaders aside.
QStringList matchingPorts(quint16 vid, quint16 pid)
{
    QStringList ports;
    for (const PortEntry &p : listPorts()) {
        if (!p.virtualChip && !p.usb && p.vendorId == vid && p.productId == pid)
            ports << p.path;
    }
    return ports;
}

// On a terminal: one line per board, rewritten in place as its steps go by.
// A console that cannot move its cursor gets a plain line as each board ends.
class ProgressLines {
public:
    ProgressLines(const std::vector<Board> &boards, bool wanted)
        : boards(boards), on(wanted && stderrIsTerminal()), inPlace(on && stderrTakesCursorMoves()),
          told(boards.size(), false)
    {
    }

    void draw()
    {
        if (!on)
            return;
        QString text;
        if (drawn && inPlace)
            text += QStringLiteral("\x1b[%1A").arg(boards.size());
        for (size_t i = 0; i < boards.size(); ++i) {
            const Board &b = boards[i];
            const QString state = b.finished ? (b.exitCode == 0 ? Tr::tr("完成") : Tr::tr("失败", "vmisp-cli"))
                                             : b.lastLine;
            if (inPlace) {
                text += QStringLiteral("\x1b[2K%1: %2\n").arg(b.port, state);
            } else if (b.finished && !told[i]) {
                text += QStringLiteral("%1: %2\n").arg(b.port, state);
                told[i] = true;
            }
        }
        writeText(stderr, text);
        drawn = true;
    }

private:
    const std::vector<Board> &boards;
    const bool on;
    const bool inPlace;
    std::vector<bool> told;
    bool drawn = false;
};

// What a board's run handed on; a run that died, or was refused before it
// could say anything, gets a failed result of its own.
BoardResult resultOf(const Board &b)
{
    QJsonObject object = b.haveResult ? b.result.object : QJsonObject();
    if (!b.haveResult) {
        object.insert("ok", false);
        object.insert("error", b.lastLine.isEmpty() ? Tr::tr("vmisp-cli结束时没有给出结果") : b.lastLine);
        if (!b.lostSerial.isUndefined())
            object.insert("serial", b.lostSerial);
        if (stopSignalled())
            object.insert("interrupted", true);
    }
    object.insert("port", b.port);
    if (!object.contains("seconds"))
        object.insert("seconds", b.seconds);
    return BoardResult::fromObject(object);
}

QString summaryLine(const BoardResult &r)
{
    return boardLine(r.port, r.chipId, r.ok, r.object.value("alreadyProgrammed").toBool(), r.seconds, r.hint,
                     r.error, r.object.value("serial"), r.object.value("interrupted").toBool());
}

// The whole lines that came on a run's stdout, each a board's result line.
QList<BoardResult> takeResults(Board &b)
{
    QList<BoardResult> results;
    int end;
    while ((end = b.stdoutPending.indexOf('\n')) >= 0) {
        const QByteArray line = b.stdoutPending.left(end);
        b.stdoutPending.remove(0, end + 1);
        BoardResult r;
        if (!BoardResult::fromLine(line, r))
            continue;
        r.object.insert("port", b.port);
        results << BoardResult::fromObject(r.object);
    }
    return results;
}

} // namespace

bool manyBoards(const Options &o)
{
    return o.ports.size() > 1 || o.portsMatching;
}

int runOnBoards(const Options &o, const CliCommand &command)
{
    // Several VM32D400 on USB are told apart by their places on the bus.
    if (o.usb && !std::all_of(o.ports.begin(), o.ports.end(), isUsbPort))
        return usageError(Tr::tr("多块USB板卡须各用-p给出`vmisp-cli ports`列出的usb:路径；--usb只连接一块"));
    if (!command.severalBoards(o))
        return usageError(Tr::tr("%1只能在一个端口上运行；多个端口只用于info、write、verify、erase和ob set").arg(o.command));
    // Each board's run reads the image itself; standard input can be read only once.
    if (o.positional.value(0) == QLatin1String("-"))
        return usageError(Tr::tr("多块板卡须从文件读取固件，不能从标准输入（-）读取"));
    // The counter file is created once, here; the boards' runs then share it.
    QStringList boardArgs = o.boardArgs;
    if (o.set.contains("--serial-start")) {
        quint32 start = 0;
        QString error;
        if (!o.set.contains("--serial") || !o.set.contains("--serial-file"))
            return usageError(Tr::tr("--serial-start须与--serial ADDR和--serial-file FILE一起使用"));
        if (!parseNumber(o.set["--serial-start"], start))
            return numberError("--serial-start", o.set["--serial-start"]);
        if (!SerialCounter::create(o.set["--serial-file"], start, error))
            return usageError(error);
        for (int i = 0; i < boardArgs.size(); ++i) {
            if (boardArgs[i] == QLatin1String("--serial-start")) {
                boardArgs.erase(boardArgs.begin() + i, boardArgs.begin() + std::min(i + 2, int(boardArgs.size())));
                break;
            }
            if (boardArgs[i].startsWith(QLatin1String("--serial-start="))) {
                boardArgs.removeAt(i);
                break;
            }
        }
    }
    QStringList ports = o.ports;
    if (o.portsMatching)
        ports << matchingPorts(o.matchVid, o.matchPid);
    ports.removeDuplicates();
    if (ports.isEmpty())
        return usageError(Tr::tr("没有与%1:%2匹配的串口（见vmisp-cli ports）")
                              .arg(o.matchVid, 4, 16, QLatin1Char('0'))
                              .arg(o.matchPid, 4, 16, QLatin1Char('0')));
    const bool json = o.set.contains("--json");
    // Stations run until Ctrl-C: their board lines are passed on as they
    // come, and their totals added up.
    const bool station = o.set.contains("--station");
    // Ctrl-C or SIGTERM goes on to every board's run, which stops at a block
    // and writes its record; this run waits for them all.
    catchStopSignal();
    int passed = 0, failed = 0, unchanged = 0;
    QElapsedTimer clock;
    clock.start();

    std::vector<Board> boards(size_t(ports.size()));
    ProgressLines progress(boards, !station); // stations print a line per board instead
    QEventLoop loop;
    int running = 0;
    for (int i = 0; i < ports.size(); ++i) {
        Board &b = boards[size_t(i)];
        b.port = ports[i];
        b.process = std::make_unique<QProcess>();
        QProcess *p = b.process.get();
        // A station's boards are passed on and counted as they come.
        const auto takeOutput = [&b, p, station, &passed, &failed, &unchanged] {
            b.stdoutPending += p->readAllStandardOutput();
            for (const BoardResult &r : takeResults(b)) {
                b.result = r;
                b.haveResult = true;
                if (!station)
                    continue;
                (!r.ok ? failed : r.object.value("alreadyProgrammed").toBool() ? unchanged : passed)++;
                out(summaryLine(r));
                std::fflush(stdout);
            }
        };
        QObject::connect(p, &QProcess::readyReadStandardOutput, takeOutput);
        const bool progressJson = o.progressJson;
        QObject::connect(p, &QProcess::readyReadStandardError, [&b, p, &progress, progressJson] {
            b.stderrPending += p->readAllStandardError();
            int end;
            while ((end = b.stderrPending.indexOf('\n')) >= 0) {
                const QByteArray raw = b.stderrPending.left(end);
                const QString line = QString::fromLocal8Bit(raw).trimmed();
                b.stderrPending.remove(0, end + 1);
                // A board's progress objects go on, each with its port.
                QJsonObject step;
                if (progressJson && raw.startsWith("{\"") && (step = QJsonDocument::fromJson(raw).object()).contains("job")) {
                    step.insert("port", b.port);
                    writeUtf8(stderr, QJsonDocument(step).toJson(QJsonDocument::Compact).append('\n'));
                    continue;
                }
                if (!line.isEmpty() && !isHintLine(line))
                    b.lastLine = line;
            }
            progress.draw();
        });
        QObject::connect(p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                         [&b, &running, &loop, &progress, takeOutput](int code, QProcess::ExitStatus status) {
                             takeOutput();
                             b.exitCode = status == QProcess::NormalExit ? code : -1;
                             b.seconds = double(b.clock.elapsed()) / 1000.0;
                             b.finished = true;
                             progress.draw();
                             if (--running == 0)
                                 loop.quit();
                         });
        ++running;
        b.clock.start();
        p->start(QCoreApplication::applicationFilePath(),
                 boardArgs + QStringList{QStringLiteral("-p"), b.port, QStringLiteral("--result-lines")});
        b.pid = p->processId();
    }
    // A Ctrl-C that reached only this process goes on to every station.
    QTimer forward;
    QObject::connect(&forward, &QTimer::timeout, [&boards, &forward] {
        if (!stopSignalled())
            return;
        for (const Board &b : boards) {
            if (!b.finished && b.process->processId() > 0)
                askChildToStop(b.process->processId());
        }
        forward.stop();
    });
    forward.start(kForwardPollMs);
    if (!station)
        progress.draw();
    if (running > 0)
        loop.exec();
    // A board refused before any traffic, or whose run died, wrote no line
    // of the production record: it gets one here, so every board has its line.
    // What a dead run held of the serial numbers is settled first: a number it
    // sent may be on its board, so it is used up and named in the record.
    for (Board &b : boards) {
        if (b.exitCode >= 0 || !o.set.contains("--serial-file"))
            continue;
        QList<quint64> sent;
        QString error;
        if (!SerialCounter::settleFor(o.set["--serial-file"], b.pid, sent, error))
            writeLine(stderr, QStringLiteral("vmisp-cli: ") + error);
        if (!sent.isEmpty())
            b.lostSerial = double(sent.last());
    }
    if (o.set.contains("--report") && (o.command == QLatin1String("write") || o.command == QLatin1String("verify"))) {
        for (const Board &b : boards) {
            if (b.exitCode != ExitUsage && b.exitCode >= 0)
                continue;
            Options one = o;
            one.port = b.port;
            Tool tool(one, false);
            if (b.exitCode == ExitUsage) {
                tool.reportRefused(o.set["--report"], o.positional.value(0), resultOf(b).error);
                tool.logBoard(false);
                continue;
            }
            tool.setInterrupted(stopSignalled());
            QJsonObject fields;
            if (!b.lostSerial.isUndefined())
                fields.insert("serial", b.lostSerial);
            tool.reportLost(o.set["--report"], o.positional.value(0), resultOf(b).error, fields);
            tool.logBoard(false);
        }
    }
    if (station) {
        out(totalsLine(passed, failed, unchanged, clock.elapsed()));
        for (const Board &b : boards) {
            if (b.exitCode != 0)
                return b.exitCode == ExitUsage ? ExitUsage : ExitFailed;
        }
        return ExitDone;
    }

    QJsonArray results;
    int refused = 0; // usage or input errors: nothing was sent to that board
    for (const Board &b : boards) {
        const BoardResult r = resultOf(b);
        results.append(r.object);
        failed += r.ok ? 0 : 1;
        refused += b.exitCode == ExitUsage ? 1 : 0;
        if (!json)
            out(summaryLine(r));
    }
    if (json)
        writeUtf8(stdout, QJsonDocument(results).toJson(QJsonDocument::Indented));
    else
        writeLine(stderr, Tr::tr("%2块板卡中%1块成功").arg(int(boards.size()) - failed).arg(int(boards.size())));
    if (failed == 0)
        return ExitDone;
    // 2 only when no board got anything, as for one board.
    return refused == int(boards.size()) ? ExitUsage : ExitFailed;
}
