/*
 * Turns a chip model's option bytes into a table of controls, and the controls back into the
 * records of a save. A load runs as a job on the worker; its result ends in loaded(), which
 * rebuilds the rows, sets the controls and keeps the records. A save reads the controls through
 * values(), has them compared with the kept records and asks the user before a job is requested.
 * Rows, controls and values are matched by row index alone, so build(), loaded() and values() must
 * all follow the order of optionRows().
 */
#include "window/OptionPage.h"
#include "base/Tr.h"
#include "device/protocol/ChipCatalogue.h"
#include "dialogs/MessageDialog.h"
#include "window/LogPane.h"
#include "window/WheelGuard.h"
#include "threads/SerialPortWorkThread.h"
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QtDebug>

namespace {

const char *controlClass(int kind)
{
    return kind == CheckBoxControl ? "QCheckBox" : kind == ComboBoxControl ? "QComboBox" : "QLineEdit";
}

} // namespace

OptionPage::OptionPage(const Form &ui, LogPane &log, WheelGuard *wheelGuard, SerialPortWorkThread &work, QWidget *owner)
    : QObject(owner), ui(ui), log(log), wheelGuard(wheelGuard), work(work), owner(owner)
{
}

// The model name is captured by value because the result comes after this call has returned. True
// means only that the job was accepted; its outcome follows in loadEnded.
bool OptionPage::load(const QString &model)
{
    const auto ended = [this, model](const JobResult &r) {
        if (r.ok)
            loaded(r.options, model);
        log.result(r.ok, r.message);
        // The buttons come back before the signal goes out, so a slot that starts another job
        // keeps its own setBusy(true).
        setBusy(false);
        emit loadEnded(r);
    };
    QString refusal;
    if (!work.setWorkType(WorkLoadOptionBytes, refusal, this, ended)) {
        log.failure(refusal);
        return false;
    }
    // Disabled only once the job is accepted: after a refusal no result would come to enable the
    // buttons again.
    setBusy(true);
    return true;
}

void OptionPage::save(const QString &model)
{
    // The worker is asked twice: wouldAccept before the user's question, setWorkType after it,
    // since the worker's state can change while the dialog is open.
    const auto mayWrite = [this](QString &refusal) { return work.wouldAccept(WorkWriteOptionBytes, refusal); };
    OptionWriteRequest request;
    if (!saveRequest(model, mayWrite, request))
        return;
    const auto ended = [this](const JobResult &r) {
        log.result(r.ok, r.message);
        // The records written are what the chip holds now.
        if (r.ok)
            saved(r.options);
        setBusy(false);
        emit saveEnded(r);
    };
    QString refusal;
    if (!work.setWorkType(WorkWriteOptionBytes, request, refusal, this, ended)) {
        log.failure(refusal);
        return;
    }
    setBusy(true);
}

void OptionPage::setUp()
{
    ui.twOptionByte->setFocusPolicy(Qt::NoFocus);
    ui.twOptionByte->verticalHeader()->setVisible(false);
    ui.twOptionByte->setColumnCount(3);
    ui.twOptionByte->setHorizontalHeaderLabels({Tr::tr("名称"), Tr::tr("值"), Tr::tr("描述")});
}

// `row` must equal the current row count: the line is inserted at the table's end but filled at
// `row`. build() keeps to this by clearing the table and counting up from 0.
QWidget *OptionPage::addRow(int row, const OptionRow &option)
{
    QTableWidget *table = ui.twOptionByte;
    table->insertRow(table->rowCount());
    auto *cell = new QWidget;
    auto *layout = new QHBoxLayout;
    QWidget *control = nullptr;
    if (option.kind == CheckBoxControl) {
        control = new QCheckBox;
    } else if (option.kind == ComboBoxControl) {
        auto *list = new QComboBox;
        list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        list->addItems(option.items);
        control = list;
    } else {
        control = new QLineEdit;
    }
    layout->addWidget(control);
    layout->setContentsMargins(9, 0, 9, 0);
    layout->setAlignment(Qt::AlignCenter);
    // Installing the layout makes the control a direct child of the cell, which is where
    // cellControl() looks for it.
    cell->setLayout(layout);
    auto *nameItem = new QTableWidgetItem(option.name);
    nameItem->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, 0, nameItem);
    table->setCellWidget(row, 1, cell);
    table->setItem(row, 2, new QTableWidgetItem(option.description));
    return control;
}

// Old cell widgets are taken out and deleted before the rows go, so no control of the former model
// is left. A model the catalogue does not know leaves the table empty.
void OptionPage::build(const QString &modelName)
{
    QTableWidget *table = ui.twOptionByte;
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            if (QWidget *w = table->cellWidget(r, c)) {
                table->removeCellWidget(r, c);
                delete w;
            }
        }
    }
    table->setRowCount(0);
    const ChipModel *model = findChipModel(modelName);
    if (!model)
        return;
    const QList<OptionRow> rows = optionRows(*model);
    for (int r = 0; r < rows.size(); ++r)
        addRow(r, rows[r]);
    wheelGuard->guard(table);
    table->resizeRowsToContents();
}

// The cell's layout is among its children too, hence the isWidgetType() test. The class name must
// match exactly, so a subclass is not found. Callers may pass a null result to qobject_cast, which
// gives null again: the row is then skipped, or read as a default value.
QWidget *OptionPage::cellControl(int row, const char *className)
{
    QWidget *cell = ui.twOptionByte->cellWidget(row, 1);
    if (!cell) {
        qCritical().noquote() << Tr::tr("组件对象为空");
        return nullptr;
    }
    for (QObject *child : cell->children()) {
        if (child->isWidgetType() && qstrcmp(child->metaObject()->className(), className) == 0)
            return static_cast<QWidget *>(child);
    }
    return nullptr;
}

// build() has to come first, as it makes the rows the loop fills. The name and flag set at the end
// are what saveRequest() checks.
void OptionPage::loaded(const OptionWriteRequest &records, const QString &modelName)
{
    loadedOptions = records;
    build(modelName);
    if (const ChipModel *model = findChipModel(modelName)) {
        const QList<OptionRow> rows = optionRows(*model);
        const QList<OptionValue> values = optionValuesFromRecords(*model, loadedOptions.fields, loadedOptions.words);
        for (int r = 0; r < rows.size() && r < values.size(); ++r) {
            QWidget *control = cellControl(r, controlClass(rows[r].kind));
            if (auto *box = qobject_cast<QCheckBox *>(control)) {
                box->setChecked(values[r].checked);
            } else if (auto *list = qobject_cast<QComboBox *>(control)) {
                if (values[r].index < 0 && !values[r].text.isEmpty()) {
                    // A level the model's list does not offer (VM32E500 with 4-7):
                    // shown as an extra item, written back unchanged.
                    list->addItem(values[r].text);
                    list->setCurrentIndex(list->count() - 1);
                } else {
                    // An index of -1 with no text clears the selection rather than showing a level
                    // the chip did not report.
                    list->setCurrentIndex(values[r].index);
                }
            } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
                edit->setText(values[r].text);
            }
        }
    }
    optionTableModel = modelName;
    optionBytesLoaded = true;
}

// The values of the table's controls.
QList<OptionValue> OptionPage::values(const QList<OptionRow> &rows)
{
    QList<OptionValue> values;
    for (int r = 0; r < rows.size(); ++r) {
        OptionValue value;
        QWidget *control = cellControl(r, controlClass(rows[r].kind));
        // An index past the model's own items means the extra item loaded() added. With 4 items it
        // sits at index 4, 4 < 4 fails, and the value goes out as -1, the same mark it came in
        // with.
        if (auto *box = qobject_cast<QCheckBox *>(control))
            value.checked = box->isChecked();
        else if (auto *list = qobject_cast<QComboBox *>(control))
            value.index = list->currentIndex() < rows[r].items.size() ? list->currentIndex() : -1;
        else if (auto *edit = qobject_cast<QLineEdit *>(control))
            value.text = edit->text();
        values << value;
    }
    return values;
}

// `request` is written only after the user has accepted; on every false return it keeps what it
// held.
bool OptionPage::saveRequest(const QString &modelName, const std::function<bool(QString &)> &mayWrite,
                             OptionWriteRequest &request)
{
    const ChipModel *model = findChipModel(modelName);
    if (!model) {
        log.failure(Tr::tr("芯片型号不存在"));
        return false;
    }
    if (!optionBytesLoaded || optionTableModel != modelName) {
        log.failure(Tr::tr("可选字节配置未加载，请先加载配置"));
        return false;
    }
    // Everything that can refuse the save speaks before the question.
    QString refusal;
    if (!mayWrite(refusal)) {
        log.failure(refusal);
        return false;
    }
    // Against the records as loaded: they change only by a load or a save.
    OptionSave save;
    QString error;
    if (!prepareOptionSave(*model, loadedOptions.fields, loadedOptions.words, values(optionRows(*model)), save,
                           error)) {
        log.failure(error);
        return false;
    }
    const QStringList &changes = save.changes;
    auto *dialog =
        new MessageDialog(owner, Tr::tr("提示"), Tr::tr("保存可选字节配置后，会和设备断开连接，是否继续？"));
    // An empty change list does not end the save: the dialog says nothing differs, and the user
    // may still go on.
    dialog->setDetails(changes.isEmpty() ? QStringList{Tr::tr("与芯片中的值相比没有改动")}
                                         : QStringList{Tr::tr("将改动：")} + changes,
                       save.rdpChanged
                           ? Tr::tr("警告：读保护会阻止读取Flash；在此类芯片上，再次降低读保护等级可能会擦除Flash")
                           : QString());
    if (dialog->exec() != QDialog::Accepted)
        return false;
    request = save.records;
    return true;
}

void OptionPage::setBusy(bool busy)
{
    ui.btnObLoad->setEnabled(!busy);
    ui.btnObSave->setEnabled(!busy);
}
