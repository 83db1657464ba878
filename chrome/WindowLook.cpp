/*
 * Dresses a frameless window in one of two ways: translucent with a drop shadow, or with its shape
 * cut by a mask. The choice is made once per call, from the test override if set, else by asking
 * the window system; the mask path leaves an event filter behind that follows later resizes.
 */
#include "chrome/WindowLook.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace {

int pretended = -1; // -1: ask the window system

// Keeps the window's shape its panel's rounded rectangle as it resizes.
class RoundedShape : public QObject {
public:
    // The window owns the object as its parent, and the first mask is set here because no resize
    // need follow.
    RoundedShape(QWidget *window, int radius) : QObject(window), window(window), radius(radius) { apply(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window && event->type() == QEvent::Resize)
            apply();
        // The window must still handle its own resize.
        return false;
    }

private:
    void apply()
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(window->rect()), radius, radius);
        window->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    QWidget *window;
    int radius;
};

} // namespace

void pretendCompositing(bool composites)
{
    pretended = composites ? 1 : 0;
}

int dressFrameless(QWidget *window, QWidget *panel, QBoxLayout *room, int margin, int radius)
{
    const bool composites = pretended >= 0 ? pretended == 1 : windowSystemComposites();
    if (!composites) {
        room->setContentsMargins(0, 0, 0, 0);
        auto *shape = new RoundedShape(window, radius);
        window->installEventFilter(shape);
        return 0;
    }
    window->setAttribute(Qt::WA_TranslucentBackground);
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(8);
    shadow->setColor(QColor("black"));
    shadow->setOffset(0, 0);
    panel->setGraphicsEffect(shadow);
    room->setContentsMargins(margin, margin, margin, margin);
    return margin;
}
