#pragma once

#include <QDialog>

namespace Ui {
class AboutDialogClass;
}

// Help dialog: logo, company, and the bootloader UART pins of the chosen model.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
    ~AboutDialog() override;

    QString chipModel; // set by the caller before the dialog is shown

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void on_btnClose_clicked();

private:
    Ui::AboutDialogClass *ui;
};
