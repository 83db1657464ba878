/*
 * Checks three parts of the terminal: naming code addresses from an ELF file, turning received
 * bytes into displayed text, and turning a typed line into bytes to send. The ELF is loaded once
 * in initTestCase, and the table is shared by the address tests and by the TerminalText objects
 * that name addresses. Received data goes in through add, which may hold back an unfinished
 * number, and flush releases the rest, so both are needed to see the complete output.
 */
#include "terminal/AddressNames.h"
#include "terminal/TerminalText.h"

#include <QtTest>

// The terminal's text: what arrives, cut anywhere, shown whole; the send
// line's bytes; and code addresses named from the demo firmware's ELF.
class TestTerminalText : public QObject {
    Q_OBJECT

private:
    AddressNames demo;
    // A fixed time of day, handed to add and flush, makes each stamp come out as [12:00:01.234].
    const QTime noon{12, 0, 1, 234};

    QByteArray shownOf(TerminalText &t, const QList<QByteArray> &pieces)
    {
        QByteArray out;
        for (const QByteArray &p : pieces)
            out += t.add(p, noon);
        // Without the flush, an address at the very end of the input would stay held and be absent
        // from the result.
        return out + t.flush(noon);
    }

private slots:
    void initTestCase()
    {
        QString error;
        // If the ELF cannot be loaded, Qt Test skips the remaining test functions, which would
        // have no names to compare.
        QVERIFY2(demo.load(QStringLiteral(FIRMWARE_DIR "/app.elf"), error), qPrintable(error));
    }

    // The functions as arm-none-eabi-nm -n -S lists them in app.elf.
    void addressNames_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("a function's first byte") << 0x080000DCu << "main";
        // The offset is the distance from the function's first byte: 0x080000FC - 0x080000DC =
        // 0x20.
        QTest::newRow("inside it") << 0x080000FCu << "main+0x20";
        QTest::newRow("its last halfword") << 0x08000192u << "main+0xb6";
        QTest::newRow("just past it, the next function") << 0x08000194u << "Reset_Handler";
        // Bit 0 marks Thumb code and is no part of the address: 0x08000109 is looked up as
        // 0x08000108, which is 0x2c into main.
        QTest::newRow("a return address with the Thumb bit") << 0x08000109u << "main+0x2c";
        QTest::newRow("a static function") << 0x080000A8u << "crash";
        QTest::newRow("the fault handler") << 0x0800009Eu << "HardFault_Handler+0x2";
        // Two symbols share this start address. The one with size 0 covers no bytes, so the name
        // comes from the one that has a size.
        QTest::newRow("a library function beside its size-0 alias") << 0x080001D0u << "__udivsi3+0x4";
        // An address outside the functions gives an empty name, even when it lies in flash.
        QTest::newRow("the vector table is data") << 0x08000004u << "";
        QTest::newRow("past the code") << 0x08000400u << "";
        QTest::newRow("SRAM") << 0x20000000u << "";
    }

    void addressNames()
    {
        QFETCH(quint32, address);
        QFETCH(QString, name);
        QCOMPARE(demo.nameOf(address), name);
    }

    void annotate_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("named");
        // The name goes in after the number and the rest of the line stays byte for byte. At a
        // function's first byte no offset is shown.
        QTest::newRow("a fault report")
            << QByteArray("HardFault: PC=0x080000a8 LR=0x08000109\r\n")
            << QByteArray("HardFault: PC=0x080000a8 <crash> LR=0x08000109 <main+0x2c>\r\n");
        QTest::newRow("upper case") << QByteArray("0X080000FC") << QByteArray("0X080000FC <main+0x20>");
        // A number needs exactly eight hex digits, and these rows sit one below and one above
        // that.
        QTest::newRow("seven digits are no address") << QByteArray("0x080000f") << QByteArray("0x080000f");
        QTest::newRow("nine digits are no address") << QByteArray("0x080000fc0") << QByteArray("0x080000fc0");
        // The d in front makes the 0 part of a longer word, so no number starts there.
        QTest::newRow("inside a word") << QByteArray("id0x080000fc") << QByteArray("id0x080000fc");
        QTest::newRow("outside every function") << QByteArray("sp=0x20001000") << QByteArray("sp=0x20001000");
    }

    void annotate()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, named);
        QCOMPARE(demo.annotate(text), named);
        AddressNames none;
        QCOMPARE(none.annotate(text), text); // without an ELF, nothing changes
    }

    // Pieces as the port hands them over: a number, a line or a hex row
    // cut between two reads comes out as if it had come whole.
    void pieces_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("timestamps");
        QTest::addColumn<bool>("named");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("raw")
            << QList<QByteArray>{"VM32 ", "demo\r\n", "\x01\xff"} << false << false << false
            << QByteArray("VM32 demo\r\n\x01\xff");
        // The line end is split between two pieces, yet the second line gets one stamp, at its
        // first character. The final line end produces none, because no character follows it.
        QTest::newRow("a stamp per line, lines cut")
            << QList<QByteArray>{"tick 1\r", "\ntick", " 2\r\n"} << false << true << false
            << QByteArray("[12:00:01.234] tick 1\r\n[12:00:01.234] tick 2\r\n");
        QTest::newRow("an address cut in three")
            << QList<QByteArray>{"PC=0", "x0800", "00fc\r\n"} << false << false << true
            << QByteArray("PC=0x080000fc <main+0x20>\r\n");
        // The number is complete, but a ninth digit could still arrive and make it no address, so
        // the name has to wait for flush.
        QTest::newRow("an address at the very end, named at flush")
            << QList<QByteArray>{"LR=0x0800010", "9"} << false << false << true
            << QByteArray("LR=0x08000109 <main+0x2c>");
        QTest::newRow("names and stamps")
            << QList<QByteArray>{"a\r\nPC=0x080000a8\r\n"} << false << true << true
            << QByteArray("[12:00:01.234] a\r\n[12:00:01.234] PC=0x080000a8 <crash>\r\n");
        // The first row fills with four bytes of the second piece. The last row has only four
        // bytes and shows no characters beside them, since those come when a row is full.
        QTest::newRow("hex rows of sixteen with their characters")
            << QList<QByteArray>{"VM32 demo fi", "rmware\r\n"} << true << false << false
            << QByteArray("56 4D 33 32 20 64 65 6D 6F 20 66 69 72 6D 77 61  VM32 demo firmwa\n72 65 0D 0A ");
        // Seventeen bytes make one full row and a second with a single byte. Each row gets a stamp
        // when it starts.
        QTest::newRow("hex rows stamped")
            << QList<QByteArray>{QByteArray(17, 'A')} << true << true << false
            << QByteArray("[12:00:01.234] 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41  AAAAAAAAAAAAAAAA\n"
                          "[12:00:01.234] 41 ");
    }

    void pieces()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(bool, hex);
        QFETCH(bool, timestamps);
        QFETCH(bool, named);
        QFETCH(QByteArray, shown);
        // Without a name table the number is neither held nor named.
        TerminalText t({hex, timestamps}, named ? &demo : nullptr);
        QCOMPARE(shownOf(t, pieces), shown);
        QVERIFY(!t.holding());
    }

    // A held number goes out with the next piece, not only at flush.
    void heldUntilTheNextPiece()
    {
        TerminalText t({}, &demo);
        // 0x08 could be the start of an address and is kept back, while the text before it goes
        // out at once.
        QCOMPARE(t.add("PC=0x08", noon), QByteArray("PC="));
        QVERIFY(t.holding());
        QCOMPARE(t.add("0000a8 ok", noon), QByteArray("0x080000a8 <crash> ok"));
        QVERIFY(!t.holding());
    }

    void sendBytes_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("hex");
        // The ending travels through the table as an int and is cast back to its enum in the call.
        QTest::addColumn<int>("ending");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("text, no ending") << "v" << false << int(TerminalLineEnding::None) << QByteArray("v") << "";
        QTest::newRow("text, CR") << "v" << false << int(TerminalLineEnding::Cr) << QByteArray("v\r") << "";
        QTest::newRow("text, LF") << "v" << false << int(TerminalLineEnding::Lf) << QByteArray("v\n") << "";
        QTest::newRow("text, CRLF") << "ver 2" << false << int(TerminalLineEnding::CrLf) << QByteArray("ver 2\r\n")
                                    << "";
        // Two characters become six bytes, as each takes three in UTF-8.
        QTest::newRow("text in UTF-8") << "温度" << false << int(TerminalLineEnding::None)
                                       << QString("温度").toUtf8() << "";
        // Spaces, commas and a 0x prefix are all accepted between bytes. The CRLF setting has no
        // effect in hex mode.
        QTest::newRow("hex, spaced, no ending added") << "55 AA 0x01,ff" << true << int(TerminalLineEnding::CrLf)
                                                       << QByteArray::fromHex("55aa01ff") << "";
        QTest::newRow("hex, run together") << "55aa01" << true << int(TerminalLineEnding::Cr)
                                           << QByteArray::fromHex("55aa01") << "";
        // A bad group makes the whole line fail: the valid 55 before it is not returned, and the
        // message names the group at fault.
        QTest::newRow("hex, odd digits") << "55 A" << true << int(TerminalLineEnding::None) << QByteArray()
                                         << "十六进制数据无效：A";
        QTest::newRow("hex, not hex") << "55 zz" << true << int(TerminalLineEnding::None) << QByteArray()
                                      << "十六进制数据无效：zz";
    }

    void sendBytes()
    {
        QFETCH(QString, line);
        QFETCH(bool, hex);
        QFETCH(int, ending);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QByteArray got;
        QString why;
        // A row with an empty error text expects success, and then the message must stay empty
        // too.
        QCOMPARE(terminalSendBytes(line, hex, TerminalLineEnding(ending), got, why), error.isEmpty());
        QCOMPARE(got, bytes);
        QCOMPARE(why, error);
    }
};

QTEST_GUILESS_MAIN(TestTerminalText)
#include "tst_terminal_text.moc"
