#include "production/BoardSerial.h"
#include "production/SerialCounter.h"
#include "production/SerialNumber.h"
#include "production/Station.h"

#include <QtTest>

#include <thread>

// The production room's decisions, with no chip: the station's cycle of
// boards, how a serial number goes into flash, and one board's number from
// its take to its settling.
class TestProduction : public QObject {
    Q_OBJECT

private slots:
    // The station's decisions as data: a board is counted once; it is gone
    // when its port changes, or, by the probes, when fresh (no boot entry) or
    // silent over three probes in a row. Probes: s answers synchronised,
    // f answers as a fresh chip, - silent; `goneAt` is the probe that finds
    // the board gone (-1: none does).
    void stationCycle_data()
    {
        QTest::addColumn<bool>("bootEntry");
        QTest::addColumn<QString>("probes");
        QTest::addColumn<bool>("portChanged");
        QTest::addColumn<int>("goneAt");
        QTest::newRow("still synchronised") << false << "sss" << false << -1;
        QTest::newRow("fresh chip") << false << "f" << false << 0;
        QTest::newRow("silent three times") << false << "---" << false << 2;
        QTest::newRow("silent once while a late reply comes in") << false << "-s-s" << false << -1;
        QTest::newRow("silent twice, answers, silent twice") << false << "--s--" << false << -1;
        QTest::newRow("port changed") << false << "s" << true << 0;
        QTest::newRow("boot entry: answers after reset") << true << "ff" << false << -1;
        QTest::newRow("boot entry: silent three times") << true << "---" << false << 2;
    }

    void stationCycle()
    {
        QFETCH(bool, bootEntry);
        QFETCH(QString, probes);
        QFETCH(bool, portChanged);
        QFETCH(int, goneAt);
        using Step = StationCycle::Step;
        StationCycle cycle(bootEntry);
        QCOMPARE(cycle.start().step, Step::WaitPort);
        const StationCycle::Next absent = cycle.portChecked(QString());
        QCOMPARE(absent.step, Step::WaitPort);
        QVERIFY(absent.pauseMs > 0);
        QCOMPARE(cycle.portChecked("node:1").step, Step::Connect);
        const StationCycle::Next quickFail = cycle.connectTried(false, 10);
        QCOMPARE(quickFail.step, Step::WaitPort);
        QVERIFY(quickFail.pauseMs > 0); // a port that failed at once is not hammered
        QCOMPARE(cycle.connectTried(false, 2600).pauseMs, 0);
        QCOMPARE(cycle.portChecked("node:1").step, Step::Connect);
        QCOMPARE(cycle.connectTried(true, 100).step, Step::Program);
        QCOMPARE(cycle.programmed(false).step, Step::Probe);
        QCOMPARE(cycle.failed(), 1);
        for (int i = 0; i < probes.size(); ++i) {
            const QChar p = probes[i];
            const StationCycle::Next after = cycle.probed(portChanged ? "node:2" : "node:1", p != '-', p == 's');
            QCOMPARE(after.step, i == goneAt ? Step::WaitPort : Step::Probe);
            if (i == goneAt)
                break;
        }
        QCOMPARE(cycle.passed() + cycle.failed(), 1); // counted once, whatever the probes say
        cycle.stop();
        QCOMPARE(cycle.probed("node:1", true, true).step, Step::Stopped);
        QCOMPARE(cycle.connectTried(true, 100).step, Step::Stopped); // no new board after a stop
    }

    // A port without an answering chip for the set time is one failed board,
    // counted once until a chip answers or the port goes.
    void stationNoAnswerLimit()
    {
        StationCycle cycle(true);
        QVERIFY(!cycle.silentTooLong(60000)); // no limit set: it waits silently
        cycle.setNoAnswerLimit(5000);
        cycle.portChecked("node:1");
        QVERIFY(!cycle.silentTooLong(4999));
        QVERIFY(cycle.silentTooLong(5000));
        QCOMPARE(cycle.failed(), 1);
        QVERIFY(!cycle.silentTooLong(12000)); // once
        QCOMPARE(cycle.connectTried(false, 2600).step, StationCycle::Step::WaitPort);
        QVERIFY(!cycle.silentTooLong(20000));
        QCOMPARE(cycle.portChecked(QString()).step, StationCycle::Step::WaitPort); // the port went
        cycle.portChecked("node:1");
        QVERIFY(cycle.silentTooLong(5000));
        QCOMPARE(cycle.connectTried(true, 100).step, StationCycle::Step::Program); // a chip answered
        cycle.programmed(true);
        QVERIFY(cycle.silentTooLong(5000));
        QCOMPARE(cycle.failed(), 3);
        QCOMPARE(cycle.passed(), 1);
    }

    // The form word the user gives, and the bytes a number becomes.
    void serialForms_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint64>("number");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint64>("largest");
        QTest::newRow("u32le") << "u32le" << true << quint64(0x01020304) << QByteArray("\x04\x03\x02\x01", 4)
                               << quint64(0xFFFFFFFF);
        QTest::newRow("u32be") << "u32be" << true << quint64(0x01020304) << QByteArray("\x01\x02\x03\x04", 4)
                               << quint64(0xFFFFFFFF);
        QTest::newRow("ascii:6 pads with zeros") << "ascii:6" << true << quint64(1001) << QByteArray("001001")
                                                 << quint64(999999);
        QTest::newRow("ascii:1") << "ascii:1" << true << quint64(7) << QByteArray("7") << quint64(9);
        QTest::newRow("ascii:19") << "ascii:19" << true << quint64(42) << QByteArray("0000000000000000042")
                                  << quint64(9999999999999999999ull);
        QTest::newRow("ascii:20 is too long") << "ascii:20" << false << quint64(0) << QByteArray() << quint64(0);
        QTest::newRow("ascii:0") << "ascii:0" << false << quint64(0) << QByteArray() << quint64(0);
        QTest::newRow("ascii:07") << "ascii:07" << false << quint64(0) << QByteArray() << quint64(0);
        QTest::newRow("upper case") << "U32LE" << false << quint64(0) << QByteArray() << quint64(0);
        QTest::newRow("u32") << "u32" << false << quint64(0) << QByteArray() << quint64(0);
    }

    void serialForms()
    {
        QFETCH(QString, word);
        QFETCH(bool, valid);
        QFETCH(quint64, number);
        QFETCH(QByteArray, bytes);
        QFETCH(quint64, largest);
        SerialNumberForm form;
        QCOMPARE(SerialNumberForm::parse(word, form), valid);
        if (!valid)
            return;
        QCOMPARE(form.bytesOf(number).toHex(), bytes.toHex());
        QCOMPARE(form.width(), bytes.size());
        QCOMPARE(form.largest(), largest);
    }

    // One board's number: given back when its block never went out, used up
    // once the gate (on the download's thread) let it out, whatever followed.
    void boardSerialSettles_data()
    {
        QTest::addColumn<bool>("gateRuns");
        QTest::addColumn<bool>("settledByHand"); // else by the board's end (the destructor)
        QTest::addColumn<quint64>("nextBoardGets");
        QTest::newRow("refused before any write") << false << true << quint64(5000);
        QTest::newRow("sent, then the board failed") << true << true << quint64(5001);
        QTest::newRow("sent, the front end ended") << true << false << quint64(5001);
        QTest::newRow("never sent, the front end ended") << false << false << quint64(5000);
    }

    void boardSerialSettles()
    {
        QFETCH(bool, gateRuns);
        QFETCH(bool, settledByHand);
        QFETCH(quint64, nextBoardGets);
        QTemporaryDir dir;
        SerialSettings settings;
        settings.address = 0x0800F000;
        QVERIFY(SerialNumberForm::parse(QStringLiteral("u32le"), settings.form));
        settings.file = dir.filePath(QStringLiteral("lot.serials"));
        QString error;
        QVERIFY2(SerialCounter::create(settings.file, 5000, error), qPrintable(error));
        {
            BoardSerial board(settings);
            QVERIFY2(board.take(error), qPrintable(error));
            QCOMPARE(board.number(), quint64(5000));
            QCOMPARE(board.bytes().toHex(), QByteArray("88130000"));
            if (gateRuns) {
                bool let = false;
                std::thread download([&] {
                    QString why;
                    let = board.gate()(why);
                });
                download.join();
                QVERIFY(let);
            }
            QCOMPARE(board.sent(), gateRuns);
            if (settledByHand)
                QVERIFY2(board.settle(error), qPrintable(error));
        }
        BoardSerial next(settings);
        QVERIFY2(next.take(error), qPrintable(error));
        QCOMPARE(next.number(), nextBoardGets);
    }

    // A number goes in flash and never over the image's own bytes.
    void serialPlace_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("imageAt");
        // Flash 0x08000000..0x08010000; the image has 0x08000000..0x08000800 and 0x08001000..0x08001010.
        QTest::newRow("between the runs") << quint32(0x08000800) << int(SerialPlaceFault::Kind::None) << quint32(0);
        QTest::newRow("last word of flash") << quint32(0x0800FFFC) << int(SerialPlaceFault::Kind::None) << quint32(0);
        QTest::newRow("runs past the end") << quint32(0x0800FFFE) << int(SerialPlaceFault::Kind::OutsideFlash) << quint32(0);
        QTest::newRow("below flash") << quint32(0x07FFFFFC) << int(SerialPlaceFault::Kind::OutsideFlash) << quint32(0);
        QTest::newRow("last bytes of the first run") << quint32(0x080007FE) << int(SerialPlaceFault::Kind::OverImage)
                                                    << quint32(0x080007FE);
        QTest::newRow("into the second run") << quint32(0x08000FFE) << int(SerialPlaceFault::Kind::OverImage)
                                             << quint32(0x08001000);
    }

    void serialPlace()
    {
        QFETCH(quint32, address);
        QFETCH(int, kind);
        QFETCH(quint32, imageAt);
        const std::vector<ByteRun> runs{{0x08000000, 0x800}, {0x08001000, 0x10}};
        const SerialPlaceFault fault = serialPlaceFault(address, 4, 0x08010000, runs);
        QCOMPARE(int(fault.kind), kind);
        QCOMPARE(fault.imageAt, imageAt);
    }
};

QTEST_GUILESS_MAIN(TestProduction)
#include "tst_production.moc"
