#include "window/VM32ISP.h"

#include "device/DeviceControler.h"
#include "threads/DeviceListenThread.h"
#include "threads/SerialPortWorkThread.h"
#include "ui_VM32ISP.h"

namespace {

const unsigned long kThreadStopWaitMs = 100;

// Stops a worker thread; it is never destroyed while it still runs.
void windDown(SerialPortBaseThread *thread)
{
    thread->requestStop();
    if (!thread->wait(kThreadStopWaitMs))
        thread->wait();
    thread->deleteLater();
}

} // namespace

VM32ISP::VM32ISP(QWidget *parent) : QWidget(parent), ui(new Ui::VM32ISPClass)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setContextMenuPolicy(Qt::NoContextMenu);

    // The worker objects live as long as the window; the threads start later,
    // once the window has initialised its controls.
    controller = new DeviceControler(this);
    workThread = new SerialPortWorkThread(this, controller);
    listenThread = new DeviceListenThread(this, controller, workThread);
}

VM32ISP::~VM32ISP()
{
    windDown(listenThread);
    windDown(workThread);
    controller->deleteLater();
    delete ui;
}

bool VM32ISP::confirmClose()
{
    // The close check with its warning arrives with the log pane.
    return !controller->connected;
}
