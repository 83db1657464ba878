#include "chrome/ScreenFit.h"

QRect fitToScreen(const QSize &wanted, const QSize &minimum, const QRect &available)
{
    // On a screen smaller than the minimum the window takes the whole area
    // and its content scrolls.
    const QSize size = wanted.boundedTo(available.size()).expandedTo(minimum.boundedTo(available.size()));
    const int x = size.width() <= available.width() ? available.left() + (available.width() - size.width()) / 2
                                                    : available.right() + 1 - size.width();
    const int y = size.height() <= available.height() ? available.top() + (available.height() - size.height()) / 2
                                                      : available.top();
    return QRect(QPoint(x, y), size);
}
