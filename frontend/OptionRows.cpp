/*
 * Describes the option-byte table of a chip model and converts between the chip's records, the
 * values its rows hold, and text. Rows and values are matched by position alone, so the functions
 * that build the rows, fill the values and read them back must keep one order. A save runs from
 * row values to new records, which are then read back into values to list what really changes.
 * Changes given as "NAME=VALUE" are first parsed against the rows, then laid over the loaded
 * values and take the same path.
 */
#include "frontend/OptionRows.h"
#include "base/Tr.h"

#include "device/protocol/ChipCatalogue.h"
#include "frontend/NumberParsing.h"

#include <cctype>

namespace {

// These two follow the order of the RDP list: item 0 is 0xAA and item 1 is 0xBB. Reordering the
// list without changing both conversions would swap the protection levels.
const quint32 kRdpLevel0 = 0xAA;
const quint32 kRdpLevel1 = 0xBB;

// The texts arrive as untranslated literals, only marked by QT_TRANSLATE_NOOP, and are translated
// here at each call, so rows must be built again to show another language.
QString lines(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << Tr::tr(t);
    return out.join(QLatin1Char('\n'));
}

QString flagDescription(const QString &name)
{
    if (name == QLatin1String("nBOOT1"))
        return lines({QT_TRANSLATE_NOOP("Tr", "BOOT0=0，nBOOT1=0/1：Main Flash启动"), QT_TRANSLATE_NOOP("Tr", "BOOT0=1，nBOOT1=0：SRAM启动"),
                      QT_TRANSLATE_NOOP("Tr", "BOOT0=1，nBOOT1=1：System Memory启动")});
    if (name == QLatin1String("NRST_MODE"))
        return lines({QT_TRANSLATE_NOOP("Tr", "未选中：GPIO功能"), QT_TRANSLATE_NOOP("Tr", "选中：仅复位输入")});
    if (name == QLatin1String("WWDG_SW"))
        return lines({QT_TRANSLATE_NOOP("Tr", "未选中：硬件WWDG"), QT_TRANSLATE_NOOP("Tr", "选中：软件WWDG")});
    // Every name not matched above ends here, so a flag with another name needs its own case.
    return lines({QT_TRANSLATE_NOOP("Tr", "未选中：硬件IWDG"), QT_TRANSLATE_NOOP("Tr", "选中：软件IWDG")});
}

QString borDescription(int levels)
{
    // Only a count of exactly 4 selects the short table, whose thresholds differ from the first
    // four of the long one; any other count gets the eight-level texts.
    if (levels == 4)
        return lines({QT_TRANSLATE_NOOP("Tr", "0：BOR上升阈值为2.0V，下降阈值为1.9V"), QT_TRANSLATE_NOOP("Tr", "1：BOR上升阈值为2.4V，下降阈值为2.3V"),
                      QT_TRANSLATE_NOOP("Tr", "2：BOR上升阈值为3.6V，下降阈值为3.5V"), QT_TRANSLATE_NOOP("Tr", "3：BOR上升阈值为4.0V，下降阈值为3.9V")});
    return lines({QT_TRANSLATE_NOOP("Tr", "0：BOR上升阈值为1.8V，下降阈值为1.7V"), QT_TRANSLATE_NOOP("Tr", "1：BOR上升阈值为2.0V，下降阈值为1.9V"),
                  QT_TRANSLATE_NOOP("Tr", "2：BOR上升阈值为2.2V，下降阈值为2.1V"), QT_TRANSLATE_NOOP("Tr", "3：BOR上升阈值为2.4V，下降阈值为2.3V"),
                  QT_TRANSLATE_NOOP("Tr", "4：BOR上升阈值为2.6V，下降阈值为2.5V"), QT_TRANSLATE_NOOP("Tr", "5：BOR上升阈值为2.8V，下降阈值为2.7V"),
                  QT_TRANSLATE_NOOP("Tr", "6：BOR上升阈值为3.0V，下降阈值为2.9V"), QT_TRANSLATE_NOOP("Tr", "7：BOR上升阈值为3.2V，下降阈值为3.1V")});
}

// The flags the model offers, in table order (user word bit 15 first).
QList<int> editedFlags(const ChipModel &model)
{
    QList<int> flags;
    // The numbers collected are positions in the model's flag table, not row numbers. With flags 0
    // and 2 offered, row 1 stands for flag 2, so callers index `flags` with the number and the
    // values with the row.
    for (int i = 0; i < 4; ++i) {
        if (optionFlagEdited(model, i))
            flags << i;
    }
    return flags;
}

QString sdkText(quint32 value)
{
    // The value is cut to the SDK field's bits and padded to two digits, so equal fields always
    // give equal text: 0xA gives "0x0A". Only the digits are put in upper case, the "x" stays
    // small.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(value & kOptionSdkMask, 2, 16, QLatin1Char('0')).toUpper();
}

// Fields models read the SDK fields as hexadecimal (with or without 0x);
// word models as typed numbers (hexadecimal only after 0x).
bool sdkValue(const ChipModel &model, const QString &text, quint32 &value)
{
    // The same text can mean two numbers: "10" is ten for a word model and sixteen for a fields
    // model.
    if (model.optionRecord == OptionRecordKind::Words)
        return parseNumber(text, value);
    QString digits = text;
    if (digits.startsWith(QLatin1String("0x")) || digits.startsWith(QLatin1String("0X")))
        digits.remove(0, 2);
    if (digits.isEmpty())
        return false;
    for (QChar c : digits) {
        if (!isxdigit(c.unicode()) || c.unicode() > 127)
            return false;
    }
    bool ok = false;
    // `ok` turns false when the digits do not fit 32 bits, as with "100000000".
    value = digits.toUInt(&ok, 16);
    return ok;
}

} // namespace

// The order is the offered flags, BOR_LEV, BOR_EN, RDP, SDK_START, SDK_END, then the WRP rows.
// optionValuesFromRecords and optionRecordsFromValues walk the same order without looking at
// names, so a row added here must be added in both, and in the count the latter checks.
QList<OptionRow> optionRows(const ChipModel &model)
{
    QList<OptionRow> rows;
    for (int i : editedFlags(model)) {
        const QString name = QString::fromLatin1(model.optionFlags[i]);
        rows << OptionRow{name, CheckBoxControl, {}, flagDescription(name)};
    }
    QStringList levels;
    // The items run from "0" upwards, so an item's index is the level itself and needs no table to
    // convert it.
    for (int level = 0; level < model.borLevels; ++level)
        levels << QString::number(level);
    rows << OptionRow{QStringLiteral("BOR_LEV"), ComboBoxControl, levels, borDescription(model.borLevels)};
    rows << OptionRow{QStringLiteral("BOR_EN"), CheckBoxControl, {}, lines({QT_TRANSLATE_NOOP("Tr", "未选中：不使能"), QT_TRANSLATE_NOOP("Tr", "选中：使能")})};
    rows << OptionRow{QStringLiteral("RDP"), ComboBoxControl, {QStringLiteral("0xAA"), QStringLiteral("0xBB")},
                      lines({QT_TRANSLATE_NOOP("Tr", "0xAA：Level0，读保护无效"), QT_TRANSLATE_NOOP("Tr", "0xBB：Level1，读保护有效")})};
    rows << OptionRow{QStringLiteral("SDK_START"), LineEditControl, {}, lines({QT_TRANSLATE_NOOP("Tr", "SDK区起始地址")})};
    rows << OptionRow{QStringLiteral("SDK_END"), LineEditControl, {}, lines({QT_TRANSLATE_NOOP("Tr", "SDK区结束地址")})};
    for (int i = 0; i < model.wrpEdited; ++i)
        rows << OptionRow{QStringLiteral("WRP%1").arg(i), CheckBoxControl, {},
                          lines({QT_TRANSLATE_NOOP("Tr", "未选中：有写保护，不允许进行program和erase"), QT_TRANSLATE_NOOP("Tr", "选中：无写保护")})};
    return rows;
}

QList<OptionValue> optionValuesFromRecords(const ChipModel &model, const OptionByteFields &fields,
                                           const OptionByteWords &words)
{
    const OptionValues v = optionValuesOf(model, fields, words);
    QList<OptionValue> values;
    for (int i : editedFlags(model))
        values << OptionValue{v.flags[size_t(i)], -1, {}};
    const int level = int(v.borLevel & 0x7);
    // A level the list does not offer (VM32E500 with 4-7) has no item; its text
    // still says what the chip holds, and a save keeps it.
    values << OptionValue{false, level < model.borLevels ? level : -1,
                          level < model.borLevels ? QString() : QString::number(level)};
    values << OptionValue{v.borEnabled, -1, {}};
    // Every value other than 0xAA is shown as the second item, not only 0xBB.
    values << OptionValue{false, (v.rdp & 0xFF) == kRdpLevel0 ? 0 : 1, {}};
    values << OptionValue{false, -1, sdkText(v.sdkStart)};
    values << OptionValue{false, -1, sdkText(v.sdkEnd)};
    // Bit i belongs to WRP i, and a set bit means the box is checked, which the row's text
    // explains as not write-protected.
    for (int i = 0; i < model.wrpEdited; ++i)
        values << OptionValue{bool(v.wrp & (1u << i)), -1, {}};
    return values;
}

bool optionRecordsFromValues(const ChipModel &model, const QList<OptionValue> &values,
                             OptionByteFields &fields, OptionByteWords &words, QString &error)
{
    const QList<int> flags = editedFlags(model);
    // The 5 stands for BOR_LEV, BOR_EN, RDP, SDK_START and SDK_END. A list of another length
    // belongs to another model or row order; it is refused with `error` left as it was.
    if (values.size() != flags.size() + 5 + model.wrpEdited)
        return false;
    // These start from the defaults of OptionValues, not from the loaded record, so a flag or WRP
    // bit without a row goes to storeOptionValues with its default.
    OptionValues v;
    int row = 0;
    for (int i : flags)
        v.flags[size_t(i)] = values[row++].checked;
    const int levelIndex = values[row++].index;
    // A level the list cannot show stays what it was.
    v.borLevel = levelIndex >= 0 ? quint32(levelIndex) : optionValuesOf(model, fields, words).borLevel;
    v.borEnabled = values[row++].checked;
    // Any index but 0 gives 0xBB, including -1 for no selection.
    v.rdp = values[row++].index == 0 ? kRdpLevel0 : kRdpLevel1;
    if (!sdkValue(model, values[row++].text, v.sdkStart)) {
        error = Tr::tr("可选字节保存失败：SDK起始地址值转换失败");
        return false;
    }
    if (!sdkValue(model, values[row++].text, v.sdkEnd)) {
        error = Tr::tr("可选字节保存失败：SDK结束地址值转换失败");
        return false;
    }
    for (int i = 0; i < model.wrpEdited; ++i) {
        if (values[row++].checked)
            v.wrp |= 1u << i;
    }
    // The records are written only after both SDK texts have converted, so a failure leaves
    // `fields` and `words` as they came in.
    storeOptionValues(model, v, fields, words);
    return true;
}

QString optionValueText(const OptionRow &row, const OptionValue &value)
{
    switch (row.kind) {
    case CheckBoxControl:
        return value.checked ? QStringLiteral("1") : QStringLiteral("0");
    case ComboBoxControl:
        // Without a valid index the text stands in: level 5 on a four-level model has index -1 and
        // text "5", and is shown as "5".
        return value.index >= 0 && value.index < row.items.size() ? row.items[value.index] : value.text;
    case LineEditControl:
        return value.text;
    }
    return {};
}

bool optionValueFromText(const ChipModel &model, const OptionRow &row, const QString &text,
                         OptionValue &value, QString &error)
{
    switch (row.kind) {
    case CheckBoxControl:
        if (text != QLatin1String("0") && text != QLatin1String("1")) {
            error = Tr::tr("%1只能是0或1").arg(row.name);
            return false;
        }
        value.checked = text == QLatin1String("1");
        return true;
    case ComboBoxControl:
        for (int i = 0; i < row.items.size(); ++i) {
            // Case is ignored, so "0xaa" selects "0xAA", but the text must otherwise match an item
            // in full: "AA" does not.
            if (row.items[i].compare(text, Qt::CaseInsensitive) == 0) {
                value.index = i;
                return true;
            }
        }
        error = Tr::tr("%1只能是%2之一").arg(row.name, row.items.join(QStringLiteral(", ")));
        return false;
    case LineEditControl: {
        // The number serves only as a check. The text is kept as typed and converted again by
        // optionRecordsFromValues, under the same model's rules.
        quint32 number = 0;
        if (!sdkValue(model, text, number)) {
            error = Tr::tr("%1：%2不是该型号编辑器接受的数字").arg(row.name, text);
            return false;
        }

        value.text = text;
        return true;
    }
    }
    return false;
}

bool optionValueFits(const ChipModel &model, const OptionRow &row, const OptionValue &value, QString &error)
{
    quint32 number = 0;
    // A text that does not convert also passes here, because reporting that is left to the
    // conversion. Only a readable number above the mask is refused: 0x1F fits, 0x20 does not.
    if (row.kind != LineEditControl || !sdkValue(model, value.text, number) || number <= kOptionSdkMask)
        return true;
    error = Tr::tr("%1：%2超出了5位字段的范围（0到0x1F）").arg(row.name, value.text);
    return false;
}

namespace {

QString shownValue(const OptionRow &row, const OptionValue &value)
{
    if (row.kind == CheckBoxControl)
        return value.checked ? Tr::tr("选中") : Tr::tr("未选中");
    return optionValueText(row, value);
}

} // namespace

QStringList optionChanges(const QList<OptionRow> &rows, const QList<OptionValue> &before,
                          const QList<OptionValue> &after, bool &rdpChanged)
{
    QStringList lines;
    rdpChanged = false;
    // Stops at the shortest of the three lists, so a row without both values is left out.
    for (int r = 0; r < rows.size() && r < before.size() && r < after.size(); ++r) {
        const QString from = shownValue(rows[r], before[r]);
        const QString to = shownValue(rows[r], after[r]);
        // The comparison is on the shown text, so two values that look the same to the user count
        // as unchanged.
        if (from == to)
            continue;
        lines << Tr::tr("%1：%2 → %3").arg(rows[r].name, from, to);
        if (rows[r].name == QLatin1String("RDP"))
            rdpChanged = true;
    }
    return lines;
}

// Only the field that belongs to the control changes. A list's old text may stay behind, which
// does no harm as optionValueText prefers a valid index.
void setOptionValue(const OptionRow &row, OptionValue &value, const OptionValue &change)
{
    switch (row.kind) {
    case CheckBoxControl:
        value.checked = change.checked;
        break;
    case ComboBoxControl:
        value.index = change.index;
        break;
    case LineEditControl:
        value.text = change.text;
        break;
    }
}

bool prepareOptionSave(const ChipModel &model, const OptionByteFields &loadedFields, const OptionByteWords &loadedWords,
                       const QList<OptionValue> &wanted, OptionSave &save, QString &error)
{
    // The conversion works on copies: it needs the loaded records as input and overwrites them,
    // while the loaded ones are needed again below for the comparison.
    OptionByteFields fields = loadedFields;
    OptionByteWords words = loadedWords;
    if (!optionRecordsFromValues(model, wanted, fields, words, error))
        return false;
    save.records = {fields, words};
    // The new values are read back from the composed records instead of taken from `wanted`, so
    // the list shows what remains after masking and formatting.
    save.changes = optionChanges(optionRows(model), optionValuesFromRecords(model, loadedFields, loadedWords),
                                 optionValuesFromRecords(model, fields, words), save.rdpChanged);
    return true;
}

bool optionChangeFromText(const ChipModel &model, const QList<OptionRow> &rows, const QString &item,
                          OptionChange &change, QString &error)
{
    change = OptionChange();
    // The name is what stands before the first "=", compared with case. Everything after it is the
    // value, further "=" signs included.
    const QString name = item.section(QLatin1Char('='), 0, 0);
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].name == name)
            change.row = i;
    }
    // Without an "=" the whole item is taken as the name, so a bare "RDP" would have found its
    // row; this turns it back into no row.
    if (!item.contains(QLatin1Char('=')))
        change.row = -1;
    if (change.row < 0)
        return false;
    const OptionRow &row = rows[change.row];
    // The range check runs only on a value that was accepted, so `error` holds the reason of the
    // first check that failed.
    return optionValueFromText(model, row, item.section(QLatin1Char('='), 1), change.value, error)
           && optionValueFits(model, row, change.value, error);
}

bool prepareOptionChanges(const ChipModel &model, const OptionByteFields &loadedFields,
                          const OptionByteWords &loadedWords, const QList<OptionChange> &changes, OptionSave &save,
                          QString &error)
{
    const QList<OptionRow> rows = optionRows(model);
    QList<OptionValue> values = optionValuesFromRecords(model, loadedFields, loadedWords);
    // `change.row` is used as an index unchecked, so pass only changes that optionChangeFromText
    // accepted for this model. When two name the same row, the later one wins.
    for (const OptionChange &change : changes)
        setOptionValue(rows[change.row], values[change.row], change.value);
    return prepareOptionSave(model, loadedFields, loadedWords, values, save, error);
}
