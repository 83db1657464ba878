#include "device/link/SerialLink.h"
#include "base/Tr.h"
#include "base/WindowsError.h"
#include "device/link/ControlLines.h"
#include "device/link/Link.h"
#include "device/link/WindowsPortNames.h"

#include <QElapsedTimer>
#include <QtDebug>

#include <windows.h>

// The bootloader over a COM port, through the Win32 serial API. The port is
// opened for synchronous I/O; a read waits through the port's own timeouts,
// which are set for each call: return what has come, or wait up to the
// deadline for the first byte.
class SerialLink final : public Link, public ControlLines {
public:
    ~SerialLink() override { close(); }
    Traits traits() const override;
    bool open(const ConnectParams &params, QString &message) override;
    ControlLines *controlLines() override { return this; }
    bool isOpen() const override { return port != INVALID_HANDLE_VALUE; }

    bool write(const QByteArray &bytes, int timeoutMs, QString &errorText) override;
    QByteArray read(int expected, int deadlineMs) override;
    QByteArray drain(int quietMs) override;
    void clear() override;
    bool setLine(const ConnectParams &params, QString &errorText) override;
    void close() override;
    bool lost() const override { return gone; }
    int wireMs(int chars) const override { return int((qint64(chars) * charUs + 999) / 1000); }

    bool setDtr(bool asserted) override { return lineFunction(asserted ? SETDTR : CLRDTR); }
    bool setRts(bool asserted) override { return lineFunction(asserted ? SETRTS : CLRRTS); }

private:
    bool configure(const ConnectParams &params, QString &errorText);
    bool setTimeouts(DWORD readMs, DWORD writeMs);
    // One read of what has come, waiting up to `waitMs` for the first byte.
    bool readSome(QByteArray &into, int most, int waitMs);
    bool lineFunction(DWORD function);
    void noteFailure();

    HANDLE port = INVALID_HANDLE_VALUE;
    bool gone = false;
    qint64 charUs = 0;
    DWORD readTimeout = MAXDWORD - 1, writeTimeout = MAXDWORD - 1;
};

namespace {

const DWORD kQueueBytes = 4096;

BYTE parityOf(int parity)
{
    switch (parity) {
    case kEvenParity: return EVENPARITY;
    case kOddParity: return ODDPARITY;
    default: return NOPARITY;
    }
}

// Baud rate and frame, the part of a DCB the line settings give.
void setFrame(DCB &dcb, const ConnectParams &params)
{
    dcb.BaudRate = DWORD(params.baudRate);
    dcb.ByteSize = BYTE(params.dataBits);
    dcb.Parity = parityOf(params.parity);
    dcb.fParity = dcb.Parity != NOPARITY;
    dcb.StopBits = params.stopBits == kTwoStop ? TWOSTOPBITS : ONESTOPBIT;
}

} // namespace

Link::Traits SerialLink::traits() const
{
    return serialLinkTraits();
}

bool SerialLink::open(const ConnectParams &params, QString &message)
{
    close();
    gone = false;
    const std::wstring path = comDevicePath(params.portName).toStdWString();
    failedOpen = OpenFailure::None;
    port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        message = Tr::tr("串口打开失败：") + windowsErrorText(error);
        // A COM port another program has open is refused as access denied.
        failedOpen = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? OpenFailure::Busy
                     : error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OpenFailure::Missing
                                                                                         : OpenFailure::Other;
        return false;
    }
    QString error;
    if (!configure(params, error)) {
        close();
        failedOpen = OpenFailure::Other;
        message = Tr::tr("串口打开失败：") + error;
        return false;
    }
    charUs = characterUs(params);
    qDebug().noquote() << Tr::tr("串口低延迟模式： 不支持");
    // Nothing that came in before this open belongs to what we will send.
    clear();
    return true;
}

// The line as the bootloader needs it, with DTR and RTS at rest and no flow
// control of any kind: XON and XOFF are data bytes of the protocol.
bool SerialLink::configure(const ConnectParams &params, QString &errorText)
{
    SetupComm(port, kQueueBytes, kQueueBytes);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) {
        errorText = windowsErrorText(GetLastError());
        return false;
    }
    setFrame(dcb, params);
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(port, &dcb)) {
        const DWORD refused = GetLastError();
        // The baud rate must take; the frame format is what the bootloader
        // needs, and a device that cannot carry parity (a pseudo-terminal
        // under Wine) is left to prove itself in the handshake.
        dcb.Parity = NOPARITY;
        dcb.fParity = FALSE;
        if (!SetCommState(port, &dcb)) {
            // The system's text alone does not say that the rate was refused.
            errorText = Tr::tr("波特率%1设置失败：").arg(params.baudRate) + windowsErrorText(refused);
            return false;
        }
    }
    return setTimeouts(0, 1000);
}

// Only the frame changes: the control lines keep what a line sequence left.
bool SerialLink::setLine(const ConnectParams &params, QString &errorText)
{
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!isOpen() || !GetCommState(port, &dcb)) {
        errorText = windowsErrorText(GetLastError());
        return false;
    }
    setFrame(dcb, params);
    if (!SetCommState(port, &dcb)) {
        errorText = Tr::tr("波特率%1设置失败：").arg(params.baudRate) + windowsErrorText(GetLastError());
        return false;
    }
    charUs = characterUs(params);
    return true;
}

bool SerialLink::setTimeouts(DWORD readMs, DWORD writeMs)
{
    if (readMs == readTimeout && writeMs == writeTimeout)
        return true;
    // MAXDWORD, MAXDWORD, n: a read returns at once with what has come, or
    // with the first bytes to arrive within n ms, or with none after n ms.
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = qMax<DWORD>(readMs, 1);
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = writeMs;
    if (!SetCommTimeouts(port, &t)) {
        noteFailure();
        return false;
    }
    readTimeout = readMs;
    writeTimeout = writeMs;
    return true;
}

// A port whose device went away (an adapter unplugged) fails every call
// with one of these; a timeout is no failure of the call.
void SerialLink::noteFailure()
{
    const DWORD code = GetLastError();
    gone = code == ERROR_BAD_COMMAND || code == ERROR_DEVICE_REMOVED || code == ERROR_GEN_FAILURE
        || code == ERROR_INVALID_HANDLE || code == ERROR_ACCESS_DENIED || code == ERROR_OPERATION_ABORTED
        || code == ERROR_DEV_NOT_EXIST || code == ERROR_NOT_READY || code == ERROR_BROKEN_PIPE;
}

bool SerialLink::write(const QByteArray &bytes, int timeoutMs, QString &errorText)
{
    gone = false; // lost() speaks of this exchange only
    if (!isOpen() || !setTimeouts(readTimeout, DWORD(qMax(timeoutMs, 1)))) {
        errorText = Tr::tr("指令发送超时");
        return false;
    }
    DWORD written = 0;
    if (!WriteFile(port, bytes.constData(), DWORD(bytes.size()), &written, nullptr)) {
        noteFailure();
        written = 0;
    }
    if (int(written) != bytes.size()) {
        errorText = Tr::tr("指令发送超时");
        return false;
    }
    return true;
}

bool SerialLink::readSome(QByteArray &into, int most, int waitMs)
{
    char buffer[4096];
    int wanted = qBound(1, most, int(sizeof buffer));
    if (waitMs <= 0) {
        // Not waiting: take only what the driver already holds. A read with
        // even the shortest timeout costs a timer tick (1 to 15.6 ms) when
        // nothing is there, before every exchange.
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(port, &errors, &status)) {
            noteFailure();
            return false;
        }
        if (status.cbInQue == 0)
            return true;
        wanted = qMin(wanted, int(status.cbInQue));
    } else if (!setTimeouts(DWORD(waitMs), writeTimeout)) {
        return false;
    }
    DWORD got = 0;
    if (!ReadFile(port, buffer, DWORD(wanted), &got, nullptr)) {
        noteFailure();
        return false;
    }
    into.append(buffer, int(got));
    return true;
}

QByteArray SerialLink::read(int expected, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray data;
    if (!isOpen())
        return data;
    do {
        // What has come is taken without a wait; only then is the wait set,
        // in steps of 10 ms, so most reads reuse the timeouts already set.
        if (!readSome(data, qMax(1, expected - data.size()), 0))
            break;
        if (expected > 0 && data.size() >= expected)
            break;
        const qint64 left = qMax<qint64>(0, deadlineMs - clock.elapsed());
        if (!readSome(data, qMax(1, expected - data.size()), int((left + 9) / 10 * 10)))
            break;
    } while (data.size() < expected && clock.elapsed() < deadlineMs);
    // A starved process may wake past its deadline with the reply waiting
    // in the system's buffer: that reply came in time.
    if (data.size() < expected && !gone)
        readSome(data, expected - data.size(), 0);
    return data;
}

QByteArray SerialLink::drain(int quietMs)
{
    QByteArray dropped;
    if (!isOpen())
        return dropped;
    for (;;) {
        const int before = dropped.size();
        if (!readSome(dropped, 4096, quietMs) || dropped.size() == before)
            break;
    }
    return dropped;
}

void SerialLink::clear()
{
    if (isOpen())
        PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
}

void SerialLink::close()
{
    if (port != INVALID_HANDLE_VALUE)
        CloseHandle(port);
    port = INVALID_HANDLE_VALUE;
    readTimeout = writeTimeout = MAXDWORD - 1;
}

// A port without modem lines (some virtual ports) refuses the function.
bool SerialLink::lineFunction(DWORD function)
{
    return isOpen() && EscapeCommFunction(port, function);
}

std::unique_ptr<Link> makeSerialLink()
{
    return std::make_unique<SerialLink>();
}
