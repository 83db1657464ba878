#pragma once

#include "device/jobs/JobRequests.h"

#include <QObject>
#include <functional>

#include "window/FirmwareWatch.h"

class LogPane;
class SerialPortWorkThread;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QCheckBox;
class QMimeData;
class QToolButton;
class QWidget;
struct AppProgramConfig;

// Every format the tool takes, as a file dialog's filter: the one the
// dialogs open with, so that no .elf or .srec file is hidden.
QString allFirmwareFilter();

// The download page: the firmware file, its start address (a BIN file's
// only), the options, and the request they make. The file is remembered
// with the address and options it goes with.
class DownloadPage : public QObject {
    Q_OBJECT
public:
    // The page's part of the window's form: the widgets it owns.
    struct Form {
        QWidget *page;
        QVBoxLayout *verticalLayout_6;
        QHBoxLayout *horizontalLayout;
        QLineEdit *leFilePath;
        QPushButton *btnSelectFile;
        QLabel *label_11;
        QLineEdit *leStartAddr;
        QCheckBox *cbSkipEraseFlash;
        QCheckBox *cbProgramVerify;
        QCheckBox *cbRun;
        QCheckBox *cbOpenTerminal;
        QCheckBox *cbSkipUnchanged;
        QPushButton *btnStartDown;
    };

    DownloadPage(const Form &ui, LogPane &log, SerialPortWorkThread &work, QWidget *owner);

    // configure.ini's defaults; the last run's choices then come over them.
    void fill(const AppProgramConfig &defaults);
    void restore();
    void remember();

    // The download the page asks for (the boot entry adds its exit
    // sequence); false, with the reason in the log, when it cannot be made.
    bool request(DownloadRequest &request);
    // Downloads what the page asks for, once `complete` (the boot entry's
    // exit sequence) has added to the request; false, logged, when it cannot.
    bool start(const std::function<bool(DownloadRequest &)> &complete);
    // The file of the latest download, whose ELF names the program's addresses.
    QString lastDownloaded() const { return lastPath; }
    // A file, or several separated by ";", from outside the dialog (a drop,
    // the command line); false, logged, for a file that is no firmware or
    // while the station runs.
    bool take(const QString &path);
    void selectFile();
    // The start address is a BIN file's only.
    void pathChanged(const QString &path);
    // A download runs: the button says so and waits.
    void setBusy(bool busy);
    // The station owns the page while it runs.
    void setInputsEnabled(bool enabled);
    // The file and the options in one line, for the station's screen.
    QString summary() const;
    // The station's screen takes the options' room; the line above says them.
    void setOptionsShown(bool shown);
    // After 编程后运行, the terminal opens on the same port.
    bool terminalAfterRun() const;
    // A download of the page's file starts: it heads the recent files, with
    // the address and options it goes with.
    void addRecent();
    // 监视文件 is ticked: a rewritten file is to be downloaded again.
    bool watchingFile() const;
    QString currentPath() const;


    // The local firmware files a drop carries, as the file field writes
    // them; empty when any is something else.
    static QString droppedFirmware(const QMimeData *data);

signals:
    // The watched file was rewritten and its writing has ended.
    void fileRewritten(const QString &path);
    // A download of the page's has ended.
    void downloadEnded(const JobResult &result);

private:
    bool firmwarePathTaken(const QString &path);
    bool startAddress(quint32 &start);
    bool parts(const QStringList &items, std::vector<ImageFilePart> &parts);
    void buildRecentFiles();
    void showRecentFiles();
    // A recent file with all it goes with; refused while the station runs.
    void takeRecent(const QVariantMap &entry);
    void watchChanged();
    void rememberFolder(const QString &path);

    Form ui;
    LogPane &log;
    SerialPortWorkThread &work;
    QWidget *owner;
    QString lastPath;
    // The station owns the page: no file comes in and no input opens.
    bool locked = false;
    QToolButton *recentButton = nullptr;
    QCheckBox *watchBox = nullptr;
    FirmwareWatch *watch = nullptr;
};
