#include "device/link/UsbDevices.h"
#include "base/Tr.h"
#include "device/protocol/ChipCatalogue.h"

#include <QPair>
#include <QRegularExpression>
#include <QStringList>

#include <libusb.h>

namespace {

const QLatin1String kPrefix("usb:");

QString busPath(libusb_device *device)
{
    uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device, ports, int(sizeof ports));
    QStringList chain;
    for (int p = 0; p < depth; ++p)
        chain << QString::number(ports[p]);
    return QStringLiteral("usb:%1-%2").arg(libusb_get_bus_number(device)).arg(chain.join(QLatin1Char('.')));
}

QString serialNumberOf(libusb_device_handle *handle, uint8_t index)
{
    if (index == 0)
        return {};
    unsigned char text[128] = {};
    const int length = libusb_get_string_descriptor_ascii(handle, index, text, int(sizeof text));
    return length > 0 ? QString::fromLatin1(reinterpret_cast<const char *>(text), length).trimmed() : QString();
}

// "usb:1-4.2" names a place on the bus; anything else after "usb:" is a serial number.
bool namesPlace(const QString &port)
{
    static const QRegularExpression place(QStringLiteral("^usb:\\d+-\\d+(\\.\\d+)*$"));
    return place.match(port).hasMatch();
}

QList<QPair<quint16, quint16>> catalogueIds()
{
    QList<QPair<quint16, quint16>> ids;
    for (const ChipModel &model : chipCatalogue()) {
        if (model.offersUsb)
            ids << qMakePair(quint16(model.usbVendorId), quint16(model.usbProductId));
    }
    return ids;
}

// One device on the bus, opened only when asked: opening is a request to
// the device, and a user without the udev rule may not.
class Candidate {
public:
    Candidate(libusb_device *device, const libusb_device_descriptor &desc) : device(device), desc(desc)
    {
        found.path = busPath(device);
        found.address = libusb_get_device_address(device);
        found.vendorId = desc.idVendor;
        found.productId = desc.idProduct;
    }
    ~Candidate()
    {
        if (handle)
            libusb_close(handle);
    }
    libusb_device_handle *open()
    {
        if (!handle && !openFailed)
            openFailed = libusb_open(device, &handle) != 0;
        return handle;
    }
    const UsbDevice &withSerialNumber()
    {
        if (open() && !serialRead) {
            found.serialNumber = serialNumberOf(handle, desc.iSerialNumber);
            serialRead = true;
        }
        return found;
    }
    bool picked(const QString &port)
    {
        return namesPlace(port) ? port == found.path : port == kPrefix + withSerialNumber().serialNumber;
    }
    libusb_device_handle *take()
    {
        libusb_device_handle *h = open();
        handle = nullptr;
        return h;
    }
    UsbDevice found;

private:
    libusb_device *device;
    libusb_device_descriptor desc;
    libusb_device_handle *handle = nullptr;
    bool openFailed = false;
    bool serialRead = false;
};

// Walks the devices with these identifiers until `visit` returns true.
template <typename Visit>
void walk(libusb_context *context, const QList<QPair<quint16, quint16>> &ids, Visit visit)
{
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0 || !ids.contains(qMakePair(desc.idVendor, desc.idProduct)))
            continue;
        Candidate candidate(list[i], desc);
        if (visit(candidate))
            break;
    }
    if (count >= 0)
        libusb_free_device_list(list, 1);
}

} // namespace

bool isUsbPort(const QString &port)
{
    return port.startsWith(kPrefix) && port.size() > kPrefix.size();
}

QList<UsbDevice> findUsbDevices(libusb_context *context, const QList<QPair<quint16, quint16>> &ids)
{
    QList<UsbDevice> found;
    walk(context, ids, [&](Candidate &candidate) {
        found << candidate.withSerialNumber();
        return false;
    });
    return found;
}

libusb_device_handle *openUsbDevice(quint16 vendorId, quint16 productId, const QString &port, QString &message)
{
    if (!isUsbPort(port)) {
        libusb_device_handle *handle = libusb_open_device_with_vid_pid(nullptr, vendorId, productId);
        if (!handle)
            message = Tr::tr("USB连接失败");
        return handle;
    }
    libusb_device_handle *chosen = nullptr;
    bool seen = false;
    QStringList others;
    walk(nullptr, {qMakePair(vendorId, productId)}, [&](Candidate &candidate) {
        if (!candidate.picked(port)) {
            others << candidate.found.path;
            return false;
        }
        seen = true;
        chosen = candidate.take();
        return true;
    });
    if (seen && !chosen)
        message = Tr::tr("USB连接失败"); // there, but not ours to open
    else if (!chosen && others.isEmpty())
        message = Tr::tr("USB连接失败：%1不在总线上").arg(port);
    else if (!chosen)
        message = Tr::tr("USB连接失败：%1不在总线上（现有%2）").arg(port, others.join(QStringLiteral(", ")));
    return chosen;
}

QString usbPortIdentity(const QString &port)
{
    libusb_context *context = nullptr;
    if (libusb_init(&context) != 0)
        return {};
    QString identity;
    walk(context, catalogueIds(), [&](Candidate &candidate) {
        if (!candidate.picked(port))
            return false;
        identity = QStringLiteral("%1@%2").arg(candidate.found.path).arg(candidate.found.address);
        return true;
    });
    libusb_exit(context);
    return identity;
}
