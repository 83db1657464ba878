#pragma once

#include "base/Language.h"
#include "base/UserState.h"

#include <QString>
#include <QStringList>

// The keys under which the window remembers the user's choices between runs
// (in the user's state file; configure.ini only gives the first defaults).
namespace WindowState {
inline const QString kStateModel = QStringLiteral("Window/ChipModel");
inline const QString kStatePort = QStringLiteral("Window/Port");
inline const QString kStatePortTyped = QStringLiteral("Window/PortTyped");
inline const QString kStateBaudRate = QStringLiteral("Window/BaudRate");
inline const QString kStateFirmware = QStringLiteral("Window/FirmwareFile");
inline const QString kStateFirmwareFolder = QStringLiteral("Window/FirmwareFolder");
inline const QString kStateLogFolder = QStringLiteral("Window/LogFolder");
inline const QString kStateDataFolder = QStringLiteral("Window/DataFolder");
// The download page's file goes with its start address and check boxes.
inline const QString kStateStartAddr = QStringLiteral("Window/StartAddr");
inline const QString kStateSkipErase = QStringLiteral("Window/SkipErase");
inline const QString kStateVerify = QStringLiteral("Window/Verify");
inline const QString kStateRun = QStringLiteral("Window/Run");
inline const QString kStateSkipUnchanged = QStringLiteral("Window/SkipUnchanged");
inline const QString kStateOpenTerminal = QStringLiteral("Window/OpenTerminalAfterRun");
inline const QString kStateTerminalBaud = QStringLiteral("Terminal/Baud");
inline const QString kStateTerminalHex = QStringLiteral("Terminal/Hex");
inline const QString kStateTerminalTimestamps = QStringLiteral("Terminal/Timestamps");
inline const QString kStateTerminalSendHex = QStringLiteral("Terminal/SendHex");
inline const QString kStateTerminalLineEnding = QStringLiteral("Terminal/LineEnding");
inline const QString kStateTerminalHistory = QStringLiteral("Terminal/History");
inline const QString kStateReadStart = QStringLiteral("Window/ReadStartAddr");
inline const QString kStateReadSize = QStringLiteral("Window/ReadSize");
inline const QString kStateDataWidth = QStringLiteral("Window/DataWidth");
inline const QString kStateEndian = QStringLiteral("Window/Endian");
inline const QString kStateLanguage = QStringLiteral("Window/Language"); // zh, en, or none: the locale's

// The byte-order box's items, in this order.
const int kLittleEndianItem = 0;
const int kBigEndianItem = 1;
inline const QString kStateBootEntry = QStringLiteral("Window/BootEntry");
inline const QString kStateBootSequence = QStringLiteral("Window/BootSequence");
inline const QString kStateExitSequence = QStringLiteral("Window/ExitSequence");

// A remembered dialog folder while it still exists, else the executable's.
QString dialogFolder(const QString &key);

// The window's language: --lang's value, else the choice made in the window,
// else the locale's.
inline Language windowLanguage(const QStringList &arguments = {})
{
    Language language = systemLanguage();
    parseLanguage(UserState::value(kStateLanguage).toString(), language);
    parseLanguage(languageArgument(arguments), language);
    return language;
}
} // namespace WindowState
