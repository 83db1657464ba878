/*
 * Builds the help window from its form and fills the pin label each time it is shown, so a model
 * set before showing takes effect.
 */
#include "dialogs/AboutDialog.h"

#include "dialogs/DialogLook.h"
#include "device/protocol/ChipCatalogue.h"
#include "ui_AboutDialog.h"

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent), ui(new Ui::AboutDialogClass)
{
    ui->setupUi(this);
    applyDialogLook(this, ui->widget);
    ui->lbVersion->setText(QStringLiteral("VMISP %1").arg(QStringLiteral(VMISP_VERSION)));
}

AboutDialog::~AboutDialog()
{
    delete ui;
}

void AboutDialog::showEvent(QShowEvent *event)
{
    // A model not in the catalogue leaves the label's text as it was.
    if (const ChipModel *model = findChipModel(chipModel))
        ui->label_COM->setText(QString::fromLatin1(model->uartPins));
    QDialog::showEvent(event);
}

void AboutDialog::on_btnClose_clicked()
{
    close();
}
