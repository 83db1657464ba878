#pragma once

#include "device/jobs/JobRequests.h"
#include "frontend/OptionRows.h"

#include <QObject>
#include <functional>

class LogPane;
class SerialPortWorkThread;
class QPushButton;
class QTableWidget;
class WheelGuard;
class QWidget;

// The option-byte page: a row a field of the model's option bytes, filled
// from a load, and the save those rows ask for, against the records loaded.
class OptionPage : public QObject {
    Q_OBJECT
public:
    // The page's part of the window's form: the widgets it owns.
    struct Form {
        QTableWidget *twOptionByte;
        QPushButton *btnObLoad;
        QPushButton *btnObSave;
    };

    OptionPage(const Form &ui, LogPane &log, WheelGuard *wheelGuard, SerialPortWorkThread &work, QWidget *owner);

    // Reads the option bytes of the connected chip of `model`; false, logged,
    // when the worker refuses.
    bool load(const QString &model);
    // Writes the rows the user changed, once asked (see saveRequest).
    void save(const QString &model);

    void setUp();
    // A load brought these records from a chip of `model`: its rows show them.
    void loaded(const OptionWriteRequest &records, const QString &model);
    // A save wrote these: they are what the chip holds now.
    void saved(const OptionWriteRequest &records) { loadedOptions = records; }
    // The records a save of `model` writes: only rows loaded for that very
    // model, once `mayWrite` lets it and the user has seen the changes and
    // said yes. False, with the reason in the log, otherwise.
    bool saveRequest(const QString &model, const std::function<bool(QString &)> &mayWrite,
                     OptionWriteRequest &request);
    // A load or save runs: the page's buttons wait.
    void setBusy(bool busy);

signals:
    void loadEnded(const JobResult &result);
    // A good save has reset the chip.
    void saveEnded(const JobResult &result);

private:
    QWidget *addRow(int row, const OptionRow &option);
    void build(const QString &model);
    QWidget *cellControl(int row, const char *className);
    QList<OptionValue> values(const QList<OptionRow> &rows);

    Form ui;
    LogPane &log;
    WheelGuard *wheelGuard;
    SerialPortWorkThread &work;
    QWidget *owner;
    bool optionBytesLoaded = false;
    QString optionTableModel;         // the model whose rows the last successful load built
    OptionWriteRequest loadedOptions; // what that load read, which a save compares against
};
