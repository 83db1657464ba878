#pragma once

#include "device/jobs/JobRequests.h"
#include "frontend/MemorySearch.h"

#include <QObject>

class LogPane;
class SerialPortWorkThread;
class QTableWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QPoint;
class QWidget;
struct FlashProgramConfig;

// The memory page: the range to read, the table of what was read (in the
// chosen width and byte order, with its characters), and its cells copied
// or its bytes saved. Within what was read: go to an address, find bytes or
// text, and compare with a firmware file, the differing bytes marked.
class MemoryPage : public QObject {
    Q_OBJECT
public:
    // The page's part of the window's form: the widgets it owns.
    struct Form {
        QLineEdit *leReadMemStartAddr;
        QLineEdit *leReadMemSize;
        QComboBox *cbDataWidth;
        QComboBox *cbEndian;
        QPushButton *btnReadMem;
        QTableWidget *twMemory;
    };

    MemoryPage(const Form &ui, LogPane &log, SerialPortWorkThread &work, QWidget *owner);

    // Reads the fields' range on the connected chip; false, logged, when the
    // fields or the worker refuse. flashSize (0: unknown) bounds a read in flash.
    bool read(quint32 flashSize);

    // configure.ini's defaults; the last run's choices then come over them.
    void fill(const FlashProgramConfig &defaults);
    void restore();
    void remember();

    // The read the fields ask for; false, with the field's reason in the log.
    // With the connected chip's flash size (0: unknown), a read that starts
    // in its flash and runs past its end is refused.
    bool request(ReadRequest &request, quint32 flashSize);
    // A read runs: its inputs wait.
    void setBusy(bool busy);
    // The bytes a read brought, from the address it asked.
    void show(const ReadRequest &request, const QByteArray &bytes);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A read of the page's has ended; a good one is in the table.
    void readEnded(const ReadRequest &request, const JobResult &result);

private:
    void buildTools();
    void goToAddress();
    void findNextMatch();
    void compareWithFile();
    void nextDifferenceAsked();
    // The cell that holds the byte at `offset` of the read, selected and in view.
    void showByte(int offset, int length = 1);
    // The table's cells of the differing bytes, marked; none when `comparison` is empty.
    void markDifferences();
    bool readNumberField(QLineEdit *field, const QString &emptyText, const QString &invalidText, quint32 &value);
    void showMenu(const QPoint &pos);
    void copyCells();
    void saveData();

    Form ui;
    LogPane &log;
    SerialPortWorkThread &work;
    QWidget *owner;
    // The table the key filter watches, held apart from the form: the form
    // goes before its widgets when the window closes, and they still send events.
    QObject *const filteredTable;
    quint32 readAddress = 0; // the last read shown in the table
    QByteArray readBytes;
    int tableWidth = 32;     // the table's cells: bytes per cell times eight
    QLineEdit *gotoField = nullptr;
    QLineEdit *searchField = nullptr;
    QComboBox *searchKind = nullptr;
    QPushButton *nextDiffButton = nullptr;
    QLabel *status = nullptr;
    int lastFound = -1;      // offset of the latest match
    MemoryComparison comparison;
    int lastDifference = -1;
};
