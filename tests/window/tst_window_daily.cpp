#include "../common/Chinese.h"
#include "../common/RecordingLines.h"
#include "../common/Ser2net.h"
#include "../common/TempFile.h"
#include "WindowFixture.h"
#include "window/FirmwareWatch.h"
#include "window/StationPanel.h"
#include "base/UserState.h"
#include "window/WindowState.h"
#include "threads/DeviceControler.h"
#include "device/link/SystemPorts.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QScrollArea>
#include <QScopeGuard>
#include <QDialogButtonBox>
#include <QProgressBar>
#include <QPushButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSettings>
#include <QTableWidget>
#include <QSignalSpy>
#include <QMenu>
#include <memory>

// The window in the daily loop: what comes back after a restart, the port
// that goes and comes back, the boot entry on the adapter's lines and the
// window as a station. Everything through the widgets, against virtual chips.
class TestWindowDaily : public QObject {
    Q_OBJECT

    static QString demoHex() { return QStringLiteral(DEMO_HEX); }

    static bool waitForLine(WindowFixture &f, const QString &text, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return f.log().contains(text); }, ms);
    }

    static int count(const QString &text, const QString &part) { return text.count(part); }

    // The station asks the board in the fixture at least twice more whether it is still there.
    static bool probedTwice(PtyAdapter &board)
    {
        for (int i = 0; i < 2; ++i) {
            const long long seen = board.withChip([](VirtualChip &c) { return c.receivedByteCount(); });
            if (!QTest::qWaitFor(
                    [&] { return board.withChip([](VirtualChip &c) { return c.receivedByteCount(); }) > seen; }, 20000))
                return false;
        }
        return true;
    }

    // A virtual port entry for a path of our own, as a running vm32sim leaves one.
    static QString announce(const QString &path, const char *name)
    {
        QDir().mkpath(VirtualPortRegistry::directory());
        const QString file = VirtualPortRegistry::directory() + QLatin1Char('/') + QLatin1String(name);
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(QFile::encodeName(path) + "\tVM32C100\n");
        return file;
    }

    // The window's labels, buttons, boxes and log in one language only.
    static bool speaks(const WindowFixture &f, bool english)
    {
        QStringList texts{f.log()};
        for (const QLabel *label : f.shell->findChildren<QLabel *>())
            texts << label->text();
        for (const QAbstractButton *button : f.shell->findChildren<QAbstractButton *>())
            texts << button->text() << button->toolTip();
        for (const QComboBox *box : f.shell->findChildren<QComboBox *>()) {
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemText(i);
        }
        for (const QLineEdit *edit : f.shell->findChildren<QLineEdit *>())
            texts << edit->placeholderText();
        const QString all = texts.join(QLatin1Char('\n'));
        if (english) {
            if (hasChinese(all)) {
                qWarning().noquote() << "Chinese in the English window:" << all;
                return false;
            }
            return f.w<QAbstractButton>("btnConnect")->text() == QStringLiteral("Connect")
                   && f.log().contains(QStringLiteral("Scanning serial ports"));
        }
        return f.w<QAbstractButton>("btnConnect")->text() == QStringLiteral("连接")
               && f.text("label_2") == QStringLiteral("芯片型号：") && f.log().contains(QStringLiteral("正在扫描串口设备"));
    }

    // The model, the chip's port, the demo firmware and 自动编程 ticked: a
    // station ready for 开始.
    static bool readyStation(WindowFixture &f)
    {
        if (!f.choose("cbChipType", "VM32C100") || !f.choosePort())
            return false;
        f.type("leFilePath", demoHex());
        f.tick("cbAutoProgram");
        return true;
    }

private slots:
    void init() { QVERIFY(writeConfigFile(kSampleConfig)); }
    void cleanup() { QFile::remove(configFilePath()); }

    // The data-loss fault: a BIN downloaded at 0x08004000, the window closed
    // and started again, 开始下载 pressed at once. The address comes back with
    // the file, so page 0 (a bootloader kept there) is never erased.
    void restartKeepsTheAddress()
    {
        QTemporaryDir files;
        const QString firmware = writeFileIn(files, "app.bin", QByteArray(256, '\x5A'));
        WindowFixture f;
        f.withChip([](VirtualChip &c) {
            std::fill(c.flash().begin(), c.flash().begin() + 1024, uint8_t(0xA5));
            return 0;
        });
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        f.type("leFilePath", firmware);
        f.type("leStartAddr", "0x08004000");
        f.tick("cbProgramVerify"); // on in configure.ini: off now
        f.tick("cbRun");
        f.click("btnFlashProgram");
        f.type("leReadMemStartAddr", "0x08000100");
        f.type("leReadMemSize", "48");
        QVERIFY(f.choose("cbDataWidth", "16-Bit"));
        QVERIFY(f.choose("cbEndian", QStringLiteral("大端")));
        f.click("btnProgram");
        f.tick("cbRun"); // and off again: only the last state counts
        f.click("btnStartDown");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled(), 30000);
        QVERIFY(f.log().contains(QStringLiteral("程序下载成功")));

        f.shell.reset();
        QVERIFY(f.open());
        QCOMPARE(f.w<QLineEdit>("leFilePath")->text(), firmware);
        QCOMPARE(f.w<QLineEdit>("leStartAddr")->text(), QStringLiteral("0x08004000"));
        QVERIFY(f.w<QLineEdit>("leStartAddr")->isEnabled());
        QVERIFY(!f.w<QCheckBox>("cbProgramVerify")->isChecked());
        QVERIFY(!f.w<QCheckBox>("cbRun")->isChecked());
        QVERIFY(!f.w<QCheckBox>("cbSkipEraseFlash")->isChecked());
        QCOMPARE(f.w<QLineEdit>("leReadMemStartAddr")->text(), QStringLiteral("0x08000100"));
        QCOMPARE(f.w<QLineEdit>("leReadMemSize")->text(), QStringLiteral("48"));
        QCOMPARE(f.w<QComboBox>("cbDataWidth")->currentText(), QStringLiteral("16-Bit"));
        QCOMPARE(f.w<QComboBox>("cbEndian")->currentText(), QStringLiteral("大端"));

        f.withChip([](VirtualChip &c) {
            std::fill(c.flash().begin() + 0x4000, c.flash().begin() + 0x4100, uint8_t(0xFF));
            return 0;
        });
        QVERIFY(f.connectChip());
        const int downloads = count(f.log(), QStringLiteral("程序下载成功"));
        f.click("btnStartDown");
        QTRY_VERIFY_WITH_TIMEOUT(count(f.log(), QStringLiteral("程序下载成功")) == downloads + 1, 30000);
        const QByteArray page0 = f.withChip([](VirtualChip &c) {
            return QByteArray(reinterpret_cast<const char *>(c.flash().data()), 1024);
        });
        const QByteArray written = f.withChip([](VirtualChip &c) {
            return QByteArray(reinterpret_cast<const char *>(c.flash().data()) + 0x4000, 256);
        });
        QCOMPARE(page0, QByteArray(1024, '\xA5'));
        QCOMPARE(written, QByteArray(256, '\x5A'));
    }

    // The recent files bring back a file with the address and options it
    // was downloaded with, never the file alone; each download's line
    // names the file's time, so the build that went in is known.
    void recentFiles()
    {
        QTemporaryDir files;
        const QString bin = writeFileIn(files, "app.bin", QByteArray(256, '\x5A'));
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        f.type("leFilePath", bin);
        f.type("leStartAddr", "0x08004000");
        f.tick("cbProgramVerify"); // off for this file
        f.click("btnStartDown");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled(), 30000);
        const QString stamp = QFileInfo(bin).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        QVERIFY2(f.log().contains(QStringLiteral("下载文件：%1（修改时间%2）").arg(QDir::toNativeSeparators(bin), stamp)),
                 qPrintable(f.log()));

        f.type("leFilePath", demoHex());
        f.tick("cbProgramVerify"); // on again for the HEX file
        f.click("btnStartDown");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled(), 30000);

        // Newest first: the HEX file, then the BIN file with its address.
        QStringList entries;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            for (const QAction *action : menu->actions())
                entries << action->text();
            WindowFixture::chooseFromPopupMenu(QDir::toNativeSeparators(bin) + QStringLiteral("  @ 0x08004000"));
        });
        f.click("btnRecentFiles");
        QTRY_COMPARE(f.w<QLineEdit>("leFilePath")->text(), bin);
        QCOMPARE(entries, (QStringList{QDir::toNativeSeparators(demoHex()),
                                       QDir::toNativeSeparators(bin) + QStringLiteral("  @ 0x08004000")}));
        QCOMPARE(f.w<QLineEdit>("leStartAddr")->text(), QStringLiteral("0x08004000"));
        QVERIFY(f.w<QLineEdit>("leStartAddr")->isEnabled());
        QVERIFY(!f.w<QCheckBox>("cbProgramVerify")->isChecked());
        // And the restart's record with it: the file never without its address.
        QCOMPARE(UserState::value(WindowState::kStateFirmware).toString(), bin);
        QCOMPARE(UserState::value(WindowState::kStateStartAddr).toString(), QStringLiteral("0x08004000"));
    }

    // 监视文件: a build that writes the file in two steps (a HEX file without
    // its end record first) gets one download, after the second step, with
    // the page's options.
    void watchedFileRewritten()
    {
        QTemporaryDir files;
        QFile demo(demoHex());
        QVERIFY(demo.open(QIODevice::ReadOnly));
        const QByteArray whole = demo.readAll();
        const QString path = files.filePath("build.hex");
        QVERIFY(QFile::copy(demoHex(), path));
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        f.type("leFilePath", path);
        f.tick("cbWatchFile");
        QVERIFY(f.w<QCheckBox>("cbWatchFile")->isChecked());
        const QString again = QStringLiteral("build.hex已重新生成：重新下载");
        auto *watch = f.window()->findChild<QObject *>("firmwareWatch");
        QVERIFY(watch);
        QSignalSpy unfinished(watch, SIGNAL(unfinished(QString)));

        // The image changes: its last data record differs, and it comes in two writes.
        QByteArray next = whole;
        const int lastData = next.lastIndexOf(":00000001FF");
        QVERIFY(lastData > 0);
        const int endOfRecord = next.lastIndexOf('\n', lastData - 2);
        QVERIFY(endOfRecord > 0);
        next.insert(endOfRecord + 1, ":04100000DEADBEEFB4\n");
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(next.left(lastData));
        }
        QVERIFY(unfinished.wait(20000)); // the half-written file is looked at and left
        QVERIFY(!f.log().contains(again));
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::Append));
            out.write(next.mid(lastData));
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.log().contains(again), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled()
                                      && count(f.log(), QStringLiteral("程序下载成功")) == 1,
                                  qPrintable(f.log()), 30000);
        QCOMPARE(count(f.log(), again), 1);
        const QByteArray written = f.withChip([](VirtualChip &c) {
            return QByteArray(reinterpret_cast<const char *>(c.flash().data()) + 0x1000, 4);
        });
        QCOMPARE(written.toHex(), QByteArray("deadbeef"));
    }

    // 监视文件 with a BIN file, which has no end record: written in two steps
    // with a pause between, and again by a writer that keeps it open for a
    // while, it gets one download each time, of the whole file.
    void watchedBinWaitsForItsWriter()
    {
        QTemporaryDir files;
        const QString path = files.filePath("build.bin");
        const QByteArray first(2048, '\x11'), second(2048, '\x22');
        QVERIFY(writeFileIn(files, "build.bin", QByteArray(16, '\0')) == path);
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        f.type("leFilePath", path);
        f.type("leStartAddr", "0x08000000");
        f.tick("cbWatchFile");
        const QString whole = QStringLiteral("文件校验成功，数据大小：2048字节");
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(first.left(400));
        }
        QTest::qWait(1200); // the build's pause between its two writes
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::Append));
            out.write(first.mid(400));
        }
        QTRY_VERIFY2_WITH_TIMEOUT(count(f.log(), QStringLiteral("程序下载成功")) == 1, qPrintable(f.log()), 30000);
        QCOMPARE(count(f.log(), whole), 1);
        QVERIFY(!f.log().contains(QStringLiteral("数据大小：400字节")));

        // A writer that holds the file open is waited for until it closes it.
        QFile writer(path);
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Truncate));
        writer.write(second.left(400));
        writer.flush();
        QTest::qWait(FirmwareWatch::kRawSettleMs + 1500); // quiet for longer than the watch waits
        QCOMPARE(count(f.log(), QStringLiteral("程序下载成功")), 1);
        writer.write(second.mid(400));
        writer.close();
        QTRY_VERIFY2_WITH_TIMEOUT(count(f.log(), QStringLiteral("程序下载成功")) == 2, qPrintable(f.log()), 30000);
        QCOMPARE(count(f.log(), whole), 2);
        const QByteArray flashed = f.withChip([](VirtualChip &c) {
            return QByteArray(reinterpret_cast<const char *>(c.flash().data()), 2048);
        });
        QCOMPARE(flashed, second);
    }

    // The download page's fourth box, off until ticked: the second download
    // of the same file finds every page equal and erases and writes nothing;
    // the tick survives a restart.
    void skipUnchangedFromThePage()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(!f.w<QCheckBox>("cbSkipUnchanged")->isChecked());
        QVERIFY(f.connectChip());
        f.type("leFilePath", demoHex());
        f.tick("cbSkipUnchanged");
        f.click("btnStartDown");
        QVERIFY2(waitForLine(f, QStringLiteral("程序下载成功")), qPrintable(f.log()));
        const int erases = count(f.log(), QStringLiteral("正在擦除Flash"));
        QCOMPARE(erases, 1);
        f.click("btnStartDown");
        QVERIFY2(waitForLine(f, QStringLiteral("芯片中已是该程序：3页均与文件一致，未擦除、未写入")), qPrintable(f.log()));
        QVERIFY(f.log().contains(QStringLiteral("比较3页：3页与文件一致，跳过；0页需要写入")));
        QCOMPARE(count(f.log(), QStringLiteral("正在擦除Flash")), erases);

        f.shell.reset();
        QVERIFY(f.open());
        QVERIFY(f.w<QCheckBox>("cbSkipUnchanged")->isChecked());
        QCOMPARE(f.w<QLineEdit>("leFilePath")->text(), demoHex());
    }

    // A state file that holds a file without the address it was used with
    // (an earlier version's) brings back neither.
    void fileNeverWithoutItsAddress_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("address");
        QTest::newRow("bin without address") << "FirmwareFile=/work/app.bin" << "" << "0x08000000";
        QTest::newRow("hex without address") << "FirmwareFile=/work/app.hex" << "" << "0x08000000";
        QTest::newRow("bin with address") << "FirmwareFile=/work/app.bin\nStartAddr=0x08002000" << "/work/app.bin"
                                          << "0x08002000";
    }

    void fileNeverWithoutItsAddress()
    {
        QFETCH(QString, state);
        QFETCH(QString, file);
        QFETCH(QString, address);
        WindowFixture f;
        QDir().mkpath(f.stateHome.filePath("vmisp"));
        QFile ini(f.stateHome.filePath("vmisp/state.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Window]\n" + state.toUtf8() + "\n");
        ini.close();
        QVERIFY(f.open());
        QCOMPARE(f.w<QLineEdit>("leFilePath")->text(), file);
        QCOMPARE(f.w<QLineEdit>("leStartAddr")->text(), address);
    }

    // The user's port goes (unplugged adapter) and comes back: the box waits
    // for it, empty, refuses to connect elsewhere, and picks it again. A
    // port that vanishes while connected leaves no phantom entry.
    void portComesBack()
    {
        WindowFixture f;
        QVERIFY(f.open());
        auto *ports = f.w<QComboBox>("cbPort");
        // Another port ahead of ours, for the box to jump to if it would.
        QTemporaryDir links;
        const QString other = links.filePath("ttyOTHER");
        QVERIFY(QFile::link("/dev/null", other));
        const QString ahead = announce(other, "1.port");
        QTRY_VERIFY_WITH_TIMEOUT(ports->findText(other, Qt::MatchStartsWith) >= 0, 10000);
        QVERIFY(f.connectChip());

        f.unlist(); // gone while connected: not listed any more
        QTRY_VERIFY_WITH_TIMEOUT(ports->findText(f.port, Qt::MatchStartsWith) < 0, 10000);
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        QCOMPARE(ports->currentIndex(), -1);
        QVERIFY(ports->placeholderText().contains(f.port));
        const int lines = f.log().count('\n');
        f.click("btnConnect");
        QCOMPARE(f.log().count('\n'), lines + 1);
        QVERIFY(f.log().endsWith(QStringLiteral("所选串口%1已不存在：请重新插入适配器，或选择其他串口").arg(f.port)));
        QVERIFY(f.disconnected());

        f.relist();
        QTRY_VERIFY_WITH_TIMEOUT(ports->currentText() == f.portEntry() && !f.portEntry().isEmpty(), 10000);
        QVERIFY(ports->findText(other, Qt::MatchStartsWith) >= 0);
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.connected(), 20000);
        QFile::remove(ahead);
    }

    // A path typed into the port box and not yet connected to stays the
    // box's choice when the list is built again, and is remembered as typed.
    void typedPortKeptBeforeAnyConnect()
    {
        WindowFixture f;
        QVERIFY(f.open());
        auto *ports = f.w<QComboBox>("cbPort");
        QTRY_VERIFY_WITH_TIMEOUT(!f.portEntry().isEmpty(), 10000);
        QTemporaryDir links;
        const QString path = links.filePath("chipB");
        PtyAdapter board(WindowFixture::chipConfig("VM32C100"), PtyAdapter::Options{});
        QVERIFY(board.start());
        QVERIFY(QFile::link(QString::fromStdString(board.portPath()), path));
        f.typePort(path);
        QTest::keyClick(ports, Qt::Key_Return);
        QCOMPARE(UserState::value(WindowState::kStatePortTyped).toBool(), true);
        // Another port goes and comes back: the list is built twice.
        f.unlist();
        QTRY_VERIFY_WITH_TIMEOUT(f.portEntry().isEmpty(), 10000);
        QCOMPARE(ports->currentText(), path);
        f.relist();
        QTRY_VERIFY_WITH_TIMEOUT(!f.portEntry().isEmpty(), 10000);
        QCOMPARE(ports->currentText(), path);
        QCOMPARE(UserState::value(WindowState::kStatePortTyped).toBool(), true);
    }

    // A port path typed into the box (a link a vm32sim --link or a udev rule
    // makes, which no scan lists) comes back like a listed one: after a
    // rescan the box shows it again, and 连接 takes it while it is there.
    void typedPathComesBack()
    {
        WindowFixture f;
        QVERIFY(f.open());
        auto *ports = f.w<QComboBox>("cbPort");
        QTemporaryDir links;
        const QString path = links.filePath("chipA");
        auto board = std::make_unique<PtyAdapter>(WindowFixture::chipConfig("VM32C100"), PtyAdapter::Options{});
        QVERIFY(board->start());
        QVERIFY(QFile::link(QString::fromStdString(board->portPath()), path));
        f.typePort(path);
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.connected(), 20000);

        for (const bool rescan : {true, false}) {
            // The chip goes, and its link with it.
            board.reset();
            QFile::remove(path);
            QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 30000);
            if (rescan) {
                f.unlist(); // another port goes: the list is built again without the path
                QTRY_VERIFY_WITH_TIMEOUT(ports->placeholderText().contains(path), 10000);
                QCOMPARE(ports->currentIndex(), -1);
            }
            // The chip starts again on the same path.
            board = std::make_unique<PtyAdapter>(WindowFixture::chipConfig("VM32C100"), PtyAdapter::Options{});
            QVERIFY(board->start());
            QVERIFY(QFile::link(QString::fromStdString(board->portPath()), path));
            if (rescan) {
                f.relist();
                QTRY_COMPARE_WITH_TIMEOUT(ports->currentText(), path, 10000);
            }
            f.click("btnConnect");
            QTRY_VERIFY_WITH_TIMEOUT(f.connected(), 20000);
            QCOMPARE(ports->currentText(), path);
            QVERIFY2(!f.log().contains(QStringLiteral("已不存在")), qPrintable(f.log()));
        }
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
    }

    // A port on the network is typed into the port box; the window connects
    // through it, keeps it through a port rescan and remembers it.
    void networkPortTyped()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QTemporaryDir files;
        const quint16 tcpPort = Ser2net::freeTcpPort();
        Ser2net server(files, f.port, tcpPort, true, QStringLiteral("9600n81"));
        QVERIFY2(server.started(), "ser2net did not start");
        const QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(tcpPort);
        QVERIFY(f.choose("cbChipType", QStringLiteral("VM32C100")));
        auto *ports = f.w<QComboBox>("cbPort");
        f.typePort(url);
        QCOMPARE(ports->currentText(), url);
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.connected(), 20000);
        QVERIFY(f.log().contains(QStringLiteral("设备连接成功")));
        QCOMPARE(UserState::value(WindowState::kStatePort).toString(), url);

        // Another port comes: the list is rebuilt, the typed port stays chosen.
        QTemporaryDir links;
        const QString other = links.filePath("ttyNEW");
        QVERIFY(QFile::link("/dev/null", other));
        const QString ahead = announce(other, "2.port");
        QTRY_VERIFY_WITH_TIMEOUT(ports->findText(other, Qt::MatchStartsWith) >= 0, 10000);
        QCOMPARE(ports->currentText(), url);
        f.click("btnConnect");
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        QFile::remove(ahead);
    }

    // Each boot entry drives the adapter's lines (the recording stand-in,
    // as a pseudo-terminal has none) before the handshake, and its exit
    // sequence after a download that runs the program.
    void bootEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("customBoot");
        QTest::addColumn<QString>("customExit");
        QTest::addColumn<QString>("boot"); // the lines at the connect; "refused: …" for an input error
        QTest::addColumn<QString>("exit"); // the lines after the download with run
        QTest::newRow("none") << QStringLiteral("无（手动）") << "" << "" << "" << "";
        QTest::newRow("DTR reset, RTS boot") << QStringLiteral("DTR→复位，RTS→BOOT0") << "" << ""
                                             << "RTS=1,DTR=1,DTR=0" << "RTS=0,DTR=1,DTR=0";
        QTest::newRow("DTR reset, RTS boot, inverted") << QStringLiteral("DTR→复位，RTS→BOOT0（反相）") << "" << ""
                                                       << "RTS=0,DTR=0,DTR=1" << "RTS=1,DTR=0,DTR=1";
        QTest::newRow("RTS reset, DTR boot") << QStringLiteral("RTS→复位，DTR→BOOT0") << "" << ""
                                             << "DTR=1,RTS=1,RTS=0" << "DTR=0,RTS=1,RTS=0";
        QTest::newRow("RTS reset, DTR boot, inverted") << QStringLiteral("RTS→复位，DTR→BOOT0（反相）") << "" << ""
                                                       << "DTR=0,RTS=0,RTS=1" << "DTR=1,RTS=0,RTS=1";
        QTest::newRow("custom") << QStringLiteral("自定义") << "dtr=0,rts=1,wait=20,rts=0" << "dtr=1,wait=5,dtr=0"
                                << "DTR=0,RTS=1,RTS=0" << "DTR=1,DTR=0";
        QTest::newRow("custom typo") << QStringLiteral("自定义") << "dtr=1,wiat=20" << ""
                                     << QStringLiteral("refused: 进入序列格式错误") << "";
    }

    void bootEntry()
    {
        QFETCH(QString, entry);
        QFETCH(QString, customBoot);
        QFETCH(QString, customExit);
        QFETCH(QString, boot);
        QFETCH(QString, exit);
        WindowFixture f;
        QVERIFY(f.open());
        RecordingLines lines;
        f.window()->deviceControler()->setControlLines(&lines);
        QVERIFY(f.choose("cbBootEntry", entry));
        const bool custom = entry == QStringLiteral("自定义");
        QCOMPARE(f.w<QLineEdit>("leBootSeq")->isVisible(), custom);
        if (custom) {
            f.type("leBootSeq", customBoot);
            f.type("leExitSeq", customExit);
        }
        if (boot.startsWith("refused: ")) {
            QVERIFY(f.choose("cbChipType", "VM32C100") && f.choosePort());
            f.click("btnConnect");
            QVERIFY(f.log().split('\n').last().contains(boot.mid(9)));
            QVERIFY(f.disconnected());
            QVERIFY(lines.changes.isEmpty());
            return;
        }
        QVERIFY(f.connectChip());
        QCOMPARE(describe(lines.changes), boot);
        lines.changes.clear();
        f.type("leFilePath", demoHex());
        if (!f.w<QCheckBox>("cbRun")->isChecked())
            f.tick("cbRun");
        f.click("btnStartDown");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled(), 30000);
        QVERIFY2(f.log().contains(QStringLiteral("程序运行成功")), qPrintable(f.log()));
        QCOMPARE(describe(lines.changes), exit);
        f.window()->deviceControler()->setControlLines(nullptr);

        // The choice comes back after a restart.
        f.shell.reset();
        QVERIFY(f.open());
        QCOMPARE(f.w<QComboBox>("cbBootEntry")->currentText(), entry);
        if (custom)
            QCOMPARE(f.w<QLineEdit>("leBootSeq")->text(), customBoot);
    }

    // A failed job's red line is followed by what it means, in the words of
    // the diagnosis vmisp-cli's hints come from.
    void failureLines_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("jobLine"); // a fragment of the job's own line
        QTest::addColumn<QString>("meaning"); // a fragment of the line after it
        QTest::newRow("wrong model") << "model" << QStringLiteral("获取Flash大小失败")
                                     << QStringLiteral("芯片型号VM32C200可能选错了");
        QTest::newRow("missing file") << "file" << QStringLiteral("下载失败：无法打开文件")
                                      << QStringLiteral("固件文件不存在或无法读取");
        QTest::newRow("read protection in a download's verify")
            << "protected" << QStringLiteral("程序校验失败") << QStringLiteral("读保护（RDP=0xBB）");
    }

    void failureLines()
    {
        QFETCH(QString, situation);
        QFETCH(QString, jobLine);
        QFETCH(QString, meaning);
        WindowFixture f;
        if (situation == "protected") {
            f.withChip([](VirtualChip &c) {
                c.optionArea()[0] = 0xBB;
                c.reset();
                return 0;
            });
        }
        QVERIFY(f.open());
        if (situation == "model") {
            QVERIFY(f.choose("cbChipType", "VM32C200") && f.choosePort());
            f.click("btnConnect");
            QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        } else {
            QVERIFY(f.connectChip());
            f.type("leFilePath", situation == "file" ? QStringLiteral("/no/such/folder/app.hex") : demoHex());
            f.click("btnStartDown");
            QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled(), 30000);
        }
        const QStringList lines = f.log().split('\n');
        QVERIFY2(lines.at(lines.size() - 2).contains(jobLine), qPrintable(f.log()));
        QVERIFY2(lines.last().contains(meaning), qPrintable(lines.last()));
        QCOMPARE(f.lineColour(lines.size() - 1), QColor(Qt::red));
    }

    // The window speaks the locale's language until one is chosen with the
    // language button; the choice is kept and comes with the next start.
    void windowLanguage_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<bool>("english");
        QTest::newRow("C") << QByteArray("C.UTF-8") << false;
        QTest::newRow("zh_CN") << QByteArray("zh_CN.UTF-8") << false;
        QTest::newRow("en_US") << QByteArray("en_US.UTF-8") << true;
        QTest::newRow("de_DE") << QByteArray("de_DE.UTF-8") << true;
    }

    void windowLanguage()
    {
        QFETCH(QByteArray, locale);
        QFETCH(bool, english);
        const LocaleForTest inLocale(locale);
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(speaks(f, english));

        const QString other = english ? QStringLiteral("中文") : QStringLiteral("English");
        QTimer::singleShot(0, [other] { WindowFixture::chooseFromPopupMenu(other); });
        f.click("btnLanguage");
        QCOMPARE(UserState::value(WindowState::kStateLanguage).toString(),
                 english ? QStringLiteral("zh") : QStringLiteral("en"));
        QVERIFY2(f.log().contains(english ? QStringLiteral("Language set to Chinese") : QStringLiteral("界面语言已设为英语")),
                 qPrintable(f.log()));
        QVERIFY(speaks(f, english)); // until the next start

        f.shell.reset();
        QVERIFY(f.open());
        QVERIFY(speaks(f, !english));
    }

    // Small and scaled screens, in both languages: the window fits its area
    // without scroll bars, 连接 and the log stay in view, and no text of the
    // boxes, the station's hint or its counters is cut.
    void fitsSmallScreens_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QRect>("area");
        QTest::newRow("English, 1084 x 744") << QByteArray("en_US.UTF-8") << QRect(0, 0, 1084, 744);
        QTest::newRow("English, 1366 x 768") << QByteArray("en_US.UTF-8") << QRect(0, 27, 1366, 741);
        QTest::newRow("Chinese, 1366 x 768 at 150 %") << QByteArray("zh_CN.UTF-8") << QRect(0, 27, 910, 485);
        QTest::newRow("English, 1366 x 768 at 150 %") << QByteArray("en_US.UTF-8") << QRect(0, 27, 910, 485);
    }

    void fitsSmallScreens()
    {
        QFETCH(QByteArray, locale);
        QFETCH(QRect, area);
        const LocaleForTest inLocale(locale);
        WindowFixture f;
        QVERIFY(f.open());
        f.shell->fitToScreenArea(area);
        const auto inView = [&f](const char *name) {
            QWidget *w = f.w(name);
            const QRect shown(w->mapTo(f.shell.get(), QPoint(0, 0)), w->size());
            return w->isVisible() && f.shell->rect().contains(shown) && !w->visibleRegion().isEmpty();
        };
        const auto wholeText = [](QComboBox *box) {
            const int room = box->width() - 24 - 8; // the arrow and the padding
            return box->fontMetrics().horizontalAdvance(box->currentText()) <= room;
        };
        auto *client = f.w<QScrollArea>("clientScroll");
        QTRY_VERIFY(f.shell->size() == area.size() || f.shell->size() == QSize(1084, 653).boundedTo(area.size()));
        QTRY_VERIFY2(!client->horizontalScrollBar()->isVisible() && !client->verticalScrollBar()->isVisible(),
                     "the whole window scrolls");
        QVERIFY(inView("btnConnect"));
        QVERIFY(inView("tbLog"));
        QVERIFY2(wholeText(f.w<QComboBox>("cbBootEntry")), qPrintable(f.w<QComboBox>("cbBootEntry")->currentText()));
        f.click("btnFlashProgram");
        auto *endian = f.w<QComboBox>("cbEndian");
        QTRY_VERIFY(endian->isVisible());
        QVERIFY2(wholeText(endian), qPrintable(endian->currentText()));
        QCOMPARE(endian->currentIndex(), 0);
        f.click("btnProgram");
        f.tick("cbAutoProgram");
        for (const char *name : {"lbStationHint", "lbStationRun", "lbStationShift"}) {
            auto *label = f.w<QLabel>(name);
            QTRY_VERIFY(label->isVisible());
            const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000),
                                                                   Qt::TextWordWrap, label->text());
            QVERIFY2(needed.height() <= label->height() && !label->text().contains(QChar(0x2026)),
                     qPrintable(QStringLiteral("%1 (%2 of %3 px, %4 wide): %5").arg(name).arg(label->height())
                                    .arg(needed.height()).arg(label->width()).arg(label->text())));
        }
        QVERIFY(!client->horizontalScrollBar()->isVisible());
    }

    // The current page's button takes the current-tab look, 串口终端's too,
    // and the boxes' lists are drawn in the window's colours.
    void currentTabAndListsStyled()
    {
        WindowFixture f;
        QVERIFY(f.open());
        const auto middle = [](QWidget *w) {
            const QImage image = w->grab().toImage();
            return image.pixelColor(6, image.height() / 2);
        };
        const QColor current("#2c2825"), other("#FFA500");
        for (const char *tab : {"btnFlashProgram", "btnTerminal", "btnProgram"}) {
            f.click(tab);
            QTRY_COMPARE(middle(f.w(tab)), current);
            for (const char *rest : {"btnProgram", "btnFlashProgram", "btnObProgram", "btnTerminal"}) {
                if (qstrcmp(rest, tab) != 0)
                    QCOMPARE(middle(f.w(rest)), other);
            }
        }
        auto *rates = f.w<QComboBox>("cbBaudRate");
        QTest::mouseClick(rates, Qt::LeftButton);
        QTRY_VERIFY(rates->view()->isVisible());
        const QImage list = rates->view()->viewport()->grab().toImage();
        const QColor backdrop = list.pixelColor(list.width() - 3, list.height() - 3);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(rates->view(), &escape);
        QTRY_VERIFY(!rates->view()->isVisible());
        QCOMPARE(backdrop, QColor("#D3CDCD"));
    }

    // Qt's own dialogs speak the window's language.
    void fileDialogInChinese()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QString cancel;
        QTimer::singleShot(0, [&cancel] {
            const auto look = [&cancel](const auto &self, int triesLeft) -> void {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                auto *buttons = dialog ? dialog->findChild<QDialogButtonBox *>() : nullptr;
                if (!buttons) {
                    if (triesLeft > 0)
                        QTimer::singleShot(50, [self, triesLeft] { self(self, triesLeft - 1); });
                    return;
                }
                cancel = buttons->button(QDialogButtonBox::Cancel)->text();
                dialog->reject();
            };
            look(look, 100);
        });
        f.click("btnSelectFile");
        QTRY_VERIFY_WITH_TIMEOUT(!cancel.isEmpty(), 10000);
        QCOMPARE(cancel, QStringLiteral("取消"));
    }

    // Closing while the station programs a board: asked, the download stops
    // at its next block, the board's line says what it holds, and the window closes.
    void closeDuringAutomaticProgramming()
    {
        QTemporaryDir files;
        const QString firmware = writeFileIn(files, "big.bin", QByteArray(0x8000, '\x42'));
        WindowFixture f(QStringLiteral("VM32C100"), PtyAdapter::Options::delivery(true));
        QVERIFY(f.open());
        QVERIFY(f.choose("cbBaudRate", "115200") && f.choose("cbChipType", "VM32C100") && f.choosePort());
        f.type("leFilePath", firmware);
        f.type("leStartAddr", "0x08000000");
        f.tick("cbAutoProgram");
        f.click("btnStation");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QProgressBar>("pbDownload")->value() > 5, 30000);
        WindowFixture::answerDialog("btnOk");
        QTest::mouseClick(f.shell->findChild<QAbstractButton *>("btnClose"), Qt::LeftButton);
        QVERIFY(!f.shell->isVisible());
        QVERIFY(!f.window()->deviceControler()->isConnected());
        QVERIFY2(f.log().contains(QStringLiteral("第1块板卡：失败")), qPrintable(f.log()));
        QVERIFY(f.log().contains(QStringLiteral("下载已中止：Flash中的程序不完整")));
        QVERIFY2(f.log().contains(QStringLiteral("自动编程结束：通过0块，失败1块，已编程0块")), qPrintable(f.log()));
    }

    // While a passed board waits to be taken away the station asks for it a
    // few times a second: none of those asks reaches the log or the pane.
    void waitingBoardKeepsTheLogQuiet()
    {
        WindowFixture f;
        QVERIFY(f.open());
        // What goes to the log file at the info level, behind the window's own handler.
        static QStringList infoLines;
        infoLines.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (type == QtInfoMsg)
                infoLines << text;
            if (previous)
                previous(type, context, text);
        });
        // The window tests keep info lines off; this one needs them on.
        static QLoggingCategory::CategoryFilter previousFilter = nullptr;
        previousFilter = QLoggingCategory::installFilter([](QLoggingCategory *category) {
            if (previousFilter)
                previousFilter(category);
            if (qstrcmp(category->categoryName(), "default") == 0)
                category->setEnabled(QtInfoMsg, true);
        });
        const auto restore = qScopeGuard([] {
            QLoggingCategory::installFilter(previousFilter);
            qInstallMessageHandler(previous);
        });
        QVERIFY(readyStation(f));
        f.click("btnStation");
        QTRY_COMPARE_WITH_TIMEOUT(f.text("lbStationHint"), QStringLiteral("请取下板卡"), 30000);
        const auto getIds = [&f] {
            return f.withChip([](VirtualChip &c) { return c.commandsSeen(0x02); });
        };
        const int idsThen = getIds();
        const int infoThen = infoLines.size();
        const int paneThen = f.log().size();
        QTRY_VERIFY_WITH_TIMEOUT(getIds() >= idsThen + 3, 30000);
        const QStringList since = infoLines.mid(infoThen);
        QVERIFY2(since.filter(QStringLiteral("正在获取设备ID")).isEmpty(), qPrintable(since.join('\n')));
        QVERIFY2(!f.log().mid(paneThen).contains(QStringLiteral("正在连接设备")), qPrintable(f.log().mid(paneThen)));
        f.click("btnStation");
    }

    // Closing while the station only waits (here for the passed board to be
    // taken away): no question about a device at work, and the run's totals
    // are written before the window goes.
    void closeWhileTheStationWaits()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(readyStation(f));
        f.click("btnStation");
        QTRY_COMPARE_WITH_TIMEOUT(f.text("lbStationHint"), QStringLiteral("请取下板卡"), 30000);
        // Any question that shows is noted and answered, so the test cannot hang on it.
        QStringList asked;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&asked] {
            QWidget *modal = QApplication::activeModalWidget();
            auto *message = modal ? modal->findChild<QLabel *>("lbMessage") : nullptr;
            auto *ok = modal ? modal->findChild<QAbstractButton *>("btnOk") : nullptr;
            if (message && ok) {
                asked << message->text();
                QTest::mouseClick(ok, Qt::LeftButton);
            }
        });
        watch.start(20);
        QTest::mouseClick(f.shell->findChild<QAbstractButton *>("btnClose"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.shell->isVisible(), 10000);
        QVERIFY2(asked.isEmpty(), qPrintable(asked.join('\n')));
        QVERIFY2(f.log().contains(QStringLiteral("自动编程结束：通过1块，失败0块，已编程0块")), qPrintable(f.log()));
        QVERIFY(!f.window()->deviceControler()->isConnected());
    }

    // The station's screen as a line reads it: the verdict, the reason of a
    // failure and the next action; a sound once on a pass and three times
    // on a failure; the shift's counters across stops, starts and restarts
    // until 清零; the last boards; F11 for full screen.
    void stationScreen()
    {
        int beeps = 0;
        StationPanel::beeper() = [&beeps] { ++beeps; };
        const auto restoreBeeper = qScopeGuard([] { StationPanel::beeper() = [] { QApplication::beep(); }; });
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(readyStation(f));
        f.tick("cbStationSound");
        f.click("btnStation");
        QTRY_COMPARE_WITH_TIMEOUT(f.text("lbStationState"), QStringLiteral("通过"), 30000);
        QCOMPARE(f.text("lbStationHint"), QStringLiteral("请取下板卡"));
        QCOMPARE(beeps, 1);
        auto *boards = f.w<QTableWidget>("twStationBoards");
        QCOMPARE(boards->rowCount(), 1);
        QCOMPARE(boards->item(0, 2)->text(), QStringLiteral("通过"));

        // Another board in the fixture (a fresh chip), whose first write is refused.
        f.withChip([](VirtualChip &c) {
            c.addFault(Fault::nack(0x31, c.commandsSeen(0x31) + 1, 1));
            c.reset();
            return 0;
        });
        QTRY_COMPARE_WITH_TIMEOUT(f.text("lbStationState"), QStringLiteral("失败"), 30000);
        QVERIFY(!f.text("lbStationReason").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(beeps, 4, 10000);
        QCOMPARE(boards->rowCount(), 2);
        QCOMPARE(boards->item(0, 2)->text(), QStringLiteral("失败"));

        f.click("btnStation");
        QTRY_COMPARE_WITH_TIMEOUT(f.w<QAbstractButton>("btnStation")->text(), QStringLiteral("开始自动编程"), 30000);
        QVERIFY(f.text("lbStationShift").startsWith(QStringLiteral("本班：通过 1    失败 1    已编程 0")));
        // A new run counts from zero; the shift goes on, across a restart too.
        f.click("btnStation");
        QVERIFY(f.text("lbStationRun").startsWith(QStringLiteral("本次：通过 0    失败 0")));
        f.click("btnStation");
        QTRY_COMPARE_WITH_TIMEOUT(f.w<QAbstractButton>("btnStation")->text(), QStringLiteral("开始自动编程"), 30000);
        f.shell.reset();
        QVERIFY(f.open());
        f.tick("cbAutoProgram");
        QVERIFY2(f.text("lbStationShift").startsWith(QStringLiteral("本班：通过 1    失败 1    已编程 0")),
                 qPrintable(f.text("lbStationShift")));
        f.click("btnStationClear");
        QVERIFY(f.text("lbStationShift").startsWith(QStringLiteral("本班：通过 0    失败 0    已编程 0")));
        QCOMPARE(f.w<QTableWidget>("twStationBoards")->rowCount(), 0);

        QTest::keyClick(f.shell.get(), Qt::Key_F11);
        QTRY_VERIFY(f.shell->windowState() & Qt::WindowFullScreen);
        QTest::keyClick(f.shell.get(), Qt::Key_F11);
        QTRY_VERIFY(!(f.shell->windowState() & Qt::WindowFullScreen));
    }

    // A serial number per board from the counter file: the number is on the
    // board where it was asked for, in the last boards and in the board's line.
    void stationSerialNumbers()
    {
        QTemporaryDir files;
        const QString counter = files.filePath("lot.txt");
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(readyStation(f));
        f.tick("cbStationSerial");
        f.type("leStationSerialAddr", "0x08002000");
        QVERIFY(f.choose("cbStationSerialForm", "u32le"));
        f.type("leStationSerialFile", counter);
        // A counter that does not exist needs its first number.
        f.click("btnStation");
        QVERIFY2(f.log().endsWith(QStringLiteral("序列号计数文件%1不存在：请填写起始号").arg(counter)), qPrintable(f.log()));
        QCOMPARE(f.w<QAbstractButton>("btnStation")->text(), QStringLiteral("开始自动编程"));
        f.type("leStationSerialStart", "5000");
        f.click("btnStation");
        QTRY_COMPARE_WITH_TIMEOUT(f.text("lbStationState"), QStringLiteral("通过"), 30000);
        QCOMPARE(f.w<QTableWidget>("twStationBoards")->item(0, 1)->text(), QStringLiteral("5000"));
        QVERIFY2(f.log().contains(QStringLiteral("，序列号5000")), qPrintable(f.log()));
        const QByteArray number = f.withChip([](VirtualChip &c) {
            return QByteArray(reinterpret_cast<const char *>(c.flash().data()) + 0x2000, 4);
        });
        QCOMPARE(number.toHex(), QByteArray("88130000"));
        f.click("btnStation");
        QTRY_COMPARE_WITH_TIMEOUT(f.w<QAbstractButton>("btnStation")->text(), QStringLiteral("开始自动编程"), 30000);
        // The counter goes on: a first number again would give one number to two boards.
        f.type("leStationSerialStart", "5000");
        f.click("btnStation");
        QVERIFY2(f.log().endsWith(QStringLiteral("序列号计数文件%1已存在：起始号只用于新文件，请清空起始号").arg(counter)),
                 qPrintable(f.log()));
    }

    // A file that is no counter is refused before 开始, in the window's
    // words: no board is touched and none is counted as failed.
    void stationRefusesAFileThatIsNoCounter()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(readyStation(f));
        f.tick("cbStationSerial");
        f.type("leStationSerialAddr", "0x08002000");
        QVERIFY(f.choose("cbStationSerialForm", "u32le"));
        f.type("leStationSerialFile", demoHex());
        const int syncs = f.withChip([](VirtualChip &c) { return int(c.syncBytesSeen()); });
        f.click("btnStation");
        QVERIFY2(f.log().endsWith(QStringLiteral("%1不是序列号计数文件：请选择本工具创建的计数文件，或填写新文件名和起始号")
                                      .arg(demoHex())),
                 qPrintable(f.log()));
        QVERIFY(!f.log().contains(QStringLiteral("--serial-file")));
        QCOMPARE(f.w<QAbstractButton>("btnStation")->text(), QStringLiteral("开始自动编程"));
        QCOMPARE(f.withChip([](VirtualChip &c) { return int(c.syncBytesSeen()); }), syncs);
        // The empty address field's example lies inside this chip's flash.
        QVERIFY(f.w<QLineEdit>("leStationSerialAddr")->placeholderText().contains(QStringLiteral("0x08003FF0")));
    }

    // The window as a station: four boards in turn on one port (a link
    // that the test points at one chip after another), the third one
    // faulty, the fourth already holding the image (reset in its fixture).
    // Each board is counted once, a failed one never as passed, one already
    // programmed as neither, and the stop ends the run with its totals.
    void automaticProgramming()
    {
        VirtualChip::Config chipConfig;
        chipConfig.model = "VM32C100";
        std::vector<std::unique_ptr<PtyAdapter>> boards;
        for (int i = 0; i < 4; ++i) {
            boards.push_back(std::make_unique<PtyAdapter>(chipConfig, PtyAdapter::Options{}));
            QVERIFY(boards.back()->start());
        }
        // The third board refuses its first write.
        boards[2]->withChip([](VirtualChip &c) {
            c.addFault(Fault::nack(0x31, 1, 1));
            return 0;
        });
        QTemporaryDir links;
        const QString line = links.filePath("ttyLINE");
        const auto plug = [&](int board) {
            QFile::remove(line);
            return QFile::link(QString::fromStdString(boards[size_t(board)]->portPath()), line);
        };
        QVERIFY(plug(0));
        const QString listed = announce(line, "1.port");

        WindowFixture f;
        QVERIFY(f.open());
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QComboBox>("cbPort")->findText(line, Qt::MatchStartsWith) >= 0, 10000);
        QVERIFY(f.choose("cbChipType", "VM32C100"));
        QVERIFY(f.choose("cbPort", f.w<QComboBox>("cbPort")->itemText(
                                       f.w<QComboBox>("cbPort")->findText(line, Qt::MatchStartsWith))));
        f.type("leFilePath", demoHex());
        f.tick("cbSkipUnchanged");
        f.tick("cbAutoProgram");
        QVERIFY(!f.w<QAbstractButton>("btnStartDown")->isVisible());
        QVERIFY(f.w<QWidget>("frameStation")->isVisible());
        f.click("btnStation");
        QCOMPARE(f.w<QAbstractButton>("btnStation")->text(), QStringLiteral("停止自动编程"));
        QVERIFY(!f.w<QAbstractButton>("btnConnect")->isEnabled());

        QVERIFY2(waitForLine(f, QStringLiteral("第1块板卡：通过")), qPrintable(f.log()));
        QCOMPARE(f.text("lbStationState"), QStringLiteral("通过"));
        // Still in the fixture: probed, not flashed again.
        QVERIFY(probedTwice(*boards[0]));
        QCOMPARE(count(f.log(), QStringLiteral("块板卡：")), 1);

        QVERIFY(plug(1));
        QVERIFY2(waitForLine(f, QStringLiteral("第2块板卡：通过")), qPrintable(f.log()));
        QVERIFY(plug(2));
        QVERIFY2(waitForLine(f, QStringLiteral("第3块板卡：失败")), qPrintable(f.log()));
        QCOMPARE(f.text("lbStationState"), QStringLiteral("失败"));
        QVERIFY(f.text("lbStationRun").startsWith(QStringLiteral("本次：通过 2    失败 1    已编程 0")));
        QVERIFY(probedTwice(*boards[2]));
        // A file dropped while the station runs is refused: the page keeps the
        // file the boards get, and its address field stays locked.
        QTemporaryDir dropped;
        const QString other = writeFileIn(dropped, "other.bin", QByteArray(64, '\x11'));
        bool accepted = true;
        WindowFixture::drop(f.window(), {QUrl::fromLocalFile(other)}, &accepted);
        QCOMPARE(f.w<QLineEdit>("leFilePath")->text(), demoHex());
        QVERIFY(!f.w<QLineEdit>("leStartAddr")->isEnabled());
        QVERIFY2(f.log().contains(QStringLiteral("自动编程进行中，不能更换固件文件")), qPrintable(f.log()));
        QCOMPARE(UserState::value(WindowState::kStateFirmware).toString(), demoHex());

        const std::vector<uint8_t> image = boards[0]->withChip([](VirtualChip &c) { return c.flash(); });
        // The fourth board answers its first probe slowly, so that the stop
        // below comes while that probe is under way.
        boards[3]->withChip([&image](VirtualChip &c) {
            c.flash() = image;
            c.addFault(Fault::delay(0x02, 2, 1, 800));
            return 0;
        });
        QVERIFY(plug(3));
        QVERIFY2(waitForLine(f, QStringLiteral("第4块板卡：已编程")), qPrintable(f.log()));
        QCOMPARE(f.text("lbStationState"), QStringLiteral("已编程"));
        QVERIFY(f.text("lbStationRun").startsWith(QStringLiteral("本次：通过 2    失败 1    已编程 1")));

        // Stopped with the fourth board still in place, during a probe: a
        // deliberate end, green, not a lost chip.
        const long long seen = boards[3]->withChip([](VirtualChip &c) { return c.receivedByteCount(); });
        QVERIFY(QTest::qWaitFor(
            [&] { return boards[3]->withChip([](VirtualChip &c) { return c.receivedByteCount(); }) > seen; }, 20000));
        f.click("btnStation");
        QVERIFY2(waitForLine(f, QStringLiteral("自动编程结束：通过2块，失败1块，已编程1块")), qPrintable(f.log()));
        QCoreApplication::processEvents(); // what the work thread queued with the last job
        QVERIFY2(!f.log().contains(QStringLiteral("与芯片的连接已丢失")), qPrintable(f.log()));
        QVERIFY2(f.failures().isEmpty() || !f.failures().last().contains(QStringLiteral("设备断开连接")),
                 qPrintable(f.log()));
        QCOMPARE(count(f.log(), QStringLiteral("块板卡：")), 4);
        QCOMPARE(count(f.log(), QStringLiteral("块板卡：通过")), 2);
        QCOMPARE(f.w<QAbstractButton>("btnStation")->text(), QStringLiteral("开始自动编程"));
        QVERIFY(f.w<QAbstractButton>("btnConnect")->isEnabled());
        QVERIFY(!f.window()->deviceControler()->isConnected());
        // The two good boards hold the image, byte for byte where the file says.
        for (int i = 0; i < 2; ++i) {
            const QByteArray start = boards[size_t(i)]->withChip([](VirtualChip &c) {
                return QByteArray(reinterpret_cast<const char *>(c.flash().data()), 16);
            });
            QVERIFY2(start != QByteArray(16, '\xFF'), qPrintable(QString::number(i)));
        }
        QFile::remove(listed);
    }
};

WINDOW_TEST_MAIN(TestWindowDaily)
#include "tst_window_daily.moc"
