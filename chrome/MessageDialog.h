#pragma once

#include <QDialog>

namespace Ui {
class MessageDialogClass;
}

// A frameless yes/no confirmation; accepted only by "是". Deletes itself when closed.
class MessageDialog : public QDialog {
    Q_OBJECT
public:
    MessageDialog(QWidget *parent, const QString &title, const QString &message);
    ~MessageDialog() override;

private slots:
    void on_btnOk_clicked();
    void on_btnCancel_clicked();
    void on_btnClose_clicked();

private:
    Ui::MessageDialogClass *ui;
};
