// ports, info, erase and go.
#include "cli/Commands.h"
#include "cli/Monitor.h"
#include "base/Processes.h"
#include "base/Tr.h"
#include "cli/Tool.h"
#include "cli/PortList.h"
#include "device/protocol/ChipCatalogue.h"
#include "frontend/NumberParsing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

// Needs no chip and opens no connection: it prints what listPorts returns and exits with 0, even
// when the list is empty. A positional argument is refused before the listing starts.
int commandPorts(const Options &o)
{
    const QMap<QString, QString> &set = o.set;
    if (!o.positional.isEmpty())
        return usageError(Tr::tr("ports只接受--json"));
    const QList<PortEntry> ports = listPorts(true);
    if (!set.contains("--json"))
        writeText(stdout, portsText(ports));
    else
        writeUtf8(stdout, portsJson(ports));
    return ExitDone;
}

// Connects and reports what the connection learned; no job is run. The identity fields are read
// only after connect() succeeds, while the model is the one named in the options, not something
// read from the chip.
int commandInfo(const Options &o)
{
    const QMap<QString, QString> &set = o.set;
    if (!o.positional.isEmpty())
        return usageError(Tr::tr("info只接受--json"));
    Tool tool(o, set.contains("--json"));
    if (!tool.connect())
        return tool.finish(false);
    const ChipIdentity &c = tool.identity;
    const QJsonObject json{{"model", o.chip},
                           {"chipId", "0x" + c.deviceId},
                           {"bootloaderVersion", c.bootloaderVersion},
                           {"flashSize", c.flashSizeText},
                           {"flashSizeBytes", c.flashSize},
                           {"core", c.coreName}};
    // Tested before --json, so a run with both hands its object to finish() and skips the two
    // printed forms below.
    if (o.resultLines) {
        tool.disconnect();
        return tool.finish(true, json);
    }
    if (set.contains("--json")) {
        writeUtf8(stdout, QJsonDocument(json).toJson(QJsonDocument::Indented));
    } else {
        out(Tr::tr("芯片型号\t%1").arg(o.chip));
        out(Tr::tr("芯片ID\t0x%1").arg(c.deviceId));
        out(Tr::tr("Bootloader版本\t%1").arg(c.bootloaderVersion));
        out(Tr::tr("Flash大小\t%1").arg(c.flashSizeText));
        out(QStringLiteral("CPU\t%1").arg(c.coreName));
    }
    tool.disconnect();
    return ExitDone;
}

// The range is checked twice: before connecting, against the largest flash of the model, so that a
// bad command line ends as a usage error with nothing sent; and after connecting, against the
// flash of the chip itself.
int commandErase(const Options &o, const ChipModel &model)
{
    const quint32 flash = largestFlashSize(model);
    const QStringList &positional = o.positional;
    const QMap<QString, QString> &set = o.set;
    const bool all = set.contains("--all");
    quint32 address = 0, size = 0;
    if (all && !positional.isEmpty())
        return usageError(Tr::tr("erase接受--all，或ADDRESS和SIZE，不能同时给出"));
    if (!all) {
        if (positional.size() != 2)
            return usageError(Tr::tr("erase接受--all，或ADDRESS和SIZE"));
        if (!parseNumber(positional[0], address))
            return numberError("ADDRESS", positional[0]);
        if (!parseNumber(positional[1], size))
            return numberError("SIZE", positional[1]);
        // Pages are erased whole: a range that is not made of pages would take
        // bytes with it that the user did not name.
        if (!pagesOfRange(address, size).whole)
            return usageError(Tr::tr("erase按整页擦除：ADDRESS和SIZE须为0x%1的非零倍数").arg(kFlashPageSize, 0, 16));
        // The sum is taken in 64 bits: in 32 bits, 0xFFFFF000 + 0x2000 would wrap to 0x1000 and
        // pass as a low end address. A range that ends exactly at the end of the flash is
        // accepted.
        if (address < kFlashBase || quint64(address) + size > quint64(kFlashBase) + flash)
            return usageError(Tr::tr("0x%1 + 0x%2不在Flash内（0x%3起，%5最多%4 KB）")
                                  .arg(address, 8, 16, QLatin1Char('0')).arg(size, 0, 16)
                                  .arg(kFlashBase, 8, 16, QLatin1Char('0')).arg(flash / 1024).arg(QLatin1String(model.name)));
    }
    Tool tool(o, set.contains("--json"));
    if (!tool.connect())
        return tool.finish(false);
    // This chip's flash may be smaller than the model's largest.
    if (!all && quint64(address) + size > quint64(kFlashBase) + quint64(tool.identity.flashSize)) {
        // The link is open by now, so it is closed before the refusal is reported.
        tool.disconnect();
        return tool.refuse(Tr::tr("0x%1 + 0x%2超出了这颗芯片的Flash（%3）")
                               .arg(address, 8, 16, QLatin1Char('0'))
                               .arg(size, 0, 16)
                               .arg(tool.identity.flashSizeText),
                           QStringLiteral("out_of_range"));
    }
    // With --all, address and size are still 0 and the flag alone says what to erase.
    const bool ok = tool.job(WorkEraseFlash, EraseRequest{all, address, size});
    tool.disconnect();
    return tool.finish(ok);
}

// The address and the monitor options are checked before connecting, so a mistake in them never
// starts a program.
int commandGo(const Options &o)
{
    const QStringList &positional = o.positional;
    const QMap<QString, QString> &set = o.set;
    if (positional.size() != 1)
        return usageError(Tr::tr("go只接受一个ADDRESS"));
    quint32 address = 0;
    if (!parseNumber(positional[0], address))
        return numberError("ADDRESS", positional[0]);
    const bool monitoring = set.contains("--monitor");
    MonitorSettings monitor;
    // ExitDone is 0, so a non-zero status is an error code and is returned at once.
    if (const int status = monitoring ? monitorSettings(o, monitor) : monitorOptionWithout(o))
        return status;
    Tool tool(o, set.contains("--json"));
    if (!tool.connect())
        return tool.finish(false);
    GoRequest go;
    go.address = address;
    const bool ok = tool.job(WorkRunProgram, go);
    // When a monitor follows a successful start, the link stays open for it; in the other cases it
    // is closed before the result is reported.
    if (!ok || !monitoring)
        tool.disconnect();
    const int status = tool.finish(ok);
    if (!ok || !monitoring || status != ExitDone)
        return status;
    // The monitor works on the session obtained from tool, so tool must outlive this call.
    return runMonitor(tool.cliSession(), o, monitor, true);
}

int commandMonitor(const Options &o)
{
    if (const int status = checkPort(o))
        return status;
    MonitorSettings m;
    if (const int status = monitorSettings(o, m))
        return status;
    // Created only after both checks, because constructing a session already starts its worker
    // thread.
    CliSession session;
    return runMonitor(session, o, m, false);
}
