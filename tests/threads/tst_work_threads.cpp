#include "../device/ChipFixture.h"
#include "../common/ConfigFile.h"
#include "sim/VirtualPortRegistry.h"
#include "threads/DeviceListenThread.h"
#include "threads/SerialPortWorkThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// What the owner heard from its threads.
enum class Heard { Connect, Disconnect, PortList, Other };

// Stands in for the main window: it owns the threads and hears what they tell.
class Owner : public QObject {
    Q_OBJECT
public:
    struct Note {
        Heard type;
        bool flag;
        QString message;
    };
    QList<Note> notes;

    int count(Heard type) const
    {
        return int(std::count_if(notes.begin(), notes.end(), [type](const Note &n) { return n.type == type; }));
    }

    // The owner wires the threads it made.
    void watch(SerialPortWorkThread &thread)
    {
        connect(&thread, &SerialPortWorkThread::jobDone, this, [this](WorkType type, const JobResult &r) {
            const Heard heard = type == WorkConnect ? Heard::Connect : type == WorkDisconnect ? Heard::Disconnect : Heard::Other;
            notes.append({heard, r.ok, r.message});
        });
        // A chip the liveness check found gone is disconnected.
        connect(&thread, &SerialPortWorkThread::chipLost, this,
                [this](const QString &message) { notes.append({Heard::Disconnect, true, message}); });
    }
    void watch(DeviceListenThread &thread)
    {
        connect(&thread, &DeviceListenThread::portsListed, this,
                [this](bool first) { notes.append({Heard::PortList, first, QString()}); });
    }
};

class TestWorkThreads : public QObject {
    Q_OBJECT

private:
    QTemporaryDir runtimeDir;

    static void writeIni(const QByteArray &content) { QVERIFY(writeConfigFile(content)); }

    static void stop(SerialPortBaseThread &thread)
    {
        // The wait matters as much as the request: destroying a QThread that is still running
        // aborts the program, and the tests keep their threads on the stack.
        thread.requestStop();
        QVERIFY(thread.wait(10000));
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
    }

    // Runs after each test function and each data row, so a period written by one does not reach
    // the next. The "missing" row of portList depends on it.
    void cleanup() { QFile::remove(configFilePath()); }

    // A request of the kind each job takes, with nothing in it.
    static JobRequest requestFor(WorkType type)
    {
        // Jobs that need no data, such as disconnect, loading option bytes and listening, fall to
        // the default, as do codes that are no job. Being a slot with a parameter, this function
        // is not run as a test.
        switch (type) {
        case WorkConnect: return ConnectRequest();
        case WorkDownload:
        case WorkVerifyImage: return DownloadRequest();
        case WorkReadMemory: return ReadRequest();
        case WorkEraseFlash: return EraseRequest();
        case WorkRunProgram: return GoRequest();
        case WorkWriteOptionBytes: return OptionWriteRequest();
        case WorkTerminal: return TerminalRequest();
        default: return std::monostate();
        }
    }

    void refusedWhenNotConnected()
    {
        Owner owner;
        DeviceControler controller;
        SerialPortWorkThread work(&owner, &controller);
        owner.watch(work);
        QString message;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!work.setWorkType(WorkDownload, message));
        QCOMPARE(message, QStringLiteral("设备未连接，请先连接设备"));
        // One token means that the claim is free.
        QCOMPARE(work.claimTokens(), 1); // the claim was not touched
        // A busy refusal takes about 300 ms because it waits for the claim. This one comes sooner,
        // since the missing connection is noticed first.
        QVERIFY(clock.elapsed() < 300);
    }

    // The refusal names the job that holds the claim. The thread is not
    // running here, so the first job keeps the claim.
    void busyTexts_data()
    {
        QTest::addColumn<int>("running");
        QTest::addColumn<QString>("text");
        QTest::newRow("connect") << int(WorkConnect) << "设备忙：正在连接设备，请稍后重试";
        QTest::newRow("disconnect") << int(WorkDisconnect) << "设备忙：正在断开连接，请稍后重试";
        QTest::newRow("download") << int(WorkDownload) << "设备忙：正在下载文件，请稍后重试";
        QTest::newRow("read memory") << int(WorkReadMemory) << "设备忙：正在读Memory，请稍后重试";
        QTest::newRow("load option bytes") << int(WorkLoadOptionBytes) << "设备忙：正在加载可选字节配置，请稍后重试";
        QTest::newRow("write option bytes") << int(WorkWriteOptionBytes) << "设备忙：正在配置可选字节，请稍后重试";
        QTest::newRow("listen") << int(WorkListenDevice) << "设备忙：正在监听设备，请稍后重试";
        QTest::newRow("terminal") << int(WorkTerminal) << "设备忙：串口终端已打开，请先关闭";
        QTest::newRow("none") << int(WorkNone) << "设备忙：未知工作类型";
        QTest::newRow("out of range") << 12 << "设备忙：未知工作类型";
    }

    void busyTexts()
    {
        QFETCH(int, running);
        QFETCH(QString, text);
        Owner owner;
        ChipFixture chip("VM32C100");
        QVERIFY(chip.connect()); // a connected chip: jobs are not refused for want of one
        SerialPortWorkThread work(&owner, &chip.controller);
        owner.watch(work);
        QString message;
        QVERIFY(work.setWorkType(WorkType(running), requestFor(WorkType(running)), message));
        QElapsedTimer clock;
        clock.start();
        // A user's job waits for a probe instead (below); a second probe is refused.
        const WorkType second = running == WorkListenDevice ? WorkListenDevice : WorkReadMemory;
        QVERIFY(!work.setWorkType(second, requestFor(second), message));
        QVERIFY(clock.elapsed() >= 299);
        QCOMPARE(message, text);
        QVERIFY(work.isBusy());
        work.endWork();
        QVERIFY(!work.isBusy());
    }

    // A liveness probe that waits seconds for a late answer does not refuse
    // the user's job: the job runs right after it, with its own one result.
    void jobWaitsForProbe()
    {
        Owner owner;
        ChipFixture chip("VM32C100");
        SerialPortWorkThread work(&owner, &chip.controller);
        owner.watch(work);
        work.start();
        QString message;
        // The link belongs to the work thread: the connect runs there too.
        QVERIFY(work.setWorkType(WorkConnect, chip.jobRequest(), message));
        QTRY_COMPARE_WITH_TIMEOUT(owner.count(Heard::Connect), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(work.workType(), WorkNone, 10000);
        QSignalSpy results(&work, &SerialPortWorkThread::jobDone);
        chip.chip([](VirtualChip &c) {
            c.addFault(Fault::delay(0x02, c.commandsSeen(0x02) + 1, 1, 1500));
            return 0;
        });
        QVERIFY(work.setWorkType(WorkListenDevice, message));
        QTRY_VERIFY_WITH_TIMEOUT(work.workType() == WorkListenDevice, 10000);
        ReadRequest read;
        read.start = 0x08000000;
        read.size = 16;
        QVERIFY2(work.setWorkType(WorkReadMemory, read, message), qPrintable(message));
        // A second one while the first waits is refused, naming the first.
        QVERIFY(!work.setWorkType(WorkReadMemory, read, message));
        QCOMPARE(message, QStringLiteral("设备忙：正在读Memory，请稍后重试"));
        // A probe that finds the chip says nothing; the read has its one result.
        QTRY_VERIFY_WITH_TIMEOUT(results.size() == 1, 30000);
        QCOMPARE(WorkType(results.at(0).at(0).toInt()), WorkReadMemory);
        const JobResult readResult = results.at(0).at(1).value<JobResult>();
        QVERIFY2(readResult.ok, qPrintable(readResult.message));
        QCOMPARE(readResult.data, QByteArray(16, char(0xFF)));
        QCOMPARE(owner.count(Heard::Disconnect), 0);
        // On the wire: the probe's Get ID, its late answer waited for, then the read.
        const QStringList frames = chip.frames();
        QVERIFY(frames.lastIndexOf("02fd") < frames.lastIndexOf("11ee"));
        QTRY_VERIFY_WITH_TIMEOUT(work.claimTokens() == 1, 10000);
        stop(work);
    }

    // A request of another kind than the job's is refused before the claim.
    void requestMustFitTheJob_data()
    {
        QTest::addColumn<int>("job");
        QTest::addColumn<int>("kind"); // the request's alternative
        QTest::newRow("download without its file") << int(WorkDownload) << 0;
        QTest::newRow("read with a download's request") << int(WorkReadMemory) << 2;
        QTest::newRow("disconnect with a connect's request") << int(WorkDisconnect) << 1;
    }

    void requestMustFitTheJob()
    {
        QFETCH(int, job);
        QFETCH(int, kind);
        Owner owner;
        ChipFixture chip("VM32C100");
        QVERIFY(chip.connect()); // a connected chip: jobs are not refused for want of one
        SerialPortWorkThread work(&owner, &chip.controller);
        owner.watch(work);
        // The kind column is an index into this array: 0 for no request, 1 for connect, 2 for
        // download. A changed order would change what the rows test.
        const JobRequest requests[] = {std::monostate(), ConnectRequest(), DownloadRequest()};
        QString message;
        QVERIFY(!work.setWorkType(WorkType(job), requests[kind], message));
        QCOMPARE(message, QStringLiteral("内部错误：请求与工作类型不符"));
        QCOMPARE(work.claimTokens(), 1);
        // The same job with a fitting request is accepted straight away, so the refusal left
        // nothing behind that blocks it.
        QVERIFY(work.setWorkType(WorkType(job), requestFor(WorkType(job)), message));
        work.endWork();
    }

    void unknownWorkTypeClearedSilently()
    {
        Owner owner;
        ChipFixture chip("VM32C100");
        QVERIFY(chip.connect()); // a connected chip: jobs are not refused for want of one
        SerialPortWorkThread work(&owner, &chip.controller);
        owner.watch(work);
        work.start();
        QString message;
        // No job has code 15, and the type holds it (its values need four
        // bits): a value from outside, such as a corrupted request.
        QVERIFY(work.setWorkType(WorkType(15), message));
        // The worker clears the job in its own thread, so both the type and the claim are polled
        // instead of being read once.
        QTRY_COMPARE_WITH_TIMEOUT(work.workType(), WorkNone, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(work.claimTokens(), 1, 10000);
        // Delivers any notice still in the queue; without it the list could be empty merely
        // because nothing had been delivered.
        QCoreApplication::processEvents();
        QVERIFY(owner.notes.isEmpty());
        // The port belongs to this thread: closed here, not by the stopping worker.
        chip.controller.disconnectDevice();
        stop(work);
    }

    void connectAndDisconnectJobs()
    {
        Owner owner;
        ChipFixture f("VM32C100");
        SerialPortWorkThread work(&owner, &f.controller);
        owner.watch(work);
        work.start();
        QString message;
        QVERIFY(work.setWorkType(WorkConnect, f.jobRequest(), message));
        QTRY_COMPARE_WITH_TIMEOUT(owner.notes.size(), 1, 10000);
        QCOMPARE(owner.notes[0].type, Heard::Connect);
        QVERIFY(owner.notes[0].flag);
        QCOMPARE(owner.notes[0].message, QStringLiteral("设备连接成功"));
        QTRY_COMPARE_WITH_TIMEOUT(work.workType(), WorkNone, 10000);

        QVERIFY(work.setWorkType(WorkDisconnect, message));
        QTRY_COMPARE_WITH_TIMEOUT(owner.notes.size(), 2, 10000);
        QCOMPARE(owner.notes[1].type, Heard::Disconnect);
        QVERIFY(owner.notes[1].flag);
        QCOMPARE(owner.notes[1].message, QStringLiteral("设备断开连接"));
        QVERIFY(!f.controller.isConnected());
        stop(work);
    }

    // A connect that takes its time (a chip that never answers) keeps others out.
    void busyWhileAJobRuns()
    {
        Owner owner;
        ChipFixture f("VM32C100");
        // The chip ignores far more sync bytes than the handshake sends, so the connect lasts long
        // enough for the second request to meet it. The lambda returns a value because chip()
        // hands its result back.
        f.chip([](VirtualChip &c) { c.addFault(Fault::ignoreSync(1000)); return 0; });
        SerialPortWorkThread work(&owner, &f.controller);
        owner.watch(work);
        work.start();
        QString message;
        QVERIFY(work.setWorkType(WorkConnect, f.jobRequest(), message));
        QVERIFY(!work.setWorkType(WorkConnect, f.jobRequest(), message));
        QCOMPARE(message, QStringLiteral("设备忙：正在连接设备，请稍后重试"));
        // The limit is higher than elsewhere because the handshake has to run through its attempts
        // before it fails.
        QTRY_COMPARE_WITH_TIMEOUT(owner.notes.size(), 1, 20000);
        QCOMPARE(owner.notes[0].message, QStringLiteral("自动波特率握手失败"));
        QVERIFY(!owner.notes[0].flag);
        stop(work);
    }

    void stopWhileConnectedDisconnects()
    {
        Owner owner;
        ChipFixture f("VM32C100");
        SerialPortWorkThread work(&owner, &f.controller);
        owner.watch(work);
        work.start();
        QString message;
        QVERIFY(work.setWorkType(WorkConnect, f.jobRequest(), message));
        QTRY_COMPARE_WITH_TIMEOUT(owner.notes.size(), 1, 10000);
        // The worker closes the connection itself as it ends, so the controller can be checked as
        // soon as the wait returns.
        stop(work);
        QVERIFY(!f.controller.isConnected());
        QCoreApplication::processEvents();
        QCOMPARE(owner.notes.size(), 1); // nothing emitted on the way out
    }

    // The listen thread notices a chip that stopped answering.
    void livenessCheck_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::newRow("serial chip reset") << false;
        QTest::newRow("usb cable pulled") << true;
    }

    void livenessCheck()
    {
        QFETCH(bool, usb);
        writeIni("[DevListen]\nTimeout=20\n");
        Owner owner;
        // The serial chip in virtual time: its silence is waited out in no real time.
        std::unique_ptr<ChipFixture> f = usb ? ChipFixture::usb()
                                             : std::make_unique<ChipFixture>(ChipFixture::VirtualTime(), "VM32C100");
        SerialPortWorkThread work(&owner, &f->controller);
        owner.watch(work);
        DeviceListenThread listen(&owner, &f->controller, &work);
        owner.watch(listen);
        work.start();
        QString message;
        QVERIFY(work.setWorkType(WorkConnect, f->jobRequest(), message));
        QTRY_COMPARE_WITH_TIMEOUT(owner.count(Heard::Connect), 1, 10000);
        QVERIFY(f->controller.isConnected());
        listen.start();
        // Checks pass while the chip answers.
        QTRY_VERIFY_WITH_TIMEOUT(f->chip([](VirtualChip &c) { return c.trace().size(); }) > 12, 10000);
        QCOMPARE(owner.count(Heard::Disconnect), 0);

        if (usb)
            usbstub::setPlugged(false);
        else
            f->chip([](VirtualChip &c) { c.reset(); return 0; });
        QTRY_COMPARE_WITH_TIMEOUT(owner.count(Heard::Disconnect), 1, 10000);
        const auto note = *std::find_if(owner.notes.begin(), owner.notes.end(),
                                        [](const Owner::Note &n) { return n.type == Heard::Disconnect; });
        QVERIFY(note.flag);
        QCOMPARE(note.message, QStringLiteral("设备断开连接"));
        QVERIFY(!f->controller.isConnected());
        stop(listen);
        stop(work);
        usbstub::setPlugged(true);
    }

    // A busy host or an adapter's timer may hold one answer past its wait;
    // the check asks again before it gives a healthy chip up.
    void livenessForgivesALateAnswer()
    {
        writeIni("[DevListen]\nTimeout=20\n");
        Owner owner;
        ChipFixture f("VM32C100");
        SerialPortWorkThread work(&owner, &f.controller);
        owner.watch(work);
        DeviceListenThread listen(&owner, &f.controller, &work);
        owner.watch(listen);
        work.start();
        QString message;
        QVERIFY(work.setWorkType(WorkConnect, f.jobRequest(), message));
        QTRY_COMPARE_WITH_TIMEOUT(owner.count(Heard::Connect), 1, 10000);
        const auto getIds = [&f] {
            return f.chip([](VirtualChip &c) {
                return int(std::count_if(c.trace().begin(), c.trace().end(),
                                         [](const VirtualChip::Frame &fr) { return fr.command == 0x02; }));
            });
        };
        const int late = getIds() + 2;
        f.chip([late](VirtualChip &c) { c.addFault(Fault::delay(0x02, late, 1, 250)); return 0; });
        listen.start();
        // The late one, the one asked again, and two more checks.
        QTRY_VERIFY_WITH_TIMEOUT(getIds() >= late + 3 || owner.count(Heard::Disconnect) > 0, 20000);
        stop(listen);
        stop(work);
        QCOMPARE(owner.count(Heard::Disconnect), 0);
    }

    void portList_data()
    {
        QTest::addColumn<QByteArray>("period");
        QTest::newRow("20 ms") << QByteArray("20");
        QTest::newRow("back to back") << QByteArray("0");
        // A null period means that no ini file is written and the listener falls back to its
        // default. "0" is not null and is written like any other value.
        QTest::newRow("missing, 1000 ms") << QByteArray();
    }

    // First scan with flag true; a new port at the next pass with flag false;
    // an unchanged pass says nothing.
    void portList()
    {
        QFETCH(QByteArray, period);
        if (!period.isNull())
            writeIni("[DevListen]\nTimeout=" + period + "\n");
        Owner owner;
        DeviceControler controller;
        SerialPortWorkThread work(&owner, &controller);
        owner.watch(work);
        DeviceListenThread listen(&owner, &controller, &work);
        owner.watch(listen);
        listen.scanner().addSource(&announcedPorts); // as the window hands it
        listen.start();
        QTRY_COMPARE_WITH_TIMEOUT(owner.notes.size(), 1, 10000);
        QCOMPARE(owner.notes[0].type, Heard::PortList);
        QVERIFY(owner.notes[0].flag);

        PtyAdapter adapter(ChipFixture::chipConfig("VM32C100"), {});
        QVERIFY(adapter.start());
        const QString path = QString::fromStdString(adapter.portPath());
        const QString registration = VirtualPortRegistry::add(path, "VM32C100");
        QVERIFY(!registration.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(owner.notes.size(), 2, 10000);
        QCOMPARE(owner.notes[1].type, Heard::PortList);
        QVERIFY(!owner.notes[1].flag);
        QVERIFY(listen.currentPortList().contains(path + QStringLiteral(" VM32虚拟芯片VM32C100（vm32sim）")));
        QFile::remove(registration);
        QTRY_COMPARE_WITH_TIMEOUT(owner.notes.size(), 3, 10000);
        QVERIFY(!listen.currentPortList().contains(path + QStringLiteral(" VM32虚拟芯片VM32C100（vm32sim）")));
        stop(listen);
    }

    void negativePeriodScansOnce()
    {
        writeIni("[DevListen]\nTimeout=-1\n");
        Owner owner;
        DeviceControler controller;
        SerialPortWorkThread work(&owner, &controller);
        owner.watch(work);
        DeviceListenThread listen(&owner, &controller, &work);
        owner.watch(listen);
        listen.start();
        QVERIFY(listen.wait(10000)); // ends by itself after the first scan
        // wait blocks this thread without running its event loop, so the notice is still queued
        // and has to be delivered here.
        QCoreApplication::processEvents();
        QCOMPARE(owner.notes.size(), 1);
        QVERIFY(owner.notes[0].flag);
    }

    void stopsPromptly()
    {
        // The period is 100 seconds and stop allows ten, so the test passes only if the request
        // interrupts the listener's pause.
        writeIni("[DevListen]\nTimeout=100000\n");
        Owner owner;
        DeviceControler controller;
        SerialPortWorkThread work(&owner, &controller);
        owner.watch(work);
        DeviceListenThread listen(&owner, &controller, &work);
        owner.watch(listen);
        work.start();
        listen.start();
        QTRY_COMPARE_WITH_TIMEOUT(owner.notes.size(), 1, 10000);
        stop(listen); // long before the period ends
        stop(work);
    }
};

QTEST_GUILESS_MAIN(TestWorkThreads)
#include "tst_work_threads.moc"
