#pragma once

#include "device/jobs/JobRequests.h"

#include <QObject>

namespace Ui {
class VM32ISPClass;
}
class LogPane;
class QLineEdit;
class QPoint;
class QWidget;
struct FlashProgramConfig;

// The memory page: the range to read, the table of what was read (in the
// chosen width and byte order), and its cells copied or its bytes saved.
class MemoryPage : public QObject {
    Q_OBJECT
public:
    MemoryPage(Ui::VM32ISPClass &ui, LogPane &log, QWidget *owner);

    // configure.ini's defaults; the last run's choices then come over them.
    void fill(const FlashProgramConfig &defaults);
    void restore();
    void remember();

    // The read the fields ask for; false, with the field's reason in the log.
    bool request(ReadRequest &request);
    // A read runs: its inputs wait.
    void setBusy(bool busy);
    // The bytes a read brought, from the address it asked.
    void show(const ReadRequest &request, const QByteArray &bytes);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool readNumberField(QLineEdit *field, const QString &emptyText, const QString &invalidText, quint32 &value);
    void showMenu(const QPoint &pos);
    void copyCells();
    void saveData();

    Ui::VM32ISPClass &ui;
    LogPane &log;
    QWidget *owner;
    quint32 readAddress = 0; // the last read shown in the table
    QByteArray readBytes;
};
