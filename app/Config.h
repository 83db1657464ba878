#pragma once

#include <QString>
#include <QStringList>

// Readers of configure.ini, the file beside the executable. Each reader opens the
// file afresh, so an edit takes effect at the next read of its group. The tool
// never writes the file; a missing file or key is never an error.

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
