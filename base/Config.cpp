/*
 * Reads configure.ini group by group into the callers' variables. Each loader builds its own
 * ConfigFile, which finds the path and opens it as an INI file, then passes the raw values through
 * textOf, listOf, boolOf or intOf. Values that do not pass a check are reported with qWarning and
 * loading goes on. Nothing is cached between calls.
 */
#include "base/Config.h"
#include "base/SystemFolders.h"
#include "base/Tr.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QVariant>
#include <QtDebug>

namespace {

// A value that holds a comma reads as a list; scalar keys want the text as written.
QString textOf(const QVariant &value)
{
    // QSettings splits an unquoted value at its commas, so a,b arrives as a list and is joined
    // again here.
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// A missing key and an empty value both give an empty list, and a single text gives a list of one,
// so callers can loop without telling these cases apart.
QStringList listOf(const QVariant &value)
{
    if (!value.isValid())
        return {};
    if (value.type() == QVariant::StringList)
        return value.toStringList();
    const QString text = value.toString();
    return text.isEmpty() ? QStringList() : QStringList{text};
}

// The file stays the user's: what it holds that cannot be meant is said in
// the log, one line a value, and the rest is used.
void reportDropped(const char *key, const QString &value)
{
    qWarning().noquote() << Tr::tr("configure.ini：%1的值“%2”无效，已忽略").arg(QLatin1String(key), value);
}

void reportReadAs(const char *key, const QString &value, const QString &readAs)
{
    qWarning().noquote() << Tr::tr("configure.ini：%1的值“%2”无法识别，按%3读取").arg(QLatin1String(key), value, readAs);
}

// The items of a list key that pass the check, empty ones never.
QStringList checkedList(const char *key, const QVariant &value, const QRegularExpression &valid)
{
    // The trimmed text is checked and kept, while the report shows the item as it came. File order
    // and duplicates stay.
    QStringList kept;
    for (const QString &item : listOf(value)) {
        const QString text = item.trimmed();
        if (!text.isEmpty() && valid.match(text).hasMatch())
            kept << text;
        else
            reportDropped(key, item);
    }
    return kept;
}

// Any text but the empty one, "0" and "false" reads as true (so "no" does
// too); a text that is none of the usual four is said in the log.
bool boolOf(const QVariant &value, const char *key)
{
    const QString text = textOf(value);
    const bool result = !(text.isEmpty() || text == QLatin1String("0")
                          || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    // For example, "no" gives true and is reported, "FALSE" gives false quietly, and a missing key
    // gives false quietly.
    if (!text.isEmpty() && text != QLatin1String("1") && text.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0
        && result)
        reportReadAs(key, text, QStringLiteral("true"));
    return result;
}

// Base 10 is fixed, so "0x10" does not parse and "010" is ten. Text that does not parse gives 0;
// pass `ok` to tell that from a written 0.
int intOf(const QVariant &value, bool *ok)
{
    return textOf(value).toInt(ok, 10);
}

// Every reader goes through one settings object opened the same way.
class ConfigFile {
public:
    ConfigFile() : settings(configFilePath(), QSettings::IniFormat)
    {
        // Qt 5 takes INI text as Latin-1 unless told otherwise, which would garble anything
        // outside ASCII. The codec has to be set before the first value is read.
        settings.setIniCodec("UTF-8");
    }
    QVariant value(const char *key) const { return settings.value(QLatin1String(key)); }

private:
    QSettings settings;
};

} // namespace

QStringList configSearchPaths()
{
    const QString name = QStringLiteral("/configure.ini");
    // The order of this list is the precedence: configFilePath stops at the first hit.
    QStringList paths{QCoreApplication::applicationDirPath() + name};
    for (const QString &folder : configFoldersAfterProgram())
        paths << folder + name;
    return paths;
}

QString configFilePath()
{
    const QStringList paths = configSearchPaths();
    for (const QString &path : paths) {
        if (QFileInfo(path).isFile())
            return path;
    }
    // The list is never empty, as the path beside the executable is put in unconditionally. With
    // no file there, QSettings finds no keys and every reader sees them as missing.
    return paths.first();
}

void loadChipTypeConfig(QStringList &names)
{
    ConfigFile file;
    names.clear();
    for (const QString &name : listOf(file.value("ChipType/NameList"))) {
        // Names are compared and stored exactly as read, so letter case and outer spaces count.
        // The first of two equal names is kept and the later one reported.
        if (name.trimmed().isEmpty() || names.contains(name))
            reportDropped("ChipType/NameList", name);
        else
            names << name;
    }
}

bool loadSerialConfig(SerialConfig &config)
{
    ConfigFile file;
    // The parentheses make both anchors cover every alternative: without them "15" would pass as a
    // stop bit through its leading 1. Case is ignored, so "even" passes too and is kept in the
    // user's spelling.
    const auto exactly = [](const char *pattern) {
        return QRegularExpression(QStringLiteral("^(%1)$").arg(QLatin1String(pattern)),
                                  QRegularExpression::CaseInsensitiveOption);
    };
    config.stopBitList = checkedList("Serial/StopBit", file.value("Serial/StopBit"), exactly("1|1\\.5|2"));
    config.dataBitList = checkedList("Serial/DataBit", file.value("Serial/DataBit"), exactly("5|6|7|8"));
    config.parityList = checkedList("Serial/Parity", file.value("Serial/Parity"), exactly("None|Even|Odd|Mark|Space"));
    // A rate from 1 to 99,999,999 bit/s, in decimal.
    config.baudRateList = checkedList("Serial/Baudrate", file.value("Serial/Baudrate"), exactly("[1-9][0-9]{0,7}"));
    // The result does not tell whether anything was found: a missing or wholly rejected key shows
    // as an empty list.
    return true;
}

bool loadAppProgramConfig(AppProgramConfig &config)
{
    ConfigFile file;
    config.skipFlashErase = boolOf(file.value("AppProgram/SkipFlashErase"), "AppProgram/SkipFlashErase");
    config.programVerify = boolOf(file.value("AppProgram/ProgramVerify"), "AppProgram/ProgramVerify");
    config.programRun = boolOf(file.value("AppProgram/ProgramRun"), "AppProgram/ProgramRun");
    // Handed on as text, with no check that it is an address.
    config.startAddrText = textOf(file.value("AppProgram/StartAddr"));
    return true;
}

bool loadFlashProgramConfig(FlashProgramConfig &config)
{
    ConfigFile file;
    config.readStartAddrText = textOf(file.value("FlashProgram/StartAddr"));
    config.readSizeText = textOf(file.value("FlashProgram/DataSize"));
    // A missing key and a text that is no number both leave 0 here.
    config.dataWidth = intOf(file.value("FlashProgram/DataWidth"), nullptr);
    const QString width = textOf(file.value("FlashProgram/DataWidth"));
    // This only reports. dataWidth keeps the parsed number, so "12" leaves 12 and the caller must
    // cope with widths other than 8, 16 and 32.
    if (!width.isEmpty() && config.dataWidth != 8 && config.dataWidth != 16 && config.dataWidth != 32)
        reportReadAs("FlashProgram/DataWidth", width, QStringLiteral("32"));
    const QString endian = textOf(file.value("FlashProgram/Endian"));
    // Only "little", in any letter case, turns big endian off; a missing key means big without a
    // report.
    config.bigEndian = endian.compare(QLatin1String("little"), Qt::CaseInsensitive) != 0;
    if (!endian.isEmpty() && config.bigEndian && endian.compare(QLatin1String("big"), Qt::CaseInsensitive) != 0)
        reportReadAs("FlashProgram/Endian", endian, QStringLiteral("big"));
    return true;
}

bool loadObProgramConfig(bool &autoGetObInfo)
{
    ConfigFile file;
    autoGetObInfo = boolOf(file.value("ObProgram/AutoGetObInfo"), "ObProgram/AutoGetObInfo");
    return true;
}

bool loadDevListenConfig(int &periodMs)
{
    ConfigFile file;
    bool ok = false;
    periodMs = intOf(file.value("DevListen/Timeout"), &ok);
    // A missing key and an unreadable text both return false with periodMs at 0, but only the text
    // is reported.
    if (!ok && !textOf(file.value("DevListen/Timeout")).isEmpty())
        reportReadAs("DevListen/Timeout", textOf(file.value("DevListen/Timeout")), QStringLiteral("1000"));
    return ok;
}

bool loadWindowConfig(WindowConfig &config)
{
    ConfigFile file;
    // A size of no pixels or fewer cannot be meant: as if not there.
    const auto size = [&file](const char *key, int &into) {
        // `into` is written only for an accepted value, so the caller's default survives a missing
        // or bad one. "0" parses, but is then turned into a failure.
        bool ok = false;
        const int value = intOf(file.value(key), &ok);
        if (!textOf(file.value(key)).isEmpty() && (!ok || value <= 0)) {
            reportDropped(key, textOf(file.value(key)));
            ok = false;
        }
        if (ok)
            into = value;
        return ok;
    };
    // A width that is missing or bad stops the check, so the height is neither read nor reported.
    // When only the height fails, config.width is already set: use the pair only on true.
    return size("Window/Width", config.width) && size("Window/Height", config.height);
}

QString loadLogLevelConfig()
{
    ConfigFile file;
    return textOf(file.value("Log/Level"));
}
