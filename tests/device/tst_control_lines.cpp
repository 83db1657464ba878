/*
 * Checks control-line sequences from their text form to their effect on a connect and a program
 * run. The first tests parse step lists and replay them into a recorder, with no chip involved.
 * The later ones put sequences into a connect request or a go request and let the controller run
 * them against the virtual chip. There the recorders sample the chip's state, so a test can tell
 * where in the exchange the lines moved. A refused line must stop the sequence and fail the
 * operation that asked for it, with the line named in the message.
 */
#include "ChipFixture.h"
#include "../common/RecordingLines.h"
#include "device/link/ControlLines.h"

#include <QElapsedTimer>
#include "base/Language.h"

#include <QtTest>
#include <functional>

namespace {

// Flattens a parsed sequence into one string, so a single comparison covers kind, value and order:
// "dtr=0,wait=50" becomes "D0,W50".
QString describe(const LineSequence &sequence)
{
    QStringList steps;
    for (const LineStep &s : sequence)
        steps << QStringLiteral("%1%2").arg(s.kind == LineStep::Dtr ? "D" : s.kind == LineStep::Rts ? "R" : "W").arg(s.value);
    return steps.join(QLatin1Char(','));
}


} // namespace

class TestControlLines : public QObject {
    Q_OBJECT

private slots:
    // The product speaks Chinese unless a test asks for English.
    void cleanup() { QVERIFY(installTranslations(Language::Chinese)); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("steps");  // empty when refused
        QTest::addColumn<QString>("error");  // a fragment of the reason
        QTest::newRow("auto-boot wiring") << "rts=1,dtr=1,wait=100,dtr=0,wait=50" << "R1,D1,W100,D0,W50" << "";
        QTest::newRow("any case, spaces") << "DTR=0, Rts=1 ,WAIT=0" << "D0,R1,W0" << "";
        QTest::newRow("longest wait") << "wait=10000" << "W10000" << "";
        // One above the longest wait accepted in the row before, which pins the limit from both
        // sides.
        QTest::newRow("wait too long") << "wait=10001" << "" << "at most 10000 ms";
        QTest::newRow("level 2") << "dtr=2" << "" << "0 or 1";
        // As a number 01 would equal 1, yet it is refused: a level is one exact digit.
        QTest::newRow("level 01") << "rts=01" << "" << "0 or 1";
        QTest::newRow("unknown line") << "cts=1" << "" << "\"cts=1\"";
        QTest::newRow("hex wait") << "wait=0x10" << "" << "\"wait=0x10\"";
        QTest::newRow("negative wait") << "wait=-5" << "" << "\"wait=-5\"";
        // An empty step is an error rather than skipped, and the reason quotes it as a pair of
        // quotation marks.
        QTest::newRow("empty step") << "dtr=1,,rts=0" << "" << "\"\"";
        QTest::newRow("empty text") << "" << "" << "\"\"";
        QTest::newRow("too many steps") << QVector<QString>(65, "dtr=1").toList().join(',') << "" << "at most 64 steps";
    }

    void parse()
    {
        // The expected fragments are English. cleanup() restores Chinese even when a check below
        // fails and returns early.
        QVERIFY(installTranslations(Language::English)); // its texts are checked as an English user reads them
        QFETCH(QString, text);
        QFETCH(QString, steps);
        QFETCH(QString, error);
        LineSequence sequence;
        QString reason;
        const bool ok = parseLineSequence(text, sequence, reason);
        // An empty steps column means the text must be refused, so this one line checks both
        // outcomes.
        QCOMPARE(ok, !steps.isEmpty());
        if (ok)
            QCOMPARE(describe(sequence), steps);
        else
            QVERIFY2(reason.contains(error), qPrintable(reason));
    }

    void runsInOrderWithItsWaits()
    {
        LineSequence sequence;
        QString error;
        QVERIFY(parseLineSequence("dtr=1,rts=1,wait=60,dtr=0,wait=30,rts=0", sequence, error));
        RecordingLines lines;
        QString failed;
        QVERIFY(runLineSequence(sequence, lines, failed));
        QCOMPARE(describe(lines.changes), QStringLiteral("DTR=1,RTS=1,DTR=0,RTS=0"));
        // Waits leave no entry in the recording, so changes[1] is RTS=1 and changes[2] is DTR=0,
        // with wait=60 between them. Only the lower bound is checked, as a sleep may overrun.
        QVERIFY(lines.changes[2].atMs - lines.changes[1].atMs >= 60);
        QVERIFY(lines.changes[3].atMs - lines.changes[2].atMs >= 30);
    }

    void stopsAtALineThePortCannotDrive()
    {
        LineSequence sequence;
        QString error;
        QVERIFY(parseLineSequence("dtr=1,rts=1,dtr=0", sequence, error));
        RecordingLines lines;
        lines.refuse = "RTS";
        QString failed;
        QVERIFY(!runLineSequence(sequence, lines, failed));
        QCOMPARE(failed, QStringLiteral("RTS"));
        // The refused RTS is not recorded, and the DTR=0 after it is never tried.
        QCOMPARE(describe(lines.changes), QStringLiteral("DTR=1"));
    }

    // The boot sequence is done before the first synchronisation byte, the
    // exit sequence once the chip has left its bootloader.
    void bootAndExitSequencesAroundTheChip()
    {
        ChipFixture f("VM32C100");
        // Samples the count of sync bytes the chip has seen; 0 means the handshake has not begun.
        RecordingLines boot([&] { return f.adapter.withChip([](VirtualChip &c) { return c.syncBytesSeen(); }); });
        // Samples 1 while the chip is in its bootloader and 0 once it has left.
        RecordingLines exit([&] { return f.adapter.withChip([](VirtualChip &c) { return c.inBootloader() ? 1LL : 0LL; }); });
        QString error;
        GoRequest go{0x08000000, {}};
        QVERIFY(parseLineSequence("rts=1,dtr=1,wait=20,dtr=0,wait=10", f.connectRequest.bootSequence, error));
        QVERIFY(parseLineSequence("rts=0,dtr=1,wait=20,dtr=0", go.exitSequence, error));

        f.controller.setControlLines(&boot);
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        QCOMPARE(describe(boot.changes), QStringLiteral("RTS=1,DTR=1,DTR=0"));
        for (const auto &c : boot.changes)
            QCOMPARE(c.probe, 0LL);
        // Shows that the count does move during a connect, so the zeros above prove the order.
        QVERIFY(f.adapter.withChip([](VirtualChip &c) { return c.syncBytesSeen(); }) > 0);

        // The recorder is swapped between connect and run, so each one holds the changes of its
        // own sequence only.
        f.controller.setControlLines(&exit);
        const JobResult ran = f.controller.runProgram(go);
        QVERIFY2(ran.ok, qPrintable(ran.message));
        QCOMPARE(ran.message, QStringLiteral("程序运行成功"));
        QCOMPARE(describe(exit.changes), QStringLiteral("RTS=0,DTR=1,DTR=0"));
        for (const auto &c : exit.changes)
            QCOMPARE(c.probe, 0LL);
    }

    // A pseudo-terminal cannot drive the lines: the connect stops before any sync byte.
    void portWithoutModemLines()
    {
        // No recorder is set here, so the sequence goes to the port's own lines and fails at its
        // first step.
        ChipFixture f("VM32C100");
        QString error;
        QVERIFY(parseLineSequence("dtr=1,wait=5,dtr=0", f.connectRequest.bootSequence, error));
        QVERIFY(!f.connect());
        QCOMPARE(f.lastMessage, QStringLiteral("控制线设置失败：DTR"));
        QCOMPARE(f.adapter.withChip([](VirtualChip &c) { return c.syncBytesSeen(); }), 0LL);
    }

    // The connect has no boot sequence and succeeds; the refused exit step alone turns the run
    // into a failure.
    void failedExitSequenceFailsTheGo()
    {
        ChipFixture f("VM32C100");
        QVERIFY(f.connect());
        QString error;
        GoRequest go{0x08000000, {}};
        QVERIFY(parseLineSequence("rts=0", go.exitSequence, error));
        RecordingLines lines;
        lines.refuse = "RTS";
        f.controller.setControlLines(&lines);
        const JobResult ran = f.controller.runProgram(go);
        QVERIFY(!ran.ok);
        QCOMPARE(ran.message, QStringLiteral("控制线设置失败：RTS"));
    }
};

QTEST_GUILESS_MAIN(TestControlLines)
#include "tst_control_lines.moc"
