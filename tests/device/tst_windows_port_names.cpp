/*
 * Checks three plain functions that turn text from Windows into port facts, so no port or Windows
 * call is needed. comPortName() and comDevicePath() handle one typed name, comPortsAmong() filters
 * and orders a list of names, and usbIdentityOf() takes vendor, product and serial number out of a
 * device instance path.
 */
#include "device/link/WindowsPortNames.h"

#include <QtTest>

// How the Windows link reads the system's names for its ports, checked here
// since the rules are plain text.
class TestWindowsPortNames : public QObject {
    Q_OBJECT
private slots:
    void comNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("com");
        QTest::addColumn<QString>("path");
        // Unescaped, the path is \\.\COM5. Windows needs this prefix to open COM10 and above.
        QTest::newRow("plain") << "COM5" << "COM5" << "\\\\.\\COM5";
        QTest::newRow("any letter case") << "com12" << "COM12" << "\\\\.\\COM12";
        QTest::newRow("spaces around") << " COM3 " << "COM3" << "\\\\.\\COM3";
        QTest::newRow("three digits") << "COM256" << "COM256" << "\\\\.\\COM256";
        // A name that has the prefix already must not get it twice.
        QTest::newRow("already a device path") << "\\\\.\\COM7" << "" << "\\\\.\\COM7";
        QTest::newRow("COM0 is none") << "COM0" << "" << "\\\\.\\COM0";
        QTest::newRow("a leading zero is none") << "COM05" << "" << "\\\\.\\COM05";
        // A name that is no COM port gives an empty COM name but still a device path.
        QTest::newRow("printer port") << "LPT1" << "" << "\\\\.\\LPT1";
        QTest::newRow("a friendly name") << "USB Serial Port (COM3)" << "" << "\\\\.\\USB Serial Port (COM3)";
        QTest::newRow("empty") << "" << "" << "\\\\.\\";
    }

    void comNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, com);
        QFETCH(QString, path);
        QCOMPARE(comPortName(name), com);
        QCOMPARE(comDevicePath(name), path);
    }

    // QueryDosDevice and the device map give many names in no order: the COM
    // ones are kept once each, by number (COM10 after COM9).
    void comPortsAmongDosDevices()
    {
        // "com2" and "COM2" must become one entry, and "CONOUT$" tests that a name starting with
        // CO is not enough.
        const QStringList names{"C:", "COM10", "PIPE", "com2", "COM9", "COM2", "LPT1", "CONOUT$", "Global", "COM1"};
        QCOMPARE(comPortsAmong(names), (QStringList{"COM1", "COM2", "COM9", "COM10"}));
        QCOMPARE(comPortsAmong({}), QStringList());
    }

    void usbIdentities_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("product");
        QTest::addColumn<QString>("serial");
        QTest::newRow("FTDI bus driver") << "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000" << 0x0403 << 0x6001
                                         << "A50285BIA";
        QTest::newRow("USB bus with a serial number") << "USB\\VID_10C4&PID_EA60\\0001" << 0x10C4 << 0xEA60
                                                      << "0001";
        // Windows makes up an instance part with ampersands when the device reports no serial
        // number, so it must not be shown as one.
        QTest::newRow("USB bus, a made-up location") << "USB\\VID_1A86&PID_7523\\5&2C6B2C0&0&2" << 0x1A86
                                                     << 0x7523 << "";
        QTest::newRow("lower-case hex") << "USB\\VID_4e3b&PID_3509\\ABC" << 0x4E3B << 0x3509 << "ABC";
        // The interface part &MI_00 after the product id must not disturb the reading of 0x0043.
        QTest::newRow("a composite device's interface")
            << "USB\\VID_2341&PID_0043&MI_00\\6&1234&0&0000" << 0x2341 << 0x0043 << "";
        // Without a vendor and product in the path both ids are -1, and the last part is not taken
        // as a serial number.
        QTest::newRow("a built-in port") << "ACPI\\PNP0501\\1" << -1 << -1 << "";
        QTest::newRow("Wine's made-up port") << "ROOT\\PORTS\\0000" << -1 << -1 << "";
    }

    void usbIdentities()
    {
        QFETCH(QString, instance);
        QFETCH(int, vendor);
        QFETCH(int, product);
        QFETCH(QString, serial);
        const UsbIdentity id = usbIdentityOf(instance);
        QCOMPARE(id.vendorId, vendor);
        QCOMPARE(id.productId, product);
        QCOMPARE(id.serialNumber, serial);
    }
};

QTEST_GUILESS_MAIN(TestWindowsPortNames)
#include "tst_windows_port_names.moc"
