/*
 * Finds configure.ini and turns its groups into typed values. Each loader builds its own
 * ConfigFile, which resolves the path through configFilePath and opens it with QSettings, then
 * passes the raw variants through textOf, listOf, boolOf or intOf. These converters absorb the
 * difference between a missing key, a single value and a comma-separated list, so the loaders need
 * no parsing of their own.
 */
#include "base/Config.h"
#include "base/SystemFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace {

// A value that holds a comma reads as a list; scalar keys want the text as written.
QString textOf(const QVariant &value)
{
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// QSettings yields a list only where the value holds commas, so a lone 9600 arrives as a string
// and becomes a list of one. A missing key and an empty value both give an empty list.
QStringList listOf(const QVariant &value)
{
    if (!value.isValid())
        return {};
    if (value.type() == QVariant::StringList)
        return value.toStringList();
    const QString text = value.toString();
    return text.isEmpty() ? QStringList() : QStringList{text};
}

bool boolOf(const QVariant &value)
{
    const QString text = textOf(value);
    // Whatever is not empty, 0 or false counts as true, so "off" reads as true too; a missing key
    // is false.
    return !(text.isEmpty() || text == QLatin1String("0")
             || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

int intOf(const QVariant &value, bool *ok)
{
    // Base 10 rejects text such as 0x10. A failed conversion gives 0, and `ok` may be null when
    // the caller accepts that 0.
    return textOf(value).toInt(ok, 10);
}

// Every reader goes through one settings object opened the same way.
class ConfigFile {
public:
    ConfigFile() : settings(configFilePath(), QSettings::IniFormat)
    {
        // Must come before the first value is read; by default QSettings decodes INI bytes as
        // Latin-1, which garbles Chinese text.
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
    // The list is never empty, because the executable's folder always goes in first.
    return paths.first();
}

void loadChipTypeConfig(QStringList &names)
{
    ConfigFile file;
    names = listOf(file.value("ChipType/NameList"));
}

bool loadSerialConfig(SerialConfig &config)
{
    ConfigFile file;
    config.stopBitList = listOf(file.value("Serial/StopBit"));
    config.dataBitList = listOf(file.value("Serial/DataBit"));
    config.parityList = listOf(file.value("Serial/Parity"));
    config.baudRateList = listOf(file.value("Serial/Baudrate"));
    return true;
}

bool loadAppProgramConfig(AppProgramConfig &config)
{
    ConfigFile file;
    config.skipFlashErase = boolOf(file.value("AppProgram/SkipFlashErase"));
    config.programVerify = boolOf(file.value("AppProgram/ProgramVerify"));
    config.programRun = boolOf(file.value("AppProgram/ProgramRun"));
    config.startAddrText = textOf(file.value("AppProgram/StartAddr"));
    return true;
}

bool loadFlashProgramConfig(FlashProgramConfig &config)
{
    ConfigFile file;
    config.readStartAddrText = textOf(file.value("FlashProgram/StartAddr"));
    config.readSizeText = textOf(file.value("FlashProgram/DataSize"));
    config.dataWidth = intOf(file.value("FlashProgram/DataWidth"), nullptr);
    // Only "little", in any letter case, selects little endian; a missing or different value means
    // big endian.
    config.bigEndian = textOf(file.value("FlashProgram/Endian"))
                           .compare(QLatin1String("little"), Qt::CaseInsensitive) != 0;
    return true;
}

bool loadObProgramConfig(bool &autoGetObInfo)
{
    ConfigFile file;
    autoGetObInfo = boolOf(file.value("ObProgram/AutoGetObInfo"));
    return true;
}

bool loadDevListenConfig(int &periodMs)
{
    ConfigFile file;
    bool ok = false;
    // A missing or non-numeric value sets periodMs to 0 and returns false, so a default the caller
    // put there does not survive.
    periodMs = intOf(file.value("DevListen/Timeout"), &ok);
    return ok;
}

bool loadWindowConfig(WindowConfig &config)
{
    ConfigFile file;
    bool ok = false;
    const int width = intOf(file.value("Window/Width"), &ok);
    if (!ok)
        return false;
    config.width = width;
    const int height = intOf(file.value("Window/Height"), &ok);
    if (!ok)
        return false;
    config.height = height;
    return true;
}

QString loadLogLevelConfig()
{
    ConfigFile file;
    return textOf(file.value("Log/Level"));
}
