#include "chrome/OutsideDestroy.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <xcb/xcb.h>

namespace {

class DestroyFilter : public QAbstractNativeEventFilter {
public:
    DestroyFilter(QWidget *window, std::function<void()> gone) : window(window), gone(std::move(gone)) {}

    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        if (type != "xcb_generic_event_t" || fired)
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY)
            return false;
        const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(message);
        // Only a window that was never closed: Qt destroys its own on a close.
        if (!window || !window->isVisible() || destroyed->window != xcb_window_t(window->internalWinId()))
            return false;
        fired = true;
        QTimer::singleShot(0, qApp, gone);
        return false;
    }

private:
    QPointer<QWidget> window;
    std::function<void()> gone;
    bool fired = false;
};

} // namespace

void watchOutsideDestroy(QWidget *window, std::function<void()> gone)
{
    // Other platforms' events pass by untouched: the filter looks at xcb's only.
    qApp->installNativeEventFilter(new DestroyFilter(window, std::move(gone)));
}
