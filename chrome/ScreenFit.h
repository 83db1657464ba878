#pragma once

#include <QRect>
#include <QSize>

// Where a window of the wanted size goes on a screen's available area: no
// larger than the area and not below its minimum (unless the area itself is
// smaller), centred. The whole window, its title bar and close button with
// it, stays on the screen.
QRect fitToScreen(const QSize &wanted, const QSize &minimum, const QRect &available);

class QWidget;
// Lets `holder`'s contents scroll inside it, so that on a small or scaled
// screen the rest of the window stays in view and only this part scrolls.
// The children keep their names and parents below `holder`.
void scrollWithin(QWidget *holder, bool horizontally);
