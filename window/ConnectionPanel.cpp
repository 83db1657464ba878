#include "window/ConnectionPanel.h"
#include "window/PortEntryView.h"
#include "device/link/SystemPorts.h"
#include "base/Config.h"
#include "base/Tr.h"
#include "base/UserState.h"
#include "device/link/LinkKinds.h"
#include "device/protocol/ChipCatalogue.h"
#include "frontend/BootEntry.h"
#include "frontend/ConnectRequests.h"
#include "frontend/NumberParsing.h"
#include "window/LogPane.h"
#include "window/WindowState.h"
#include <QComboBox>
#include <QFrame>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

using namespace WindowState;

namespace {

const char kUart[] = "UART";
const char kUsb[] = "USB";
const char kNoValue[] = "--";
const quint32 kLargestUsbId = 0xFFFF;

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

ConnectionPanel::ConnectionPanel(const Form &ui, LogPane &log, QWidget *owner)
    : QObject(owner), ui(ui), log(log)
{
    ui.comboBox_USB_UART->addItem(QLatin1String(kUart));
    ui.comboBox_USB_UART->addItem(QLatin1String(kUsb));
    ui.comboBox_USB_UART->hide();
    ui.frameUSB->hide();
    linkChanged();
    buildBootEntry();
    connect(ui.cbPort, &QComboBox::currentTextChanged, ui.cbPort, &QWidget::setToolTip);
    // A port served over the network is typed in; it joins the list, which
    // holds only the system's ports, while it is the one chosen.
    ui.cbPort->setEditable(true);
    ui.cbPort->setInsertPolicy(QComboBox::NoInsert);
    showWholePortEntries(ui.cbPort);
    // The panel is narrow: a long entry must not take its labels' room.
    for (QComboBox *box : {ui.cbPort, ui.cbBaudRate, ui.cbStopBit, ui.cbDataBit, ui.cbCheckBit, bootEntry}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
    }
    ui.cbPort->lineEdit()->setToolTip(Tr::tr("串口，或网络串口 rfc2217://主机:端口、socket://主机:端口"));
    // A listed entry is longer than the box: show its start, the port's name.
    connect(ui.cbPort, QOverload<int>::of(&QComboBox::currentIndexChanged), ui.cbPort->lineEdit(),
            [edit = ui.cbPort->lineEdit()] { edit->setCursorPosition(0); });

    // Only what the user picks is remembered, never what start-up fills in.
    connect(ui.cbChipType, QOverload<int>::of(&QComboBox::activated), this,
            [this] { UserState::setValue(kStateModel, this->ui.cbChipType->currentText()); });
    connect(ui.cbBaudRate, QOverload<int>::of(&QComboBox::activated), this,
            [this] { UserState::setValue(kStateBaudRate, this->ui.cbBaudRate->currentText()); });
    connect(ui.cbPort, QOverload<int>::of(&QComboBox::activated), this, [this] { prefer(chosenPortName()); });
    // A path or URL typed in is the user's choice once typed (Return, Tab or
    // a click elsewhere), not only after a connect: no rescan replaces it.
    connect(ui.cbPort->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString port = chosenPortName();
        if (!port.isEmpty() && port != preferredPort)
            prefer(port);
    });
    connect(bootEntry, QOverload<int>::of(&QComboBox::activated), this, &ConnectionPanel::rememberBootEntry);
    for (QLineEdit *field : {bootSequence, exitSequence})
        connect(field, &QLineEdit::editingFinished, this, &ConnectionPanel::rememberBootEntry);
    // Set up once made: the boxes are filled afterwards.
    connect(ui.cbChipType, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ConnectionPanel::modelChanged);
    connect(ui.comboBox_USB_UART, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ConnectionPanel::linkChanged);
}

void ConnectionPanel::fill(const QStringList &models)
{
    ui.cbChipType->addItems(models);
    SerialConfig serial;
    loadSerialConfig(serial);
    ui.cbStopBit->addItems(serial.stopBitList);
    ui.cbDataBit->addItems(serial.dataBitList);
    ui.cbCheckBit->addItems(serial.parityList);
    ui.cbBaudRate->addItems(serial.baudRateList);
    const QString baud = defaultBaudRate(serial.baudRateList);
    if (!baud.isEmpty())
        ui.cbBaudRate->setCurrentIndex(ui.cbBaudRate->findText(baud));
    // A connect always uses 8 data bits, even parity and one stop bit.
    ui.cbDataBit->setEnabled(false);
    ui.cbStopBit->setEnabled(false);
    ui.cbCheckBit->setEnabled(false);
}

void ConnectionPanel::restore()
{
    const QString model = UserState::value(kStateModel).toString();
    if (ui.cbChipType->findText(model) >= 0)
        ui.cbChipType->setCurrentIndex(ui.cbChipType->findText(model));
    const QString baud = UserState::value(kStateBaudRate).toString();
    if (ui.cbBaudRate->findText(baud) >= 0)
        ui.cbBaudRate->setCurrentIndex(ui.cbBaudRate->findText(baud));
    preferredPort = UserState::value(kStatePort).toString();
    const QVariant typed = UserState::value(kStatePortTyped);
    preferredTyped = typed.isValid() ? typed.toBool() : linkKindFor(preferredPort, false) == LinkKind::Network;
    const int index = bootEntry->findData(UserState::value(kStateBootEntry).toString());
    if (index < 0)
        return;
    bootEntry->setCurrentIndex(index);
    bootSequence->setText(UserState::value(kStateBootSequence).toString());
    exitSequence->setText(UserState::value(kStateExitSequence).toString());
}

void ConnectionPanel::rememberBootEntry()
{
    UserState::setValues({{kStateBootEntry, bootEntry->currentData().toString()},
                          {kStateBootSequence, bootSequence->text()},
                          {kStateExitSequence, exitSequence->text()}});
}

bool ConnectionPanel::usbChosen() const
{
    return ui.comboBox_USB_UART->currentText() == QLatin1String(kUsb);
}

QString ConnectionPanel::model() const
{
    return ui.cbChipType->currentText();
}

QString ConnectionPanel::chosenPortName() const
{
    return portNameOf(ui.cbPort->currentText());
}

void ConnectionPanel::modelChanged()
{
    ui.label_TITLE->setText(Tr::tr("串口设置"));
    const ChipModel *model = findChipModel(ui.cbChipType->currentText());
    if (model && model->offersUsb) {
        ui.comboBox_USB_UART->show();
        ui.lineEdit_VID->setText(QStringLiteral("0x") + QString::number(model->usbVendorId, 16).toUpper());
        ui.lineEdit_PID->setText(QStringLiteral("0x") + QString::number(model->usbProductId, 16).toUpper());
    } else {
        ui.comboBox_USB_UART->hide();
    }
    // Runs the link change even when UART was current already.
    ui.comboBox_USB_UART->setCurrentIndex(0);
    linkChanged();
}

void ConnectionPanel::linkChanged()
{
    const QString link = ui.comboBox_USB_UART->currentText();
    if (link == QLatin1String(kUart)) {
        ui.frameUSB->hide();
        ui.frameUART->show();
        ui.label_TITLE->setText(Tr::tr("串口设置"));
    } else if (link == QLatin1String(kUsb)) {
        ui.frameUART->hide();
        ui.frameUSB->show();
        ui.label_TITLE->setText(Tr::tr("USB设置"));
    }
}

void ConnectionPanel::setSelectorsEnabled(bool enabled)
{
    // The boot entry is the connection's too: its exit sequence is the one
    // a run of this connection uses.
    for (QWidget *w : std::initializer_list<QWidget *>{ui.cbChipType, ui.comboBox_USB_UART, ui.cbPort,
                                                        ui.cbBaudRate, bootEntry, bootSequence, exitSequence})
        w->setEnabled(enabled);
}

bool ConnectionPanel::request(ConnectRequest &request)
{
    const bool usb = usbChosen();
    quint32 product = 0, vendor = 0;
    if (usb) {
        // An identifier past 16 bits would be cut to another device's.
        if (!parseNumber(ui.lineEdit_PID->text(), product) || product > kLargestUsbId) {
            log.failure(Tr::tr("PID转换错误"));
            return false;
        }
        if (!parseNumber(ui.lineEdit_VID->text(), vendor) || vendor > kLargestUsbId) {
            log.failure(Tr::tr("VID转换错误"));
            return false;
        }
    }
    QString port = chosenPortName();
    // A typed port that is there again, though no rescan has come since.
    if (!usb && port.isEmpty() && preferredTyped && !portIdentity(preferredPort).isEmpty()) {
        ui.cbPort->addItem(preferredPort);
        ui.cbPort->setItemData(ui.cbPort->count() - 1, preferredPort, Qt::ToolTipRole);
        ui.cbPort->setCurrentIndex(ui.cbPort->count() - 1);
        port = preferredPort;
    }
    if (!usb && port.isEmpty()) {
        log.failure(preferredPort.isEmpty()
                        ? Tr::tr("没有可用的串口：请插入串口适配器")
                        : Tr::tr("所选串口%1已不存在：请重新插入适配器，或选择其他串口").arg(preferredPort));
        return false;
    }
    request = makeConnectRequest(ui.cbChipType->currentText(), usb, port, ui.cbBaudRate->currentText().toInt(),
                                 quint16(vendor), quint16(product));
    LineSequence exit;
    return usb || lineSequences(request.bootSequence, exit);
}

// What a connect used is worth remembering even when nothing was picked.
void ConnectionPanel::connected(const ConnectRequest &request)
{
    UserState::setValue(kStateModel, request.model);
    if (!request.link.portName.isEmpty())
        prefer(request.link.portName);
    UserState::setValue(kStateBaudRate, ui.cbBaudRate->currentText());
}

void ConnectionPanel::showTarget(const ConnectRequest *request, const ChipIdentity &chip)
{
    const bool connected = request != nullptr;
    ui.lbDeviceName->setText(connected ? request->model : QLatin1String(kNoValue));
    ui.lbDeviceID->setText(connected ? QStringLiteral("0x") + chip.deviceId : QLatin1String(kNoValue));
    ui.lbBootloaderVer->setText(connected ? chip.bootloaderVersion : QLatin1String(kNoValue));
    ui.lbFlashSize->setText(connected ? chip.flashSizeText : QLatin1String(kNoValue));
    ui.lbCPU->setText(connected ? chip.coreName : QLatin1String(kNoValue));
}

// The rebuilt list lists only ports that are there. The user's port is
// chosen whenever it is listed; while it is gone the box waits for it,
// empty, so that no connect goes to another port by surprise.
void ConnectionPanel::prefer(const QString &port)
{
    preferredPort = port;
    preferredTyped = !scannedPorts.contains(port);
    UserState::setValues({{kStatePort, preferredPort}, {kStatePortTyped, preferredTyped}});
}

void ConnectionPanel::portsListed(const QStringList &ports, bool firstList)
{
    QComboBox *box = ui.cbPort;
    scannedPorts.clear();
    for (const QString &entry : ports)
        scannedPorts << portNameOf(entry);
    // Nothing picked yet: the entry shown is kept while it is listed.
    const QString kept = preferredPort.isEmpty() ? portNameOf(box->currentText()) : preferredPort;
    box->clear();
    box->addItems(ports);
    int index = -1;
    for (int i = 0; i < box->count() && index < 0; ++i) {
        if (!kept.isEmpty() && portNameOf(box->itemText(i)) == kept)
            index = i;
    }
    // A port the user typed (a network port, a path no scan lists) is an
    // entry of its own whenever it is there, as a listed one would be. A
    // listed port is there when the scan lists it: its node may live on
    // unplugged, or be another device's by now.
    const bool typed = kept == preferredPort ? preferredTyped : linkKindFor(kept, false) == LinkKind::Network;
    if (index < 0 && typed && !portIdentity(kept).isEmpty()) {
        box->addItem(kept);
        index = box->count() - 1;
    }
    // A remembered port that is not there at start-up is no choice of this run.
    if (firstList && index < 0)
        preferredPort.clear();
    // Entries are often longer than the box: each carries its whole text.
    for (int i = 0; i < box->count(); ++i)
        box->setItemData(i, box->itemText(i), Qt::ToolTipRole);
    fitPortListWidth(box);
    if (index < 0 && !preferredPort.isEmpty() && !firstList) {
        box->setPlaceholderText(Tr::tr("等待%1").arg(preferredPort));
        box->lineEdit()->setPlaceholderText(box->placeholderText());
        box->setCurrentIndex(-1);
        box->setToolTip(Tr::tr("%1已拔出，插回后自动选中").arg(preferredPort));
    } else {
        // The first list after start-up: the remembered port if it is there, else the first.
        box->setCurrentIndex(index >= 0 ? index : 0);
    }
    if (firstList)
        log.success(Tr::tr("串口设备扫描完成，共扫描到 %1 个串口设备").arg(ports.size()));
}

// The boot entry: a row under the serial settings, and for a custom choice
// the two sequences in the command line's syntax.
void ConnectionPanel::buildBootEntry()
{
    bootEntry = new QComboBox(ui.frameUART);
    bootEntry->setObjectName(QStringLiteral("cbBootEntry"));
    for (const BootEntryPreset &preset : bootEntryPresets()) {
        bootEntry->addItem(Tr::tr(preset.label), QLatin1String(preset.key));
        const QString tip = *preset.bootSequence ? Tr::tr("进入：%1\n退出：%2")
                                                       .arg(QLatin1String(preset.bootSequence),
                                                            QLatin1String(preset.exitSequence))
                                                 : Tr::tr("不驱动DTR/RTS：按住BOOT0再按复位，手动让芯片进入Bootloader");
        bootEntry->setItemData(bootEntry->count() - 1, tip, Qt::ToolTipRole);
    }
    bootSequence = new QLineEdit(ui.frameUART);
    bootSequence->setObjectName(QStringLiteral("leBootSeq"));
    bootSequence->setPlaceholderText(QStringLiteral("rts=1,dtr=1,wait=100,dtr=0,wait=50"));
    exitSequence = new QLineEdit(ui.frameUART);
    exitSequence->setObjectName(QStringLiteral("leExitSeq"));
    exitSequence->setPlaceholderText(QStringLiteral("rts=0,dtr=1,wait=100,dtr=0"));
    auto *label = new QLabel(Tr::tr("启动方式："), ui.frameUART);
    label->setObjectName(QStringLiteral("labelBootEntry"));
    bootSequenceLabel = new QLabel(Tr::tr("进入序列："), ui.frameUART);
    exitSequenceLabel = new QLabel(Tr::tr("退出序列："), ui.frameUART);
    for (QLabel *l : {label, bootSequenceLabel, exitSequenceLabel})
        l->setMinimumWidth(50);
    // Right under the port and its rate: the three fixed line settings follow.
    ui.formLayout_UART->insertRow(2, label, bootEntry);
    connect(bootEntry, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ConnectionPanel::showBootEntryFields);
    showBootEntryFields();
}

// The custom sequences' rows exist only while they are chosen: a hidden row
// of a form layout would still take its room in the narrow panel.
void ConnectionPanel::showBootEntryFields()
{
    const bool custom = bootEntry->currentData().toString() == QLatin1String(kBootEntryCustom);
    QFormLayout *form = ui.formLayout_UART;
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(bootSequence, &row, &role);
    const bool shown = row >= 0;
    if (custom && !shown) {
        form->insertRow(3, bootSequenceLabel, bootSequence);
        form->insertRow(4, exitSequenceLabel, exitSequence);
    } else if (!custom && shown) {
        form->takeRow(bootSequence);
        form->takeRow(exitSequence);
    }
    // The boot entry's row, and a custom entry's two more: the rows close up
    // so that the panel keeps its height and its title.
    form->setVerticalSpacing(custom ? 6 : 14);
    ui.verticalSpacer_2->changeSize(20, custom ? 0 : 40, QSizePolicy::Minimum, QSizePolicy::Fixed);
    ui.verticalLayout_2->invalidate();
    for (QWidget *w : std::initializer_list<QWidget *>{bootSequence, exitSequence, bootSequenceLabel,
                                                        exitSequenceLabel})
        w->setVisible(custom);
    bootEntry->setToolTip(bootEntry->currentData(Qt::ToolTipRole).toString());
}

bool ConnectionPanel::lineSequences(LineSequence &boot, LineSequence &exit)
{
    QString error;
    if (bootEntrySequences(bootEntry->currentData().toString(), bootSequence->text(), exitSequence->text(), boot,
                           exit, error))
        return true;
    log.failure(error);
    return false;
}
