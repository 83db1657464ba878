#pragma once

#include <QString>
#include <QStringList>

// Readers of configure.ini. Each reader opens the file afresh, so an edit takes
// effect at the next read of its group. The tool never writes the file; a
// missing file or key is never an error.

struct SerialConfig {
    QStringList stopBitList;
    QStringList dataBitList;
    QStringList parityList;
    QStringList baudRateList;
};

struct AppProgramConfig {
    bool skipFlashErase = false;
    bool programVerify = false;
    bool programRun = false;
    QString startAddrText;
};

struct FlashProgramConfig {
    QString readStartAddrText;
    QString readSizeText;
    int dataWidth = 0;
    bool bigEndian = true;
};

struct WindowConfig {
    int width = -1;
    int height = -1;
};

// Where configure.ini is looked for, first match wins: beside the executable
// (a checkout, a portable copy), then $XDG_CONFIG_HOME/vmisp (~/.config/vmisp),
// then vmisp/ in each of $XDG_CONFIG_DIRS (/etc/xdg and the installed system
// default when unset).
QStringList configSearchPaths();
// The first of those that exists; the one beside the executable when none does.
QString configFilePath();

void loadChipTypeConfig(QStringList &names);
bool loadSerialConfig(SerialConfig &config);
bool loadAppProgramConfig(AppProgramConfig &config);
bool loadFlashProgramConfig(FlashProgramConfig &config);
bool loadObProgramConfig(bool &autoGetObInfo);
bool loadDevListenConfig(int &periodMs);
bool loadWindowConfig(WindowConfig &config);
// Log/Level as written; the logger decides what it means.
QString loadLogLevelConfig();
