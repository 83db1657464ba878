#include "window/StationPanel.h"
#include "device/link/SystemPorts.h"
#include "base/Tr.h"

#include "device/jobs/DeviceControler.h"
#include "threads/SerialPortWorkThread.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char kIdleColour[] = "#778899";
const char kBusyColour[] = "#FFA500";
const char kPassColour[] = "#2e8b57";
const char kFailColour[] = "#c0392b";
const char kUnchangedColour[] = "#3a7bd5";

QString startText()
{
    return Tr::tr("开始自动编程");
}

} // namespace

StationPanel::StationPanel(SerialPortWorkThread *workThread, DeviceControler *controller, QWidget *parent)
    : QFrame(parent), workThread(workThread), controller(controller)
{
    setObjectName(QStringLiteral("frameStation"));
    setStyleSheet(QStringLiteral("#frameStation{border:1px solid #DAA520;border-radius:4px;}"
                                 "#lbStationState{font-size:30px;font-weight:700;color:white;border-radius:6px;}"
                                 "#lbStationCounts{font-size:15px;font-weight:700;}"));
    state = new QLabel(this);
    state->setObjectName(QStringLiteral("lbStationState"));
    state->setAlignment(Qt::AlignCenter);
    state->setMinimumHeight(48);
    hint = new QLabel(this);
    hint->setObjectName(QStringLiteral("lbStationHint"));
    hint->setAlignment(Qt::AlignCenter);
    counts = new QLabel(this);
    counts->setObjectName(QStringLiteral("lbStationCounts"));
    counts->setAlignment(Qt::AlignCenter);
    button = new QPushButton(startText(), this);
    button->setObjectName(QStringLiteral("btnStation"));
    button->setMinimumWidth(120);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 6, 9, 6);
    layout->setSpacing(4);
    layout->addWidget(state);
    layout->addWidget(hint);
    layout->addWidget(counts);

    showState(Tr::tr("未开始"), kIdleColour);
    hint->setText(Tr::tr("按“开始自动编程”后，每块板卡接入即自动下载"));
    showCounts();

    stepTimer.setSingleShot(true);
    connect(&stepTimer, &QTimer::timeout, this, &StationPanel::doStep);
    connect(button, &QPushButton::clicked, this, &StationPanel::onButton);
    connect(workThread, &SerialPortWorkThread::sigJobResult, this, &StationPanel::onJobResult);
}

void StationPanel::onButton()
{
    if (active)
        stop();
    else
        emit sigStartAsked();
}

void StationPanel::start(const ConnectRequest &connect, const DownloadRequest &download)
{
    connectRequest = connect;
    downloadRequest = download;
    cycle = StationCycle(!connect.bootSequence.isEmpty());
    active = true;
    aborting = false;
    boards = 0;
    clock.start();
    button->setText(Tr::tr("停止自动编程"));
    button->setEnabled(true);
    showState(Tr::tr("等待芯片"), kIdleColour);
    hint->setText(Tr::tr("等待%1上的芯片应答").arg(connect.link.portName));
    showCounts();
    emit sigRunningChanged(true);
    follow(cycle.start());
}

void StationPanel::stop()
{
    if (!active)
        return;
    cycle.stop();
    button->setEnabled(false);
    button->setText(Tr::tr("正在停止..."));
    // Between jobs: nothing to wait for.
    if (phase == Phase::Idle) {
        stepTimer.stop();
        finishRun();
    }
}

void StationPanel::abort()
{
    aborting = true;
    cycle.stop();
    stepTimer.stop();
    if (phase == Phase::Idle)
        return;
    controller->requestJobStop();
    workThread->waitUntilIdle();
    // The job's result is queued to this panel: take it now, so the board's
    // line says what the chip holds before the window goes.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void StationPanel::follow(StationCycle::Next next)
{
    if (next.step == StationCycle::Step::Stopped) {
        finishRun();
        return;
    }
    pending = next;
    stepTimer.start(next.pauseMs);
}

bool StationPanel::request(WorkType type, const JobRequest &job, Phase next)
{
    QString refusal;
    if (!workThread->setWorkType(type, job, refusal))
        return false;
    phase = next;
    return true;
}

void StationPanel::doStep()
{
    const QString port = connectRequest.link.portName;
    switch (pending.step) {
    case StationCycle::Step::WaitPort:
        follow(cycle.portChecked(portIdentity(port)));
        break;
    case StationCycle::Step::Connect:
        boardClock.start();
        if (!request(WorkConnect, connectRequest, Phase::Connecting))
            follow(cycle.connectTried(false, 0));
        break;
    case StationCycle::Step::Program:
        showState(Tr::tr("编程中"), kBusyColour);
        hint->setText(Tr::tr("正在下载，请勿取下板卡"));
        if (!request(WorkDownload, downloadRequest, Phase::Programming)) {
            boardResult = JobResult();
            boardResult.message = Tr::tr("下载失败：芯片在下载开始前已断开");
            boardFinished();
        }
        break;
    case StationCycle::Step::Probe:
        probeIdentity = portIdentity(port);
        probeAnswered = probeSynchronised = false;
        if (!cycle.sameBoardPort(probeIdentity) || !request(WorkConnect, connectRequest, Phase::Probing))
            follow(cycle.probed(probeIdentity, false, false));
        break;
    case StationCycle::Step::Stopped:
        finishRun();
        break;
    }
}

void StationPanel::onJobResult(WorkType type, const JobResult &result)
{
    const Phase was = phase;
    const bool ours = (type == WorkConnect && (was == Phase::Connecting || was == Phase::Probing))
                      || (type == WorkDownload && was == Phase::Programming)
                      || (type == WorkDisconnect
                          && (was == Phase::Disconnecting || was == Phase::ProbeDisconnecting || was == Phase::Releasing));
    if (!ours)
        return;
    phase = Phase::Idle;
    switch (was) {
    case Phase::Connecting:
        if (result.ok)
            boardIdentity = result.identity;
        follow(cycle.connectTried(result.ok, boardClock.elapsed()));
        break;
    case Phase::Programming:
        boardResult = result;
        // A chip the download lost needs no disconnect.
        if (aborting || !controller->isConnected() || !request(WorkDisconnect, {}, Phase::Disconnecting))
            boardFinished();
        break;
    case Phase::Disconnecting:
        boardFinished();
        break;
    case Phase::Releasing:
        finishRun();
        break;
    case Phase::Probing:
        probeAnswered = result.ok;
        probeSynchronised = result.chipWasSynchronised;
        if (!result.ok || !request(WorkDisconnect, {}, Phase::ProbeDisconnecting))
            follow(cycle.probed(probeIdentity, probeAnswered, probeSynchronised));
        break;
    case Phase::ProbeDisconnecting:
        follow(cycle.probed(probeIdentity, probeAnswered, probeSynchronised));
        break;
    case Phase::Idle:
        break;
    }
}

void StationPanel::boardFinished()
{
    const bool ok = boardResult.ok;
    const bool already = ok && boardResult.alreadyProgrammed;
    const QString verdict = !ok ? Tr::tr("失败") : already ? Tr::tr("已编程") : Tr::tr("通过");
    ++boards;
    const double seconds = double(boardClock.elapsed()) / 1000.0;
    const QString chip = boardIdentity.deviceId.isEmpty() ? QStringLiteral("--") : "0x" + boardIdentity.deviceId;
    QString line = Tr::tr("第%1块板卡：%2，芯片ID %3，用时%4秒")
                       .arg(boards)
                       .arg(verdict)
                       .arg(chip)
                       .arg(seconds, 0, 'f', 1);
    if (!ok || already)
        line += Tr::tr("：") + boardResult.message;
    showState(verdict, !ok ? kFailColour : already ? kUnchangedColour : kPassColour);
    hint->setText(Tr::tr("请取下板卡，再放入下一块"));
    const StationCycle::Next next = cycle.programmed(ok, already);
    showCounts();
    emit sigBoardDone(ok, line, WorkDownload, boardResult);
    if (!aborting)
        follow(next);
}

void StationPanel::finishRun()
{
    stepTimer.stop();
    // A chip connected when the stop came is let go first.
    if (controller->isConnected() && phase == Phase::Idle && !aborting && request(WorkDisconnect, {}, Phase::Releasing))
        return;
    // The last job's notification is queued right behind its result: the run
    // ends after it, so that the window still takes that job for the station's
    // and not for a chip lost by itself.
    QMetaObject::invokeMethod(this, &StationPanel::endRun, Qt::QueuedConnection);
}

void StationPanel::endRun()
{
    if (!active)
        return;
    active = false;
    button->setEnabled(true);
    button->setText(startText());
    hint->setText(Tr::tr("自动编程已停止"));
    emit sigRunningChanged(false);
}

void StationPanel::showState(const QString &text, const char *colour)
{
    state->setText(text);
    state->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(colour)));
}

void StationPanel::showCounts()
{
    counts->setText(Tr::tr("通过 %1    失败 %2    已编程 %3    %4 块/小时")
                        .arg(cycle.passed())
                        .arg(cycle.failed())
                        .arg(cycle.alreadyProgrammed())
                        .arg(boardsPerHour(cycle.passed() + cycle.failed(), clock.isValid() ? clock.elapsed() : 0),
                             0, 'f', 1));
}
