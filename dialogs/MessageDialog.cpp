/*
 * Asks a question and answers through QDialog's result: the OK button accepts, the cancel and
 * close buttons both reject. Extra lines and a warning are not part of the form; they become
 * labels at run time, slotted into its layout under the message.
 */
#include "dialogs/MessageDialog.h"

#include "dialogs/DialogLook.h"
#include "ui_MessageDialog.h"

#include <QLabel>

MessageDialog::MessageDialog(QWidget *parent, const QString &title, const QString &message)
    : QDialog(parent), ui(new Ui::MessageDialogClass)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_Hover);
    applyDialogLook(this, ui->widget);
    ui->lbTitle->setText(title);
    ui->lbMessage->setText(message);
}

void MessageDialog::setDetails(const QStringList &lines, const QString &warning)
{
    // Only the details label moves this on: with the message at index 1, the warning goes to 3
    // below details, or to 2 without them.
    int at = ui->verticalLayout->indexOf(ui->lbMessage) + 1;
    if (!lines.isEmpty()) {
        auto *details = new QLabel(lines.join(QLatin1Char('\n')), ui->widget_3);
        details->setObjectName(QStringLiteral("lbDetails"));
        // Plain text keeps a character such as < from being read as markup.
        details->setTextFormat(Qt::PlainText);
        details->setStyleSheet(QStringLiteral("color:black;"));
        ui->verticalLayout->insertWidget(at++, details);
    }
    if (!warning.isEmpty()) {
        auto *note = new QLabel(warning, ui->widget_3);
        note->setObjectName(QStringLiteral("lbWarning"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color:#C00000;font-weight:700;"));
        ui->verticalLayout->insertWidget(at, note);
    }
    // The question keeps the dialog's width; the lists make it taller.
    ui->lbMessage->setMinimumHeight(ui->lbMessage->sizeHint().height());
    adjustSize();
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
