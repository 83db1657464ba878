#pragma once

#include "../common/ConfigFile.h"
#include "../common/VirtualTimeLink.h"
#include "base/Tr.h"
#include "chrome/FramelessWidget.h"
#include "sim/PtyAdapter.h"
#include "sim/VirtualPortRegistry.h"
#include "threads/DeviceControler.h"
#include "window/VM32ISP.h"
#include "window/WindowState.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

inline const QByteArray kSampleConfig =
    "[ChipType]\nNameList=VM32C100,VM32C200,VM32C300,VM32D400,VM32E500\n"
    "[Serial]\nStopBit=1\nDataBit=8\nParity=Even\nBaudrate=9600,19200,38400,57600,115200,230400,460800\n"
    "[AppProgram]\nSkipFlashErase=false\nProgramVerify=true\nProgramRun=false\nStartAddr=0x08000000\n"
    "[FlashProgram]\nStartAddr=0x08000000\nDataSize=256\nDataWidth=32\nEndian=little\n";

// LC_ALL for one test: the window started in it speaks its language.
struct LocaleForTest {
    explicit LocaleForTest(const QByteArray &locale) : before(qgetenv("LC_ALL")) { qputenv("LC_ALL", locale); }
    ~LocaleForTest() { qputenv("LC_ALL", before); }
    const QByteArray before;
};

// The real window (shell and main window) next to a virtual chip on a
// pseudo-terminal that the window's port list shows. Every action goes
// through mouse and key events on the widgets.
class WindowFixture {
public:
    explicit WindowFixture(const QString &model = QStringLiteral("VM32C100"), PtyAdapter::Options options = {})
        : chip(chipConfig(model), options)
    {
        // Each fixture starts without remembered choices of earlier tests.
        qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome.path()));
        chip.start();
        port = QString::fromStdString(chip.portPath());
        chipModel = model;
        relist();
    }

    // The chip's port leaves the window's port list, as an unplugged adapter
    // does, and comes back.
    void unlist() { QFile::remove(registration); }
    void relist() { registration = VirtualPortRegistry::add(port, chipModel); }

    ~WindowFixture()
    {
        shell.reset();
        QFile::remove(registration);
    }

    static VirtualChip::Config chipConfig(const QString &model)
    {
        VirtualChip::Config c;
        c.model = model.toStdString();
        return c;
    }

    // The main window in its shell, as the program puts it there; not shown yet.
    void build()
    {
        // As the program starts: the language first, then the window.
        installTranslations(WindowState::windowLanguage());
        shell = std::make_unique<FramelessWidget>();
        auto *window = new VM32ISP;
        shell->setContent(window, [window] { return window->confirmClose(); },
                          [window] { window->windowDestroyedFromOutside(); });
    }

    // Shows the window and waits for its first port scan.
    bool open()
    {
        build();
        shell->show();
        return QTest::qWaitForWindowExposed(shell.get())
               && QTest::qWaitFor([this] { return log().contains(scanDone()); }, 20000);
    }

    // The start of the scan's end line, in the window's language.
    static QString scanDone()
    {
        return Tr::tr("串口设备扫描完成，共扫描到 %1 个串口设备").section(QLatin1Char('%'), 0, 0);
    }

    VM32ISP *window() const { return qobject_cast<VM32ISP *>(shell->content()); }

    template <class T = QWidget>
    T *w(const char *name) const
    {
        return shell->findChild<T *>(QLatin1String(name));
    }

    QString log() const { return w<QTextBrowser>("tbLog")->toPlainText(); }
    // The log's red lines, in order.
    QStringList failures() const
    {
        QStringList red;
        const QTextDocument *doc = w<QTextBrowser>("tbLog")->document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            if (b.begin() != b.end() && b.begin().fragment().charFormat().foreground().color() == QColor("red"))
                red << b.text();
        }
        return red;
    }
    // The colour line `line` of the log pane is written in.
    QColor lineColour(int line) const
    {
        const QTextBlock block = w<QTextBrowser>("tbLog")->document()->findBlockByNumber(line);
        return block.begin().fragment().charFormat().foreground().color();
    }
    // A label's text as it reads: no-break spaces are spaces, word joiners nothing.
    QString text(const char *label) const
    {
        return w<QLabel>(label)->text().replace(QChar(0x00A0), QLatin1Char(' ')).remove(QChar(0x2060));
    }

    void click(const char *button) { QTest::mouseClick(w<QAbstractButton>(button), Qt::LeftButton); }
    // A click on a check box's mark, as a user ticks it: the boxes stretch
    // across the page, and a click past their text does nothing.
    void tick(const char *box)
    {
        auto *b = w<QAbstractButton>(box);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, b->height() / 2));
    }

    // Opens the drop-down with a click and picks the item, as a user does.
    bool choose(const char *combo, const QString &item) { return choose(w<QComboBox>(combo), item); }
    static bool choose(QComboBox *box, const QString &item)
    {
        const QByteArray name = box->objectName().isEmpty() ? QByteArray("list") : box->objectName().toLatin1();
        const char *combo = name.constData();
        const int index = box->findText(item);
        if (index < 0)
            return false;
        if (box->currentIndex() == index)
            return true;
        // An editable box opens at its arrow; a click on its text only edits.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier,
                          box->isEditable() ? QPoint(box->width() - 6, box->height() / 2) : QPoint());
        QAbstractItemView *view = box->view();
        if (!QTest::qWaitFor([view] { return view->isVisible(); }, 5000)) {
            qWarning("the list of %s did not open", combo);
            return false;
        }
        // Arrow keys to the item and Return: a click right after the list
        // opens is ignored by the list, as a double click would be.
        const int from = view->currentIndex().row();
        for (int i = from; i < index; ++i)
            QTest::keyClick(view, Qt::Key_Down);
        for (int i = from; i > index; --i)
            QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_Return);
        const bool chosen = QTest::qWaitFor(
            [box, index, view] { return box->currentIndex() == index && !view->isVisible(); }, 5000);
        if (!chosen)
            qWarning("%s: item %d not chosen (current %d, list open %d)", combo, index, box->currentIndex(),
                     view->isVisible());
        return chosen;
    }

    // Replaces the field's text by typing.
    void type(const char *edit, const QString &text) { type(w<QLineEdit>(edit), text); }
    static void type(QLineEdit *field, const QString &text)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // A port typed into the port box in place of what it shows, as a user types a path or a URL.
    void typePort(const QString &text)
    {
        QLineEdit *typed = w<QComboBox>("cbPort")->lineEdit();
        typed->setFocus();
        typed->selectAll();
        QTest::keyClick(typed, Qt::Key_Delete);
        QTest::keyClicks(typed, text);
    }

    bool choosePort() { return choose("cbPort", portEntry()); }
    QString portEntry() const
    {
        const QComboBox *ports = w<QComboBox>("cbPort");
        for (int i = 0; i < ports->count(); ++i) {
            if (ports->itemText(i).startsWith(port + QLatin1Char(' ')))
                return ports->itemText(i);
        }
        return QString();
    }

    // Picks the chip's model and port and connects; true once connected.
    bool connectChip(const QString &model = QStringLiteral("VM32C100"))
    {
        if (!choose("cbChipType", model) || !choosePort())
            return false;
        click("btnConnect");
        return QTest::qWaitFor([this] { return connected(); }, 20000);
    }
    bool connected() const
    {
        const auto *button = w<QAbstractButton>("btnConnect");
        return button->text() == QStringLiteral("断开") && button->isEnabled();
    }
    bool disconnected() const
    {
        const auto *button = w<QAbstractButton>("btnConnect");
        return button->text() == QStringLiteral("连接") && button->isEnabled();
    }

    // Answers the next modal dialog by clicking one of its buttons, once it
    // shows (within about 5 s); dialogsAnswered() counts the answers.
    // Files dragged onto the window and let go; whether the window took the drag.
    static void drop(QWidget *target, const QList<QUrl> &urls, bool *accepted)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        *accepted = enter.isAccepted();
        if (*accepted) {
            QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &dropped);
        }
    }

    static void answerDialog(const QByteArray &button)
    {
        QTimer::singleShot(0, [button] { answerWhenShown(button, 100); });
    }
    // Clicks `entry` of the pop-up menu once it shows (within about 5 s),
    // after `beforeClick`; a menu without the entry is closed.
    static void chooseFromPopupMenu(const QString &entry, const std::function<void()> &beforeClick = {},
                                    int triesLeft = 100)
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            if (triesLeft > 0)
                QTimer::singleShot(50, [=] { chooseFromPopupMenu(entry, beforeClick, triesLeft - 1); });
            return;
        }
        for (QAction *action : menu->actions()) {
            if (action->text() == entry) {
                if (beforeClick)
                    beforeClick();
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                return;
            }
        }
        menu->close();
    }
    // Types `path` into the file dialog once it shows and presses Return.
    // With a title given, the dialog must bear it.
    static void typeIntoFileDialog(const QString &path, const QString &title = QString(), int triesLeft = 100)
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto *name = dialog ? dialog->findChild<QLineEdit *>("fileNameEdit") : nullptr;
        if (!name) {
            if (triesLeft > 0)
                QTimer::singleShot(50, [=] { typeIntoFileDialog(path, title, triesLeft - 1); });
            return;
        }
        if (!title.isEmpty())
            QCOMPARE(dialog->windowTitle(), title);
        name->setFocus();
        QTest::keyClicks(name, path);
        QTest::keyClick(name, Qt::Key_Return);
    }

    static int &dialogsAnswered()
    {
        static int count = 0;
        return count;
    }

    template <class F>
    auto withChip(F f)
    {
        if (virtualWire) {
            std::lock_guard<std::recursive_mutex> lock(virtualWire->lock);
            return f(virtualWire->chip);
        }
        return chip.withChip(f);
    }

    // From now on the window's connects reach a chip of the same model in
    // this process, on a clock of its own (see VirtualTimeLink.h): a wait for
    // a late or missing reply takes no real time, while the window's own
    // timers (the liveness period) keep theirs. The port list still shows
    // the pseudo-terminal's port; withChip() reaches the new chip.
    void useVirtualTime()
    {
        virtualWire = std::make_unique<VirtualTimeWire>(chipConfig(chipModel));
        VirtualTimeWire *wire = virtualWire.get();
        window()->deviceControler()->setLinkMaker(
            [wire](const ConnectParams &) { return std::make_unique<VirtualTimeLink>(*wire); });
    }

    QTemporaryDir stateHome;
    PtyAdapter chip;
    QString port;
    std::unique_ptr<FramelessWidget> shell;

private:
    static void answerWhenShown(const QByteArray &button, int triesLeft)
    {
        QWidget *modal = QApplication::activeModalWidget();
        auto *target = modal ? modal->findChild<QAbstractButton *>(QLatin1String(button)) : nullptr;
        if (!target) {
            if (triesLeft > 0)
                QTimer::singleShot(50, [button, triesLeft] { answerWhenShown(button, triesLeft - 1); });
            return;
        }
        ++dialogsAnswered();
        QTest::mouseClick(target, Qt::LeftButton);
    }

    QString registration;
    QString chipModel;
    std::unique_ptr<VirtualTimeWire> virtualWire;
};

// Every window test sees only its own virtual chips: a private runtime folder.
#define WINDOW_TEST_MAIN(TestClass)                                                                 \
    int main(int argc, char *argv[])                                                                \
    {                                                                                               \
        QTemporaryDir runtime;                                                                      \
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));                              \
        qputenv("QT_LOGGING_RULES", "default.debug=false;default.info=false");                      \
        QApplication app(argc, argv);                                                               \
        TestClass test;                                                                             \
        return QTest::qExec(&test, argc, argv);                                                     \
    }
