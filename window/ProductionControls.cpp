// Hands off the board and the line in one window: the boot entry on the
// adapter's lines, and automatic programming.
#include "window/VM32ISP.h"
#include "base/Tr.h"
#include "window/StationPanel.h"

#include "device/jobs/DeviceControler.h"
#include "frontend/BootEntry.h"
#include "ui_VM32ISP.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The boot entry: a row under the serial settings, and for a custom choice
// the two sequences in the command line's syntax.
void VM32ISP::buildBootEntry()
{
    bootEntry = new QComboBox(ui->frameUART);
    bootEntry->setObjectName(QStringLiteral("cbBootEntry"));
    for (const BootEntryPreset &preset : bootEntryPresets()) {
        bootEntry->addItem(Tr::tr(preset.label), QLatin1String(preset.key));
        const QString tip = *preset.bootSequence ? Tr::tr("进入：%1\n退出：%2")
                                                       .arg(QLatin1String(preset.bootSequence),
                                                            QLatin1String(preset.exitSequence))
                                                 : QString();
        bootEntry->setItemData(bootEntry->count() - 1, tip, Qt::ToolTipRole);
    }
    bootSequence = new QLineEdit(ui->frameUART);
    bootSequence->setObjectName(QStringLiteral("leBootSeq"));
    bootSequence->setPlaceholderText(QStringLiteral("rts=1,dtr=1,wait=100,dtr=0,wait=50"));
    exitSequence = new QLineEdit(ui->frameUART);
    exitSequence->setObjectName(QStringLiteral("leExitSeq"));
    exitSequence->setPlaceholderText(QStringLiteral("rts=0,dtr=1,wait=100,dtr=0"));
    auto *label = new QLabel(Tr::tr("启动方式："), ui->frameUART);
    label->setObjectName(QStringLiteral("labelBootEntry"));
    bootSequenceLabel = new QLabel(Tr::tr("进入序列："), ui->frameUART);
    exitSequenceLabel = new QLabel(Tr::tr("退出序列："), ui->frameUART);
    for (QLabel *l : {label, bootSequenceLabel, exitSequenceLabel})
        l->setMinimumWidth(50);
    // Right under the port and its rate: the three fixed line settings follow.
    ui->formLayout_UART->insertRow(2, label, bootEntry);
    connect(bootEntry, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &VM32ISP::showBootEntryFields);
    showBootEntryFields();
}

// The custom sequences' rows exist only while they are chosen: a hidden row
// of a form layout would still take its room in the narrow panel.
void VM32ISP::showBootEntryFields()
{
    const bool custom = bootEntry->currentData().toString() == QLatin1String(kBootEntryCustom);
    QFormLayout *form = ui->formLayout_UART;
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
    ui->verticalSpacer_2->changeSize(20, custom ? 0 : 40, QSizePolicy::Minimum, QSizePolicy::Fixed);
    ui->verticalLayout_2->invalidate();
    for (QWidget *w : std::initializer_list<QWidget *>{bootSequence, exitSequence, bootSequenceLabel,
                                                        exitSequenceLabel})
        w->setVisible(custom);
    bootEntry->setToolTip(bootEntry->currentData(Qt::ToolTipRole).toString());
}

bool VM32ISP::boardLineSequences(LineSequence &boot, LineSequence &exit)
{
    QString error;
    if (bootEntrySequences(bootEntry->currentData().toString(), bootSequence->text(), exitSequence->text(), boot,
                           exit, error))
        return true;
    logFailure(error);
    return false;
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
    ui->verticalLayout_6->insertWidget(at + 1, station);
    // The station's button takes the place of 开始下载.
    ui->horizontalLayout_3->addWidget(station->startButton());
    station->startButton()->hide();
    connect(autoProgram, &QCheckBox::toggled, this, [this](bool on) {
        station->setVisible(on);
        station->startButton()->setVisible(on);
        ui->btnStartDown->setVisible(!on);
    });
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
    rememberDownloadPage();
    lastConnect = connectRequest;
    logSuccess(Tr::tr("自动编程开始：端口%1，芯片型号%2，文件%3")
                   .arg(connectRequest.link.portName, connectRequest.model, download.path));
    station->start(connectRequest, download);
}

// While the station runs it owns the link and the page's inputs.
void VM32ISP::onStationRunning(bool running)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ui->leFilePath, ui->btnSelectFile, ui->leStartAddr,
                                                        ui->cbSkipEraseFlash, ui->cbProgramVerify, ui->cbRun,
                                                        ui->cbSkipUnchanged,
                                                        autoProgram, bootEntry, bootSequence, exitSequence})
        w->setEnabled(!running);
    if (!running)
        slotFilePathEditTextChanged(ui->leFilePath->text());
    ui->btnConnect->setEnabled(!running);
    setChipSelectorsEnabled(!running);
    if (!running)
        logSuccess(Tr::tr("自动编程结束：通过%1块，失败%2块，已编程%3块")
                       .arg(station->passed())
                       .arg(station->failed())
                       .arg(station->alreadyProgrammed()));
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
