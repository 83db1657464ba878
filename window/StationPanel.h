#pragma once

#include "device/jobs/JobRequests.h"
#include "production/BoardSerial.h"
#include "production/SerialNumber.h"
#include "production/Station.h"
#include "production/StationTally.h"
#include "device/jobs/WorkTypes.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QTimer>
#include <functional>
#include <memory>

class DeviceControler;
class SerialPortWorkThread;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QHBoxLayout;
class QSpacerItem;
class QVBoxLayout;

// Automatic programming: the window as a station, and the screen a line
// reads from a metre away. Board after board on the chosen port, as the
// shared station cycle decides: wait for a chip (running the boot entry),
// connect, download with the page's options (and the board's serial number
// when one is written), disconnect, show the verdict, and wait for the board
// to go. The jobs run on the window's own work thread, one at a time as
// every job does. The counters of the shift outlive stops, starts and
// restarts until 清零.
class StationPanel : public QFrame {
    Q_OBJECT
public:
    StationPanel(SerialPortWorkThread *workThread, DeviceControler *controller, QWidget *parent = nullptr);

    // Where the station sits on the download page: its 自动编程 box under
    // the options, its screen in the room below them, its start button in
    // place of 开始下载.
    struct Place {
        QWidget *page;
        QVBoxLayout *rows;
        QWidget *after;
        QHBoxLayout *buttons;
        QSpacerItem *spacer;
        QPushButton *startDown;
    };
    void placeOn(const Place &place);

    bool running() const { return active; }
    // A board is being programmed: the run is more than waiting for one.
    bool boardInHand() const { return active && phase == Phase::Programming; }
    // Its start and stop button, for the owner to place beside its own buttons.
    QPushButton *startButton() const { return button; }
    const StationTally &tally() const { return counters; }
    // What every board gets, in one line above the verdict.
    void showJob(const QString &summary);
    // The serial numbers every board of `download` gets; false, with the
    // reason, when the settings do not make a number (the counter file is
    // made when it is missing and a first number is given).
    bool serialSettings(const DownloadRequest &download, const QString &model, QString &refusal);
    // The station may start now: no chip is connected; false with the refusal.
    bool mayStart(QString &refusal) const;
    // It can run boards with these (a serial link, numbers it can make); false with the refusal.
    bool takes(const ConnectRequest &connect, const DownloadRequest &download, QString &refusal);
    // Starts with what every board gets: its connect and its download.
    void start(const ConnectRequest &connect, const DownloadRequest &download);
    // Ends after the board in hand; the button says so until then.
    void stop();
    // Ends now, for a closing window: a download in hand stops at its next
    // block boundary and its board line says what the chip holds. Returns
    // once no job of the station runs.
    void abort();

    // How a sound is made: once for a pass, three times for a failure.
    // Replaceable so the choice can be tested without a speaker.
    static std::function<void()> &beeper();

signals:
    // The start button was pressed while the station is idle.
    void sigStartAsked();
    // One line per board, and what the window makes of a failed one.
    void sigBoardDone(bool ok, const QString &line, WorkType job, const JobResult &result);
    void sigRunningChanged(bool running);
    // The 自动编程 box shows or hides the station.
    void sigShown(bool on);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onJobResult(WorkType type, const JobResult &result);
    void onButton();

private:
    // Disconnecting ends a board; Releasing lets go of a chip connected when a stop came.
    enum class Phase { Idle, Connecting, Programming, Disconnecting, Probing, ProbeDisconnecting, Releasing };

    void buildScreen();
    ConnectRequest quietProbe() const;
    QWidget *buildSerialRow();
    void follow(StationCycle::Next next);
    void afterProbe(StationCycle::Next next);
    void doStep();
    bool request(WorkType type, const JobRequest &job, Phase phase);
    // The board's serial number, taken before its download; false, with the
    // board failed, when none can be taken.
    bool takeSerial();
    void settleSerial();
    void boardFinished();
    void finishRun();
    void endRun();
    void showState(const QString &text, const char *colour);
    void showCounts();
    // The counts as far as their labels' width shows them.
    void fitCounts();
    void showHint(const QString &text);
    void reserveWrappedLines();
    void showBoards();
    void sound(bool passed);
    void rememberShift();

    SerialPortWorkThread *workThread;
    DeviceControler *controller;
    QLabel *job = nullptr;
    QLabel *state = nullptr;
    QLabel *reason = nullptr;
    QLabel *hint = nullptr;
    QLabel *runCounts = nullptr;
    QLabel *shiftCounts = nullptr;
    QTableWidget *boardsTable = nullptr;
    QCheckBox *soundBox = nullptr;
    QPushButton *clearButton = nullptr;
    QPushButton *fullScreenButton = nullptr;
    QCheckBox *serialBox = nullptr;
    QWidget *serialRow = nullptr;
    QLineEdit *serialAddress = nullptr;
    QComboBox *serialFormBox = nullptr;
    QLineEdit *serialFile = nullptr;
    QLineEdit *serialStart = nullptr;
    QCheckBox *switchBox = nullptr;
    QPushButton *button = nullptr;
    QTimer stepTimer;
    QTimer rateTimer;
    QElapsedTimer clock;
    QElapsedTimer boardClock;

    StationCycle cycle{false};
    StationCycle::Next pending{StationCycle::Step::Stopped, 0};
    StationTally counters;
    Phase phase = Phase::Idle;
    bool active = false;
    bool aborting = false;
    // What every board gets.
    ConnectRequest connectRequest;
    DownloadRequest downloadRequest;
    // The serial numbers of this run: where they go, in which form, from which counter.
    bool serialUsed = false;
    SerialSettings serial;
    // The board in hand: its download's result, who it was and its number.
    JobResult boardResult;
    ChipIdentity boardIdentity;
    std::unique_ptr<BoardSerial> boardSerial;
    bool probeAnswered = false;
    bool probeSynchronised = false;
    QString probeIdentity;
};
