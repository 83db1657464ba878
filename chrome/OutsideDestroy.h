#pragma once

#include <functional>

class QWidget;

// A window can go without a close: an X client may destroy it (xdotool
// windowclose, a session tool), and then no question can be asked. `gone`
// runs (from the event loop) when that happens to `window`; where the window
// system has no such way, nothing is watched.
void watchOutsideDestroy(QWidget *window, std::function<void()> gone);
