#include "window/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

void WheelGuard::guard(QWidget *root)
{
    for (QComboBox *box : root->findChildren<QComboBox *>()) {
        box->removeEventFilter(this);
        box->installEventFilter(this);
        // Nor may the wheel give it the focus, after which keys would change it.
        box->setFocusPolicy(Qt::StrongFocus);
    }
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !qobject_cast<QComboBox *>(watched))
        return QObject::eventFilter(watched, event);
    // Hand the turn to the nearest scrolling area around the box, if any.
    for (QWidget *w = static_cast<QWidget *>(watched)->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            auto *wheel = static_cast<QWheelEvent *>(event);
            const QPointF at = area->viewport()->mapFromGlobal(wheel->globalPosition().toPoint());
            QWheelEvent moved(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                              wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                              wheel->source());
            QApplication::sendEvent(area->viewport(), &moved);
            break;
        }
    }
    return true;
}
