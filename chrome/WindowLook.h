#pragma once

class QBoxLayout;
class QWidget;

// Whether the window system draws translucent windows over what lies below
// (X11 with a compositing manager, Wayland, Windows). Without it the
// translucent room around a panel shows black. One file per platform.
bool windowSystemComposites();
// For the tests: what windowSystemComposites answers from now on.
void pretendCompositing(bool composites);

// The look of a frameless top-level window around its rounded `panel`, which
// `room` lays out: where the window system composites, a translucent window
// with a drop shadow in `margin` pixels of room; elsewhere no room, and the
// window cut to the panel's rounded corners. Returns the margin given.
int dressFrameless(QWidget *window, QWidget *panel, QBoxLayout *room, int margin, int radius);
