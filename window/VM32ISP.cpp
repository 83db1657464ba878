#include "window/VM32ISP.h"

#include "base/Config.h"
#include "base/Tr.h"
#include "chrome/ScreenFit.h"
#include "dialogs/AboutDialog.h"
#include "frontend/ConnectRequests.h"
#include "frontend/Diagnosis.h"
#include "image/ImageFormat.h"
#include "threads/DeviceControler.h"
#include "threads/DeviceListenThread.h"
#include "threads/SerialPortWorkThread.h"
#include "window/ConnectButton.h"
#include "window/ConnectionPanel.h"
#include "window/DownloadPage.h"
#include "window/LanguageButton.h"
#include "window/LogPane.h"
#include "window/MemoryPage.h"
#include "window/OptionPage.h"
#include "window/StationPanel.h"
#include "window/TerminalPage.h"
#include "window/WheelGuard.h"
#include "window/WindowClosing.h"
#include "ui_VM32ISP.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <new>
#include <stdexcept>


namespace {

const unsigned long kThreadStopWaitMs = 100;
const int kInitDelayMs = 100;
// Stops a worker thread; it is never destroyed while it still runs.
void windDown(SerialPortBaseThread *thread)
{
    thread->requestStop();
    if (!thread->wait(kThreadStopWaitMs))
        thread->wait();
    thread->deleteLater();
}

} // namespace

VM32ISP::VM32ISP(QWidget *parent) : QWidget(parent), ui(new Ui::VM32ISPClass)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(true);

    ui->verticalLayout_2->setAlignment(Qt::AlignTop);
    // The current page's button stays marked.
    pageButtons = new QButtonGroup(this);
    pageButtons->setExclusive(true);
    for (QAbstractButton *page : {static_cast<QAbstractButton *>(ui->btnProgram),
                                  static_cast<QAbstractButton *>(ui->btnFlashProgram),
                                  static_cast<QAbstractButton *>(ui->btnObProgram)}) {
        const int index = pageButtons->buttons().size();
        pageButtons->addButton(page);
        connect(page, &QAbstractButton::clicked, this, [this, index] { showPage(index); });
    }
    ui->btnProgram->setChecked(true);
    log = new LogPane(ui->tbLog, this);
    connect(ui->btnCleanLog, &QPushButton::clicked, log, &LogPane::clear);
    connect(ui->btnSaveLog, &QPushButton::clicked, log, &LogPane::save);
    panel = new ConnectionPanel(ConnectionPanel::Form{ui->cbChipType, ui->verticalLayout_2, ui->label_TITLE,
                                                      ui->frameUSB, ui->lineEdit_VID, ui->lineEdit_PID,
                                                      ui->frameUART, ui->formLayout_UART, ui->cbPort, ui->cbBaudRate,
                                                      ui->cbStopBit, ui->cbDataBit, ui->cbCheckBit,
                                                      ui->comboBox_USB_UART, ui->verticalSpacer_2, ui->lbDeviceName,
                                                      ui->lbDeviceID, ui->lbBootloaderVer, ui->lbFlashSize,
                                                      ui->lbCPU}, *log, this);
    auto *language = new LanguageButton(*log, ui->widget_7);
    static_cast<QHBoxLayout *>(ui->widget_7->layout())->insertWidget(ui->widget_7->layout()->indexOf(ui->btnHelp),
                                                                     language);
    wheelGuard = new WheelGuard(this);
    wheelGuard->guard(this);
    createWorkers();
    connection = new ConnectButton(ui->btnConnect, *panel, *log, *workThread, *controller, this);
    connect(connection, &ConnectButton::connectFailed, this,
            [this](const JobResult &r) { explainFailure(WorkConnect, r); });
    connect(connection, &ConnectButton::connected, this, [this] {
        bool autoLoad = false;
        loadObProgramConfig(autoLoad);
        // After a refused load the user must still be able to disconnect.
        if (!autoLoad || !requestOptionLoad())
            connection->setEnabled(true);
    });
    downloadPage = new DownloadPage(DownloadPage::Form{ui->page, ui->verticalLayout_6, ui->horizontalLayout,
                                                       ui->leFilePath, ui->btnSelectFile, ui->label_11,
                                                       ui->leStartAddr, ui->cbSkipEraseFlash, ui->cbProgramVerify,
                                                       ui->cbRun, ui->cbOpenTerminal, ui->cbSkipUnchanged,
                                                       ui->btnStartDown}, *log, *workThread, this);
    connect(downloadPage, &DownloadPage::fileRewritten, this, &VM32ISP::onFileRewritten);
    connect(ui->btnStartDown, &QPushButton::clicked, this, &VM32ISP::startDownload);
    connect(ui->btnSelectFile, &QPushButton::clicked, downloadPage, &DownloadPage::selectFile);
    connect(downloadPage, &DownloadPage::downloadEnded, this, [this](const JobResult &r) {
        if (!r.ok)
            explainFailure(WorkDownload, r);
        if (r.ok && controller->programStarted())
            afterProgramStarted();
        jobEnded();
    });
    memoryPage = new MemoryPage(MemoryPage::Form{ui->leReadMemStartAddr, ui->leReadMemSize, ui->cbDataWidth,
                                                 ui->cbEndian, ui->btnReadMem, ui->twMemory},
                                *log, *workThread, this);
    connect(ui->btnReadMem, &QPushButton::clicked, this,
            [this] { memoryPage->read(controller->isConnected() ? quint32(connection->identity().flashSize) : 0); });
    connect(memoryPage, &MemoryPage::readEnded, this, [this](const ReadRequest &read, const JobResult &r) {
        if (!r.ok)
            explainFailure(WorkReadMemory, r, read);
        jobEnded();
    });
    optionPage = new OptionPage(OptionPage::Form{ui->twOptionByte, ui->btnObLoad, ui->btnObSave}, *log, wheelGuard,
                                *workThread, this);
    connect(ui->btnObLoad, &QPushButton::clicked, this, &VM32ISP::requestOptionLoad);
    connect(ui->btnObSave, &QPushButton::clicked, this, [this] { optionPage->save(panel->model()); });
    connect(optionPage, &OptionPage::loadEnded, this, [this](const JobResult &r) {
        if (!r.ok)
            explainFailure(WorkLoadOptionBytes, r);
        connection->setEnabled(true);
        jobEnded();
    });
    connect(optionPage, &OptionPage::saveEnded, this, [this](const JobResult &r) {
        if (!r.ok) {
            explainFailure(WorkWriteOptionBytes, r);
            return;
        }
        // The chip resets after the write, so its going is expected, and the
        // window ends disconnected. When the listen thread has already found
        // it gone, the connect button's action would connect again instead.
        connection->expectLoss();
        if (controller->isConnected())
            on_btnConnect_clicked();
    });
    terminalPage = new TerminalPage(TerminalPage::Form{ui->widget_5, ui->horizontalLayout_7, ui->stackedWidget}, *log,
                                    *workThread, *controller, this);
    pageButtons->addButton(terminalPage->pageButton());
    connect(terminalPage->pageButton(), &QPushButton::clicked, this, [this] { showPage(3); });
    connect(terminalPage, &TerminalPage::openAsked, this, [this] { openTerminal(false); });
    connect(terminalPage, &TerminalPage::chipLetGo, connection, &ConnectButton::showDisconnected);
    connect(terminalPage, &TerminalPage::portGivenBack, this, [this] { connection->setEnabled(true); });
    buildStation();
    closer = new WindowClosing({workThread, controller, station, log},
                               [this](QString &refusal) { return connection->disconnectChip(refusal); }, this);
    // On a small or scaled screen each page and the serial column scroll on
    // their own, so the log and 连接 stay in view.
    for (int i = 0; i < ui->stackedWidget->count(); ++i)
        scrollWithin(ui->stackedWidget->widget(i), true);
    // Its boxes keep their height there: the column scrolls instead.
    for (QWidget *box : ui->widget_Right->findChildren<QComboBox *>())
        box->setMinimumHeight(box->sizeHint().height());
    scrollWithin(ui->widget_Right, false);
    QTimer::singleShot(kInitDelayMs, this, &VM32ISP::slotInit);
}

// The window does not exist without its worker objects.
void VM32ISP::createWorkers()
{
    controller = new (std::nothrow) DeviceControler(this);
    if (controller)
        workThread = new (std::nothrow) SerialPortWorkThread(this, controller);
    if (workThread)
        listenThread = new (std::nothrow) DeviceListenThread(this, controller, workThread);
    if (!listenThread) {
        qCritical().noquote() << Tr::tr("对象创建失败");
        delete workThread;
        delete controller;
        delete ui;
        throw std::runtime_error(Tr::tr("对象创建失败").toStdString());
    }
    connect(controller, &DeviceControler::sigMessage, this, &VM32ISP::slotMessage);
    connect(controller, &DeviceControler::sigUpdateProgress, this, &VM32ISP::slotUpdateProgress);
    connect(listenThread, &DeviceListenThread::portsListed, this,
            [this](bool first) { panel->portsListed(listenThread->currentPortList(), first); });
    connect(workThread, &SerialPortWorkThread::chipLost, this, &VM32ISP::onChipLost);
    listenThread->scanner().addSource(&announcedPorts);
}

VM32ISP::~VM32ISP()
{
    // A job that runs until it is stopped (the terminal) ends here too.
    controller->requestJobStop();
    windDown(listenThread);
    windDown(workThread);
    // The pages hold the form and the controller's terminal, and hear their
    // widgets' last events: they go before either does.
    delete station;
    delete terminalPage;
    delete optionPage;
    delete memoryPage;
    delete downloadPage;
    delete panel;
    delete log;
    controller->deleteLater();
    delete ui;
}

void VM32ISP::slotInit()
{
    ui->pbDownload->setValue(0);
    QStringList models;
    loadChipTypeConfig(models);
    panel->fill(models);
    AppProgramConfig program;
    loadAppProgramConfig(program);
    downloadPage->fill(program);
    connect(ui->leFilePath, &QLineEdit::textChanged, downloadPage, &DownloadPage::pathChanged);
    FlashProgramConfig read;
    loadFlashProgramConfig(read);
    memoryPage->fill(read);
    optionPage->setUp();
    showPage(0);

    // The last run's choices, over configure.ini's defaults.
    panel->restore();
    downloadPage->restore();
    memoryPage->restore();
    terminalPage->restore();
    pagesFilled = true;
    if (!pendingFirmware.isEmpty())
        takeFirmware(std::exchange(pendingFirmware, QString()));

    listenThread->start(QThread::InheritPriority);
    workThread->start(QThread::InheritPriority);
    logSuccess(Tr::tr("正在扫描串口设备"));
}

void VM32ISP::on_btnConnect_clicked()
{
    // The port is the terminal's until now: it lets go before the bootloader takes it.
    if (workThread->workType() == WorkTerminal) {
        logSuccess(Tr::tr("连接芯片：已关闭串口终端"));
        closer->stopRunningJob();
    }
    if (!controller->isConnected())
        ui->pbDownload->setValue(0);
    connection->toggle();
}

void VM32ISP::logSuccess(const QString &message)
{
    log->success(message);
}

void VM32ISP::logFailure(const QString &message)
{
    log->failure(message);
}

void VM32ISP::slotMessage(bool flag, const QString &message)
{
    // A station writes one line per board, not its steps and probes.
    if (station && station->running())
        return;
    log->result(flag, message);
}

void VM32ISP::slotUpdateProgress(int value)
{
    ui->pbDownload->setValue(value);
}

// A job that may have left a rewritten file waiting has ended.
void VM32ISP::jobEnded()
{
    if (!rewritePending)
        return;
    rewritePending = false;
    QTimer::singleShot(0, this, [this] { onFileRewritten(downloadPage->currentPath()); });
}

// The liveness check found the chip gone. The station's boards come and go.
void VM32ISP::onChipLost(const QString &message)
{
    if (!station->running() && connection->lost(message))
        ui->pbDownload->setValue(0);
}

void VM32ISP::openFirmwareFile(const QString &path)
{
    if (pagesFilled)
        takeFirmware(path);
    else
        pendingFirmware = path;
}

void VM32ISP::openFirmwareFromOtherStart(const QString &path)
{
    logSuccess(Tr::tr("另一次启动交来固件文件：%1").arg(QDir::toNativeSeparators(path)));
    openFirmwareFile(path);
}

void VM32ISP::takeFirmware(const QString &path)
{
    if (downloadPage->take(path))
        showPage(0);
}

void VM32ISP::on_btnHelp_clicked()
{
    auto *dialog = new AboutDialog(this);
    dialog->chipModel = ui->cbChipType->currentText();
    dialog->exec();
}

bool VM32ISP::confirmClose()
{
    return closer->confirm();
}

void VM32ISP::windowDestroyedFromOutside()
{
    closer->destroyedFromOutside();
}

void VM32ISP::explainFailure(WorkType job, const JobResult &result, const ReadRequest &read)
{
    const Failure failure = failureOf(job, result, connection->lastRequest(), read, connection->identity().flashSize);
    const Diagnosis diagnosis = diagnose(failure, accessOf(failure));
    // A lost link has the disconnect's own line.
    if (!diagnosis.window.isEmpty() && diagnosis.code != QLatin1String("link_lost"))
        logFailure(diagnosis.window);
}

void VM32ISP::showPage(int index)
{
    ui->stackedWidget->setCurrentIndex(index);
    pageButtons->buttons().at(index)->setChecked(true);
}

void VM32ISP::dragEnterEvent(QDragEnterEvent *event)
{
    if (!DownloadPage::droppedFirmware(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void VM32ISP::dropEvent(QDropEvent *event)
{
    const QString path = DownloadPage::droppedFirmware(event->mimeData());
    if (path.isEmpty())
        return;
    takeFirmware(path);
    event->acceptProposedAction();
}

// A build rewrote the watched file: downloaded again with the page's
// options, once; a download that runs now is followed by it.
void VM32ISP::onFileRewritten(const QString &path)
{
    if (station->running() || closer->closing())
        return;
    const QString name = QFileInfo(path).fileName();
    if (!controller->isConnected()) {
        logSuccess(Tr::tr("%1已重新生成；连接芯片后按“开始下载”").arg(name));
        return;
    }
    if (closer->jobRunning()) {
        rewritePending = true;
        logSuccess(Tr::tr("%1已重新生成：当前工作结束后重新下载").arg(name));
        return;
    }
    logSuccess(Tr::tr("%1已重新生成：重新下载").arg(name));
    startDownload();
}

void VM32ISP::afterProgramStarted()
{
    if (downloadPage->terminalAfterRun()) {
        // The program's first lines may name its code: the ELF just flashed says where.
        const QString flashed = downloadPage->lastDownloaded();
        terminalPage->useElf(formatOfName(flashed) == ImageFormat::Elf ? flashed : QString());
        openTerminal(true);
        return;
    }
    // The chip has left its bootloader: the connection ends, as asked for.
    QString refusal;
    if (connection->disconnectChip(refusal)) {
        logSuccess(Tr::tr("程序已启动，连接已结束"));
    } else {
        logFailure(refusal);
    }
}

void VM32ISP::openTerminal(bool afterRun)
{
    if (station && station->running()) {
        logFailure(Tr::tr("自动编程进行中，串口终端不能打开"));
        return;
    }
    if (panel->usbChosen()) {
        logFailure(Tr::tr("USB连接没有串口终端：请选择串口"));
        return;
    }
    if (terminalPage->takePort(afterRun ? connection->lastRequest().link.portName : panel->portName(), afterRun))
        showPage(3);
}

// After a run the boot entry's exit sequence starts the program from reset.
bool VM32ISP::addExitSequence(DownloadRequest &request)
{
    LineSequence boot;
    return panel->usbChosen() || panel->lineSequences(boot, request.exitSequence);
}

void VM32ISP::startDownload()
{
    downloadPage->start([this](DownloadRequest &request) { return addExitSequence(request); });
}

// Asks the option page to read the option bytes; false, logged, when it cannot.
bool VM32ISP::requestOptionLoad()
{
    if (optionPage->load(panel->model()))
        return true;
    ui->btnStartDown->setEnabled(true);
    return false;
}

// Automatic programming: a check box under the three options, and the
// station's panel in the room below them.
void VM32ISP::buildStation()
{
    station = new StationPanel(workThread, controller, ui->page);
    station->placeOn({ui->page, ui->verticalLayout_6, ui->cbSkipUnchanged, ui->horizontalLayout_3, ui->verticalSpacer,
                      ui->btnStartDown});
    connect(station, &StationPanel::sigShown, this, [this](bool on) {
        downloadPage->setOptionsShown(!on);
        station->showJob(downloadPage->summary());
    });
    connect(ui->leFilePath, &QLineEdit::textChanged, station, [this] { station->showJob(downloadPage->summary()); });
    connect(station, &StationPanel::sigStartAsked, this, &VM32ISP::onStationStartAsked);
    connect(station, &StationPanel::sigRunningChanged, this, &VM32ISP::onStationRunning);
    connect(station, &StationPanel::sigBoardDone, this, &VM32ISP::onStationBoard);
}

void VM32ISP::onStationStartAsked()
{
    QString refusal;
    ConnectRequest connectRequest;
    DownloadRequest download;
    if (!station->mayStart(refusal)) {
        logFailure(refusal);
        return;
    }
    if (!panel->request(connectRequest) || !downloadPage->request(download) || !addExitSequence(download))
        return;
    if (!station->takes(connectRequest, download, refusal)) {
        logFailure(refusal);
        return;
    }
    downloadPage->remember();
    downloadPage->addRecent();
    connection->setLastRequest(connectRequest);
    station->showJob(downloadPage->summary());
    logSuccess(Tr::tr("自动编程开始：端口%1，芯片型号%2，文件%3")
                   .arg(connectRequest.link.portName, connectRequest.model,
                        download.parts.empty() ? download.path : downloadPage->currentPath()));
    station->start(connectRequest, download);
}

// While the station runs it owns the link and the page's inputs.
void VM32ISP::onStationRunning(bool running)
{
    downloadPage->setInputsEnabled(!running);
    connection->setEnabled(!running);
    if (!running) {
        const StationCounts &run = station->tally().run();
        logSuccess(Tr::tr("自动编程结束：通过%1块，失败%2块，已编程%3块").arg(run.passed).arg(run.failed).arg(run.alreadyProgrammed));
    }
}

void VM32ISP::onStationBoard(bool ok, const QString &line, WorkType job, const JobResult &result)
{
    if (ok) {
        logSuccess(line);
        return;
    }
    logFailure(line);
    explainFailure(job, result);
}
