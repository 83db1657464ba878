#include "window/WindowClosing.h"

#include "base/Tr.h"
#include "dialogs/MessageDialog.h"
#include "threads/DeviceControler.h"
#include "threads/SerialPortWorkThread.h"
#include "window/LogPane.h"
#include "window/StationPanel.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
// How often an open close question looks whether its job has ended.
const int kJobEndPollMs = 200;
} // namespace

WindowClosing::WindowClosing(const Parts &parts, std::function<bool(QString &)> disconnect, QWidget *window)
    : QObject(window), parts(parts), disconnect(std::move(disconnect)), window(window)
{
}

bool WindowClosing::jobRunning() const
{
    const WorkType running = parts.work->workType();
    return (running != WorkNone && running != WorkListenDevice) || parts.station->running();
}

bool WindowClosing::confirm()
{
    if (windingDown)
        return true;
    // A terminal only watches, and a station between boards only waits for
    // the next: both close without a question.
    if (parts.work->workType() == WorkTerminal)
        stopRunningJob();
    const bool stationWaiting = parts.station->running() && !parts.station->boardInHand();
    if (jobRunning() && !stationWaiting) {
        auto *dialog = new MessageDialog(window, Tr::tr("警告"),
                                         Tr::tr("设备正在工作中，强制退出可能造成预期之外的错误，是否继续？"));
        // A job that ends while the question is up leaves nothing to ask
        // about: the question goes, and the close goes ahead.
        QTimer watch;
        connect(&watch, &QTimer::timeout, dialog, [this, dialog] {
            if (!jobRunning())
                dialog->accept();
        });
        watch.start(kJobEndPollMs);
        if (dialog->exec() != QDialog::Accepted)
            return false;
        watch.stop();
    } else if (!parts.controller->isConnected() && !stationWaiting) {
        return true;
    }
    windDown();
    return true;
}

void WindowClosing::destroyedFromOutside()
{
    parts.log->failure(Tr::tr("窗口已被外部关闭：停止当前工作并退出"));
    windDown();
}

// The window is going: what runs stops at its next block boundary (its red
// line says what the chip holds) and the chip is let go.
void WindowClosing::windDown()
{
    windingDown = true;
    if (jobRunning())
        stopRunningJob();
    QString refusal;
    if (parts.controller->isConnected() && disconnect(refusal)) {
        parts.work->waitUntilIdle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    } else if (parts.controller->isConnected()) {
        parts.log->failure(refusal); // in the log file: the window closes all the same
    }
}

void WindowClosing::stopRunningJob()
{
    if (parts.station->running()) {
        parts.station->abort();
    } else {
        parts.controller->requestJobStop();
        parts.work->waitUntilIdle();
    }
    // The job's completion, queued for the window or its page: its red line
    // says what the chip holds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
