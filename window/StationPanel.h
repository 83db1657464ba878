#pragma once

#include "device/jobs/JobRequests.h"
#include "production/Station.h"
#include "threads/WorkTypes.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QTimer>

class DeviceControler;
class SerialPortWorkThread;
class QLabel;
class QPushButton;

// Automatic programming: the window as a station. Board after board on the
// chosen port, as the shared station cycle decides: wait for a chip (running
// the boot entry), connect, download with the page's options, disconnect,
// show pass or fail with the counters, and wait for the board to go. The
// jobs run on the window's own work thread, one at a time as every job does.
class StationPanel : public QFrame {
    Q_OBJECT
public:
    StationPanel(SerialPortWorkThread *workThread, DeviceControler *controller, QWidget *parent = nullptr);

    bool running() const { return active; }
    // Its start and stop button, for the owner to place beside its own buttons.
    QPushButton *startButton() const { return button; }
    int passed() const { return cycle.passed(); }
    int failed() const { return cycle.failed(); }
    int alreadyProgrammed() const { return cycle.alreadyProgrammed(); }
    // Starts with what every board gets: its connect and its download.
    void start(const ConnectRequest &connect, const DownloadRequest &download);
    // Ends after the board in hand; the button says so until then.
    void stop();
    // Ends now, for a closing window: a download in hand stops at its next
    // block boundary and its board line says what the chip holds. Returns
    // once no job of the station runs.
    void abort();

signals:
    // The start button was pressed while the station is idle.
    void sigStartAsked();
    // One line per board, and what the window makes of a failed one.
    void sigBoardDone(bool ok, const QString &line, WorkType job, const JobResult &result);
    void sigRunningChanged(bool running);

private slots:
    void onJobResult(WorkType type, const JobResult &result);
    void onButton();

private:
    // Disconnecting ends a board; Releasing lets go of a chip connected when a stop came.
    enum class Phase { Idle, Connecting, Programming, Disconnecting, Probing, ProbeDisconnecting, Releasing };

    void follow(StationCycle::Next next);
    void doStep();
    bool request(WorkType type, const JobRequest &job, Phase phase);
    void boardFinished();
    void finishRun();
    void endRun();
    void showState(const QString &text, const char *colour);
    void showCounts();

    SerialPortWorkThread *workThread;
    DeviceControler *controller;
    QLabel *state;
    QLabel *hint;
    QLabel *counts;
    QPushButton *button;
    QTimer stepTimer;
    QTimer rateTimer;
    QElapsedTimer clock;
    QElapsedTimer boardClock;

    StationCycle cycle{false};
    StationCycle::Next pending{StationCycle::Step::Stopped, 0};
    Phase phase = Phase::Idle;
    bool active = false;
    bool aborting = false;
    // What every board gets.
    ConnectRequest connectRequest;
    DownloadRequest downloadRequest;
    int boards = 0;
    // The board in hand: its download's result and who it was.
    JobResult boardResult;
    ChipIdentity boardIdentity;
    bool probeAnswered = false;
    bool probeSynchronised = false;
    QString probeIdentity;
};
