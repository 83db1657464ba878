#include "chrome/ScreenFit.h"

QRect fitToScreen(const QSize &wanted, const QSize &minimum, const QRect &available)
{
    const QSize size = wanted.boundedTo(available.size()).expandedTo(minimum);
    const int x = size.width() <= available.width() ? available.left() + (available.width() - size.width()) / 2
                                                    : available.right() + 1 - size.width();
    const int y = size.height() <= available.height() ? available.top() + (available.height() - size.height()) / 2
                                                      : available.top();
    return QRect(QPoint(x, y), size);
}
