// What the window remembers between runs and brings back at the next start.
#include "window/VM32ISP.h"
#include "window/WindowState.h"

#include "base/UserState.h"
#include "ui_VM32ISP.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

using namespace WindowState;

QString WindowState::dialogFolder(const QString &key)
{
    const QString folder = UserState::value(key).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QCoreApplication::applicationDirPath();
}

// Only what the user picks is remembered, never what start-up fills in.
void VM32ISP::rememberChoices()
{
    connect(ui->cbChipType, QOverload<int>::of(&QComboBox::activated), this,
            [this] { UserState::setValue(kStateModel, ui->cbChipType->currentText()); });
    connect(ui->cbBaudRate, QOverload<int>::of(&QComboBox::activated), this,
            [this] { UserState::setValue(kStateBaudRate, ui->cbBaudRate->currentText()); });
    connect(ui->cbPort, QOverload<int>::of(&QComboBox::activated), this, [this] {
        preferredPort = chosenPortName();
        UserState::setValue(kStatePort, preferredPort);
    });
    connect(ui->leFilePath, &QLineEdit::editingFinished, this, [this] { rememberFirmware(ui->leFilePath->text()); });
    connect(ui->leStartAddr, &QLineEdit::editingFinished, this, &VM32ISP::rememberDownloadPage);
    for (QCheckBox *box : {ui->cbSkipEraseFlash, ui->cbProgramVerify, ui->cbRun, ui->cbSkipUnchanged})
        connect(box, &QCheckBox::clicked, this, &VM32ISP::rememberDownloadPage);
    for (QLineEdit *field : {ui->leReadMemStartAddr, ui->leReadMemSize})
        connect(field, &QLineEdit::editingFinished, this, &VM32ISP::rememberMemoryPage);
    for (QComboBox *box : {ui->cbDataWidth, ui->cbEndian})
        connect(box, QOverload<int>::of(&QComboBox::activated), this, &VM32ISP::rememberMemoryPage);
    connect(bootEntry, QOverload<int>::of(&QComboBox::activated), this, &VM32ISP::rememberBootEntry);
    for (QLineEdit *field : {bootSequence, exitSequence})
        connect(field, &QLineEdit::editingFinished, this, &VM32ISP::rememberBootEntry);
}

void VM32ISP::rememberFirmware(const QString &path)
{
    const QFileInfo file(path);
    if (!path.isEmpty() && file.absoluteDir().exists())
        UserState::setValue(kStateFirmwareFolder, file.absolutePath());
    rememberDownloadPage();
}

// The file is never kept without the address and options it goes with: a
// restart must not send a BIN file to another address than the user's.
void VM32ISP::rememberDownloadPage()
{
    UserState::setValues({{kStateFirmware, ui->leFilePath->text()},
                          {kStateStartAddr, ui->leStartAddr->text()},
                          {kStateSkipErase, ui->cbSkipEraseFlash->isChecked()},
                          {kStateVerify, ui->cbProgramVerify->isChecked()},
                          {kStateRun, ui->cbRun->isChecked()},
                          {kStateSkipUnchanged, ui->cbSkipUnchanged->isChecked()}});
}

void VM32ISP::rememberMemoryPage()
{
    UserState::setValues({{kStateReadStart, ui->leReadMemStartAddr->text()},
                          {kStateReadSize, ui->leReadMemSize->text()},
                          {kStateDataWidth, ui->cbDataWidth->currentText()},
                          {kStateEndian, ui->cbEndian->currentIndex() == kBigEndianItem ? QStringLiteral("big")
                                                                                   : QStringLiteral("little")}});
}

void VM32ISP::rememberBootEntry()
{
    UserState::setValues({{kStateBootEntry, bootEntry->currentData().toString()},
                          {kStateBootSequence, bootSequence->text()},
                          {kStateExitSequence, exitSequence->text()}});
}

// The choices of the last run, over configure.ini's defaults.
void VM32ISP::restoreChoices()
{
    const QString model = UserState::value(kStateModel).toString();
    if (ui->cbChipType->findText(model) >= 0)
        ui->cbChipType->setCurrentIndex(ui->cbChipType->findText(model));
    const QString baud = UserState::value(kStateBaudRate).toString();
    if (ui->cbBaudRate->findText(baud) >= 0)
        ui->cbBaudRate->setCurrentIndex(ui->cbBaudRate->findText(baud));
    preferredPort = UserState::value(kStatePort).toString();
    restoreDownloadPage();
    restoreMemoryPage();
    restoreBootEntry();
}

// All of the page or none of it: a file without the address it was used with
// (a state file of an earlier version) is not brought back.
void VM32ISP::restoreDownloadPage()
{
    const QString file = UserState::value(kStateFirmware).toString();
    const QVariant address = UserState::value(kStateStartAddr);
    if (file.isEmpty() || !address.isValid())
        return;
    ui->leFilePath->setText(file);
    ui->leStartAddr->setText(address.toString());
    const QVariant skip = UserState::value(kStateSkipErase), verify = UserState::value(kStateVerify),
                   run = UserState::value(kStateRun);
    if (skip.isValid() && verify.isValid() && run.isValid()) {
        ui->cbSkipEraseFlash->setChecked(skip.toBool());
        ui->cbProgramVerify->setChecked(verify.toBool());
        ui->cbRun->setChecked(run.toBool());
    }
    // Off unless chosen: a state file of an earlier version has no such key.
    ui->cbSkipUnchanged->setChecked(UserState::value(kStateSkipUnchanged).toBool());
}

void VM32ISP::restoreMemoryPage()
{
    const QVariant start = UserState::value(kStateReadStart), size = UserState::value(kStateReadSize);
    const QString width = UserState::value(kStateDataWidth).toString();
    // Kept as a word, so a change of language keeps it; earlier versions kept the item's text.
    const QString endian = UserState::value(kStateEndian).toString();
    const int endianItem = endian == QLatin1String("big") || endian == QStringLiteral("大端")       ? kBigEndianItem
                           : endian == QLatin1String("little") || endian == QStringLiteral("小端") ? kLittleEndianItem
                                                                                                   : -1;
    if (!start.isValid() || !size.isValid() || ui->cbDataWidth->findText(width) < 0 || endianItem < 0)
        return;
    ui->leReadMemStartAddr->setText(start.toString());
    ui->leReadMemSize->setText(size.toString());
    ui->cbDataWidth->setCurrentText(width);
    ui->cbEndian->setCurrentIndex(endianItem);
}

void VM32ISP::restoreBootEntry()
{
    const int index = bootEntry->findData(UserState::value(kStateBootEntry).toString());
    if (index < 0)
        return;
    bootEntry->setCurrentIndex(index);
    bootSequence->setText(UserState::value(kStateBootSequence).toString());
    exitSequence->setText(UserState::value(kStateExitSequence).toString());
}
