/*
 * Keeps one bootloader connection and runs jobs over it. A successful connect fills the chip
 * object, link parameters, identification and model. The job methods then go through onChip(),
 * which hands the chip and a fresh set of hooks to a free function that does the work. The hooks
 * turn job output into signals and carry the stop flag. The terminal takes the port for itself
 * instead, and drops the chip when it ends.
 */
#include "device/jobs/DeviceControler.h"
#include "base/Tr.h"

#include "device/protocol/Bootloader.h"
#include "device/jobs/Jobs.h"
#include "device/link/ControlLines.h"
#include "device/link/Link.h"
#include "device/link/LinkKinds.h"

#include <QtDebug>

DeviceControler::DeviceControler(QObject *parent) : QObject(parent) {}

DeviceControler::~DeviceControler() = default;

// A stored rate of 0 means there is no earlier rate to differ from, so the answer is then false.
bool DeviceControler::baudChangedOnSamePort(const ConnectParams &next) const
{
    return params.baudRate != 0 && next.baudRate != params.baudRate && next.portName == params.portName;
}

bool DeviceControler::linkOpen() const
{
    return chip && chip->link().isOpen();
}

// The callbacks capture this object and `stop` points at its flag, so the hooks must not outlive
// the controller. The stop flag is read live, while the line override and the serial gate are
// those set when the job starts.
JobHooks DeviceControler::hooks()
{
    JobHooks h;
    h.say = [this](const QString &line) { emit sigMessage(true, line); };
    h.progress = [this](int percent, qint64 done, qint64 total) {
        emit sigUpdateProgress(percent);
        emit sigProgressBytes(done, total);
    };
    h.stop = &jobStopAsked;
    h.lines = lineOverride;
    h.beforeSerial = beforeSerial;
    return h;
}

JobResult DeviceControler::connectDevice(const ConnectRequest &request)
{
    // The port of an earlier connect is let go before it is opened again.
    disconnectDevice();
    chipIdentity = ChipIdentity();
    model.clear();
    JobHooks connectHooks = hooks();
    if (request.quiet)
        connectHooks.say = [](const QString &line) { qDebug().noquote() << line; };
    const JobResult result = connectChip(request, connectHooks, chip);
    if (!result.ok)
        return result;
    // Replaced only on success: baudChangedOnSamePort() compares with the rate of the last connect
    // that worked. A USB connect leaves byteTimeout as it was.
    params = request.link;
    chipIdentity = result.identity;
    model = request.model;
    if (params.link != LinkKind::Usb)
        byteTimeout = singleByteTimeoutMs(params.baudRate);
    connected = true;
    return result;
}

bool DeviceControler::disconnectDevice()
{
    if (chip) {
        // A chip left inside a failed command is not let go that way.
        chip->settle();
        // Closing comes after settle(), which may still need the link. The chip object itself
        // stays, so linkOpen() has to ask the link and not just test the pointer.
        chip->link().close();
    }
    connected = false;
    return true;
}

bool DeviceControler::programStarted() const
{
    return chip && chip->programStarted();
}

bool DeviceControler::checkDevice()
{
    // Tested before any traffic: a running program does not answer as a bootloader, and taking
    // that for a lost device would close the port a terminal may want.
    if (!connected || programStarted())
        return true;
    if (chip && chip->answers())
        return true;
    disconnectDevice();
    return false;
}

template <class Job>
JobResult DeviceControler::onChip(Job job)
{
    if (!chip) {
        JobResult result;
        result.message = Tr::tr("设备未连接，请先连接设备");
        return result;
    }
    // The temporary hooks live until the job returns, which is long enough because the job runs to
    // its end inside this call.
    return job(*chip, hooks());
}

JobResult DeviceControler::download(const DownloadRequest &request)
{
    return onChip([&](Bootloader &c, const JobHooks &h) { return downloadImage(c, request, h); });
}

JobResult DeviceControler::verifyImage(const DownloadRequest &request)
{
    // The `::` is needed: the member of the same name hides the free function.
    return onChip([&](Bootloader &c, const JobHooks &h) { return ::verifyImage(c, request, h); });
}

JobResult DeviceControler::readMemoryRange(const ReadRequest &request)
{
    return onChip([&](Bootloader &c, const JobHooks &h) { return readRange(c, request, h); });
}

JobResult DeviceControler::eraseRange(const EraseRequest &request)
{
    return onChip([&](Bootloader &c, const JobHooks &h) { return ::eraseRange(c, request, h); });
}

JobResult DeviceControler::runProgram(const GoRequest &request)
{
    return onChip([&](Bootloader &c, const JobHooks &h) { return ::runProgram(c, request, h); });
}

JobResult DeviceControler::loadOptionBytes()
{
    return onChip([&](Bootloader &c, const JobHooks &h) { return ::loadOptionBytes(c, h); });
}

JobResult DeviceControler::saveOptionBytes(const OptionWriteRequest &request)
{
    return onChip([&](Bootloader &c, const JobHooks &h) { return ::saveOptionBytes(c, request, params, h); });
}

JobResult DeviceControler::runTerminal(const TerminalRequest &request)
{
    JobResult result;
    std::unique_ptr<Link> fresh;
    Link *link = nullptr;
    QString error;
    if (request.line.link == LinkKind::Usb) {
        result.message = Tr::tr("USB连接没有串口终端");
        return result;
    }
    // After a Go the open link is reused on the same port, so it is not closed and opened again
    // while the program is already sending. Any other case starts from a closed port.
    if (request.afterRun && chip && chip->link().isOpen() && params.portName == request.line.portName) {
        link = &chip->link();
        if (!link->setLine(request.line, error)) {
            result.message = Tr::tr("串口终端打开失败：") + error;
            link->close();
            return result;
        }
    } else {
        disconnectDevice();
        fresh = makeLink(request.line);
        if (!fresh->open(request.line, result.message))
            return result;
        link = fresh.get();
        ControlLines *lines = lineOverride ? lineOverride : link->controlLines();
        QString failedLine;
        if (!request.exitSequence.isEmpty() && (!lines || !runLineSequence(request.exitSequence, *lines, failedLine))) {
            result.message = Tr::tr("串口终端打开失败：此串口不能设置%1").arg(lines ? failedLine : QStringLiteral("DTR/RTS"));
            link->close();
            return result;
        }
    }
    connected = false; // the bootloader has left the port to the terminal
    terminalChannel.open();
    if (!fresh && chip) {
        // Program output the chip object already holds goes into the channel before the terminal
        // loop reads more, so the bytes keep their order.
        const QByteArray first = chip->takeProgramOutput();
        if (!first.isEmpty())
            terminalChannel.putReceived(first);
    }
    emit sigMessage(true, Tr::tr("串口终端已打开：%1，%2波特").arg(request.line.portName).arg(request.line.baudRate));
    result = ::runTerminal(*link, terminalChannel, hooks());
    terminalChannel.close();
    // On the reuse path `link` belongs to the chip, so it is closed before the chip is destroyed.
    link->close();
    chip.reset();
    chipIdentity = ChipIdentity();
    model.clear();
    return result;
}
