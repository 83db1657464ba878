/*
 * Runs a programming station that connects to, programs and releases one board after another, and
 * shows verdicts and counts. StationCycle decides the next step; follow() arms a timer for it,
 * doStep() carries it out as a worker job, and onJobResult() feeds the outcome back to the cycle.
 * `phase` names the job in progress and is Idle between jobs, which is how results are matched and
 * how a stop knows whether to wait. takes() must accept the settings before start(), because it
 * fills the serial number settings that start() does not touch. A run ends through finishRun() and
 * endRun(), or at once through abort().
 */
#include "window/StationPanel.h"
#include "image/CombinedImage.h"
#include "base/Tr.h"
#include "base/UserState.h"
#include "threads/DeviceControler.h"
#include "device/jobs/DownloadPlan.h"
#include "device/link/SystemPorts.h"
#include "device/protocol/ChipCatalogue.h"
#include "frontend/NumberParsing.h"
#include "image/ImageFormat.h"
#include "image/ImageSource.h"
#include "production/SerialCounter.h"
#include "threads/SerialPortWorkThread.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The download page's rows with the station's screen in it.
const int kStationPageSpacing = 8;
// Given back to the page's spacer when the station is switched off; while it is on, the spacer has
// no height.
const int kPageSpacerHeight = 225;
const char kIdleColour[] = "#778899";
const char kBusyColour[] = "#FFA500";
const char kPassColour[] = "#2e8b57";
const char kFailColour[] = "#c0392b";
const char kUnchangedColour[] = "#3a7bd5";
// The rate is shown afresh this often while the station runs.
const int kRateRefreshMs = 5000;
// A failure sounds three times, this far apart.
const int kFailBeepGapMs = 180;
// The big word takes this share of its label's height.
const double kStateFontShare = 0.55;
// Keys of the stored state. A changed key leaves the value stored under the old one unread.
const QString kStateShift = QStringLiteral("Station/Shift");
const QString kStateSound = QStringLiteral("Station/Sound");
const QString kStateSerial = QStringLiteral("Station/Serial");
const QString kStateSerialAddress = QStringLiteral("Station/SerialAddress");
const QString kStateSerialForm = QStringLiteral("Station/SerialForm");
const QString kStateSerialFile = QStringLiteral("Station/SerialFile");

QString startText()
{
    return Tr::tr("开始自动编程");
}

const char *colourOf(BoardVerdict verdict)
{
    switch (verdict) {
    case BoardVerdict::Passed: return kPassColour;
    case BoardVerdict::AlreadyProgrammed: return kUnchangedColour;
    case BoardVerdict::Failed: break;
    }
    return kFailColour;
}

// The gaps of four spaces between counts matter: fitCounts() makes single spaces unbreakable, so a
// line can wrap at these gaps only.
QString countsText(const QString &which, const StationCounts &counts, double perHour)
{
    return Tr::tr("%1：通过 %2    失败 %3    已编程 %4    %5 块/小时")
        .arg(which)
        .arg(counts.passed)
        .arg(counts.failed)
        .arg(counts.alreadyProgrammed)
        .arg(perHour, 0, 'f', 1);
}

} // namespace

// Returned by reference, so the sound can be replaced. sound() asks for it again at each beep, so
// a replacement also applies to beeps already scheduled.
std::function<void()> &StationPanel::beeper()
{
    static std::function<void()> beep = [] { QApplication::beep(); };
    return beep;
}

// The widgets must exist before anything is shown, so buildScreen() comes first. The shift's
// counters are restored before showCounts() and showBoards() draw them.
StationPanel::StationPanel(SerialPortWorkThread *workThread, DeviceControler *controller, QWidget *parent)
    : QFrame(parent), workThread(workThread), controller(controller)
{
    buildScreen();
    counters.restoreShift(UserState::value(kStateShift).toMap());
    showState(Tr::tr("未开始"), kIdleColour);
    showHint(Tr::tr("按“开始自动编程”后，每块板卡接入即自动下载"));
    showCounts();
    showBoards();

    // Single shot: a step runs once per follow(), and the next one is armed only when its outcome
    // is known.
    stepTimer.setSingleShot(true);
    connect(&stepTimer, &QTimer::timeout, this, &StationPanel::doStep);
    rateTimer.setInterval(kRateRefreshMs);
    connect(&rateTimer, &QTimer::timeout, this, &StationPanel::showCounts);
    connect(button, &QPushButton::clicked, this, &StationPanel::onButton);
}

// The widgets in `place` must outlive the switch, whose handler keeps a copy of their pointers. If
// place.after is not directly in place.rows, indexOf gives -1 and the switch goes in at index 0,
// the top.
void StationPanel::placeOn(const Place &place)
{
    switchBox = new QCheckBox(Tr::tr("自动编程（逐块板卡连接、下载、断开）"), place.page);
    switchBox->setObjectName(QStringLiteral("cbAutoProgram"));
    hide();
    const int at = place.rows->indexOf(place.after) + 1;
    place.rows->insertWidget(at, switchBox);
    // The screen takes every pixel the page has left; the log below keeps its own.
    place.rows->insertWidget(at + 1, this, 1);
    // Adding the button to another layout moves it out of this panel, so hiding or showing the
    // panel no longer covers it; the switch's handler sets its visibility separately.
    place.buttons->addWidget(button);
    button->hide();
    const int pageSpacing = place.rows->spacing();
    connect(switchBox, &QCheckBox::toggled, this, [this, place, pageSpacing](bool on) {
        emit sigShown(on);
        // The screen needs the page's room: tighter rows and no spacer's share.
        place.rows->setSpacing(on ? kStationPageSpacing : pageSpacing);
        place.spacer->changeSize(20, on ? 0 : kPageSpacerHeight, QSizePolicy::Minimum,
                                 on ? QSizePolicy::Fixed : QSizePolicy::Expanding);
        // A changed spacer size takes effect only after the layout is invalidated.
        place.rows->invalidate();
        setVisible(on);
        button->setVisible(on);
        place.startDown->setVisible(!on);
    });
    // While the station runs it owns the link and the page's inputs.
    connect(this, &StationPanel::sigRunningChanged, switchBox, [this](bool on) { switchBox->setEnabled(!on); });
}

// Left: the verdict, its reason, what to do next and the counters; right:
// the last boards. Above: what every board gets and the screen's switches.
void StationPanel::buildScreen()
{
    setObjectName(QStringLiteral("frameStation"));
    // The rules find their labels by object name, so a label renamed below without its rule loses
    // its look.
    setStyleSheet(QStringLiteral("#frameStation{border:1px solid #DAA520;border-radius:4px;}"
                                 "#lbStationState{font-weight:700;color:white;border-radius:6px;}"
                                 "#lbStationHint{font-size:18px;font-weight:700;}"
                                 "#lbStationRun,#lbStationShift{font-size:14px;font-weight:700;}"));
    job = new QLabel(this);
    job->setObjectName(QStringLiteral("lbStationJob"));
    job->setMinimumWidth(50);
    soundBox = new QCheckBox(Tr::tr("提示音"), this);
    soundBox->setObjectName(QStringLiteral("cbStationSound"));
    soundBox->setChecked(UserState::value(kStateSound).toBool());
    // clicked, unlike toggled, comes only from the user, so setting the box from the stored state
    // does not write it back.
    connect(soundBox, &QCheckBox::clicked, this, [](bool on) { UserState::setValue(kStateSound, on); });
    serialBox = new QCheckBox(Tr::tr("写入序列号"), this);
    serialBox->setObjectName(QStringLiteral("cbStationSerial"));
    clearButton = new QPushButton(Tr::tr("清零"), this);
    clearButton->setObjectName(QStringLiteral("btnStationClear"));
    clearButton->setToolTip(Tr::tr("本班计数和最近的板卡从零开始"));
    // Clearing stores the empty shift at once; otherwise the old counts would return at the next
    // start.
    connect(clearButton, &QPushButton::clicked, this, [this] {
        counters.clearShift();
        rememberShift();
        showCounts();
        showBoards();
    });
    fullScreenButton = new QPushButton(Tr::tr("全屏 (F11)"), this);
    fullScreenButton->setObjectName(QStringLiteral("btnStationFullScreen"));
    // The window's shell keeps its shadow margins to its state.
    connect(fullScreenButton, &QPushButton::clicked, this,
            [this] { window()->setWindowState(window()->windowState() ^ Qt::WindowFullScreen); });
    auto *top = new QHBoxLayout;
    top->addWidget(job, 1);
    for (QWidget *w : std::initializer_list<QWidget *>{serialBox, soundBox, clearButton, fullScreenButton})
        top->addWidget(w);

    state = new QLabel(this);
    state->setObjectName(QStringLiteral("lbStationState"));
    state->setAlignment(Qt::AlignCenter);
    state->setMinimumHeight(64);
    // Resizes of the verdict label go to eventFilter(), which sets its font size.
    state->installEventFilter(this);
    // Its font follows its height, never the other way round.
    state->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    reason = new QLabel(this);
    reason->setObjectName(QStringLiteral("lbStationReason"));
    reason->setAlignment(Qt::AlignCenter);
    reason->setStyleSheet(QStringLiteral("color:%1;").arg(QLatin1String(kFailColour)));
    reason->setMinimumWidth(50);
    hint = new QLabel(this);
    hint->setObjectName(QStringLiteral("lbStationHint"));
    hint->setAlignment(Qt::AlignCenter);
    runCounts = new QLabel(this);
    runCounts->setObjectName(QStringLiteral("lbStationRun"));
    shiftCounts = new QLabel(this);
    shiftCounts->setObjectName(QStringLiteral("lbStationShift"));
    // In a longer language the counts and the hint wrap onto a second line
    // rather than widen the window or lose their end.
    for (QLabel *l : {runCounts, shiftCounts, hint}) {
        l->setMinimumWidth(50);
        l->setWordWrap(true);
        // Ignored keeps a long text from asking for width, and height-for-width lets the layout
        // give a wrapped label its extra line.
        QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
        wrapping.setHeightForWidth(true);
        l->setSizePolicy(wrapping);
    }
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(state, 1);
    for (QLabel *l : {reason, hint, runCounts, shiftCounts})
        left->addWidget(l);

    boardsTable = new QTableWidget(0, 4, this);
    boardsTable->setObjectName(QStringLiteral("twStationBoards"));
    boardsTable->setHorizontalHeaderLabels({Tr::tr("时间"), Tr::tr("序列号"), Tr::tr("结果"), Tr::tr("用时(秒)")});
    boardsTable->verticalHeader()->hide();
    boardsTable->verticalHeader()->setDefaultSectionSize(18);
    boardsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    boardsTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    boardsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    boardsTable->setSelectionMode(QAbstractItemView::NoSelection);
    boardsTable->setFocusPolicy(Qt::NoFocus);
    boardsTable->setMinimumWidth(260);
    auto *middle = new QHBoxLayout;
    middle->addLayout(left, 3);
    middle->addWidget(boardsTable, 2);

    // One button starts and stops: onButton() decides by `active`, and the caption is changed by
    // start(), stop() and endRun().
    button = new QPushButton(startText(), this);
    button->setObjectName(QStringLiteral("btnStation"));
    button->setMinimumWidth(120);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 6, 9, 6);
    layout->setSpacing(4);
    layout->addLayout(top);
    layout->addWidget(buildSerialRow());
    layout->addLayout(middle, 1);
}

// The serial number's place, form and counter file: shown while 写入序列号 is ticked.
QWidget *StationPanel::buildSerialRow()
{
    serialRow = new QWidget(this);
    serialRow->setObjectName(QStringLiteral("wStationSerial"));
    serialAddress = new QLineEdit(UserState::value(kStateSerialAddress).toString(), serialRow);
    serialAddress->setObjectName(QStringLiteral("leStationSerialAddr"));
    // An example that lies inside the flash of every model.
    serialAddress->setPlaceholderText(Tr::tr("Flash内的地址，如0x08003FF0"));
    serialFormBox = new QComboBox(serialRow);
    serialFormBox->setObjectName(QStringLiteral("cbStationSerialForm"));
    serialFormBox->addItems({QStringLiteral("u32le"), QStringLiteral("u32be"), QStringLiteral("ascii:8")});
    // Must come before setCurrentText below: a box that is not editable takes only texts from its
    // list, so a stored form such as ascii:12 would be lost.
    serialFormBox->setEditable(true);
    const QString form = UserState::value(kStateSerialForm).toString();
    if (!form.isEmpty())
        serialFormBox->setCurrentText(form);
    serialFile = new QLineEdit(UserState::value(kStateSerialFile).toString(), serialRow);
    serialFile->setObjectName(QStringLiteral("leStationSerialFile"));
    serialFile->setPlaceholderText(Tr::tr("计数文件"));
    auto *browse = new QPushButton(Tr::tr("浏览"), serialRow);
    browse->setObjectName(QStringLiteral("btnStationSerialFile"));
    // Only a path is chosen here and nothing is written, so the overwrite question is turned off:
    // picking an existing counter file is the normal way to go on with it.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, Tr::tr("序列号计数文件"), serialFile->text(), QString(),
                                                          nullptr, QFileDialog::DontConfirmOverwrite);
        if (!path.isEmpty())
            serialFile->setText(path);
    });
    serialStart = new QLineEdit(serialRow);
    serialStart->setObjectName(QStringLiteral("leStationSerialStart"));
    serialStart->setPlaceholderText(Tr::tr("起始号（新文件）"));
    auto *row = new QHBoxLayout(serialRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(Tr::tr("地址："), serialRow));
    row->addWidget(serialAddress, 2);
    row->addWidget(serialFormBox, 1);
    row->addWidget(serialFile, 3);
    row->addWidget(browse);
    row->addWidget(serialStart, 2);
    serialBox->setChecked(UserState::value(kStateSerial).toBool());
    // Set by hand once, because the toggled connection is made after the box got its stored state.
    serialRow->setVisible(serialBox->isChecked());
    connect(serialBox, &QCheckBox::toggled, serialRow, &QWidget::setVisible);
    connect(serialBox, &QCheckBox::clicked, this, [](bool on) { UserState::setValue(kStateSerial, on); });
    return serialRow;
}

void StationPanel::showJob(const QString &summary)
{
    job->setText(summary);
    job->setToolTip(summary);
}

bool StationPanel::mayStart(QString &refusal) const
{
    if (!controller->isConnected())
        return true;
    refusal = Tr::tr("自动编程需要独占端口：请先断开连接");
    return false;
}

// Not a plain query: on success it fills `serial`, stores the fields and may create the counter
// file. The link is checked first, so a USB request leaves no file behind.
bool StationPanel::takes(const ConnectRequest &connect, const DownloadRequest &download, QString &refusal)
{
    if (connect.link.link == LinkKind::Usb) {
        refusal = Tr::tr("自动编程只用于串口：USB Bootloader在每次复位后会离开总线");
        return false;
    }
    return serialSettings(download, connect.model, refusal);
}

// Checks the serial number fields and fills `serial`, which takeSerial() uses for each board.
// Unticked, it accepts without looking at the fields. After a refusal `serial` may be half filled,
// so its content counts only when this returns true.
bool StationPanel::serialSettings(const DownloadRequest &download, const QString &modelName, QString &refusal)
{
    serialUsed = serialBox->isChecked();
    if (!serialUsed)
        return true;
    SerialNumberForm &serialForm = serial.form;
    if (!parseNumber(serialAddress->text(), serial.address)) {
        refusal = Tr::tr("序列号地址格式错误：%1").arg(serialAddress->text());
        return false;
    }
    if (!SerialNumberForm::parse(serialFormBox->currentText(), serialForm)) {
        refusal = Tr::tr("序列号格式%1：可为u32le、u32be或ascii:N（N位数字，1到19）").arg(serialFormBox->currentText());
        return false;
    }
    // Comparing before programming relies on boards that hold the same bytes, which a number of
    // their own rules out.
    if (download.skipUnchanged) {
        refusal = Tr::tr("写入序列号时每块板卡都不同：请取消“编程前比较，跳过未改动的页”");
        return false;
    }
    const quint32 serialAt = serial.address;
    const ChipModel *model = findChipModel(modelName);
    // Computed in 64 bits, so the end of the flash cannot wrap around a 32-bit address.
    const quint64 flashEnd = model ? quint64(kFlashBase) + largestFlashSize(*model) : 0;
    ImageFiles image;
    QString error;
    // The image's runs, when its files read; the download says the rest.
    std::vector<ByteRun> runs;
    // A file that does not open leaves `runs` empty and its error unreported here; the overlap
    // check then has no image data to compare with.
    if (model && image.open(download.files(), !download.parts.empty(), largestImageSpan(largestFlashSize(*model)), error))
        runs = image.source->layout().runs;
    // The whole width of the number counts, not just its first byte: ascii:8 at 0x08003FF0 takes
    // up 0x08003FF0 to 0x08003FF7, and none of these may leave the flash or touch image data.
    const SerialPlaceFault place = serialPlaceFault(serialAt, serialForm.width(), flashEnd, runs);
    if (place.kind == SerialPlaceFault::Kind::OutsideFlash) {
        refusal = Tr::tr("序列号地址0x%1：这%2个字节须位于Flash内").arg(serialAt, 8, 16, QLatin1Char('0')).arg(serialForm.width());
        return false;
    }
    if (place.kind == SerialPlaceFault::Kind::OverImage) {
        refusal = Tr::tr("序列号地址0x%1：这%2个字节与固件在0x%3处的数据重叠")
                      .arg(serialAt, 8, 16, QLatin1Char('0'))
                      .arg(serialForm.width())
                      .arg(place.imageAt, 8, 16, QLatin1Char('0'));
        return false;
    }
    QString &serialCounter = serial.file;
    serialCounter = serialFile->text();
    if (serialCounter.isEmpty()) {
        refusal = Tr::tr("请选择序列号计数文件");
        return false;
    }
    // Three cases: a missing file needs a start number the form can hold and is created; an
    // existing file must be a counter file; and with an existing counter the start field must be
    // empty.
    if (!QFileInfo(serialCounter).isFile()) {
        quint32 first = 0;
        if (!parseNumber(serialStart->text(), first) || first > serialForm.largest()) {
            refusal = Tr::tr("序列号计数文件%1不存在：请填写起始号").arg(serialCounter);
            return false;
        }
        // Creation comes after the checks of address, form, flash and image, so a start refused by
        // one of those leaves no new file on the disk.
        if (!SerialCounter::create(serialCounter, first, refusal))
            return false;
    } else if (!SerialCounter::isCounterFile(serialCounter)) {
        refusal = Tr::tr("%1不是序列号计数文件：请选择本工具创建的计数文件，或填写新文件名和起始号").arg(serialCounter);
        return false;
    } else if (!serialStart->text().isEmpty()) {
        // A counter in use is never started again: two boards would get one number.
        refusal = Tr::tr("序列号计数文件%1已存在：起始号只用于新文件，请清空起始号").arg(serialCounter);
        return false;
    }
    // Stored only once accepted. The start number is left out, as it belongs to a new file alone.
    UserState::setValues({{kStateSerialAddress, serialAddress->text()},
                          {kStateSerialForm, serialFormBox->currentText()},
                          {kStateSerialFile, serialCounter}});
    return true;
}

// Starting only emits a signal: the requests come from outside the panel, and the run begins when
// start() is called with them.
void StationPanel::onButton()
{
    if (active)
        stop();
    else
        emit sigStartAsked();
}

// Expects a panel that is not running. The copies of both requests serve the whole run, so later
// edits on the page do not reach it. `active` and the clock are set before showCounts(), which
// reads both, and the inputs are locked by the signal before the first step is armed.
void StationPanel::start(const ConnectRequest &connect, const DownloadRequest &download)
{
    connectRequest = connect;
    downloadRequest = download;
    // The cycle is told whether the board has a boot sequence, that is, whether the adapter's
    // lines can bring it into its bootloader.
    cycle = StationCycle(!connect.bootSequence.isEmpty());
    counters.beginRun();
    active = true;
    aborting = false;
    clock.start();
    rateTimer.start();
    button->setText(Tr::tr("停止自动编程"));
    button->setEnabled(true);
    for (QWidget *w : std::initializer_list<QWidget *>{serialBox, serialRow, clearButton})
        w->setEnabled(false);
    serialStart->clear(); // the counter exists from now on
    showState(waitingText(), kIdleColour);
    reason->clear();
    showHint(Tr::tr("等待%1上的芯片应答").arg(connect.link.portName));
    showCounts();
    emit sigRunningChanged(true);
    follow(cycle.start());
}

// A job in progress is left to end; the stop takes effect when its result asks the cycle for the
// next step. The button stays disabled until endRun(), so a second click cannot come in between.
void StationPanel::stop()
{
    if (!active)
        return;
    cycle.stop();
    button->setEnabled(false);
    button->setText(Tr::tr("正在停止..."));
    // Between jobs: nothing to wait for.
    if (phase == Phase::Idle) {
        stepTimer.stop();
        finishRun();
    }
}

// Blocks until the worker is idle. `aborting` must be set first: it keeps the results handled
// below from requesting a disconnect or following another step. endRun() is called directly, since
// a queued call might come too late for a closing window.
void StationPanel::abort()
{
    aborting = true;
    cycle.stop();
    stepTimer.stop();
    if (phase != Phase::Idle) {
        controller->requestJobStop();
        workThread->waitUntilIdle();
        // The job's result is queued to this panel: take it now, so the board's
        // line says what the chip holds before the window goes.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    // The run's totals are said before the window goes, too.
    endRun();
}

// Steps always go through the timer, even with a pause of 0, so doStep() runs from the event loop
// and not nested inside the handler of the previous result.
void StationPanel::follow(StationCycle::Next next)
{
    if (next.step == StationCycle::Step::Stopped) {
        finishRun();
        return;
    }
    pending = next;
    stepTimer.start(next.pauseMs);
}

// Whether the board is still in the fixture: asked a few times a second,
// so its steps stay out of the log between the boards' results.
ConnectRequest StationPanel::quietProbe() const
{
    ConnectRequest probe = connectRequest;
    probe.quiet = true;
    return probe;
}

// `phase` changes only when the worker accepts, so after a refusal it is still Idle and the caller
// must move the cycle on itself. The job type travels with the callback for onJobResult() to
// check.
bool StationPanel::request(WorkType type, const JobRequest &job, Phase next)
{
    QString refusal;
    if (!workThread->setWorkType(type, job, refusal, this, [this, type](const JobResult &r) { onJobResult(type, r); }))
        return false;
    phase = next;
    return true;
}

void StationPanel::doStep()
{
    const QString port = connectRequest.link.portName;
    switch (pending.step) {
    case StationCycle::Step::WaitPort:
        follow(cycle.portChecked(portIdentity(port)));
        break;
    case StationCycle::Step::Connect:
        // Restarted at each attempt, so a board's time runs from the attempt that connected, not
        // from the wait before it.
        boardClock.start();
        // A refused job brings no result, so the cycle is told of a failed attempt here; without
        // this the run would stand still.
        if (!request(WorkConnect, connectRequest, Phase::Connecting))
            follow(cycle.connectTried(false, 0));
        break;
    case StationCycle::Step::Program: {
        showState(Tr::tr("编程中"), kBusyColour);
        reason->clear();
        showHint(Tr::tr("正在下载，请勿取下板卡"));
        // Cleared so that a failure before the download starts does not carry the previous board's
        // message or identity.
        boardResult = JobResult();
        if (!takeSerial()) {
            // No number, no download: the board is let go and counted as failed.
            if (!controller->isConnected() || !request(WorkDisconnect, {}, Phase::Disconnecting))
                boardFinished();
            break;
        }
        // A copy for this board: the shared request never holds a serial number, so none can pass
        // on to the next board.
        DownloadRequest board = downloadRequest;
        if (boardSerial) {
            board.serialAddress = serial.address;
            board.serialBytes = boardSerial->bytes();
        }
        if (!request(WorkDownload, board, Phase::Programming)) {
            boardResult.message = Tr::tr("下载失败：芯片在下载开始前已断开");
            boardFinished();
        }
        break;
    }
    case StationCycle::Step::Probe:
        probeIdentity = portIdentity(port);
        probeAnswered = probeSynchronised = false;
        // When the port no longer looks like the same board's, no connect is tried and the cycle
        // is told at once that nothing answered.
        if (!cycle.sameBoardPort(probeIdentity) || !request(WorkConnect, quietProbe(), Phase::Probing))
            afterProbe(cycle.probed(probeIdentity, false, false));
        break;
    case StationCycle::Step::Stopped:
        finishRun();
        break;
    }
}

// For any other next step the verdict stays on the screen, as the finished board is still in the
// fixture.
void StationPanel::afterProbe(StationCycle::Next next)
{
    // The board is gone: the fixture is free for the next.
    if (next.step == StationCycle::Step::WaitPort) {
        showState(waitingText(), kIdleColour);
        reason->clear();
        showHint(nextBoardText());
    }
    follow(next);
}

// True without a number when serials are off. The old number and its gate are dropped first, so
// the previous board's gate cannot run in this download. On false the reason is in
// boardResult.message and no number is held.
bool StationPanel::takeSerial()
{
    boardSerial.reset();
    controller->setBeforeSerial({});
    if (!serialUsed)
        return true;
    auto taken = std::make_unique<BoardSerial>(serial);
    QString error;
    if (!taken->take(error)) {
        boardResult.message = error;
        return false;
    }
    // The gate runs on the work thread, which the board's result follows.
    controller->setBeforeSerial(taken->gate());
    // Moving the pointer leaves the object where it is, so the gate already handed over stays
    // valid. boardSerial has to live until settleSerial() has taken the gate away.
    boardSerial = std::move(taken);
    return true;
}

// The gate is removed before the number is settled and destroyed. A settling error is added to the
// message and leaves the result's ok flag alone.
void StationPanel::settleSerial()
{
    if (!boardSerial)
        return;
    controller->setBeforeSerial({});
    QString error;
    if (!boardSerial->settle(error))
        boardResult.message += QLatin1Char(' ') + error;
    boardSerial.reset();
}

// Results that do not fit the current phase are dropped, so a job outside the station's sequence
// cannot move the cycle.
void StationPanel::onJobResult(WorkType type, const JobResult &result)
{
    const Phase was = phase;
    const bool ours = (type == WorkConnect && (was == Phase::Connecting || was == Phase::Probing))
                      || (type == WorkDownload && was == Phase::Programming)
                      || (type == WorkDisconnect
                          && (was == Phase::Disconnecting || was == Phase::ProbeDisconnecting || was == Phase::Releasing));
    if (!ours)
        return;
    // Reset before the switch: request() sets the next phase from there, and finishRun() lets a
    // chip go only when the phase is Idle.
    phase = Phase::Idle;
    switch (was) {
    case Phase::Connecting:
        if (result.ok)
            boardIdentity = result.identity;
        follow(cycle.connectTried(result.ok, boardClock.elapsed()));
        break;
    case Phase::Programming:
        // The result is kept across the disconnect that follows, because the board is counted only
        // in boardFinished(), once the chip has been released.
        boardResult = result;
        // A chip the download lost needs no disconnect.
        if (aborting || !controller->isConnected() || !request(WorkDisconnect, {}, Phase::Disconnecting))
            boardFinished();
        break;
    case Phase::Disconnecting:
        boardFinished();
        break;
    case Phase::Releasing:
        finishRun();
        break;
    case Phase::Probing:
        // Both answers are kept in members: a chip that answered is disconnected first, and the
        // cycle hears of the probe when that job has ended.
        probeAnswered = result.ok;
        probeSynchronised = result.chipWasSynchronised;
        if (!result.ok || !request(WorkDisconnect, {}, Phase::ProbeDisconnecting))
            afterProbe(cycle.probed(probeIdentity, probeAnswered, probeSynchronised));
        break;
    case Phase::ProbeDisconnecting:
        afterProbe(cycle.probed(probeIdentity, probeAnswered, probeSynchronised));
        break;
    case Phase::Idle:
        break;
    }
}

// Closes one board: settles its number, counts it, shows and reports it, then asks the cycle for
// the next step. It runs once per programmed board, after the disconnect, or directly when there
// is no disconnect to wait for.
void StationPanel::boardFinished()
{
    // Read before settleSerial(), which drops boardSerial. Settling in turn precedes the reason
    // below, so a failed board's reason includes a settling error.
    const bool sent = boardSerial && boardSerial->sent();
    const quint64 number = boardSerial ? boardSerial->number() : 0;
    settleSerial();
    const bool ok = boardResult.ok;
    const bool already = ok && boardResult.alreadyProgrammed;
    StationBoard board;
    board.at = QDateTime::currentDateTime();
    board.verdict = !ok ? BoardVerdict::Failed : already ? BoardVerdict::AlreadyProgrammed : BoardVerdict::Passed;
    // Milliseconds to seconds: 12340 ms is stored as 12.34 and shown as 12.3.
    board.seconds = double(boardClock.elapsed()) / 1000.0;
    // Named only when it may be on the board; one that never left the host went back.
    if (sent)
        board.serial = QString::number(number);
    board.reason = ok ? QString() : boardResult.message;
    // Recorded before the line is built, because the line takes the board's number from the run's
    // count. The shift is stored after each board, so a run cut short keeps the boards done so
    // far.
    counters.record(board);
    rememberShift();

    const QString chip = boardIdentity.deviceId.isEmpty() ? QStringLiteral("--") : "0x" + boardIdentity.deviceId;
    QString line = Tr::tr("第%1块板卡：%2，芯片ID %3，用时%4秒")
                       .arg(counters.run().boards())
                       .arg(verdictText(board.verdict))
                       .arg(chip)
                       .arg(board.seconds, 0, 'f', 1);
    if (!board.serial.isEmpty())
        line += Tr::tr("，序列号%1").arg(board.serial);
    if (!ok || already)
        line += Tr::tr("：") + boardResult.message;
    showState(verdictText(board.verdict), colourOf(board.verdict));
    // Cut to the label's width, but to no less than 50 pixels; the tooltip keeps the full reason.
    reason->setText(fontMetrics().elidedText(board.reason, Qt::ElideRight, qMax(50, reason->width())));
    reason->setToolTip(board.reason);
    showHint(takeBoardText());
    // The cycle learns the outcome even during an abort, but its next step is followed only when
    // none is under way.
    const StationCycle::Next next = cycle.programmed(ok, already);
    showCounts();
    showBoards();
    sound(ok);
    emit sigBoardDone(ok, line, WorkDownload, boardResult);
    if (!aborting)
        follow(next);
}

// Can run twice for one stop: first it requests the release of a connected chip and returns, then
// the result in phase Releasing brings it back to queue endRun().
void StationPanel::finishRun()
{
    stepTimer.stop();
    // A chip connected when the stop came is let go first.
    if (controller->isConnected() && phase == Phase::Idle && !aborting && request(WorkDisconnect, {}, Phase::Releasing))
        return;
    // The last job's notification is queued right behind its result: the run
    // ends after it, so that the window still takes that job for the station's
    // and not for a chip lost by itself.
    QMetaObject::invokeMethod(this, &StationPanel::endRun, Qt::QueuedConnection);
}

// The guard lets the run end once, although abort() calls this directly while a call queued by
// finishRun() may still be waiting.
void StationPanel::endRun()
{
    if (!active)
        return;
    // Cleared before showCounts(): the run's time has been handed to the counters by then, and
    // with `active` false the display adds no running time to it.
    active = false;
    rateTimer.stop();
    counters.endRun(clock.elapsed());
    rememberShift();
    showCounts();
    button->setEnabled(true);
    button->setText(startText());
    for (QWidget *w : std::initializer_list<QWidget *>{serialBox, serialRow, clearButton})
        w->setEnabled(true);
    showHint(Tr::tr("自动编程已停止"));
    emit sigRunningChanged(false);
}

// Sets the background only; the text colour and weight come from the panel's own sheet.
void StationPanel::showState(const QString &text, const char *colour)
{
    state->setText(text);
    state->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(colour)));
}

// Also called by rateTimer, since boards per hour fall with time even when no board is finished.
// The plain text goes into the tooltip, from which fitCounts() makes the label's text.
void StationPanel::showCounts()
{
    const qint64 running = active ? clock.elapsed() : 0;
    runCounts->setToolTip(countsText(Tr::tr("本次"), counters.run(), counters.runPerHour(running)));
    shiftCounts->setToolTip(countsText(Tr::tr("本班"), counters.shift(), counters.shiftPerHour(running)));
    fitCounts();
}

void StationPanel::showHint(const QString &text)
{
    hint->setText(text);
    reserveWrappedLines();
}

// Starts from the tooltip's plain text each time. Working on the label's own text would add
// another joiner after the slash at every resize.
void StationPanel::fitCounts()
{
    // The line wraps only between its counts: each count stays whole.
    for (QLabel *l : {runCounts, shiftCounts}) {
        // A lone space lies inside a count; the gaps between counts are wider.
        static const QRegularExpression loneSpace(QStringLiteral("(?<! ) (?! )"));
        // In "12.0 块/小时" the lone space becomes a no-break space and the slash gets a word joiner
        // behind it, so number and unit stay on one line.
        l->setText(l->toolTip().replace(loneSpace, QString(QChar(0x00A0))).replace(QLatin1Char('/'), QStringLiteral("/\u2060")));
    }
    reserveWrappedLines();
}

// Nested layouts underestimate a wrapped label's height; each keeps the
// height its lines need at its width.
void StationPanel::reserveWrappedLines()
{
    for (QLabel *l : {runCounts, shiftCounts, hint}) {
        l->setMinimumHeight(0); // a label's height for a width is never below its minimum
        l->setMinimumHeight(l->heightForWidth(l->width()));
    }
}

void StationPanel::showBoards()
{
    const QList<StationBoard> &boards = counters.recent();
    boardsTable->setRowCount(boards.size());
    for (int row = 0; row < boards.size(); ++row) {
        const StationBoard &b = boards[row];
        const QStringList cells{b.at.toString(QStringLiteral("hh:mm:ss")),
                                b.serial.isEmpty() ? QStringLiteral("--") : b.serial, verdictText(b.verdict),
                                QString::number(b.seconds, 'f', 1)};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            if (column == 2)
                item->setForeground(QColor(QLatin1String(colourOf(b.verdict))));
            if (!b.reason.isEmpty())
                item->setToolTip(b.reason);
            // The table owns its items and deletes the one it replaces, so refilling existing rows
            // leaks nothing.
            boardsTable->setItem(row, column, item);
        }
    }
}

// A pass beeps once; a failure beeps at 0, 180 and 360 ms. The later beeps are tied to this panel
// and are dropped if it is destroyed first.
void StationPanel::sound(bool passed)
{
    if (!soundBox->isChecked())
        return;
    beeper()();
    if (passed)
        return;
    for (int i = 1; i < 3; ++i)
        QTimer::singleShot(i * kFailBeepGapMs, this, [] { beeper()(); });
}

void StationPanel::rememberShift()
{
    UserState::setValue(kStateShift, counters.shiftState());
}

// The big word grows with the room it has: full screen, it reads from across the bench.
void StationPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    fitCounts();
}

// The verdict's font follows the verdict's own height, which the wrapped
// lines below it also change.
bool StationPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == state && event->type() == QEvent::Resize) {
        QFont font = state->font();
        // A height of 64 gives int(35.2), so 35 pixels; below 37 pixels of height the floor of 20
        // applies. The label's vertical policy ignores its size hint, so the new font does not ask
        // for another height and set off a further resize.
        font.setPixelSize(qMax(20, int(state->height() * kStateFontShare)));
        state->setFont(font);
    }
    return QFrame::eventFilter(watched, event);
}
