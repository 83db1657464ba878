#include "chrome/FramelessWidget.h"
#include "chrome/OutsideDestroy.h"
#include <QShortcut>

#include "base/Config.h"
#include "chrome/ScreenFit.h"
#include "chrome/WindowLook.h"
#include "ui_FramelessWidget.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QWindow>

namespace {
const int kShadowMargin = 9;
const int kCornerRadius = 8; // the base widget's border-radius
const qint64 kDoubleClickMs = 300;
const int kMinimumWidth = 900;
const int kMinimumHeight = 650;
} // namespace

FramelessWidget::FramelessWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::FramelessWidgetClass),
      clock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      systemMove([this] { return startSystemMove(); })
{
    ui->setupUi(this);

    WindowConfig configured;
    wantedSize = loadWindowConfig(configured) ? QSize(configured.width, configured.height) : size();

    setTitle(QStringLiteral("%1 v%2").arg(QStringLiteral("VMISP"), QStringLiteral("1.0.1")));
    // F11: full screen and back, for a station screen read from across a bench.
    auto *fullScreen = new QShortcut(QKeySequence(Qt::Key_F11), this);
    connect(fullScreen, &QShortcut::activated, this, &FramelessWidget::toggleFullScreen);
    setWindowFlags(Qt::FramelessWindowHint);
    shadowMargin = dressFrameless(this, ui->baseWidget, ui->verticalLayout, kShadowMargin, kCornerRadius);

    // A configured size larger than the screen would cost a backing image of
    // that size; the window is fitted to the screen's available area.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        fitToScreenArea(screen->availableGeometry());
    else
        resize(wantedSize.expandedTo(QSize(kMinimumWidth, kMinimumHeight)));
}

void FramelessWidget::setContent(QWidget *content, std::function<bool()> closeCheck, std::function<void()> goneUnasked)
{
    contentWidget = content;
    mayClose = std::move(closeCheck);
    if (goneUnasked)
        watchOutsideDestroy(this, [this, goneUnasked] {
            goneUnasked();
            close();
        });
    // The form needs more room than small or scaled screens give (1366 x 768
    // at 150 % leaves 910 x 485): it scrolls inside the window then, so every
    // control stays reachable.
    auto *scroll = new QScrollArea(ui->clientWidget);
    scroll->setObjectName(QStringLiteral("clientScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("#clientScroll{background:transparent;}"));
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    auto *clientLayout = new QHBoxLayout;
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(scroll);
    ui->clientWidget->setLayout(clientLayout);
}

void FramelessWidget::fitToScreenArea(const QRect &available)
{
    const QSize minimum = QSize(kMinimumWidth, kMinimumHeight).boundedTo(available.size());
    setMinimumSize(minimum);
    setGeometry(fitToScreen(wantedSize, minimum, available));
}

FramelessWidget::~FramelessWidget()
{
    delete ui;
}

void FramelessWidget::setClock(std::function<qint64()> newClock)
{
    clock = std::move(newClock);
}

void FramelessWidget::setSystemMove(std::function<bool()> newSystemMove)
{
    systemMove = std::move(newSystemMove);
}

// Under Wayland a client cannot place its own window; the compositor moves it
// when asked. X11 offers the same, and the platforms that do not (offscreen)
// answer false.
bool FramelessWidget::startSystemMove()
{
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
    return windowHandle() && windowHandle()->startSystemMove();
#else
    return false;
#endif
}

void FramelessWidget::setTitle(const QString &title)
{
    ui->lbTitle->setText(title);
    setWindowTitle(title);
}

void FramelessWidget::on_btnMin_clicked()
{
    setWindowState(Qt::WindowMinimized);
}

void FramelessWidget::on_btnRestore_clicked()
{
    if (isMaximized()) {
        showNormal();
    } else {
        showMaximized();
    }
}

// Maximised or full screen, the window has no room around it for a shadow.
void FramelessWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const int margin = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen) ? 0 : shadowMargin;
        ui->verticalLayout->setContentsMargins(margin, margin, margin, margin);
    }
    QWidget::changeEvent(event);
}

void FramelessWidget::toggleFullScreen()
{
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void FramelessWidget::on_btnClose_clicked()
{
    close();
}

// Every way of closing (the title bar's button, Alt+F4, the window manager)
// comes here, so each asks the content first.
void FramelessWidget::closeEvent(QCloseEvent *event)
{
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool FramelessWidget::onFreeTitleArea(const QPoint &pos) const
{
    // Only the bare title bar counts, not its label or buttons.
    return childAt(pos) == ui->titleWidget;
}

void FramelessWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !onFreeTitleArea(event->pos())) {
        event->ignore();
        return;
    }
    qint64 now = clock();
    if (now - lastPressTime < kDoubleClickMs) {
        on_btnRestore_clicked();
        now = 0; // a third quick press starts a new pair
    }
    lastPressTime = now;
    dragOffset = event->globalPos() - pos();
    event->accept();
}

void FramelessWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !onFreeTitleArea(event->pos())) {
        event->ignore();
        return;
    }
    if (!systemMove())
        move(event->globalPos() - dragOffset);
    event->accept();
}
