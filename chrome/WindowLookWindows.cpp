#include "chrome/WindowLook.h"

// Windows draws a translucent (layered) window over what lies below with or
// without desktop composition.
bool windowSystemComposites()
{
    return true;
}
