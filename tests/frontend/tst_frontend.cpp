/*
 * Checks the logic shared by the command line and the window with plain calls: no chip, serial
 * port or window is needed. Number reading, memory layout, search and comparison are fed from
 * tables of inputs and exact results. The option-byte tests follow a round trip: records become a
 * list of values, typed text changes some of them, and the values are turned back into records or
 * into a list of changes. The rows and the values of a model run in parallel, so one index serves
 * both. The installed language is state shared by the tests; it goes back to Chinese after each
 * one, since many expected texts are Chinese.
 */
#include "device/protocol/ChipCatalogue.h"
#include "frontend/BootEntry.h"
#include "frontend/Diagnosis.h"
#include "frontend/MemorySearch.h"
#include "frontend/MemoryTable.h"
#include "image/ImageFormat.h"
#include "image/ImageSource.h"
#include "frontend/NumberParsing.h"
#include "frontend/OptionRows.h"

#include "base/Language.h"

#include <QBuffer>
#include <QtTest>

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each row
// that one adds. A column name there must match the QFETCH name, and its type must match too.
class TestFrontend : public QObject {
    Q_OBJECT

private:
    // The index is good for the list of OptionValue as well, which has the same order. Callers use
    // the result as a subscript without looking for -1, so the name must be a row of the model at
    // hand.
    static int rowIndex(const QList<OptionRow> &rows, const QString &name)
    {
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].name == name)
                return i;
        }
        return -1;
    }

private slots:
    // The product speaks Chinese unless a test asks for English.
    void cleanup() { QVERIFY(installTranslations(Language::Chinese)); }

    // One reading for every typed number, window and command line alike.
    void parseNumber_data()
    {
        // Where ok is false the value column is only a filler and is not compared.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint32>("value");
        QTest::newRow("prefix alone") << "0x" << false << 0u;
        // 1 * 256 + 2 * 16 + 3 = 291: the digits need not come in pairs.
        QTest::newRow("odd digit count") << "0x123" << true << 291u;
        QTest::newRow("eight digits") << "0x08000000" << true << 0x08000000u;
        // The limit is on the digits typed, not on the value: without its leading zeros this would
        // be 0x08000000 and fit in 32 bits.
        QTest::newRow("ten digits, leading zeros") << "0x0008000000" << false << 0u;
        QTest::newRow("nine digits") << "0x123456789" << false << 0u;
        QTest::newRow("capital prefix") << "0X4E3B" << true << 0x4E3Bu;
        QTest::newRow("max") << "0xFFFFFFFF" << true << 0xFFFFFFFFu;
        QTest::newRow("decimal") << "291" << true << 291u;
        QTest::newRow("decimal max") << "4294967295" << true << 4294967295u;
        // One more than the largest quint32. Cut to 32 bits it would become 0, which is a valid
        // address, so it has to be refused.
        QTest::newRow("decimal too big") << "4294967296" << false << 0u;
        QTest::newRow("zero") << "0" << true << 0u;
        // Typos are refused, never read as some other address.
        QTest::newRow("x inside") << "10x" << false << 0u;
        QTest::newRow("x among the digits") << "0x08x0000" << false << 0u;
        QTest::newRow("X after the prefix") << "0xX" << false << 0u;
        QTest::newRow("letter among hex digits") << "0x08O00000" << false << 0u;
        // Read as decimal this would be 8000000, or 0x7A1200, an address quite different from the
        // one meant. A lone "0" is still accepted.
        QTest::newRow("forgotten prefix") << "08000000" << false << 0u;
        QTest::newRow("blank inside") << "0x0800 0000" << false << 0u;
        QTest::newRow("decimal with letters") << "12ab" << false << 0u;
        QTest::newRow("trailing h") << "3509h" << false << 0u;
        QTest::newRow("sign") << "+5" << false << 0u;
        QTest::newRow("empty") << "" << false << 0u;
        QTest::newRow("upper-case digits") << "0xABCDEF00" << true << 0xABCDEF00u;
    }

    void parseNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(quint32, value);
        // No row expects 12345, so a call that reports success without setting the value is
        // caught.
        quint32 actual = 12345;
        // The leading :: is needed: inside the class the plain name means this test slot, which
        // hides the function under test.
        QCOMPARE(::parseNumber(text, actual), ok);
        if (ok)
            QCOMPARE(actual, value);
    }

    void memoryTable_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("little");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("rows");
        // 4 + 12 + 4 = 20 bytes, which makes one full row of 16 and a second row of 4. Only "00"
        // is repeated, as the call binds tighter than the plus.
        const QString twenty = "aabbccdd" + QString("00").repeated(12) + "01020304";
        // Little endian turns the bytes AA BB CC DD into DDCCBBAA. The headers are the offsets of
        // the units within a row, so a 32-bit table has four of them, and the second row's address
        // is 0x10 further on.
        QTest::newRow("32-bit little endian, 20 bytes")
            << twenty << 0x08000000u << 32 << true << QStringList{"地址", "0", "4", "8", "C"}
            << QStringList{"08000000 DDCCBBAA 00000000 00000000 00000000", "08000010 04030201"};
        QTest::newRow("32-bit big endian")
            << twenty << 0xABCDEF00u << 32 << false << QStringList{"地址", "0", "4", "8", "C"}
            << QStringList{"ABCDEF00 AABBCCDD 00000000 00000000 00000000", "ABCDEF10 01020304"};
        // A unit cut short by the end of the data is filled with zeros at its high end. AA BB CC
        // reads 00CCBBAA here and 00AABBCC in big endian, not AABBCC00.
        QTest::newRow("three bytes little") << "aabbcc" << 0u << 32 << true << QStringList{"地址", "0", "4", "8", "C"}
                                            << QStringList{"00000000 00CCBBAA"};
        QTest::newRow("three bytes big") << "aabbcc" << 0u << 32 << false << QStringList{"地址", "0", "4", "8", "C"}
                                         << QStringList{"00000000 00AABBCC"};
        // Five bytes give two whole units and a half one: 01 02 is 0201, 03 04 is 0403, and the
        // last 05 is shown as 0005.
        QTest::newRow("16-bit") << "0102030405" << 0x20000000u << 16 << true
                                << QStringList{"地址", "0", "2", "4", "6", "8", "A", "C", "E"}
                                << QStringList{"20000000 0201 0403 0005"};
        QTest::newRow("8-bit") << "0aff" << 0x10u << 8 << false
                               << QStringList{"地址", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"}
                               << QStringList{"00000010 0A FF"};
        // The headers depend on the width alone, so they are there even when no row is.
        QTest::newRow("nothing read") << "" << 0u << 32 << true << QStringList{"地址", "0", "4", "8", "C"} << QStringList{};
    }

    void memoryTable()
    {
        QFETCH(QString, hex);
        QFETCH(quint32, start);
        QFETCH(int, width);
        QFETCH(bool, little);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, rows);
        const MemoryTable table = layoutMemoryTable(QByteArray::fromHex(hex.toLatin1()), start, width, little);
        QCOMPARE(table.headers, headers);
        // Each row's first cell is the address. Joining the cells with blanks makes a row one
        // string, which keeps the table above readable.
        QStringList actual;
        for (const QStringList &row : table.rows)
            actual << row.join(' ');
        QCOMPARE(actual, rows);
    }

    // Each row's bytes as characters: printable ASCII as itself, the rest
    // (0x7F and up too) as dots; a short last row is as long as its bytes.
    void memoryCharacters_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QStringList>("characters");
        // 56 4D 33 32 is "VM32", 20 a blank and 7E a tilde, the last printable character. 7F, 80
        // and 00 become the three dots.
        QTest::newRow("text and the rest") << "564d3332207e7f8000" << QStringList{"VM32 ~..."};
        // 41 and fifteen times 2E fill the first row with 16 bytes; these dots are real
        // characters. In the second row 0A turns into a dot and 42 is "B".
        QTest::newRow("two rows") << ("41" + QString("2e").repeated(15) + "0a42")
                                  << QStringList{"A...............", ".B"};
        QTest::newRow("nothing") << "" << QStringList{};
    }

    void memoryCharacters()
    {
        QFETCH(QString, hex);
        QFETCH(QStringList, characters);
        // The characters follow the bytes in memory, so the unit width must not change them, even
        // though little endian turns the units round.
        for (const int width : {8, 16, 32}) {
            const MemoryTable table = layoutMemoryTable(QByteArray::fromHex(hex.toLatin1()), 0, width, true);
            QCOMPARE(table.characters, characters);
            // A view that shows the two side by side needs one string of characters for each row,
            // also when there are none.
            QCOMPARE(table.characters.size(), table.rows.size());
        }
    }

    // What the memory page finds: hex bytes in any usual spelling, or text;
    // the next place after the last one, round to the start.
    void memorySearch_data()
    {
        // from is the offset of the last place found, -1 before the first search. The searched
        // bytes hold "VM32" at 2 and at 8 and DE AD BE EF at 12.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("found"); // -2: the pattern is refused
        // The bytes searched: 01 02 "VM32" 00 00 "VM32" DE AD BE EF
        QTest::newRow("hex with blanks") << "DE AD be ef" << true << -1 << 12;
        QTest::newRow("hex with 0x and commas") << "0xDE,0xAD" << true << -1 << 12;
        QTest::newRow("hex run together") << "deadbeef" << true << -1 << 12;
        QTest::newRow("text, first") << "VM32" << false << -1 << 2;
        QTest::newRow("text, next after the first") << "VM32" << false << 2 << 8;
        // Nothing follows offset 8, so the search starts over and finds the place at 2.
        QTest::newRow("text, round to the start") << "VM32" << false << 8 << 2;
        // The search comes all the way round to where it started: a single match is found again
        // rather than reported as missing.
        QTest::newRow("only one place, found again") << "deadbeef" << true << 12 << 12;
        QTest::newRow("nowhere") << "VM33" << false << -1 << -1;
        // Three digits make one and a half bytes, so the pattern is refused instead of being
        // filled up with a zero.
        QTest::newRow("hex that is no byte") << "ABC" << true << -1 << -2;
        QTest::newRow("not hex") << "GZ" << true << -1 << -2;
        QTest::newRow("nothing") << " " << true << -1 << -2;
        QTest::newRow("no text") << "" << false << -1 << -2;
    }

    void memorySearch()
    {
        QFETCH(QString, text);
        QFETCH(bool, hex);
        QFETCH(int, from);
        QFETCH(int, found);
        // The length 12 has to be given: the text holds zero bytes, and without it the array would
        // end at the first of them, after six bytes.
        const QByteArray bytes = QByteArray("\x01\x02VM32\x00\x00VM32", 12) + QByteArray::fromHex("deadbeef");
        QByteArray pattern;
        QString error;
        QCOMPARE(searchPattern(text, hex, pattern, error), found != -2);
        // A refused pattern must come with a message for the user, and there is nothing to search
        // for. -2 is only this table's mark and is not expected from findNext().
        if (found == -2) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(findNext(bytes, pattern, from), found);
    }

    // A read compared with a firmware file: only the addresses the file
    // gives are compared; a BIN file lies at the read's start.
    void memoryCompare_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<quint32>("readStart");
        // differing holds offsets from the start of the read, not addresses. compared counts the
        // bytes for which both the read and the file have a value.
        QTest::addColumn<QVector<int>>("differing");
        QTest::addColumn<int>("compared");
        // The chip's bytes: 00 01 02 ... 1F from readStart.
        QByteArray same(32, 0);
        for (int i = 0; i < 32; ++i)
            same[i] = char(i);
        QByteArray two = same;
        two[3] = char(0xAA);
        two[30] = char(0x55);
        QTest::newRow("bin, same") << same << "a.bin" << 0x08000000u << QVector<int>{} << 32;
        QTest::newRow("bin, two bytes differ") << two << "a.bin" << 0x08000000u << QVector<int>{3, 30} << 32;
        // The file ends after offset 7, so the changed byte at 30 is not in it and only the one at
        // 3 is reported.
        QTest::newRow("bin shorter than the read") << two.left(8) << "a.bin" << 0x08000000u << QVector<int>{3} << 8;
        // HEX: 10 11 FF 13 at 0x08000010, and 01 02 at 0x08000100, outside the read.
        const QByteArray placed = ":020000040800F2\n:040010001011FF13B9\n:020100000102FA\n:00000001FF\n";
        // The first record sets the upper half of the address to 0x0800, so the four data bytes
        // lie at offsets 0x10 to 0x13. The chip holds 12 at offset 0x12 where the file has FF; the
        // other three agree.
        QTest::newRow("hex, one of its bytes differs, the rest not compared")
            << placed << "a.hex" << 0x08000000u << QVector<int>{0x12} << 4;
        // The read covers 0x08000020 to 0x0800003F. One data record ends before it and the other
        // starts after it, so nothing is compared, and that is a result rather than an error.
        QTest::newRow("hex outside the read") << placed << "a.hex" << 0x08000020u << QVector<int>{} << 0;
    }

    void memoryCompare()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QFETCH(quint32, readStart);
        QFETCH(QVector<int>, differing);
        QFETCH(int, compared);
        QByteArray chip(32, 0);
        for (int i = 0; i < 32; ++i)
            chip[i] = char(i);
        // Declared before source, so it is destroyed after it.
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        std::unique_ptr<ImageSource> source;
        quint32 entry = 0;
        QString error;
        // The format comes from the name's extension alone. readStart gives a BIN file, which
        // carries no addresses, its place.
        QVERIFY2(openImage(buffer, formatOfName(name), readStart, quint64(1) << 26, source, entry, error), qPrintable(error));
        MemoryComparison result;
        QVERIFY2(compareWithImage(chip, readStart, *source, result, error), qPrintable(error));
        QCOMPARE(result.differing, differing);
        QCOMPARE(result.compared, compared);
        // The next difference walks them in order and comes round again.
        int at = -1;
        // Two rounds: with differences at 3 and 30 the calls must give 3, 30, 3, 30. With no
        // differences the body is not entered, so the remainder by zero is not reached.
        for (int i = 0; i < differing.size() * 2; ++i) {
            at = nextDifference(result, at);
            QCOMPARE(at, differing[i % differing.size()]);
        }
        if (differing.isEmpty())
            QCOMPARE(nextDifference(result, -1), -1);
    }

    void dataWidth()
    {
        QCOMPARE(dataWidthOf("8-Bit"), 8);
        QCOMPARE(dataWidthOf("16-Bit"), 16);
        QCOMPARE(dataWidthOf("32-Bit"), 32);
        // A text that names none of the known widths falls back to 32.
        QCOMPARE(dataWidthOf("64-Bit"), 32);
    }

    void rowsPerModel_data()
    {
        // count is the length of the whole table. first pins the order of the first five rows,
        // which differs between models: nBOOT1 leads in most of them but is third in the D400.
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("C100") << "VM32C100" << 24 << QStringList{"nBOOT1", "NRST_MODE", "WWDG_SW", "IWDG_SW", "BOR_LEV"};
        QTest::newRow("C200") << "VM32C200" << 12 << QStringList{"nBOOT1", "NRST_MODE", "IWDG_SW", "BOR_LEV", "BOR_EN"};
        QTest::newRow("C300") << "VM32C300" << 24 << QStringList{"nBOOT1", "NRST_MODE", "WWDG_SW", "IWDG_SW", "BOR_LEV"};
        QTest::newRow("D400") << "VM32D400" << 19 << QStringList{"NRST_MODE", "WWDG_SW", "nBOOT1", "IWDG_SW", "BOR_LEV"};
        QTest::newRow("E500") << "VM32E500" << 12 << QStringList{"nBOOT1", "NRST_MODE", "WWDG_SW", "BOR_LEV", "BOR_EN"};
    }

    void rowsPerModel()
    {
        QFETCH(QString, model);
        QFETCH(int, count);
        QFETCH(QStringList, first);
        // findChipModel() gives a pointer that is used unchecked here, so a model in the table
        // above must be one the catalogue knows.
        const QList<OptionRow> rows = optionRows(*findChipModel(model));
        QCOMPARE(rows.size(), count);
        QStringList names;
        for (const OptionRow &r : rows)
            names << r.name;
        QCOMPARE(names.mid(0, 5), first);
        // The write-protection rows close the table and are numbered from 0, so the last one is
        // wrpEdited - 1.
        QCOMPARE(names.last(), QStringLiteral("WRP%1").arg(findChipModel(model)->wrpEdited - 1));
        // The E500 offers four brown-out levels, the other models eight. showRecords() relies on
        // this shorter list.
        QCOMPARE(rows[rowIndex(rows, "BOR_LEV")].items.size(), model == "VM32E500" ? 4 : 8);
        QCOMPARE(rows[rowIndex(rows, "RDP")].items, (QStringList{"0xAA", "0xBB"}));
    }

    void showRecords()
    {
        const ChipModel &c300 = *findChipModel("VM32C300");
        OptionByteFields f;
        f.RDP = 0xCC; // shown as level 1
        f.SDK_START = 10;
        f.BOR_LEV = 5;
        // One bit for each row: 0x0004 is bit 2, so WRP2 is checked and its neighbour WRP1 is not.
        f.WRP = 0x0004;
        const QList<OptionRow> rows = optionRows(c300);
        const QList<OptionValue> values = optionValuesFromRecords(c300, f, {});
        QCOMPARE(optionValueText(rows[rowIndex(rows, "RDP")], values[rowIndex(rows, "RDP")]), QStringLiteral("0xBB"));
        // The record's 10 is shown in hex with two digits, which makes it 0x0A.
        QCOMPARE(values[rowIndex(rows, "SDK_START")].text, QStringLiteral("0x0A"));
        QCOMPARE(values[rowIndex(rows, "BOR_LEV")].index, 5);
        QVERIFY(values[rowIndex(rows, "WRP2")].checked);
        QVERIFY(!values[rowIndex(rows, "WRP1")].checked);

        // An E500 level the four-item list cannot show: no selection, and a save keeps it.
        const ChipModel &e500 = *findChipModel("VM32E500");
        // Level 6 is past the last index of the four items, which is 3.
        OptionByteFields high;
        high.BOR_LEV = 6;
        high.RDP = 0xAA;
        const QList<OptionRow> e500Rows = optionRows(e500);
        QList<OptionValue> e500Values = optionValuesFromRecords(e500, high, {});
        QCOMPARE(e500Values[rowIndex(e500Rows, "BOR_LEV")].index, -1);
        // ... but its text still shows what the chip holds (`ob show`, the editor's extra item).
        QCOMPARE(optionValueText(e500Rows[rowIndex(e500Rows, "BOR_LEV")], e500Values[rowIndex(e500Rows, "BOR_LEV")]),
                 QStringLiteral("6"));
        OptionByteWords words;
        QString error;
        // The same record is both the starting point and the target. Index -1 means no choice was
        // made, so the field must keep the 6 it came with instead of being set to some listed
        // level.
        QVERIFY(optionRecordsFromValues(e500, e500Values, high, words, error));
        QCOMPARE(high.BOR_LEV, quint8(6));
    }

    // Saving: each model's conversion of the rows into its record.
    void saveConversions_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("settings"); // NAME=VALUE applied to a table of unset rows
        // The first word tells which part of the records is looked at; the numbers after it are
        // mostly in hex without a prefix. saveConversions() builds its actual text in the same
        // form.
        QTest::addColumn<QString>("expected");
        QTest::newRow("C100 SDK 10 is hex") << "VM32C100" << QStringList{"SDK_START=10"} << "fields sdk 10-0";
        // 0x25 is 100101 in binary. Its low five bits are 00101, which is 5.
        QTest::newRow("C100 SDK 0x25 keeps 5 bits") << "VM32C100" << QStringList{"SDK_START=0x25"} << "fields sdk 5-0";
        // The same typed "10" gives 0xa here and 0x10 on the C100. The three numbers are the SDK
        // word, the user word and the write-protection word, in that order.
        QTest::newRow("C200 SDK 10 is decimal") << "VM32C200" << QStringList{"SDK_START=10"} << "c200 a aa 0x7ff0";
        // The four rows are the low four bits of the word: 0x7ff0 with none of them set becomes
        // 0x7fff.
        QTest::newRow("C200 all WRP") << "VM32C200" << QStringList{"WRP0=1", "WRP1=1", "WRP2=1", "WRP3=1"} << "c200 0 aa 0x7fff";
        // The low byte of the user word is the read protection, so RDP=0xBB replaces the starting
        // 0xAA there; the flags and the level end up in the high byte.
        QTest::newRow("C200 flags and level")
            << "VM32C200" << QStringList{"nBOOT1=1", "NRST_MODE=1", "IWDG_SW=1", "BOR_LEV=7", "BOR_EN=1", "RDP=0xBB"}
            << "c200user dfbb";
        // Bit 13 is 0x2000, and the low byte keeps the starting 0xAA.
        QTest::newRow("D400 row 2 is bit 13") << "VM32D400" << QStringList{"nBOOT1=1"} << "d400user 20aa";
        // One word holds both ends: the end 0x1F in the high byte and the start 0x03 in the low
        // one.
        QTest::newRow("D400 SDK end") << "VM32D400" << QStringList{"SDK_START=0x3", "SDK_END=0x1F"} << "d400sdk 1f03";
        // The three flags being switched on must not spill over into the IWDG_SW field, which
        // stays 0.
        QTest::newRow("E500 never IWDG") << "VM32E500" << QStringList{"nBOOT1=1", "NRST_MODE=1", "WWDG_SW=1"} << "fields iwdg 0";
    }

    void saveConversions()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, settings);
        QFETCH(QString, expected);
        const ChipModel &row = *findChipModel(model);
        const QList<OptionRow> rows = optionRows(row);
        OptionByteFields fields;
        fields.RDP = 0xAA;
        OptionByteWords words;
        // 0xAA goes into the words as well as the fields, so both kinds of model start from the
        // same read protection. qMax gives index 0 for a model whose optionWordSet is negative.
        words.wordSet(qMax(0, row.optionWordSet)).userWord = 0xAA;
        QList<OptionValue> values = optionValuesFromRecords(row, fields, words);
        for (const QString &s : settings) {
            // The setting is split at the first equals sign: the name before it picks the row, and
            // the rest is the text to convert.
            const int i = rowIndex(rows, s.section('=', 0, 0));
            QString error;
            QVERIFY2(optionValueFromText(row, rows[i], s.section('=', 1), values[i], error), qPrintable(error));
        }
        QString error;
        // Both kinds of record are passed for each model, and the model decides which one is
        // filled. That is why the reading below has to go by the expected kind.
        QVERIFY(optionRecordsFromValues(row, values, fields, words, error));
        QString actual;
        const QString kind = expected.section(' ', 0, 0);
        // "fields" stands for two different checks, told apart by the word sdk. A kind that
        // matches no branch leaves actual empty, and the comparison fails.
        if (kind == "fields" && expected.contains("sdk"))
            actual = QStringLiteral("fields sdk %1-%2").arg(fields.SDK_START, 0, 16).arg(fields.SDK_END, 0, 16);
        else if (kind == "fields")
            actual = QStringLiteral("fields iwdg %1").arg(fields.IWDG_SW);
        else if (kind == "c200")
            actual = QStringLiteral("c200 %1 %2 0x%3")
                         .arg(words.c200Words.sdkWord, 0, 16)
                         .arg(words.c200Words.userWord, 0, 16)
                         .arg(words.c200Words.wrpWord, 0, 16);
        else if (kind == "c200user")
            actual = QStringLiteral("c200user %1").arg(words.c200Words.userWord, 0, 16);
        else if (kind == "d400user")
            actual = QStringLiteral("d400user %1").arg(words.d400Words.userWord, 0, 16);
        else if (kind == "d400sdk")
            actual = QStringLiteral("d400sdk %1").arg(words.d400Words.sdkWord, 0, 16);
        QCOMPARE(actual, expected);
    }

    // What a save says it changes is read back from the records it writes,
    // against the records as loaded.
    void saveChanges_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<bool>("rdpChanged");
        QTest::newRow("nothing") << "VM32C100" << QStringList() << QStringList() << false;
        // The loaded value is 0x0A. Only the letters differ, so the save must report no change.
        QTest::newRow("same SDK value in other letters") << "VM32C100" << QStringList{"SDK_START=0x0a"} << QStringList()
                                                         << false;
        // The changes come in the order of the rows, RDP before WRP0. A change of RDP also sets
        // rdpChanged, which the other rows leave false.
        QTest::newRow("read protection")
            << "VM32C100" << QStringList{"RDP=0xBB", "WRP0=0"} << QStringList{"RDP：0xAA → 0xBB", "WRP0：选中 → 未选中"}
            << true;
        // The C200 keeps its options in words, yet the change is told in the same form as for a
        // model with fields.
        QTest::newRow("word model level") << "VM32C200" << QStringList{"BOR_LEV=3"} << QStringList{"BOR_LEV：1 → 3"}
                                          << false;
    }

    void saveChanges()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, settings);
        QFETCH(QStringList, changes);
        QFETCH(bool, rdpChanged);
        const ChipModel &m = *findChipModel(model);
        const QList<OptionRow> rows = optionRows(m);
        OptionByteFields fields;
        OptionByteWords words;
        // As loaded: level 0 (RDP 0xAA, BOR_LEV 1, SDK_START 0x0A, WRP0 set).
        decodeOptionArea(m, QByteArray::fromHex("aa0200000a0000000000000001000000"), fields, words);
        QList<OptionValue> values = optionValuesFromRecords(m, fields, words);
        for (const QString &s : settings) {
            const int i = rowIndex(rows, s.section('=', 0, 0));
            // The typed text is first read into a value of its own and then laid over the loaded
            // one by setOptionValue(), so the loaded value is not the target of the text
            // conversion.
            OptionValue change;
            QString error;
            QVERIFY2(optionValueFromText(m, rows[i], s.section('=', 1), change, error), qPrintable(error));
            setOptionValue(rows[i], values[i], change);
        }
        OptionSave save;
        QString error;
        // fields and words still hold what was loaded, since only values has been edited. They are
        // the side the changes are measured against.
        QVERIFY(prepareOptionSave(m, fields, words, values, save, error));
        QCOMPARE(save.changes, changes);
        QCOMPARE(save.rdpChanged, rdpChanged);
    }

    void conversionMessages_data()
    {
        // The message is compared whole. It names the end of the SDK area that could not be read,
        // and it is the same for models with fields and with words.
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("C200 SDK_END zz") << "VM32C200" << "SDK_END" << "可选字节保存失败：SDK结束地址值转换失败";
        QTest::newRow("C100 SDK_END zz") << "VM32C100" << "SDK_END" << "可选字节保存失败：SDK结束地址值转换失败";
        QTest::newRow("D400 SDK_START zz") << "VM32D400" << "SDK_START" << "可选字节保存失败：SDK起始地址值转换失败";
    }

    void conversionMessages()
    {
        QFETCH(QString, model);
        QFETCH(QString, row);
        QFETCH(QString, message);
        const ChipModel &m = *findChipModel(model);
        const QList<OptionRow> rows = optionRows(m);
        OptionByteFields fields;
        OptionByteWords words;
        QList<OptionValue> values = optionValuesFromRecords(m, fields, words);
        // Set directly in the value, past optionValueFromText(), so that the bad text gets as far
        // as the conversion into records.
        values[rowIndex(rows, row)].text = "zz";
        QString error;
        QVERIFY(!optionRecordsFromValues(m, values, fields, words, error));
        QCOMPARE(error, message);
    }

    // One diagnosis for both front ends: the same failure gets the same code,
    // the command line's hint and the window's line, each naming what the
    // user can act on. The code follows what the failure met (its kind and
    // the read it stopped at), whatever the job's words.
    void diagnosis_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("job");     // connect, read, option load, option save, download
        QTest::addColumn<bool>("readStopped"); // a read's block was refused or answered short
        QTest::addColumn<quint32>("refused"); // the block the chip refused
        QTest::addColumn<int>("flashSize");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("hint");   // a fragment of the command line's hint
        QTest::addColumn<QString>("window"); // a fragment of the window's line; empty: none
        const QString tty = QStringLiteral("/dev/ttyUSB7");
        // Short names for the two kinds that several rows use. The table stores the kind as an
        // int, and diagnosis() turns it back into a FailureKind.
        const int refused = int(FailureKind::Refused), shortReply = int(FailureKind::ShortReply);
        QTest::newRow("handshake names the port")
            << int(FailureKind::NoSync) << "connect" << false << 0u << 0 << tty << "handshake_failed"
            << "reset the chip" << QStringLiteral("端口/dev/ttyUSB7上没有芯片应答同步");
        QTest::newRow("handshake through a network port")
            << int(FailureKind::NoSync) << "connect" << false << 0u << 0 << QStringLiteral("socket://127.0.0.1:4000")
            << "handshake_failed" << "serial server's port" << QStringLiteral("网络串口socket://127.0.0.1:4000");
        // During the connect a refused read speaks against the chosen model, not for read
        // protection: the row expects model_mismatch although the kind is the same as in the
        // protection rows.
        QTest::newRow("wrong model") << refused << "connect" << true << 0u << 0 << tty << "model_mismatch"
                                     << "-c VM32C200 may not name" << QStringLiteral("芯片型号VM32C200可能选错了");
        QTest::newRow("flash-size read answered short")
            << shortReply << "connect" << true << 0u << 0 << tty << "model_mismatch" << "flash-size read"
            << QStringLiteral("Flash大小");
        QTest::newRow("option area of another model")
            << refused << "option load" << true << 0u << 0x8000 << tty << "model_mismatch" << "option-byte read"
            << QStringLiteral("可选字节的读取");
        // With 0x8000 bytes the flash ends at 0x08007FFF. The refused address lies inside it, so
        // the range is not to blame and read protection is what remains.
        QTest::newRow("read protection") << refused << "read" << true << 0x08000100u << 0x8000 << tty
                                         << "read_protected" << "RDP=0xBB"
                                         << QStringLiteral("芯片拒绝读取Flash内的地址0x08000100");
        QTest::newRow("read protection in a download's verify")
            << refused << "download" << true << 0x08000000u << 0x8000 << tty << "read_protected" << "RDP=0xBB"
            << QStringLiteral("读保护（RDP=0xBB）");
        QTest::newRow("outside the memory map") << refused << "read" << true << 0x30000000u << 0x8000 << tty
                                                << "out_of_range" << "0x30000000 is outside the memory map"
                                                << QStringLiteral("0x30000000不在这颗VM32C200的存储空间内");
        // The block starts inside the flash but does not end there: 0x08007F80 + 256 is
        // 0x08008080, and the flash stops before 0x08008000. The start address alone would look
        // like read protection.
        QTest::newRow("past the flash") << refused << "read" << true << 0x08007F80u << 0x8000 << tty
                                        << "out_of_range" << "runs past the end"
                                        << QStringLiteral("读取超出了芯片Flash的末尾（32 KB");
        // The address is the same as in the read protection row; only readStopped differs. Without
        // a stopped read the code stays general, and neither front end gets a text.
        QTest::newRow("a refused write is not a read") << refused << "download" << false << 0x08000100u << 0x8000
                                                       << tty << "chip_refused" << "" << "";
        QTest::newRow("port held by another program")
            << int(FailureKind::PortOpen) << "connect" << false << 0u << 0 << tty << "port_busy"
            << "/dev/ttyUSB7 is in use by another program" << QStringLiteral("/dev/ttyUSB7正被另一个程序占用");
        // diagnosis() reports this port as busy too, but a network port must not be told to be in
        // use by another program: its path leads to a different code and advice.
        QTest::newRow("network port that does not open")
            << int(FailureKind::PortOpen) << "connect" << false << 0u << 0 << QStringLiteral("rfc2217://127.0.0.1:1")
            << "port_open_failed" << "serial server runs" << QStringLiteral("无法打开网络串口");
        QTest::newRow("missing file") << int(FailureKind::File) << "download" << false << 0u << 0 << tty
                                      << "file_unreadable" << "" << QStringLiteral("固件文件不存在或无法读取");
        QTest::newRow("verify") << int(FailureKind::Verify) << "download" << false << 0u << 0x8000 << tty
                                << "verify_failed" << "" << "";
        QTest::newRow("no reply") << int(FailureKind::NoReply) << "download" << false << 0u << 0x8000 << tty
                                  << "timeout" << "stopped answering" << QStringLiteral("芯片没有应答");
        QTest::newRow("no reply through a network port")
            << int(FailureKind::NoReply) << "download" << false << 0u << 0x8000
            << QStringLiteral("socket://127.0.0.1:4000") << "timeout" << "serial server"
            << QStringLiteral("串口服务器");
        QTest::newRow("late reply") << int(FailureKind::LateReply) << "connect" << false << 0u << 0 << tty
                                    << "late_reply" << "--retries N" << QStringLiteral("迟到");
        // A read was under way during a connect, as in the wrong model row. The lost link has to
        // win, or a pulled cable would be taken for a wrong model.
        QTest::newRow("lost link during a flash-size read")
            << int(FailureKind::LostLink) << "connect" << true << 0u << 0 << tty
            << "link_lost" << "the link was lost" << QStringLiteral("连接已丢失");
        // A served port: its server or the network, not a cable to plug back.
        QTest::newRow("lost link to a serial server")
            << int(FailureKind::LostLink) << "download" << false << 0u << 0x8000 << QStringLiteral("rfc2217://127.0.0.1:4000")
            << "link_lost" << "connection to the serial server rfc2217://127.0.0.1:4000 was lost"
            << QStringLiteral("与串口服务器rfc2217://127.0.0.1:4000的连接已断开");
        QTest::newRow("out of step") << int(FailureKind::OutOfStep) << "connect" << false << 0u << 0 << tty
                                     << "out_of_step" << "out of step" << QStringLiteral("不同步");
        QTest::newRow("option read-back after the reset")
            << int(FailureKind::OptionReadback) << "option save" << false << 0u << 0x14000 << tty
            << "option_readback_failed" << "did not give the option area back" << QStringLiteral("没有读回可选字节");
        QTest::newRow("no modem lines") << int(FailureKind::ControlLines) << "connect" << false << 0u << 0 << tty
                                        << "control_lines_failed" << "cannot drive DTR/RTS"
                                        << QStringLiteral("不能驱动DTR/RTS");
    }

    void diagnosis()
    {
        QVERIFY(installTranslations(Language::English)); // its texts are checked as an English user reads them
        QFETCH(int, kind);
        QFETCH(QString, job);
        QFETCH(bool, readStopped);
        QFETCH(quint32, refused);
        QFETCH(int, flashSize);
        QFETCH(QString, port);
        QFETCH(QString, code);
        QFETCH(QString, hint);
        QFETCH(QString, window);
        // Turns the table's words into job types. value() gives a default for an unknown word
        // without complaint, so a new row must use one of these five.
        const QHash<QString, WorkType> jobs{{"connect", WorkConnect},
                                            {"read", WorkReadMemory},
                                            {"option load", WorkLoadOptionBytes},
                                            {"option save", WorkWriteOptionBytes},
                                            {"download", WorkDownload}};
        Failure failure;
        failure.job = jobs.value(job);
        failure.kind = FailureKind(kind);
        // A port that would not open carries the system's own reason.
        if (failure.kind == FailureKind::PortOpen)
            failure.openFailure = OpenFailure::Busy;
        failure.chip = QStringLiteral("VM32C200");
        failure.portPath = port;
        failure.readStopped = readStopped;
        // Only the reads of a connect and of an option load depend on the chosen model in this
        // way. A plain read or a download's verify that stops is judged by its address instead.
        failure.modelRead = readStopped && (job == "connect" || job == "option load");
        failure.refusedAddress = refused;
        // One length for all rows. It matters for the row that runs past the flash, where the
        // start address alone is still inside.
        failure.refusedLength = 256;
        failure.flashSize = flashSize;
        // The hint as an English user of vmisp-cli reads it, the window's line as written.
        QVERIFY(installTranslations(Language::English));
        // The same failure is diagnosed twice because the texts follow the language installed at
        // the time of the call. The code must come out the same both times.
        const Diagnosis d = diagnose(failure, PortAccess());
        QVERIFY(installTranslations(Language::Chinese));
        const Diagnosis w = diagnose(failure, PortAccess());
        QCOMPARE(d.code, code);
        QCOMPARE(w.code, code);
        // An empty fragment means that no text at all may come. It needs its own branch, since
        // contains() with an empty string is true for any text and would check nothing.
        QVERIFY2(hint.isEmpty() ? d.hint.isEmpty() : d.hint.contains(hint), qPrintable(d.hint));
        QVERIFY2(window.isEmpty() ? w.window.isEmpty() : w.window.contains(window), qPrintable(w.window));
    }

    // Each preset gives both sequences; a custom one must parse whole.
    void bootEntries()
    {
        LineSequence boot, exit;
        QString error;
        for (const BootEntryPreset &preset : bootEntryPresets()) {
            // The two custom texts are passed for each preset, but they may only show in the
            // custom one, where "dtr=1" becomes a single step.
            QVERIFY2(bootEntrySequences(QLatin1String(preset.key), "dtr=1", "rts=1", boot, exit, error), preset.key);
            const bool custom = QLatin1String(preset.key) == QLatin1String(kBootEntryCustom);
            const bool none = QLatin1String(preset.key) == QLatin1String(kBootEntryNone);
            // The comparison works both ways: the none preset must give two empty sequences, and
            // each of the others must give two that are not empty.
            QCOMPARE(boot.isEmpty(), none);
            QCOMPARE(exit.isEmpty(), none);
            if (custom)
                QCOMPARE(boot, (LineSequence{{LineStep::Dtr, 1}}));
        }
        // The boot text is empty and the exit text has a level that is neither 0 nor 1. The
        // message must name the exit sequence, so the user knows which of the two to correct.
        QVERIFY(!bootEntrySequences(kBootEntryCustom, "", "dtr=2", boot, exit, error));
        QVERIFY(error.startsWith(QStringLiteral("退出序列格式错误")));
        // An unknown key is refused rather than treated like the none preset.
        QVERIFY(!bootEntrySequences("no-such-wiring", "", "", boot, exit, error));
    }
};

// Runs without a GUI application object, so the tests need no display.
QTEST_GUILESS_MAIN(TestFrontend)
#include "tst_frontend.moc"
