#pragma once

#include <QRect>
#include <QSize>

// Where a window of the wanted size goes on a screen's available area: no
// larger than the area (but never below its minimum), centred, and when it
// is still too large, kept at the top and right edges, so that the title bar
// and its close button stay on the screen.
QRect fitToScreen(const QSize &wanted, const QSize &minimum, const QRect &available);
