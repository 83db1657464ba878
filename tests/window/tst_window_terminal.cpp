#include "WindowFixture.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {
const int kWait = 20000;

PtyAdapter::Options standIn()
{
    PtyAdapter::Options o;
    o.program = ChipProgram::Kind::StandIn;
    return o;
}
} // namespace

// The terminal page through the user's clicks and keys, against a virtual
// chip whose program is the stand-in (a banner naming its flash's CRC-32,
// then an echo).
class TestWindowTerminal : public QObject {
    Q_OBJECT

private:
    static QString view(WindowFixture &f) { return f.w<QPlainTextEdit>("teTerminal")->toPlainText(); }
    static QString banner(WindowFixture &f)
    {
        return QString::fromStdString(f.withChip([](VirtualChip &c) {
                   return standInBanner(crc32Of(c.flash().data(), c.flash().size()));
               })).trimmed();
    }
    static bool isOpen(WindowFixture &f) { return f.text("lbTerminalState").startsWith(QStringLiteral("已打开")); }
    static bool isClosed(WindowFixture &f) { return f.text("lbTerminalState") == QStringLiteral("串口终端已关闭"); }

    // The terminal page, opened on the panel's port.
    static bool openTerminal(WindowFixture &f)
    {
        if (!f.choosePort())
            return false;
        f.click("btnTerminal");
        f.click("btnTerminalOpen");
        // Open once the log says the port is: a program that starts after it is heard.
        return QTest::qWaitFor([&] { return isOpen(f) && f.log().contains(QStringLiteral("串口终端已打开：") + f.port); },
                               kWait);
    }
    // Types a line into the send box and presses Return, as a user's keys
    // reach it: the box has the focus, not its line edit.
    static void sendLine(WindowFixture &f, const QString &line)
    {
        QComboBox *box = f.w<QComboBox>("cbTerminalSend");
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, line);
        QTest::keyClick(box, Qt::Key_Return);
    }

private slots:
    void init() { QVERIFY(writeConfigFile(kSampleConfig)); }
    void cleanup() { QFile::remove(configFilePath()); }

    // Open, the program's banner, a line sent with each ending and seen
    // again in hex rows as the program echoes it, the history, and close.
    void openReceiveSend_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("echoHex");
        QTest::newRow("none") << QStringLiteral("无") << "68 69 ";
        QTest::newRow("CR") << "CR" << "68 69 0D ";
        QTest::newRow("LF") << "LF" << "68 69 0A ";
        QTest::newRow("CR+LF") << "CR+LF" << "68 69 0D 0A ";
    }

    void openReceiveSend()
    {
        QFETCH(QString, ending);
        QFETCH(QString, echoHex);
        WindowFixture f(QStringLiteral("VM32C100"), standIn());
        QVERIFY(f.open());
        QVERIFY(openTerminal(f));
        QTRY_VERIFY_WITH_TIMEOUT(f.log().contains(QStringLiteral("串口终端已打开：") + f.port), kWait);
        f.chip.resetIntoProgram();
        QTRY_VERIFY2_WITH_TIMEOUT(view(f).contains(banner(f)), qPrintable(f.log() + view(f)), kWait);

        f.tick("cbTerminalHex");
        QVERIFY(f.choose("cbTerminalLineEnding", ending));
        sendLine(f, QStringLiteral("hi"));
        QTRY_VERIFY2_WITH_TIMEOUT(view(f).endsWith(echoHex), qPrintable(view(f)), kWait);
        QCOMPARE(f.w<QComboBox>("cbTerminalSend")->itemText(0), QStringLiteral("hi"));
        QVERIFY(f.w<QComboBox>("cbTerminalSend")->currentText().isEmpty());

        f.click("btnTerminalOpen");
        QTRY_VERIFY_WITH_TIMEOUT(isClosed(f), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(f.log().endsWith(QStringLiteral("串口终端已关闭")), kWait);

        // 保存 writes what the view shows; 清空 empties it.
        QTemporaryDir files;
        const QString path = files.filePath(QStringLiteral("terminal.txt"));
        QTimer::singleShot(0, [path] { WindowFixture::typeIntoFileDialog(path, QStringLiteral("保存串口终端内容")); });
        f.click("btnTerminalSave");
        QFile saved(path);
        QTRY_VERIFY_WITH_TIMEOUT(saved.exists(), kWait);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), view(f));
        QVERIFY(view(f).contains(banner(f)));
        f.click("btnTerminalClear");
        QVERIFY(view(f).isEmpty());
    }

    // Hex bytes go as they are; a line that is no hex is refused in red.
    void hexSend()
    {
        WindowFixture f(QStringLiteral("VM32C100"), standIn());
        QVERIFY(f.open());
        QVERIFY(openTerminal(f));
        f.chip.resetIntoProgram();
        QTRY_VERIFY2_WITH_TIMEOUT(view(f).contains(banner(f)), qPrintable(f.log() + view(f)), kWait);
        f.tick("cbTerminalHex");
        f.tick("cbTerminalSendHex");
        QVERIFY(!f.w<QComboBox>("cbTerminalLineEnding")->isEnabled());
        sendLine(f, QStringLiteral("55 AA 0x0d"));
        QTRY_VERIFY_WITH_TIMEOUT(view(f).endsWith(QStringLiteral("55 AA 0D ")), kWait);
        sendLine(f, QStringLiteral("5"));
        QTRY_VERIFY_WITH_TIMEOUT(f.log().endsWith(QStringLiteral("十六进制数据无效：5")), kWait);
        QCOMPARE(f.lineColour(f.log().count('\n')), QColor(Qt::red));
        QVERIFY(view(f).endsWith(QStringLiteral("55 AA 0D ")));
    }

    // The terminal and the chip's connection never hold the port together:
    // each takes it from the other with a line.
    void handOver_data()
    {
        QTest::addColumn<bool>("connectFirst");
        QTest::newRow("opening the terminal disconnects") << true;
        QTest::newRow("connecting closes the terminal") << false;
    }

    void handOver()
    {
        QFETCH(bool, connectFirst);
        WindowFixture f(QStringLiteral("VM32C100"), standIn());
        QVERIFY(f.open());
        if (connectFirst) {
            QVERIFY2(f.connectChip(), qPrintable(f.log()));
            QVERIFY(openTerminal(f));
            QVERIFY(f.log().contains(QStringLiteral("打开串口终端：已断开与芯片的连接")));
            QVERIFY(f.disconnected());
            QCOMPARE(f.text("lbDeviceName"), QStringLiteral("--"));
            f.chip.resetIntoProgram();
            QTRY_VERIFY2_WITH_TIMEOUT(view(f).contains(banner(f)), qPrintable(f.log() + view(f)), kWait);
        } else {
            QVERIFY(openTerminal(f));
            f.click("btnConnect");
            QTRY_VERIFY_WITH_TIMEOUT(f.connected(), kWait);
            QVERIFY(f.log().contains(QStringLiteral("连接芯片：已关闭串口终端")));
            QTRY_VERIFY_WITH_TIMEOUT(isClosed(f), kWait);
            QVERIFY(!f.log().contains(QStringLiteral("连接已丢失")));
        }
    }

    // 编程后运行 with 运行后打开串口终端: the terminal opens on the link the
    // Go left open, and the program's first byte is the view's first. The
    // box and the terminal's rate are remembered; without the box, the run
    // ends the connection quietly, in green.
    void terminalAfterRun_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("terminal after the run") << true;
        QTest::newRow("no terminal: a quiet end") << false;
    }

    void terminalAfterRun()
    {
        QFETCH(bool, terminal);
        WindowFixture f(QStringLiteral("VM32C100"), standIn());
        QVERIFY(f.open());
        QVERIFY2(f.connectChip(), qPrintable(f.log()));
        f.type("leFilePath", QStringLiteral(DEMO_ELF));
        f.tick("cbRun");
        if (terminal)
            f.tick("cbOpenTerminal");
        f.click("btnStartDown");
        QTRY_VERIFY_WITH_TIMEOUT(f.w<QAbstractButton>("btnStartDown")->isEnabled(), kWait);
        QTRY_VERIFY2_WITH_TIMEOUT(f.disconnected(), qPrintable(f.log()), kWait);
        if (!terminal) {
            QTRY_VERIFY_WITH_TIMEOUT(f.log().contains(QStringLiteral("程序已启动，连接已结束")), kWait);
            QTRY_VERIFY_WITH_TIMEOUT(f.log().endsWith(QStringLiteral("设备断开连接")), kWait);
            for (int line = 0; line <= f.log().count('\n'); ++line)
                QVERIFY2(f.lineColour(line) != QColor(Qt::red), qPrintable(f.log()));
            QVERIFY(isClosed(f));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(view(f).startsWith(banner(f)), kWait);
        QVERIFY(f.log().contains(QStringLiteral("程序已启动，连接已结束：串口终端在同一个串口上接收程序的输出")));
        QVERIFY(isOpen(f));
        QVERIFY(!f.log().contains(QStringLiteral("连接已丢失")));

        // The terminal's own rate, typed, and the box come back after a restart.
        f.click("btnTerminalOpen");
        QTRY_VERIFY_WITH_TIMEOUT(isClosed(f), kWait);
        QLineEdit *rate = f.w<QComboBox>("cbTerminalBaud")->lineEdit();
        WindowFixture::type(rate, QStringLiteral("57600"));
        QTest::keyClick(rate, Qt::Key_Return);
        f.shell.reset();
        QVERIFY(f.open());
        QVERIFY(f.w<QCheckBox>("cbOpenTerminal")->isChecked());
        QCOMPARE(f.w<QComboBox>("cbTerminalBaud")->currentText(), QStringLiteral("57600"));
    }

    // Where the scroll bar's handle is now: a click beside it pages, one on it does not.
    static QRect handle(QScrollBar *bar)
    {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = bar->invertedAppearance();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    }

    // The view follows what comes, unless the user has scrolled up to read.
    void followsUnlessScrolledUp()
    {
        WindowFixture f(QStringLiteral("VM32C100"), standIn());
        QVERIFY(f.open());
        QVERIFY(openTerminal(f));
        f.chip.resetIntoProgram();
        QTRY_VERIFY2_WITH_TIMEOUT(view(f).contains(banner(f)), qPrintable(f.log() + view(f)), kWait);
        QVERIFY(f.choose("cbTerminalLineEnding", QStringLiteral("LF")));
        for (int i = 0; i < 60; ++i)
            sendLine(f, QStringLiteral("line %1").arg(i));
        QTRY_VERIFY_WITH_TIMEOUT(view(f).endsWith(QStringLiteral("line 59\n")), kWait);
        auto *textView = f.w<QPlainTextEdit>("teTerminal");
        // Columns of what a program prints line up.
        const QFontMetrics metrics(textView->font());
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("iiii")), metrics.horizontalAdvance(QStringLiteral("MMMM")));
        QScrollBar *bar = textView->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());

        // Scrolled up: clicks in the scroll bar's trough just above its handle, a page each.
        for (int i = 0; i < 100 && bar->value() > 0; ++i)
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, handle(bar).top() - 2));
        QCOMPARE(bar->value(), 0);
        sendLine(f, QStringLiteral("while reading"));
        QTRY_VERIFY_WITH_TIMEOUT(view(f).endsWith(QStringLiteral("while reading\n")), kWait);
        QCOMPARE(bar->value(), 0);

        for (int i = 0; i < 100 && bar->value() < bar->maximum(); ++i)
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, handle(bar).bottom() + 2));
        QCOMPARE(bar->value(), bar->maximum());
        sendLine(f, QStringLiteral("following again"));
        QTRY_VERIFY_WITH_TIMEOUT(view(f).endsWith(QStringLiteral("following again\n")), kWait);
        QCOMPARE(bar->value(), bar->maximum());
    }
};

WINDOW_TEST_MAIN(TestWindowTerminal)
#include "tst_window_terminal.moc"
