#include "window/VM32ISP.h"
#include "chrome/ScreenFit.h"
#include "base/Tr.h"
#include <QActionGroup>
#include "base/Language.h"
#include "window/WheelGuard.h"

#include "base/Config.h"
#include "base/UserState.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/MessageDialog.h"
#include "device/protocol/ChipCatalogue.h"
#include "threads/DeviceControler.h"
#include "device/link/PortScanner.h"
#include "frontend/Diagnosis.h"
#include "threads/DeviceListenThread.h"
#include "threads/SerialPortWorkThread.h"
#include "window/ConnectionPanel.h"
#include "window/DownloadPage.h"
#include "window/LogPane.h"
#include "window/MemoryPage.h"
#include "window/OptionPage.h"
#include "window/StationPanel.h"
#include "window/TerminalPage.h"
#include "frontend/ConnectRequests.h"
#include "image/ImageFormat.h"
#include "window/WindowState.h"
#include "ui_VM32ISP.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <new>
#include <stdexcept>

using namespace WindowState;

namespace {

const unsigned long kThreadStopWaitMs = 100;
const int kInitDelayMs = 100;
// The download page's rows with the station's screen in it.
const int kStationPageSpacing = 8;
const int kPageSpacerHeight = 225;
// How often an open close question looks whether its job has ended.
const int kJobEndPollMs = 200;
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
                                  static_cast<QAbstractButton *>(ui->btnObProgram)})
        pageButtons->addButton(page);
    ui->btnProgram->setChecked(true);
    log = new LogPane(ui->tbLog, this);
    panel = new ConnectionPanel(*ui, *log, this);
    buildLanguageButton();
    wheelGuard = new WheelGuard(this);
    wheelGuard->guard(this);
    downloadPage = new DownloadPage(*ui, *log, this);
    connect(downloadPage, &DownloadPage::fileRewritten, this, &VM32ISP::onFileRewritten);
    memoryPage = new MemoryPage(*ui, *log, this);
    optionPage = new OptionPage(*ui, *log, wheelGuard, this);

    createWorkers();
    terminalPage = new TerminalPage(*ui, *log, controller->terminal(), this);
    pageButtons->addButton(terminalPage->pageButton());
    connect(terminalPage->pageButton(), &QPushButton::clicked, this, [this] { showPage(3); });
    connect(terminalPage, &TerminalPage::openAsked, this, [this] { openTerminal(false); });
    connect(terminalPage, &TerminalPage::closeAsked, this, &VM32ISP::closeTerminal);
    buildStation();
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
    connect(ui->leFilePath, &QLineEdit::textChanged, this, &VM32ISP::slotFilePathEditTextChanged);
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

// The panel fills these boxes while it is made; it sets itself up.
void VM32ISP::on_cbChipType_currentIndexChanged(int)
{
    if (panel)
        panel->modelChanged();
}

void VM32ISP::on_comboBox_USB_UART_currentIndexChanged(int)
{
    if (panel)
        panel->linkChanged();
}

void VM32ISP::setConnectionControlsEnabled(bool enabled)
{
    ui->btnConnect->setEnabled(enabled);
    // The model and the link are the connected chip's: they stay fixed until
    // it is disconnected, whatever else is given back (a refused disconnect).
    // The port and its rate belong to the connected chip in the same way.
    panel->setSelectorsEnabled(enabled && !controller->isConnected());
}

void VM32ISP::on_btnConnect_clicked()
{
    // The port is the terminal's until now: it lets go before the bootloader takes it.
    if (workThread->workType() == WorkTerminal) {
        logSuccess(Tr::tr("连接芯片：已关闭串口终端"));
        stopRunningJob();
    }
    setConnectionControlsEnabled(false);
    QString refusal;
    if (controller->isConnected()) {
        if (!workThread->setWorkType(WorkDisconnect, refusal, this, [this](const JobResult &r) { onDisconnected(r); })) {
            setConnectionControlsEnabled(true);
            logFailure(refusal);
        }
        return;
    }

    ui->pbDownload->setValue(0);
    ConnectRequest request;
    if (!connectRequestFromPanel(request)) {
        setConnectionControlsEnabled(true);
        return;
    }
    const bool baudChanged = controller->baudChangedOnSamePort(request.link);
    if (!workThread->setWorkType(WorkConnect, request, refusal, this, [this](const JobResult &r) { onConnected(r); })) {
        setConnectionControlsEnabled(true);
        logFailure(refusal);
        return;
    }
    lastConnect = request;
    if (baudChanged)
        logSuccess(Tr::tr("检测到软件串口配置信息已修改，请确认芯片已复位"));
    ui->btnConnect->setText(Tr::tr("连接中..."));
}

bool VM32ISP::connectRequestFromPanel(ConnectRequest &request)
{
    return panel->request(request);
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
    if (flag)
        logSuccess(message);
    else
        logFailure(message);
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

void VM32ISP::onConnected(const JobResult &result)
{
    if (!result.ok) {
        ui->btnConnect->setText(Tr::tr("连接"));
        logFailure(result.message);
        explainFailure(WorkConnect, result);
        setConnectionControlsEnabled(true);
        return;
    }
    logSuccess(result.message);
    connectedIdentity = result.identity;
    panel->connected(lastConnect);
    panel->showTarget(&lastConnect, connectedIdentity);
    ui->btnConnect->setText(Tr::tr("断开"));
    bool autoLoad = false;
    loadObProgramConfig(autoLoad);
    // After a refused load the user must still be able to disconnect.
    if (!autoLoad || !requestOptionLoad())
        ui->btnConnect->setEnabled(true);
    panel->setSelectorsEnabled(false);
}

void VM32ISP::onDisconnected(const JobResult &result)
{
    disconnectAsked = false;
    if (!result.ok) {
        logFailure(result.message);
        setConnectionControlsEnabled(true);
        return;
    }
    showDisconnected();
    logSuccess(result.message);
}

// The liveness check found the chip gone, which nobody chose unless the
// chip was about to reset anyway. The station's boards come and go.
void VM32ISP::onChipLost(const QString &message)
{
    if (station->running())
        return;
    const bool expected = std::exchange(disconnectAsked, false);
    showDisconnected();
    if (expected) {
        logSuccess(message);
        return;
    }
    logFailure(message + QLatin1Char('\n')
               + Tr::tr("与芯片的连接已丢失：芯片不再应答，或端口已关闭、适配器已拔出；"
                        "请让芯片复位进入Bootloader后重新连接"));
    ui->pbDownload->setValue(0);
}

void VM32ISP::on_btnCleanLog_clicked()
{
    log->clear();
}

void VM32ISP::on_btnSaveLog_clicked()
{
    log->save();
}

// The language is chosen once for the whole run: the choice is kept and takes
// effect at the next start, so no window shows two languages at once.
void VM32ISP::buildLanguageButton()
{
    auto *button = new QPushButton(ui->widget_7);
    button->setObjectName(QStringLiteral("btnLanguage"));
    button->setFixedSize(32, 32);
    button->setToolTip(Tr::tr("界面语言"));
    button->setStyleSheet(QStringLiteral("#btnLanguage{color:#FFA500;font-weight:bold;font-size:18px;}"
                                          "#btnLanguage::menu-indicator{image:none;width:0px;}"));
    const QString chosen = UserState::value(kStateLanguage).toString();
    button->setText(installedLanguage() == Language::Chinese ? QStringLiteral("中") : QStringLiteral("EN"));
    auto *menu = new QMenu(button);
    auto *group = new QActionGroup(menu);
    // Each language is offered under its own name, and logged under this one's.
    struct Choice {
        QString code; // kept in the state file; none: the locale's
        QString ownName;
        QString nameHere;
    };
    const Choice choices[] = {{QString(), Tr::tr("跟随系统"), Tr::tr("跟随系统")},
                              {languageCode(Language::Chinese), QStringLiteral("中文"), Tr::tr("中文")},
                              {languageCode(Language::English), QStringLiteral("English"), Tr::tr("英语")}};
    for (const Choice &choice : choices) {
        QAction *action = menu->addAction(choice.ownName);
        action->setCheckable(true);
        action->setChecked(choice.code == chosen);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] {
            UserState::setValue(kStateLanguage, choice.code);
            logSuccess(Tr::tr("界面语言已设为%1，重新启动VMISP后生效").arg(choice.nameHere));
        });
    }
    button->setMenu(menu);
    static_cast<QHBoxLayout *>(ui->widget_7->layout())->insertWidget(ui->widget_7->layout()->indexOf(ui->btnHelp),
                                                                     button);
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

bool VM32ISP::jobRunning() const
{
    const WorkType running = workThread->workType();
    return (running != WorkNone && running != WorkListenDevice) || (station && station->running());
}

// Every way of closing comes here through the shell. While a job runs the
// user is asked; a yes stops the job at its next block boundary, says in red
// what the chip now holds, disconnects and closes.
bool VM32ISP::confirmClose()
{
    if (closing)
        return true;
    // A terminal only watches, and a station between boards only waits for
    // the next: both close without a question.
    if (workThread->workType() == WorkTerminal)
        stopRunningJob();
    const bool stationWaiting = station && station->running() && !station->boardInHand();
    if (jobRunning() && !stationWaiting) {
        auto *dialog = new MessageDialog(this, Tr::tr("警告"),
                                         Tr::tr("设备正在工作中，强制退出可能造成预期之外的错误，是否继续？"));
        // A job that ends while the question is up leaves nothing to ask
        // about: the question goes, and the close goes ahead.
        QTimer watch;
        connect(&watch, &QTimer::timeout, dialog, [this, dialog] {
            if (!jobRunning())
                dialog->accept();
        });
        watch.start(kJobEndPollMs);
        if (dialog->exec() != QDialog::Accepted)
            return false;
        watch.stop();
    } else if (!controller->isConnected() && !stationWaiting) {
        return true;
    }
    windDownForClose();
    return true;
}

// The window is going: what runs stops at its next block boundary (its red
// line says what the chip holds) and the chip is let go.
void VM32ISP::windDownForClose()
{
    closing = true;
    if (jobRunning())
        stopRunningJob();
    QString refusal;
    if (controller->isConnected()
        && workThread->setWorkType(WorkDisconnect, refusal, this, [this](const JobResult &r) { onDisconnected(r); })) {
        workThread->waitUntilIdle();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    } else if (controller->isConnected()) {
        logFailure(refusal); // in the log file: the window closes all the same
    }
}

void VM32ISP::windowDestroyedFromOutside()
{
    logFailure(Tr::tr("窗口已被外部关闭：停止当前工作并退出"));
    windDownForClose();
}

void VM32ISP::stopRunningJob()
{
    if (station->running()) {
        station->abort();
    } else {
        controller->requestJobStop();
        workThread->waitUntilIdle();
    }
    // The job's notification, queued here: its red line says what the chip holds.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void VM32ISP::explainFailure(WorkType job, const JobResult &result)
{
    const Failure failure = failureOf(job, result, lastConnect, lastRead, connectedIdentity.flashSize);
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

void VM32ISP::on_btnProgram_clicked()
{
    showPage(0);
}

void VM32ISP::on_btnFlashProgram_clicked()
{
    showPage(1);
}

void VM32ISP::on_btnObProgram_clicked()
{
    showPage(2);
}

void VM32ISP::on_btnSelectFile_clicked()
{
    downloadPage->selectFile();
}

void VM32ISP::slotFilePathEditTextChanged(const QString &text)
{
    downloadPage->pathChanged(text);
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

void VM32ISP::on_btnStartDown_clicked()
{
    DownloadRequest request;
    if (!downloadRequestFromPage(request))
        return;
    QString refusal;
    if (!workThread->setWorkType(WorkDownload, request, refusal, this, [this](const JobResult &r) { onDownloaded(r); })) {
        logFailure(refusal);
        return;
    }
    downloadPage->remember();
    downloadPage->addRecent();
    downloadPage->setBusy(true);
    lastDownloadPath = request.path;
    // Which build goes in: the file's time says.
    const QFileInfo file(request.path);
    logSuccess(Tr::tr("下载文件：%1（修改时间%2）")
                   .arg(QDir::toNativeSeparators(file.absoluteFilePath()),
                        file.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
}

void VM32ISP::onDownloaded(const JobResult &result)
{
    slotMessage(result.ok, result.message);
    if (!result.ok)
        explainFailure(WorkDownload, result);
    downloadPage->setBusy(false);
    if (result.ok && controller->programStarted())
        afterProgramStarted();
    jobEnded();
}

// A build rewrote the watched file: downloaded again with the page's
// options, once; a download that runs now is followed by it.
void VM32ISP::onFileRewritten(const QString &path)
{
    if (station->running() || closing)
        return;
    const QString name = QFileInfo(path).fileName();
    if (!controller->isConnected()) {
        logSuccess(Tr::tr("%1已重新生成；连接芯片后按“开始下载”").arg(name));
        return;
    }
    if (jobRunning()) {
        rewritePending = true;
        logSuccess(Tr::tr("%1已重新生成：当前工作结束后重新下载").arg(name));
        return;
    }
    logSuccess(Tr::tr("%1已重新生成：重新下载").arg(name));
    on_btnStartDown_clicked();
}

void VM32ISP::afterProgramStarted()
{
    if (downloadPage->terminalAfterRun()) {
        // The program's first lines may name its code: the ELF just flashed says where.
        terminalPage->useElf(formatOfName(lastDownloadPath) == ImageFormat::Elf ? lastDownloadPath : QString());
        openTerminal(true);
        return;
    }
    // The chip has left its bootloader: the connection ends, as asked for.
    QString refusal;
    if (workThread->setWorkType(WorkDisconnect, refusal, this, [this](const JobResult &r) { onDisconnected(r); })) {
        logSuccess(Tr::tr("程序已启动，连接已结束"));
    } else {
        logFailure(refusal);
    }
}

void VM32ISP::showDisconnected()
{
    panel->showTarget(nullptr, ChipIdentity());
    ui->btnConnect->setText(Tr::tr("连接"));
    setConnectionControlsEnabled(true);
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
    const int baud = terminalPage->baud();
    if (baud == 0)
        return;
    const QString port = afterRun ? lastConnect.link.portName : panel->portName();
    if (port.isEmpty()) {
        logFailure(Tr::tr("请选择串口"));
        return;
    }
    const bool wasConnected = controller->isConnected();
    QString refusal;
    if (!workThread->setWorkType(WorkTerminal, makeTerminalRequest(port, baud, afterRun), refusal, this,
                                 [this](const JobResult &r) { onTerminalClosed(r); })) {
        logFailure(refusal);
        return;
    }
    if (wasConnected) {
        showDisconnected();
        logSuccess(afterRun ? Tr::tr("程序已启动，连接已结束：串口终端在同一个串口上接收程序的输出")
                            : Tr::tr("打开串口终端：已断开与芯片的连接"));
    }
    terminalPage->opened(port, baud);
    showPage(3);
}

void VM32ISP::closeTerminal()
{
    if (workThread->workType() == WorkTerminal)
        controller->requestJobStop();
}

void VM32ISP::onTerminalClosed(const JobResult &result)
{
    terminalPage->closed();
    if (result.ok)
        logSuccess(result.message);
    else
        logFailure(result.message);
    setConnectionControlsEnabled(true);
}

// After a run the boot entry's exit sequence starts the program from reset.
bool VM32ISP::downloadRequestFromPage(DownloadRequest &request)
{
    LineSequence boot;
    return downloadPage->request(request) && (panel->usbChosen() || panel->lineSequences(boot, request.exitSequence));
}

void VM32ISP::on_btnReadMem_clicked()
{
    ReadRequest request;
    if (!memoryPage->request(request, controller->isConnected() ? quint32(connectedIdentity.flashSize) : 0))
        return;
    QString refusal;
    // The bytes and the address come with the job's result, not from its
    // text or from the fields.
    const auto shown = [this, request](const JobResult &r) {
        if (r.ok) {
            memoryPage->show(request, r.data);
        } else {
            logFailure(r.message);
            explainFailure(WorkReadMemory, r);
        }
        memoryPage->setBusy(false);
        jobEnded();
    };
    if (!workThread->setWorkType(WorkReadMemory, request, refusal, this, shown)) {
        logFailure(refusal);
        return;
    }
    lastRead = request;
    memoryPage->remember();
    memoryPage->setBusy(true);
}

void VM32ISP::on_btnObLoad_clicked()
{
    requestOptionLoad();
}

// Asks the worker to read the option bytes; false, logged, when it refuses.
bool VM32ISP::requestOptionLoad()
{
    QString refusal;
    const auto loaded = [this](const JobResult &r) {
        if (r.ok)
            optionPage->loaded(r.options, panel->model());
        slotMessage(r.ok, r.message);
        if (!r.ok)
            explainFailure(WorkLoadOptionBytes, r);
        ui->btnConnect->setEnabled(true);
        optionPage->setBusy(false);
        jobEnded();
    };
    if (workThread->setWorkType(WorkLoadOptionBytes, refusal, this, loaded)) {
        optionPage->setBusy(true);
        return true;
    }
    ui->btnStartDown->setEnabled(true);
    logFailure(refusal);
    return false;
}

void VM32ISP::on_btnObSave_clicked()
{
    const auto mayWrite = [this](QString &refusal) { return workThread->wouldAccept(WorkWriteOptionBytes, refusal); };
    OptionWriteRequest request;
    if (!optionPage->saveRequest(panel->model(), mayWrite, request))
        return;
    QString refusal;
    const auto saved = [this](const JobResult &r) {
        slotMessage(r.ok, r.message);
        if (r.ok) {
            // The records written are what the chip holds now.
            optionPage->saved(r.options);
            // The chip resets after the write, so its going is expected.
            disconnectAsked = true;
        } else {
            explainFailure(WorkWriteOptionBytes, r);
        }
        // The chip has reset: the window ends disconnected. When the listen
        // thread has already found it gone, the connect button's action
        // would connect again instead.
        if (r.ok && controller->isConnected())
            on_btnConnect_clicked();
        optionPage->setBusy(false);
    };
    if (!workThread->setWorkType(WorkWriteOptionBytes, request, refusal, this, saved)) {
        logFailure(refusal);
        return;
    }
    optionPage->setBusy(true);
}

// Automatic programming: a check box under the three options, and the
// station's panel in the room below them.
void VM32ISP::buildStation()
{
    autoProgram = new QCheckBox(Tr::tr("自动编程（逐块板卡连接、下载、断开）"), ui->page);
    autoProgram->setObjectName(QStringLiteral("cbAutoProgram"));
    station = new StationPanel(workThread, controller, ui->page);
    station->hide();
    const int at = ui->verticalLayout_6->indexOf(ui->cbSkipUnchanged) + 1;
    ui->verticalLayout_6->insertWidget(at, autoProgram);
    // The screen takes every pixel the page has left; the log below keeps its own.
    ui->verticalLayout_6->insertWidget(at + 1, station, 1);
    // The station's button takes the place of 开始下载.
    ui->horizontalLayout_3->addWidget(station->startButton());
    station->startButton()->hide();
    const int pageSpacing = ui->verticalLayout_6->spacing();
    connect(autoProgram, &QCheckBox::toggled, this, [this, pageSpacing](bool on) {
        downloadPage->setOptionsShown(!on);
        // The screen needs the page's room: tighter rows and no spacer's share.
        ui->verticalLayout_6->setSpacing(on ? kStationPageSpacing : pageSpacing);
        ui->verticalSpacer->changeSize(20, on ? 0 : kPageSpacerHeight, QSizePolicy::Minimum,
                                       on ? QSizePolicy::Fixed : QSizePolicy::Expanding);
        ui->verticalLayout_6->invalidate();
        station->showJob(downloadPage->summary());
        station->setVisible(on);
        station->startButton()->setVisible(on);
        ui->btnStartDown->setVisible(!on);
    });
    connect(ui->leFilePath, &QLineEdit::textChanged, station, [this] { station->showJob(downloadPage->summary()); });
    connect(station, &StationPanel::sigStartAsked, this, &VM32ISP::onStationStartAsked);
    connect(station, &StationPanel::sigRunningChanged, this, &VM32ISP::onStationRunning);
    connect(station, &StationPanel::sigBoardDone, this, &VM32ISP::onStationBoard);
}

void VM32ISP::onStationStartAsked()
{
    if (controller->isConnected()) {
        logFailure(Tr::tr("自动编程需要独占端口：请先断开连接"));
        return;
    }
    ConnectRequest connectRequest;
    DownloadRequest download;
    if (!connectRequestFromPanel(connectRequest) || !downloadRequestFromPage(download))
        return;
    if (connectRequest.link.link == LinkKind::Usb) {
        logFailure(Tr::tr("自动编程只用于串口：USB Bootloader在每次复位后会离开总线"));
        return;
    }
    QString refusal;
    if (!station->serialSettings(download, connectRequest.model, refusal)) {
        logFailure(refusal);
        return;
    }
    downloadPage->remember();
    downloadPage->addRecent();
    lastConnect = connectRequest;
    station->showJob(downloadPage->summary());
    logSuccess(Tr::tr("自动编程开始：端口%1，芯片型号%2，文件%3")
                   .arg(connectRequest.link.portName, connectRequest.model, download.path));
    station->start(connectRequest, download);
}

// While the station runs it owns the link and the page's inputs.
void VM32ISP::onStationRunning(bool running)
{
    downloadPage->setInputsEnabled(!running);
    autoProgram->setEnabled(!running);
    ui->btnConnect->setEnabled(!running);
    panel->setSelectorsEnabled(!running);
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
