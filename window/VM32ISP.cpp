#include "window/VM32ISP.h"

#include "app/Config.h"
#include "chrome/AboutDialog.h"
#include "chrome/MessageDialog.h"
#include "device/ChipCatalogue.h"
#include "device/DeviceControler.h"
#include "device/LinkType.h"
#include "frontend/NumberParsing.h"
#include "threads/DeviceListenThread.h"
#include "threads/SerialPortWorkThread.h"
#include "ui_VM32ISP.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <new>
#include <stdexcept>

namespace {

const unsigned long kThreadStopWaitMs = 100;
const int kInitDelayMs = 100;
const char kUart[] = "UART";
const char kUsb[] = "USB";
const char kNoValue[] = "--";

// Stops a worker thread; it is never destroyed while it still runs.
void windDown(SerialPortBaseThread *thread)
{
    thread->requestStop();
    if (!thread->wait(kThreadStopWaitMs))
        thread->wait();
    thread->deleteLater();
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

    ui->comboBox_USB_UART->addItem(QLatin1String(kUart));
    ui->comboBox_USB_UART->addItem(QLatin1String(kUsb));
    ui->comboBox_USB_UART->hide();
    ui->frameUSB->hide();
    ui->verticalLayout_2->setAlignment(Qt::AlignTop);

    createWorkers();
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
        qCritical("对象创建失败");
        delete workThread;
        delete controller;
        delete ui;
        throw std::runtime_error("对象创建失败");
    }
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

    ui->twMemory->setFocusPolicy(Qt::NoFocus);
    ui->twMemory->horizontalHeader()->setVisible(true);
    ui->twOptionByte->setFocusPolicy(Qt::NoFocus);
    ui->twOptionByte->verticalHeader()->setVisible(false);
    ui->twOptionByte->setColumnCount(3);
    ui->twOptionByte->setHorizontalHeaderLabels(
        {QStringLiteral("名称"), QStringLiteral("值"), QStringLiteral("描述")});
    ui->stackedWidget->setCurrentIndex(0);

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
    ui->cbEndian->setCurrentText(read.bigEndian ? QStringLiteral("大端") : QStringLiteral("小端"));

    listenThread->start(QThread::InheritPriority);
    workThread->start(QThread::InheritPriority);
    logSuccess(QStringLiteral("正在扫描串口设备"));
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
    ui->cbEndian->addItems({QStringLiteral("小端"), QStringLiteral("大端")});
    ui->cbEndian->setCurrentText(QStringLiteral("小端"));
    ui->leStartAddr->setEnabled(false);
    ui->leStartAddr->setPlaceholderText(QStringLiteral("Tips: 仅在BIN文件下有效"));
}

void VM32ISP::on_cbChipType_currentIndexChanged(int)
{
    ui->label_TITLE->setText(QStringLiteral("串口设置"));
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
        ui->label_TITLE->setText(QStringLiteral("串口设置"));
    } else if (link == QLatin1String(kUsb)) {
        ui->frameUART->hide();
        ui->frameUSB->show();
        ui->label_TITLE->setText(QStringLiteral("USB设置"));
    }
}

void VM32ISP::setConnectionControlsEnabled(bool enabled)
{
    ui->btnConnect->setEnabled(enabled);
    ui->cbChipType->setEnabled(enabled);
    ui->comboBox_USB_UART->setEnabled(enabled);
}

void VM32ISP::on_btnConnect_clicked()
{
    setConnectionControlsEnabled(false);
    QString refusal;
    if (controller->connected) {
        if (!workThread->setWorkType(WorkDisconnect, refusal)) {
            setConnectionControlsEnabled(true);
            logFailure(refusal);
        }
        return;
    }

    ui->pbDownload->setValue(0);
    ConnectParams params;
    params.portName = ui->cbPort->currentText().section(QLatin1Char(' '), 0, 0);
    params.baudRate = ui->cbBaudRate->currentText().toInt();
    const QString link = ui->comboBox_USB_UART->currentText();
    if (link == QLatin1String(kUart)) {
        setLinkType(LinkUart);
    } else if (link == QLatin1String(kUsb)) {
        setLinkType(LinkUsb);
        quint32 product = 0, vendor = 0;
        if (!parseNumber(ui->lineEdit_PID->text(), product)) {
            logFailure(QStringLiteral("PID转换错误"));
            setConnectionControlsEnabled(true);
            return;
        }
        if (!parseNumber(ui->lineEdit_VID->text(), vendor)) {
            logFailure(QStringLiteral("VID转换错误"));
            setConnectionControlsEnabled(true);
            return;
        }
        params.usbProductId = int(product);
        params.usbVendorId = int(vendor);
    }
    const bool baudChanged = controller->setConnectParams(params);
    controller->chipModel = ui->cbChipType->currentText();
    if (!workThread->setWorkType(WorkConnect, refusal)) {
        setConnectionControlsEnabled(true);
        logFailure(refusal);
        return;
    }
    if (baudChanged)
        logSuccess(QStringLiteral("检测到软件串口配置信息已修改，请确认芯片已复位"));
    ui->btnConnect->setText(QStringLiteral("连接中..."));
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
        ui->btnStartDown->setText(QStringLiteral("开始下载"));
        ui->btnStartDown->setEnabled(true);
        break;
    case NotifyPortList:
        onPortList(flag);
        break;
    case NotifyReadMemory:
        if (!flag)
            logFailure(message);
        for (QWidget *w : std::initializer_list<QWidget *>{ui->btnReadMem, ui->leReadMemStartAddr,
                                                            ui->leReadMemSize, ui->cbDataWidth, ui->cbEndian})
            w->setEnabled(true);
        ui->btnReadMem->setText(QStringLiteral("读取"));
        break;
    case NotifyLoadOptionBytes:
        slotMessage(flag, message);
        ui->btnConnect->setEnabled(true);
        ui->btnObLoad->setEnabled(true);
        ui->btnObSave->setEnabled(true);
        break;
    case NotifyWriteOptionBytes:
        slotMessage(flag, message);
        if (flag)
            on_btnConnect_clicked(); // the chip has reset: the window ends disconnected
        ui->btnObLoad->setEnabled(true);
        ui->btnObSave->setEnabled(true);
        break;
    default:
        qCritical("不支持的NotifyType");
        break;
    }
}

void VM32ISP::showTargetInformation(bool connected)
{
    ui->lbDeviceName->setText(connected ? controller->chipModel : QLatin1String(kNoValue));
    ui->lbDeviceID->setText(connected ? QStringLiteral("0x") + controller->deviceId : QLatin1String(kNoValue));
    ui->lbBootloaderVer->setText(connected ? controller->bootloaderVersion : QLatin1String(kNoValue));
    ui->lbFlashSize->setText(connected ? controller->flashSizeText : QLatin1String(kNoValue));
    ui->lbCPU->setText(connected ? controller->coreName : QLatin1String(kNoValue));
}

void VM32ISP::onConnected(bool flag, const QString &message)
{
    if (!flag) {
        ui->btnConnect->setText(QStringLiteral("连接"));
        logFailure(message);
        setConnectionControlsEnabled(true);
        return;
    }
    logSuccess(message);
    showTargetInformation(true);
    ui->btnConnect->setText(QStringLiteral("断开"));
    bool autoLoad = false;
    loadObProgramConfig(autoLoad);
    if (autoLoad) {
        QString refusal;
        if (workThread->setWorkType(WorkLoadOptionBytes, refusal)) {
            ui->btnObLoad->setEnabled(false);
            ui->btnObSave->setEnabled(false);
        } else {
            // The user must still be able to disconnect.
            ui->btnStartDown->setEnabled(true);
            ui->btnConnect->setEnabled(true);
            logFailure(refusal);
        }
    } else {
        ui->btnConnect->setEnabled(true);
    }
    ui->cbChipType->setEnabled(false);
    ui->comboBox_USB_UART->setEnabled(false);
}

void VM32ISP::onDisconnected(bool flag, const QString &message)
{
    if (flag) {
        showTargetInformation(false);
        ui->btnConnect->setText(QStringLiteral("连接"));
        logSuccess(message);
    } else {
        logFailure(message);
    }
    setConnectionControlsEnabled(true);
}

void VM32ISP::onPortList(bool flag)
{
    const QStringList ports = listenThread->currentPortList();
    ui->cbPort->clear();
    ui->cbPort->addItems(ports);
    if (flag)
        logSuccess(QStringLiteral("串口设备扫描完成，共扫描到 %1 个串口设备").arg(ports.size()));
}

void VM32ISP::on_btnCleanLog_clicked()
{
    ui->tbLog->clear();
}

void VM32ISP::on_btnSaveLog_clicked()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存日志"),
                                                      QCoreApplication::applicationDirPath());
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        logFailure(QStringLiteral("打开文件失败"));
        return;
    }
    file.write(ui->tbLog->toPlainText().toLocal8Bit());
    file.close();
    logSuccess(QStringLiteral("保存成功"));
}

void VM32ISP::on_btnHelp_clicked()
{
    auto *dialog = new AboutDialog(this);
    dialog->chipModel = ui->cbChipType->currentText();
    dialog->exec();
}

bool VM32ISP::confirmClose()
{
    if (!controller->connected)
        return true;
    if (controller->isBusy()) {
        auto *dialog = new MessageDialog(this, QStringLiteral("警告"),
                                         QStringLiteral("设备正在工作中，强制退出可能造成预期之外的错误，是否继续？"));
        if (dialog->exec() != QDialog::Accepted)
            return false;
    }
    QString refusal;
    if (!workThread->setWorkType(WorkDisconnect, refusal)) {
        setConnectionControlsEnabled(true);
        logFailure(refusal);
        return false;
    }
    while (workThread->workType() != WorkNone)
        QThread::msleep(1);
    return true;
}
