#include "../common/TempFile.h"
#include "ChipFixture.h"
#include "device/jobs/OptionBytes.h"
#include "device/protocol/ChipCatalogue.h"
#include "frontend/Diagnosis.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <vector>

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
        // What a later run found: the connect, a read and the option bytes
        // (info, read, ob show), and the whole chip after them.
        QStringList later;
        std::vector<uint8_t> wholeFlash, sram;
        std::array<uint8_t, 16> options{};
    };

    struct Fresh {
        std::vector<uint8_t> sram;
        std::array<uint8_t, 16> options{};
    };

    static Fresh freshChip(const QString &model)
    {
        VirtualChip chip(ChipFixture::chipConfig(model));
        return {chip.sram(), chip.optionArea()};
    }

    // The commands a user runs next, from a new connect as a new process
    // would; `settled` says whether the failed run let go of the chip
    // properly or just died with its link.
    static void later(ChipFixture &f, bool settled, Run &run)
    {
        if (settled)
            f.controller.disconnectDevice();
        else if (f.controller.bootloader())
            f.controller.bootloader()->link().close();
        f.connectRequest.retries = kDefaultLostReplyRetries;
        const JobResult info = f.controller.connectDevice(f.connectRequest);
        run.later << info.message;
        if (info.ok) {
            ReadRequest read;
            read.start = 0x08000000;
            read.size = 64;
            run.later << f.controller.readMemoryRange(read).message;
            run.later << f.controller.loadOptionBytes().message;
        }
        f.controller.disconnectDevice();
        f.chip([&](VirtualChip &c) {
            run.wholeFlash = c.flash();
            run.sram = c.sram();
            run.options = c.optionArea();
            return 0;
        });
    }

    static void verifyLaterRun(const Run &run, const QByteArray &image, quint32 imageOffset, const Fresh &fresh)
    {
        QCOMPARE(run.later.size(), 3);
        QCOMPARE(run.later.at(0), QStringLiteral("设备连接成功"));
        QCOMPARE(run.later.at(2), QStringLiteral("可选字节配置加载成功"));
        // Nothing the user did not ask for: a flash byte is erased or the image's.
        for (size_t i = 0; i < run.wholeFlash.size(); ++i) {
            const qint64 at = qint64(i) - imageOffset;
            const bool inImage = at >= 0 && at < image.size();
            if (run.wholeFlash[i] != 0xFF && !(inImage && run.wholeFlash[i] == quint8(image[int(at)])))
                QFAIL(qPrintable(QStringLiteral("flash 0x%1 holds 0x%2, which nobody wrote")
                                     .arg(0x08000000 + i, 8, 16, QLatin1Char('0'))
                                     .arg(run.wholeFlash[i], 2, 16, QLatin1Char('0'))));
        }
        QVERIFY(run.sram == fresh.sram);
        QVERIFY(run.options == fresh.options);
    }

    enum class Then { Stop, NextRun, NextRunAfterDeath };

    Run flash(const QString &fault, int retries, const QByteArray &image, Then then = Then::Stop)
    {
        ChipFixture f(ChipFixture::VirtualTime{}, "VM32C100");
        f.connectRequest.retries = retries;
        f.chip([&](VirtualChip &c) {
            c.addFault(*Fault::parse(fault.toStdString()));
            return 0;
        });
        Run run;
        run.connect = f.controller.connectDevice(f.connectRequest);
        if (run.connect.ok) {
            f.setProgram(writeFileIn(dir, QStringLiteral("late.bin"), image), 0x08000000, false, true, false);
            run.download = f.controller.download(f.downloadRequest);
            run.flash = f.flashAt(0, image.size());
        }
        if (then == Then::Stop)
            f.controller.disconnectDevice();
        else
            later(f, then == Then::NextRun, run);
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

        // Whatever the failed run left, the next one finds the chip in step
        // and holding nothing but what was asked; also when the failed run
        // died without letting go of the chip.
        const Run once = flash(step, 0, image, Then::NextRun);
        verifyLaterRun(once, image, 0, freshChip(QStringLiteral("VM32C100")));
        if (!atConnect && late)
            verifyLaterRun(flash(step, 0, image, Then::NextRunAfterDeath), image, 0, freshChip(QStringLiteral("VM32C100")));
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

    // A verify read's data held on a real-time link: its first bytes come in
    // while the chip is brought back in step, and begin with an ACK as Get
    // ID's answer does; they are no Get ID answer all the same.
    void heldReadDataOnAPacedLink()
    {
        const QByteArray image = pattern(4096, 9);
        ChipFixture f(ChipFixture::VirtualTime{}, "VM32C100");
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        // The connect read the flash size; the verify's reads follow the writes.
        f.chip([](VirtualChip &c) {
            c.addFault(Fault::delay(0x11, c.commandsSeen(0x11) + 8, 3, 1000));
            return 0;
        });
        f.setProgram(writeFileIn(dir, QStringLiteral("paced.bin"), image), 0x08000000, false, true, false);
        const JobResult download = f.controller.download(f.downloadRequest);
        QVERIFY2(download.ok, qPrintable(download.message));
        QCOMPARE(f.flashAt(0, image.size()).toHex(), image.toHex());
        f.controller.disconnectDevice();
    }

    // Over USB as over the serial link: a reply held seconds is waited for
    // and the board ends byte-exact; out of retries it is a late reply, never
    // a refusal, so no hint points at read protection.
    void usbHeldReply_data()
    {
        QTest::addColumn<QString>("fault");
        for (const char *fault : {"delay:0x31:3:2:2500", "delay:0x44:1:1:2500", "delay:0x11:4:2:1000",
                                  "delay:0x11:4:3:1000"})
            QTest::addRow("%s", fault) << QString::fromLatin1(fault);
    }

    void usbHeldReply()
    {
        QFETCH(QString, fault);
        const QByteArray image = pattern(2048, 3);
        for (const int retries : {3, 0}) {
            auto f = ChipFixture::usb();
            f->connectRequest.retries = retries;
            QVERIFY2(f->connect(), qPrintable(f->lastMessage));
            f->chip([&](VirtualChip &c) {
                c.addFault(*Fault::parse(fault.toStdString()));
                return 0;
            });
            f->setProgram(writeFileIn(dir, QStringLiteral("usb.bin"), image), 0x08000000, false, true, false);
            const JobResult download = f->controller.download(f->downloadRequest);
            if (retries > 0) {
                QVERIFY2(download.ok, qPrintable(download.message));
                QCOMPARE(f->flashAt(0, image.size()).toHex(), image.toHex());
            } else {
                // Held longer than the verdict waits, it is silence; either way not a refusal.
                QVERIFY(!download.ok);
                QVERIFY2(download.kind == FailureKind::LateReply || download.kind == FailureKind::NoReply,
                         qPrintable(download.message));
                const Diagnosis d = diagnose(failureOf(WorkDownload, download, ConnectRequest(), ReadRequest(), 80 * 1024),
                                             PortAccess());
                QVERIFY2(d.code == QLatin1String("late_reply") || d.code == QLatin1String("timeout"), qPrintable(d.code));
            }
            f->controller.disconnectDevice();
        }
    }

    // A chip reset while it sends a verify read's reply, after none, some or
    // all of its bytes: the same failure each time, with one code and hint.
    void resetDuringVerify_data()
    {
        QTest::addColumn<int>("keep");
        for (const int keep : {0, 1, 100, 256})
            QTest::addRow("after %d bytes", keep) << keep;
    }

    void resetDuringVerify()
    {
        QFETCH(int, keep);
        const QByteArray image = pattern(2048, 4);
        ChipFixture f(ChipFixture::VirtualTime{}, "VM32C100");
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        f.chip([keep](VirtualChip &c) {
            c.addFault(Fault::resetInReply(0x11, c.commandsSeen(0x11) + 3, 3, keep));
            return 0;
        });
        f.setProgram(writeFileIn(dir, QStringLiteral("reset.bin"), image), 0x08000000, false, true, false);
        const JobResult download = f.controller.download(f.downloadRequest);
        QVERIFY(!download.ok);
        QCOMPARE(download.message, QStringLiteral("程序校验失败：读Memory数据长度指令执行失败，返回数据长度错误"));
        QCOMPARE(int(download.kind), int(FailureKind::NoReply));
        const Diagnosis d = diagnose(failureOf(WorkDownload, download, ConnectRequest(), ReadRequest(), 64 * 1024), PortAccess());
        QCOMPARE(d.code, QStringLiteral("timeout"));
        QVERIFY(!d.hint.isEmpty());
        f.controller.disconnectDevice();
    }

    // A write into SRAM whose address answer comes late: the chip waits for
    // the data frame, and whatever brings it back in step writes nothing there.
    void sramWriteLateAddress_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("retries");
        for (const char *model : {"VM32C100", "VM32C200", "VM32D400"})
            for (const int retries : {0, 3})
                QTest::addRow("%s, %d retries", model, retries) << QString::fromLatin1(model) << retries;
    }

    void sramWriteLateAddress()
    {
        QFETCH(QString, model);
        QFETCH(int, retries);
        const QByteArray data = pattern(16, 5);
        ChipFixture f(ChipFixture::VirtualTime{}, model);
        f.connectRequest.retries = retries;
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        f.chip([](VirtualChip &c) {
            c.addFault(Fault::delay(0x31, c.commandsSeen(0x31) + 1, 2, 300));
            return 0;
        });
        f.setProgram(writeFileIn(dir, QStringLiteral("sram.bin"), data), 0x20000100, true, false, false);
        const JobResult written = f.controller.download(f.downloadRequest);
        QCOMPARE(written.ok, retries > 0);
        Run run;
        later(f, true, run);
        QCOMPARE(run.later.value(0), QStringLiteral("设备连接成功"));
        std::vector<uint8_t> expected = freshChip(model).sram;
        if (written.ok)
            std::copy(data.begin(), data.end(), expected.begin() + 0x100);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(run.sram.data()), int(run.sram.size())).toHex(),
                 QByteArray(reinterpret_cast<const char *>(expected.data()), int(expected.size())).toHex());
        QVERIFY(std::all_of(run.wholeFlash.begin(), run.wholeFlash.end(), [](uint8_t b) { return b == 0xFF; }));
    }

    // An option write whose address or data answer comes late: the area ends
    // as it was or as asked, never anything else, and a late data answer is
    // settled by reading the area back, never by bytes sent after it.
    void optionWriteLate_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("step");
        for (const char *model : {"VM32C100", "VM32C200", "VM32E500"})
            for (const int step : {1, 2, 3})
                QTest::addRow("%s, step %d", model, step) << QString::fromLatin1(model) << step;
    }

    void optionWriteLate()
    {
        QFETCH(QString, model);
        QFETCH(int, step);
        ChipFixture f(ChipFixture::VirtualTime{}, model);
        f.connectRequest.retries = 0;
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        const JobResult loaded = f.controller.loadOptionBytes();
        QVERIFY2(loaded.ok, qPrintable(loaded.message));
        OptionWriteRequest asked = loaded.options;
        asked.fields.RDP = 0xAA;
        asked.fields.IWDG_SW = asked.fields.IWDG_SW ? 0 : 1;
        asked.words.c200Words.userWord ^= 0x1000; // the whole-word models' IWDG_SW
        const int framesBefore = int(f.frameCount());
        f.chip([&](VirtualChip &c) {
            c.addFault(Fault::delay(0x31, c.commandsSeen(0x31) + 1, step, 300));
            return 0;
        });
        const JobResult saved = f.controller.saveOptionBytes(asked);
        // Nothing followed the data frame but a new synchronisation and reads.
        const QStringList after = f.frames(size_t(framesBefore));
        const int data = int(after.indexOf(QRegularExpression(QStringLiteral("^0f.*"))));
        if (data >= 0)
            for (const QString &frame : after.mid(data + 1))
                QVERIFY2(!frame.startsWith(QLatin1String("31ce")), qPrintable(after.join(' ')));
        Run run;
        later(f, true, run);
        QCOMPARE(run.later.value(0), QStringLiteral("设备连接成功"));
        QCOMPARE(run.later.value(2), QStringLiteral("可选字节配置加载成功"));
        QCOMPARE(run.options[0], uint8_t(0xAA)); // never read protection by accident
        const std::array<uint8_t, 16> before = freshChip(model).options;
        const QByteArray area = encodeOptionArea(*findChipModel(model), asked.fields, asked.words);
        const QByteArray held(reinterpret_cast<const char *>(run.options.data()), int(run.options.size()));
        QVERIFY(area != QByteArray(reinterpret_cast<const char *>(before.data()), int(before.size())));
        if (saved.ok)
            QCOMPARE(held.toHex(), area.toHex());
        else
            QVERIFY2(run.options == before, qPrintable(saved.message));
        // A late data answer is learnt from the area itself.
        if (step == 3)
            QVERIFY2(saved.ok, qPrintable(saved.message));
    }

    // Go's address answered late: the program started; it is never sent
    // again. Never answered: the result says the program may run, and
    // nothing more is sent to it.
    void goLate_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addRow("held 300 ms") << QStringLiteral("delay:0x21:1:2:300") << true;
        QTest::addRow("never answered") << QStringLiteral("silence:0x21:1:2") << false;
    }

    void goLate()
    {
        QFETCH(QString, fault);
        QFETCH(bool, ok);
        ChipFixture f(ChipFixture::VirtualTime{}, "VM32C100");
        f.connectRequest.retries = 3;
        QVERIFY2(f.connect(), qPrintable(f.lastMessage));
        f.chip([&](VirtualChip &c) {
            c.addFault(*Fault::parse(fault.toStdString()));
            return 0;
        });
        const qint64 receivedBefore = f.chip([](VirtualChip &c) { return c.receivedByteCount(); });
        const JobResult go = f.controller.runProgram({0x08000000, {}});
        QCOMPARE(go.ok, ok);
        QVERIFY(f.controller.programStarted());
        if (!ok) {
            QCOMPARE(int(go.kind), int(FailureKind::GoUnanswered));
            QCOMPARE(diagnose(failureOf(WorkRunProgram, go, ConnectRequest(), ReadRequest(), 64 * 1024), PortAccess())
                         .code,
                     QStringLiteral("go_unanswered"));
        }
        f.controller.checkDevice();
        f.controller.disconnectDevice();
        // The command pair and one address frame, nothing after them.
        QCOMPARE(f.chip([](VirtualChip &c) { return c.receivedByteCount(); }) - receivedBefore, qint64(2 + 5));
    }
};

QTEST_GUILESS_MAIN(TestLateReplies)
#include "tst_late_replies.moc"
