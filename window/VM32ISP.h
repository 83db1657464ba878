#pragma once

#include "device/jobs/JobRequests.h"
#include "device/jobs/WorkTypes.h"

#include <QMap>
#include <QWidget>

class QDragEnterEvent;
class QDropEvent;
class QButtonGroup;
class QCheckBox;

namespace Ui {
class VM32ISPClass;
}
class ConnectButton;
class ConnectionPanel;
class DeviceControler;
class DownloadPage;
class LogPane;
class MemoryPage;
class OptionPage;
class WheelGuard;
class StationPanel;
class TerminalPage;
class WindowClosing;
class SerialPortWorkThread;
class DeviceListenThread;

// The working window: the connection panel, the three work pages and the log
// pane, each a class of its own that makes its request from its widgets and
// shows what comes back. The window wires them to the controller and the
// work thread, where every device step runs; a new page is one more class
// and one line here.
class VM32ISP : public QWidget {
    Q_OBJECT
public:
    explicit VM32ISP(QWidget *parent = nullptr);
    ~VM32ISP() override;

    // Asked by the window shell before it closes; true lets the close go ahead.
    bool confirmClose();
    // The window system destroyed the window without a close: nobody can be
    // asked, so what runs stops and the chip is let go; the shell then closes.
    void windowDestroyedFromOutside();

    // The only writers of the log pane; each line also goes to the log file.
    void logSuccess(const QString &message);
    void logFailure(const QString &message);

    // A firmware file given on the command line: onto the download page, as
    // if dropped, once the page has its configured and remembered options.
    void openFirmwareFile(const QString &path);
    // A file a later start of VMISP was given, taken as a drop is.
    void openFirmwareFromOtherStart(const QString &path);

    DeviceControler *deviceControler() const { return controller; }
    SerialPortWorkThread *workThreadObject() const { return workThread; }
    DeviceListenThread *listenThreadObject() const { return listenThread; }

public slots:
    void slotInit();
    void slotMessage(bool flag, const QString &message);
    void slotUpdateProgress(int value);

private slots:
    // 连接/断开: a terminal on the port lets it go first.
    void on_btnConnect_clicked();
    void on_btnHelp_clicked();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createWorkers();
    void buildStation();
    void showPage(int index);
    // A file taken from outside the dialog: onto the download page.
    void takeFirmware(const QString &path);
    // The boot entry's exit sequence, which starts a program after its download.
    bool addExitSequence(DownloadRequest &request);
    void startDownload();
    void onStationStartAsked();
    void onStationRunning(bool running);
    void onStationBoard(bool ok, const QString &line, WorkType job, const JobResult &result);
    // A red line after a failed job's own: what the failure means and what to do.
    void explainFailure(WorkType job, const JobResult &result, const ReadRequest &read = ReadRequest());
    void onChipLost(const QString &message);
    void jobEnded();
    bool requestOptionLoad();
    // The terminal page takes the panel's port, or after a run the chip's.
    void openTerminal(bool afterRun);
    // After a download that started the program: the terminal, or a quiet end.
    void afterProgramStarted();
    void onFileRewritten(const QString &path);

    Ui::VM32ISPClass *ui;
    DeviceControler *controller = nullptr;
    SerialPortWorkThread *workThread = nullptr;
    DeviceListenThread *listenThread = nullptr;
    WheelGuard *wheelGuard = nullptr;
    LogPane *log = nullptr;
    ConnectionPanel *panel = nullptr;
    ConnectButton *connection = nullptr;
    DownloadPage *downloadPage = nullptr;
    MemoryPage *memoryPage = nullptr;
    OptionPage *optionPage = nullptr;
    TerminalPage *terminalPage = nullptr;
    QButtonGroup *pageButtons = nullptr;
    StationPanel *station = nullptr;
    WindowClosing *closer = nullptr;
    // A file handed over before the pages were filled waits for them: taken
    // earlier, it would remember options the pages did not have yet.
    bool pagesFilled = false;
    QString pendingFirmware;
    // The watched file was rewritten while a job ran: downloaded after it.
    bool rewritePending = false;
};
