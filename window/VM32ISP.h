#pragma once

#include <QWidget>

namespace Ui {
class VM32ISPClass;
}

// The working window: chip selector, work pages, connection panel and log pane.
class VM32ISP : public QWidget {
    Q_OBJECT
public:
    explicit VM32ISP(QWidget *parent = nullptr);
    ~VM32ISP() override;

    // Asked by the window shell before it closes; true lets the close go ahead.
    bool confirmClose();

private:
    Ui::VM32ISPClass *ui;
};
