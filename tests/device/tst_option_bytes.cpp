/*
 * Checks how option bytes travel between the controller's records and the 16-byte option area of a
 * virtual chip. Load tests plant an area and compare the decoded values; save tests hand over a
 * record and compare both the frames sent and the area the chip ends up with. Models use one of
 * two records, OptionByteFields or OptionByteWords, and differ in address, byte order and the bits
 * they keep. A chip resets after a save, so a test that goes on to load must disconnect and
 * connect again. One test, unchangedSave, runs the conversion functions alone, without a chip.
 */
#include "ChipFixture.h"
#include "device/protocol/ChipCatalogue.h"

#include <QtTest>

// Loading and saving the option bytes of every model against the virtual chip.
class TestOptionBytes : public QObject {
    Q_OBJECT

private:
    // Overwrites the chip's area from its first byte without a bounds check, so the given bytes
    // must not outnumber the area's. Callers do this before connecting.
    static void setArea(ChipFixture &f, const QByteArray &area)
    {
        f.chip([&](VirtualChip &c) { std::copy(area.begin(), area.end(), c.optionArea().begin()); return 0; });
    }

    // The QByteArray constructor copies the 16 bytes while the chip is being accessed, so the
    // returned value does not change with later writes.
    static QByteArray area(ChipFixture &f)
    {
        return f.chip([](VirtualChip &c) {
            return QByteArray(reinterpret_cast<const char *>(c.optionArea().data()), 16);
        });
    }

    // Builds the expected data frame as hex: the bytes, then the XOR of them all. For bytes 0f and
    // aa the appended byte is a5.
    static QString withXor(const QByteArray &bytes)
    {
        char x = 0;
        for (char b : bytes)
            x ^= b;
        return QString::fromLatin1((bytes + QByteArray(1, x)).toHex());
    }

private slots:
    void loadFrames_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("address");
        // The address is followed by the XOR of its bytes. C200 and D400 take it low byte first,
        // the others high byte first: 0x1FFF7980 is 8079ff1f on C200 and 1fff7980 on C300, both
        // with checksum 19.
        QTest::newRow("C100") << "VM32C100" << "1fff1d807d";
        QTest::newRow("C200") << "VM32C200" << "8079ff1f19";
        QTest::newRow("C300") << "VM32C300" << "1fff798019";
        QTest::newRow("D400") << "VM32D400" << "2020024042";
        QTest::newRow("E500") << "VM32E500" << "1fff798019";
    }

    void loadFrames()
    {
        QFETCH(QString, model);
        QFETCH(QString, address);
        ChipFixture f(model);
        QVERIFY(f.connect());
        f.messages.clear();
        const size_t from = f.frameCount();
        QCOMPARE(f.controller.loadOptionBytes().message, QStringLiteral("可选字节配置加载成功"));
        QCOMPARE(f.messageTexts(), QStringList{"正在获取可选字节配置"});
        // Command and complement, address, then the length as count minus one with its complement:
        // 16 bytes give 0f and f0.
        QCOMPARE(f.frames(from), (QStringList{"11ee", address, "0ff0"}));
    }

    void decodeFields()
    {
        ChipFixture f("VM32C300");
        // The second byte, 7f, is 0111 1111: bit 7 is nBOOT1 = 0, bits 6 to 4 are the three set
        // flags, bits 3 to 1 are BOR_LEV = 7 and bit 0 is BOR_EN.
        setArea(f, QByteArray::fromHex("aa7f0000231a00000000000034f20000"));
        QVERIFY(f.connect());
        const JobResult loaded = f.controller.loadOptionBytes();
        QVERIFY(loaded.ok);
        const OptionByteFields r = loaded.options.fields;
        QCOMPARE(r.nBOOT1, quint8(0));
        QCOMPARE(r.NRST_MODE, quint8(1));
        QCOMPARE(r.WWDG_SW, quint8(1));
        QCOMPARE(r.IWDG_SW, quint8(1));
        QCOMPARE(r.BOR_LEV, quint8(7));
        QCOMPARE(r.BOR_EN, quint8(1));
        QCOMPARE(r.RDP, quint8(0xAA));
        // Only the low five bits count: the area holds 0x23, which decodes to 0x03.
        QCOMPARE(r.SDK_START, quint8(0x03));
        QCOMPARE(r.SDK_END, quint8(0x1A));
        // Stored low byte first as 34 f2, which is 0xF234; the top bit is masked off.
        QCOMPARE(r.WRP, quint16(0x7234));
    }

    void decodeWords()
    {
        ChipFixture f("VM32D400");
        // The flags sit elsewhere than in the fields record: the user word is 0xD3BB, whose high
        // byte is 1101 0011, and nBOOT1 = 0 is its bit 13, not bit 15.
        setArea(f, QByteArray::fromHex("bbd30000031f000000000000ffff0000"));
        QVERIFY(f.connect());
        const JobResult loaded = f.controller.loadOptionBytes();
        QVERIFY(loaded.ok);
        const OptionByteWords w = loaded.options.words;
        QCOMPARE(w.d400Words.userWord, 0xD3BBu);
        QCOMPARE(w.d400Words.sdkWord, 0x1F03u);
        QCOMPARE(w.d400Words.wrpWord, 0xFFFFu);
        QCOMPARE(w.c200Words.userWord, 0u); // the other model's words stay
        QCOMPARE(w.NRST_MODE, quint8(1));
        QCOMPARE(w.WWDG_SW, quint8(1));
        QCOMPARE(w.nBOOT1, quint8(0));
        QCOMPARE(w.IWDG_SW, quint8(1));
        QCOMPARE(w.BOR_LEV, 1u);
        QCOMPARE(w.BOR_EN, quint8(1));
        QCOMPARE(w.RDP, 0xBBu);
        QCOMPARE(w.SDK_START, 3u);
        QCOMPARE(w.SDK_END, 0x1Fu);
        // The decoded value keeps ten bits of 0xFFFF, while wrpWord above holds the word as read.
        QCOMPARE(w.WRP, 0x3FFu);

        ChipFixture c200("VM32C200");
        setArea(c200, QByteArray::fromHex("aaf10000040800000000000012f40000"));
        QVERIFY(c200.connect());
        const JobResult wholeLoad = c200.controller.loadOptionBytes();
        QVERIFY(wholeLoad.ok);
        const OptionByteWords whole = wholeLoad.options.words;
        QCOMPARE(whole.c200Words.userWord, 0xF1AAu);
        QCOMPARE(whole.c200Words.sdkWord, 0x0804u);
        QCOMPARE(whole.c200Words.wrpWord, 0xF412u); // the whole word is kept
    }

    void saveFields()
    {
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        OptionByteFields r;
        r.nBOOT1 = 1;
        r.NRST_MODE = 1;
        r.IWDG_SW = 1;
        r.BOR_LEV = 2;
        r.BOR_EN = 1;
        r.RDP = 0xAA;
        r.SDK_START = 0x03;
        r.SDK_END = 0x1F;
        r.WRP = 0x7FFF;
        const size_t from = f.frameCount();
        QCOMPARE(f.controller.saveOptionBytes({r, {}}).message, QStringLiteral("可选字节保存成功"));
        // The flags make d5, 1101 0101: nBOOT1, NRST_MODE, WWDG_SW left at 0, IWDG_SW, then
        // BOR_LEV 2 as 010 and BOR_EN. WRP 0x7FFF is stored low byte first as ff7f.
        const QByteArray image = QByteArray::fromHex("aad50000031f000000000000ff7f0000");
        // A save writes to 0x40022020, not to the 0x1FFF1D80 that a load reads on this model. The
        // leading 0x0F is the byte count minus one and is part of the checksum.
        QCOMPARE(f.frames(from), (QStringList{"31ce", "4002202042", withXor(QByteArray(1, 0x0F) + image)}));
        QCOMPARE(area(f).toHex(), image.toHex());
        // The chip waits for a new handshake after the save, so the session is over.
        QCOMPARE(f.chip([](VirtualChip &c) { return c.state(); }), VirtualChip::State::WaitSync);
    }

    // What each model writes: address order, masks, and fields outside the editor.
    void saveImages_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("image");
        // 0x25 is 10 0101 in binary; the five-bit mask leaves 0 0101, which is 0x05.
        QTest::newRow("SDK_START 0x25 written as 0x05")
            << "VM32C300" << "4002202042" << QByteArray::fromHex("bbf00000051f000000000000ff000000");
        // The flags alone would give f0; clearing bit 12 of the word, IWDG_SW, gives e0. WRP is
        // asked as 0x7FFF and only its low four bits are written, 0x000F.
        QTest::newRow("E500 bit 12 and WRP bits 4 up written 0")
            << "VM32E500" << "4002202042" << QByteArray::fromHex("bbe00000051f0000000000000f000000");
        // Each word is written as given, low byte first: 0x000251AA becomes aa 51 02 00.
        QTest::newRow("C200 words as composed")
            << "VM32C200" << "2020024042" << QByteArray::fromHex("aa5102000a14000000000000f37f0000");
        QTest::newRow("D400 words as composed")
            << "VM32D400" << "2020024042" << QByteArray::fromHex("bb3e00001f010000000000005501000000");
    }

    void saveImages()
    {
        QFETCH(QString, model);
        QFETCH(QString, address);
        QFETCH(QByteArray, image);
        image.truncate(16);
        ChipFixture f(model);
        QVERIFY(f.connect());
        OptionByteFields fields;
        fields.nBOOT1 = fields.NRST_MODE = fields.WWDG_SW = fields.IWDG_SW = 1;
        fields.RDP = 0xBB;
        fields.SDK_START = 0x25;
        fields.SDK_END = 0x1F;
        // The extra bits go to E500 alone, to show that its mask drops them.
        fields.WRP = 0x00FF | (model == "VM32E500" ? 0x7F00 : 0);
        OptionByteWords words;
        // Both records are filled for every model, so a save that took its values from the wrong
        // one would write a different area and fail.
        words.c200Words = {0x000251AA, 0x140A, 0x7FF3};
        words.d400Words = {0x3EBB, 0x011F, 0x155};
        const size_t from = f.frameCount();
        QCOMPARE(f.controller.saveOptionBytes({fields, words}).message, QStringLiteral("可选字节保存成功"));
        const QStringList frames = f.frames(from);
        // value() yields an empty string when a frame is missing, so the comparison fails instead
        // of indexing past the list.
        QCOMPARE(frames.value(1), address);
        QCOMPARE(frames.value(2), withXor(QByteArray(1, 0x0F) + image));
        QCOMPARE(area(f).toHex(), image.toHex());
    }

    // VM32C200 and VM32D400 reset before acknowledging: the save counts once sent.
    void unacknowledgedDataStep()
    {
        ChipFixture f("VM32C200");
        QVERIFY(f.connect());
        // Refuses step 3 of the first write, the data step. The same refusal on a VM32C100 fails
        // the save, as failures() checks.
        f.chip([](VirtualChip &c) { c.addFault(Fault::nack(0x31, 1, 3)); return 0; });
        QCOMPARE(f.controller.saveOptionBytes({}).message, QStringLiteral("可选字节保存成功"));
    }

    // The area a save writes when nothing was changed after a load: what each
    // model keeps as read, what it composes, and what it leaves out.
    void unchangedSave_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("C100 as read")
            << "VM32C100" << QByteArray::fromHex("aad50000031f000000000000ff7f0000")
            << QByteArray::fromHex("aad50000031f000000000000ff7f0000");
        // The high flag byte goes from fe, 1111 1110, to ee: bit 4 is IWDG_SW and is cleared,
        // while bits 3 to 1 still hold level 7. WRP 0x7777 shrinks to 0x0007.
        QTest::newRow("E500 keeps level 7, drops IWDG_SW and WRP4 up")
            << "VM32E500" << QByteArray::fromHex("aafe0000000000000000000077770000")
            << QByteArray::fromHex("aaee0000000000000000000007000000");
        // The flag byte f0 becomes d0 as bit 13 of the word is dropped. Of WRP only the low half
        // 0xFFFF is used, and it loses bit 15 to become 0x7FFF.
        QTest::newRow("C200 composes: bit 13 and the high bits go, WRP bits 14-4 set")
            << "VM32C200" << QByteArray::fromHex("aaf0ffff1f1fffff00000000fffffffe")
            << QByteArray::fromHex("aad000001f1f000000000000ff7f0000");
        QTest::newRow("D400 all flags, WRP0-9")
            << "VM32D400" << QByteArray::fromHex("aaff0000050a000000000000ffff0000")
            << QByteArray::fromHex("aaff0000050a000000000000ff030000");
    }

    void unchangedSave()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, read);
        QFETCH(QByteArray, written);
        // The pointer is dereferenced unchecked, so every model named in the data rows must be in
        // the catalogue.
        const ChipModel &row = *findChipModel(model);
        OptionByteFields fields;
        OptionByteWords words;
        decodeOptionArea(row, read, fields, words);
        // Passes the values out of the record and back in, as they would go when nothing is edited
        // in between; the bits lost on this way are what the rows list.
        storeOptionValues(row, optionValuesOf(row, fields, words), fields, words);
        QCOMPARE(encodeOptionArea(row, fields, words).toHex(), written.toHex());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        // The connect has already made read 1 for the flash size, so the load's read is number 2.
        // The connect makes no write, so the save's is number 1.
        QTest::newRow("load") << "load" << "nack:0x11:2:2" << "可选字节配置加载失败：读Memory地址指令执行失败，响应应答码错误";
        QTest::newRow("save") << "save" << "nack:0x31:1:3" << "可选字节配置保存失败，写Memory数据指令执行失败，响应应答码错误";
    }

    void failures()
    {
        QFETCH(QString, job);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        f.chip([&](VirtualChip &c) { c.addFault(*Fault::parse(fault.toStdString())); return 0; });
        OptionByteFields asked;
        asked.RDP = 0x42;
        const JobResult r = job == "load" ? f.controller.loadOptionBytes() : f.controller.saveOptionBytes({asked, {}});
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
    }

    // A load decodes exactly what a save of the same record writes.
    void roundTrip()
    {
        for (const ChipModel &model : chipCatalogue()) {
            // Models with the words record are skipped, since the test fills and compares only
            // OptionByteFields.
            if (model.optionRecord != OptionRecordKind::Fields)
                continue;
            ChipFixture f(QString::fromLatin1(model.name));
            QVERIFY(f.connect());
            OptionByteFields r;
            r.NRST_MODE = 1;
            r.BOR_LEV = 3;
            r.RDP = 0xAA;
            r.SDK_START = 7;
            r.SDK_END = 9;
            // The values must fit the narrowest model: 5 lies within the four WRP bits E500 keeps,
            // and 7 and 9 within the five bits of SDK_START and SDK_END.
            r.WRP = 0x5;
            QVERIFY(f.controller.saveOptionBytes({r, {}}).ok);
            f.controller.disconnectDevice(); // the chip reset itself after the write
            QVERIFY(f.connect());
            const JobResult loaded = f.controller.loadOptionBytes();
            QVERIFY(loaded.ok);
            const OptionByteFields back = loaded.options.fields;
            QCOMPARE(back.NRST_MODE, quint8(1));
            QCOMPARE(back.BOR_LEV, quint8(3));
            QCOMPARE(back.SDK_START, quint8(7));
            QCOMPARE(back.SDK_END, quint8(9));
            QCOMPARE(back.WRP, quint16(5));
        }
    }
};

QTEST_GUILESS_MAIN(TestOptionBytes)
#include "tst_option_bytes.moc"
