#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>

namespace Ui {
class FramelessWidgetClass;
}

// The only top-level window: a rounded panel with a drop shadow and its own
// title bar, hosting a content widget (the main window) in its client area.
class FramelessWidget : public QWidget {
    Q_OBJECT
public:
    explicit FramelessWidget(QWidget *parent = nullptr);
    ~FramelessWidget() override;

    // Puts `content` into the client area, where it scrolls when the screen
    // is too small for it; the close button closes only when `mayClose` agrees.
    // A window the window system destroys unasked runs `goneUnasked`, then
    // closes: the content must end without a question.
    void setContent(QWidget *content, std::function<bool()> mayClose, std::function<void()> goneUnasked = {});
    QWidget *content() const { return contentWidget; }
    // Sizes and places the window on a screen's available area (the primary
    // screen's at construction). Below the minimum the form scrolls.
    void fitToScreenArea(const QRect &available);
    // Milliseconds since the epoch; replaceable so double-click timing can be tested.
    void setClock(std::function<qint64()> clock);
    // Hands a title-bar drag to the window system; true when it took over.
    // Replaceable so the fallback and the hand-over can both be tested.
    void setSystemMove(std::function<bool()> systemMove);

public slots:
    void setTitle(const QString &title);
    // F11 does the same.
    void toggleFullScreen();

private slots:
    void on_btnMin_clicked();
    void on_btnRestore_clicked();
    void on_btnClose_clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool onFreeTitleArea(const QPoint &pos) const;
    bool startSystemMove();

    Ui::FramelessWidgetClass *ui;
    QWidget *contentWidget = nullptr;
    std::function<bool()> mayClose;
    QSize wantedSize;
    int shadowMargin = 0; // room for the shadow; none without a compositor
    QPoint dragOffset;
    qint64 lastPressTime = 0;
    std::function<qint64()> clock;
    std::function<bool()> systemMove;
};
