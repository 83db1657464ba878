#pragma once

#include "base/AppFont.h"
#include "chrome/FramelessWidget.h"
#include "window/VM32ISP.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

// Driving the window from the benchmark programs.

// Before the application object: offscreen unless a platform is named, and a
// private list of virtual chips, so only the program's own show in the port list.
inline void prepareWindowProcess(const QTemporaryDir &runtime)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Nor do the user's remembered choices play a part, nor get overwritten.
    qputenv("XDG_STATE_HOME", QFile::encodeName(runtime.path()));
}

// After it: no log lines on the terminal, and the window's font.
// The main window in its shell, as the program puts it there.
inline VM32ISP *putWindowInto(FramelessWidget &shell)
{
    auto *window = new VM32ISP;
    shell.setContent(window, [window] { return window->confirmClose(); });
    return window;
}

inline void quietWindowApplication()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    applyApplicationFont();
}

template <class T>
T *child(QWidget &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

// Runs the event loop until done() holds, at most timeoutMs.
template <class Done>
bool waitFor(Done done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Makes the port list's entry for `port` current; false when it is not listed.
inline bool selectPort(QComboBox *ports, const QString &port)
{
    for (int i = 0; i < ports->count(); ++i) {
        if (ports->itemText(i).startsWith(port + QLatin1Char(' '))) {
            ports->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}
