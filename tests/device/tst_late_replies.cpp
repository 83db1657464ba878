#include "../common/TempFile.h"
#include "ChipFixture.h"
#include "frontend/Diagnosis.h"

#include <QtTest>

// One reply held long past its deadline, at every step of the connect and of
// a download with verify. With retries the late bytes are let in, the chip is
// brought back in step and the board ends byte-exact; without, the failure is
// told as a late reply, not as a silent chip or a wrong model.
class TestLateReplies : public QObject {
    Q_OBJECT

private:
    static QByteArray pattern(int size, int seed)
    {
        QByteArray data(size, '\0');
        for (int i = 0; i < size; ++i)
            data[i] = char(i * 29 + seed);
        return data;
    }

    struct Run {
        JobResult connect;
        JobResult download;
        QByteArray flash;
    };

    Run flash(const QString &fault, int retries, const QByteArray &image)
    {
        ChipFixture f("VM32C100");
        f.connectRequest.retries = retries;
        f.chip([&](VirtualChip &c) {
            c.addFault(*Fault::parse(fault.toStdString()));
            return 0;
        });
        Run run;
        run.connect = f.controller.connectDevice(f.connectRequest);
        if (!run.connect.ok)
            return run;
        f.setProgram(writeFileIn(dir, QStringLiteral("late.bin"), image), 0x08000000, false, true, false);
        run.download = f.controller.download(f.downloadRequest);
        run.flash = f.flashAt(0, image.size());
        f.controller.disconnectDevice();
        return run;
    }

    QTemporaryDir dir;

private slots:
    void heldReplyRecovered_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("atConnect");
        QTest::addColumn<bool>("late"); // held past the step's deadline
        // CMD:N:STEP — the N-th such command's step. The connect reads the
        // flash size once; a 2 KB image is two erased pages, eight written
        // blocks and eight verify reads. An erase's page list has a deadline
        // of seconds: a reply held less is not late.
        struct Step {
            const char *fault;
            bool atConnect;
            bool late;
            bool alsoOneSecond;
        };
        const Step steps[] = {
            {"0x02:1:1", true, true, false},   {"0x01:1:1", true, true, true},    {"0x11:1:1", true, true, false},
            {"0x11:1:2", true, true, false},   {"0x11:1:3", true, true, false},   {"0x44:1:1", false, true, false},
            {"0x44:1:2", false, false, true},  {"0x31:3:1", false, true, false},  {"0x31:3:2", false, true, true},
            {"0x31:3:3", false, true, false},  {"0x11:4:1", false, true, false},  {"0x11:4:2", false, true, false},
            {"0x11:4:3", false, true, true},
        };
        for (const Step &s : steps)
            for (const int holdMs : {300, 1000})
                if (holdMs == 300 || s.alsoOneSecond)
                    QTest::addRow("%s held %d ms", s.fault, holdMs)
                        << QStringLiteral("delay:%1:%2").arg(QLatin1String(s.fault)).arg(holdMs) << s.atConnect
                        << s.late;
    }

    void heldReplyRecovered()
    {
        QFETCH(QString, step);
        QFETCH(bool, atConnect);
        QFETCH(bool, late);
        const QByteArray image = pattern(2048, step.size());

        const Run retried = flash(step, 3, image);
        QVERIFY2(retried.connect.ok, qPrintable(retried.connect.message));
        QVERIFY2(retried.download.ok, qPrintable(retried.download.message));
        QCOMPARE(retried.flash.toHex(), image.toHex());

        const Run once = flash(step, 0, image);
        if (!late) {
            QVERIFY2(once.download.ok, qPrintable(once.download.message));
            QCOMPARE(once.flash.toHex(), image.toHex());
            return;
        }
        const JobResult &failed = atConnect ? once.connect : once.download;
        QVERIFY2(!failed.ok, "a reply held past its deadline without a retry must fail the job");
        QCOMPARE(int(failed.kind), int(FailureKind::LateReply));
        const Failure failure = failureOf(atConnect ? WorkConnect : WorkDownload, failed, ConnectRequest(),
                                          ReadRequest(), 64 * 1024);
        QCOMPARE(diagnose(failure, PortAccess()).code, QStringLiteral("late_reply"));
    }
};

QTEST_GUILESS_MAIN(TestLateReplies)
#include "tst_late_replies.moc"
