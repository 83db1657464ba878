#pragma once

#include <QString>
#include <QtGlobal>

// The rotating log file behind Qt's message functions. Nothing writes the file
// directly: qDebug/qInfo/qCritical reach it through qtMessageHandler.

inline constexpr const char *kLoggerName = "vmprogrammer_logger_name";
inline constexpr const char *kLogFileName = "./vmisp.log";
inline constexpr std::size_t kLogMaxFileSize = 5242880;
inline constexpr std::size_t kLogRotatedFiles = 3;

void initLogger();
void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);
// Releases the logger and closes the file; later messages go nowhere.
void dropLoggers();

// Where initLogger put the file: empty when no file could be created.
QString logFilePath();
