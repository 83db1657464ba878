/*
 * Carries a remote serial port over TCP, either as raw bytes or inside telnet with RFC 2217
 * commands for the line settings. open parses the port name, connects and, for telnet, waits until
 * the server has answered the settings. After that, incoming bytes pass through takeIncoming,
 * which separates data from telnet commands and replies to them. Data that arrives while settings
 * are being answered waits in pending, and read hands it out first. A dropped connection is
 * remembered in gone, which ends a read early.
 */
#include "device/link/NetworkLink.h"
#include "base/Tr.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QtDebug>

namespace {

const int kConnectMs = 5000;
// The server's answers to the line settings.
const int kSettingsMs = 3000;
const char kSocketScheme[] = "socket";
const char kTelnetScheme[] = "rfc2217";

// RFC 2217 sends the baud rate with its most significant byte first: 115200 is 0x0001C200 and
// becomes 00 01 C2 00.
QByteArray bigEndian32(quint32 value)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(value >> (24 - 8 * i));
    return out;
}

} // namespace

// Looks only at the prefix, so a malformed address is still claimed here and gets the network
// error text from parseNetworkPort instead of being tried as a local port.
bool isNetworkPort(const QString &port)
{
    return port.startsWith(QLatin1String(kSocketScheme) + QLatin1String("://"), Qt::CaseInsensitive)
           || port.startsWith(QLatin1String(kTelnetScheme) + QLatin1String("://"), Qt::CaseInsensitive);
}

// host and tcpPort are written only on success, but telnet is set in either case.
bool parseNetworkPort(const QString &port, QString &host, quint16 &tcpPort, bool &telnet, QString &reason)
{
    const QUrl url(port, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    telnet = scheme == QLatin1String(kTelnetScheme);
    if (!url.isValid() || (!telnet && scheme != QLatin1String(kSocketScheme))) {
        reason = Tr::tr("%1：不是socket://主机:端口或rfc2217://主机:端口").arg(port);
        return false;
    }
    // Nothing after the port: a path or query would be silently ignored.
    if (url.host().isEmpty() || url.port() < 1 || url.port() > 65535 || !url.path().isEmpty()
        || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        // A missing port ends here too, because QUrl gives -1 for it.
        reason = Tr::tr("%1：只能包含主机和TCP端口（1到65535），例如%2://192.168.1.20:4000")
                     .arg(port, scheme);
        return false;
    }
    host = url.host();
    tcpPort = quint16(url.port());
    return true;
}

Link::Traits NetworkLink::traits() const
{
    Traits t;
    t.autoBaud = true; // a serial chip at the far end measures the 0x7F as ever
    t.latencyMs = 50;
    return t;
}

bool NetworkLink::open(const ConnectParams &params, QString &message)
{
    QString host, reason;
    quint16 tcpPort = 0;
    // Clears what an earlier connection left: a stale gone would end each read at once, and a
    // refusal kept in the codec would fail the new settings.
    gone = false;
    pending.clear();
    codec = TelnetCodec();
    if (!parseNetworkPort(params.portName, host, tcpPort, telnet, reason)) {
        message = Tr::tr("串口打开失败：") + reason;
        return false;
    }
    socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(host, tcpPort);
    if (!socket->waitForConnected(kConnectMs)) {
        message = Tr::tr("串口打开失败：") + socket->errorString();
        socket.reset();
        return false;
    }
    // Turns off the delay TCP uses to gather small writes, since short commands wait for a reply.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    charUs = characterUs(params);
    if (telnet && !setComPort(params, true, reason)) {
        message = Tr::tr("串口打开失败：") + reason;
        close();
        return false;
    }
    return true;
}

// Baud rate, frame and no flow control, each confirmed by the server; then
// the lines at rest, DTR first (as on a local port).
bool NetworkLink::setLine(const ConnectParams &params, QString &reason)
{
    // A raw socket has no way to carry settings, so only the character time follows them.
    if (!telnet) {
        charUs = characterUs(params);
        return true;
    }
    return setComPort(params, false, reason);
}

bool NetworkLink::setComPort(const ConnectParams &params, bool opening, QString &reason)
{
    // RFC 2217 counts odd as 2 and even as 3, the reverse of LineParity, so passing the enum value
    // through would swap them.
    const unsigned char parity = params.parity == kNoParity    ? 1
                                 : params.parity == kOddParity ? 2
                                 : params.parity == kEvenParity ? 3
                                                                             : 1;
    QByteArray out = opening ? TelnetCodec::greeting() : QByteArray();
    out += TelnetCodec::comPortCommand(TelnetCodec::kSetBaudRate, bigEndian32(quint32(params.baudRate)));
    out += TelnetCodec::comPortCommand(TelnetCodec::kSetDataSize, QByteArray(1, char(params.dataBits)));
    out += TelnetCodec::comPortCommand(TelnetCodec::kSetParity, QByteArray(1, char(parity)));
    out += TelnetCodec::comPortCommand(TelnetCodec::kSetStopSize,
                                       QByteArray(1, char(params.stopBits == kTwoStop ? 2 : 1)));
    out += TelnetCodec::comPortCommand(TelnetCodec::kSetControl, QByteArray(1, char(TelnetCodec::kNoFlowControl)));
    // All five settings go out in one send; their answers are counted afterwards.
    if (!sendRaw(out, kSettingsMs)) {
        reason = socket->errorString();
        return false;
    }
    // Each setting is answered with its command + 100 and the value taken.
    QElapsedTimer clock;
    clock.start();
    bool baudTaken = false;
    int answered = 0;
    // Five answers for five commands, with one time limit for them all together. A refusal of the
    // whole option ends the wait early.
    while (answered < 5 && !codec.comPortRefused() && clock.elapsed() < kSettingsMs) {
        if (!waitForData(int(kSettingsMs - clock.elapsed())))
            break;
        QList<TelnetCodec::Answer> answers;
        // Program data can be mixed with the answers; keeping it means a setLine on a running
        // terminal loses none of it.
        pending.append(takeIncoming(&answers));
        for (const TelnetCodec::Answer &a : answers) {
            // Notices about line or modem state are not answers to these commands and must not
            // count towards the five.
            if (a.command < 100 + TelnetCodec::kSetBaudRate || a.command > 100 + TelnetCodec::kSetControl)
                continue;
            ++answered;
            // Only the baud rate has its value compared; for the other settings an answer is
            // enough. A server that answers 9600 to a request for 115200 is turned down below.
            if (a.command == 100 + TelnetCodec::kSetBaudRate)
                baudTaken = a.value == bigEndian32(quint32(params.baudRate));
        }
    }
    if (codec.comPortRefused() || answered < 5) {
        reason = Tr::tr("%1不支持RFC 2217（线路设置没有应答）").arg(params.portName);
        return false;
    }
    if (!baudTaken) {
        reason = Tr::tr("服务器不接受波特率%1").arg(params.baudRate);
        return false;
    }
    // Set only after the server has agreed, so a failed setLine keeps the timing of the old
    // settings.
    charUs = characterUs(params);
    if (!opening)
        return true; // what came meanwhile is the far end's, and the lines stay
    // Nothing that came before this open belongs to what we will send.
    pending.clear();
    // RTS goes out only if DTR was sent.
    return control(TelnetCodec::kDtrOff) && control(TelnetCodec::kRtsOff);
}

bool NetworkLink::isOpen() const
{
    // Also false before the first open and after close, when there is no socket.
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

bool NetworkLink::sendRaw(const QByteArray &bytes, int timeoutMs)
{
    // write only queues the bytes; the loop waits until the socket has passed them all on. The
    // timeout applies to each wait, so a slow send that makes progress may take longer in total.
    socket->write(bytes);
    while (socket->bytesToWrite() > 0) {
        if (!socket->waitForBytesWritten(timeoutMs))
            return false;
    }
    return true;
}

bool NetworkLink::write(const QByteArray &bytes, int timeoutMs, QString &errorText)
{
    // In telnet a data byte of 0xFF would be read as the start of a command, so the bytes are
    // escaped first.
    if (!isOpen() || !sendRaw(telnet ? TelnetCodec::escape(bytes) : bytes, timeoutMs)) {
        // A timeout on a live connection leaves gone false; only a dropped one sets it.
        gone = !isOpen();
        errorText = Tr::tr("指令发送超时");
        return false;
    }
    return true;
}

QByteArray NetworkLink::takeIncoming(QList<TelnetCodec::Answer> *answers)
{
    const QByteArray raw = socket->readAll();
    if (!telnet)
        return raw;
    // feed must run first, as it produces the replies and answers taken next. The data can be
    // empty although bytes came, when they were all telnet commands.
    const QByteArray data = codec.feed(raw);
    const QByteArray replies = codec.takeReplies();
    if (!replies.isEmpty())
        socket->write(replies);
    // The server's notices (line and modem state) need nothing from us.
    const QList<TelnetCodec::Answer> taken = codec.takeAnswers();
    if (answers)
        answers->append(taken);
    return data;
}

bool NetworkLink::waitForData(int ms)
{
    // waitForReadyRead waits for new bytes, so those already buffered must be noticed first.
    if (socket->bytesAvailable() > 0)
        return true;
    // Callers subtract elapsed time and can fall below zero, which Qt would take as a wait without
    // end.
    if (socket->waitForReadyRead(qMax(ms, 0)))
        return true;
    if (socket->state() != QAbstractSocket::ConnectedState)
        gone = true;
    return false;
}

QByteArray NetworkLink::read(int expected, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    // Older bytes come first to keep the stream in order. They are handed out whole, so the result
    // can be longer than expected.
    QByteArray data = pending;
    pending.clear();
    while (data.size() < expected && clock.elapsed() < deadlineMs && !gone) {
        // An arrival may hold only telnet commands, so the loop goes by the size of the data and
        // not by the number of waits.
        if (waitForData(int(deadlineMs - clock.elapsed())))
            data.append(takeIncoming());
    }
    // Past the deadline, what the system already holds still counts.
    if (data.size() < expected && !gone && waitForData(0))
        data.append(takeIncoming());
    return data;
}

QByteArray NetworkLink::drain(int quietMs)
{
    if (!isOpen())
        return pending;
    QByteArray dropped = pending + takeIncoming();
    pending.clear();
    // Each arrival restarts the quiet time: with 100 ms and bytes at 0, 80 and 160 ms, it ends at
    // about 260 ms.
    while (quietMs > 0 && waitForData(quietMs))
        dropped.append(takeIncoming());
    return dropped;
}

void NetworkLink::clear()
{
    pending.clear();
    // Goes through takeIncoming even though the data is dropped, so telnet commands among it are
    // still handled and replied to.
    if (isOpen())
        takeIncoming();
}

void NetworkLink::close()
{
    if (socket) {
        // abort closes at once and discards unsent bytes, so closing does not wait for the far
        // end.
        socket->abort();
        socket.reset();
    }
}

bool NetworkLink::control(unsigned char value)
{
    // Waits only until the command is sent. The server's answer comes later and is filtered from
    // the data by takeIncoming.
    return isOpen() && sendRaw(TelnetCodec::comPortCommand(TelnetCodec::kSetControl, QByteArray(1, char(value))),
                               kSettingsMs);
}

bool NetworkLink::setDtr(bool asserted)
{
    // On a raw socket this fails without sending, because there is no command channel for the
    // lines.
    return telnet && control(asserted ? TelnetCodec::kDtrOn : TelnetCodec::kDtrOff);
}

bool NetworkLink::setRts(bool asserted)
{
    return telnet && control(asserted ? TelnetCodec::kRtsOn : TelnetCodec::kRtsOff);
}
