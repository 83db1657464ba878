/*
 * Tests the frameless main window and its dialogs on real widgets: size and place on the screen,
 * dragging, maximising, the look with and without a compositor, and dialog results. Widgets are
 * reached by object name through child(), and mouse input is made by send(), which delivers events
 * straight to a widget. The clock, the window-system move and the compositing state are replaced
 * where a result would depend on the machine. Window changes that may arrive late are awaited with
 * the QTRY macros. main() sets the scale factor before it builds the application, and the expected
 * screen sizes depend on that.
 */
#include "../common/ConfigFile.h"
#include "dialogs/AboutDialog.h"
#include "chrome/FramelessWidget.h"
#include "dialogs/MessageDialog.h"
#include "chrome/ScreenFit.h"
#include "chrome/WindowLook.h"

#include "window/VM32ISP.h"

#include <QFile>
#include <QLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QtTest>

class TestChrome : public QObject {
    Q_OBJECT

private:
    // A failed write is recorded as a failure, but QVERIFY leaves only this helper, not the
    // calling test.
    static void writeIni(const QByteArray &content) { QVERIFY(writeConfigFile(content)); }

    // Finds a widget at any depth by its object name and returns null when there is none. Renaming
    // a widget in the form therefore breaks these tests at run time, not when they are built.
    static QWidget *child(QWidget *parent, const char *name)
    {
        return parent->findChild<QWidget *>(QLatin1String(name));
    }

    // A point of the title bar that is neither the title text nor a button.
    static QPoint freeTitlePoint(FramelessWidget &window)
    {
        QWidget *title = child(&window, "titleWidget");
        QWidget *min = child(&window, "btnMin");
        // Halfway between the right edge of the title text and the left edge of the minimise
        // button.
        const int x = (child(&window, "lbTitle")->geometry().right() + min->geometry().left()) / 2;
        // Returned in window coordinates; callers map it back into the title widget before sending
        // an event there.
        return title->mapTo(&window, QPoint(x, title->height() / 2));
    }

    // Delivers one mouse event directly, without the window system. pos is local to the target;
    // globalShift moves only the global position, which imitates a cursor that has travelled
    // across the screen.
    static void send(QWidget *target, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                     Qt::MouseButtons buttons, const QPoint &globalShift = QPoint())
    {
        QMouseEvent event(type, pos, target->mapToGlobal(pos) + globalShift, button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

private slots:
    // Runs after every data row as well, so a configured size does not carry over to windows built
    // later.
    void cleanup() { QFile::remove(configFilePath()); }

    void titleAndMinimum()
    {
        FramelessWidget window;
        auto *content = new QWidget;
        window.setContent(content, {});
        QCOMPARE(window.windowTitle(), QStringLiteral("VMISP v1.0.1"));
        QCOMPARE(qobject_cast<QLabel *>(child(&window, "lbTitle"))->text(), QStringLiteral("VMISP v1.0.1"));
        QCOMPARE(window.minimumSize(), QSize(900, 650));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(window.content(), content);
        // The content becomes a descendant of the client area, so it is deleted along with the
        // window and the test must not delete it.
        QVERIFY(child(&window, "clientWidget")->isAncestorOf(content));
    }

    // Without a compositor the translucent room around a panel shows black:
    // the window and every dialog then have no room and their panel's shape.
    void lookFollowsCompositing_data()
    {
        QTest::addColumn<bool>("composites");
        QTest::newRow("compositing window system") << true;
        QTest::newRow("no compositor") << false;
    }

    void lookFollowsCompositing()
    {
        QFETCH(bool, composites);
        // Set before the window is built, so that the constructor already sees the pretended
        // state. It is shared by the process, hence the guard below, which resets it even when a
        // failing check returns early.
        pretendCompositing(composites);
        const auto restore = qScopeGuard([] { pretendCompositing(true); });
        FramelessWidget window;
        window.setContent(new QWidget, {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto outerMargin = [](QWidget *w) { return w->layout()->contentsMargins().left(); };
        QCOMPARE(window.testAttribute(Qt::WA_TranslucentBackground), composites);
        // With a compositor there are 9 pixels around the panel, where the graphics effect checked
        // below has room; without one both go away together.
        QCOMPARE(outerMargin(&window), composites ? 9 : 0);
        QCOMPARE(child(&window, "baseWidget")->graphicsEffect() != nullptr, composites);
        // Cut to the rounded panel: the corner pixel is out, the middle of an edge in.
        QCOMPARE(window.mask().isEmpty(), composites);
        // The mask matters only without a compositor; otherwise it is empty, and a window without
        // a mask is not cut at all.
        if (!composites) {
            QVERIFY(!window.mask().contains(QPoint(0, 0)));
            QVERIFY(window.mask().contains(QPoint(window.width() / 2, 0)));
            window.resize(window.width() + 40, window.height());
            // The window grew by 40, so a point 10 pixels from the new right edge lies 30 pixels
            // beyond the old one. It is inside the mask only if the mask was made anew for the new
            // size.
            QTRY_VERIFY(window.mask().contains(QPoint(window.width() - 10, window.height() / 2)));
        }
        // On the heap because the dialog deletes itself once closed; the close() at the end is
        // what releases it.
        auto *dialog = new MessageDialog(nullptr, QStringLiteral("提示"), QStringLiteral("文本"));
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->testAttribute(Qt::WA_TranslucentBackground), composites);
        // Dialogs have their own margin of 11, not the window's 9, and lose it in the same way.
        QCOMPARE(outerMargin(dialog), composites ? 11 : 0);
        QCOMPARE(dialog->mask().isEmpty(), composites);
        dialog->close();
    }

    void configuredSize_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QSize>("size");
        // The size used when the configuration gives none: 1084 x 653.
        QTest::newRow("no file") << QByteArray() << QSize(1084, 653);
        QTest::newRow("both keys") << QByteArray("[Window]\nWidth=1200\nHeight=800\n") << QSize(1200, 800);
        // One key alone is not used: the width of 1200 is dropped and both sides take their
        // default.
        QTest::newRow("width only") << QByteArray("[Window]\nWidth=1200\n") << QSize(1084, 653);
        // Raised to the minimum of 900 x 650, not refused.
        QTest::newRow("below minimum") << QByteArray("[Window]\nWidth=400\nHeight=300\n") << QSize(900, 650);
        QTest::newRow("not numbers") << QByteArray("[Window]\nWidth=wide\nHeight=800\n") << QSize(1084, 653);
        // The test screen is 1600 x 1200 (800 x 600 at a scale factor of 0.5).
        QTest::newRow("huge height") << QByteArray("[Window]\nWidth=1084\nHeight=999999999\n") << QSize(1084, 1200);
        QTest::newRow("huge both") << QByteArray("[Window]\nWidth=100000\nHeight=100000\n") << QSize(1600, 1200);
    }

    void configuredSize()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QSize, size);
        // A null array means no file, which is how the first row gets the default size.
        if (!ini.isNull())
            writeIni(ini);
        FramelessWidget window;
        // The main window's form may need more than the configured size.
        // At the test's scale factor of 0.5 an odd width rounds by a pixel.
        const QSize expected = size.expandedTo(window.minimumSizeHint());
        const auto near = [&expected](const QSize &actual) {
            return qAbs(actual.width() - expected.width()) <= 1 && qAbs(actual.height() - expected.height()) <= 1;
        };
        // Checked before show() as well, so the constructor must already have set the size;
        // showing the window must then not change it.
        QVERIFY2(near(window.size()), qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(near(window.size()));
        // No part of the window may lie outside the available area, whatever size was configured.
        QVERIFY(window.screen()->availableGeometry().contains(window.geometry()));
    }

    // Size and place on a screen's available area, as a table.
    void fitToScreen_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("placed");
        // Centred by halving what is left: (1920 - 1084) / 2 = 418 and (1080 - 653) / 2 = 213.5,
        // rounded down to 213.
        QTest::newRow("fits: centred") << QSize(1084, 653) << QRect(0, 0, 1920, 1080) << QRect(418, 213, 1084, 653);
        // The height is cut to the area's 1080, which leaves nothing to centre, so y is 0; the
        // width is still centred at 418.
        QTest::newRow("taller than the screen") << QSize(1084, 999999999) << QRect(0, 0, 1920, 1080)
                                                << QRect(418, 0, 1084, 1080);
        // The area does not start at 0,0. The result must keep its origin of 1920,32, or the
        // window would land on the first screen or under the panel.
        QTest::newRow("second screen with a panel") << QSize(100000, 100000) << QRect(1920, 32, 1280, 992)
                                                    << QRect(1920, 32, 1280, 992);
        // 1920 x 1080 at scale 2: the minimum does not fit, so the window takes the area.
        QTest::newRow("scale 2") << QSize(1084, 653) << QRect(0, 0, 960, 540) << QRect(0, 0, 960, 540);
        // The screen wins over the minimum: 900 x 650 does not fit into 800 x 600, so both sides
        // shrink to the area.
        QTest::newRow("narrower than the minimum") << QSize(1084, 653) << QRect(0, 0, 800, 600)
                                                   << QRect(0, 0, 800, 600);
        QTest::newRow("1366 x 768 at 1.5, below a panel") << QSize(1084, 744) << QRect(0, 27, 910, 485)
                                                          << QRect(0, 27, 910, 485);
        // Raised to the minimum first and centred with that size: (1920 - 900) / 2 = 510 and (1080
        // - 650) / 2 = 215.
        QTest::newRow("below the minimum") << QSize(10, 10) << QRect(0, 0, 1920, 1080) << QRect(510, 215, 900, 650);
    }

    void fitToScreen()
    {
        QFETCH(QSize, wanted);
        QFETCH(QRect, available);
        QFETCH(QRect, placed);
        // The leading :: is needed, since this test function has the same name and would hide the
        // free one.
        const QRect rect = ::fitToScreen(wanted, QSize(900, 650), available);
        QCOMPARE(rect, placed);
        QVERIFY(available.contains(rect)); // the title bar and its close button too
    }

    // Press times in ms; a pair closer than 300 ms toggles maximisation once.
    void doubleClick_data()
    {
        QTest::addColumn<QList<qint64>>("presses");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("single press") << QList<qint64>{1000} << false;
        QTest::newRow("250 ms apart") << QList<qint64>{1000, 1250} << true;
        QTest::newRow("299 ms apart") << QList<qint64>{1000, 1299} << true;
        // The limit is exclusive: 299 ms counts as a double click and 300 ms does not.
        QTest::newRow("300 ms apart") << QList<qint64>{1000, 1300} << false;
        // A pair is used up once it has toggled. The press at 1500 comes 250 ms after the one at
        // 1250, but starts a new pair instead of toggling back.
        QTest::newRow("three within 600 ms toggle once") << QList<qint64>{1000, 1250, 1500} << true;
        // Two pairs, 1000 with 1100 and 1200 with 1300: maximised, then restored, which ends as it
        // began.
        QTest::newRow("four quick presses toggle twice") << QList<qint64>{1000, 1100, 1200, 1300} << false;
    }

    void doubleClick()
    {
        QFETCH(QList<qint64>, presses);
        QFETCH(bool, maximised);
        FramelessWidget window;
        qint64 now = 0;
        // The window asks this function for the time, so the intervals are exact and do not depend
        // on how fast the test runs.
        window.setClock([&now] { return now; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *title = child(&window, "titleWidget");
        const QPoint at = title->mapFrom(&window, freeTitlePoint(window));
        for (qint64 t : presses) {
            now = t;
            // Plain presses are sent, without a MouseButtonDblClick event, so the window has to
            // recognise the pair by its own clock.
            send(title, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            send(title, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        }
        QTRY_COMPARE(window.isMaximized(), maximised);
        // A maximised window gives up its room of 9 pixels, so the panel reaches the edges of the
        // screen.
        const int margin = maximised ? 0 : 9;
        QCOMPARE(window.layout()->contentsMargins(), QMargins(margin, margin, margin, margin));
    }

    void pressOnTitleTextDoesNotMaximise()
    {
        FramelessWidget window;
        qint64 now = 1000;
        window.setClock([&now] { return now; });
        window.show();
        QWidget *label = child(&window, "lbTitle");
        // Two pixels into the label, so the press falls on the title text and not on the free area
        // beside it.
        const QPoint at(2, label->height() / 2);
        send(label, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // 100 ms is well inside the 300 ms limit; only the place of the press may keep the window
        // from maximising.
        now += 100;
        send(label, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!window.isMaximized());
    }

    void drag_data()
    {
        QTest::addColumn<QString>("grip");
        QTest::addColumn<bool>("systemMoves"); // the window system takes the drag over
        QTest::addColumn<bool>("moves");        // the window moves itself
        QTest::addColumn<int>("handedOver");
        // One request is expected although it is declined: the window asks the window system first
        // and moves itself only after a refusal.
        QTest::newRow("free title area") << "titleWidget" << false << true << 1;
        QTest::newRow("free title area, system move") << "titleWidget" << true << false << 1;
        // Neither the title text nor the client area starts a drag, so the window system is not
        // even asked.
        QTest::newRow("title text") << "lbTitle" << true << false << 0;
        QTest::newRow("client area") << "clientWidget" << true << false << 0;
    }

    void drag()
    {
        QFETCH(QString, grip);
        QFETCH(bool, systemMoves);
        QFETCH(bool, moves);
        QFETCH(int, handedOver);
        FramelessWidget window;
        int requests = 0;
        // Stands in for the window system's move. The returned value says whether it took the drag
        // over, and the counter shows how often the window asked.
        window.setSystemMove([&] {
            ++requests;
            return systemMoves;
        });
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *target = child(&window, qPrintable(grip));
        const QPoint at = grip == "titleWidget" ? target->mapFrom(&window, freeTitlePoint(window))
                                                : QPoint(3, 3);
        // Read after the window is exposed, so that placing it during show() is not mistaken for a
        // drag.
        const QPoint before = window.pos();
        send(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        // The window follows the cursor, so the cursor stays on the same local point.
        send(target, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, QPoint(40, 25));
        // The window's own move may take effect later and is awaited; where it has to stay, the
        // position is compared once.
        if (moves)
            QTRY_COMPARE(window.pos(), before + QPoint(40, 25));
        else
            QCOMPARE(window.pos(), before);
        QCOMPARE(requests, handedOver);
    }

    // The platform without a window-system move (offscreen here) declines,
    // so the window moves itself.
    void offscreenDeclinesSystemMove()
    {
        FramelessWidget window;
        window.move(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *title = child(&window, "titleWidget");
        const QPoint at = title->mapFrom(&window, freeTitlePoint(window));
        send(title, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(title, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, QPoint(-30, 12));
        // From 100,100 by -30,12 gives 70,112. This also needs the position set before show() to
        // survive the first show, which centres a window that was not moved.
        QTRY_COMPARE(window.pos(), QPoint(70, 112));
    }

    // At first show the window sits in the middle of its screen.
    void centredAtFirstShow()
    {
        FramelessWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect available = window.screen()->availableGeometry();
        const QPoint offset = window.frameGeometry().center() - available.center();
        // One pixel of tolerance, since a window and a screen whose sizes differ by an odd number
        // cannot share an exact centre.
        QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    }

    void restoreButtonToggles()
    {
        FramelessWidget window;
        window.show();
        auto *restore = qobject_cast<QPushButton *>(child(&window, "btnRestore"));
        restore->click();
        QTRY_VERIFY(window.isMaximized());
        restore->click();
        QTRY_VERIFY(!window.isMaximized());
        // The room around the panel, absent while maximised, has to come back on restoring.
        QCOMPARE(window.layout()->contentsMargins(), QMargins(9, 9, 9, 9));
    }

    void closeButtonClosesWhenAllowed()
    {
        // On the heap because WA_DeleteOnClose deletes the window; a window on the stack would be
        // destroyed twice.
        auto *window = new FramelessWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<FramelessWidget> guard(window);
        window->show();
        qobject_cast<QPushButton *>(child(window, "btnClose"))->click();
        // The QPointer turns null once the window is gone. The deletion is left to the event loop,
        // so it has to be awaited.
        QTRY_VERIFY(guard.isNull());
    }

    void messageDialogResult_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("yes") << "btnOk" << int(QDialog::Accepted);
        QTest::newRow("no") << "btnCancel" << int(QDialog::Rejected);
        // Closing by the title bar counts as "no", so a caller that goes on only when accepted
        // does nothing in that case.
        QTest::newRow("title close") << "btnClose" << int(QDialog::Rejected);
    }

    void messageDialogResult()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        QWidget parent;
        QPointer<MessageDialog> dialog = new MessageDialog(&parent, "提示", "保存可选字节配置后，会和设备断开连接，是否继续？");
        QCOMPARE(dialog->findChild<QLabel *>("lbTitle")->text(), QStringLiteral("提示"));
        QCOMPARE(dialog->findChild<QLabel *>("lbMessage")->text(),
                 QStringLiteral("保存可选字节配置后，会和设备断开连接，是否继续？"));
        // Queued before exec(), which blocks in its own event loop until the dialog ends; a click
        // written after it would not be reached. With the dialog as context, the call is dropped
        // if the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [dialog, button] {
            dialog->findChild<QPushButton *>(button)->click();
        });
        QCOMPARE(dialog->exec(), result);
        QTRY_VERIFY(dialog.isNull()); // deletes itself once closed
    }

    void aboutDialogPins_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("pins");
        // Each pair of pins is one port, as TX/RX, and the pairs are separated by commas.
        QTest::newRow("C100") << "VM32C100" << "TX/RX: PA2/PA3,PA9/PA10,PA11/PA12,PA14/PA15";
        QTest::newRow("C200") << "VM32C200" << "TX/RX: PA3/PA4,PC3/PC4";
        QTest::newRow("C300") << "VM32C300" << "TX/RX: PA2/PA3,PA9/PA10,PA11/PA12,PA14/PA15";
        QTest::newRow("D400") << "VM32D400" << "TX/RX: PA9/PA10";
        QTest::newRow("E500") << "VM32E500" << "TX/RX: PA2/PA3,PA9/PA10,PA11/PA12,PA7/PA13";
        QTest::newRow("unknown") << "VM32X999" << "TX/RX: ...";
        // The model is compared with its case, so a lower-case name is treated like an unknown one
        // and gets the dots.
        QTest::newRow("wrong case") << "vm32d400" << "TX/RX: ...";
    }

    void aboutDialogPins()
    {
        QFETCH(QString, model);
        QFETCH(QString, pins);
        QWidget parent;
        QPointer<AboutDialog> dialog = new AboutDialog(&parent);
        // Assigned before show(), because the pin text is compared straight after it; the
        // constructor does not yet know the model.
        dialog->chipModel = model;
        dialog->show();
        QCOMPARE(dialog->findChild<QLabel *>("label_COM")->text(), pins);
        // The version, as the title bar gives it.
        QCOMPARE(dialog->findChild<QLabel *>("lbVersion")->text(), QStringLiteral("VMISP 1.0.1"));
        // The licence beside the copyright line, as LICENSE gives it.
        QVERIFY(dialog->findChild<QLabel *>("lbLicence")->text().contains("MIT"));
        // And Qt's notice: its version and its licence (LGPL v3 asks for both).
        const QString qtNotice = dialog->findChild<QLabel *>("lbQtNotice")->text();
        // qVersion() is the version of the Qt library in use at run time, so the notice has to
        // name that one.
        QVERIFY2(qtNotice.contains(QString::fromLatin1(qVersion())) && qtNotice.contains("LGPL v3"), qPrintable(qtNotice));
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        dialog->findChild<QPushButton *>("btnClose")->click();
        QTRY_VERIFY(dialog.isNull());
    }

    void resourcesPresent()
    {
        for (const char *name : {"button-min.png", "button-restore.png", "button-close.png",
                                 "combobox_arrow.png", "checkbox_check.png", "log_clean.png",
                                 "log_save.png", "help.png", "log.jpg"}) {
            QImage image(QStringLiteral(":/Resource/") + name);
            // A QImage is null both when the resource is missing and when no image plugin can
            // decode it, so log.jpg also needs JPEG support to be available.
            QVERIFY2(!image.isNull(), name);
        }
    }
};

int main(int argc, char *argv[])
{
    // A screen of 1600 x 1200, large enough for the window's usual sizes.
    qputenv("QT_SCALE_FACTOR", "0.5");
    // Qt takes the scale factor from the environment when the application is built, so the
    // variable has to be set above this line. A ready-made QTEST_MAIN would leave no place for
    // that.
    QApplication app(argc, argv);
    TestChrome test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_chrome.moc"
