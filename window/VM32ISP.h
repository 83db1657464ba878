#pragma once

#include "device/jobs/JobRequests.h"
#include "frontend/OptionRows.h"
#include "threads/WorkTypes.h"

#include <QMap>
#include <QWidget>

class QDragEnterEvent;
class QDropEvent;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace Ui {
class VM32ISPClass;
}
class DeviceControler;
class WheelGuard;
class StationPanel;
class SerialPortWorkThread;
class DeviceListenThread;

// The working window: chip selector, work pages, connection panel and log
// pane. It only wires widgets to the controller, the work thread and the
// shared front-end helpers; every device step runs on the work thread.
class VM32ISP : public QWidget {
    Q_OBJECT
public:
    explicit VM32ISP(QWidget *parent = nullptr);
    ~VM32ISP() override;

    // Asked by the window shell before it closes; true lets the close go ahead.
    bool confirmClose();

    // The only writers of the log pane; each line also goes to the log file.
    void logSuccess(const QString &message);
    void logFailure(const QString &message);

    // A firmware file given on the command line: onto the download page, as if dropped.
    void openFirmwareFile(const QString &path);

    DeviceControler *deviceControler() const { return controller; }
    SerialPortWorkThread *workThreadObject() const { return workThread; }
    DeviceListenThread *listenThreadObject() const { return listenThread; }

public slots:
    void slotInit();
    void slotNotify(NotifyType type, bool flag, const QString &message);
    void slotMessage(bool flag, const QString &message);
    void slotUpdateProgress(int value);

private slots:
    void on_cbChipType_currentIndexChanged(int index);
    void on_comboBox_USB_UART_currentIndexChanged(int index);
    void on_btnConnect_clicked();
    void on_btnCleanLog_clicked();
    void on_btnSaveLog_clicked();
    void on_btnHelp_clicked();
    void on_btnProgram_clicked();
    void on_btnFlashProgram_clicked();
    void on_btnObProgram_clicked();
    void on_btnSelectFile_clicked();
    void slotFilePathEditTextChanged(const QString &text);
    void on_btnStartDown_clicked();
    void on_btnReadMem_clicked();
    void on_btnObLoad_clicked();
    void on_btnObSave_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createWorkers();
    void buildBootEntry();
    void buildLanguageButton();
    void buildStation();
    void showPage(int index);
    // The port name of the port box's current entry.
    QString chosenPortName() const;
    void rememberChoices();
    void rememberFirmware(const QString &path);
    // False, with the refusal in the log, for a file that is no firmware.
    bool firmwarePathTaken(const QString &path);
    void takeFirmware(const QString &path);
    void rememberDownloadPage();
    void rememberMemoryPage();
    void rememberBootEntry();
    void restoreChoices();
    void restoreDownloadPage();
    void restoreMemoryPage();
    void restoreBootEntry();
    void showBootEntryFields();
    // The boot entry's two line sequences; false, logged, for a custom one that does not parse.
    bool boardLineSequences(LineSequence &boot, LineSequence &exit);
    // The connect the panel asks for now; false, logged, when it cannot be made.
    bool connectRequestFromPanel(ConnectRequest &request);
    // The download the page asks for now; false, logged, when it cannot be made.
    bool downloadRequestFromPage(DownloadRequest &request);
    void onStationStartAsked();
    void onStationRunning(bool running);
    void onStationBoard(bool ok, const QString &line, WorkType job, const JobResult &result);
    // A red line after a failed job's own: what the failure means and what to do.
    void explainFailure(WorkType job, const JobResult &result);
    void onJobResult(WorkType type, const JobResult &result);
    // A job of the user's (not the liveness check) or the station is running.
    bool jobRunning() const;
    // Stops what runs at its next block boundary and waits for it to end.
    void stopRunningJob();
    void fillFromConfiguration();
    void setConnectionControlsEnabled(bool enabled);
    // Model, link, port and baud rate: the connected chip's while it is connected.
    void setChipSelectorsEnabled(bool enabled);
    void showTargetInformation(bool connected);
    void onConnected(bool flag, const QString &message);
    void onDisconnected(bool flag, const QString &message);
    void onPortList(bool flag);
    void writeLine(const char *colour, const QString &message);
    bool readNumberField(QLineEdit *field, const QString &emptyText, const QString &invalidText, quint32 &value);
    void setReadInputsEnabled(bool enabled);
    void fillMemoryTable(const ReadRequest &request, const QByteArray &bytes);
    void showMemoryMenu(const QPoint &pos);
    void copyMemoryCells();
    void saveMemoryData();
    QWidget *addOptionRow(int row, const QString &name, const QString &description, int kind,
                          const QStringList &items);
    void buildOptionTable();
    QWidget *getCellControl(int row, const char *className);
    void fillOptionTable();
    bool requestOptionLoad();
    QList<OptionValue> tableOptionValues(const QList<OptionRow> &rows);

    Ui::VM32ISPClass *ui;
    DeviceControler *controller = nullptr;
    SerialPortWorkThread *workThread = nullptr;
    DeviceListenThread *listenThread = nullptr;
    WheelGuard *wheelGuard = nullptr;
    bool optionBytesLoaded = false;
    QString optionTableModel; // the model whose rows the last successful load built
    OptionWriteRequest loadedOptions; // the records that load read, which a save compares against
    // The window asked for the pending disconnect; any other is a lost chip.
    bool disconnectAsked = false;
    quint32 readAddress = 0; // the last read shown in the memory table
    QByteArray readBytes;
    // The user's port: chosen whenever it is listed, waited for while it is not.
    QString preferredPort;
    QButtonGroup *pageButtons = nullptr;
    QComboBox *bootEntry = nullptr;
    QLineEdit *bootSequence = nullptr;
    QLineEdit *exitSequence = nullptr;
    QLabel *bootSequenceLabel = nullptr;
    QLabel *exitSequenceLabel = nullptr;
    QCheckBox *autoProgram = nullptr;
    StationPanel *station = nullptr;
    // What the latest jobs asked and got, for the failure's explanation.
    ConnectRequest lastConnect;
    ReadRequest lastRead;
    ChipIdentity connectedIdentity;
    QMap<WorkType, JobResult> lastResults;
    bool closing = false;
};
