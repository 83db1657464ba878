#pragma once

#include "terminal/AddressNames.h"
#include "terminal/TerminalText.h"

#include <QObject>
#include <QTextDecoder>
#include <memory>

class LogPane;
class QHBoxLayout;
class QStackedWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;
class DeviceControler;
class SerialPortWorkThread;
class TerminalChannel;
struct JobResult;

// The fourth page, 串口终端: what the program on the chip prints, as text or
// hex rows, optionally stamped; a send line with its line ending and
// history; open and close on the panel's port at the page's own rate. The
// page shows and sends; the window opens and closes the port, since the
// terminal and the chip's connection take turns on it.
class TerminalPage : public QObject {
    Q_OBJECT
public:
    // The page's part of the window's form: the widgets it owns.
    struct Form {
        QWidget *widget_5;
        QHBoxLayout *horizontalLayout_7;
        QStackedWidget *stackedWidget;
    };

    // Lines the view keeps, and the longest one before it is wrapped: what a
    // chatty program sends never grows beyond them.
    static constexpr int kMaxLines = 5000;
    static constexpr int kMaxLineLength = 1000;

    TerminalPage(const Form &ui, LogPane &log, SerialPortWorkThread &work, DeviceControler &controller, QWidget *owner);
    ~TerminalPage() override;

    QWidget *page() const { return pageWidget; }
    QPushButton *pageButton() const { return button; }
    // The remembered rate, view, line ending and history.
    void restore();
    // The terminal takes the port at the page's rate; a connection to the
    // chip ends first (after a run the terminal goes on with the link the Go
    // left open), with a line that says so. False, logged, when it cannot.
    bool takePort(const QString &port, bool afterRun);
    // Ends the terminal, which gives the port back.
    void letGo();
    bool isOpen() const { return open; }
    // Addresses in what arrives are named from this ELF's symbols; none for "".
    void useElf(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void openAsked();
    // The chip's connection ended for the terminal.
    void chipLetGo();
    // The terminal has ended and given the port back.
    void portGivenBack();

private:
    void build(const Form &ui);
    void drain();
    void show(const QByteArray &formatted);
    void send();
    void clear();
    void save();
    void viewChanged();
    void rememberHistory(const QString &line);
    void showState();
    // The rate asked for; 0, logged, when it is no rate.
    int baud() const;
    void opened(const QString &port, int baudRate);
    void closed(const JobResult &result);

    LogPane &log;
    SerialPortWorkThread &work;
    DeviceControler &controller;
    TerminalChannel &channel;
    QWidget *owner;
    QWidget *pageWidget = nullptr;
    QPushButton *button = nullptr;
    QComboBox *baudBox = nullptr;
    QPushButton *openButton = nullptr;
    QLabel *state = nullptr;
    QCheckBox *hexView = nullptr;
    QCheckBox *timestamps = nullptr;
    QPlainTextEdit *view = nullptr;
    QComboBox *sendLine = nullptr;
    QComboBox *lineEnding = nullptr;
    QCheckBox *hexSend = nullptr;
    QPushButton *sendButton = nullptr;
    QTimer *holdTimer = nullptr;

    bool open = false;
    QString port;
    int rate = 0;
    AddressNames names;
    std::unique_ptr<TerminalText> text;
    std::unique_ptr<QTextDecoder> decoder;
    int column = 0; // characters in the view's last line
};
