#include "window/TerminalPage.h"
#include "frontend/ConnectRequests.h"
#include "threads/DeviceControler.h"
#include "threads/SerialPortWorkThread.h"

#include "base/AppFont.h"
#include "base/FileErrors.h"
#include "base/Tr.h"
#include "base/UserState.h"
#include "device/jobs/TerminalChannel.h"
#include "window/LogPane.h"
#include "window/WindowState.h"
#include <QStackedWidget>
#include <QWidget>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCodec>
#include <QTextCursor>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

using namespace WindowState;

namespace {

const int kHistory = 20;
const int kDefaultBaud = 115200;
const char *const kRates[] = {"9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};

// Each ending under the name the box shows, in the order of TerminalLineEnding.
QStringList endingNames()
{
    // The index is also what the state file keeps, so a new order would change the meaning of
    // saved choices as well as of the cast in send().
    return {Tr::tr("无"), QStringLiteral("CR"), QStringLiteral("LF"), QStringLiteral("CR+LF")};
}

// What a text view shows of the program's characters: lines end at LF (a CR
// before it, or alone, moves nothing), other control bytes as dots.
QString printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\r'))
            continue;
        // Tab passes through with LF, and DEL (0x7F) counts as a control byte: the bytes 41 0D 0A
        // 1B come out as A, a line end and a dot.
        out += (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t')) || c.unicode() == 0x7F
                   ? QChar(QLatin1Char('.'))
                   : c;
    }
    return out;
}

} // namespace

TerminalPage::TerminalPage(const Form &ui, LogPane &log, SerialPortWorkThread &work, DeviceControler &controller,
                           QWidget *owner)
    : QObject(owner), log(log), work(work), controller(controller), channel(controller.terminal()), owner(owner)
{
    build(ui);
    holdTimer = new QTimer(this);
    holdTimer->setInterval(TerminalText::kHoldMs / 2);
    connect(holdTimer, &QTimer::timeout, this, [this] { show(text->flushIfQuiet(QTime::currentTime())); });
    viewChanged();
    // Told once per batch from the work thread; the page takes everything there is.
    channel.setOnReceived([this] { QMetaObject::invokeMethod(this, &TerminalPage::drain, Qt::QueuedConnection); });
    showState();
}

TerminalPage::~TerminalPage()
{
    channel.setOnReceived({});
}

void TerminalPage::build(const Form &ui)
{
    button = new QPushButton(Tr::tr("串口终端"), ui.widget_5);
    button->setObjectName(QStringLiteral("btnTerminal"));
    button->setCheckable(true);
    ui.horizontalLayout_7->addWidget(button);

    pageWidget = new QWidget;
    pageWidget->setObjectName(QStringLiteral("pageTerminal"));
    auto *layout = new QVBoxLayout(pageWidget);
    layout->setContentsMargins(6, 6, 6, 6);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(Tr::tr("波特率：")));
    baudBox = new QComboBox;
    baudBox->setObjectName(QStringLiteral("cbTerminalBaud"));
    baudBox->setEditable(true);
    baudBox->setInsertPolicy(QComboBox::NoInsert);
    for (const char *r : kRates)
        baudBox->addItem(QLatin1String(r));
    baudBox->lineEdit()->setValidator(new QIntValidator(1, 12000000, baudBox));
    top->addWidget(baudBox);
    openButton = new QPushButton(Tr::tr("打开"));
    openButton->setObjectName(QStringLiteral("btnTerminalOpen"));
    top->addWidget(openButton);
    state = new QLabel;
    state->setObjectName(QStringLiteral("lbTerminalState"));
    // The state takes the room there is and never widens the page; its tip has it whole.
    state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(state, 1);
    layout->addLayout(top);

    view = new QPlainTextEdit;
    view->setObjectName(QStringLiteral("teTerminal"));
    view->setReadOnly(true);
    view->setMaximumBlockCount(kMaxLines);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(monospaceFont());
    view->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(view, 1);

    auto *options = new QHBoxLayout;
    hexView = new QCheckBox(Tr::tr("十六进制显示"));
    hexView->setObjectName(QStringLiteral("cbTerminalHex"));
    options->addWidget(hexView);
    timestamps = new QCheckBox(Tr::tr("时间戳"));
    timestamps->setObjectName(QStringLiteral("cbTerminalTimestamps"));
    options->addWidget(timestamps);
    options->addStretch(1);
    auto *clearButton = new QPushButton(Tr::tr("清空"));
    clearButton->setObjectName(QStringLiteral("btnTerminalClear"));
    options->addWidget(clearButton);
    auto *saveButton = new QPushButton(Tr::tr("保存"));
    saveButton->setObjectName(QStringLiteral("btnTerminalSave"));
    options->addWidget(saveButton);
    layout->addLayout(options);

    auto *bottom = new QHBoxLayout;
    sendLine = new QComboBox;
    sendLine->setObjectName(QStringLiteral("cbTerminalSend"));
    sendLine->setEditable(true);
    sendLine->setInsertPolicy(QComboBox::NoInsert);
    sendLine->lineEdit()->setPlaceholderText(Tr::tr("输入要发送的内容，回车发送"));
    bottom->addWidget(sendLine, 1);
    bottom->addWidget(new QLabel(Tr::tr("行尾：")));
    lineEnding = new QComboBox;
    lineEnding->setObjectName(QStringLiteral("cbTerminalLineEnding"));
    lineEnding->addItems(endingNames());
    lineEnding->setCurrentIndex(int(TerminalLineEnding::Cr));
    bottom->addWidget(lineEnding);
    hexSend = new QCheckBox(Tr::tr("十六进制发送"));
    hexSend->setObjectName(QStringLiteral("cbTerminalSendHex"));
    bottom->addWidget(hexSend);
    sendButton = new QPushButton(Tr::tr("发送"));
    sendButton->setObjectName(QStringLiteral("btnTerminalSend"));
    bottom->addWidget(sendButton);
    layout->addLayout(bottom);

    ui.stackedWidget->addWidget(pageWidget);

    connect(openButton, &QPushButton::clicked, this, [this] {
        if (open)
            letGo();
        else
            emit openAsked();
    });
    connect(sendButton, &QPushButton::clicked, this, &TerminalPage::send);
    // Return sends the line, whichever of the two has the key: the box (it
    // has the focus and hands keys on to its line edit) or the line edit
    // itself. Taken here, it reaches neither, so a line goes once and the
    // box does not add it to its list by itself.
    sendLine->installEventFilter(this);
    sendLine->lineEdit()->installEventFilter(this);
    connect(clearButton, &QPushButton::clicked, this, &TerminalPage::clear);
    connect(saveButton, &QPushButton::clicked, this, &TerminalPage::save);
    connect(hexView, &QCheckBox::clicked, this, [this](bool on) {
        UserState::setValue(kStateTerminalHex, on);
        viewChanged();
    });
    connect(timestamps, &QCheckBox::clicked, this, [this](bool on) {
        UserState::setValue(kStateTerminalTimestamps, on);
        viewChanged();
    });
    connect(hexSend, &QCheckBox::clicked, this, [this](bool on) {
        UserState::setValue(kStateTerminalSendHex, on);
        lineEnding->setEnabled(!on); // hex bytes go as they are
    });
    connect(lineEnding, QOverload<int>::of(&QComboBox::activated), this,
            [](int index) { UserState::setValue(kStateTerminalLineEnding, index); });
    connect(baudBox, QOverload<int>::of(&QComboBox::activated), this,
            [this](int) { UserState::setValue(kStateTerminalBaud, baudBox->currentText()); });
    connect(baudBox->lineEdit(), &QLineEdit::editingFinished, this,
            [this] { UserState::setValue(kStateTerminalBaud, baudBox->currentText()); });
}

void TerminalPage::restore()
{
    const QString savedRate = UserState::value(kStateTerminalBaud).toString();
    baudBox->setCurrentText(savedRate.isEmpty() ? QString::number(kDefaultBaud) : savedRate);
    hexView->setChecked(UserState::value(kStateTerminalHex).toBool());
    timestamps->setChecked(UserState::value(kStateTerminalTimestamps).toBool());
    hexSend->setChecked(UserState::value(kStateTerminalSendHex).toBool());
    lineEnding->setEnabled(!hexSend->isChecked());
    const QVariant ending = UserState::value(kStateTerminalLineEnding);
    // A missing or out-of-range index from the state file leaves the CR chosen in build().
    if (ending.isValid() && ending.toInt() >= 0 && ending.toInt() < lineEnding->count())
        lineEnding->setCurrentIndex(ending.toInt());
    sendLine->clear();
    sendLine->addItems(UserState::value(kStateTerminalHistory).toStringList().mid(0, kHistory));
    // Filling an empty box selects its first entry, which would leave an old line ready to be
    // sent.
    sendLine->setCurrentText(QString());
    viewChanged();
}

// Returns 0 as the sign of failure, on which the window gives up opening. " 9600 " is trimmed to
// 9600; an empty box or a word gives 0.
int TerminalPage::baud() const
{
    bool ok = false;
    const int value = baudBox->currentText().trimmed().toInt(&ok);
    if (!ok || value <= 0) {
        log.failure(Tr::tr("串口终端的波特率无效：%1").arg(baudBox->currentText()));
        return 0;
    }
    return value;
}

void TerminalPage::opened(const QString &portName, int baudRate)
{
    open = true;
    port = portName;
    rate = baudRate;
    holdTimer->start();
    showState();
}

bool TerminalPage::takePort(const QString &portName, bool afterRun)
{
    const int baudRate = baud();
    if (baudRate == 0)
        return false;
    if (portName.isEmpty()) {
        log.failure(Tr::tr("请选择串口"));
        return false;
    }
    const bool wasConnected = controller.isConnected();
    QString refusal;
    if (!work.setWorkType(WorkTerminal, makeTerminalRequest(portName, baudRate, afterRun), refusal, this,
                          [this](const JobResult &r) { closed(r); })) {
        log.failure(refusal);
        return false;
    }
    if (wasConnected) {
        emit chipLetGo();
        log.success(afterRun ? Tr::tr("程序已启动，连接已结束：串口终端在同一个串口上接收程序的输出")
                             : Tr::tr("打开串口终端：已断开与芯片的连接"));
    }
    opened(portName, baudRate);
    return true;
}

void TerminalPage::letGo()
{
    if (work.workType() == WorkTerminal)
        controller.requestJobStop();
}

void TerminalPage::closed(const JobResult &result)
{
    drain();
    show(text->flush(QTime::currentTime()));
    open = false;
    holdTimer->stop();
    showState();
    log.result(result.ok, result.message);
    emit portGivenBack();
}

void TerminalPage::useElf(const QString &path)
{
    // The formatter was given the address of names, so the object is emptied and refilled in place
    // and that pointer stays good.
    names = AddressNames();
    QString ignored; // an ELF without symbols names nothing; the download said what it had to
    if (!path.isEmpty())
        names.load(path, ignored);
}

void TerminalPage::showState()
{
    openButton->setText(open ? Tr::tr("关闭") : Tr::tr("打开"));
    state->setText(open ? Tr::tr("已打开：%1，%2波特").arg(port).arg(rate) : Tr::tr("串口终端已关闭"));
    state->setToolTip(open ? Tr::tr("已打开：%1，%2波特，8N1").arg(port).arg(rate) : QString());
    baudBox->setEnabled(!open);
    // Only the button is blocked. Return in the send line still reaches send(), which checks open
    // for itself.
    sendButton->setEnabled(open);
}

void TerminalPage::viewChanged()
{
    // A new view starts with the next byte; what is shown stays as it was.
    if (text)
        show(text->flush(QTime::currentTime()));
    text = std::make_unique<TerminalText>(TerminalView{hexView->isChecked(), timestamps->isChecked()}, &names);
    // Replaced only after the old formatter's rest has been decoded. Half a character left over
    // from the old view is dropped here and does not spoil the new one.
    decoder.reset(QTextCodec::codecForName("UTF-8")->makeDecoder());
    // The last line is unfinished, so the new view begins on a line of its own. At construction
    // column is 0 and nothing is added.
    if (column > 0) {
        show("\n");
    }
}

void TerminalPage::drain()
{
    // Takes all that is waiting, so a later queued call, or one overtaken by closed(), may find
    // nothing.
    const QByteArray got = channel.takeReceived();
    if (got.isEmpty())
        return;
    show(text->add(got, QTime::currentTime()));
}

void TerminalPage::show(const QByteArray &formatted)
{
    if (formatted.isEmpty())
        return;
    // The decoder keeps its state between calls: when E4 B8 ends one piece and AD begins the next,
    // the character 中 appears once, with the second piece.
    QString shown = printable(decoder->toUnicode(formatted));
    // A line that never ends is cut, so the view's size stays bounded.
    QString wrapped;
    // Room for the added breaks, with one more for a line already begun: 2500 characters starting
    // at column 900 need three breaks, and 2500 + 2 + 1 = 2503 holds them.
    wrapped.reserve(shown.size() + shown.size() / kMaxLineLength + 1);
    for (const QChar c : shown) {
        if (c == QLatin1Char('\n')) {
            column = 0;
        } else if (++column > kMaxLineLength) {
            // column carries over between calls. The 1001st character of a line goes to a new line
            // as its first, while a line of exactly 1000 followed by LF gets no extra break.
            wrapped += QLatin1Char('\n');
            column = 1;
        }
        wrapped += c;
    }
    // The view follows what comes unless the user has scrolled up to read.
    QScrollBar *bar = view->verticalScrollBar();
    // Measured before the insertion, which raises the maximum and would make a view at the bottom
    // look scrolled up.
    const bool following = bar->value() >= bar->maximum();
    const int kept = bar->value();
    // A separate cursor does the inserting, so text the user has selected is not replaced.
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    end.insertText(wrapped);
    bar->setValue(following ? bar->maximum() : kept);
}

// Every failure returns before the send line is cleared, so the user can correct the line and try
// again.
void TerminalPage::send()
{
    const QString line = sendLine->currentText();
    if (!open) {
        log.failure(Tr::tr("串口终端未打开"));
        return;
    }
    QByteArray bytes;
    QString error;
    if (!terminalSendBytes(line, hexSend->isChecked(), TerminalLineEnding(lineEnding->currentIndex()), bytes,
                           error)) {
        log.failure(error);
        return;
    }
    // No bytes to send is not a failure: the channel is left alone and the line is cleared as
    // usual.
    if (!bytes.isEmpty() && !channel.send(bytes)) {
        log.failure(Tr::tr("串口终端未打开"));
        return;
    }
    if (!line.isEmpty())
        rememberHistory(line);
    // Comes after rememberHistory(), whose refill puts the newest entry back into the edit field.
    sendLine->setCurrentText(QString());
}

bool TerminalPage::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == sendLine || watched == sendLine->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            send();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Puts the line first, drops its older copy and keeps at most kHistory entries: with a, b, c in
// the box, sending b leaves b, a, c.
void TerminalPage::rememberHistory(const QString &line)
{
    QStringList history;
    history << line;
    for (int i = 0; i < sendLine->count() && history.size() < kHistory; ++i) {
        if (sendLine->itemText(i) != line)
            history << sendLine->itemText(i);
    }
    // The new list is complete by now, because it is read from the very box that is emptied here.
    sendLine->clear();
    sendLine->addItems(history);
    UserState::setValue(kStateTerminalHistory, history);
}

void TerminalPage::clear()
{
    view->clear();
    // The last line is empty now. A stale count would wrap the next line too early and make
    // viewChanged() add a blank one.
    column = 0;
}

void TerminalPage::save()
{
    const QString path = QFileDialog::getSaveFileName(owner, Tr::tr("保存串口终端内容"), dialogFolder(kStateLogFolder));
    if (path.isEmpty())
        return;
    UserState::setValue(kStateLogFolder, QFileInfo(path).absolutePath());
    QString error;
    if (!writeWholeFile(path, view->toPlainText().toUtf8(), error)) {
        log.failure(error);
        return;
    }
    log.success(Tr::tr("保存成功"));
}
