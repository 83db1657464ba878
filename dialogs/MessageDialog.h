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

    // Lines below the question (what the answer will do), and a warning in
    // red below them; either may be empty.
    void setDetails(const QStringList &lines, const QString &warning = QString());

private slots:
    void on_btnOk_clicked();
    void on_btnCancel_clicked();
    void on_btnClose_clicked();

private:
    Ui::MessageDialogClass *ui;
};
