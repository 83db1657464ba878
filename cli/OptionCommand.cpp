// ob show and ob set: the option bytes as named rows.
#include "cli/Commands.h"
#include "base/Tr.h"
#include "cli/Tool.h"
#include "device/protocol/ChipCatalogue.h"
#include "frontend/OptionRows.h"


int commandOb(const Options &o, const ChipModel &model)
{
    const QStringList &words = o.positional;
    const bool json = o.set.contains("--json");
    if (words.isEmpty() || (words[0] != "show" && words[0] != "set"))
        return usageError(Tr::tr("ob接受show或set"));
    const bool show = words[0] == "show";
    const QList<OptionRow> rows = optionRows(model);
    QList<OptionChange> changes;
    for (const QString &a : words.mid(1)) {
        if (show)
            return usageError(Tr::tr("ob show只接受--json"));
        OptionChange change;
        QString error;
        if (!optionChangeFromText(model, rows, a, change, error))
            return usageError(change.row < 0 ? Tr::tr("%1：不是%2的可选字节项").arg(a, o.chip) : error);
        changes.append(change);
    }
    if (!show && changes.isEmpty())
        return usageError(Tr::tr("ob set需要NAME=VALUE"));

    Tool tool(o, json);
    if (!tool.connect())
        return tool.finish(false);
    if (!tool.job(WorkLoadOptionBytes, {}, false)) {
        tool.disconnect();
        return tool.finish(false);
    }
    OptionByteFields fields = tool.last.options.fields;
    OptionByteWords optionWords = tool.last.options.words;
    QList<OptionValue> values = optionValuesFromRecords(model, fields, optionWords);
    if (show) {
        tool.disconnect();
        // JSON keeps the editor's row order, which QJsonObject would sort away.
        QStringList members;
        for (int i = 0; i < rows.size(); ++i) {
            const QString text = optionValueText(rows[i], values[i]);
            const bool quoted = rows[i].kind == LineEditControl || rows[i].name == "RDP";
            if (json)
                members << QStringLiteral("    \"%1\": %2").arg(rows[i].name, quoted ? QLatin1Char('"') + text + QLatin1Char('"')
                                                                                   : QString::number(text.toInt()));
            else
                out(rows[i].name + QLatin1Char('=') + text);
        }
        if (json)
            out(QStringLiteral("{\n") + members.join(QStringLiteral(",\n")) + QStringLiteral("\n}"));
        return ExitDone;
    }
    OptionSave save;
    QString error;
    if (!prepareOptionChanges(model, fields, optionWords, changes, save, error)) {
        tool.disconnect();
        return tool.refuse(error, QStringLiteral("job_failed"));
    }
    const bool ok = tool.job(WorkWriteOptionBytes, save.records);
    tool.disconnect(); // the chip has reset itself after the write
    return tool.finish(ok);
}
