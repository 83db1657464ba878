#include "ChipFixture.h"

#include <QtTest>

// The exact frames each model's chip receives for a connect, a one-block
// write, a one-page erase and an option read, written here as literal bytes
// from the protocol's rules (command byte and complement; an address in the
// model's byte order and the XOR of its four bytes; N-1 and its complement;
// the erase list's 0x00 and count, then page entries in the model's byte
// order and the XOR of all). A wrong register, read length or byte order in
// the catalogue shows here, whatever the behaviour tests let through.
class TestWireTraces : public QObject {
    Q_OBJECT

private:
    // The frames that did the job: on a busy machine a late handshake answer
    // or a lost reply adds the frames of its recovery in front, which is not
    // what this checks.
    static QStringList last(const QStringList &frames, const QStringList &expected)
    {
        return frames.mid(qMax(0, int(frames.size()) - int(expected.size())));
    }

private slots:
    void traces_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("connect");
        QTest::addColumn<QStringList>("write");  // 11 22 33 44 at 0x08000000
        QTest::addColumn<QStringList>("erase");  // page 1 (0x08000400, 1024 bytes)
        QTest::addColumn<QStringList>("options"); // the 16-byte option area
        // Big endian, flash size read as 4 bytes at 0x1FFF1F7C, options at 0x1FFF1D80.
        QTest::newRow("VM32C100") << "VM32C100"
                                  << QStringList{"02fd", "01fe", "11ee", "1fff1f7c83", "03fc"}
                                  << QStringList{"31ce", "0800000008", "031122334447"}
                                  << QStringList{"44bb", "0000000101"}
                                  << QStringList{"11ee", "1fff1d807d", "0ff0"};
        // Little endian, 1 byte at 0x1FFF7B7C, options at 0x1FFF7980.
        QTest::newRow("VM32C200") << "VM32C200"
                                  << QStringList{"02fd", "01fe", "11ee", "7c7bff1fe7", "00ff"}
                                  << QStringList{"31ce", "0000000808", "031122334447"}
                                  << QStringList{"44bb", "0000010001"}
                                  << QStringList{"11ee", "8079ff1f19", "0ff0"};
        // Big endian, 4 bytes at 0x1FFF7B7C, options at 0x1FFF7980.
        QTest::newRow("VM32C300") << "VM32C300"
                                  << QStringList{"02fd", "01fe", "11ee", "1fff7b7ce7", "03fc"}
                                  << QStringList{"31ce", "0800000008", "031122334447"}
                                  << QStringList{"44bb", "0000000101"}
                                  << QStringList{"11ee", "1fff798019", "0ff0"};
        // Little endian, 1 byte at 0x1FFF7590, options at 0x40022020.
        QTest::newRow("VM32D400") << "VM32D400"
                                  << QStringList{"02fd", "01fe", "11ee", "9075ff1f05", "00ff"}
                                  << QStringList{"31ce", "0000000808", "031122334447"}
                                  << QStringList{"44bb", "0000010001"}
                                  << QStringList{"11ee", "2020024042", "0ff0"};
        // Big endian, 1 byte at 0x1FFF7B7C, options at 0x1FFF7980.
        QTest::newRow("VM32E500") << "VM32E500"
                                  << QStringList{"02fd", "01fe", "11ee", "1fff7b7ce7", "00ff"}
                                  << QStringList{"31ce", "0800000008", "031122334447"}
                                  << QStringList{"44bb", "0000000101"}
                                  << QStringList{"11ee", "1fff798019", "0ff0"};
    }

    void traces()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, connect);
        QFETCH(QStringList, write);
        QFETCH(QStringList, erase);
        QFETCH(QStringList, options);
        ChipFixture f(model);
        QVERIFY(f.connect());
        QCOMPARE(last(f.frames(0), connect), connect);

        size_t from = f.frameCount();
        QString error;
        QVERIFY2(f.boot().writeMemory(0x08000000, QByteArray::fromHex("11223344"), error), qPrintable(error));
        QCOMPARE(last(f.frames(from), write), write);

        from = f.frameCount();
        QVERIFY2(f.erase(0x08000400, 1024, error), qPrintable(error));
        QCOMPARE(last(f.frames(from), erase), erase);

        from = f.frameCount();
        const JobResult loaded = f.controller.loadOptionBytes();
        QVERIFY2(loaded.ok, qPrintable(loaded.message));
        QCOMPARE(last(f.frames(from), options), options);
    }
};

QTEST_GUILESS_MAIN(TestWireTraces)
#include "tst_wire_traces.moc"
