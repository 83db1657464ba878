#include "device/jobs/DeviceControler.h"
#include "base/Tr.h"

#include "device/protocol/Bootloader.h"
#include "device/jobs/Jobs.h"

DeviceControler::DeviceControler(QObject *parent) : QObject(parent) {}

DeviceControler::~DeviceControler() = default;

bool DeviceControler::baudChangedOnSamePort(const ConnectParams &next) const
{
    return params.baudRate != 0 && next.baudRate != params.baudRate && next.portName == params.portName;
}

bool DeviceControler::linkOpen() const
{
    return chip && chip->link().isOpen();
}

JobHooks DeviceControler::hooks()
{
    JobHooks h;
    h.say = [this](const QString &line) { emit sigMessage(true, line); };
    h.progress = [this](int percent) { emit sigUpdateProgress(percent); };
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
    const JobResult result = connectChip(request, hooks(), chip);
    if (!result.ok)
        return result;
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
    if (chip)
        chip->link().close();
    connected = false;
    return true;
}

bool DeviceControler::checkDevice()
{
    if (!connected)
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
    return job(*chip, hooks());
}

JobResult DeviceControler::download(const DownloadRequest &request)
{
    return onChip([&](Bootloader &c, const JobHooks &h) { return downloadImage(c, request, h); });
}

JobResult DeviceControler::verifyImage(const DownloadRequest &request)
{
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
