#pragma once

#include "device/jobs/JobRequests.h"
#include "frontend/OptionRows.h"

#include <QObject>
#include <functional>

namespace Ui {
class VM32ISPClass;
}
class LogPane;
class WheelGuard;
class QWidget;

// The option-byte page: a row a field of the model's option bytes, filled
// from a load, and the save those rows ask for, against the records loaded.
class OptionPage : public QObject {
    Q_OBJECT
public:
    OptionPage(Ui::VM32ISPClass &ui, LogPane &log, WheelGuard *wheelGuard, QWidget *owner);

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

private:
    QWidget *addRow(int row, const OptionRow &option);
    void build(const QString &model);
    QWidget *cellControl(int row, const char *className);
    QList<OptionValue> values(const QList<OptionRow> &rows);

    Ui::VM32ISPClass &ui;
    LogPane &log;
    WheelGuard *wheelGuard;
    QWidget *owner;
    bool optionBytesLoaded = false;
    QString optionTableModel;         // the model whose rows the last successful load built
    OptionWriteRequest loadedOptions; // what that load read, which a save compares against
};
