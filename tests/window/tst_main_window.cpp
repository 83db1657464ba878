#include "device/DeviceControler.h"
#include "threads/DeviceListenThread.h"
#include "threads/SerialPortWorkThread.h"
#include "window/VM32ISP.h"

#include <QPointer>
#include <QtTest>

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // The window owns the controller and both threads; the threads start later,
    // and the destructor stops them before anything goes.
    void ownsItsWorkers()
    {
        auto *window = new VM32ISP;
        QPointer<DeviceControler> controller = window->deviceControler();
        QPointer<SerialPortWorkThread> work = window->workThreadObject();
        QPointer<DeviceListenThread> listen = window->listenThreadObject();
        QVERIFY(controller && work && listen);
        QCOMPARE(controller->parent(), window);
        QCOMPARE(work->parent(), window);
        QCOMPARE(listen->parent(), window);
        QVERIFY(!work->isRunning());
        QVERIFY(!listen->isRunning());
        QVERIFY(window->confirmClose()); // nothing connected

        work->start();
        listen->start();
        QTRY_VERIFY_WITH_TIMEOUT(work->isRunning() && listen->isRunning(), 10000);
        delete window;
        QVERIFY(controller.isNull());
        QVERIFY(work.isNull());
        QVERIFY(listen.isNull());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
