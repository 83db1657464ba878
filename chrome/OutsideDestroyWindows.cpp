#include "chrome/OutsideDestroy.h"

// Another process cannot destroy a Windows window; a WM_CLOSE from outside
// arrives as a close and asks as every close does.
void watchOutsideDestroy(QWidget *, std::function<void()>)
{
}
