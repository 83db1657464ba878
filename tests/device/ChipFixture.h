#pragma once

#include "device/jobs/DownloadPlan.h"
#include "device/protocol/Bootloader.h"
#include "threads/DeviceControler.h"
#include "../common/VirtualTimeLink.h"
#include "sim/PtyAdapter.h"
#include "sim/usbstub/UsbStub.h"

#include <QSignalSpy>
#include <memory>

// A controller wired to a virtual chip: over a pseudo-terminal opened by
// QSerialPort, or over USB through the libusb stand-in. The controller's
// operations run on the test's thread, which owns the serial port.
class ChipFixture {
public:
    static VirtualChip::Config chipConfig(const QString &model)
    {
        VirtualChip::Config c;
        c.model = model.toStdString();
        return c;
    }

    explicit ChipFixture(const QString &model, PtyAdapter::Options options = {},
                         VirtualChip::Config config = {})
        : adapter(withModel(config, model), options),
          messages(&controller, &DeviceControler::sigMessage)
    {
        adapter.start();
        connectRequest.model = model;
        setBaud(115200);
    }

    // The same chip in this process on a clock of its own: waits take no
    // real time (see VirtualTimeLink.h).
    struct VirtualTime {
        explicit VirtualTime(int64_t latencyUs = 0) : latencyUs(latencyUs) {}
        int64_t latencyUs; // every reply held this long, as by an adapter's latency timer
    };
    ChipFixture(VirtualTime time, const QString &model, VirtualChip::Config config = {})
        : adapter(withModel(config, model), {}),
          messages(&controller, &DeviceControler::sigMessage),
          virtualWire(std::make_unique<VirtualTimeWire>(withModel(config, model)))
    {
        virtualWire->latencyUs = time.latencyUs;
        VirtualTimeWire *wire = virtualWire.get();
        controller.setLinkMaker([wire](const ConnectParams &) { return std::make_unique<VirtualTimeLink>(*wire); });
        connectRequest.model = model;
        connectRequest.link.portName = QStringLiteral("virtual");
        connectRequest.link.baudRate = 115200;
    }

    // The same chip over USB: the stand-in is configured afresh with this model.
    static std::unique_ptr<ChipFixture> usb(const QString &model = QStringLiteral("VM32D400"),
                                            usbstub::Settings settings = {})
    {
        settings.chip.model = model.toStdString();
        settings.chip.traceLimit = 100000;
        usbstub::configure(settings);
        auto f = std::make_unique<ChipFixture>(model);
        f->overUsb = true;
        ConnectParams &p = f->connectRequest.link;
        p = ConnectParams();
        p.link = LinkKind::Usb;
        p.usbVendorId = settings.vendorId;
        p.usbProductId = settings.productId;
        return f;
    }

    void setBaud(int baud)
    {
        connectRequest.link.portName = QString::fromStdString(adapter.portPath());
        connectRequest.link.baudRate = baud;
    }

    // The download the next download() runs.
    void setProgram(const QString &path, quint32 start, bool skipErase, bool verify, bool run)
    {
        downloadRequest = DownloadRequest();
        downloadRequest.path = path;
        downloadRequest.start = start;
        downloadRequest.skipErase = skipErase;
        downloadRequest.verify = verify;
        downloadRequest.run = run;
    }

    bool download(QString &result)
    {
        const JobResult r = controller.download(downloadRequest);
        result = r.message;
        return r.ok;
    }

    // The connect, for the work thread.
    JobRequest jobRequest() const { return connectRequest; }

    bool connect()
    {
        lastResult = controller.connectDevice(connectRequest);
        lastMessage = lastResult.message;
        return lastResult.ok;
    }

    // The commands of the connected chip.
    Bootloader &boot() { return *controller.bootloader(); }

    // The pages of a range, as the erase job plans them.
    bool erase(quint32 start, quint32 size, QString &error)
    {
        const ErasePlan plan = erasePlanOf(start, size, boot().flashSize());
        return boot().erasePages(plan.pages, plan.massErase, error);
    }

    template <class F>
    static auto usbChip(F f) -> decltype(f(std::declval<VirtualChip &>()))
    {
        decltype(f(std::declval<VirtualChip &>())) result{};
        usbstub::withChip([&](VirtualChip &c) { result = f(c); });
        return result;
    }

    // Runs f on the chip at the other end of the current link.
    template <class F>
    auto chip(F f)
    {
        if (virtualWire) {
            std::lock_guard<std::recursive_mutex> lock(virtualWire->lock);
            return f(virtualWire->chip);
        }
        return overUsb ? usbChip(f) : adapter.withChip(f);
    }

    // The frames the chip saw, as hex, from the given index on.
    QStringList frames(size_t from = 0)
    {
        QStringList out;
        chip([&](VirtualChip &c) {
            for (size_t i = from; i < c.trace().size(); ++i)
                out << QByteArray(reinterpret_cast<const char *>(c.trace()[i].bytes.data()),
                                  int(c.trace()[i].bytes.size()))
                           .toHex();
            return 0;
        });
        return out;
    }

    // `size` bytes of the chip's flash from `offset` on.
    QByteArray flashAt(int offset, int size)
    {
        return chip([&](VirtualChip &c) {
            return QByteArray(reinterpret_cast<const char *>(c.flash().data()) + offset, size);
        });
    }

    size_t frameCount()
    {
        return chip([](VirtualChip &c) { return c.trace().size(); });
    }

    QStringList messageTexts() const
    {
        QStringList out;
        for (const QList<QVariant> &m : messages)
            out << m.at(1).toString();
        return out;
    }

    PtyAdapter adapter;
    bool overUsb = false;
    ConnectRequest connectRequest; // what connect() asks for
    DownloadRequest downloadRequest;
    DeviceControler controller;
    QSignalSpy messages;
    QString lastMessage;
    JobResult lastResult; // the latest connect()'s
    std::unique_ptr<VirtualTimeWire> virtualWire; // in virtual time only

private:
    // The tests read the frames the chip saw.
    static VirtualChip::Config withModel(VirtualChip::Config c, const QString &model)
    {
        c.model = model.toStdString();
        c.traceLimit = 100000;
        return c;
    }

};
