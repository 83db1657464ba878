#include "sim/usbstub/UsbStub.h"

#include <libusb.h>

#include <QElapsedTimer>
#include <QtTest>

// The libusb stand-in, called through libusb's own API as the tool calls it.
class TestUsbStub : public QObject {
    Q_OBJECT

private:
    libusb_device_handle *handle = nullptr;

    // Returns the libusb code, so callers can tell a lost device from a missing claim. The
    // initialiser sets the seven bytes after the payload to zero.
    static int send(libusb_device_handle *h, uint8_t byte)
    {
        unsigned char report[8] = {byte};
        int transferred = 0;
        return libusb_interrupt_transfer(h, 0x02, report, 8, &transferred, 50);
    }

    // Reads reports until one times out; the first byte of each is the payload.
    static QByteArray receive(libusb_device_handle *h, int timeoutMs = 100)
    {
        QByteArray bytes;
        for (;;) {
            unsigned char report[8];
            int transferred = 0;
            // Any error ends the reading, a timeout as well as a lost device, and what came so far
            // is returned. A test that must tell the two apart calls the transfer itself.
            if (libusb_interrupt_transfer(h, 0x81, report, 8, &transferred, timeoutMs) != 0)
                return bytes;
            // The seven padding bytes must be zero. The text returned otherwise matches no
            // expected reply, so the caller's comparison fails and shows it.
            if (transferred != 8 || QByteArray(reinterpret_cast<char *>(report) + 1, 7) != QByteArray(7, '\0'))
                return "bad report";
            bytes.append(char(report[0]));
        }
    }

    // Reading starts only after the last byte is sent, so replies to several frames come back
    // joined: 7f7f31ce gives 7979, one acknowledge for synchronisation and one for the command.
    static QByteArray exchange(libusb_device_handle *h, const QByteArray &bytes)
    {
        for (char b : bytes) {
            if (send(h, uint8_t(b)) != 0)
                return "send failed";
        }
        return receive(h);
    }

    // Gives either a claimed handle, which the caller must close, or null. A handle whose claim
    // failed is closed here, so it cannot leak.
    libusb_device_handle *openClaimed()
    {
        libusb_device_handle *h = libusb_open_device_with_vid_pid(nullptr, 0x4E3B, 0x3509);
        if (h && libusb_claim_interface(h, 0) != 0) {
            libusb_close(h);
            return nullptr;
        }
        return h;
    }

private slots:
    void init()
    {
        // Qt Test calls init() before each test row. Restoring the defaults keeps a kernel driver,
        // delay or refused claim set by one test out of the next.
        usbstub::configure(usbstub::Settings());
        QCOMPARE(libusb_init(nullptr), 0);
    }

    void cleanup()
    {
        // This also runs after a failed check, when the handle may be null or still open. libusb
        // wants devices closed before libusb_exit().
        if (handle)
            libusb_close(handle);
        handle = nullptr;
        libusb_exit(nullptr);
    }

    void openByIdentifiers_data()
    {
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::addColumn<bool>("found");
        QTest::newRow("defaults") << 0x4E3B << 0x3509 << true;
        // The wrong rows differ by one in a single identifier, which shows that both have to
        // match.
        QTest::newRow("wrong vendor") << 0x4E3C << 0x3509 << false;
        QTest::newRow("wrong product") << 0x4E3B << 0x3508 << false;
    }

    void openByIdentifiers()
    {
        QFETCH(int, vid);
        QFETCH(int, pid);
        QFETCH(bool, found);
        handle = libusb_open_device_with_vid_pid(nullptr, uint16_t(vid), uint16_t(pid));
        QCOMPARE(handle != nullptr, found);
    }

    void misuseFailsLikeLibusb()
    {
        handle = libusb_open_device_with_vid_pid(nullptr, 0x4E3B, 0x3509);
        QVERIFY(handle);
        QCOMPARE(send(handle, 0x7F), int(LIBUSB_ERROR_IO)); // interface not claimed
        QCOMPARE(libusb_claim_interface(handle, 1), int(LIBUSB_ERROR_NOT_FOUND));
        // Releasing fails as long as nothing is claimed; the same call succeeds at the end of this
        // test, after the claim.
        QCOMPARE(libusb_release_interface(handle, 0), int(LIBUSB_ERROR_NOT_FOUND));
        QCOMPARE(libusb_claim_interface(handle, 0), 0);
        unsigned char report[8] = {0x7F};
        int transferred = 0;
        // The same report is refused on endpoint 0x01 for the endpoint alone and on 0x02 for its
        // length of seven. A full report to 0x02 then passes.
        QCOMPARE(libusb_interrupt_transfer(handle, 0x01, report, 8, &transferred, 50), int(LIBUSB_ERROR_IO));
        QCOMPARE(libusb_interrupt_transfer(handle, 0x02, report, 7, &transferred, 50), int(LIBUSB_ERROR_PIPE));
        QCOMPARE(send(handle, 0x7F), 0);
        // Four bytes of room are too few for an eight-byte report.
        QCOMPARE(libusb_interrupt_transfer(handle, 0x81, report, 4, &transferred, 50), int(LIBUSB_ERROR_OVERFLOW));
        QCOMPARE(libusb_release_interface(handle, 0), 0);
    }

    void kernelDriverDetach()
    {
        usbstub::Settings s;
        s.kernelDriverActive = true;
        usbstub::configure(s);
        handle = libusb_open_device_with_vid_pid(nullptr, 0x4E3B, 0x3509);
        QCOMPARE(libusb_kernel_driver_active(handle, 0), 1);
        // The claim is busy while the kernel driver holds the interface. Detaching it first makes
        // the same claim succeed.
        QCOMPARE(libusb_claim_interface(handle, 0), int(LIBUSB_ERROR_BUSY));
        QCOMPARE(libusb_detach_kernel_driver(handle, 0), 0);
        QCOMPARE(libusb_kernel_driver_active(handle, 0), 0);
        QCOMPARE(libusb_claim_interface(handle, 0), 0);
        QCOMPARE(usbstub::stats().detaches, 1);
    }

    void claimCanBeRefused()
    {
        usbstub::Settings s;
        s.claimFails = true;
        usbstub::configure(s);
        handle = libusb_open_device_with_vid_pid(nullptr, 0x4E3B, 0x3509);
        QVERIFY(libusb_claim_interface(handle, 0) < 0);
    }

    // Two synchronisation reports give exactly one answer, now and on a reconnect.
    void syncAndIdentify()
    {
        handle = openClaimed();
        QVERIFY(handle);
        QCOMPARE(send(handle, 0x7F), 0);
        QCOMPARE(send(handle, 0x7F), 0);
        // receive() reads on until the device is silent, so a second acknowledge would show up
        // here as 7979.
        QCOMPARE(receive(handle), QByteArray::fromHex("79"));
        QCOMPARE(exchange(handle, QByteArray::fromHex("02fd")), QByteArray::fromHex("79010d4079"));
        // Two synchronisation reports and the two command bytes make four; index 2 is therefore
        // the 02, followed by its zero padding.
        QCOMPARE(usbstub::stats().outReports.size(), size_t(4));
        QCOMPARE(usbstub::stats().outReports[2], (std::array<uint8_t, 8>{0x02, 0, 0, 0, 0, 0, 0, 0}));
        libusb_release_interface(handle, 0);
        libusb_close(handle);

        handle = openClaimed();
        // Over the serial port a repeated 7f 7f is refused with 1f; here the new connection gets
        // an ordinary acknowledge.
        QCOMPARE(exchange(handle, QByteArray::fromHex("7f7f")), QByteArray::fromHex("79"));
        QCOMPARE(exchange(handle, QByteArray::fromHex("01fe")), QByteArray::fromHex("7922000079"));
    }

    // Little-endian address frames and the flash-size register of VM32D400.
    void readFlashSize()
    {
        handle = openClaimed();
        QCOMPARE(exchange(handle, QByteArray::fromHex("7f7f")), QByteArray::fromHex("79"));
        QCOMPARE(exchange(handle, QByteArray::fromHex("11ee")), QByteArray::fromHex("79"));
        // The low byte comes first, so this is address 1fff7590. The checksum is the XOR of the
        // four bytes: 90^75 = e5, ^ff = 1a, ^1f = 05.
        QCOMPARE(exchange(handle, QByteArray::fromHex("9075ff1f05")), QByteArray::fromHex("79"));
        QCOMPARE(exchange(handle, QByteArray::fromHex("00ff")), QByteArray::fromHex("79fc")); // code 4, high bits set
    }

    // An option write resets the chip without acknowledging; it comes back as a new device.
    void optionWriteReenumerates()
    {
        handle = openClaimed();
        QCOMPARE(exchange(handle, QByteArray::fromHex("7f7f31ce")), QByteArray::fromHex("7979"));
        QCOMPARE(exchange(handle, QByteArray::fromHex("2020024042")), QByteArray::fromHex("79"));
        // 0f announces 16 data bytes. After aa and ten zeros the two ff bytes are data bytes 11
        // and 12, and the second of them is what the last check finds in the option area.
        QByteArray data = QByteArray::fromHex("0faa00000000000000000000ffff000000");
        char x = 0;
        for (char b : data)
            x ^= b;
        data.append(x);
        for (int i = 0; i < data.size() - 1; ++i)
            QCOMPARE(send(handle, uint8_t(data[i])), 0);
        // The result is left unchecked because this byte completes the write and the chip may
        // reset during the transfer.
        send(handle, uint8_t(data.back()));
        unsigned char report[8];
        int transferred = 0;
        // Called directly because receive() would return an empty array for a lost device and for
        // mere silence alike.
        QCOMPARE(libusb_interrupt_transfer(handle, 0x81, report, 8, &transferred, 100), int(LIBUSB_ERROR_NO_DEVICE));
        libusb_close(handle);
        handle = openClaimed();
        QVERIFY(handle);
        QCOMPARE(exchange(handle, QByteArray::fromHex("7f7f")), QByteArray::fromHex("79"));
        usbstub::withChip([](VirtualChip &chip) { QCOMPARE(chip.optionArea()[12], uint8_t(0xFF)); });
    }

    // After Go the bootloader's USB device is gone until the chip is reset.
    void goLeavesTheBus()
    {
        handle = openClaimed();
        QCOMPARE(exchange(handle, QByteArray::fromHex("7f7f21de")), QByteArray::fromHex("7979"));
        // The address 08000000, low byte first, with its checksum 08.
        QCOMPARE(exchange(handle, QByteArray::fromHex("0000000808")), QByteArray::fromHex("79"));
        QCOMPARE(send(handle, 0x7F), int(LIBUSB_ERROR_NO_DEVICE));
        libusb_close(handle);
        // Opened without a claim, since no device is expected. The null result also leaves nothing
        // for cleanup() to close if the test stops here.
        handle = libusb_open_device_with_vid_pid(nullptr, 0x4E3B, 0x3509);
        QVERIFY(!handle);
        usbstub::resetChip();
        handle = openClaimed();
        QVERIFY(handle);
    }

    void unplug()
    {
        handle = openClaimed();
        QCOMPARE(exchange(handle, QByteArray::fromHex("7f7f")), QByteArray::fromHex("79"));
        usbstub::setPlugged(false);
        QCOMPARE(send(handle, 0x02), int(LIBUSB_ERROR_NO_DEVICE));
        // The result is not stored: the old handle is still open and has to be closed below.
        QVERIFY(!libusb_open_device_with_vid_pid(nullptr, 0x4E3B, 0x3509));
        usbstub::setPlugged(true);
        libusb_close(handle);
        handle = openClaimed();
        QVERIFY(handle);
    }

    void unplugFault()
    {
        // The two synchronisation bytes use up the allowance and are still accepted; the third
        // byte finds the device gone.
        usbstub::withChip([](VirtualChip &chip) { chip.addFault(Fault::unplugAfterBytes(2)); });
        handle = openClaimed();
        QCOMPARE(send(handle, 0x7F), 0);
        QCOMPARE(send(handle, 0x7F), 0);
        QCOMPARE(send(handle, 0x02), int(LIBUSB_ERROR_NO_DEVICE));
    }

    // A busy host or hub holds every reply; not one report comes sooner.
    void latency()
    {
        usbstub::Settings s;
        // 40 ms has to stay below the 100 ms that receive() waits for a report, or it would give
        // up before the reply came.
        s.latencyUs = 40000;
        usbstub::configure(s);
        handle = openClaimed();
        for (const auto &[request, reply] : {std::pair{QByteArray::fromHex("7f7f"), QByteArray::fromHex("79")},
                                             std::pair{QByteArray::fromHex("02fd"), QByteArray::fromHex("79010d4079")}}) {
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(exchange(handle, request), reply);
            QVERIFY2(clock.elapsed() >= 40, qPrintable(QString::number(clock.elapsed())));
        }
    }

    void pacedTransfersStillWork()
    {
        usbstub::Settings s;
        // No duration is measured here. The replies must be complete, with no gap between reports
        // as long as the timeout of receive().
        s.pace = true;
        usbstub::configure(s);
        handle = openClaimed();
        QCOMPARE(exchange(handle, QByteArray::fromHex("7f7f")), QByteArray::fromHex("79"));
        QCOMPARE(exchange(handle, QByteArray::fromHex("02fd")), QByteArray::fromHex("79010d4079"));
    }
};

QTEST_GUILESS_MAIN(TestUsbStub)
#include "tst_usb_stub.moc"
