#include "window/VM32ISP.h"

#include "ui_VM32ISP.h"

VM32ISP::VM32ISP(QWidget *parent) : QWidget(parent), ui(new Ui::VM32ISPClass)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setContextMenuPolicy(Qt::NoContextMenu);
}

VM32ISP::~VM32ISP()
{
    delete ui;
}

bool VM32ISP::confirmClose()
{
    // Nothing can be connected yet: the device link arrives with the controller.
    return true;
}
