#pragma once

#include "device/jobs/JobRequests.h"
#include "device/jobs/OptionBytes.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ChipModel;

// The option-byte editor's table as plain data: which rows a model has, the
// value each row shows for a record, and the record a set of row values makes.

enum ControlKind { CheckBoxControl = 1, ComboBoxControl = 2, LineEditControl = 3 };

struct OptionRow {
    QString name;
    ControlKind kind;
    QStringList items;    // drop-down lists
    QString description;  // lines joined by line feeds
};

// What a row's control holds.
struct OptionValue {
    bool checked = false; // check box
    int index = -1;       // drop-down list; -1 for no selection
    QString text;         // text field; for a list without a selection, the value it cannot show
};

QList<OptionRow> optionRows(const ChipModel &model);

// The values the editor shows for the model's record.
QList<OptionValue> optionValuesFromRecords(const ChipModel &model, const OptionByteFields &fields,
                                           const OptionByteWords &words);

// The record a save stores. `fields` and `words` come in as last loaded (a
// BOR_LEV list left without a selection keeps the loaded level) and go out as
// the editor composes them. False with the conversion message.
bool optionRecordsFromValues(const ChipModel &model, const QList<OptionValue> &values,
                             OptionByteFields &fields, OptionByteWords &words, QString &error);

// Text form of a row's value, as `ob show` prints it, and back.
QString optionValueText(const OptionRow &row, const OptionValue &value);
// The editor keeps the low five bits of the SDK fields; the command line
// refuses a value that would lose any instead.
bool optionValueFits(const ChipModel &model, const OptionRow &row, const OptionValue &value, QString &error);
bool optionValueFromText(const ChipModel &model, const OptionRow &row, const QString &text,
                         OptionValue &value, QString &error);

// Sets what a row's control holds to what `change` holds for that kind of control.
void setOptionValue(const OptionRow &row, OptionValue &value, const OptionValue &change);

// What a save writes and what it changes against the values loaded.
struct OptionSave {
    OptionWriteRequest records;
    QStringList changes; // as optionChanges gives them
    bool rdpChanged = false;
};
// From the records as loaded and the values wanted: the records to write,
// and the changes as the chip will hold them (so "0x0a" over "0x0A" is none).
// False with the conversion message.
bool prepareOptionSave(const ChipModel &model, const OptionByteFields &loadedFields, const OptionByteWords &loadedWords,
                       const QList<OptionValue> &wanted, OptionSave &save, QString &error);

// One change as `ob set` takes it, "NAME=VALUE": the row it names and the
// value it asks for. False when it names no row (`row` -1, no reason) or
// its value does not fit the row (with the reason).
struct OptionChange {
    int row = -1;
    OptionValue value;
};
bool optionChangeFromText(const ChipModel &model, const QList<OptionRow> &rows, const QString &item,
                          OptionChange &change, QString &error);
// What a save writes for these changes over the records as loaded, every
// other row as loaded. False with the conversion message.
bool prepareOptionChanges(const ChipModel &model, const OptionByteFields &loadedFields,
                          const OptionByteWords &loadedWords, const QList<OptionChange> &changes, OptionSave &save,
                          QString &error);

// What a save will change, row by row: "NAME：old → new", in row order.
// rdpChanged tells whether the read protection is among them.
QStringList optionChanges(const QList<OptionRow> &rows, const QList<OptionValue> &before,
                          const QList<OptionValue> &after, bool &rdpChanged);
