#include "device/link/SerialLink.h"
#include "device/link/SystemPorts.h"
#include "base/Tr.h"
#include "device/link/ControlLines.h"
#include "device/link/Link.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QtDebug>

#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The bootloader over a serial port, on the system's own calls: no event
// loop and no thread of Qt's behind it, so a program may connect from any
// thread of its own (the library's sessions do).
class SerialLink final : public Link, public ControlLines {
public:
    ~SerialLink() override { close(); }
    Traits traits() const override { return serialLinkTraits(); }
    bool open(const ConnectParams &params, QString &message) override;
    ControlLines *controlLines() override { return this; }
    bool isOpen() const override { return fd >= 0; }

    bool write(const QByteArray &bytes, int timeoutMs, QString &errorText) override;
    QByteArray read(int expected, int deadlineMs) override;
    QByteArray drain(int quietMs) override;
    void clear() override;
    bool setLine(const ConnectParams &params, QString &errorText) override;
    void close() override;
    bool lost() const override { return gone; }
    // Wire time of `chars` characters at the port's baud rate, in whole ms rounded up.
    int wireMs(int chars) const override { return int((qint64(chars) * charUs + 999) / 1000); }

    bool setDtr(bool asserted) override { return setModemLine(TIOCM_DTR, asserted); }
    bool setRts(bool asserted) override { return setModemLine(TIOCM_RTS, asserted); }

private:
    bool lockPort(const QString &path, QString &errorText);
    void askForLowLatency();
    bool setModemLine(int line, bool asserted);
    // Reads what is there without waiting; false when the port went away.
    // `signalled`: the system said there is something to read, so nothing
    // at all is the end of the line (the far side of a pseudo-terminal gone).
    bool takeWaiting(QByteArray &into, bool signalled = false);
    // Waits up to `ms` for something to read; false on a time-out or a port gone.
    bool waitReadable(int ms);

    int fd = -1;
    std::unique_ptr<QLockFile> portLock;
    bool gone = false;
    qint64 charUs = 0;
};

namespace {

OpenFailure openFailureOf(int error)
{
    switch (error) {
    case EBUSY: return OpenFailure::Busy;
    case EACCES:
    case EPERM: return OpenFailure::Denied;
    case ENOENT:
    case ENODEV:
    case ENXIO: return OpenFailure::Missing;
    default: return OpenFailure::Other;
    }
}

// The common reasons a port will not open, in the program's language.
QString openErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EBUSY: return Tr::tr("没有权限，或串口已被其他程序占用");
    case ENOENT:
    case ENODEV:
    case ENXIO: return Tr::tr("串口不存在");
    case EIO: return Tr::tr("串口不可用，适配器可能已拔出");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

// The lock file serial programs agree on (LCK..ttyUSB0 in /var/lock), so a
// second program (another VMISP, a terminal) finds the port taken even
// where the system's exclusive mode does not hold (for root).
QString lockFilePath(const QString &path)
{
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp", "/var/tmp",
                               "/var/lock/lockdev", "/run/lock"}) {
        const QFileInfo info(QString::fromLatin1(folder));
        if (info.isDir() && info.isWritable())
            return QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
    }
    return QString();
}

// A standard rate goes in as its own constant, so programs that read the
// port's settings the classic way (termios, Wine's serial code) see it; any
// other rate as a number (BOTHER).
tcflag_t speedFlag(int baud)
{
    static const struct {
        int rate;
        tcflag_t flag;
    } rates[] = {{50, B50},           {75, B75},           {110, B110},         {134, B134},
                 {150, B150},         {200, B200},         {300, B300},         {600, B600},
                 {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
                 {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
                 {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
                 {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
                 {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
                 {3500000, B3500000}, {4000000, B4000000}};
    for (const auto &r : rates) {
        if (r.rate == baud)
            return r.flag;
    }
    return BOTHER;
}

int dataBitsFlag(int bits)
{
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

} // namespace

bool SerialLink::lockPort(const QString &path, QString &errorText)
{
    const QString lockPath = lockFilePath(path);
    if (lockPath.isEmpty())
        return true; // nowhere to lock: the exclusive mode alone guards the port
    portLock = std::make_unique<QLockFile>(lockPath);
    portLock->setStaleLockTime(0); // a lock of a process that is gone is taken over
    if (portLock->tryLock(0))
        return true;
    portLock.reset();
    errorText = openErrorText(EBUSY);
    return false;
}

bool SerialLink::open(const ConnectParams &params, QString &message)
{
    close();
    gone = false;
    failedOpen = OpenFailure::None;
    // A full path (a pseudo-terminal, a virtual chip) works as well as a port name.
    const QString path = portPath(params.portName);
    QString error;
    if (!lockPort(path, error)) {
        message = Tr::tr("串口打开失败：") + error;
        failedOpen = OpenFailure::Busy;
        return false;
    }
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        message = Tr::tr("串口打开失败：") + openErrorText(error);
        failedOpen = openFailureOf(error);
        portLock.reset();
        return false;
    }
    if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY) {
        const int error = errno;
        message = Tr::tr("串口打开失败：") + openErrorText(error);
        failedOpen = openFailureOf(error);
        close();
        return false;
    }
    // The line is set once the port is open. The baud rate must take; the
    // frame format is what the bootloader needs, and a device that cannot
    // carry parity (a pseudo-terminal) is left to prove itself in the handshake.
    if (!setLine(params, error)) {
        message = Tr::tr("串口打开失败：") + error;
        failedOpen = OpenFailure::Other;
        close();
        return false;
    }
    askForLowLatency();
    // Nothing that came in before this open belongs to what we will send.
    clear();
    // The lines at rest at once (the open raised both): DTR first, so that a
    // board wired DTR to reset and RTS to BOOT0 leaves reset before BOOT0
    // drops. A boot sequence, when given, drives them next.
    setDtr(false);
    setRts(false);
    return true;
}

bool SerialLink::setLine(const ConnectParams &params, QString &errorText)
{
    struct termios2 tio {};
    if (fd < 0 || ::ioctl(fd, TCGETS2, &tio) != 0) {
        errorText = Tr::tr("波特率%1设置失败：").arg(params.baudRate) + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Raw bytes both ways, no flow control, reads that never block.
    tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD);
    tio.c_cflag |= tcflag_t(CREAD | CLOCAL | speedFlag(params.baudRate) | dataBitsFlag(params.dataBits));
    tio.c_cflag &= ~tcflag_t(CBAUD << IBSHIFT); // the input rate follows the output rate
    if (params.parity == kEvenParity)
        tio.c_cflag |= PARENB;
    else if (params.parity == kOddParity)
        tio.c_cflag |= PARENB | PARODD;
    if (params.stopBits == kTwoStop)
        tio.c_cflag |= CSTOPB;
    tio.c_ispeed = tio.c_ospeed = speed_t(params.baudRate);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (params.baudRate <= 0 || ::ioctl(fd, TCSETS2, &tio) != 0) {
        // The system's text alone does not say that the rate was refused.
        errorText = Tr::tr("波特率%1设置失败：").arg(params.baudRate) + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    charUs = characterUs(params);
    return true;
}

// A USB-serial adapter holds short replies for its latency timer (16 ms on an
// FTDI by default), and every acknowledgement waits that out. Drivers that
// know the low-latency flag drop the timer to 1 ms; the others, and a
// pseudo-terminal, refuse it, which costs only time.
void SerialLink::askForLowLatency()
{
    struct serial_struct info {};
    bool took = false;
    if (::ioctl(fd, TIOCGSERIAL, &info) == 0) {
        info.flags |= ASYNC_LOW_LATENCY;
        took = ::ioctl(fd, TIOCSSERIAL, &info) == 0;
    }
    qDebug().noquote() << (took ? Tr::tr("串口低延迟模式： 已开启") : Tr::tr("串口低延迟模式： 不支持"));
}

bool SerialLink::write(const QByteArray &bytes, int timeoutMs, QString &errorText)
{
    gone = false; // lost() speaks of this exchange only
    QElapsedTimer clock;
    clock.start();
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            gone = errno == EIO || errno == ENXIO || errno == ENODEV;
            errorText = Tr::tr("指令发送超时");
            return false;
        }
        const int left = int(timeoutMs - clock.elapsed());
        pollfd p{fd, POLLOUT, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            gone = (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
            errorText = Tr::tr("指令发送超时");
            return false;
        }
    }
    return true;
}

bool SerialLink::takeWaiting(QByteArray &into, bool signalled)
{
    char buffer[4096];
    bool first = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, int(n));
            first = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A terminal in raw mode that has nothing reads as 0 bytes.
        if ((n == 0 && !(signalled && first)) || (n < 0 && errno == EAGAIN))
            return true;
        // An error of the device: an adapter unplugged, a pseudo-terminal
        // whose other side closed.
        gone = true;
        return false;
    }
}

bool SerialLink::waitReadable(int ms)
{
    pollfd p{fd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, qMax(0, ms));
    while (ready < 0 && errno == EINTR);
    if (ready > 0 && (p.revents & POLLIN))
        return true;
    if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
        gone = true;
    return false;
}

QByteArray SerialLink::read(int expected, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray data;
    bool signalled = false;
    while (takeWaiting(data, signalled) && data.size() < expected) {
        const qint64 left = deadlineMs - clock.elapsed();
        if (left <= 0 || !waitReadable(int(left)))
            break;
        signalled = true;
    }
    // A starved process may wake past its deadline with the reply waiting
    // in the system's buffer: that reply came in time.
    if (data.size() < expected && !gone)
        takeWaiting(data);
    return data;
}

QByteArray SerialLink::drain(int quietMs)
{
    QByteArray dropped;
    if (!takeWaiting(dropped))
        return dropped;
    while (quietMs > 0 && waitReadable(quietMs) && takeWaiting(dropped, true)) {
    }
    return dropped;
}

void SerialLink::clear()
{
    if (fd >= 0)
        ::ioctl(fd, TCFLSH, TCIOFLUSH);
}

void SerialLink::close()
{
    if (fd >= 0) {
        ::ioctl(fd, TIOCNXCL); // the exclusive mode outlives this descriptor otherwise
        ::close(fd);
    }
    fd = -1;
    portLock.reset();
}

// A pseudo-terminal, and some adapters, have no modem lines: the port says so.
bool SerialLink::setModemLine(int line, bool asserted)
{
    return fd >= 0 && ::ioctl(fd, asserted ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

std::unique_ptr<Link> makeSerialLink()
{
    return std::make_unique<SerialLink>();
}
