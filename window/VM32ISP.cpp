#include "window/VM32ISP.h"
#include "base/Tr.h"
#include <QActionGroup>
#include "base/Language.h"
#include "window/WheelGuard.h"

#include "base/Config.h"
#include "base/UserState.h"
#include "dialogs/AboutDialog.h"
#include "dialogs/MessageDialog.h"
#include "device/protocol/ChipCatalogue.h"
#include "device/jobs/DeviceControler.h"
#include "device/link/NetworkLink.h"
#include "frontend/BootEntry.h"
#include "frontend/ConnectRequests.h"
#include "frontend/Diagnosis.h"
#include "frontend/MemoryTable.h"
#include "frontend/NumberParsing.h"
#include "frontend/OptionRows.h"
#include "production/Station.h"
#include "image/ImageFormat.h"
#include "threads/DeviceListenThread.h"
#include "threads/SerialPortWorkThread.h"
#include "window/StationPanel.h"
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
const char kUart[] = "UART";
const char kUsb[] = "USB";
const char kNoValue[] = "--";

const quint32 kLargestUsbId = 0xFFFF;

// Stops a worker thread; it is never destroyed while it still runs.
void windDown(SerialPortBaseThread *thread)
{
    thread->requestStop();
    if (!thread->wait(kThreadStopWaitMs))
        thread->wait();
    thread->deleteLater();
}

// A path the download page takes a start address for.
bool isBinPath(const QString &path)
{
    return takesStartAddress(formatOfName(path));
}

// HEX, BIN, ELF and S-record files by their suffix, in any letter case.
bool isFirmwarePath(const QString &path)
{
    return formatOfName(path) != ImageFormat::BySuffix;
}

// The file dialog's filters: the HEX|BIN one first, then the others, then all of them.
QString firmwareFilters()
{
    const auto patterns = [](const QStringList &suffixes) {
        QStringList out;
        for (const QString &s : suffixes)
            out << "*." + s;
        for (const QString &s : suffixes)
            out << "*." + s.toUpper();
        return out.join(QLatin1Char(' '));
    };
    // The described HEX|BIN filter first, then one for each other format, then all of them.
    QStringList filters{Tr::tr("HEX|BIN文件(*.hex *.bin *.HEX *.BIN)")};
    for (const ImageFormatRow &row : imageFormats()) {
        if (row.format != ImageFormat::Hex && row.format != ImageFormat::Bin)
            filters << Tr::tr("%1文件(%2)").arg(QLatin1String(row.filterName), patterns(row.suffixes));
    }
    filters << Tr::tr("所有固件文件(%1)").arg(patterns(firmwareSuffixes()));
    return filters        .join(QStringLiteral(";;"));
}

// A dropped file the download page can take: one local firmware file.
QString droppedFirmware(const QMimeData *data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return QString();
    const QString path = data->urls().first().toLocalFile();
    return isFirmwarePath(path) ? path : QString();
}

const char *controlClass(int kind)
{
    return kind == CheckBoxControl ? "QCheckBox" : kind == ComboBoxControl ? "QComboBox" : "QLineEdit";
}

// A port entry is the port's name, a blank and its description.
QString portNameOf(const QString &entry)
{
    return entry.section(QLatin1Char(' '), 0, 0);
}

// The default baud rate: 115200 if offered, else 9600 if offered, else none.
QString defaultBaudRate(const QStringList &rates)
{
    for (const char *preferred : {"115200", "9600"}) {
        if (rates.contains(QLatin1String(preferred)))
            return QLatin1String(preferred);
    }
    return QString();
}

} // namespace

VM32ISP::VM32ISP(QWidget *parent) : QWidget(parent), ui(new Ui::VM32ISPClass)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(true);

    ui->comboBox_USB_UART->addItem(QLatin1String(kUart));
    ui->comboBox_USB_UART->addItem(QLatin1String(kUsb));
    ui->comboBox_USB_UART->hide();
    ui->frameUSB->hide();
    ui->verticalLayout_2->setAlignment(Qt::AlignTop);
    // The current page's button stays marked.
    pageButtons = new QButtonGroup(this);
    pageButtons->setExclusive(true);
    for (QAbstractButton *page : {static_cast<QAbstractButton *>(ui->btnProgram),
                                  static_cast<QAbstractButton *>(ui->btnFlashProgram),
                                  static_cast<QAbstractButton *>(ui->btnObProgram)})
        pageButtons->addButton(page);
    ui->btnProgram->setChecked(true);
    buildBootEntry();
    buildLanguageButton();
    wheelGuard = new WheelGuard(this);
    wheelGuard->guard(this);
    connect(ui->cbPort, &QComboBox::currentTextChanged, ui->cbPort, &QWidget::setToolTip);
    // A port served over the network is typed in; it joins the list, which
    // holds only the system's ports, while it is the one chosen.
    ui->cbPort->setEditable(true);
    ui->cbPort->setInsertPolicy(QComboBox::NoInsert);
    ui->cbPort->lineEdit()->setToolTip(Tr::tr("串口，或网络串口 rfc2217://主机:端口、socket://主机:端口"));
    // A listed entry is longer than the box: show its start, the port's name.
    connect(ui->cbPort, QOverload<int>::of(&QComboBox::currentIndexChanged), ui->cbPort->lineEdit(),
            [edit = ui->cbPort->lineEdit()] { edit->setCursorPosition(0); });
    rememberChoices();

    createWorkers();
    buildStation();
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
    connect(workThread, &SerialPortBaseThread::sigNotify, this, &VM32ISP::slotNotify);
    connect(listenThread, &SerialPortBaseThread::sigNotify, this, &VM32ISP::slotNotify);
    connect(workThread, &SerialPortWorkThread::sigJobResult, this, &VM32ISP::onJobResult);
    listenThread->scanner().addSource(&announcedPorts);
}

VM32ISP::~VM32ISP()
{
    windDown(listenThread);
    windDown(workThread);
    controller->deleteLater();
    delete ui;
}

void VM32ISP::slotInit()
{
    ui->pbDownload->setValue(0);
    QStringList models;
    loadChipTypeConfig(models);
    ui->cbChipType->addItems(models);
    fillFromConfiguration();

    ui->twMemory->horizontalHeader()->setVisible(true);
    // Cells read are selected, copied (Ctrl+C, or the context menu) and the
    // bytes saved as a file; a click gives the table focus for the copy.
    ui->twMemory->setFocusPolicy(Qt::ClickFocus);
    ui->twMemory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->twMemory->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->twMemory, &QWidget::customContextMenuRequested, this, &VM32ISP::showMemoryMenu);
    // The view's own Ctrl+C copies only the current cell.
    ui->twMemory->installEventFilter(this);
    ui->twOptionByte->setFocusPolicy(Qt::NoFocus);
    ui->twOptionByte->verticalHeader()->setVisible(false);
    ui->twOptionByte->setColumnCount(3);
    ui->twOptionByte->setHorizontalHeaderLabels(
        {Tr::tr("名称"), Tr::tr("值"), Tr::tr("描述")});
    showPage(0);

    AppProgramConfig program;
    loadAppProgramConfig(program);
    ui->cbSkipEraseFlash->setChecked(program.skipFlashErase);
    ui->cbProgramVerify->setChecked(program.programVerify);
    ui->cbRun->setChecked(program.programRun);
    ui->leStartAddr->setText(program.startAddrText);

    FlashProgramConfig read;
    loadFlashProgramConfig(read);
    ui->leReadMemStartAddr->setText(read.readStartAddrText);
    ui->leReadMemSize->setText(read.readSizeText);
    ui->cbDataWidth->setCurrentText(read.dataWidth == 8    ? QStringLiteral("8-Bit")
                                    : read.dataWidth == 16 ? QStringLiteral("16-Bit")
                                                           : QStringLiteral("32-Bit"));
    ui->cbEndian->setCurrentIndex(read.bigEndian ? kBigEndianItem : kLittleEndianItem);
    restoreChoices();

    listenThread->start(QThread::InheritPriority);
    workThread->start(QThread::InheritPriority);
    logSuccess(Tr::tr("正在扫描串口设备"));
}

// The serial selectors, the address validators and the memory page's lists.
void VM32ISP::fillFromConfiguration()
{
    SerialConfig serial;
    loadSerialConfig(serial);
    ui->cbStopBit->addItems(serial.stopBitList);
    ui->cbDataBit->addItems(serial.dataBitList);
    ui->cbCheckBit->addItems(serial.parityList);
    ui->cbBaudRate->addItems(serial.baudRateList);
    const QString baud = defaultBaudRate(serial.baudRateList);
    if (!baud.isEmpty())
        ui->cbBaudRate->setCurrentIndex(ui->cbBaudRate->findText(baud));
    // A connect always uses 8 data bits, even parity and one stop bit.
    ui->cbDataBit->setEnabled(false);
    ui->cbStopBit->setEnabled(false);
    ui->cbCheckBit->setEnabled(false);

    const QRegularExpression hexDigits(QStringLiteral("[a-fA-F0-9xX]+$"));
    for (QLineEdit *field : {ui->leReadMemStartAddr, ui->leReadMemSize, ui->leStartAddr})
        field->setValidator(new QRegularExpressionValidator(hexDigits, field));

    ui->cbDataWidth->addItems({QStringLiteral("8-Bit"), QStringLiteral("16-Bit"), QStringLiteral("32-Bit")});
    ui->cbDataWidth->setCurrentText(QStringLiteral("32-Bit"));
    ui->cbEndian->addItems({Tr::tr("小端"), Tr::tr("大端")});
    ui->cbEndian->setCurrentIndex(kLittleEndianItem);
    ui->leStartAddr->setEnabled(false);
    ui->leStartAddr->setPlaceholderText(Tr::tr("Tips: 仅在BIN文件下有效"));
    connect(ui->leFilePath, &QLineEdit::textChanged, this, &VM32ISP::slotFilePathEditTextChanged);
}

void VM32ISP::on_cbChipType_currentIndexChanged(int)
{
    ui->label_TITLE->setText(Tr::tr("串口设置"));
    const ChipModel *model = findChipModel(ui->cbChipType->currentText());
    if (model && model->offersUsb) {
        ui->comboBox_USB_UART->show();
        ui->lineEdit_VID->setText(QStringLiteral("0x") + QString::number(model->usbVendorId, 16).toUpper());
        ui->lineEdit_PID->setText(QStringLiteral("0x") + QString::number(model->usbProductId, 16).toUpper());
    } else {
        ui->comboBox_USB_UART->hide();
    }
    // Runs the link change even when UART was current already.
    ui->comboBox_USB_UART->setCurrentIndex(0);
    on_comboBox_USB_UART_currentIndexChanged(0);
}

void VM32ISP::on_comboBox_USB_UART_currentIndexChanged(int)
{
    const QString link = ui->comboBox_USB_UART->currentText();
    if (link == QLatin1String(kUart)) {
        ui->frameUSB->hide();
        ui->frameUART->show();
        ui->label_TITLE->setText(Tr::tr("串口设置"));
    } else if (link == QLatin1String(kUsb)) {
        ui->frameUART->hide();
        ui->frameUSB->show();
        ui->label_TITLE->setText(Tr::tr("USB设置"));
    }
}

void VM32ISP::setConnectionControlsEnabled(bool enabled)
{
    ui->btnConnect->setEnabled(enabled);
    // The model and the link are the connected chip's: they stay fixed until
    // it is disconnected, whatever else is given back (a refused disconnect).
    // The port and its rate belong to the connected chip in the same way.
    setChipSelectorsEnabled(enabled && !controller->isConnected());
}

void VM32ISP::setChipSelectorsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ui->cbChipType, ui->comboBox_USB_UART, ui->cbPort,
                                                        ui->cbBaudRate})
        w->setEnabled(enabled);
}

void VM32ISP::on_btnConnect_clicked()
{
    setConnectionControlsEnabled(false);
    QString refusal;
    if (controller->isConnected()) {
        if (workThread->setWorkType(WorkDisconnect, refusal)) {
            disconnectAsked = true;
        } else {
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
    if (!workThread->setWorkType(WorkConnect, request, refusal)) {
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
    const bool usb = ui->comboBox_USB_UART->currentText() == QLatin1String(kUsb);
    quint32 product = 0, vendor = 0;
    if (usb) {
        // An identifier past 16 bits would be cut to another device's.
        if (!parseNumber(ui->lineEdit_PID->text(), product) || product > kLargestUsbId) {
            logFailure(Tr::tr("PID转换错误"));
            return false;
        }
        if (!parseNumber(ui->lineEdit_VID->text(), vendor) || vendor > kLargestUsbId) {
            logFailure(Tr::tr("VID转换错误"));
            return false;
        }
    }
    const QString port = portNameOf(ui->cbPort->currentText());
    if (!usb && port.isEmpty()) {
        logFailure(preferredPort.isEmpty()
                       ? Tr::tr("没有可用的串口：请插入串口适配器")
                       : Tr::tr("所选串口%1已不存在：请重新插入适配器，或选择其他串口").arg(preferredPort));
        return false;
    }
    request = makeConnectRequest(ui->cbChipType->currentText(), usb, port, ui->cbBaudRate->currentText().toInt(),
                                 quint16(vendor), quint16(product));
    LineSequence exit;
    return usb || boardLineSequences(request.bootSequence, exit);
}

void VM32ISP::writeLine(const char *colour, const QString &message)
{
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    ui->tbLog->append(QStringLiteral("<font color=%1>[").arg(QLatin1String(colour)) + time
                      + QStringLiteral("] ") + message + QStringLiteral("</font>"));
}

// A text of several lines (a failure with its reason below) gives one pane line each.
void VM32ISP::logSuccess(const QString &message)
{
    for (const QString &line : message.split(QLatin1Char('\n'))) {
        qInfo().noquote() << line;
        writeLine("green", line);
    }
}

void VM32ISP::logFailure(const QString &message)
{
    for (const QString &line : message.split(QLatin1Char('\n'))) {
        qCritical().noquote() << line;
        writeLine("red", line);
    }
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

void VM32ISP::slotNotify(NotifyType type, bool flag, const QString &message)
{
    // The station's own jobs end in its panel.
    if (station && station->running() && type != NotifyPortList && type != NotifyInfo && type != NotifyError)
        return;
    switch (type) {
    case NotifyInfo:
        logSuccess(message);
        break;
    case NotifyError:
        logFailure(message);
        break;
    case NotifyConnect:
        onConnected(flag, message);
        break;
    case NotifyDisconnect:
        onDisconnected(flag, message);
        break;
    case NotifyDownload:
        slotMessage(flag, message);
        if (!flag)
            explainFailure(WorkDownload, lastResults.value(WorkDownload));
        ui->btnStartDown->setText(Tr::tr("开始下载"));
        ui->btnStartDown->setEnabled(true);
        break;
    case NotifyPortList:
        onPortList(flag);
        break;
    case NotifyReadMemory:
        // The bytes and the address come with the job's result, not from its
        // text or from the fields.
        if (flag) {
            fillMemoryTable(lastRead, lastResults.value(WorkReadMemory).data);
        } else {
            logFailure(message);
            explainFailure(WorkReadMemory, lastResults.value(WorkReadMemory));
        }
        setReadInputsEnabled(true);
        ui->btnReadMem->setText(Tr::tr("读取"));
        break;
    case NotifyLoadOptionBytes:
        if (flag) {
            loadedOptions = lastResults.value(WorkLoadOptionBytes).options;
            fillOptionTable();
        }
        slotMessage(flag, message);
        if (!flag)
            explainFailure(WorkLoadOptionBytes, lastResults.value(WorkLoadOptionBytes));
        ui->btnConnect->setEnabled(true);
        ui->btnObLoad->setEnabled(true);
        ui->btnObSave->setEnabled(true);
        break;
    case NotifyWriteOptionBytes:
        slotMessage(flag, message);
        // The records written are what the chip holds now.
        if (flag)
            loadedOptions = lastResults.value(WorkWriteOptionBytes).options;
        if (!flag)
            explainFailure(WorkWriteOptionBytes, lastResults.value(WorkWriteOptionBytes));
        // The chip resets after the write, so its going is expected.
        if (flag)
            disconnectAsked = true;
        // The chip has reset: the window ends disconnected. When the listen
        // thread has already found it gone, the connect button's action
        // would connect again instead.
        if (flag && controller->isConnected())
            on_btnConnect_clicked();
        ui->btnObLoad->setEnabled(true);
        ui->btnObSave->setEnabled(true);
        break;
    default:
        qCritical().noquote() << Tr::tr("不支持的NotifyType");
        break;
    }
}

// Who answered, as the connect's result and request say.
void VM32ISP::showTargetInformation(bool connected)
{
    const ChipIdentity &chip = connectedIdentity;
    ui->lbDeviceName->setText(connected ? lastConnect.model : QLatin1String(kNoValue));
    ui->lbDeviceID->setText(connected ? QStringLiteral("0x") + chip.deviceId : QLatin1String(kNoValue));
    ui->lbBootloaderVer->setText(connected ? chip.bootloaderVersion : QLatin1String(kNoValue));
    ui->lbFlashSize->setText(connected ? chip.flashSizeText : QLatin1String(kNoValue));
    ui->lbCPU->setText(connected ? chip.coreName : QLatin1String(kNoValue));
}

void VM32ISP::onConnected(bool flag, const QString &message)
{
    if (!flag) {
        ui->btnConnect->setText(Tr::tr("连接"));
        logFailure(message);
        explainFailure(WorkConnect, lastResults.value(WorkConnect));
        setConnectionControlsEnabled(true);
        return;
    }
    logSuccess(message);
    connectedIdentity = lastResults.value(WorkConnect).identity;
    // What a connect used is worth remembering even when nothing was picked.
    UserState::setValue(kStateModel, lastConnect.model);
    if (!lastConnect.link.portName.isEmpty()) {
        preferredPort = lastConnect.link.portName;
        UserState::setValue(kStatePort, preferredPort);
    }
    UserState::setValue(kStateBaudRate, ui->cbBaudRate->currentText());
    showTargetInformation(true);
    ui->btnConnect->setText(Tr::tr("断开"));
    bool autoLoad = false;
    loadObProgramConfig(autoLoad);
    // After a refused load the user must still be able to disconnect.
    if (!autoLoad || !requestOptionLoad())
        ui->btnConnect->setEnabled(true);
    setChipSelectorsEnabled(false);
}

void VM32ISP::onDisconnected(bool flag, const QString &message)
{
    const bool asked = disconnectAsked;
    disconnectAsked = false;
    if (flag) {
        showTargetInformation(false);
        ui->btnConnect->setText(Tr::tr("连接"));
        if (asked) {
            logSuccess(message);
        } else {
            // Nobody chose this: the liveness check found the chip gone.
            logFailure(message + QLatin1Char('\n')
                       + Tr::tr("与芯片的连接已丢失：芯片不再应答，或端口已关闭、适配器已拔出；"
                                        "请让芯片复位进入Bootloader后重新连接"));
            ui->pbDownload->setValue(0);
        }
    } else {
        logFailure(message);
    }
    setConnectionControlsEnabled(true);
}

// The rebuilt list lists only ports that are there. The user's port is
// chosen whenever it is listed; while it is gone the box waits for it,
// empty, so that no connect goes to another port by surprise.
void VM32ISP::onPortList(bool flag)
{
    const QStringList ports = listenThread->currentPortList();
    QComboBox *box = ui->cbPort;
    // Nothing picked yet: the entry shown is kept while it is listed.
    const QString kept = preferredPort.isEmpty() ? portNameOf(box->currentText()) : preferredPort;
    box->clear();
    box->addItems(ports);
    if (isNetworkPort(kept))
        box->addItem(kept);
    int index = -1;
    for (int i = 0; i < box->count() && index < 0; ++i) {
        if (!kept.isEmpty() && portNameOf(box->itemText(i)) == kept)
            index = i;
    }
    // A remembered port that is not there at start-up is no choice of this run.
    if (flag && index < 0)
        preferredPort.clear();
    // Entries are often longer than the box: each carries its whole text.
    for (int i = 0; i < box->count(); ++i)
        box->setItemData(i, box->itemText(i), Qt::ToolTipRole);
    if (index < 0 && !preferredPort.isEmpty() && !flag) {
        box->setPlaceholderText(Tr::tr("等待%1").arg(preferredPort));
        box->lineEdit()->setPlaceholderText(box->placeholderText());
        box->setCurrentIndex(-1);
        box->setToolTip(Tr::tr("%1已拔出，插回后自动选中").arg(preferredPort));
    } else {
        // The first list after start-up: the remembered port if it is there, else the first.
        box->setCurrentIndex(index >= 0 ? index : 0);
    }
    if (flag)
        logSuccess(Tr::tr("串口设备扫描完成，共扫描到 %1 个串口设备").arg(ports.size()));
}

void VM32ISP::on_btnCleanLog_clicked()
{
    ui->tbLog->clear();
}

void VM32ISP::on_btnSaveLog_clicked()
{
    const QString path =
        QFileDialog::getSaveFileName(this, Tr::tr("保存日志"), dialogFolder(kStateLogFolder));
    if (path.isEmpty())
        return;
    UserState::setValue(kStateLogFolder, QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        logFailure(Tr::tr("打开文件失败"));
        return;
    }
    file.write(ui->tbLog->toPlainText().toLocal8Bit());
    file.close();
    logSuccess(Tr::tr("保存成功"));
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
    if (firmwarePathTaken(path))
        takeFirmware(QFileInfo(path).absoluteFilePath());
}

// The suffix says how the file is read; any other file would be taken for
// raw binary and flashed as such.
bool VM32ISP::firmwarePathTaken(const QString &path)
{
    if (isFirmwarePath(path))
        return true;
    logFailure(Tr::tr("文件类型不支持：只能下载%1文件").arg(firmwareKindsText()));
    return false;
}

// A file chosen other than through the dialog: onto the download page, remembered.
void VM32ISP::takeFirmware(const QString &path)
{
    ui->leFilePath->setText(path);
    rememberFirmware(path);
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
    if (jobRunning()) {
        auto *dialog = new MessageDialog(this, Tr::tr("警告"),
                                         Tr::tr("设备正在工作中，强制退出可能造成预期之外的错误，是否继续？"));
        if (dialog->exec() != QDialog::Accepted)
            return false;
        stopRunningJob();
    } else if (!controller->isConnected()) {
        return true;
    }
    closing = true;
    QString refusal;
    if (controller->isConnected() && workThread->setWorkType(WorkDisconnect, refusal)) {
        disconnectAsked = true;
        workThread->waitUntilIdle();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    } else if (controller->isConnected()) {
        logFailure(refusal); // in the log file: the window closes all the same
    }
    return true;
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

void VM32ISP::onJobResult(WorkType type, const JobResult &result)
{
    lastResults[type] = result;
}

void VM32ISP::explainFailure(WorkType job, const JobResult &result)
{
    const Failure failure = failureOf(job, result, lastConnect, lastRead, connectedIdentity.flashSize);
    const Diagnosis diagnosis = diagnose(failure, accessOf(failure));
    // A lost link has the disconnect's own line.
    if (!diagnosis.window.isEmpty() && diagnosis.code != QLatin1String("link_lost"))
        logFailure(diagnosis.window);
}

QString VM32ISP::chosenPortName() const
{
    return portNameOf(ui->cbPort->currentText());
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
    // Linux dialogs match the filter's case, so both spellings are listed.
    const QString path = QFileDialog::getOpenFileName(this, Tr::tr("选择文件"),
                                                      dialogFolder(kStateFirmwareFolder),
                                                      firmwareFilters());
    if (path.isEmpty())
        return;
    ui->leFilePath->setText(path);
    rememberFirmware(path);
}

void VM32ISP::slotFilePathEditTextChanged(const QString &text)
{
    ui->leStartAddr->setEnabled(isBinPath(text));
}

void VM32ISP::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedFirmware(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void VM32ISP::dropEvent(QDropEvent *event)
{
    const QString path = droppedFirmware(event->mimeData());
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
    if (!workThread->setWorkType(WorkDownload, request, refusal)) {
        logFailure(refusal);
        return;
    }
    rememberDownloadPage();
    ui->btnStartDown->setEnabled(false);
    ui->btnStartDown->setText(Tr::tr("下载中..."));
}

bool VM32ISP::downloadRequestFromPage(DownloadRequest &request)
{
    const QString path = ui->leFilePath->text();
    if (path.isEmpty()) {
        logFailure(Tr::tr("文件路径不能为空"));
        return false;
    }
    if (!firmwarePathTaken(path))
        return false;
    quint32 start = 0; // a HEX file carries its own addresses
    if (isBinPath(path)
        && !readNumberField(ui->leStartAddr, Tr::tr("起始地址不能为空"),
                            Tr::tr("地址格式错误或者非法地址"), start))
        return false;
    request.path = path;
    request.start = start;
    request.skipErase = ui->cbSkipEraseFlash->isChecked();
    request.verify = ui->cbProgramVerify->isChecked();
    request.run = ui->cbRun->isChecked();
    request.skipUnchanged = ui->cbSkipUnchanged->isChecked();
    // After a run the boot entry's exit sequence starts the program from reset.
    LineSequence boot;
    return ui->comboBox_USB_UART->currentText() == QLatin1String(kUsb) || boardLineSequences(boot, request.exitSequence);
}

// An address or size field; its failure text goes to the pane.
bool VM32ISP::readNumberField(QLineEdit *field, const QString &emptyText, const QString &invalidText,
                              quint32 &value)
{
    const QString text = field->text();
    if (text.isEmpty()) {
        logFailure(emptyText);
        return false;
    }
    if (!parseNumber(text, value)) {
        logFailure(invalidText);
        return false;
    }
    return true;
}

void VM32ISP::setReadInputsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ui->btnReadMem, ui->leReadMemStartAddr, ui->leReadMemSize,
                                                        ui->cbDataWidth, ui->cbEndian})
        w->setEnabled(enabled);
}

void VM32ISP::on_btnReadMem_clicked()
{
    quint32 address = 0, size = 0;
    if (!readNumberField(ui->leReadMemStartAddr, Tr::tr("地址不能为空"),
                         Tr::tr("地址格式错误或者非法地址"), address)
        || !readNumberField(ui->leReadMemSize, Tr::tr("数据大小不能为空"),
                            Tr::tr("数据大小错误或者非法数据大小"), size))
        return;
    const ReadRequest request{address, size};
    QString refusal;
    if (!workThread->setWorkType(WorkReadMemory, request, refusal)) {
        logFailure(refusal);
        return;
    }
    lastRead = request;
    rememberMemoryPage();
    setReadInputsEnabled(false);
    ui->btnReadMem->setText(Tr::tr("读取中..."));
}

void VM32ISP::fillMemoryTable(const ReadRequest &request, const QByteArray &bytes)
{
    const quint32 start = request.start;
    readAddress = start;
    readBytes = bytes;
    const MemoryTable table = layoutMemoryTable(bytes, start, dataWidthOf(ui->cbDataWidth->currentText()),
                                                ui->cbEndian->currentIndex() == kLittleEndianItem);
    QTableWidget *view = ui->twMemory;
    view->setUpdatesEnabled(false);
    view->setRowCount(0);
    view->setColumnCount(table.headers.size());
    view->setHorizontalHeaderLabels(table.headers);
    view->setRowCount(table.rows.size());
    // The rows exist now; a change signal per new item would only make the
    // view look at each cell again, so they are held back until the end.
    const QSignalBlocker quiet(view->model());
    for (int r = 0; r < table.rows.size(); ++r) {
        const QStringList &cells = table.rows[r];
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignCenter);
            view->setItem(r, c, item);
        }
    }
    // The address column keeps 100 pixels; the values share the rest.
    QHeaderView *header = view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 100);
    view->setUpdatesEnabled(true);
    logSuccess(Tr::tr("读取成功：起始地址0x%1，大小%2字节")
                   .arg(start, 8, 16, QLatin1Char('0'))
                   .arg(readBytes.size()));
}

bool VM32ISP::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->twMemory && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        copyMemoryCells();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VM32ISP::showMemoryMenu(const QPoint &pos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("memoryMenu"));
    QAction *copy = menu.addAction(Tr::tr("复制"), this, &VM32ISP::copyMemoryCells);
    copy->setEnabled(!ui->twMemory->selectedItems().isEmpty());
    QAction *save = menu.addAction(Tr::tr("另存为..."), this, &VM32ISP::saveMemoryData);
    save->setEnabled(!readBytes.isEmpty());
    menu.exec(ui->twMemory->viewport()->mapToGlobal(pos));
}

// The selected cells as text: a line per row, cells separated by tabs.
void VM32ISP::copyMemoryCells()
{
    QMap<int, QMap<int, QString>> cells;
    for (const QTableWidgetItem *item : ui->twMemory->selectedItems())
        cells[item->row()][item->column()] = item->text();
    QStringList lines;
    for (const auto &row : cells)
        lines << QStringList(row.values()).join(QLatin1Char('\t'));
    if (!lines.isEmpty())
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// The bytes of the last read: raw in a .bin, at their address in a .hex or
// a .srec.
void VM32ISP::saveMemoryData()
{
    // One filter a format a read can be saved as, its usual suffix each.
    QStringList filters;
    std::vector<ImageFormat> formats;
    for (const ImageFormatRow &row : imageFormats()) {
        if (row.encode) {
            filters << Tr::tr("%1文件(%2)").arg(QLatin1String(row.filterName), "*." + row.savedSuffixes.first());
            formats.push_back(row.format);
        }
    }
    QString filter = filters.first();
    QString path = QFileDialog::getSaveFileName(this, Tr::tr("保存数据"), dialogFolder(kStateDataFolder),
                                                filters.join(";;"), &filter);
    if (path.isEmpty())
        return;
    ImageFormat format = savedFormatOfName(path);
    if (format == ImageFormat::BySuffix) {
        format = formats[size_t(std::max(0, int(filters.indexOf(filter))))];
        path += QLatin1Char('.') + formatRow(format)->savedSuffixes.first();
    }
    UserState::setValue(kStateDataFolder, QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        logFailure(Tr::tr("打开文件失败：") + file.errorString());
        return;
    }
    const QByteArray content = encodeImage(format, readBytes, readAddress);
    if (file.write(content) != content.size() || !file.flush()) {
        logFailure(Tr::tr("保存数据失败：") + file.errorString());
        return;
    }
    file.close();
    logSuccess(Tr::tr("数据已保存：%1（%2字节）").arg(QDir::toNativeSeparators(path)).arg(readBytes.size()));
}

QWidget *VM32ISP::addOptionRow(int row, const QString &name, const QString &description, int kind,
                               const QStringList &items)
{
    QTableWidget *table = ui->twOptionByte;
    table->insertRow(table->rowCount());
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout;
    QWidget *control = nullptr;
    if (kind == CheckBoxControl) {
        control = new QCheckBox;
    } else if (kind == ComboBoxControl) {
        auto *list = new QComboBox;
        list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        list->addItems(items);
        control = list;
    } else {
        control = new QLineEdit;
    }
    layout->addWidget(control);
    layout->setContentsMargins(9, 0, 9, 0);
    layout->setAlignment(Qt::AlignCenter);
    cell->setLayout(layout);
    auto *nameItem = new QTableWidgetItem(name);
    nameItem->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, 0, nameItem);
    table->setCellWidget(row, 1, cell);
    table->setItem(row, 2, new QTableWidgetItem(description));
    return control;
}

void VM32ISP::buildOptionTable()
{
    QTableWidget *table = ui->twOptionByte;
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            if (QWidget *w = table->cellWidget(r, c)) {
                table->removeCellWidget(r, c);
                delete w;
            }
        }
    }
    table->setRowCount(0);
    const ChipModel *model = findChipModel(ui->cbChipType->currentText());
    if (!model)
        return;
    const QList<OptionRow> rows = optionRows(*model);
    for (int r = 0; r < rows.size(); ++r)
        addOptionRow(r, rows[r].name, rows[r].description, rows[r].kind, rows[r].items);
    wheelGuard->guard(table);
    table->resizeRowsToContents();
}

QWidget *VM32ISP::getCellControl(int row, const char *className)
{
    QWidget *cell = ui->twOptionByte->cellWidget(row, 1);
    if (!cell) {
        qCritical().noquote() << Tr::tr("组件对象为空");
        return nullptr;
    }
    for (QObject *child : cell->children()) {
        if (child->isWidgetType() && qstrcmp(child->metaObject()->className(), className) == 0)
            return static_cast<QWidget *>(child);
    }
    return nullptr;
}

void VM32ISP::fillOptionTable()
{
    buildOptionTable();
    const ChipModel *model = findChipModel(ui->cbChipType->currentText());
    if (model) {
        const QList<OptionRow> rows = optionRows(*model);
        const QList<OptionValue> values =
            optionValuesFromRecords(*model, loadedOptions.fields, loadedOptions.words);
        for (int r = 0; r < rows.size() && r < values.size(); ++r) {
            QWidget *control = getCellControl(r, controlClass(rows[r].kind));
            if (auto *box = qobject_cast<QCheckBox *>(control)) {
                box->setChecked(values[r].checked);
            } else if (auto *list = qobject_cast<QComboBox *>(control)) {
                if (values[r].index < 0 && !values[r].text.isEmpty()) {
                    // A level the model's list does not offer (VM32E500 with 4-7):
                    // shown as an extra item, written back unchanged.
                    list->addItem(values[r].text);
                    list->setCurrentIndex(list->count() - 1);
                } else {
                    list->setCurrentIndex(values[r].index);
                }
            } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
                edit->setText(values[r].text);
            }
        }
    }
    optionTableModel = ui->cbChipType->currentText();
    optionBytesLoaded = true;
}

void VM32ISP::on_btnObLoad_clicked()
{
    requestOptionLoad();
}

// Asks the worker to read the option bytes; false, logged, when it refuses.
bool VM32ISP::requestOptionLoad()
{
    QString refusal;
    if (workThread->setWorkType(WorkLoadOptionBytes, refusal)) {
        ui->btnObLoad->setEnabled(false);
        ui->btnObSave->setEnabled(false);
        return true;
    }
    ui->btnStartDown->setEnabled(true);
    logFailure(refusal);
    return false;
}

// The values of the table's controls.
QList<OptionValue> VM32ISP::tableOptionValues(const QList<OptionRow> &rows)
{
    QList<OptionValue> values;
    for (int r = 0; r < rows.size(); ++r) {
        OptionValue value;
        QWidget *control = getCellControl(r, controlClass(rows[r].kind));
        if (auto *box = qobject_cast<QCheckBox *>(control))
            value.checked = box->isChecked();
        else if (auto *list = qobject_cast<QComboBox *>(control))
            value.index = list->currentIndex() < rows[r].items.size() ? list->currentIndex() : -1;
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            value.text = edit->text();
        values << value;
    }
    return values;
}

void VM32ISP::on_btnObSave_clicked()
{
    const QString modelName = ui->cbChipType->currentText();
    const ChipModel *model = findChipModel(modelName);
    if (!model) {
        logFailure(Tr::tr("芯片型号不存在"));
        return;
    }
    // Only rows loaded for this very model may be written back.
    if (!optionBytesLoaded || optionTableModel != modelName) {
        logFailure(Tr::tr("可选字节配置未加载，请先加载配置"));
        return;
    }
    // Everything that can refuse the save speaks before the question.
    QString refusal;
    if (!workThread->wouldAccept(WorkWriteOptionBytes, refusal)) {
        logFailure(refusal);
        return;
    }
    // Against the records as loaded: they change only by a load or a save.
    OptionSave save;
    QString error;
    if (!prepareOptionSave(*model, loadedOptions.fields, loadedOptions.words,
                           tableOptionValues(optionRows(*model)), save, error)) {
        logFailure(error);
        return;
    }
    const QStringList &changes = save.changes;
    auto *dialog = new MessageDialog(this, Tr::tr("提示"),
                                     Tr::tr("保存可选字节配置后，会和设备断开连接，是否继续？"));
    dialog->setDetails(changes.isEmpty() ? QStringList{Tr::tr("与芯片中的值相比没有改动")}
                                         : QStringList{Tr::tr("将改动：")} + changes,
                       save.rdpChanged ? Tr::tr("警告：读保护会阻止读取Flash；在此类芯片上，再次降低读保护等级可能会擦除Flash")
                                  : QString());
    if (dialog->exec() != QDialog::Accepted)
        return;
    const OptionWriteRequest request = save.records;
    if (!workThread->setWorkType(WorkWriteOptionBytes, request, refusal)) {
        logFailure(refusal);
        return;
    }
    ui->btnObLoad->setEnabled(false);
    ui->btnObSave->setEnabled(false);
}
