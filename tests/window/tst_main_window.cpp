#include "../common/TempFile.h"
#include "WindowFixture.h"
#include "base/AppFont.h"
#include "base/UserState.h"
#include "threads/DeviceControler.h"
#include "sim/usbstub/UsbStub.h"
#include "threads/DeviceListenThread.h"
#include "threads/SerialPortWorkThread.h"
#include "window/PortEntryView.h"

#include <QAbstractEventDispatcher>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QRegularExpression>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <atomic>
#include <xcb/xcb.h>
#include <unistd.h>
#include <thread>

static const QStringList kNoTarget{"--", "--", "--", "--", "--"};

// The main window driven as a user drives it: connection panel, log pane,
// notifications and the close check, against virtual chips.
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    struct ControlState {
        QString text;
        bool connectEnabled;
        bool modelEnabled;
        bool linkEnabled;
        bool operator==(const ControlState &o) const
        {
            return text == o.text && connectEnabled == o.connectEnabled && modelEnabled == o.modelEnabled
                   && linkEnabled == o.linkEnabled;
        }
    };

    static ControlState state(const WindowFixture &f)
    {
        return {f.w<QAbstractButton>("btnConnect")->text(), f.w<QAbstractButton>("btnConnect")->isEnabled(),
                f.w<QComboBox>("cbChipType")->isEnabled(), f.w<QComboBox>("comboBox_USB_UART")->isEnabled()};
    }

    // A virtual chip's entry in the port list, as if a vm32sim with this pid
    // served `path`; the file to remove to make it go again.
    static QString announce(qint64 pid, const char *path)
    {
        QDir().mkpath(VirtualPortRegistry::directory());
        const QString file = VirtualPortRegistry::directory() + QStringLiteral("/%1.port").arg(pid);
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(QByteArray(path) + "\tVM32C200\n");
        return file;
    }

    static QByteArray configFileContent()
    {
        QFile file(configFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QString describe(const QList<ControlState> &states)
    {
        QStringList out;
        for (const ControlState &s : states)
            out << QStringLiteral("%1/%2/%3/%4").arg(s.text).arg(s.connectEnabled).arg(s.modelEnabled).arg(s.linkEnabled);
        return out.join(QStringLiteral(" -> "));
    }

    static QStringList targetLabels(const WindowFixture &f)
    {
        QStringList out;
        for (const char *name : {"lbDeviceName", "lbDeviceID", "lbBootloaderVer", "lbFlashSize", "lbCPU"})
            out << f.text(name);
        return out;
    }

    QTemporaryDir dir;

private slots:
    // The sample configuration, unless a test writes its own.
    void init() { QVERIFY(writeConfigFile(kSampleConfig)); }
    void cleanup() { QFile::remove(configFilePath()); }

    // The window owns the controller and both threads; the threads start
    // later, and the destructor stops them before anything goes.
    void ownsItsWorkers()
    {
        auto *window = new VM32ISP;
        QPointer<DeviceControler> controller = window->deviceControler();
        QPointer<SerialPortWorkThread> work = window->workThreadObject();
        QPointer<DeviceListenThread> listen = window->listenThreadObject();
        QVERIFY(controller && work && listen);
        QCOMPARE(controller->parent(), window);
        QCOMPARE(work->parent(), window);
        QCOMPARE(listen->parent(), window);
        QVERIFY(!work->isRunning());
        QVERIFY(!listen->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(work->isRunning() && listen->isRunning(), 10000); // started by slotInit
        delete window;
        QVERIFY(controller.isNull());
        QVERIFY(work.isNull());
        QVERIFY(listen.isNull());
    }

    // Before initialisation only the link selector is filled; afterwards the
    // panel shows what the configuration says.
    void initialisation()
    {
        QVERIFY(writeConfigFile("[ChipType]\nNameList=VM32C100,VM32D400\n[Serial]\nStopBit=1\nDataBit=8\nParity=Even\n"
                                "Baudrate=9600,115200\n[AppProgram]\nProgramVerify=true\nStartAddr=0x08001000\n"
                                "[FlashProgram]\nStartAddr=0x08000000\nDataSize=256\nDataWidth=16\n"));
        WindowFixture f;
        f.build();
        for (const char *box : {"cbChipType", "cbPort", "cbBaudRate", "cbStopBit", "cbDataBit", "cbCheckBit",
                                "cbDataWidth", "cbEndian"})
            QCOMPARE(f.w<QComboBox>(box)->count(), 0);
        QCOMPARE(f.w<QComboBox>("comboBox_USB_UART")->count(), 2);
        QVERIFY(f.w<QFrame>("frameUSB")->isHidden());
        QVERIFY(f.w<QComboBox>("comboBox_USB_UART")->isHidden());
        f.shell.reset();

        QVERIFY(f.open());
        QVERIFY(f.log().startsWith(QStringLiteral("[")));
        QCOMPARE(f.log().section('\n', 0, 0).mid(11), QStringLiteral("正在扫描串口设备"));
        QCOMPARE(f.w<QComboBox>("cbChipType")->count(), 2);
        QCOMPARE(f.w<QComboBox>("cbBaudRate")->currentText(), QStringLiteral("115200"));
        for (const char *fixed : {"cbStopBit", "cbDataBit", "cbCheckBit"})
            QVERIFY(!f.w<QComboBox>(fixed)->isEnabled());
        QCOMPARE(f.w<QComboBox>("cbCheckBit")->currentText(), QStringLiteral("Even"));
        QCOMPARE(f.w<QStackedWidget>("stackedWidget")->currentIndex(), 0);
        QVERIFY(!f.w<QLineEdit>("leStartAddr")->isEnabled());
        QCOMPARE(f.w<QLineEdit>("leStartAddr")->text(), QStringLiteral("0x08001000"));
        QCOMPARE(f.w<QLineEdit>("leStartAddr")->placeholderText(), QStringLiteral("Tips: 仅在BIN文件下有效"));
        QVERIFY(f.w<QAbstractButton>("cbProgramVerify")->isChecked());
        QVERIFY(!f.w<QAbstractButton>("cbRun")->isChecked());
        QCOMPARE(f.w<QComboBox>("cbDataWidth")->currentText(), QStringLiteral("16-Bit"));
        QCOMPARE(f.w<QComboBox>("cbEndian")->currentText(), QStringLiteral("大端")); // Endian absent
        auto *options = f.w<QTableWidget>("twOptionByte");
        QCOMPARE(options->columnCount(), 3);
        QCOMPARE(options->horizontalHeaderItem(1)->text(), QStringLiteral("值"));
        QVERIFY(options->verticalHeader()->isHidden());
        QVERIFY(!f.w<QTableWidget>("twMemory")->horizontalHeader()->isHidden());
        QVERIFY(f.portEntry().endsWith(QStringLiteral("VM32虚拟芯片VM32C100（vm32sim）")));
        // The address fields take hexadecimal digits and x only.
        f.type("leReadMemSize", QStringLiteral("0x1g0!"));
        QCOMPARE(f.w<QLineEdit>("leReadMemSize")->text(), QStringLiteral("0x10"));
    }

    void defaultBaudRate_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("current");
        QTest::newRow("115200 offered") << QByteArray("9600,19200,115200") << "115200";
        QTest::newRow("9600 without 115200") << QByteArray("19200,9600,38400") << "9600";
        QTest::newRow("neither: the first") << QByteArray("19200,38400") << "19200";
        QTest::newRow("no list") << QByteArray() << "";
    }

    void defaultBaudRate()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, current);
        QVERIFY(writeConfigFile("[ChipType]\nNameList=VM32C100\n[Serial]\nBaudrate=" + list + "\n"));
        WindowFixture f;
        QVERIFY(f.open());
        QCOMPARE(f.w<QComboBox>("cbBaudRate")->currentText(), current);
    }

    // Model and link choices: which frame shows, the title, the USB identifiers.
    void modelAndLink_data()
    {
        QTest::addColumn<QStringList>("steps"); // "model:NAME", "link:UART|USB", "vid:TEXT"
        QTest::addColumn<bool>("linkShown");
        QTest::addColumn<bool>("usbShown");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("vid");
        QTest::newRow("uart model") << QStringList{"model:VM32C200"} << false << false << "串口设置" << "";
        QTest::newRow("VM32D400 starts on UART") << QStringList{"model:VM32D400"} << true << false << "串口设置" << "0x4E3B";
        QTest::newRow("VM32D400 over USB") << QStringList{"model:VM32D400", "link:USB"} << true << true << "USB设置"
                                           << "0x4E3B";
        QTest::newRow("USB, then another model")
            << QStringList{"model:VM32D400", "link:USB", "model:VM32C100"} << false << false << "串口设置" << "0x4E3B";
        QTest::newRow("identifiers reset on choosing VM32D400 again")
            << QStringList{"model:VM32D400", "link:USB", "vid:1234", "model:VM32E500", "model:VM32D400"} << true
            << false << "串口设置" << "0x4E3B";
        QTest::newRow("identifiers kept over a link switch")
            << QStringList{"model:VM32D400", "link:USB", "vid:1234", "link:UART", "link:USB"} << true << true
            << "USB设置" << "1234";
    }

    void modelAndLink()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, linkShown);
        QFETCH(bool, usbShown);
        QFETCH(QString, title);
        QFETCH(QString, vid);
        WindowFixture f;
        QVERIFY(f.open());
        for (const QString &step : steps) {
            const QString value = step.section(':', 1);
            if (step.startsWith("model:"))
                QVERIFY(f.choose("cbChipType", value));
            else if (step.startsWith("link:"))
                QVERIFY(f.choose("comboBox_USB_UART", value));
            else
                f.type("lineEdit_VID", value);
        }
        QCOMPARE(f.w<QComboBox>("comboBox_USB_UART")->isVisible(), linkShown);
        QCOMPARE(f.w<QFrame>("frameUSB")->isVisible(), usbShown);
        QCOMPARE(f.w<QFrame>("frameUART")->isVisible(), !usbShown);
        QCOMPARE(f.text("label_TITLE"), title);
        if (!vid.isEmpty())
            QCOMPARE(f.w<QLineEdit>("lineEdit_VID")->text(), vid);
    }

    // USB identifiers that do not convert stop the connect; good ones connect
    // through the libusb stand-in.
    void usbIdentifiers_data()
    {
        QTest::addColumn<QString>("pid");
        QTest::addColumn<QString>("vid");
        QTest::addColumn<QString>("line");
        QTest::newRow("trailing h") << "3509h" << "0x4E3B" << "PID转换错误";
        QTest::newRow("bare prefix") << "0x" << "0x4E3B" << "PID转换错误";
        QTest::newRow("empty") << "" << "0x4E3B" << "PID转换错误";
        QTest::newRow("vendor not a number") << "0x3509" << "zz" << "VID转换错误";
        QTest::newRow("both wrong: the product first") << "x" << "zz" << "PID转换错误";
        QTest::newRow("product past 16 bits") << "0x13509" << "0x4E3B" << "PID转换错误";
        QTest::newRow("vendor past 16 bits") << "0x3509" << "0x14E3B" << "VID转换错误";
        QTest::newRow("decimal vendor past 16 bits") << "0x3509" << "65536" << "VID转换错误";
        QTest::newRow("decimal product") << "13577" << "0x4E3B" << "设备连接成功";
    }

    void usbIdentifiers()
    {
        QFETCH(QString, pid);
        QFETCH(QString, vid);
        QFETCH(QString, line);
        usbstub::Settings settings;
        settings.chip.model = "VM32D400";
        usbstub::configure(settings);
        WindowFixture f(QStringLiteral("VM32D400"));
        QVERIFY(f.open());
        QVERIFY(f.choose("cbChipType", "VM32D400"));
        QVERIFY(f.choose("comboBox_USB_UART", "USB"));
        f.type("lineEdit_PID", pid);
        f.type("lineEdit_VID", vid);
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.log().contains(line), 20000);
        if (line == QStringLiteral("设备连接成功")) {
            QTRY_VERIFY(f.connected());
            QCOMPARE(f.text("lbFlashSize"), QStringLiteral("80KB"));
            QCOMPARE(f.text("lbCPU"), QStringLiteral("Cortex-M4"));
        } else {
            QVERIFY(f.disconnected());
            QVERIFY(f.w<QComboBox>("cbChipType")->isEnabled());
            QVERIFY(!f.log().contains(QStringLiteral("正在连接设备")));
        }
    }

    // One VM32D400 of two on the bus, typed into the port box by its place:
    // that one is connected over USB, the other is never claimed.
    void usbPlaceTyped()
    {
        usbstub::Settings first, second;
        first.serialNumber = "VMA0001";
        second.serialNumber = "VMB0002";
        second.port = 5;
        usbstub::configureSeveral({first, second});
        WindowFixture f(QStringLiteral("VM32D400"));
        QVERIFY(f.open());
        QVERIFY(f.choose("cbChipType", "VM32D400"));
        f.typePort(QStringLiteral("usb:1-5"));
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.connected(), 20000);
        QVERIFY(f.log().contains(QStringLiteral("USB握手成功")));
        QCOMPARE(usbstub::stats(1).claims, 1);
        QCOMPARE(usbstub::stats(0).claims, 0);
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        usbstub::configure(usbstub::Settings());
    }

    // The control states from connect to disconnect, recorded after each notification.
    void connectionStates_data()
    {
        QTest::addColumn<bool>("autoLoad");
        QTest::addColumn<QString>("afterConnect");
        QTest::newRow("without option-byte load") << false << "断开/1/0/0";
        QTest::newRow("with option-byte load") << true << "断开/0/0/0 -> 断开/1/0/0";
    }

    void connectionStates()
    {
        QFETCH(bool, autoLoad);
        QFETCH(QString, afterConnect);
        QVERIFY(writeConfigFile(QByteArray("[ChipType]\nNameList=VM32C100,VM32D400\n[Serial]\nBaudrate=115200\n"
                                           "[ObProgram]\nAutoGetObInfo=")
                                + (autoLoad ? "true" : "false") + "\n"));
        WindowFixture f;
        QVERIFY(f.open());
        QCOMPARE(describe({state(f)}), QStringLiteral("连接/1/1/1"));
        QList<ControlState> seen;
        // Queued after the job's completion, so each entry is the state a job's end left.
        QObject::connect(f.window()->workThreadObject(), &SerialPortWorkThread::jobDone, f.window(),
                         [&] { seen << state(f); });
        QVERIFY(f.choosePort());
        f.click("btnConnect");
        QCOMPARE(describe({state(f)}), QStringLiteral("连接中.../0/0/0"));
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), autoLoad ? 2 : 1, 20000);
        QCOMPARE(describe(seen), afterConnect);
        QCOMPARE(targetLabels(f), (QStringList{"VM32C100", "0x0c10", "3.1", "60KB", "Cortex-M0"}));
        if (autoLoad)
            QCOMPARE(f.w<QTableWidget>("twOptionByte")->rowCount(), 24);

        seen.clear();
        f.click("btnConnect");
        QCOMPARE(describe({state(f)}), QStringLiteral("断开/0/0/0"));
        QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 1, 20000);
        QCOMPARE(describe(seen), QStringLiteral("连接/1/1/1"));
        QCOMPARE(targetLabels(f), kNoTarget);
        // The user's own disconnect: one green line.
        const QStringList lines = f.log().split('\n');
        QVERIFY(lines.last().endsWith(QStringLiteral("设备断开连接")));
        QCOMPARE(f.lineColour(lines.size() - 1), QColor("green"));
    }

    // A disconnect refused while a job runs gives the button back, never the
    // model or link selectors of the connected chip.
    void refusedDisconnectKeepsTheModel()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        QVERIFY(!f.w<QComboBox>("cbChipType")->isEnabled());
        SerialPortWorkThread *work = f.window()->workThreadObject();
        bool claimed = false; // a job of someone else's holds the claim
        QTRY_VERIFY_WITH_TIMEOUT(claimed || (claimed = work->tryClaim(100)), 20000);
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.log().contains(QStringLiteral("设备忙")), 20000);
        QVERIFY(f.w<QAbstractButton>("btnConnect")->isEnabled());
        QVERIFY(!f.w<QComboBox>("cbChipType")->isEnabled());
        QVERIFY(!f.w<QComboBox>("comboBox_USB_UART")->isEnabled());
        work->endWork();
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        QVERIFY(f.w<QComboBox>("cbChipType")->isEnabled());
    }

    // A refused option-byte load after a connect leaves the disconnect button usable.
    void refusedOptionLoadKeepsDisconnect()
    {
        QVERIFY(writeConfigFile("[ChipType]\nNameList=VM32C100\n[Serial]\nBaudrate=115200\n[ObProgram]\nAutoGetObInfo=1\n"));
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.choosePort());
        // When the connect job ends, another holder takes the job claim before
        // the window handles its result (the GUI thread sleeps meanwhile).
        SerialPortWorkThread *work = f.window()->workThreadObject();
        std::atomic<bool> held{false};
        std::thread holder;
        QObject::connect(f.window()->workThreadObject(), &SerialPortWorkThread::jobDone, f.window(),
                         [&](WorkType type) {
                             if (type == WorkConnect)
                                 holder = std::thread([&] { held = work->tryClaim(20000); });
                         }, Qt::DirectConnection);
        f.click("btnConnect");
        for (int i = 0; i < 2000 && !held; ++i)
            QThread::msleep(10);
        holder.join();
        QVERIFY(held);
        QTRY_VERIFY_WITH_TIMEOUT(f.log().contains(QStringLiteral("设备忙")), 20000);
        work->endWork();
        QVERIFY(f.connected()); // the user can still disconnect
        QVERIFY(f.w<QAbstractButton>("btnStartDown")->isEnabled());
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
    }

    // Connects that fail go back to Disconnected and leave the labels alone.
    void failedConnect_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("otherBaud");
        QTest::newRow("silent chip") << "ignore-sync:1000" << false;
        QTest::newRow("another baud rate without reset") << "" << true;
    }

    void failedConnect()
    {
        QFETCH(QString, fault);
        QFETCH(bool, otherBaud);
        QVERIFY(writeConfigFile("[ChipType]\nNameList=VM32C100\n[Serial]\nBaudrate=9600,115200\n"));
        WindowFixture f(QStringLiteral("VM32C100"), PtyAdapter::Options::delivery(true));
        if (!fault.isEmpty())
            f.withChip([&](VirtualChip &c) { c.addFault(*Fault::parse(fault.toStdString())); return 0; });
        QVERIFY(f.open());
        if (otherBaud) {
            QVERIFY(f.connectChip());
            f.click("btnConnect");
            QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
            QVERIFY(f.choose("cbBaudRate", "9600"));
            const int lines = f.log().count('\n');
            f.click("btnConnect");
            QCOMPARE(f.log().section('\n', lines + 1).mid(11),
                     QStringLiteral("检测到软件串口配置信息已修改，请确认芯片已复位"));
        } else {
            QVERIFY(f.choosePort());
            f.click("btnConnect");
        }
        QCOMPARE(f.w<QAbstractButton>("btnConnect")->text(), QStringLiteral("连接中..."));
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        QVERIFY(f.w<QTextBrowser>("tbLog")->toHtml().contains(QStringLiteral("#ff0000")));
        // The handshake's failure, then the port it was tried on.
        const QStringList lines = f.log().split('\n');
        QVERIFY2(lines.at(lines.size() - 2).contains(QStringLiteral("自动波特率握手失败")), qPrintable(f.log()));
        QVERIFY2(lines.last().contains(QStringLiteral("端口%1上没有芯片应答").arg(f.port)), qPrintable(lines.last()));
        QCOMPARE(f.lineColour(lines.size() - 1), QColor(Qt::red));
        QCOMPARE(targetLabels(f), kNoTarget);
        QVERIFY(f.w<QComboBox>("cbChipType")->isEnabled());
    }

    // The chip goes away while connected: the listen thread notices.
    void chipUnplugged()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        f.chip.stop();
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 10000);
        QCOMPARE(targetLabels(f), kNoTarget);
        // Not a disconnect anybody chose: red, and it says the link was lost.
        const QStringList lines = f.log().split('\n');
        QVERIFY(lines.at(lines.size() - 2).endsWith(QStringLiteral("设备断开连接")));
        QVERIFY(lines.last().contains(QStringLiteral("与芯片的连接已丢失")));
        QCOMPARE(f.lineColour(lines.size() - 2), QColor(Qt::red));
        QCOMPARE(f.lineColour(lines.size() - 1), QColor(Qt::red));
    }

    // A busy machine: the chip answers the idle connection's liveness
    // questions late, two in a row. The connection stays, with no red line;
    // a chip that then goes silent for good is declared lost.
    void idleConnectionSurvivesLateAnswers()
    {
        WindowFixture f;
        QVERIFY(f.open());
        // The probes' waits for a late or a lost reply take no real time.
        f.useVirtualTime();
        QVERIFY(f.connectChip());
        const int asked = f.withChip([](VirtualChip &c) {
            const int seen = c.commandsSeen(0x02);
            for (int n = seen + 1; n <= seen + 2; ++n)
                c.addFault(Fault::delay(0x02, n, 1, 1300));
            return seen;
        });
        // Both late questions and one more after them have been answered.
        QTRY_VERIFY_WITH_TIMEOUT(f.withChip([](VirtualChip &c) { return c.commandsSeen(0x02); }) >= asked + 3, 30000);
        QVERIFY(f.connected());
        QVERIFY2(f.failures().isEmpty(), qPrintable(f.failures().join('\n')));
        QCOMPARE(f.text("lbDeviceName"), QStringLiteral("VM32C100"));

        f.withChip([](VirtualChip &c) {
            c.addFault(Fault::silence(0x02, c.commandsSeen(0x02) + 1, 1));
            return 0;
        });
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 30000);
        QVERIFY(f.log().contains(QStringLiteral("与芯片的连接已丢失")));
    }

    // A 1366 x 768 screen with a 40-pixel panel, at the usual scale factors:
    // the logical area the window gets is the physical one divided by the
    // factor (Qt lays out in logical pixels). The whole window, its close
    // button with it, lies on the screen, and every button of the form is in
    // view or can be scrolled into view within its page or column.
    void fitsLaptopScreens_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("125 %") << 1.25;
        QTest::newRow("150 %") << 1.5;
        QTest::newRow("200 %") << 2.0;
    }

    void fitsLaptopScreens()
    {
        QFETCH(double, scale);
        const QRect available(0, qRound(40 / scale), qRound(1366 / scale), qRound(728 / scale));
        WindowFixture f;
        QVERIFY(f.open());
        f.shell->fitToScreenArea(available);
        QTRY_VERIFY(available.contains(f.shell->geometry()));
        QCOMPARE(f.shell->minimumSize(), QSize(900, 650).boundedTo(available.size()));
        auto *close = f.w<QAbstractButton>("btnClose");
        QVERIFY(available.contains(QRect(close->mapToGlobal(QPoint(0, 0)), close->size())));

        auto *client = f.w<QScrollArea>("clientScroll");
        QWidget *viewport = client->viewport();
        QVERIFY(f.shell->rect().contains(QRect(viewport->mapTo(f.shell.get(), QPoint(0, 0)), viewport->size())));
        // Up to 150 % the window itself never scrolls: the log and 连接 stay
        // in view. At 200 % (683 x 344) no form of 650 px fits: it scrolls too.
        if (scale <= 1.5)
            QTRY_VERIFY(!client->horizontalScrollBar()->isVisible() && !client->verticalScrollBar()->isVisible());
        QSet<QString> reached;
        for (const char *page : {"btnProgram", "btnFlashProgram", "btnObProgram"}) {
            f.click(page);
            for (QAbstractButton *button : f.window()->findChildren<QAbstractButton *>()) {
                if (!button->isVisibleTo(f.window()))
                    continue;
                // Scrolled within the page or column that holds it, if any.
                QScrollArea *scroll = client;
                for (QWidget *up = button->parentWidget(); up && up != f.window(); up = up->parentWidget()) {
                    if (auto *area = qobject_cast<QScrollArea *>(up)) {
                        scroll = area;
                        break;
                    }
                }
                // A check box stretched across the page needs only its box and text in view;
                // a text wider than its page scrolls through it.
                const QSize needed = button->sizeHint().boundedTo(button->size()).boundedTo(scroll->viewport()->size());
                const QPoint centre = button->mapTo(scroll->widget(), QPoint(needed.width() / 2, needed.height() / 2));
                scroll->ensureVisible(centre.x(), centre.y(), needed.width() / 2 + 1, needed.height() / 2 + 1);
                if (scroll != client) {
                    const QPoint there = button->mapTo(client->widget(), QPoint(needed.width() / 2, needed.height() / 2));
                    client->ensureVisible(there.x(), there.y(), needed.width() / 2 + 1, needed.height() / 2 + 1);
                }
                QCoreApplication::processEvents();
                const QRect inArea(button->mapTo(scroll->viewport(), QPoint(0, 0)), needed);
                const QRect inView(button->mapTo(viewport, QPoint(0, 0)), needed);
                QVERIFY2(scroll->viewport()->rect().contains(inArea) && viewport->rect().contains(inView),
                         qPrintable(button->objectName()));
                reached << button->objectName();
            }
        }
        for (const char *name : {"btnProgram", "btnSelectFile", "btnStartDown", "cbRun", "btnReadMem", "btnObLoad",
                                 "btnObSave", "btnConnect", "btnCleanLog", "btnSaveLog", "btnHelp"})
            QVERIFY2(reached.contains(QLatin1String(name)), name);
    }

    // The choices of one run come back at the next start: model, port, baud
    // rate and firmware file. The configuration file is not written.
    void choicesComeBack()
    {
        QTemporaryDir files;
        const QString firmware = files.filePath("app.bin");
        QVERIFY(writeFileIn(files, "app.bin", QByteArray(16, '\x5A')) == firmware);
        const QByteArray config = configFileContent();
        WindowFixture f;
        QVERIFY(f.open());
        // Another chip ahead of ours, so the port has to be remembered to come back.
        const QString ahead = announce(1, "/dev/null");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QComboBox>("cbPort")->findText("/dev/null ", Qt::MatchStartsWith) >= 0, 10000);
        QVERIFY(f.w<QComboBox>("cbPort")->findText(f.portEntry()) > 0);
        QVERIFY(f.choose("cbBaudRate", "57600"));
        QVERIFY(f.choose("cbChipType", "VM32C300"));
        QVERIFY(f.choosePort());
        f.type("leFilePath", firmware);
        QTest::keyClick(f.w<QLineEdit>("leFilePath"), Qt::Key_Return);

        f.shell.reset();
        QVERIFY(f.open());
        QCOMPARE(f.w<QComboBox>("cbChipType")->currentText(), QStringLiteral("VM32C300"));
        QCOMPARE(f.w<QComboBox>("cbBaudRate")->currentText(), QStringLiteral("57600"));
        QCOMPARE(f.w<QComboBox>("cbPort")->currentText(), f.portEntry());
        QCOMPARE(f.w<QLineEdit>("leFilePath")->text(), firmware);
        QVERIFY(f.w<QLineEdit>("leStartAddr")->isEnabled());
        QVERIFY(QFile::exists(f.stateHome.filePath("vmisp/state.ini")));
        QCOMPARE(configFileContent(), config);
        QFile::remove(ahead);
    }

    // Ports that come and go leave the choice in place; while connected the
    // box shows the connected port and cannot be changed. Entries carry
    // their whole text as a tool tip.
    void portListKeepsItsChoice()
    {
        WindowFixture f;
        QVERIFY(f.open());
        auto *ports = f.w<QComboBox>("cbPort");
        // "1.port" sorts first, so the chip's own entry is never the first one.
        const QString ahead = announce(1, "/dev/null");
        const QString elsewhere = announce(::getppid(), "/dev/zero");
        QTRY_VERIFY_WITH_TIMEOUT(ports->findText("/dev/zero ", Qt::MatchStartsWith) >= 0, 10000);
        QVERIFY(f.choosePort());
        const QString ours = ports->currentText();
        QVERIFY(ports->currentIndex() > 0);
        QCOMPARE(ports->toolTip(), ours);

        QFile::remove(elsewhere);
        QTRY_VERIFY_WITH_TIMEOUT(ports->findText("/dev/zero ", Qt::MatchStartsWith) < 0, 10000);
        QCOMPARE(ports->currentText(), ours);
        announce(::getppid(), "/dev/zero");
        QTRY_VERIFY_WITH_TIMEOUT(ports->findText("/dev/zero ", Qt::MatchStartsWith) >= 0, 10000);
        QCOMPARE(ports->currentText(), ours);
        for (int i = 0; i < ports->count(); ++i)
            QCOMPARE(ports->itemData(i, Qt::ToolTipRole).toString(), ports->itemText(i));

        QVERIFY(f.connectChip());
        QVERIFY(!ports->isEnabled());
        QVERIFY(!f.w<QComboBox>("cbBaudRate")->isEnabled());
        QVERIFY(!f.w<QComboBox>("cbBootEntry")->isEnabled());
        QFile::remove(ahead);
        QTRY_VERIFY_WITH_TIMEOUT(ports->findText("/dev/null ", Qt::MatchStartsWith) < 0, 10000);
        QCOMPARE(ports->currentText(), ours);
        QFile::remove(elsewhere);
        QTRY_VERIFY_WITH_TIMEOUT(ports->findText("/dev/zero ", Qt::MatchStartsWith) < 0, 10000);
        QCOMPARE(ports->currentText(), ours);
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        QVERIFY(ports->isEnabled());
        QVERIFY(f.w<QComboBox>("cbBootEntry")->isEnabled());
        QCOMPARE(ports->currentText(), ours);
    }

    // At the default size on a 1400 x 900 screen, the station screen takes
    // the page's room only: the 200-pixel log, the progress bar and the tool
    // buttons stay in view without scrolling, idle and with a board's result shown.
    void stationKeepsTheLogInView_data()
    {
        QTest::addColumn<bool>("station");
        QTest::addColumn<bool>("serialRow");
        QTest::addColumn<QString>("language");
        QTest::newRow("download page") << false << false << "zh";
        QTest::newRow("station") << true << false << "zh";
        QTest::newRow("station with serial numbers") << true << true << "zh";
        QTest::newRow("download page, English") << false << false << "en";
        QTest::newRow("station, English") << true << true << "en";
    }

    void stationKeepsTheLogInView()
    {
        QFETCH(bool, station);
        QFETCH(bool, serialRow);
        QFETCH(QString, language);
        // In the program's own font, whose Chinese and English are wider than the default.
        const QFont font = QApplication::font();
        applyApplicationFont();
        const auto restore = qScopeGuard([font] { QApplication::setFont(font); });
        WindowFixture f;
        UserState::setValue(WindowState::kStateLanguage, language);
        QVERIFY(f.open());
        f.shell->fitToScreenArea(QRect(0, 0, 1400, 900));
        f.shell->resize(1084, 744);
        if (station)
            f.tick("cbAutoProgram");
        if (serialRow)
            f.tick("cbStationSerial");
        QCOMPARE(f.w<QWidget>("frameStation")->isVisible(), station);
        QCoreApplication::processEvents();
        auto *scroll = f.w<QScrollArea>("clientScroll");
        QWidget *viewport = scroll->viewport();
        const auto inView = [&](const char *name) {
            auto *w = f.w<QWidget>(name);
            return w->isVisible() && viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()));
        };
        // Once the layout has settled (late on a loaded machine), neither bar.
        QTRY_VERIFY_WITH_TIMEOUT(!scroll->verticalScrollBar()->isVisible() && !scroll->horizontalScrollBar()->isVisible(),
                                 20000);
        for (const char *name : {"widget_4", "tbLog", "pbDownload", "btnCleanLog", "btnSaveLog", "btnHelp",
                                 "label_TITLE", "btnConnect"})
            QVERIFY2(inView(name), name);
        QCOMPARE(f.w<QWidget>("widget_4")->height(), 200);
        if (!station) {
            QVERIFY(inView("btnStartDown") && inView("cbWatchFile"));
            return;
        }
        for (const char *name : {"btnStation", "lbStationState", "twStationBoards"})
            QVERIFY2(inView(name), name);
        // The big word is big.
        QVERIFY(f.w<QLabel>("lbStationState")->font().pixelSize() >= 36);
    }

    // Entries longer than the box: the open list is as wide as the longest,
    // so two ports whose names differ in their last digits read apart.
    void portListShowsWholeEntries()
    {
        WindowFixture f;
        QVERIFY(f.open());
        auto *ports = f.w<QComboBox>("cbPort");
        QTemporaryDir links;
        const QByteArray first = QFile::encodeName(links.filePath("pts11")), second = QFile::encodeName(links.filePath("pts17"));
        QVERIFY(QFile::link("/dev/null", first) && QFile::link("/dev/null", second));
        const QString eleven = announce(1, first.constData());
        const QString seventeen = announce(::getppid(), second.constData());
        QTRY_VERIFY_WITH_TIMEOUT(ports->findText(first + ' ', Qt::MatchStartsWith) >= 0
                                     && ports->findText(second + ' ', Qt::MatchStartsWith) >= 0,
                                 10000);
        QTest::mouseClick(ports, Qt::LeftButton, Qt::NoModifier, QPoint(ports->width() - 6, ports->height() / 2));
        QAbstractItemView *view = ports->view();
        QTRY_VERIFY(view->isVisible());
        const QFontMetrics metrics(view->font());
        for (int i = 0; i < ports->count(); ++i) {
            QVERIFY2(view->viewport()->width() >= metrics.horizontalAdvance(ports->itemText(i)),
                     qPrintable(ports->itemText(i)));
        }
        QVERIFY(view->width() > ports->width());
        QTest::keyClick(view, Qt::Key_Escape);
        QFile::remove(eleven);
        QFile::remove(seventeen);
    }

    // Narrower than an entry, the description is cut in its middle, never the name.
    void fittedPortEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("widthInChars"); // of the room, in widths of 'x'
        QTest::addColumn<QString>("starts");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << "/dev/ttyUSB0 FT232R USB UART" << 60 << "/dev/ttyUSB0 FT232R USB UART" << false;
        QTest::newRow("description cut") << "/dev/pts/11 VM32C100（vm32sim，虚拟芯片）" << 16 << "/dev/pts/11 " << true;
        QTest::newRow("narrower than the name") << "/dev/pts/17 VM32C100（vm32sim）" << 3 << "/dev/pts/17 " << true;
        QTest::newRow("a name alone") << "rfc2217://192.168.10.20:4001" << 5 << "rfc2217://192.168.10.20:4001" << false;
    }

    void fittedPortEntries()
    {
        QFETCH(QString, entry);
        QFETCH(int, widthInChars);
        QFETCH(QString, starts);
        QFETCH(bool, cut);
        const QFontMetrics metrics(QApplication::font());
        const QString shown = fittedPortEntry(entry, metrics, widthInChars * metrics.horizontalAdvance('x'));
        QVERIFY2(shown.startsWith(starts), qPrintable(shown));
        QCOMPARE(shown != entry, cut);
        if (cut)
            QVERIFY2(shown.contains(QChar(0x2026)) || shown == starts, qPrintable(shown));
    }

    // A vm32sim started and stopped while the window runs comes and goes in the port list.
    void virtualChipInPortList()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QProcess sim;
        sim.start(QStringLiteral(VM32SIM_BINARY), {"--model", "VM32E500"});
        QVERIFY(sim.waitForReadyRead(20000));
        const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QVERIFY(port.startsWith("/dev/"));
        auto *ports = f.w<QComboBox>("cbPort");
        const QString entry = port + QStringLiteral(" VM32虚拟芯片VM32E500（vm32sim）");
        QTRY_VERIFY_WITH_TIMEOUT(ports->findText(entry) >= 0, 10000);
        sim.terminate();
        QVERIFY(sim.waitForFinished(20000));
        QTRY_VERIFY_WITH_TIMEOUT(ports->findText(entry) < 0, 10000);
    }

    // Saving the pane: its plain text, then the success line; a cleared pane saves nothing.
    void saveLog()
    {
        WindowFixture f;
        QVERIFY(f.open());
        f.click("btnConnect"); // no port chosen on purpose: a red line
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        const QString expected = f.log();
        QVERIFY(expected.count('\n') >= 3);
        const QString path = dir.filePath("saved.log");
        saveThroughDialog(f, path);
        QTRY_VERIFY(f.log().endsWith(QStringLiteral("保存成功")));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(saved.readAll()), expected);
        saved.close();

        f.click("btnCleanLog");
        QCOMPARE(f.log(), QString());
        const QString emptyPath = dir.filePath("empty.log"); // a new name: no overwrite question
        saveThroughDialog(f, emptyPath);
        QTRY_VERIFY(!f.log().isEmpty());
        QCOMPARE(f.log().count('\n'), 0);
        QCOMPARE(f.log().mid(11), QStringLiteral("保存成功"));
        QFile empty(emptyPath);
        QVERIFY(empty.open(QIODevice::ReadOnly));
        QCOMPARE(empty.readAll(), QByteArray());

        // A file that takes no bytes (a full disk): a red line, not the success.
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.log().count('\n') >= 1, 20000);
        QTimer::singleShot(0, [] { answerReplaceQuestion(); });
        saveThroughDialog(f, QStringLiteral("/dev/full"));
        QTRY_VERIFY_WITH_TIMEOUT(f.log().section('\n', -1).contains(QStringLiteral("保存失败：")), 20000);
        QVERIFY(!f.log().section('\n', -1).contains(QStringLiteral("保存成功")));
    }

    // What workers send: markup is rendered.
    void messagesFromWorkers()
    {
        WindowFixture f;
        QVERIFY(f.open());
        emit f.window()->deviceControler()->sigMessage(true, QStringLiteral("a <b>bold</b> word"));
        QTRY_VERIFY(f.log().endsWith(QStringLiteral("a bold word")));
        const QTextBlock last = f.w<QTextBrowser>("tbLog")->document()->lastBlock();
        QMap<QString, QTextCharFormat> formats;
        for (auto it = last.begin(); !it.atEnd(); ++it)
            formats[it.fragment().text().trimmed()] = it.fragment().charFormat();
        QVERIFY(formats.contains("bold"));
        QVERIFY(formats["bold"].fontWeight() > QFont::Normal);
        QVERIFY(formats["word"].fontWeight() == QFont::Normal);
        QCOMPARE(formats["bold"].foreground().color(), QColor("green"));
    }

    // Every way of closing asks the main window first: the title bar's
    // button and the window manager's close (Alt+F4). While a job runs the
    // user is asked; yes stops the job at its next block, says in red what
    // the chip holds, disconnects and closes.
    void closePaths_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("how");    // "button" or "manager"
        QTest::addColumn<QString>("answer"); // button of the warning, empty: no warning expected
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("line");   // the red line of the stopped job
        QTest::newRow("idle") << "idle" << "button" << "" << true << "";
        QTest::newRow("connected") << "connected" << "button" << "" << true << "";
        QTest::newRow("connected, window manager") << "connected" << "manager" << "" << true << "";
        QTest::newRow("read, declined") << "read" << "button" << "btnCancel" << false << "";
        QTest::newRow("read, declined, window manager") << "read" << "manager" << "btnCancel" << false << "";
        QTest::newRow("read, accepted") << "read" << "button" << "btnOk" << true << "读Memory已中止：芯片内容未改动";
        QTest::newRow("download, accepted, window manager")
            << "download" << "manager" << "btnOk" << true << "下载已中止：Flash中的程序不完整，请重新下载后再运行";
        // Nobody answers: the question goes when the read ends, and the close goes ahead.
        QTest::newRow("read, question left open") << "read" << "button" << "none" << true << "";
        // An X client destroys the window (xdotool windowclose): nobody can be
        // asked, so the download stops and the window closes.
        QTest::newRow("download, destroyed from outside")
            << "download" << "destroyed" << "" << true << "下载已中止：Flash中的程序不完整，请重新下载后再运行";
    }

    void closePaths()
    {
        QFETCH(QString, situation);
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        QFETCH(QString, line);
        QTemporaryDir files;
        WindowFixture f(QStringLiteral("VM32C100"), PtyAdapter::Options::delivery(true));
        QVERIFY(f.open());
        if (situation != "idle")
            QVERIFY(f.choose("cbBaudRate", "115200") && f.connectChip());
        if (situation == "read") {
            f.click("btnFlashProgram");
            f.type("leReadMemStartAddr", "0x08000000");
            f.type("leReadMemSize", "0xC000"); // about 5 s at 115200 baud
            f.click("btnReadMem");
            QCOMPARE(f.w<QAbstractButton>("btnReadMem")->text(), QStringLiteral("读取中..."));
        } else if (situation == "download") {
            const QString firmware = writeFileIn(files, "big.bin", QByteArray(0x8000, '\x42'));
            f.type("leFilePath", firmware);
            f.type("leStartAddr", "0x08000000");
            f.click("btnStartDown");
            QCOMPARE(f.w<QAbstractButton>("btnStartDown")->text(), QStringLiteral("下载中..."));
            // Into the writes: the erase is behind it.
            QTRY_VERIFY_WITH_TIMEOUT(f.w<QProgressBar>("pbDownload")->value() > 5, 30000);
        }
        const int answered = WindowFixture::dialogsAnswered();
        if (!answer.isEmpty() && answer != "none")
            WindowFixture::answerDialog(answer.toLatin1());
        if (how == "button") {
            QTest::mouseClick(f.shell->findChild<QAbstractButton *>("btnClose"), Qt::LeftButton);
        } else if (how == "destroyed") {
            // The event the X server sends when another client destroys the window.
            xcb_destroy_notify_event_t event{};
            event.response_type = XCB_DESTROY_NOTIFY;
            event.event = event.window = xcb_window_t(f.shell->internalWinId());
            long result = 0;
            QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
            QTRY_VERIFY_WITH_TIMEOUT(!f.shell->isVisible(), 30000);
        } else {
            QCloseEvent close; // what the window manager sends for Alt+F4
            QApplication::sendEvent(f.shell.get(), &close);
            if (close.isAccepted())
                f.shell->hide();
        }
        QCOMPARE(WindowFixture::dialogsAnswered() - answered, answer.isEmpty() || answer == "none" ? 0 : 1);
        QCOMPARE(f.shell->isVisible(), !closes);
        if (closes && situation != "idle") {
            QVERIFY(!f.window()->deviceControler()->isConnected());
            QVERIFY(f.log().endsWith(QStringLiteral("设备断开连接")));
        }
        if (!line.isEmpty()) {
            // Stopped at the next block, well before the job's own end: the
            // chip never sent the whole read, or never got the last block.
            if (situation == "read")
                QVERIFY(f.withChip([](VirtualChip &c) { return c.sentByteCount(); }) < 0xC000);
            else
                QCOMPARE(f.withChip([](VirtualChip &c) { return c.flash()[0x7FFF]; }), uint8_t(0xFF));
            const QStringList lines = f.log().split('\n');
            const int at = lines.indexOf(QRegularExpression(QStringLiteral(".*") + QRegularExpression::escape(line)));
            QVERIFY2(at >= 0, qPrintable(f.log()));
            QCOMPARE(f.lineColour(at), QColor(Qt::red));
        }
        if (!closes) // the job goes on to its end
            QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnReadMem")->isEnabled(), 60000);
    }

private:
    // The file dialog's question whether to replace a file that is there: yes.
    static void answerReplaceQuestion(int triesLeft = 200)
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QAbstractButton *yes = box ? box->button(QMessageBox::Yes) : nullptr;
        if (!yes) {
            if (triesLeft > 0)
                QTimer::singleShot(50, [=] { answerReplaceQuestion(triesLeft - 1); });
            return;
        }
        QTest::mouseClick(yes, Qt::LeftButton);
    }

    static void saveThroughDialog(WindowFixture &f, const QString &path)
    {
        QTimer::singleShot(0, [path] { WindowFixture::typeIntoFileDialog(path, QStringLiteral("保存日志")); });
        f.click("btnSaveLog");
    }
};

WINDOW_TEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
