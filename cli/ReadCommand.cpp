// read: a memory range as a table, raw bytes or Intel HEX.
#include "cli/Commands.h"
#include "base/FileErrors.h"
#include "base/Processes.h"
#include "base/Tr.h"
#include "cli/Tool.h"
#include "device/protocol/ChipCatalogue.h"
#include "frontend/MemoryTable.h"
#include "frontend/NumberParsing.h"
#include "image/ImageFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <cstdio>

int commandRead(const Options &o)
{
    const QStringList &positional = o.positional;
    const QMap<QString, QString> &set = o.set;
    if (positional.size() != 2)
        return usageError(Tr::tr("read需要ADDRESS和SIZE"));
    quint32 address = 0, size = 0;
    if (!parseNumber(positional[0], address))
        return numberError("ADDRESS", positional[0]);
    if (!parseNumber(positional[1], size))
        return numberError("SIZE", positional[1]);
    if (size == 0)
        return usageError(Tr::tr("SIZE为0：没有要读取的数据"));
    const QString width = set.value("--width", "32");
    if (width != "8" && width != "16" && width != "32")
        return usageError(Tr::tr("--width接受8、16或32"));
    const QString endian = set.value("--endian", "little");
    if (endian != "little" && endian != "big")
        return usageError(Tr::tr("--endian接受little或big"));
    const QString output = set.value("--output");
    const bool toStdout = output == QLatin1String("-");
    const ImageFormat saved = savedFormatOfName(output);
    if (!output.isEmpty() && !toStdout && saved == ImageFormat::BySuffix)
        return usageError(Tr::tr("--output：文件名须以%1结尾，或为-表示把原始字节输出到标准输出")
                              .arg(savedSuffixesText()));
    const bool json = set.contains("--json");
    if (json && toStdout)
        return usageError(Tr::tr("--json和--output -都要使用标准输出"));
    if (!output.isEmpty() && !toStdout) {
        if (QFileInfo(output).isDir())
            return usageError(Tr::tr("--output：%1是文件夹；请给出其中的文件名").arg(output));
        const QFileInfo folder(QFileInfo(output).absolutePath());
        if (!folder.isDir() || !folder.isWritable())
            return usageError(Tr::tr("--output：无法写入%1").arg(folder.filePath()));
    }

    Tool tool(o, json);
    QJsonObject fields{{"address", QStringLiteral("0x%1").arg(address, 8, 16, QLatin1Char('0'))}, {"bytes", qint64(size)}};
    if (!output.isEmpty())
        fields.insert("output", output);
    if (!tool.connect())
        return tool.finish(false, fields);
    const bool ok = tool.job(WorkReadMemory, ReadRequest{address, size}, false);
    tool.disconnect();
    if (!ok)
        return tool.finish(false, fields);
    if (output.isEmpty() && json) {
        fields.insert("data", QString::fromLatin1(tool.last.data.toHex()));
        tool.result = Tr::tr("读取%1字节").arg(size);
        return tool.finish(true, fields);
    }
    if (output.isEmpty()) {
        const MemoryTable table = layoutMemoryTable(tool.last.data, address,
                                                    width.toInt(), endian == "little");
        out(table.headers.join(QLatin1Char('\t')));
        for (const QStringList &row : table.rows)
            out(row.join(QLatin1Char('\t')));
        return ExitDone;
    }
    const QByteArray &bytes = tool.last.data;
    if (toStdout) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return ExitDone;
    }
    QFile file(output);
    const bool replaced = file.exists();
    const QByteArray content = encodeImage(saved, bytes, address);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()
        || !file.flush())
        return tool.refuse(Tr::tr("无法写入%1：%2").arg(output, fileWriteError(file.fileName(), file.errorString())),
                           QStringLiteral("job_failed"), fields);
    tool.result = Tr::tr("读取%1字节").arg(size);
    // As cp, an existing file is written over; what was written is said.
    if (!json)
        writeLine(stderr, (replaced ? Tr::tr("已覆盖%1：%2字节") : Tr::tr("已写入%1：%2字节")).arg(output).arg(bytes.size()));
    return tool.finish(true, fields);
}
