/*
 * Drives the main window through its own widgets, by object name, and checks the result in three
 * places: the widgets, the log text and the memory of a simulated chip. A test builds its own
 * WindowFixture, opens the window, connects where it needs a chip, then clicks and waits for a
 * button, a log line or the disconnect that marks the end of the job. The UART chip belongs to the
 * fixture and the USB one to usbstub, so checks on the chip must ask the right one. The
 * configuration file is written before and removed after each test, and must be in place before
 * the window is built. Functions ending in _data supply the rows that the function of the same
 * name fetches.
 */
#include "../common/TempFile.h"
#include "../image/ElfWriter.h"
#include "../image/HexWriter.h"
#include "WindowFixture.h"
#include "frontend/MemoryTable.h"
#include "threads/DeviceControler.h"
#include "image/ImageSource.h"
#include "image/SrecFile.h"
#include "sim/usbstub/UsbStub.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTextBlock>
#include <algorithm>
#include <functional>

// The work pages driven through their widgets: download, memory table and
// option-byte editor, against virtual chips.
// Counts the dialogs shown while it lives.
struct DialogWatch : QObject {
    // The filter sits on the application object, so it sees events bound for widgets the test
    // holds no pointer to. A QApplication must exist for the whole life of the watch.
    DialogWatch() { qApp->installEventFilter(this); }
    ~DialogWatch() override { qApp->removeEventFilter(this); }
    // Returning false lets the event go on to its target, so a counted dialog still opens and
    // behaves as usual. Showing the same dialog twice counts twice.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && qobject_cast<QDialog *>(o))
            ++shown;
        return false;
    }
    int shown = 0;
};

// Qt Test calls the private slots by name: init before and cleanup after each data row. Helpers
// must stay outside the slots section, or Qt Test would run those without parameters as tests.
class TestWindowPages : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole run, and several tests use the same names, such as data.bin and
    // big.bin. A test must therefore write each file it relies on rather than count on what an
    // earlier one left.
    QTemporaryDir dir;

    QString writeFile(const QString &name, const QByteArray &content) { return writeFileIn(dir, name, content); }

    // Copies bytes straight out of the UART chip, bypassing the window, so a download can be
    // checked without trusting the read page. The offset counts from the flash's first byte:
    // address 0x08000400 is offset 0x400. The range is not checked; offset plus size must stay
    // within the flash.
    static QByteArray flash(WindowFixture &f, int offset, int size)
    {
        return f.withChip([&](VirtualChip &c) {
            return QByteArray(reinterpret_cast<const char *>(c.flash().data()) + offset, size);
        });
    }

    // A cell without an item gives an empty string, so the unused cells of a short last row
    // compare equal to "" in the expected lists.
    static QStringList row(QTableWidget *table, int r)
    {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        return cells;
    }

    // Needs a header item in each column; the text is taken without a test for null.
    static QStringList headers(QTableWidget *table)
    {
        QStringList out;
        for (int c = 0; c < table->columnCount(); ++c)
            out << table->horizontalHeaderItem(c)->text();
        return out;
    }

    // The control in the option table's value cell of the row named `name`.
    template <class T>
    static T *optionControl(WindowFixture &f, const QString &name)
    {
        // Names are matched exactly against column 0. The control is searched for among the
        // children of the cell's widget, so T must be the type inside the cell, not that of the
        // cell widget itself.
        auto *table = f.w<QTableWidget>("twOptionByte");
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->item(r, 0)->text() == name)
                return table->cellWidget(r, 1)->findChild<T *>();
        }
        // Null also comes back when the row exists but holds a control of another type. Most
        // callers use the pointer directly, so a renamed row shows up as a crash and not as a
        // failed comparison.
        return nullptr;
    }

    // A read of bytes, one a cell, from the memory page; true once it has ended.
    static bool readBytes(WindowFixture &f, const QString &address, const QString &size)
    {
        // True means that the button is enabled again, not that the read succeeded: a refused read
        // ends the same way. Callers go on to check the log or the table.
        f.click("btnFlashProgram");
        f.type("leReadMemStartAddr", address);
        f.type("leReadMemSize", size);
        if (!f.choose("cbDataWidth", "8-Bit"))
            return false;
        f.click("btnReadMem");
        // The wait works because the click itself disables the button; memoryTable() checks that
        // state right after its click. If the button were disabled later, this would return before
        // the read had begun.
        return QTest::qWaitFor([&] { return f.w<QAbstractButton>("btnReadMem")->isEnabled(); }, 20000);
    }

    // Loads the option bytes from the option page; true once the table is filled.
    static bool loadOptions(WindowFixture &f)
    {
        f.click("btnObProgram");
        const QString done = QStringLiteral("可选字节配置加载成功");
        // The log keeps the lines of earlier loads, and some tests load twice. Waiting for the
        // count to grow, say from 1 to 2, keeps an old success line from ending the wait at once.
        const int before = f.log().count(done);
        f.click("btnObLoad");
        return QTest::qWaitFor([&] { return f.log().count(done) > before && f.w<QAbstractButton>("btnObLoad")->isEnabled(); },
                               20000);
    }

    // The 64 bytes the table should show, as the cells of one width and byte order.
    static QStringList expectedCells(const QByteArray &bytes, int width, bool little)
    {
        // AA BB CC DD with a width of 4 becomes DDCCBBAA when little, AABBCCDD when big. The size
        // should be a multiple of the width: a shorter last group is not padded here, while the
        // table pads it with zeros.
        QStringList cells;
        for (int i = 0; i < bytes.size(); i += width) {
            QByteArray cell = bytes.mid(i, width);
            if (little)
                std::reverse(cell.begin(), cell.end());
            cells << QString::fromLatin1(cell.toHex().toUpper());
        }
        return cells;
    }

    // The value cells, row by row: without the address and the characters.
    static QStringList tableCells(QTableWidget *table)
    {
        // Dropping the first and last columns leaves 16 of 18 cells a row for bytes and 4 of 6 for
        // 32-bit words. Only full rows compare well with expectedCells(), since a short row adds
        // empty strings here.
        QStringList cells;
        for (int r = 0; r < table->rowCount(); ++r)
            cells << row(table, r).mid(1, table->columnCount() - 2);
        return cells;
    }

    // The option area of the chip on this link.
    static std::array<uint8_t, 16> optionArea(WindowFixture &f, bool usb)
    {
        // The two links have separate chips. Asking the fixture's chip after a USB session would
        // return an area that the session did not touch.
        if (!usb)
            return f.withChip([](VirtualChip &c) { return c.optionArea(); });
        std::array<uint8_t, 16> area{};
        usbstub::withChip([&](VirtualChip &c) { area = c.optionArea(); });
        return area;
    }

    // False covers both a selector without the wanted entry and a connect that does not finish
    // within 20 seconds. The model and the link are chosen again on each USB call, so it also
    // serves to reconnect after a save.
    bool connectOver(WindowFixture &f, bool usb, const QString &model)
    {
        if (!usb)
            return f.connectChip(model);
        if (!f.choose("cbChipType", model) || !f.choose("comboBox_USB_UART", "USB"))
            return false;
        f.click("btnConnect");
        return QTest::qWaitFor([&] { return f.connected(); }, 20000);
    }

    // One notch of the wheel, turned towards the user, over the middle of `w`.
    static void turnWheel(QWidget *w)
    {
        // sendEvent delivers before it returns, so callers can compare straight away. Qt hands a
        // wheel event that its target leaves unaccepted on to the parent widgets, which is how a
        // notch over a box can scroll the table around it.
        const QPoint at = w->rect().center();
        QWheelEvent notch(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &notch);
    }

private slots:
    // A test that needs other settings writes the file again before it builds its window, so
    // nothing set by one test reaches the next.
    void init() { QVERIFY(writeConfigFile(kSampleConfig)); }

    // A newcomer's whole session on each link: download the demo firmware,
    // see it in the table, change an option byte and find it changed.
    void userJourney_data()
    {
        // The usb flag selects the link to connect over and also the chip that the option bytes
        // are read back from.
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("model");
        QTest::newRow("VM32C100 over UART") << false << "VM32C100";
        QTest::newRow("VM32D400 over USB") << true << "VM32D400";
    }

    // The steps build on each other: the read page is compared with the firmware file, which holds
    // only if the download worked, and the last load shows that the edited option byte survived
    // the disconnect and a new connection.
    void userJourney()
    {
        QFETCH(bool, usb);
        QFETCH(QString, model);
        // Configured before the window opens, so the USB chip has its model by the time of the
        // connect. The UART row leaves it unused.
        usbstub::Settings settings;
        settings.chip.model = "VM32D400";
        usbstub::configure(settings);
        QFile demo(QStringLiteral(DEMO_HEX));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        // The expected bytes are parsed from the file itself. Taking them from the chip would let
        // a wrong download and a matching wrong read agree with each other.
        HexImageSource firmware(demo);
        QString error;
        QVERIFY2(firmware.load(0x20000, error), qPrintable(error));
        QByteArray first64;
        QVERIFY(firmware.read(0x08000000, 64, first64, error));

        WindowFixture f(model);
        QVERIFY(f.open());
        QVERIFY(connectOver(f, usb, model));
        f.type("leFilePath", QStringLiteral(DEMO_HEX));
        // The box is expected to be checked without a click, so this session downloads with
        // verification on.
        QVERIFY(f.w<QAbstractButton>("cbProgramVerify")->isChecked());
        f.click("btnStartDown");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled(), 60000);
        QCOMPARE(f.w<QProgressBar>("pbDownload")->value(), 100);
        QVERIFY(f.log().endsWith(QStringLiteral("程序下载成功")));
        // The colour is read from the first text fragment of the last log block. QColor("green")
        // is #008000, which is not equal to Qt::green, #00ff00.
        QVERIFY(f.w<QTextBrowser>("tbLog")->document()->lastBlock().begin().fragment().charFormat().foreground().color()
                == QColor("green"));

        f.click("btnFlashProgram");
        f.type("leReadMemStartAddr", "0x08000000");
        f.type("leReadMemSize", "64");
        // Three widths by two byte orders make six reads of the same 64 bytes, which are four full
        // rows, so no cell is blank.
        for (const char *width : {"8-Bit", "16-Bit", "32-Bit"}) {
            for (const char *order : {"小端", "大端"}) {
                QVERIFY(f.choose("cbDataWidth", QString::fromLatin1(width)));
                QVERIFY(f.choose("cbEndian", QString::fromUtf8(order)));
                f.click("btnReadMem");
                QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnReadMem")->isEnabled(), 20000);
                // The part before the dash is the width in bits: "16-Bit" gives 16, and 16 / 8 is
                // 2 bytes a cell.
                const int bytesPerCell = QString::fromLatin1(width).section('-', 0, 0).toInt() / 8;
                QCOMPARE(tableCells(f.w<QTableWidget>("twMemory")),
                         expectedCells(first64, bytesPerCell, QString::fromUtf8(order) == QStringLiteral("小端")));
            }
        }

        QVERIFY(loadOptions(f));
        auto *level = optionControl<QComboBox>(f, "BOR_LEV");
        // Adding 3 modulo 8 gives a level from 0 to 7 that differs from the current one, whatever
        // it is: 2 becomes 5 and 6 becomes 1. An unchanged level would let the final check pass
        // without a write.
        const int newLevel = (level->currentIndex() + 3) % 8;
        QVERIFY(WindowFixture::choose(level, QString::number(newLevel)));
        // Arranged before the click because the save asks its question in a modal dialog, and the
        // click does not return until that is answered.
        WindowFixture::answerDialog("btnOk");
        f.click("btnObSave");
        // A successful save ends in a disconnect, so this wait also makes sure that the write is
        // over before the chip's bytes are read.
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        QCOMPARE(int(optionArea(f, usb)[1] >> 1 & 0x7), newLevel);
        // On failure the message shows the last four lines of the log, which tell how far the
        // connect got.
        QVERIFY2(connectOver(f, usb, model), qPrintable(f.log().section('\n', -4)));
        QVERIFY(loadOptions(f));
        // The control is looked up again, so the check does not depend on the earlier pointer
        // outliving the second load.
        QCOMPARE(optionControl<QComboBox>(f, "BOR_LEV")->currentText(), QString::number(newLevel));
    }

    // A pointer resting on a value box while the user scrolls: the table
    // scrolls, no option byte changes.
    void wheelScrollsTheOptionTable()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        QVERIFY(loadOptions(f));
        QScrollBar *scroll = f.w<QTableWidget>("twOptionByte")->verticalScrollBar();
        // If all the rows fitted into the view, the bar could not move and the scroll check below
        // could not pass.
        QVERIFY(scroll->maximum() > 0);
        for (const char *name : {"BOR_LEV", "RDP"}) {
            auto *box = optionControl<QComboBox>(f, name);
            // An enabled box is required, because a disabled one would keep its value whether or
            // not the wheel is handled.
            QVERIFY(box && box->isEnabled());
            const QString before = box->currentText();
            // Back to the top for each box; otherwise the scrolling done over the first would
            // satisfy the check for the second.
            scroll->setValue(0);
            turnWheel(box);
            QCOMPARE(box->currentText(), before);
            QVERIFY2(scroll->value() > 0, name);
        }
    }

    // Nor do the window's own selectors take a value from the wheel.
    void wheelLeavesTheSelectors()
    {
        WindowFixture f;
        QVERIFY(f.open());
        for (const char *name : {"cbChipType", "cbBaudRate", "cbDataWidth", "cbEndian"}) {
            auto *box = f.w<QComboBox>(name);
            QVERIFY2(box->isEnabled() && box->count() > 1, name);
            // A notch towards the user normally moves a combo box to its next entry. Starting on
            // the first entry of at least two leaves room for that move, so an unchanged index
            // shows that the wheel was ignored.
            QVERIFY(WindowFixture::choose(box, box->itemText(0)));
            turnWheel(box);
            QVERIFY2(box->currentIndex() == 0, name);
        }
    }

    // Rows, shown values and saved values per model.
    void optionRowsPerModel_data()
    {
        // The same text can mean different numbers: "10" is saved as 0x10 on VM32C100 but as 0x0A
        // on VM32C200, and "1f" is taken as hexadecimal without a prefix on VM32E500. 0x25 keeps
        // only its low five bits: 0x25 & 0x1F is 0x05.
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("sdkText"); // typed into SDK_START
        QTest::addColumn<int>("sdkSaved");
        QTest::newRow("VM32C100") << "VM32C100" << 24 << "10" << 0x10;
        QTest::newRow("VM32C200") << "VM32C200" << 12 << "10" << 0x0A;
        QTest::newRow("VM32C300, 0x25 masked") << "VM32C300" << 24 << "0x25" << 0x05;
        QTest::newRow("VM32D400") << "VM32D400" << 19 << "0x1A" << 0x1A;
        QTest::newRow("VM32E500") << "VM32E500" << 12 << "1f" << 0x1F;
    }

    // Checks both directions of the conversion: bytes planted on the chip must appear in the right
    // controls, and typed text must reach the chip as the expected number.
    void optionRowsPerModel()
    {
        QFETCH(QString, model);
        QFETCH(int, rows);
        QFETCH(QString, sdkText);
        QFETCH(int, sdkSaved);
        WindowFixture f(model);
        // Planted before the connect and the load, so the editor meets these values on its first
        // read. Byte 0 belongs to RDP and byte 4 to SDK_START, as the checks below show.
        f.withChip([](VirtualChip &c) { c.optionArea()[0] = 0xCC; c.optionArea()[4] = 0x0A; return 0; });
        QVERIFY(f.open());
        QVERIFY(f.connectChip(model));
        QVERIFY(loadOptions(f));
        QCOMPARE(f.w<QTableWidget>("twOptionByte")->rowCount(), rows);
        QCOMPARE(optionControl<QComboBox>(f, "RDP")->currentText(), QStringLiteral("0xBB")); // 0xCC on the chip
        QCOMPARE(optionControl<QLineEdit>(f, "SDK_START")->text(), QStringLiteral("0x0A"));
        WindowFixture::type(optionControl<QLineEdit>(f, "SDK_START"), sdkText);
        WindowFixture::answerDialog("btnOk");
        f.click("btnObSave");
        // The chip is examined only after the disconnect, when the write has ended.
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        const auto area = f.withChip([](VirtualChip &c) { return c.optionArea(); });
        // Only the low five bits are compared, the part that holds the address; whatever the upper
        // three bits carry is left out.
        QCOMPARE(int(area[4] & 0x1F), sdkSaved);
        // The RDP row was not edited, yet its byte changes from 0xCC to 0xBB, because a save
        // writes what the controls show.
        QCOMPARE(int(area[0]), 0xBB); // saved as shown
    }

    // A load asked for while a download runs is refused with the busy text.
    void loadRefusedDuringDownload()
    {
        const QString path = writeFile("big.bin", pattern(20 * 1024));
        WindowFixture f(QStringLiteral("VM32C100"), PtyAdapter::Options::delivery(true));
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        f.type("leFilePath", path);
        f.type("leStartAddr", "0x08000000");
        f.click("btnStartDown");
        // A disabled button right after the click shows that the download is under way, which the
        // refusal below depends on.
        QVERIFY(!f.w<QAbstractButton>("btnStartDown")->isEnabled());
        f.click("btnObProgram");
        f.click("btnObLoad");
        QVERIFY(f.log().endsWith(QStringLiteral("设备忙：正在下载文件，请稍后重试")));
        QVERIFY(f.w<QAbstractButton>("btnStartDown")->isEnabled());
        QVERIFY(f.w<QAbstractButton>("btnObLoad")->isEnabled());
        // The download button is already enabled again at this point, so the end is awaited
        // through the success line and not, as in download(), through the button. It also shows
        // that the refused load did not stop the running job.
        QTRY_VERIFY_WITH_TIMEOUT(f.log().contains(QStringLiteral("程序下载成功")), 60000);
    }
    // Runs after failed tests too, so a special configuration does not outlive the test that wrote
    // it.
    void cleanup() { QFile::remove(configFilePath()); }

    // The stack's pages are 0 for download, 1 for memory and 2 for option bytes; other tests rely
    // on these numbers as well.
    void pageButtons()
    {
        WindowFixture f;
        QVERIFY(f.open());
        auto *pages = f.w<QStackedWidget>("stackedWidget");
        const char *buttons[] = {"btnProgram", "btnFlashProgram", "btnObProgram"};
        // Joins the names of the checked buttons, so comparing with a single name also proves that
        // no second button is marked. Two marked ones would give "btnProgram,btnObProgram", and
        // none an empty string.
        const auto marked = [&] {
            QStringList on;
            for (const char *b : buttons) {
                if (f.w<QAbstractButton>(b)->isChecked())
                    on << QLatin1String(b);
            }
            return on.join(',');
        };
        QCOMPARE(marked(), QStringLiteral("btnProgram"));
        f.click("btnObProgram");
        QCOMPARE(pages->currentIndex(), 2);
        QCOMPARE(marked(), QStringLiteral("btnObProgram"));
        f.click("btnObProgram"); // the current page's button stays marked
        QCOMPARE(marked(), QStringLiteral("btnObProgram"));
        f.click("btnFlashProgram");
        QCOMPARE(pages->currentIndex(), 1);
        QCOMPARE(marked(), QStringLiteral("btnFlashProgram"));
        f.click("btnProgram");
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(marked(), QStringLiteral("btnProgram"));
    }

    // Which names take an address is the format table's decision, tested as
    // data with the formats; here the field follows it, either way.
    void startAddressField_data()
    {
        // The paths are only typed and the test creates no such files: the suffix alone decides,
        // in either case of letters.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("bin") << "/tmp/app.bin" << true;
        QTest::newRow("BIN in capitals") << "/tmp/APP.BIN" << true;
        QTest::newRow("hex") << "/tmp/app.hex" << false;
    }

    void startAddressField()
    {
        QFETCH(QString, path);
        QFETCH(bool, enabled);
        WindowFixture f;
        QVERIFY(f.open());
        f.type("leFilePath", path);
        QCOMPARE(f.w<QLineEdit>("leStartAddr")->isEnabled(), enabled);
    }

    // Input errors name the field; nothing is requested and the button stays.
    // Which typed numbers are refused is the number parser's table; here one
    // row for each line the page can say.
    void downloadInputErrors_data()
    {
        // No chip is connected in any row, yet only the last one reports that. The path, suffix
        // and address are thus checked before the connection, and a row must be valid up to the
        // check it is meant to reach.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("line");
        QTest::newRow("no path") << "" << "0x08000000" << "文件路径不能为空";
        QTest::newRow("bin without start") << "/tmp/a.bin" << "" << "起始地址不能为空";
        QTest::newRow("bare prefix") << "/tmp/a.bin" << "0x" << "地址格式错误或者非法地址";
        const QString unsupported = QStringLiteral("文件类型不支持：只能下载.hex（Intel HEX）、.bin（二进制）、.elf/.axf（ELF）"
                                                   "或.srec/.s19/.s28/.s37/.mot（S-record）文件");
        QTest::newRow("no firmware suffix") << "/tmp/a.txt" << "" << unsupported;
        QTest::newRow("not connected") << "/tmp/a.hex" << "" << "设备未连接，请先连接设备";
    }

    void downloadInputErrors()
    {
        QFETCH(QString, path);
        QFETCH(QString, start);
        QFETCH(QString, line);
        WindowFixture f;
        QVERIFY(f.open());
        f.type("leFilePath", path);
        // The start address is typed only where the field accepts it; for a HEX path it is
        // disabled.
        if (f.w<QLineEdit>("leStartAddr")->isEnabled())
            f.type("leStartAddr", start);
        f.click("btnStartDown");
        // Compared from the end because a log line begins with a prefix that differs from run to
        // run.
        QVERIFY(f.log().endsWith(line));
        QCOMPARE(f.w<QAbstractButton>("btnStartDown")->text(), QStringLiteral("开始下载"));
        QVERIFY(f.w<QAbstractButton>("btnStartDown")->isEnabled());
    }

    // A whole download from the page: states, progress, the chip's flash.
    void download_data()
    {
        // An empty start marks the formats that carry their own addresses. 134219776 is 0x08000800
        // in decimal, hence the offset 0x800. The differing offsets give each row its own place in
        // the flash.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("offset");
        QTest::newRow("hex with verify") << "app.hex" << "" << 0x1000;
        QTest::newRow("bin at an address") << "app.bin" << "0x08000400" << 0x400;
        QTest::newRow("BIN in capitals, decimal address") << "APP.BIN" << "134219776" << 0x800;
        QTest::newRow("elf, its segment at its load address") << "app.elf" << "" << 0x1400;
        QTest::newRow("s-records") << "app.S37" << "" << 0x1800;
    }

    // The same 3000 bytes are wrapped in the format the suffix asks for, and the flash is compared
    // with the plain data. An error in an address or in a record therefore shows up as a mismatch.
    void download()
    {
        QFETCH(QString, name);
        QFETCH(QString, start);
        QFETCH(int, offset);
        const QByteArray data = pattern(3000, offset);
        const quint32 address = 0x08000000u + quint32(offset);
        QByteArray content = data;
        // The comparison is case-sensitive, so APP.BIN and app.bin match no branch and stay raw.
        // In the HEX file the address is split in two: 0x0800 as the upper half and the offset as
        // the lower, making 0x08001000. The data end at 0x08001BB8, below the next 64 KB boundary,
        // so one linear address record is enough.
        if (name.endsWith(".hex"))
            content = linearAddressRecord(0x0800) + "\n" + dataRecords(data, quint16(offset), 16) + endRecord() + "\n";
        else if (name.endsWith(".elf"))
            content = elfFile({ElfSegment{1, address, 0, data}});
        else if (name.endsWith(".S37"))
            content = toSrecords(data, address);
        const QString path = writeFile(name, content);
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        f.type("leFilePath", path);
        if (!start.isEmpty())
            f.type("leStartAddr", start);
        f.click("btnStartDown");
        // Checked without waiting: the click itself must switch the text and disable the button,
        // so a second click cannot start another download.
        QCOMPARE(f.w<QAbstractButton>("btnStartDown")->text(), QStringLiteral("下载中..."));
        QVERIFY(!f.w<QAbstractButton>("btnStartDown")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled(), 30000);
        QCOMPARE(f.w<QAbstractButton>("btnStartDown")->text(), QStringLiteral("开始下载"));
        QVERIFY2(f.log().endsWith(QStringLiteral("程序下载成功")), qPrintable(f.log()));
        // This line comes from the verify stage, so it shows that verification ran and was not
        // skipped on the way to success.
        QVERIFY(f.log().contains(QStringLiteral("程序下载完成，正在进行编程校验")));
        QCOMPARE(f.w<QProgressBar>("pbDownload")->value(), 100);
        QCOMPARE(flash(f, offset, data.size()), data);
    }

    // A HEX that fails its check: the reason follows on a red line of its own.
    void downloadHexReason()
    {
        const QString path = writeFile("bad.hex", ":020000040800F2\n:0400000001020304F1\n");
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        f.type("leFilePath", path);
        f.click("btnStartDown");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled(), 30000);
        const QStringList lines = f.log().split('\n');
        // The first 11 characters are the prefix of a log line and are cut off to compare the
        // whole message. The last two lines are the job's failure and then its reason.
        QCOMPARE(lines.at(lines.size() - 2).mid(11), QStringLiteral("下载失败：文件校验失败"));
        QCOMPARE(lines.last().mid(11), QStringLiteral("数据行校验码错误，行号：2"));
    }

    // The chip goes away in the middle of a download: the job's red line,
    // then a red disconnect that says the link was lost, and an empty bar.
    void chipLostDuringDownload()
    {
        const QString path = writeFile("big.bin", pattern(16 * 1024, 0));
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        // Added after the connect, so the connection itself succeeds and the fault strikes during
        // the download.
        f.withChip([](VirtualChip &c) { c.addFault(Fault::unplugInCommand(0x31, 20, 3)); return 0; });
        f.type("leFilePath", path);
        f.type("leStartAddr", "0x08000000");
        auto *bar = f.w<QProgressBar>("pbDownload");
        int highest = 0;
        // The bar is back at 0 by the time the test looks at it. Recording the highest value is
        // the only way to show that the download had made progress before the chip went away.
        QObject::connect(bar, &QProgressBar::valueChanged, [&highest](int v) { highest = std::max(highest, v); });
        f.click("btnStartDown");
        // Two separate waits, since the disconnect and the release of the button need not come at
        // the same moment.
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled(), 10000);
        QVERIFY(highest > 0);
        QCOMPARE(bar->value(), 0);
        const QStringList lines = f.log().split('\n');
        // indexOf with a regular expression must match a whole list entry, so the leading .* takes
        // in the prefix of the log line.
        const int lost = int(lines.indexOf(QRegularExpression(QStringLiteral(".*设备断开连接$"))));
        // Greater than 0, not just found: the line before it is read next.
        QVERIFY2(lost > 0, qPrintable(f.log()));
        QVERIFY(lines.at(lost - 1).contains(QStringLiteral("程序下载失败")));
        QVERIFY(lines.at(lost + 1).contains(QStringLiteral("与芯片的连接已丢失")));
        // Covers the job's failure, the disconnect and the lost link, the three neighbouring lines
        // around the index found above.
        for (int i = lost - 1; i <= lost + 1; ++i)
            QCOMPARE(f.lineColour(i), QColor(Qt::red));
    }

    // The file dialog lists BIN in capitals too and opens on all firmware
    // files; the chosen path enables the start address.
    void fileDialog()
    {
        const QString path = writeFile("APP.BIN", "x");
        WindowFixture f;
        QVERIFY(f.open());
        QString caption, filter, selected;
        // The click below blocks while the file dialog is open, so the work inside the dialog is
        // queued first. A timer of 0 ms fires once the dialog's own event loop runs.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // Captions and filters are copied out while the dialog is open; the comparisons follow
            // after the click has returned and the dialog may be gone.
            caption = dialog->windowTitle();
            filter = dialog->nameFilters().join(';');
            selected = dialog->selectedNameFilter();
            // The object name belongs to Qt's own file dialog, so this works only while the window
            // does not use the platform's native one.
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            QTest::keyClicks(name, path);
            QTest::keyClick(name, Qt::Key_Return);
        });
        f.click("btnSelectFile");
        QCOMPARE(caption, QStringLiteral("选择文件"));
        // The HEX|BIN filter first, then ELF, S-records and all firmware files.
        const QStringList filters = filter.split(';');
        // value() returns an empty string for a missing entry, so a shorter filter list fails the
        // comparison and does not read out of range.
        QCOMPARE(filters.value(0), QStringLiteral("HEX|BIN文件(*.hex *.bin *.HEX *.BIN)"));
        QCOMPARE(filters.value(1), QStringLiteral("ELF文件(*.elf *.axf *.ELF *.AXF)"));
        QVERIFY2(filters.value(2).startsWith(QStringLiteral("S-record文件(*.srec *.s19 *.s28 *.s37 *.mot")),
                 qPrintable(filter));
        QVERIFY(filters.value(3).startsWith(QStringLiteral("所有固件文件(*.hex *.bin *.elf *.axf *.srec")));
        // It opens on all of them, so no .elf or .srec file is hidden.
        QCOMPARE(selected, filters.value(3));
        QCOMPARE(f.w<QLineEdit>("leFilePath")->text(), path);
        QVERIFY(f.w<QLineEdit>("leStartAddr")->isEnabled());
    }

    // Files chosen together in the dialog are one image, as the field writes them.
    void fileDialogSeveral()
    {
        // Mixed case and two formats: one BIN file among the chosen ones keeps the start address
        // in use, while the HEX file carries its own.
        const QString bin = writeFile("DATA.BIN", "x"), hex = writeFile("code.hex", "x");
        WindowFixture f;
        QVERIFY(f.open());
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            // Into the files' folder first, then both names, quoted, as the dialog takes them.
            QTest::keyClicks(name, QFileInfo(hex).absolutePath());
            // Return on a folder name enters it and leaves the dialog open. The wait that follows
            // is needed because the quoted names are resolved in the folder shown.
            QTest::keyClick(name, Qt::Key_Return);
            QTRY_COMPARE(dialog->directory().absolutePath(), QFileInfo(hex).absolutePath());
            QTest::keyClicks(name, QStringLiteral("\"code.hex\" \"DATA.BIN\""));
            QTest::keyClick(name, Qt::Key_Return);
        });
        f.click("btnSelectFile");
        const QStringList chosen = f.w<QLineEdit>("leFilePath")->text().split("; ");
        // Compared as sets because the order in which the dialog returns the files is not part of
        // what is tested.
        QCOMPARE(QSet<QString>(chosen.begin(), chosen.end()), (QSet<QString>{hex, bin}));
        // The one BIN file without an address of its own takes the start address.
        QVERIFY(f.w<QLineEdit>("leStartAddr")->isEnabled());
        // With more than one file chosen the watch option is expected to be disabled.
        QVERIFY(!f.w<QCheckBox>("cbWatchFile")->isEnabled());
    }

    // Firmware files dropped on the window go to the download page; several
    // are one image, as the field writes them.
    void dropFiles_data()
    {
        // The last row shows that one unsuitable file refuses the whole drop, not just itself. The
        // startAddress column follows the BIN files among those taken.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("startAddress");
        QTest::newRow("hex") << QStringList{"drop.hex"} << true << false;
        QTest::newRow("BIN") << QStringList{"DROP.BIN"} << true << true;
        QTest::newRow("elf") << QStringList{"drop.elf"} << true << false;
        QTest::newRow("S19") << QStringList{"DROP.S19"} << true << false;
        QTest::newRow("text file") << QStringList{"notes.txt"} << false << false;
        QTest::newRow("two files") << QStringList{"a.hex", "b.bin"} << true << true;
        QTest::newRow("a text file among them") << QStringList{"a.hex", "notes.txt"} << false << false;
    }

    void dropFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, taken);
        QFETCH(bool, startAddress);
        QList<QUrl> urls;
        QStringList paths;
        for (const QString &name : files) {
            // The content is a single character and no valid firmware: the names alone must decide
            // whether a drop is taken.
            urls << QUrl::fromLocalFile(writeFile(name, "x"));
            paths << urls.last().toLocalFile();
        }
        WindowFixture f;
        QVERIFY(f.open());
        // Starts on the option page, so a drop that is taken visibly moves to page 0 and a refused
        // one leaves page 2 in place.
        f.click("btnObProgram");
        bool accepted = false;
        WindowFixture::drop(f.window(), urls, &accepted);
        QCOMPARE(accepted, taken);
        // Several paths are joined with a semicolon and a space, in the order they were dropped. A
        // refused drop must leave the field empty.
        QCOMPARE(f.w<QLineEdit>("leFilePath")->text(), taken ? paths.join("; ") : QString());
        QCOMPARE(f.w<QStackedWidget>("stackedWidget")->currentIndex(), taken ? 0 : 2);
        QCOMPARE(f.w<QLineEdit>("leStartAddr")->isEnabled(), startAddress);
    }

    // Several files typed into the field, one image: a BIN file at its
    // @ADDRESS or, the only one without, at the start address; one erase
    // and one verify, each file's bytes where they go.
    void severalFiles_data()
    {
        // %1 stands for the folder and is filled in by the test. The second row has no space after
        // the semicolon, so both ways of separating files are covered.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("start");
        QTest::newRow("bin at its address") << "%1/app.hex; %1/data.bin@0x08004000" << "";
        QTest::newRow("bin at the start address") << "%1/app.hex;%1/data.bin" << "0x08004000";
    }

    void severalFiles()
    {
        QFETCH(QString, field);
        QFETCH(QString, start);
        // 1500 bytes from the flash's start end before 0x5DC, and 700 bytes from 0x4000 end before
        // 0x42BC, which leaves room between the files for the marker bytes.
        const QByteArray code = pattern(1500, 7), data = pattern(700, 11);
        const QString hex = writeFile("app.hex", linearAddressRecord(0x0800) + "\n" + dataRecords(code, 0x0000, 16)
                                                     + endRecord() + "\n");
        writeFile("data.bin", data);
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        // Marker bytes at 0x3000, in the gap between the two files. An erase of the whole chip, or
        // of the span from the first file to the second, would turn them into 0xff.
        f.withChip([](VirtualChip &c) { std::fill_n(c.flash().begin() + 0x3000, 16, uint8_t(0x5a)); return 0; });
        f.type("leFilePath", field.arg(QFileInfo(hex).absolutePath()));
        // The address field is usable only when the BIN file has no address of its own; with
        // @0x08004000 there is nothing left for it to set.
        QCOMPARE(f.w<QLineEdit>("leStartAddr")->isEnabled(), !start.isEmpty());
        if (!start.isEmpty())
            f.type("leStartAddr", start);
        f.click("btnStartDown");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled(), 30000);
        QVERIFY2(f.log().endsWith(QStringLiteral("程序下载成功")), qPrintable(f.log()));
        // One line for each file shows that both were taken from the field.
        QCOMPARE(f.log().count(QStringLiteral("下载文件：")), 2);
        QCOMPARE(flash(f, 0, code.size()), code);
        QCOMPARE(flash(f, 0x4000, data.size()), data);
        // Pages neither file writes are left as they were.
        QCOMPARE(flash(f, 0x3000, 16), QByteArray(16, char(0x5a)));
    }

    // What the field cannot mean is refused before any traffic; what the
    // files say together (an overlap) is the job's refusal.
    void severalFilesRefused_data()
    {
        // In the last row app.hex fills 1500 bytes from 0x08000000, up to 0x080005DB, and data.bin
        // starts inside it. The first byte both claim is 0x08000100, the address in the message.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("line");
        QTest::newRow("two BIN files without addresses")
            << "%1/data.bin; %1/more.bin"
            << "%1/data.bin、%1/more.bin：多个BIN文件时，每个写成文件@地址（如app.bin@0x08004000）";
        QTest::newRow("a HEX file with an address") << "%1/app.hex@0x08004000; %1/data.bin@0x08008000"
                                                    << "%1/app.hex@0x08004000：HEX文件自带地址，请去掉@0x08004000";
        QTest::newRow("a bad address") << "%1/app.hex; %1/data.bin@0x0800G000"
                                       << "地址格式错误或者非法地址：%1/data.bin@0x0800G000";
        QTest::newRow("the files overlap") << "%1/app.hex; %1/data.bin@0x08000100"
                                           << "%1/app.hex与%1/data.bin在0x08000100处重叠：每个字节只能来自一个文件";
    }

    // All three files are written for each row, so a refusal comes from what the field says and
    // not from a missing file.
    void severalFilesRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, line);
        const QString hex = writeFile("app.hex", linearAddressRecord(0x0800) + "\n"
                                                     + dataRecords(pattern(1500, 7), 0x0000, 16) + endRecord() + "\n");
        writeFile("data.bin", pattern(700, 11));
        writeFile("more.bin", pattern(70, 1));
        const QString folder = QFileInfo(hex).absolutePath();
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        f.type("leFilePath", field.arg(folder));
        f.click("btnStartDown");
        // For a refusal made before a job starts, the button is already enabled and this passes at
        // once. The overlap is found by the job, so there it really waits.
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled(), 30000);
        // arg() replaces each occurrence of %1, so lines that name two files get the folder in
        // both places.
        QVERIFY2(f.log().endsWith(line.arg(folder)), qPrintable(f.log()));
        // app.hex would have put its pattern at the start of the flash. Sixteen bytes of 0xff show
        // that the refused image was not written even in part.
        QCOMPARE(flash(f, 0, 16), QByteArray(16, char(0xff)));
    }

    // Reads into the table: layout, byte order, centring, column widths.
    void memoryTable_data()
    {
        // Little order turns AA BB CC DD into DDCCBBAA. With 3 bytes the missing one counts as
        // zero, giving 00CCBBAA, and the other cells of the row stay blank. 20 bytes at 16 a row
        // make two rows, and size 0 still sets the header but adds none. In the last column bytes
        // outside printable ASCII appear as dots, so 22 33 44 reads "3D.
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("endian");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("firstRow");
        QTest::addColumn<int>("rows");
        QTest::newRow("20 bytes, 32-bit little")
            << "20" << "32-Bit" << "小端" << QStringList{"地址", "0", "4", "8", "C", "ASCII"}
            << QStringList{"08000000", "DDCCBBAA", "44332211", "88776655", "CCBBAA99", ".....\"3DUfw....."} << 2;
        QTest::newRow("20 bytes, 32-bit big")
            << "0x14" << "32-Bit" << "大端" << QStringList{"地址", "0", "4", "8", "C", "ASCII"}
            << QStringList{"08000000", "AABBCCDD", "11223344", "55667788", "99AABBCC", ".....\"3DUfw....."} << 2;
        QTest::newRow("3 bytes") << "3" << "32-Bit" << "小端" << QStringList{"地址", "0", "4", "8", "C", "ASCII"}
                                 << QStringList{"08000000", "00CCBBAA", "", "", "", "..."} << 1;
        QTest::newRow("16-bit") << "16" << "16-Bit" << "大端"
                                << QStringList{"地址", "0", "2", "4", "6", "8", "A", "C", "E", "ASCII"}
                                << QStringList{"08000000", "AABB", "CCDD", "1122", "3344", "5566", "7788", "99AA", "BBCC",
                                               ".....\"3DUfw....."}
                                << 1;
        QTest::newRow("size 0") << "0" << "8-Bit" << "小端"
                                << QStringList{"地址", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F", "ASCII"}
                                << QStringList() << 0;
    }

    void memoryTable()
    {
        QFETCH(QString, size);
        QFETCH(QString, width);
        QFETCH(QString, endian);
        QFETCH(QStringList, header);
        QFETCH(QStringList, firstRow);
        QFETCH(int, rows);
        WindowFixture f;
        const QByteArray bytes = QByteArray::fromHex("aabbccdd112233445566778899aabbccddeeff00");
        // Twenty bytes, the largest size the rows ask for, placed at the start of the flash before
        // the window opens.
        f.withChip([&](VirtualChip &c) { std::copy(bytes.begin(), bytes.end(), c.flash().begin()); return 0; });
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        f.click("btnFlashProgram");
        f.type("leReadMemStartAddr", "0x08000000");
        f.type("leReadMemSize", size);
        QVERIFY(f.choose("cbDataWidth", width));
        QVERIFY(f.choose("cbEndian", endian));
        f.click("btnReadMem");
        QCOMPARE(f.w<QAbstractButton>("btnReadMem")->text(), QStringLiteral("读取中..."));
        // The size field is locked while the read runs, so the request cannot be edited under it.
        QVERIFY(!f.w<QLineEdit>("leReadMemSize")->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnReadMem")->isEnabled(), 20000);
        QCOMPARE(f.w<QAbstractButton>("btnReadMem")->text(), QStringLiteral("读取"));
        auto *table = f.w<QTableWidget>("twMemory");
        QCOMPARE(headers(table), header);
        QCOMPARE(table->rowCount(), rows);
        // The size 0 row has no first row or item to look at, so these checks are skipped for it.
        if (rows > 0) {
            QCOMPARE(row(table, 0), firstRow);
            QCOMPARE(table->item(0, 1)->textAlignment(), int(Qt::AlignCenter));
        }
        if (rows > 1)
            QCOMPARE(row(table, 1).at(0), QStringLiteral("08000010"));
        // The address and the characters keep their own widths; the values share the rest.
        QCOMPARE(table->columnWidth(0), 100);
        const int ascii = table->columnWidth(table->columnCount() - 1);
        // The character column must be wide enough for its longest text in the font of the cells
        // themselves.
        for (int r = 0; r < rows; ++r) {
            const QTableWidgetItem *characters = table->item(r, table->columnCount() - 1);
            QVERIFY(ascii >= QFontMetrics(characters->font()).horizontalAdvance(characters->text()));
        }
        // Sharing a width among columns leaves a remainder: 501 pixels over 4 columns give 125
        // each and 1 left over. The check allows a difference of up to one pixel for each column
        // of the table.
        const int rest = table->viewport()->width() - 100 - ascii;
        QVERIFY(qAbs(table->columnWidth(1) * (table->columnCount() - 2) - rest) <= table->columnCount());
    }

    // After a read: a green line names what was read; selected cells copy as
    // text; the context menu saves the bytes as .bin, .hex or .srec.
    void memoryCopyAndSave()
    {
        WindowFixture f;
        const QByteArray bytes = pattern(40, 7);
        f.withChip([&](VirtualChip &c) { std::copy(bytes.begin(), bytes.end(), c.flash().begin() + 0x100); return 0; });
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        QVERIFY(readBytes(f, "0x08000100", "40"));
        QVERIFY2(f.log().endsWith(QStringLiteral("读取成功：起始地址0x08000100，大小40字节")), qPrintable(f.log()));
        // Lines are counted from 0, so the number of line breaks is the index of the last line.
        QCOMPARE(f.lineColour(f.log().count('\n')), QColor("green"));

        // Row 0, columns 1-3, and row 1, columns 1-3: a click and a shift-click.
        auto *table = f.w<QTableWidget>("twMemory");
        // Mouse and context-menu events go to the viewport, where the cells are drawn, while the
        // copy shortcut goes to the table itself.
        QWidget *cells = table->viewport();
        const auto centre = [table](int r, int c) { return table->visualItemRect(table->item(r, c)).center(); };
        QTest::mouseClick(cells, Qt::LeftButton, Qt::NoModifier, centre(0, 1));
        QTest::mouseClick(cells, Qt::LeftButton, Qt::ShiftModifier, centre(1, 3));
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        const auto hex = [&bytes](int i) { return QString::fromLatin1(bytes.mid(i, 1).toHex().toUpper()); };
        // Tabs separate cells and a line break separates rows. Column 1 is the first value, so
        // columns 1 to 3 hold bytes 0 to 2 in row 0 and bytes 16 to 18 in row 1.
        QCOMPARE(QApplication::clipboard()->text(),
                 hex(0) + '\t' + hex(1) + '\t' + hex(2) + '\n' + hex(16) + '\t' + hex(17) + '\t' + hex(18));

        for (const QString &name : {QStringLiteral("dump.bin"), QStringLiteral("dump.hex"), QStringLiteral("dump.srec")}) {
            const QString path = dir.filePath(name);
            // Picks 另存为... of the table's context menu, then types the path into the dialog that opens.
            QTimer::singleShot(0, [path] {
                // The menu and the file dialog each run their own event loop. The inner timer is
                // set just before the entry is chosen, so that it fires inside the dialog the
                // entry opens.
                WindowFixture::chooseFromPopupMenu(QStringLiteral("另存为..."), [path] {
                    QTimer::singleShot(0, [path] { WindowFixture::typeIntoFileDialog(path); });
                });
            });
            QContextMenuEvent menu(QContextMenuEvent::Mouse, centre(0, 1), cells->mapToGlobal(centre(0, 1)));
            QApplication::sendEvent(cells, &menu);
            QTRY_VERIFY_WITH_TIMEOUT(f.log().endsWith(QStringLiteral("（40字节）")), 10000);
            QFile saved(path);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            if (name.endsWith(".srec")) {
                // S-records at the address read, as the download reads them.
                SrecImageSource source(saved);
                QString error;
                QByteArray back;
                QVERIFY2(source.load(4096, error), qPrintable(error));
                QVERIFY(source.read(0x08000100, bytes.size(), back, error));
                QCOMPARE(back, bytes);
                continue;
            }
            // Upper half 0x0800 and offset 0x0100 together make 0x08000100, the address read, so
            // the saved HEX file would go back to the same place.
            const QByteArray hex = linearAddressRecord(0x0800) + "\n" + dataRecords(bytes, 0x0100, 16) + endRecord() + "\n";
            QCOMPARE(saved.readAll(), name.endsWith(".bin") ? bytes : hex);
        }
    }

    // After a read, as a vendor's programmer has it: the characters beside
    // the words, a jump to an address, a search for bytes and for text, and
    // a comparison with a file that marks the bytes that differ.
    void memoryTools()
    {
        WindowFixture f;
        QByteArray flash = pattern(256, 3);
        // Known markers at fixed places. With 16 bytes a row and the values starting in column 1,
        // offset 0x44 is row 4, column 5, and 0xA0 is row 10, column 1.
        flash.replace(0x44, 4, QByteArray::fromHex("deadbeef"));
        flash.replace(0xA0, 4, QByteArray("VM32"));
        f.withChip([&](VirtualChip &c) { std::copy(flash.begin(), flash.end(), c.flash().begin()); return 0; });
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        QVERIFY(readBytes(f, "0x08000000", "256"));
        auto *table = f.w<QTableWidget>("twMemory");
        // In the 8-bit layout column 0 is the address, 1 to 16 are the values and 17 holds the
        // characters.
        QCOMPARE(table->item(10, 17)->text(), QString::fromLatin1(asciiOf(flash.mid(0xA0, 16)).toLatin1()));
        QVERIFY(table->item(10, 17)->text().startsWith("VM32"));
        // Gives the selection as sorted row:column texts, since the order of selectedItems() is
        // not relied on. The sort is by text: "4:10" would come before "4:5", which matters when
        // writing an expected list with two-digit columns.
        const auto selected = [table] {
            QStringList at;
            for (const QTableWidgetItem *item : table->selectedItems())
                at << QStringLiteral("%1:%2").arg(item->row()).arg(item->column());
            at.sort();
            return at;
        };

        // 0xB3 is 11 * 16 + 3, so row 11 and, after the address column, column 4.
        f.type("leMemGoto", "0x080000B3");
        f.click("btnMemGoto");
        QCOMPARE(selected(), QStringList{"11:4"});
        f.type("leMemGoto", "0x08000100"); // one past what was read
        f.click("btnMemGoto");
        QVERIFY2(f.log().endsWith(QStringLiteral("地址0x08000100不在读取的范围内：0x08000000到0x080000ff")), qPrintable(f.log()));

        // Spaces between the bytes are accepted. The search kind has not been touched yet, so
        // bytes are what the page looks for to begin with.
        f.type("leMemSearch", "DE AD BE EF");
        f.click("btnMemFind");
        QCOMPARE(selected(), (QStringList{"4:5", "4:6", "4:7", "4:8"}));
        QVERIFY2(f.text("lbMemStatus").startsWith(QStringLiteral("找到：0x08000044")), qPrintable(f.text("lbMemStatus")));
        QVERIFY(f.choose("cbMemSearchKind", QStringLiteral("文本")));
        f.type("leMemSearch", "VM32");
        f.click("btnMemFind");
        QCOMPARE(selected(), (QStringList{"10:1", "10:2", "10:3", "10:4"}));
        f.type("leMemSearch", "VM33");
        f.click("btnMemFind");
        QCOMPARE(f.text("lbMemStatus"), QStringLiteral("未找到：VM33"));

        // The file: what was read, two bytes changed.
        QByteArray other = flash;
        // Inverting all the bits guarantees a different value. The offsets 0x10 and 0xF0 land in
        // column 1 of rows 1 and 15.
        other[0x10] = char(~other.at(0x10));
        other[0xF0] = char(~other.at(0xF0));
        const QString file = writeFile("compare.bin", other);
        WindowFixture::typeIntoFileDialog(file, QStringLiteral("与文件比较"));
        f.click("btnMemCompare");
        QTRY_VERIFY_WITH_TIMEOUT(f.text("lbMemStatus").contains(QStringLiteral("第1/2个差异")), 10000);
        QVERIFY2(f.log().contains(QStringLiteral("与compare.bin不同：256字节中有2字节不同")), qPrintable(f.log()));
        // Bytes that differ are a red line; each difference names both values.
        QVERIFY(!f.failures().filter(QStringLiteral("与compare.bin不同：256字节中有2字节不同")).isEmpty());
        // Casting to quint8 keeps a byte above 0x7F from being formatted as a negative number;
        // width 2 with a zero fill makes 7 appear as 07.
        QCOMPARE(f.text("lbMemStatus"), QStringLiteral("第1/2个差异：0x08000010，芯片0x%1，文件0x%2")
                                           .arg(quint8(flash.at(0x10)), 2, 16, QLatin1Char('0'))
                                           .arg(quint8(other.at(0x10)), 2, 16, QLatin1Char('0')));
        QVERIFY(table->item(1, 1)->toolTip().contains(QStringLiteral("文件0x%1").arg(quint8(other.at(0x10)), 2, 16, QLatin1Char('0'))));
        QCOMPARE(selected(), QStringList{"1:1"});
        QCOMPARE(table->item(1, 1)->background().color(), QColor(0xf5, 0xb7, 0xb1));
        // The neighbouring cell has equal bytes and must carry no brush, so the mark covers the
        // differing byte alone.
        QCOMPARE(table->item(1, 2)->background().style(), Qt::NoBrush);
        f.click("btnMemNextDiff");
        QCOMPARE(selected(), QStringList{"15:1"});
        QVERIFY(f.text("lbMemStatus").startsWith(QStringLiteral("第2/2个差异：0x080000f0")));
        f.click("btnMemNextDiff"); // round to the first
        QCOMPARE(selected(), QStringList{"1:1"});

        // A BIN file is a flash image from the flash's first byte, whatever
        // the read's start: the same bytes read from further in are equal.
        f.type("leReadMemStartAddr", "0x08000080");
        f.type("leReadMemSize", "64");
        f.click("btnReadMem");
        // The log already holds the success line of the first read, so the wait looks for the new
        // start address.
        QTRY_VERIFY_WITH_TIMEOUT(f.log().contains(QStringLiteral("读取成功：起始地址0x08000080")), 10000);
        const QString same = writeFile("same.bin", flash);
        WindowFixture::typeIntoFileDialog(same, QStringLiteral("与文件比较"));
        f.click("btnMemCompare");
        QTRY_VERIFY_WITH_TIMEOUT(f.log().contains(QStringLiteral("与same.bin一致：比较了64字节")), 10000);
    }

    // A read that runs past the connected chip's flash is refused before
    // any traffic, with the flash's last address.
    void readPastFlashRefused()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        // The size is taken from the virtual chip, so the addresses below follow the model and
        // need no fixed number here.
        const int flash = f.window()->deviceControler()->isConnected() ? f.withChip([](VirtualChip &c) {
            return int(c.flash().size());
        }) : 0;
        QVERIFY(flash > 0);
        f.click("btnFlashProgram");
        // Starts 16 bytes before the end and asks for 32, so the second half lies outside. The
        // number is formatted as eight hexadecimal digits, as a user would type it.
        f.type("leReadMemStartAddr", QStringLiteral("0x%1").arg(0x08000000 + flash - 16, 8, 16, QLatin1Char('0')));
        f.type("leReadMemSize", "32");
        // Bytes received by the chip are counted around the click. An unchanged count proves that
        // the refusal came from the window and not from the chip.
        const long long before = f.withChip([](VirtualChip &c) { return c.receivedByteCount(); });
        f.click("btnReadMem");
        QVERIFY2(f.log().endsWith(QStringLiteral("Flash的最后一个地址是0x%1（%2 KB）")
                                      .arg(0x08000000 + flash - 1, 8, 16, QLatin1Char('0'))
                                      .arg(flash / 1024)),
                 qPrintable(f.log()));
        QVERIFY(f.w<QAbstractButton>("btnReadMem")->isEnabled());
        QCOMPARE(f.withChip([](VirtualChip &c) { return c.receivedByteCount(); }), before);
        // Up to the last address is read.
        f.type("leReadMemSize", "16");
        // 16 bytes from the same start end exactly on the last address, so this catches a limit
        // that is one byte too strict.
        f.click("btnReadMem");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnReadMem")->isEnabled(), 20000);
        QVERIFY2(f.log().contains(QStringLiteral("读取成功")), qPrintable(f.log()));
    }

    // A refused read leaves the table as it was.
    void failedReadKeepsTable()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        f.click("btnFlashProgram");
        f.type("leReadMemStartAddr", "0x08000000");
        f.type("leReadMemSize", "32");
        f.click("btnReadMem");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnReadMem")->isEnabled(), 20000);
        auto *table = f.w<QTableWidget>("twMemory");
        // Row 1 is kept as the sample. A table that was cleared or refilled would change it or the
        // row count.
        const QStringList before = row(table, 1);
        f.type("leReadMemStartAddr", "0x30000000");
        f.click("btnReadMem");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnReadMem")->isEnabled(), 20000);
        // The job's line, then what it means.
        const QStringList lines = f.log().split('\n');
        QVERIFY(lines.at(lines.size() - 2).contains(QStringLiteral("读Memory失败：")));
        QVERIFY2(lines.last().contains(QStringLiteral("0x30000000不在这颗VM32C100的存储空间内")), qPrintable(lines.last()));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(row(table, 1), before);
    }

    // One row for each line the page can say (the parser's table has the typos).
    void memoryInputErrors_data()
    {
        // No chip is connected in this test, yet the messages are about the fields: they are
        // checked before the connection.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("line");
        QTest::newRow("no address") << "" << "16" << "地址不能为空";
        QTest::newRow("bare prefix") << "0x" << "16" << "地址格式错误或者非法地址";
        QTest::newRow("size with a typo") << "0x08000000" << "0x1x0" << "数据大小错误或者非法数据大小";
        QTest::newRow("no size") << "0x08000000" << "" << "数据大小不能为空";
    }

    void memoryInputErrors()
    {
        QFETCH(QString, address);
        QFETCH(QString, size);
        QFETCH(QString, line);
        WindowFixture f;
        QVERIFY(f.open());
        f.click("btnFlashProgram");
        f.type("leReadMemStartAddr", address);
        f.type("leReadMemSize", size);
        f.click("btnReadMem");
        QVERIFY(f.log().endsWith(line));
        QVERIFY(f.w<QAbstractButton>("btnReadMem")->isEnabled());
    }

    // Load, edit, save: the chip's option area changes and the window disconnects.
    void optionBytesEdited()
    {
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        QVERIFY(loadOptions(f));
        auto *table = f.w<QTableWidget>("twOptionByte");
        QCOMPARE(table->rowCount(), 24);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("nBOOT1"));
        QCOMPARE(optionControl<QLineEdit>(f, "SDK_END")->text(), QStringLiteral("0x1F"));
        // Three kinds of control are edited, a list, a check box and a text field, so each way of
        // turning a widget into bits is used in a single save.
        QVERIFY(WindowFixture::choose(optionControl<QComboBox>(f, "BOR_LEV"), "3"));
        QTest::mouseClick(optionControl<QCheckBox>(f, "WRP0"), Qt::LeftButton);
        WindowFixture::type(optionControl<QLineEdit>(f, "SDK_START"), "0x25");
        WindowFixture::answerDialog("btnOk");
        f.click("btnObSave");
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        // Bits 11-9 of the word are bits 3-1 of its second byte, hence area[1] >> 1 & 0x7; level 3
        // appears there as 0x06. In the text field 0x25 is cut to 0x05.
        const auto area = f.withChip([](VirtualChip &c) { return c.optionArea(); });
        QCOMPARE(int(area[1] >> 1 & 0x7), 3);  // BOR_LEV, bits 11-9 of the user word
        QCOMPARE(int(area[4]), 0x05);          // SDK_START, low five bits
        QCOMPARE(int(area[12] & 1), 0);        // WRP0
        QCOMPARE(int(area[12] >> 1 & 1), 1);   // WRP1 as it was
    }

    // The save's question lists each row it will change, read against the
    // chip's values; a change of RDP adds the warning. Declined, nothing is written.
    void optionSaveListsChanges_data()
    {
        // %BOR and %SDK are filled with the values loaded from the chip. The new SDK_START is
        // listed as 0x05 although 0x25 is typed, so the list shows what will be written and not
        // what was entered.
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("details");
        QTest::addColumn<bool>("warning");
        QTest::newRow("nothing edited") << "none" << QStringList{"与芯片中的值相比没有改动"} << false;
        QTest::newRow("same value, other spelling") << "sdk case" << QStringList{"与芯片中的值相比没有改动"} << false;
        QTest::newRow("three rows") << "three"
                                    << QStringList{"将改动：", "BOR_LEV：%BOR → 3", "SDK_START：%SDK → 0x05",
                                                   "WRP0：选中 → 未选中"}
                                    << false;
        QTest::newRow("read protection") << "rdp" << QStringList{"将改动：", "RDP：0xAA → 0xBB"} << true;
    }

    void optionSaveListsChanges()
    {
        QFETCH(QString, edit);
        QFETCH(QStringList, details);
        QFETCH(bool, warning);
        WindowFixture f;
        QVERIFY(f.open());
        QVERIFY(f.connectChip());
        QVERIFY(loadOptions(f));
        // The whole area is kept, so that a change in any byte after the declined save is noticed.
        const auto before = f.withChip([](VirtualChip &c) { return c.optionArea(); });
        auto *level = optionControl<QComboBox>(f, "BOR_LEV");
        auto *sdkStart = optionControl<QLineEdit>(f, "SDK_START");
        details.replaceInStrings("%BOR", level->currentText()).replaceInStrings("%SDK", sdkStart->text());
        // The values loaded must differ from those the edits set, or the rows would rightly be
        // missing from the list. The check on WRP0 likewise makes one click turn it off.
        QVERIFY(level->currentText() != "3" && sdkStart->text() != "0x05");
        QVERIFY(optionControl<QCheckBox>(f, "WRP0")->isChecked());
        if (edit == "sdk case")
            WindowFixture::type(optionControl<QLineEdit>(f, "SDK_END"),
                                optionControl<QLineEdit>(f, "SDK_END")->text().toLower());
        if (edit == "three") {
            QVERIFY(WindowFixture::choose(level, "3"));
            QTest::mouseClick(optionControl<QCheckBox>(f, "WRP0"), Qt::LeftButton);
            WindowFixture::type(sdkStart, "0x25");
        }
        if (edit == "rdp")
            QVERIFY(WindowFixture::choose(optionControl<QComboBox>(f, "RDP"), "0xBB"));

        QString shownDetails, shownWarning, question;
        bool seen = false;
        // A std::function, so that the lambda can schedule itself again. It looks for the dialog
        // every 50 ms, up to 100 more times, about 5 seconds.
        std::function<void(int)> readAndDecline = [&](int triesLeft) {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal) {
                if (triesLeft > 0)
                    QTimer::singleShot(50, [&, triesLeft] { readAndDecline(triesLeft - 1); });
                return;
            }
            seen = true;
            question = modal->findChild<QLabel *>("lbMessage")->text();
            // The details and warning labels are optional. Where one is absent its text stays
            // empty, which the checks below read as nothing shown.
            if (auto *l = modal->findChild<QLabel *>("lbDetails"))
                shownDetails = l->text();
            if (auto *l = modal->findChild<QLabel *>("lbWarning"))
                shownWarning = l->text();
            // Cancelling closes the dialog, which lets the blocked click on the save button
            // return.
            QTest::mouseClick(modal->findChild<QAbstractButton *>("btnCancel"), Qt::LeftButton);
        };
        QTimer::singleShot(0, [&] { readAndDecline(100); });
        f.click("btnObSave");
        // Without this check a save that asked nothing would fail later with a puzzling comparison
        // of empty texts.
        QVERIFY(seen);
        QCOMPARE(question, QStringLiteral("保存可选字节配置后，会和设备断开连接，是否继续？"));
        // The order counts: the heading first, then the rows as the editor lists them.
        QCOMPARE(shownDetails.split('\n'), details);
        QCOMPARE(!shownWarning.isEmpty(), warning);
        if (warning) {
            QVERIFY(shownWarning.contains(QStringLiteral("读保护会阻止读取Flash")));
            QVERIFY(shownWarning.contains(QStringLiteral("可能会擦除Flash")));
        }
        // Jobs run one after another: once a load asked for now has ended, a
        // write asked for by the declined question would have ended before it.
        QVERIFY(loadOptions(f));
        QVERIFY(f.connected());
        QVERIFY(!f.log().contains(QStringLiteral("可选字节保存成功")));
        QVERIFY(f.withChip([](VirtualChip &c) { return c.optionArea(); }) == before);
    }

    // The listen thread finds the reset chip gone before the window handles
    // the write's notification: the window still ends disconnected.
    void optionSaveAfterListenerDisconnect()
    {
        // Written again before the window is built, with a listen timeout of its own on top of the
        // sample settings.
        QVERIFY(writeConfigFile(kSampleConfig + "[DevListen]\nTimeout=50\n"));
        WindowFixture f;
        QVERIFY(f.open());
        // The chip's reset after the write is waited out in no real time.
        f.useVirtualTime();
        QVERIFY(f.connectChip());
        QVERIFY(loadOptions(f));
        WindowFixture::answerDialog("btnOk");
        f.click("btnObSave");
        // No events are handled here, so the write's notification waits.
        DeviceControler *controller = f.window()->deviceControler();
        // Polls for up to 2000 * 5 ms, 10 seconds. It sleeps rather than using a Qt Test wait,
        // which would process events and deliver the notification too early.
        for (int i = 0; i < 2000 && controller->isConnected(); ++i)
            QThread::msleep(5);
        QVERIFY(!controller->isConnected());
        // The index of the last line so far. section() from here on includes that line and what
        // follows, so older lines cannot satisfy the checks.
        const int lines = f.log().count('\n');
        // A connect would be asked for while the write's notification is
        // handled, and the button would say so at once: once the write's line
        // is there, the window must still be disconnected.
        QTRY_VERIFY_WITH_TIMEOUT(f.log().section('\n', lines).contains(QStringLiteral("可选字节保存成功")), 20000);
        // At least two more lines must have arrived, so the state is judged after the window has
        // dealt with the notification and not in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected() && f.log().count('\n') >= lines + 2, 20000);
        QVERIFY(!f.log().section('\n', lines).contains(QStringLiteral("正在连接设备")));
        QVERIFY(!controller->isConnected());
    }

    // Saves the editor refuses: each says why before any question is asked,
    // and no job starts.
    void optionSaveRefusals_data()
    {
        // The situation names select the preparation steps in the test, so a new row needs a
        // branch there unless the fresh window is what it wants.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("line");
        QTest::newRow("fresh window") << "fresh" << "可选字节配置未加载，请先加载配置";
        QTest::newRow("loaded for another model") << "other model" << "可选字节配置未加载，请先加载配置";
        QTest::newRow("loaded, then disconnected") << "disconnected" << "设备未连接，请先连接设备";
        QTest::newRow("model not in the catalogue") << "unknown model" << "芯片型号不存在";
        QTest::newRow("SDK_END not a number") << "bad sdk" << "可选字节保存失败：SDK结束地址值转换失败";
    }

    void optionSaveRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(QString, line);
        // Adds VM32X999 to the configured names, which makes a model selectable that the catalogue
        // does not know.
        QVERIFY(writeConfigFile(kSampleConfig + "[ChipType]\nNameList=VM32C100,VM32C300,VM32X999\n"));
        WindowFixture f;
        QVERIFY(f.open());
        if (situation == "other model" || situation == "bad sdk" || situation == "disconnected") {
            QVERIFY(f.connectChip());
            QVERIFY(loadOptions(f));
        }
        // The same button that connects also disconnects. The options stay loaded from before,
        // which is what these two rows need.
        if (situation == "other model" || situation == "disconnected") {
            f.click("btnConnect");
            QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        }
        // Options loaded for one model must not be saved to another: after the switch the page
        // answers as if nothing had been loaded.
        if (situation == "other model")
            QVERIFY(f.choose("cbChipType", "VM32C300"));
        if (situation == "unknown model")
            QVERIFY(f.choose("cbChipType", "VM32X999"));
        if (situation == "bad sdk")
            WindowFixture::type(optionControl<QLineEdit>(f, "SDK_END"), "zz");
        // A question would block the click until answered: it is counted,
        // then declined, so the test goes on to report it.
        DialogWatch watch;
        // It captures nothing, so it may also fire after the test function has returned.
        QTimer::singleShot(500, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        f.click("btnObProgram");
        f.click("btnObSave");
        QCOMPARE(watch.shown, 0);
        QVERIFY2(f.log().endsWith(line), qPrintable(f.log().section('\n', -1)));
        QVERIFY(f.w<QAbstractButton>("btnObSave")->isEnabled());
        QVERIFY(f.w<QAbstractButton>("btnObLoad")->isEnabled());
        if (situation == "bad sdk")
            QVERIFY(f.connected()); // no write job, so no disconnect
    }

    // A VM32E500 level past the four the list offers: shown, and written back as it was.
    void e500HighBrownOutLevel()
    {
        WindowFixture f(QStringLiteral("VM32E500"));
        f.withChip([](VirtualChip &c) {
            // Clears bits 1 to 3 and puts 5 there, as 5 << 1 is 0x0A; the other bits of the byte
            // keep their values.
            c.optionArea()[1] = quint8((c.optionArea()[1] & ~0x0E) | (5 << 1));
            return 0;
        });
        QVERIFY(f.open());
        QVERIFY(f.connectChip(QStringLiteral("VM32E500")));
        QVERIFY(loadOptions(f));
        auto *level = optionControl<QComboBox>(f, "BOR_LEV");
        QCOMPARE(level->currentText(), QStringLiteral("5"));
        // Changes a neighbouring bit in the same byte, so the save has something to write and the
        // level has to survive that.
        QTest::mouseClick(optionControl<QCheckBox>(f, "BOR_EN"), Qt::LeftButton);
        // Read after the edit but before the save, so it still holds the chip's old value.
        const quint8 before = f.withChip([](VirtualChip &c) { return c.optionArea()[1]; });
        WindowFixture::answerDialog("btnOk");
        f.click("btnObSave");
        QTRY_VERIFY_WITH_TIMEOUT(f.disconnected(), 20000);
        const quint8 after = f.withChip([](VirtualChip &c) { return c.optionArea()[1]; });
        QCOMPARE(int(after >> 1 & 0x7), 5);
        QCOMPARE(int(after & 1), int(!(before & 1))); // BOR_EN flipped
    }

    // VM32D400 over USB, loaded automatically after the connect.
    void usbOptionRows()
    {
        // Switches on the automatic load; no load button is clicked in this test.
        QVERIFY(writeConfigFile(kSampleConfig + "[ObProgram]\nAutoGetObInfo=true\n"));
        usbstub::Settings settings;
        settings.chip.model = "VM32D400";
        usbstub::configure(settings);
        WindowFixture f(QStringLiteral("VM32D400"));
        QVERIFY(f.open());
        QVERIFY(f.choose("cbChipType", "VM32D400"));
        QVERIFY(f.choose("comboBox_USB_UART", "USB"));
        f.click("btnConnect");
        auto *table = f.w<QTableWidget>("twOptionByte");
        // Being connected is not enough, as the load follows the connect. The 19 rows show that it
        // has finished.
        QTRY_VERIFY_WITH_TIMEOUT(f.connected() && table->rowCount() == 19, 20000);
        QStringList names;
        for (int r = 0; r < 4; ++r)
            names << table->item(r, 0)->text();
        // The first four rows and the last one pin down both the order and the extent of this
        // model's table.
        QCOMPARE(names, (QStringList{"NRST_MODE", "WWDG_SW", "nBOOT1", "IWDG_SW"}));
        QCOMPARE(table->item(18, 0)->text(), QStringLiteral("WRP9"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc file has to be included below;
// without it the program would not link.
WINDOW_TEST_MAIN(TestWindowPages)
#include "tst_window_pages.moc"
