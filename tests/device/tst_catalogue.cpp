/*
 * Checks the chip table and the free functions that read it by calling them directly, with no
 * device, link or simulator behind them. Each test looks a model up by name or passes plain
 * numbers, then compares the result with a value typed into its data row. The encoding tests fix
 * the exact bytes of a frame, and the two address checks fix both the verdict and the full message
 * text. The last tests compare the table itself, cell by cell, and the model lists built from it.
 */
#include "device/protocol/ChipCatalogue.h"

#include <QtTest>

// Qt Test pairs a slot with its rows by name: it calls foo_data() once, then foo() once for each
// row. Renaming one of a pair without the other leaves the test with no data to fetch. The slots
// share no state, so their order does not matter.
class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    // An empty core marks a name that must find no model. Matching is exact: a change of case or
    // one trailing blank is enough to miss.
    void findByExactName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("core");
        QTest::newRow("C100") << "VM32C100" << "Cortex-M0";
        QTest::newRow("C200") << "VM32C200" << "Cortex-M0";
        QTest::newRow("C300") << "VM32C300" << "Cortex-M0";
        QTest::newRow("D400") << "VM32D400" << "Cortex-M4";
        QTest::newRow("E500") << "VM32E500" << "Cortex-M23";
        QTest::newRow("lower case") << "vm32c100" << "";
        QTest::newRow("mixed case") << "VM32d400" << "";
        QTest::newRow("trailing blank") << "VM32C100 " << "";
        QTest::newRow("empty") << "" << "";
    }

    void findByExactName()
    {
        QFETCH(QString, name);
        QFETCH(QString, core);
        const ChipModel *model = findChipModel(name);
        // A missing model gives a null QString, which compares equal to the empty core of the rows
        // that must not match.
        QCOMPARE(model ? QString::fromLatin1(model->coreName) : QString(), core);
        // A found row must also carry the name asked for, so a lookup that returns a neighbour
        // with the same core still fails.
        if (model)
            QCOMPARE(QString::fromLatin1(model->name), name);
    }

    // A frame is the four address bytes in the model's byte order, then their XOR. The order
    // changes the bytes but not the checksum: 0x40022020 ends in 42 both ways, since 40^02^20^20 =
    // 42.
    void encodeAddress_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<quint32>("address");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("C100 flash base") << "VM32C100" << 0x08000000u << QByteArray::fromHex("0800000008");
        QTest::newRow("C200 flash base") << "VM32C200" << 0x08000000u << QByteArray::fromHex("0000000808");
        QTest::newRow("C100 option write") << "VM32C100" << 0x40022020u << QByteArray::fromHex("4002202042");
        QTest::newRow("C300 option write") << "VM32C300" << 0x40022020u << QByteArray::fromHex("4002202042");
        QTest::newRow("E500 option write") << "VM32E500" << 0x40022020u << QByteArray::fromHex("4002202042");
        QTest::newRow("C200 option write") << "VM32C200" << 0x40022020u << QByteArray::fromHex("2020024042");
        QTest::newRow("D400 option write") << "VM32D400" << 0x40022020u << QByteArray::fromHex("2020024042");
        // Little endian sends 0x1FFF7590 as 90 75 ff 1f, and 90^75^ff^1f = 05.
        QTest::newRow("D400 register") << "VM32D400" << 0x1FFF7590u << QByteArray::fromHex("9075ff1f05");
        // The other addresses repeat bytes, which can hide a swap of two of them; here any swap
        // shows. 12^34^56^78 = 08.
        QTest::newRow("C100 all bytes differ") << "VM32C100" << 0x12345678u << QByteArray::fromHex("1234567808");
    }

    void encodeAddress()
    {
        QFETCH(QString, model);
        QFETCH(quint32, address);
        QFETCH(QByteArray, frame);
        // The leading :: is needed: inside the class the plain name means this slot, which hides
        // the function under test. The model in each row must exist in the table, because the
        // lookup's result is dereferenced directly.
        QCOMPARE(::encodeAddress(*findChipModel(model), address).toHex(), frame.toHex());
    }

    // A page number takes two bytes in the model's byte order, without a checksum.
    void encodePageNumber_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<quint32>("page");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("big endian") << "VM32C100" << 3u << QByteArray::fromHex("0003");
        QTest::newRow("little endian") << "VM32C200" << 3u << QByteArray::fromHex("0300");
        // 80 KB in pages of 1 KB makes pages 0 to 79, and 79 is 0x4f.
        QTest::newRow("last D400 page") << "VM32D400" << 79u << QByteArray::fromHex("4f00");
        // The high byte is sent as zero whatever the page: 0x1FF gives 00 ff, not 01 ff.
        QTest::newRow("only the low byte") << "VM32E500" << 0x1FFu << QByteArray::fromHex("00ff");
    }

    void encodePageNumber()
    {
        QFETCH(QString, model);
        QFETCH(quint32, page);
        QFETCH(QByteArray, field);
        QCOMPARE(::encodePageNumber(*findChipModel(model), page).toHex(), field.toHex());
    }

    // Every code of every model, plus the masking of the high bits.
    void decodeFlashSize_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The position in a list is the size code. Sizes may repeat at the end, as 80KB does for
        // codes 4 to 7 of the D400, and the E500 has four entries because its code is two bits
        // wide.
        const QMap<QString, QStringList> tables{
            {"VM32C100", {"8KB", "16KB", "24KB", "32KB", "40KB", "48KB", "56KB", "60KB"}},
            {"VM32C300", {"8KB", "16KB", "24KB", "32KB", "40KB", "48KB", "56KB", "60KB"}},
            {"VM32C200", {"4KB", "8KB", "12KB", "16KB", "20KB", "24KB", "28KB", "28KB"}},
            {"VM32D400", {"16KB", "32KB", "48KB", "64KB", "80KB", "80KB", "80KB", "80KB"}},
            {"VM32E500", {"16KB", "20KB", "24KB", "28KB"}},
        };
        for (auto it = tables.cbegin(); it != tables.cend(); ++it) {
            for (int code = 0; code < it.value().size(); ++code) {
                QTest::addRow("%s code %d", qPrintable(it.key()), code)
                    << it.key() << QByteArray(1, char(code)) << it.value().at(code);
            }
        }
        // Only the first byte is decoded, even when the register is read as four: 03 is code 3,
        // the fourth entry, 32KB.
        QTest::newRow("C100 four bytes, first counts")
            << "VM32C100" << QByteArray::fromHex("03ffffff") << "32KB";
        // 0xfe & 0x07 = 6, the seventh entry of the C200.
        QTest::newRow("C200 high bits masked") << "VM32C200" << QByteArray::fromHex("fe") << "28KB";
        QTest::newRow("E500 two-bit code") << "VM32E500" << QByteArray::fromHex("07") << "28KB";
        // With the two-bit mask 4 & 3 = 0, so the code falls back to the first entry instead of
        // running past the fourth.
        QTest::newRow("E500 code 4 wraps to 0") << "VM32E500" << QByteArray::fromHex("04") << "16KB";
        QTest::newRow("no data reads code 0") << "VM32D400" << QByteArray() << "16KB";
    }

    void decodeFlashSize()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const FlashSize size = ::decodeFlashSize(*findChipModel(model), bytes);
        QCOMPARE(size.text, text);
        // Dropping the two letters of "KB" leaves the number, so the byte count is checked against
        // the text: "60KB" gives 60 * 1024 = 61440.
        QCOMPARE(size.bytes, quint32(text.chopped(2).toUInt() * 1024));
    }

    // A start address passes when it is word aligned and lies in flash or SRAM, with the end
    // address of either still accepted. The range message names only the flash limits, even for an
    // address just past SRAM.
    void checkStartAddress_data()
    {
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("flashSize");
        QTest::addColumn<QString>("message");
        // Values streamed into a row must have the column's exact type, hence quint32 here and the
        // u suffix on the literals: a plain int would stop the test at run time.
        const quint32 kb60 = 60 * 1024;
        const QString range60 = "地址无效，请选择有效地址：0x08000000~0x0800f000";
        const QString aligned = "地址不合法，未按照word对齐";
        QTest::newRow("flash base") << 0x08000000u << kb60 << "";
        // 0x08000000 + 60 * 1024 = 0x0800F000. This end address is accepted as a start, and the
        // next word is the first one refused.
        QTest::newRow("flash end inclusive") << 0x0800F000u << kb60 << "";
        QTest::newRow("past flash end") << 0x0800F004u << kb60 << range60;
        QTest::newRow("unaligned") << 0x08000002u << kb60 << aligned;
        QTest::newRow("below flash") << 0x07FFFFFCu << kb60 << range60;
        QTest::newRow("sram base") << 0x20000000u << kb60 << "";
        QTest::newRow("sram end inclusive") << 0x20001000u << kb60 << "";
        QTest::newRow("past sram") << 0x20001004u << kb60 << range60;
        QTest::newRow("sram unaligned") << 0x20000001u << kb60 << aligned;
        QTest::newRow("zero") << 0u << kb60 << range60;
        // A flash size of 0 shrinks the flash range to its base, so that one address still passes
        // and the next word does not.
        QTest::newRow("before connect, base") << 0x08000000u << 0u << "";
        QTest::newRow("before connect, next word")
            << 0x08000004u << 0u << "地址无效，请选择有效地址：0x08000000~0x08000000";
        QTest::newRow("80 KB chip") << 0x08014000u << 80u * 1024 << "";
    }

    void checkStartAddress()
    {
        QFETCH(quint32, start);
        QFETCH(quint32, flashSize);
        QFETCH(QString, message);
        QString actual;
        // Success and message go together: true must leave the text empty, false must fill it.
        QCOMPARE(::checkStartAddress(start, flashSize, actual), message.isEmpty());
        QCOMPARE(actual, message);
    }

    // The data must fit wholly inside the region it starts in, and may end exactly at that
    // region's end. The message gives sizes in decimal and the start as eight lower-case hex
    // digits.
    void checkSpace_data()
    {
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("size");
        QTest::addColumn<quint32>("flashSize");
        QTest::addColumn<QString>("message");
        const quint32 kb60 = 60 * 1024;
        QTest::newRow("whole flash") << 0x08000000u << kb60 << kb60 << "";
        QTest::newRow("one byte more")
            << 0x08000000u << kb60 + 1 << kb60
            << "空间不足，Flash大小：61440，起始地址：0x08000000，数据大小：61441字节";
        // 0x0800EC00 + 1024 = 0x0800F000, the exact end of 60 KB; the next row is one word longer
        // and fails.
        QTest::newRow("ends at flash end") << 0x0800EC00u << 1024u << kb60 << "";
        QTest::newRow("hex form of start")
            << 0x0800EC00u << 1028u << kb60
            << "空间不足，Flash大小：61440，起始地址：0x0800ec00，数据大小：1028字节";
        QTest::newRow("whole sram") << 0x20000000u << 0x1000u << kb60 << "";
        QTest::newRow("sram plus one")
            << 0x20000000u << 0x1001u << kb60
            << "空间不足，Flash大小：61440，起始地址：0x20000000，数据大小：4097字节";
        // The end, 0x08000000 + 0x18000010 = 0x20000010, is itself a valid SRAM address. Checking
        // the two ends separately would let this through, though the data crosses the gap between
        // the regions.
        QTest::newRow("from flash into sram")
            << 0x08000000u << 0x18000010u << kb60
            << "空间不足，Flash大小：61440，起始地址：0x08000000，数据大小：402653200字节";
        // 0x20000F00 + 0x104 = 0x20001004, one word past the end of SRAM.
        QTest::newRow("from sram past its end into nothing")
            << 0x20000F00u << 0x104u << kb60
            << "空间不足，Flash大小：61440，起始地址：0x20000f00，数据大小：260字节";
        // In 32 bits the sum wraps to 0x100, a small number that could pass for an end below the
        // limit.
        QTest::newRow("wraps past 4 GiB")
            << 0xFFFFFF00u << 0x200u << kb60
            << "空间不足，Flash大小：61440，起始地址：0xffffff00，数据大小：512字节";
        QTest::newRow("before connect")
            << 0x08000000u << 4u << 0u
            << "空间不足，Flash大小：0，起始地址：0x08000000，数据大小：4字节";
        // Nothing to write fits even into a flash of size 0, as start and end are both the base.
        QTest::newRow("empty image at base before connect") << 0x08000000u << 0u << 0u << "";
    }

    void checkSpace()
    {
        QFETCH(quint32, start);
        QFETCH(quint32, size);
        QFETCH(quint32, flashSize);
        QFETCH(QString, message);
        QString actual;
        QCOMPARE(::checkSpace(start, size, flashSize, actual), message.isEmpty());
        QCOMPARE(actual, message);
    }

    // Every cell of every row, against the values the chips' data give,
    // typed here a second time so a wrong cell in the table shows.
    void everyCell_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("core");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<quint32>("sizeRegister");
        QTest::addColumn<int>("sizeReadLength");
        QTest::addColumn<int>("codeMask");
        QTest::addColumn<QList<int>>("sizesKB");
        QTest::addColumn<quint32>("optionRead");
        QTest::addColumn<bool>("fieldsRecord");
        QTest::addColumn<bool>("optionWriteAcked");
        QTest::addColumn<QString>("pins");
        QTest::addColumn<quint32>("usbIds");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("flagsEdited");
        QTest::addColumn<int>("borLevels");
        QTest::addColumn<int>("wrpEdited");
        QTest::addColumn<quint32>("wrpDecoded");
        QTest::addColumn<quint32>("wrpFixedOnes");
        QTest::addColumn<bool>("wordsDecoded");
        const QString fourPairs = "TX/RX: PA2/PA3,PA9/PA10,PA11/PA12,PA14/PA15";
        const QStringList usual{"nBOOT1", "NRST_MODE", "WWDG_SW", "IWDG_SW"};
        QTest::newRow("VM32C100")
            << "VM32C100" << "Cortex-M0" << true << 0x1FFF1F7Cu << 4 << 0x07
            << QList<int>{8, 16, 24, 32, 40, 48, 56, 60} << 0x1FFF1D80u << true << true << fourPairs
            << 0u << usual << 0xF000 << 8 << 15 << 0x7FFFu << 0u << false;
        // The C200 has no third flag, so an empty string holds its place and keeps the fourth in
        // position.
        QTest::newRow("VM32C200")
            << "VM32C200" << "Cortex-M0" << false << 0x1FFF7B7Cu << 1 << 0x07
            << QList<int>{4, 8, 12, 16, 20, 24, 28, 28} << 0x1FFF7980u << false << false
            << "TX/RX: PA3/PA4,PC3/PC4" << 0u << QStringList{"nBOOT1", "NRST_MODE", "", "IWDG_SW"}
            << 0xD000 << 8 << 4 << 0xFFFFFFFFu << 0x7FF0u << false;
        QTest::newRow("VM32C300")
            << "VM32C300" << "Cortex-M0" << true << 0x1FFF7B7Cu << 4 << 0x07
            << QList<int>{8, 16, 24, 32, 40, 48, 56, 60} << 0x1FFF7980u << true << true << fourPairs
            << 0u << usual << 0xF000 << 8 << 15 << 0x7FFFu << 0u << false;
        QTest::newRow("VM32D400")
            << "VM32D400" << "Cortex-M4" << false << 0x1FFF7590u << 1 << 0x07
            << QList<int>{16, 32, 48, 64, 80, 80, 80, 80} << 0x40022020u << false << false
            << "TX/RX: PA9/PA10" << 0x4E3B3509u << QStringList{"NRST_MODE", "WWDG_SW", "nBOOT1", "IWDG_SW"}
            << 0xF000 << 8 << 10 << 0x3FFu << 0u << true;
        // The number of edited WRP bits does not follow from the decode mask: here 4 bits go with
        // 0x7FFF, while the D400 has 10 with the ten ones of 0x3FF. Each is therefore its own
        // column.
        QTest::newRow("VM32E500")
            << "VM32E500" << "Cortex-M23" << true << 0x1FFF7B7Cu << 1 << 0x03
            << QList<int>{16, 20, 24, 28} << 0x1FFF7980u << true << true
            << "TX/RX: PA2/PA3,PA9/PA10,PA11/PA12,PA7/PA13" << 0u << usual << 0xE000 << 4 << 4 << 0x7FFFu
            << 0u << false;
    }

    // QTEST compares a value with the named column of the current row and needs the same type on
    // both sides, which is why some cells are cast.
    void everyCell()
    {
        QFETCH(QString, model);
        const ChipModel *row = findChipModel(model);
        // Stops here on an unknown name, before the pointer is used below.
        QVERIFY(row);
        QTEST(QString::fromLatin1(row->coreName), "core");
        QTEST(row->addressOrder == ByteOrder::BigEndian, "bigEndian");
        QTEST(row->flashSizeRegister, "sizeRegister");
        QTEST(row->flashSizeReadLength, "sizeReadLength");
        QTEST(int(row->flashCodeMask), "codeMask");
        QList<int> sizes;
        // The mask is also the highest code, so it sets how many sizes are read: 0x07 gives eight,
        // 0x03 gives four. A changed mask therefore shows up in this list too.
        for (int code = 0; code <= row->flashCodeMask; ++code)
            sizes << row->flashSizeKB[code];
        QTEST(sizes, "sizesKB");
        QTEST(row->optionReadAddress, "optionRead");
        QTEST(row->optionRecord == OptionRecordKind::Fields, "fieldsRecord");
        QTEST(row->optionWriteAcknowledged, "optionWriteAcked");
        QTEST(QString::fromLatin1(row->uartPins), "pins");
        // Both identifiers share one column, vendor in the high half: 0x4E3B and 0x3509 make
        // 0x4E3B3509. The cast comes first so that the shift is done in unsigned 32 bits.
        QTEST(quint32(row->usbVendorId) << 16 | row->usbProductId, "usbIds");
        QFETCH(quint32, usbIds);
        QCOMPARE(row->offersUsb, usbIds != 0); // only a model with a USB bootloader has identifiers
        QStringList flags;
        // A null flag becomes an empty string rather than being skipped, since the position of a
        // flag is part of what is compared.
        for (const char *flag : row->optionFlags)
            flags << QString::fromLatin1(flag ? flag : "");
        QTEST(flags, "flags");
        QTEST(int(row->optionFlagsEdited), "flagsEdited");
        QTEST(row->borLevels, "borLevels");
        QTEST(row->wrpEdited, "wrpEdited");
        QTEST(row->wrpDecodeMask, "wrpDecoded");
        QTEST(row->wrpFixedOnes, "wrpFixedOnes");
        QTEST(row->optionWordsDecoded, "wordsDecoded");
    }

    // Names come in a fixed order, and the given separator stands only before the last one, with
    // commas between the others. The USB model must be the one whose row has identifiers.
    void modelListsComeFromTheTable()
    {
        // The extra parentheses keep the macro from taking the commas inside the braces as its own
        // argument separators.
        QCOMPARE(chipModelNames(), (QStringList{"VM32C100", "VM32C200", "VM32C300", "VM32D400", "VM32E500"}));
        QCOMPARE(chipModelList(" or "), QString("VM32C100, VM32C200, VM32C300, VM32D400 or VM32E500"));
        QCOMPARE(QString::fromLatin1(usbChipModel()->name), QString("VM32D400"));
    }
};

// Supplies main() with a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
