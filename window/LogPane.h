#pragma once

#include <QObject>
#include <QString>

class QTextBrowser;
class QWidget;

// The log pane: green lines for what went well, red for what did not, each
// stamped with the time and also written to the log file. Cleared and saved
// by its two buttons.
class LogPane : public QObject {
    Q_OBJECT
public:
    LogPane(QTextBrowser *pane, QWidget *dialogParent);

    // A text of several lines (a failure with its reason below) gives one pane line each.
    void success(const QString &message);
    void failure(const QString &message);
    // A job's own line: green when it went well, red when not.
    void result(bool ok, const QString &message);
    void clear();
    // Asks for a file and writes the pane's text into it.
    void save();

private:
    void writeLine(const char *colour, const QString &message);

    QTextBrowser *pane;
    QWidget *dialogParent;
};
