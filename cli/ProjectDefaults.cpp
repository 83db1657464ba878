// Settings that follow the project: the environment and a vmisp.ini, under
// whatever the command line says.
#include "cli/ProjectDefaults.h"

#include "base/Processes.h"
#include "base/FileOwners.h"
#include "base/Tr.h"
#include "cli/CommandTable.h"
#include "device/protocol/ChipCatalogue.h"
#include "frontend/BootEntry.h"

#include <QDir>
#include <QFile>
#include <QTextCodec>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>

namespace {

const char kFileName[] = "vmisp.ini";

// Who this process is, as the file system counts owners: the owner of a
// file it has just made. -2 where owners are not known (Windows).
uint currentOwner()
{
    // Worked out once, on the first call, and kept. If the temporary file cannot be made the
    // result is -2, which no owner reaching the comparison below can equal, so then only root's
    // files pass.
    static const uint owner = [] {
        QTemporaryFile probe;
        return probe.open() ? QFileInfo(probe.fileName()).ownerId() : uint(-2);
    }();
    return owner;
}

// Owned by this user or root, and written by no one else. Where the system
// keeps no owners of this kind (Windows: -2), its permission bits say
// nothing either, and the file is taken.
bool trustedOwner(uint owner)
{
    return owner == uint(-2) || owner == currentOwner() || owner == 0;
}

bool trusted(const QFileInfo &info)
{
    const uint owner = info.ownerId();
    if (owner == uint(-2))
        return true;
    if (!trustedOwner(owner))
        return false;
    if (info.permissions() & QFileDevice::WriteOther)
        return false;
    // A link is the project's file only if it is ours too, in a folder no one
    // else can put it in: its relative firmware is read from that folder.
    if (info.isSymLink())
        return trustedOwner(linkOwnerId(info.absoluteFilePath())) && !othersMayReplaceIn(info.absolutePath());
    return true;
}

// The largest project file read; anything longer is no settings file.
const qint64 kMaxFileBytes = 1 << 20;

// Text a person wrote: UTF-8 without NUL or other control bytes but tab,
// line feed and carriage return (a UTF-8 byte order mark is allowed).
bool isText(const QByteArray &bytes)
{
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), int(bytes.size()), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return false;
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const uchar u = uchar(c);
        return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7F;
    });
}

// Leaves `on` alone when the word is not one of the eight, so the caller can tell a bad value from
// "false".
bool parseFlag(const QString &text, bool &on)
{
    const QString t = text.toLower();
    if (t == "true" || t == "yes" || t == "on" || t == "1")
        on = true;
    else if (t == "false" || t == "no" || t == "off" || t == "0")
        on = false;
    else
        return false;
    return true;
}

bool parseBaud(const QString &text, int &baud)
{
    bool ok = false;
    // Base 10 is fixed, so "0x1C200" is refused. `baud` is written only on success and otherwise
    // keeps its earlier rate.
    const int value = text.toInt(&ok, 10);
    if (!ok || value <= 0)
        return false;
    baud = value;
    return true;
}

// One setting as the three sources give it, the first that has it winning.
struct Setting {
    QString value;
    // An empty source is what marks a setting as unset, so a Setting with a value must also be
    // given a source.
    QString source; // as -v names it
    bool fromCommandLine = false;
    bool isSet() const { return !source.isEmpty(); }
};

void say(const Options &o, const QString &name, const Setting &s)
{
    if (o.verbose && s.isSet())
        writeLine(stderr, Tr::tr("设置%1=%2（来自%3）").arg(name, s.value, s.source));
}

} // namespace

const QStringList &projectFileKeys()
{
    static const QStringList keys{"port", "chip", "baud", "boot", "boot-seq", "exit-seq",
                                  "verify", "skip-unchanged", "firmware", "db"};
    return keys;
}

bool ProjectFile::find(const QString &folder, ProjectFile &file, QString &error, QString &skipped)
{
    file = ProjectFile();
    QDir dir(folder);
    for (;;) {
        const QFileInfo info(dir.filePath(QLatin1String(kFileName)));
        if (info.isFile()) {
            if (!trusted(info)) {
                // Looked past, as a file left by someone else in /tmp should be.
                skipped = info.absoluteFilePath();
            } else {
                QFile f(info.absoluteFilePath());
                if (!f.open(QIODevice::ReadOnly)) {
                    error = Tr::tr("无法读取%1").arg(info.absoluteFilePath());
                    return false;
                }
                file.path = info.absoluteFilePath();
                const QByteArray bytes = f.read(kMaxFileBytes + 1);
                if (bytes.size() > kMaxFileBytes) {
                    error = Tr::tr("%1超过1 MiB，不是设置文件").arg(file.path);
                    return false;
                }
                if (!isText(bytes)) {
                    error = Tr::tr("%1不是文本文件（含有NUL或其他控制字节，或不是UTF-8）").arg(file.path);
                    return false;
                }
                return file.parse(bytes, error);
            }
        }
        if (!dir.cdUp())
            return true;
    }
}

bool ProjectFile::parse(const QByteArray &text, QString &error)
{
    // Blank and comment lines are split off like the rest, so the reported numbers agree with an
    // editor's. Trimming each line also drops the carriage return of a Windows line ending.
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const int number = i + 1;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (line.compare(QLatin1String("[vmisp]"), Qt::CaseInsensitive) != 0) {
                error = Tr::tr("%1第%2行：只有[vmisp]一节").arg(path).arg(number);
                return false;
            }
            continue;
        }
        // Only the first "=" divides: "boot-seq = a=b" gives the key boot-seq and the value a=b. A
        // "#" after the value belongs to the value, since comments are recognised only at the
        // start of a line.
        const int equals = line.indexOf(QLatin1Char('='));
        const QString key = line.left(equals).trimmed().toLower();
        // Without "=" the index is -1 and left() returns the whole line, so this case is tested by
        // itself and the message quotes the line.
        if (equals < 0 || !projectFileKeys().contains(key)) {
            error = Tr::tr("%1第%2行：未知的设置%3（可用：%4）")
                        .arg(path).arg(number).arg(equals < 0 ? line : key, projectFileKeys().join(QStringLiteral(", ")));
            return false;
        }
        // A repeated key is an error rather than the later one winning. Keys are lower-cased
        // first, so Port and port collide.
        if (values.contains(key)) {
            error = Tr::tr("%1第%2行：%3已在第%4行设置").arg(path).arg(number).arg(key).arg(values[key].line);
            return false;
        }
        values.insert(key, Value{line.mid(equals + 1).trimmed(), number});
    }
    return true;
}

QString ProjectFile::sourceOf(const QString &key) const
{
    return QStringLiteral("%1:%2").arg(path).arg(values.value(key).line);
}

int applyProjectDefaults(Options &o, const CliCommand &command)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ProjectFile file;
    QString error, skipped;
    if (!ProjectFile::find(QDir::currentPath(), file, error, skipped))
        return usageError(error);
    if (!skipped.isEmpty())
        writeLine(stderr, QStringLiteral("vmisp-cli: ")
                              + Tr::tr("%1属于其他用户或任何人都可写入，已忽略").arg(skipped));
    if (o.verbose && !file.path.isEmpty())
        writeLine(stderr, Tr::tr("项目设置：%1").arg(file.path));
    // The command line, then the variable, then the file.
    const auto pick = [&](bool given, const QString &typed, const QString &variable, const QString &key) {
        if (given)
            return Setting{typed, Tr::tr("命令行"), true};
        if (!env.value(variable).isEmpty())
            return Setting{env.value(variable), variable};
        if (file.values.contains(key))
            return Setting{file.values[key].text, file.sourceOf(key)};
        return Setting();
    };

    // The line's database, and for db nothing of a chip's: the command line,
    // then VMISP_DB, then the file (a file's path relative to the file's
    // folder). A write uses it only for a lot (--lot).
    const bool dbCommand = QLatin1String(command.name) == QLatin1String("db");
    if (dbCommand || (QLatin1String(command.name) == QLatin1String("write") && o.set.contains("--lot"))) {
        Setting db = pick(o.set.contains("--db"), o.set.value("--db"), QStringLiteral("VMISP_DB"), QStringLiteral("db"));
        if (db.isSet() && !db.fromCommandLine) {
            QString value = db.value;
            const bool sqlite = !value.startsWith(QLatin1String("postgres"));
            const QString prefix = value.startsWith(QLatin1String("sqlite:")) ? QStringLiteral("sqlite:") : QString();
            const QString path = value.mid(prefix.size());
            if (sqlite && db.source == file.sourceOf("db") && QDir::isRelativePath(path))
                value = prefix + QDir::cleanPath(QFileInfo(file.path).absoluteDir().filePath(path));
            o.set.insert("--db", value);
            db.value = value;
        }
        say(o, QStringLiteral("db"), db);
        if (dbCommand)
            return ExitDone;
    }
    // The port: one from a source, never one guessed from the ports there are.
    if (!o.usb && !o.portsMatching) {
        const Setting port = pick(!o.ports.isEmpty(), o.port, QStringLiteral("VMISP_PORT"), QStringLiteral("port"));
        if (port.isSet() && !port.fromCommandLine) {
            o.port = port.value;
            o.ports = QStringList{port.value};
        }
        say(o, QStringLiteral("port"), port);
    }
    if (command.needsChip) {
        Setting chip = pick(!o.chip.isEmpty(), o.chip, QStringLiteral("VMISP_CHIP"), QStringLiteral("chip"));
        if (chip.isSet() && !chip.fromCommandLine) {
            o.chip = cataloguedModelName(chip.value);
            if (!findChipModel(o.chip))
                return usageError(Tr::tr("%1：未知的芯片型号%2（%3）")
                                      .arg(chip.source, chip.value, chipModelList(QStringLiteral(", "))));
            chip.value = o.chip;
        }
        say(o, QStringLiteral("chip"), chip);
    }
    Setting baud = pick(o.baudGiven, QString::number(o.baud), QStringLiteral("VMISP_BAUD"), QStringLiteral("baud"));
    if (baud.isSet() && !baud.fromCommandLine && !parseBaud(baud.value, o.baud))
        return usageError(Tr::tr("%1：波特率%2不是正的十进制数").arg(baud.source, baud.value));
    baud.value = QString::number(o.baud);
    say(o, QStringLiteral("baud"), baud);

    // The boot entry: a wiring's name, or the sequences themselves.
    if (!o.usb && o.bootSequence.isEmpty() && o.exitSequence.isEmpty()) {
        if (file.values.contains("boot") && (file.values.contains("boot-seq") || file.values.contains("exit-seq")))
            return usageError(Tr::tr("%1：boot与boot-seq、exit-seq只能选一种").arg(file.sourceOf("boot")));
        if (file.values.contains("boot")) {
            const QString key = file.values["boot"].text;
            if (key == QLatin1String(kBootEntryCustom) || !bootEntrySequences(key, {}, {}, o.bootSequence, o.exitSequence, error)) {
                QStringList names;
                for (const BootEntryPreset &preset : bootEntryPresets()) {
                    if (preset.key != QLatin1String(kBootEntryCustom))
                        names << QLatin1String(preset.key);
                }
                return usageError(Tr::tr("%1：未知的启动方式%2（可用：%3；或用boot-seq和exit-seq）")
                                      .arg(file.sourceOf("boot"), key, names.join(QStringLiteral(", "))));
            }
            say(o, QStringLiteral("boot"), Setting{key, file.sourceOf("boot")});
        }
        for (const char *key : {"boot-seq", "exit-seq"}) {
            if (!file.values.contains(key))
                continue;
            LineSequence &sequence = QLatin1String(key) == QLatin1String("boot-seq") ? o.bootSequence : o.exitSequence;
            if (!parseLineSequence(file.values[key].text, sequence, error))
                return usageError(file.sourceOf(key) + QStringLiteral(": ") + error);
            say(o, QLatin1String(key), Setting{file.values[key].text, file.sourceOf(key)});
        }
    }

    // The project's firmware and how it is written, for write and verify.
    const QString name = QLatin1String(command.name);

    if (name != QLatin1String("write") && name != QLatin1String("verify"))
        return ExitDone;
    if (o.positional.isEmpty() && file.values.contains("firmware")) {
        const QDir folder = QFileInfo(file.path).absoluteDir();
        for (const QString &part : file.values["firmware"].text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString trimmed = part.trimmed();
            // Relative to the project, wherever below it the tool was started.
            o.positional << (QDir::isAbsolutePath(trimmed) ? trimmed : QDir::cleanPath(folder.filePath(trimmed)));
        }
        say(o, QStringLiteral("firmware"), Setting{o.positional.join(QStringLiteral(", ")), file.sourceOf("firmware")});
    }
    if (name != QLatin1String("write"))
        return ExitDone;
    for (const char *key : {"verify", "skip-unchanged"}) {
        const QString option = QStringLiteral("--") + QLatin1String(key);
        const QString off = QStringLiteral("--no-") + QLatin1String(key);
        if (o.set.contains(option) && o.set.contains(off))
            return usageError(Tr::tr("%1与%2不能同时使用").arg(option, off));
        // --no-verify: this one run without what the file turns on.
        if (o.set.contains(off)) {
            if (file.values.contains(key))
                say(o, QLatin1String(key), Setting{QStringLiteral("false"), Tr::tr("命令行")});
            continue;
        }
        if (o.set.contains(option) || !file.values.contains(key))
            continue;
        bool on = false;
        if (!parseFlag(file.values[key].text, on))
            return usageError(Tr::tr("%1：%2取true或false").arg(file.sourceOf(key), QLatin1String(key)));
        if (on) {
            o.set.insert(option, QString());
            say(o, QLatin1String(key), Setting{QStringLiteral("true"), file.sourceOf(key)});
        }
    }
    return ExitDone;
}
