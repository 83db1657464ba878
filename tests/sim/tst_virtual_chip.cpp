/*
 * Feeds a simulated bootloader chip byte by byte and compares its answers with literal hex. Many
 * tests are scripts: runScript turns a step's text into bytes, pushes them through receive, drains
 * the output queue and compares. A chip keeps its state between steps and between scripts, so a
 * script has to synchronise with 7f first and later steps build on earlier ones. Timing tests
 * bypass the scripts, pass their own microsecond times to receive and inspect the queued output.
 * Faults are armed before the first byte is sent.
 */
#include "sim/ReplyHold.h"
#include "sim/VirtualChip.h"

#include <QtTest>

// The bootloader state machine in-process, at full speed.
class TestVirtualChip : public QObject {
    Q_OBJECT

private:
    // Sends bytes and returns everything the chip answered.
    static QByteArray send(VirtualChip &chip, const QByteArray &bytes)
    {
        // The bytes all go in at time 0 before the first answer is taken, so replies to several
        // frames sent together come back joined.
        for (char b : bytes)
            chip.receive(uint8_t(b), 0);
        QByteArray reply;
        while (chip.hasOutput())
            reply.append(char(chip.takeOutput().value));
        return reply;
    }

    // "31 ce" -> bytes; a trailing "+x" appends the XOR of the bytes before it.
    static QByteArray bytesOf(QString text)
    {
        // The marker is noted and cut off before the hex is parsed. For "1f ff 1f 7c +x" the XOR
        // is 83, so the result is the five bytes 1f ff 1f 7c 83.
        const bool withXor = text.trimmed().endsWith("+x");
        if (withXor)
            text = text.trimmed().chopped(2);
        QByteArray bytes = QByteArray::fromHex(text.remove(' ').toLatin1());
        if (withXor) {
            char x = 0;
            for (char b : bytes)
                x ^= b;
            bytes.append(x);
        }
        return bytes;
    }

    // Each step "send > expected reply"; the chip must answer exactly that.
    static void runScript(VirtualChip &chip, const QStringList &script)
    {
        // A step needs its '>' even when silence is expected: parts[1] is then blank and the reply
        // has to be empty. "02 fd >" therefore means that the chip says nothing.
        for (const QString &step : script) {
            const QStringList parts = step.split('>');
            const QByteArray reply = send(chip, bytesOf(parts[0]));
            QVERIFY2(reply.toHex() == bytesOf(parts[1]).toHex(),
                     qPrintable(QStringLiteral("step '%1' got '%2'").arg(step, QString(reply.toHex(' ')))));
        }
    }

    // With -1 no particular size code is asked for; a VM32C100 then has the 60 KiB checked in
    // flashEraseAndProgram. Rows pass 0 where they need a small flash whose end is close.
    static VirtualChip::Config config(const QString &model, int flashCode = -1)
    {
        VirtualChip::Config c;
        c.model = model.toStdString();
        c.flashCode = flashCode;
        return c;
    }

private slots:
    void protocol_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("flashCode");
        QTest::addColumn<QStringList>("script");

        const QString sync = "7f > 79";
        QTest::newRow("bytes before sync are ignored") << "VM32C100" << -1 << QStringList{"02 fd 00 >", sync};
        // The 07 is one less than the number of bytes that follow it: 31, then the seven command
        // codes 00 to 44 that other rows send.
        QTest::newRow("get") << "VM32C100" << -1
                             << QStringList{sync, "00 ff > 79 07 31 00 01 02 11 21 31 44 79"};
        QTest::newRow("get version") << "VM32C300" << -1 << QStringList{sync, "01 fe > 79 32 00 00 79"};
        // The count 01 announces two bytes, the ID 0c 10. The closing 79 is a second acknowledge,
        // after the data.
        QTest::newRow("get id C100") << "VM32C100" << -1 << QStringList{sync, "02 fd > 79 01 0c 10 79"};
        QTest::newRow("get id D400") << "VM32D400" << -1 << QStringList{sync, "02 fd > 79 01 0d 40 79"};
        // A command is followed by its complement, so the pair must XOR to ff. 02 and fc give fe
        // and are refused, and the chip then waits for a fresh command without a new sync.
        QTest::newRow("bad complement") << "VM32C100" << -1 << QStringList{sync, "02 fc > 1f", "02 fd > 79 01 0c 10 79"};
        // The complement is right here, so the refusal is for the code 03 itself.
        QTest::newRow("unknown command") << "VM32C100" << -1 << QStringList{sync, "03 fc > 1f"};

        // Flash-size register: code in the low bits, the unused high bits set.
        // Beside the register, system memory reads as code 0: a reader at the
        // wrong address sees the smallest flash.
        QTest::newRow("C100 register, 4 bytes big endian")
            << "VM32C100" << 3 << QStringList{sync, "11 ee > 79", "1f ff 1f 7c +x > 79", "03 fc > 79 fb f8 f8 f8"};
        // One byte past the two-byte-wide row above would prove nothing, so this reads 0x1FFF7B80,
        // just after the four-byte word at 0x1FFF7B7C. It gives f8, which is code 0, although the
        // chip was set up with code 5.
        QTest::newRow("C300 byte after its register")
            << "VM32C300" << 5 << QStringList{sync, "11 ee > 79", "1f ff 7b 80 +x > 79", "00 ff > 79 f8"};
        // The address bytes are sent lowest first: 7c 7b ff 1f is 0x1FFF7B7C. Code 6 under the
        // five set high bits gives f8 | 6 = fe.
        QTest::newRow("C200 register, little endian")
            << "VM32C200" << 6 << QStringList{sync, "11 ee > 79", "7c 7b ff 1f +x > 79", "00 ff > 79 fe"};
        // Only two bits hold the code, so six high bits are set: fc | 2 = fe. With a three-bit
        // field the same code would read fa.
        QTest::newRow("E500 register, two-bit code")
            << "VM32E500" << 2 << QStringList{sync, "11 ee > 79", "1f ff 7b 7c +x > 79", "00 ff > 79 fe"};
        // A register address of its own, 0x1FFF7590, sent lowest byte first; f8 | 4 = fc.
        QTest::newRow("D400 register")
            << "VM32D400" << 4 << QStringList{sync, "11 ee > 79", "90 75 ff 1f +x > 79", "00 ff > 79 fc"};
        // The XOR is the same in either byte order, so the checksum passes. Read lowest byte
        // first, the address is 0x00000008, which this model refuses.
        QTest::newRow("address in the other byte order")
            << "VM32C200" << -1 << QStringList{sync, "11 ee > 79", "08 00 00 00 +x > 1f"};
        QTest::newRow("address checksum wrong")
            << "VM32C100" << -1 << QStringList{sync, "11 ee > 79", "08 00 00 00 09 > 1f"};
        // 03 and fb XOR to f8, not ff, so the length is refused although the address before it was
        // accepted.
        QTest::newRow("read length complement wrong")
            << "VM32C100" << -1 << QStringList{sync, "11 ee > 79", "08 00 00 00 +x > 79", "03 fb > 1f"};
        // The start address is valid and gets its 79. The length byte 07 asks for eight bytes, up
        // to 0x20001003, and only then is the range found to run over the end.
        QTest::newRow("read past the end of sram")
            << "VM32C100" << -1 << QStringList{sync, "11 ee > 79", "20 00 0f fc +x > 79", "07 f8 > 1f"};
        QTest::newRow("read unmapped") << "VM32C100" << -1 << QStringList{sync, "11 ee > 79", "30 00 00 00 +x > 1f"};
        // A length byte of 0f returns sixteen bytes, the whole option area, from the address where
        // this model reads it.
        QTest::newRow("C100 option area")
            << "VM32C100" << -1 << QStringList{sync, "11 ee > 79", "1f ff 1d 80 +x > 79",
                                                "0f f0 > 79 aa f0 00 00 00 1f 00 00 00 00 00 00 ff 7f 00 00"};
        QTest::newRow("option write address not readable on C100")
            << "VM32C100" << -1 << QStringList{sync, "11 ee > 79", "40 02 20 20 +x > 1f"};
        // The same register address that the row above refuses on C100, 0x40022020, sent lowest
        // byte first for this model.
        QTest::newRow("D400 reads its options where they are written")
            << "VM32D400" << -1 << QStringList{sync, "11 ee > 79", "20 20 02 40 +x > 79", "00 ff > 79 aa"};

        // The length byte 03 means four data bytes, and the write checksum covers it too: 03 ^ 11
        // ^ 22 ^ 33 ^ 44 = 47.
        QTest::newRow("write then read back")
            << "VM32C100" << -1
            << QStringList{sync, "31 ce > 79", "08 00 00 00 08 > 79", "03 11 22 33 44 47 > 79",
                           "11 ee > 79", "08 00 00 00 08 > 79", "03 fc > 79 11 22 33 44"};
        // Two writes to the same word without an erase between them. The first byte ends as 0f &
        // f3 = 03, and its neighbour, written as ff both times, stays ff.
        QTest::newRow("flash only clears bits")
            << "VM32C200" << -1
            << QStringList{sync, "31 ce > 79", "00 01 00 08 +x > 79", "03 0f ff ff ff +x > 79",
                           "31 ce > 79", "00 01 00 08 +x > 79", "03 f3 ff ff ff +x > 79",
                           "11 ee > 79", "00 01 00 08 +x > 79", "01 fe > 79 03 ff"};
        // The length byte 02 announces three bytes. The frame is refused as a whole: the read
        // afterwards still finds ff, so no byte of it was programmed.
        QTest::newRow("flash takes whole words only")
            << "VM32C100" << -1
            << QStringList{sync, "31 ce > 79", "08 00 00 00 +x > 79", "02 0f 0f 0f +x > 1f",
                           "11 ee > 79", "08 00 00 00 +x > 79", "00 ff > 79 ff"};
        QTest::newRow("write checksum wrong")
            << "VM32C100" << -1 << QStringList{sync, "31 ce > 79", "08 00 00 00 08 > 79", "00 55 56 > 1f"};
        // 0x08000002 is no multiple of four, and the refusal comes at the address step, before
        // data is sent.
        QTest::newRow("unaligned flash write")
            << "VM32C100" << -1 << QStringList{sync, "31 ce > 79", "08 00 00 02 +x > 1f"};
        // This address can be read, as the C100 register row shows, but a write is turned down at
        // the address step.
        QTest::newRow("write to system memory")
            << "VM32C100" << -1 << QStringList{sync, "31 ce > 79", "1f ff 1f 7c +x > 1f"};
        // 0x08001FFC is still inside the small flash and is accepted. Eight bytes from there reach
        // 0x08002003, so the refusal waits for the data frame, which carries the length.
        QTest::newRow("write past the end of flash")
            << "VM32C100" << 0 << QStringList{sync, "31 ce > 79", "08 00 1f fc +x > 79", "07 00 00 00 00 00 00 00 00 +x > 1f"};
        // The word rules of flash do not hold here: an odd address and three bytes are both
        // accepted. The untouched byte at 0x20000000 reads 00.
        QTest::newRow("sram takes bytes as they are")
            << "VM32C100" << -1
            << QStringList{sync, "31 ce > 79", "20 00 00 01 +x > 79", "02 a5 5a 01 +x > 79",
                           "11 ee > 79", "20 00 00 00 +x > 79", "03 fc > 79 00 a5 5a 01"};

        // The count 00 02 means three pages, here 1, 2 and 3. The checksum covers count and page
        // numbers: 02 ^ 01 ^ 02 ^ 03 = 02.
        QTest::newRow("erase page list big endian")
            << "VM32C100" << -1 << QStringList{sync, "44 bb > 79", "00 02 00 01 00 02 00 03 02 > 79"};
        // Only the page numbers change their byte order with the model; the count stays 00 02.
        QTest::newRow("erase page list little endian")
            << "VM32C200" << -1 << QStringList{sync, "44 bb > 79", "00 02 01 00 02 00 03 00 02 > 79"};
        // Read lowest byte first, 00 01 is page 256, which this chip does not have. The checksum
        // is right, so the page number is what gets refused.
        QTest::newRow("erase list in the wrong order for the model")
            << "VM32C200" << -1 << QStringList{sync, "44 bb > 79", "00 00 00 01 +x > 1f"};
        // ff ff stands in place of a count and no page list follows, only the checksum ff ^ ff =
        // 00.
        QTest::newRow("mass erase") << "VM32C100" << -1 << QStringList{sync, "44 bb > 79", "ff ff 00 > 79"};
        // The checksum ff ^ fe = 01 is correct, so it is the code that is refused.
        QTest::newRow("bank erase codes refused") << "VM32C100" << -1 << QStringList{sync, "44 bb > 79", "ff fe 01 > 1f"};
        QTest::newRow("erase checksum wrong") << "VM32C100" << -1 << QStringList{sync, "44 bb > 79", "00 00 00 01 00 > 1f"};
        // Pages are numbered from 0, so with flash code 0 the number 8 lies just past the last
        // page.
        QTest::newRow("erase page beyond flash")
            << "VM32C100" << 0 << QStringList{sync, "44 bb > 79", "00 00 00 08 +x > 1f"};
        // The count is one byte after a zero; more pages than the flash has is refused.
        QTest::newRow("erase count wider than a byte")
            << "VM32C100" << -1 << QStringList{sync, "44 bb > 79", "01 00 > 1f", "02 fd > 79 01 0c 10 79"};
        // The count 00 08 announces nine pages. Each number listed is within the flash, with page
        // 0 given twice, so the count alone is the reason for the refusal.
        QTest::newRow("erase count beyond the flash")
            << "VM32C100" << 0
            << QStringList{sync, "44 bb > 79", "00 08 00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 00 +x > 1f"};

        // After the second 79 the chip runs the program and no longer listens: neither a command
        // nor a new 7f gets an answer.
        QTest::newRow("go leaves the bootloader")
            << "VM32C100" << -1 << QStringList{sync, "21 de > 79", "08 00 00 00 08 > 79", "02 fd >", "7f >"};
        // A refused jump leaves the chip in the bootloader, and the next command works without
        // another sync.
        QTest::newRow("go to system memory refused")
            << "VM32C100" << -1 << QStringList{sync, "21 de > 79", "1f ff 1f 7c +x > 1f", "02 fd > 79 01 0c 10 79"};

        // Once synchronised, 0x7F is a command byte: silence, then NACK.
        QTest::newRow("strict resync")
            << "VM32C100" << -1 << QStringList{sync, "7f >", "7f > 1f", "02 fd > 79 01 0c 10 79"};
    }

    void protocol()
    {
        QFETCH(QString, model);
        QFETCH(int, flashCode);
        QFETCH(QStringList, script);
        // A new chip for each row, so flash contents and synchronisation never carry over from one
        // row to the next.
        VirtualChip chip(config(model, flashCode));
        runScript(chip, script);
    }

    void lenientResync()
    {
        VirtualChip::Config c = config("VM32C100");
        // With this option a 7f is acknowledged again after the first sync, where the "strict
        // resync" row expects silence and then 1f.
        c.lenientSync = true;
        VirtualChip chip(c);
        runScript(chip, {"7f > 79", "7f > 79", "7f > 79", "02 fd > 79 01 0c 10 79"});
    }

    // Over USB each 0x7F waiting for a command gets one ACK; the second of a pair none.
    void usbSync()
    {
        VirtualChip::Config c = config("VM32D400");
        c.link = VirtualChip::Link::Usb;
        VirtualChip chip(c);
        // The silent second 7f also leaves no half-read command behind: the 02 and 01 that follow
        // the pairs are taken as command bytes.
        runScript(chip, {"7f > 79", "7f >", "02 fd > 79 01 0d 40 79", "7f > 79", "7f >",
                         "01 fe > 79 22 00 00 79"});
    }

    void flashEraseAndProgram()
    {
        VirtualChip chip(config("VM32C100"));
        // The data lands at flash offset 0x400, since flash() is indexed from 0x08000000.
        runScript(chip, {"7f > 79", "31 ce > 79", "08 00 04 00 +x > 79", "03 0f 0f 0f ff +x > 79"});
        // A byte written as 0xFF stays erased.
        QCOMPARE(chip.flash()[0x400], uint8_t(0x0F));
        QCOMPARE(chip.flash()[0x402], uint8_t(0x0F));
        QCOMPARE(chip.flash()[0x403], uint8_t(0xFF));
        runScript(chip, {"31 ce > 79", "08 00 04 00 +x > 79", "03 f0 ff ff ff +x > 79"});
        QCOMPARE(chip.flash()[0x400], uint8_t(0x00)); // old AND new
        // Offset 0x400 belongs to page 1, so a page on this model is 1 KiB.
        runScript(chip, {"44 bb > 79", "00 00 00 01 +x > 79"}); // erase page 1
        QCOMPARE(chip.flash()[0x400], uint8_t(0xFF));
        // The first and last bytes are cleared directly in the array, so finding both at ff
        // afterwards shows that the mass erase reached either end.
        chip.flash()[0] = 0;
        chip.flash()[chip.flashSize() - 1] = 0;
        runScript(chip, {"44 bb > 79", "ff ff 00 > 79"});
        QCOMPARE(chip.flash()[0], uint8_t(0xFF));
        QCOMPARE(chip.flash()[chip.flashSize() - 1], uint8_t(0xFF));
        QCOMPARE(chip.flashSize(), 60u * 1024);
    }

    // The option write stores the image and resets; some models acknowledge first.
    void optionWrite_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("dataReply");
        QTest::newRow("C100 acknowledges") << "VM32C100" << "40 02 20 20 42" << "79";
        QTest::newRow("C300 acknowledges") << "VM32C300" << "40 02 20 20 42" << "79";
        QTest::newRow("E500 acknowledges") << "VM32E500" << "40 02 20 20 42" << "79";
        QTest::newRow("C200 resets at once") << "VM32C200" << "20 20 02 40 42" << "";
        QTest::newRow("D400 resets at once") << "VM32D400" << "20 20 02 40 42" << "";
    }

    void optionWrite()
    {
        QFETCH(QString, model);
        QFETCH(QString, address);
        QFETCH(QString, dataReply);
        VirtualChip chip(config(model));
        // Sixteen bytes, the size of the area. The first one stays aa, so the reset after the
        // write does not switch read protection on, as bb does in readProtection.
        const QByteArray image = QByteArray::fromHex("aad50000031f000000000000ff7f0000");
        // The address column carries its own checksum and byte order. A blank dataReply makes the
        // last step expect silence.
        runScript(chip, {"7f > 79", "31 ce > 79", address + " > 79",
                         "0f " + image.toHex() + " +x > " + dataReply});
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(chip.optionArea().data()), 16).toHex(), image.toHex());
        // The reset has already happened by the time the data frame has been taken in, whether or
        // not it was acknowledged.
        QCOMPARE(chip.state(), VirtualChip::State::WaitSync);
        runScript(chip, {"02 fd >", "7f > 79"}); // a new synchronisation is needed
    }

    void optionWriteNeedsSixteenBytes()
    {
        VirtualChip chip(config("VM32C100"));
        // The address frame is accepted, and the length is judged only with the data: 03 announces
        // four bytes where the area takes sixteen at once.
        runScript(chip, {"7f > 79", "31 ce > 79", "40 02 20 20 42 > 79", "03 aa 55 00 00 +x > 1f"});
        QCOMPARE(chip.optionArea()[0], uint8_t(0xAA));
    }

    // Read protection takes effect at the next reset and refuses flash, not SRAM.
    void readProtection()
    {
        VirtualChip chip(config("VM32C100"));
        // The byte is changed behind the protocol's back. The read below still works because
        // protection is decided at reset, not when the byte changes.
        chip.optionArea()[0] = 0xBB;
        runScript(chip, {"7f > 79", "11 ee > 79", "08 00 00 00 08 > 79", "00 ff > 79 ff"});
        chip.reset();
        QVERIFY(chip.readProtected());
        // Flash is refused at the address step. The same command on SRAM still returns data, here
        // 00.
        runScript(chip, {"7f > 79", "11 ee > 79", "08 00 00 00 08 > 1f",
                         "11 ee > 79", "20 00 00 00 20 > 79", "00 ff > 79 00"});
    }

    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("script");
        const QString sync = "7f > 79";
        // A complete read has three steps: the command pair, the address frame and the length
        // pair. The fault texts count them from 1.
        const QStringList read4{"11 ee > 79", "08 00 00 00 08 > 79", "03 fc > 79 ff ff ff ff"};
        // The text reads kind, command, occurrence, step. The first read passes untouched; the
        // second is refused at its length pair.
        QTest::newRow("nack at a step of the second read")
            << "nack:0x11:2:3" << (QStringList{sync} + read4 + QStringList{"11 ee > 79", "08 00 00 00 08 > 79", "03 fc > 1f"});
        QTest::newRow("nack of the command byte")
            << "nack:0x02:1:1" << QStringList{sync, "02 fd > 1f", "02 fd > 79 01 0c 10 79"};
        // A refused command is over: what follows is the next command, not its address.
        QTest::newRow("nack of a write command")
            << "nack:0x31:1:1" << QStringList{sync, "31 ce > 1f", "02 fd > 79 01 0c 10 79"};
        QTest::newRow("nack of an address frame")
            << "nack:0x11:1:2" << QStringList{sync, "11 ee > 79", "08 00 00 00 08 > 1f", "02 fd > 79 01 0c 10 79"};
        // The silence is not limited to the read: the next command goes unanswered too.
        // silenceEndsWithReset shows what ends it.
        QTest::newRow("silence from a step on")
            << "silence:0x11:1:2" << QStringList{sync, "11 ee > 79", "08 00 00 00 08 >", "02 fd >"};
        // The last number is how many bytes of the reply are kept: the 79 and two of the four data
        // bytes.
        QTest::newRow("truncated reply")
            << "truncate:0x11:1:3:3" << QStringList{sync, "11 ee > 79", "08 00 00 00 08 > 79", "03 fc > 79 ff ff"};
        // Each reply byte arrives inverted: 79 becomes 86, 01 becomes fe, 0c becomes f3 and 10
        // becomes ef. The next request is answered normally.
        QTest::newRow("garbled reply")
            << "garble:0x02:1:1" << QStringList{sync, "02 fd > 86 fe f3 ef 86", "02 fd > 79 01 0c 10 79"};
    }

    void faults()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, script);
        VirtualChip chip(config("VM32C100"));
        const auto parsed = Fault::parse(fault.toStdString());
        // parse returns an empty optional for a text it cannot read, so this check has to come
        // before the dereference below.
        QVERIFY(parsed);
        chip.addFault(*parsed);
        runScript(chip, script);
    }

    // The trace keeps nothing unless asked, and then only the latest frames.
    void traceIsBounded()
    {
        VirtualChip quiet(config("VM32C100"));
        runScript(quiet, {"7f > 79", "02 fd > 79 01 0c 10 79"});
        QVERIFY(quiet.trace().empty());

        VirtualChip::Config c = config("VM32C100");
        c.traceLimit = 3;
        VirtualChip chip(c);
        runScript(chip, {"7f > 79"});
        for (int i = 0; i < 1000; ++i)
            runScript(chip, {"02 fd > 79 01 0c 10 79"});
        runScript(chip, {"11 ee > 79", "08 00 00 00 08 > 79"});
        QCOMPARE(chip.trace().size(), size_t(3));
        // The three frames kept are the last ID request and the two steps of the unfinished read,
        // command and address. Older ones were dropped from the front.
        QCOMPARE(chip.trace().front().command, 0x02);
        QCOMPARE(chip.trace().back().command, 0x11);
        QCOMPARE(chip.trace().back().step, 2);
    }

    void syncFaults()
    {
        VirtualChip chip(config("VM32C100"));
        // The first two sync bytes are swallowed without an answer and the third is the first to
        // count.
        chip.addFault(*Fault::parse("ignore-sync:2"));
        runScript(chip, {"7f >", "7f >", "7f > 79", "02 fd > 79 01 0c 10 79"});

        VirtualChip odd(config("VM32C100"));
        odd.addFault(*Fault::parse("sync-reply:1:0x5a"));
        // A chip that answers with the wrong byte has not synchronised: the command is ignored,
        // and it takes another 7f to get the 79.
        runScript(odd, {"7f > 5a", "02 fd >", "7f > 79"});
    }

    void silenceEndsWithReset()
    {
        VirtualChip chip(config("VM32C100"));
        chip.addFault(Fault::silence(0x02, 1, 1));
        runScript(chip, {"7f > 79", "02 fd >"});
        chip.reset();
        // The fault was meant for the first 0x02 and does not strike again after the reset.
        runScript(chip, {"7f > 79", "02 fd > 79 01 0c 10 79"});
    }

    void unplugFaults()
    {
        VirtualChip chip(config("VM32C100"));
        // The sync byte counts as well: 7f, 02 and fd are the three.
        chip.addFault(Fault::unplugAfterBytes(3));
        send(chip, bytesOf("7f 02"));
        QVERIFY(!chip.unplugged(0));
        send(chip, bytesOf("fd"));
        QVERIFY(chip.unplugged(0));

        VirtualChip timed(config("VM32C100"));
        timed.addFault(Fault::unplugAfterMs(50));
        // Times given to the chip are in microseconds and the fault is in milliseconds. Counted
        // from this byte, the cut falls at 1000 + 50 * 1000 = 51000.
        timed.receive(0x7F, 1000);
        QVERIFY(!timed.unplugged(50999));
        QVERIFY(timed.unplugged(51000));
    }

    // The cut comes inside the n-th command of its kind, counted from its command byte.
    void unplugInsideACommand()
    {
        VirtualChip chip(config("VM32C100"));
        // Command 0x31, second occurrence, third byte. In 31 ce 08 the third byte is 08; the
        // refused 31 above still counts as the first occurrence.
        chip.addFault(*Fault::parse("unplug-in:0x31:2:3"));
        send(chip, bytesOf("7f 31 00")); // a first 0x31, refused at its complement
        send(chip, bytesOf("02 fd 31 ce"));
        QVERIFY(!chip.unplugged(0));
        send(chip, bytesOf("08"));
        QVERIFY(chip.unplugged(0));
    }

    // A delayed reply carries the time before which it may not leave the chip.
    void delayedReply()
    {
        VirtualChip chip(config("VM32C100"));
        // Second occurrence of 0x02, step 1, 150 ms. The reply triggered at 2000 may leave no
        // earlier than 2000 + 150000 = 152000.
        chip.addFault(Fault::delay(0x02, 2, 1, 150));
        chip.receive(0x7F, 1000);
        for (int occurrence = 1; occurrence <= 2; ++occurrence) {
            chip.receive(0x02, 2000);
            chip.receive(0xFD, 2000);
            QCOMPARE(chip.nextOutput().notBefore, occurrence == 1 ? 0 : 152000);
            // The queue has to be empty before the next round, so that nextOutput is then the
            // first byte of the delayed reply.
            while (chip.hasOutput())
                chip.takeOutput();
        }
    }

    // What lies between the chip and the host: fixed holds, jitter that a seed
    // repeats, and a free-running timer.
    void replyHold()
    {
        ReplyHold fixed(16000);
        // The second argument marks the first byte of a new reply, and the hold is added to the
        // time given: 1000 + 16000.
        QCOMPARE(fixed.releaseAt(1000, true), 17000);
        QCOMPARE(fixed.releaseAt(1100, false), 17100); // the same reply: the same hold
        QCOMPARE(fixed.releaseAt(500, false), 17100);  // never before an earlier byte

        const auto holds = [](uint32_t seed) {
            ReplyHold jittered(16000, 40000, seed);
            QList<int64_t> out;
            // Replies start a full second apart, far more than the longest hold, so the rule
            // against overtaking an earlier byte cannot distort the values.
            for (int i = 0; i < 50; ++i)
                out << jittered.releaseAt(int64_t(i) * 1000000, true) - int64_t(i) * 1000000;
            return out;
        };
        const QList<int64_t> a = holds(7);
        QCOMPARE(holds(7), a);
        QVERIFY(holds(8) != a);
        // The jitter is added to the fixed hold, so the values lie between 16000 and 16000 +
        // 40000. The spread check rules out a jitter that hardly varies.
        QVERIFY(*std::min_element(a.begin(), a.end()) >= 16000);
        QVERIFY(*std::max_element(a.begin(), a.end()) <= 56000);
        QVERIFY(*std::max_element(a.begin(), a.end()) - *std::min_element(a.begin(), a.end()) > 10000);

        ReplyHold timer(16000, 0, 1, ReplyHold::Kind::Timer);
        // A timer releases at the next multiple of its period, whenever the byte came. A byte
        // exactly on the tick goes at once, and one a microsecond later waits until 32000.
        QCOMPARE(timer.releaseAt(1000, true), 16000);
        QCOMPARE(timer.releaseAt(16000, true), 16000);
        QCOMPARE(timer.releaseAt(16001, true), 32000);
    }

    void faultParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("nack") << "nack:0x31:2:3" << true;
        // Numbers may be decimal as well as hex.
        QTest::newRow("truncate") << "truncate:17:1:3:10" << true;
        QTest::newRow("unplug bytes") << "unplug-bytes:100" << true;
        QTest::newRow("unplug ms") << "unplug-ms:250" << true;
        QTest::newRow("ignore sync") << "ignore-sync:2" << true;
        QTest::newRow("sync reply") << "sync-reply:3:0x1f" << true;
        QTest::newRow("sync reply not a byte") << "sync-reply:3:0x100" << false;
        QTest::newRow("delay") << "delay:0x02:1:1:150" << true;
        QTest::newRow("delay without its time") << "delay:0x02:1:1" << false;
        QTest::newRow("unplug inside a command") << "unplug-in:0x31:1:25" << true;
        // Occurrences and byte positions count from 1, so 0 is refused here and in the occurrence
        // row below.
        QTest::newRow("unplug inside a command, byte 0") << "unplug-in:0x31:1:0" << false;
        QTest::newRow("truncate without keep") << "truncate:0x11:1:3" << false;
        QTest::newRow("occurrence 0") << "nack:0x11:0:3" << false;
        QTest::newRow("unknown kind") << "explode:1:1:1" << false;
        QTest::newRow("not a number") << "nack:x:1:1" << false;
        QTest::newRow("empty") << "" << false;
    }

    void faultParsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(Fault::parse(text.toStdString()).has_value(), valid);
    }

    // Flash work keeps the chip busy: the acknowledge is due only afterwards.
    void flashTimes()
    {
        VirtualChip::Config c = config("VM32C100");
        c.pageEraseUs = 10000;
        c.wordProgramUs = 30;
        VirtualChip chip(c);
        send(chip, bytesOf("7f 44 bb"));
        for (char b : bytesOf("00 02 00 00 00 01 00 02 +x"))
            chip.receive(uint8_t(b), 5000);
        // The count 2 lists three pages, so the acknowledge is due three erase times after the
        // frame arrived, at 35000.
        QCOMPARE(chip.nextOutput().readyAt, int64_t(5000 + 3 * 10000));
        // Sending nothing just drains the queue, so the next check cannot see an old acknowledge.
        send(chip, QByteArray());
        QByteArray write = bytesOf("31 ce");
        for (char b : write)
            chip.receive(uint8_t(b), 100000);
        for (char b : bytesOf("08 00 00 00 08"))
            chip.receive(uint8_t(b), 100000);
        send(chip, QByteArray());
        // The length byte ff stands for 256 data bytes, the most one length byte can announce, and
        // these are 64 words of programming at 30 microseconds each.
        QByteArray data(1, char(0xFF));
        data.append(QByteArray(256, char(0x5A)));
        char x = 0;
        for (char b : data)
            x ^= b;
        data.append(x);
        for (char b : data)
            chip.receive(uint8_t(b), 200000);
        QCOMPARE(chip.nextOutput().readyAt, int64_t(200000 + 64 * 30));
    }

    void stateFile()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("chip.state").toStdString();
        VirtualChip chip(config("VM32E500"));
        chip.flash()[10] = 0x42;
        chip.optionArea()[0] = 0xBB;
        QVERIFY(chip.saveState(path));
        VirtualChip again(config("VM32E500"));
        QVERIFY(again.loadState(path));
        QCOMPARE(again.flash()[10], uint8_t(0x42));
        // Loading acts like a power-up: the stored bb takes effect without a separate reset.
        QVERIFY(again.readProtected());
        VirtualChip other(config("VM32C100"));
        // A state saved by one model is refused by another, and the refusal leaves the flash
        // erased as it was.
        QVERIFY(!other.loadState(path));
        QCOMPARE(other.flash()[10], uint8_t(0xFF));
    }

    void unknownModelRefused()
    {
        VirtualChip::Config c = config("VM32X999");
        // The model name is checked when the chip is built, not when the config is filled in.
        QVERIFY_EXCEPTION_THROWN(VirtualChip chip(c), std::invalid_argument);
    }
};

QTEST_GUILESS_MAIN(TestVirtualChip)
#include "tst_virtual_chip.moc"
