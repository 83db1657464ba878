// Kept apart: <asm/termbits.h> clashes with <termios.h>.
#include "sim/LineSettings.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool readLineSettings(int masterFd, LineSettings &settings)
{
    // On a pty master, termios requests act on the slave side, which is what
    // the client configured. termios2 reports the speed as a number.
    struct termios2 t {};
    if (ioctl(masterFd, TCGETS2, &t) != 0)
        return false;
    settings.baud = t.c_ospeed;
    settings.oneStopBit = !(t.c_cflag & CSTOPB);
    return true;
}
