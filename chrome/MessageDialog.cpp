/*
 * Shows a title and message and turns button clicks into accept or reject.
 */
#include "chrome/MessageDialog.h"

#include "chrome/DialogLook.h"
#include "ui_MessageDialog.h"

MessageDialog::MessageDialog(QWidget *parent, const QString &title, const QString &message)
    : QDialog(parent), ui(new Ui::MessageDialogClass)
{
    // Creates the widgets used below and connects the on_..._clicked slots by name, so renaming a
    // slot disconnects its button.
    ui->setupUi(this);
    setAttribute(Qt::WA_Hover);
    applyDialogLook(this, ui->widget);
    ui->lbTitle->setText(title);
    ui->lbMessage->setText(message);
}

MessageDialog::~MessageDialog()
{
    delete ui;
}

void MessageDialog::on_btnOk_clicked()
{
    accept();
}

void MessageDialog::on_btnCancel_clicked()
{
    reject();
}

void MessageDialog::on_btnClose_clicked()
{
    reject();
}
