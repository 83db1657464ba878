#include "device/link/SystemPorts.h"
#include "device/link/NetworkLink.h"
#include "device/link/WindowsPortNames.h"
#include "device/link/UsbDevices.h"

#include <QFileInfo>
#include <QMap>

#include <windows.h>
// After windows.h: these need its types.
#include <devguid.h>
#include <setupapi.h>

#include <vector>

namespace {

QString registryText(HKEY key, const wchar_t *value)
{
    wchar_t text[256] = {};
    DWORD size = sizeof text - sizeof(wchar_t), type = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE *>(text), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return {};
    return QString::fromWCharArray(text).trimmed();
}

QString deviceProperty(HDEVINFO set, SP_DEVINFO_DATA &device, DWORD property)
{
    wchar_t text[512] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, reinterpret_cast<BYTE *>(text),
                                           sizeof text - sizeof(wchar_t), nullptr))
        return {};
    return QString::fromWCharArray(text).trimmed();
}

// The ports class, as Device Manager lists it: a name, a description and,
// for a USB adapter, its identifiers and serial number.
QMap<QString, PortEntry> portsClassPorts()
{
    QMap<QString, PortEntry> ports;
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return ports;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const QString name = comPortName(registryText(key, L"PortName"));
        RegCloseKey(key);
        if (name.isEmpty())
            continue; // a printer port
        PortEntry p;
        p.path = p.name = name;
        p.description = deviceProperty(set, device, SPDRP_DEVICEDESC);
        p.manufacturer = deviceProperty(set, device, SPDRP_MFG);
        wchar_t instance[512] = {};
        if (SetupDiGetDeviceInstanceIdW(set, &device, instance, 511, nullptr)) {
            const UsbIdentity usb = usbIdentityOf(QString::fromWCharArray(instance));
            p.vendorId = usb.vendorId;
            p.productId = usb.productId;
            p.serialNumber = usb.serialNumber;
        }
        ports.insert(name, p);
    }
    SetupDiDestroyDeviceInfoList(set);
    return ports;
}

// Every COM name the system's device map gives (HARDWARE\DEVICEMAP\SERIALCOMM).
QStringList serialCommPorts()
{
    QStringList names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t value[256] = {}, data[64] = {};
        DWORD valueSize = 255, dataSize = sizeof data - sizeof(wchar_t), type = 0;
        if (RegEnumValueW(key, i, value, &valueSize, nullptr, &type, reinterpret_cast<BYTE *>(data), &dataSize)
            != ERROR_SUCCESS)
            break;
        if (type == REG_SZ)
            names << QString::fromWCharArray(data);
    }
    RegCloseKey(key);
    return comPortsAmong(names);
}

// Every COM name among the DOS devices: what a port without a driver entry
// (Wine's dosdevices links, some virtual ports) has.
QStringList dosDevicePorts()
{
    std::vector<wchar_t> buffer(65536);
    DWORD length = QueryDosDeviceW(nullptr, buffer.data(), DWORD(buffer.size()));
    QStringList names;
    for (DWORD at = 0; at < length && buffer[at];) {
        const QString name = QString::fromWCharArray(&buffer[at]);
        names << name;
        at += DWORD(name.size()) + 1;
    }
    return comPortsAmong(names);
}

QString dosTarget(const QString &com)
{
    wchar_t target[1024] = {};
    const std::wstring name = com.toStdWString();
    return QueryDosDeviceW(name.c_str(), target, 1023) ? QString::fromWCharArray(target) : QString();
}

} // namespace

QList<PortEntry> systemPorts()
{
    QMap<QString, PortEntry> ports = portsClassPorts();
    // The device map and the DOS names add what the ports class leaves out.
    for (const QStringList &more : {serialCommPorts(), dosDevicePorts()}) {
        for (const QString &name : more) {
            if (ports.contains(name))
                continue;
            PortEntry p;
            p.path = p.name = name;
            ports.insert(name, p);
        }
    }
    QList<PortEntry> sorted;
    for (const QString &name : comPortsAmong(ports.keys()))
        sorted << ports.value(name);
    return sorted;
}

QStringList systemPortsStamp()
{
    QStringList stamp = serialCommPorts() + dosDevicePorts();
    stamp.sort();
    return stamp;
}

// A COM port's path is its name as the system writes it ("com5" is COM5);
// the link opens it through comDevicePath.
QString portPath(const QString &port)
{
    const QString com = comPortName(port);
    return com.isEmpty() ? port : com;
}

QString portIdentity(const QString &port)
{
    if (isNetworkPort(port))
        return port;
    if (isUsbPort(port))
        return usbPortIdentity(port);
    const QString com = comPortName(port.startsWith(QLatin1String("\\\\.\\")) ? port.mid(4) : port);
    if (com.isEmpty())
        return {};
    const QString target = dosTarget(com);
    return target.isEmpty() ? QString() : com + QLatin1Char(':') + target;
}

bool mayBeSerialPort(const QString &port)
{
    if (!comPortName(port).isEmpty() || port.startsWith(QLatin1String("\\\\.\\")))
        return true;
    // A file or a folder by that name is plainly no port.
    return !QFileInfo::exists(port);
}
