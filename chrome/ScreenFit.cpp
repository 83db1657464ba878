/*
 * Computes where a window goes on a screen, and wraps a widget's existing layout in a scroll area
 * for when it gets less room than it needs. The two functions share no state: the first only does
 * arithmetic, the second changes the widget tree.
 */
#include "chrome/ScreenFit.h"

#include <QFrame>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

QRect fitToScreen(const QSize &wanted, const QSize &minimum, const QRect &available)
{
    // On a screen smaller than the minimum the window takes the whole area
    // and its content scrolls.
    const QSize size = wanted.boundedTo(available.size()).expandedTo(minimum.boundedTo(available.size()));
    // Wanted 1000x700 on a 1920x1040 area at 0,0 lands at x 460, y 170; on an 800x600 area it
    // becomes 800x600 at the corner.
    const int x = size.width() <= available.width() ? available.left() + (available.width() - size.width()) / 2
                                                    : available.right() + 1 - size.width();
    const int y = size.height() <= available.height() ? available.top() + (available.height() - size.height()) / 2
                                                      : available.top();
    return QRect(QPoint(x, y), size);
}

void scrollWithin(QWidget *holder, bool horizontally)
{
    QLayout *layout = holder->layout();
    if (!layout)
        return;
    auto *inner = new QWidget;
    inner->setObjectName(holder->objectName() + QStringLiteral("Scrolled"));
    inner->setLayout(layout); // takes the layout over, and its widgets with it
    auto *area = new QScrollArea;
    area->setObjectName(holder->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(horizontally ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("#%1,#%2{background:transparent;}").arg(area->objectName(), inner->objectName()));
    area->setWidget(inner);
    area->viewport()->setAutoFillBackground(false);
    // Works only because inner has taken the old layout: Qt refuses a second layout on a widget
    // that still has one.
    auto *frame = new QVBoxLayout(holder);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(area);
}
