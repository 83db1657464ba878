#include "base/Logger.h"

#include "base/Config.h"
#include "base/UserState.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#include <string>
#include <type_traits>

namespace {

const char *const kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%05l] %v";

QString g_logFilePath;

// spdlog's own kind of file name: wide where it was built so (Windows), else
// the bytes the file system takes.
template <typename Name> Name fileNameAs(const QString &path)
{
    if constexpr (std::is_same_v<Name, std::wstring>)
        return QDir::toNativeSeparators(path).toStdWString();
    else
        return QFile::encodeName(path).toStdString();
}

std::shared_ptr<spdlog::logger> createFileLogger(const QString &path)
{
    try {
        auto logger = spdlog::rotating_logger_mt(kLoggerName, fileNameAs<spdlog::filename_t>(path),
                                                 kLogMaxFileSize, kLogRotatedFiles, false);
        g_logFilePath = path;
        return logger;
    } catch (const spdlog::spdlog_ex &) {
        return nullptr;
    }
}

// Started from a desktop menu the working directory is the home folder,
// where a log file is clutter nobody looks for; it may also not be writable
// (a read-only install, a removed folder). The per-user state folder takes
// the log then, and after that the program runs without a file log rather
// than not at all.
std::shared_ptr<spdlog::logger> createLogger()
{
    g_logFilePath.clear();
    const bool inHome = QDir::current().canonicalPath() == QDir::home().canonicalPath();
    if (!inHome) {
        if (auto logger = createFileLogger(QString::fromLatin1(kLogFileName)))
            return logger;
    }
    const QString stateDir = userStateDirectory();
    if (QDir().mkpath(stateDir)) {
        if (auto logger = createFileLogger(stateDir + QLatin1String("/vmisp.log")))
            return logger;
    }
    return spdlog::create<spdlog::sinks::null_sink_mt>(kLoggerName);
}

} // namespace

void initLogger()
{
    // A second call (tests) replaces the logger instead of failing on the name.
    spdlog::drop(kLoggerName);
    auto logger = createLogger();
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        kPattern, spdlog::pattern_time_type::local, std::string("\r\n")));
    const bool debug = loadLogLevelConfig().compare(QLatin1String("DEBUG"), Qt::CaseInsensitive) == 0;
    logger->set_level(debug ? spdlog::level::debug : spdlog::level::info);
    logger->flush_on(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

void dropLoggers()
{
    spdlog::drop_all();
}

QString logFilePath()
{
    return g_logFilePath;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Streamed string values arrive quoted; the two ends are stripped independently.
    static const QRegularExpression leadingQuote(QStringLiteral("^\""));
    static const QRegularExpression trailingQuote(QStringLiteral("\"$"));
    QString message = text;
    message.replace(leadingQuote, QString());
    message.replace(trailingQuote, QString());

    spdlog::level::level_enum level;
    switch (type) {
    case QtDebugMsg:
        level = spdlog::level::debug;
        break;
    case QtInfoMsg:
        level = spdlog::level::info;
        break;
    case QtCriticalMsg:
        level = spdlog::level::err;
        break;
    default:
        return; // warnings and fatal messages are not written
    }

    spdlog::logger *logger = spdlog::default_logger_raw();
    if (!logger)
        return; // after drop_all at shutdown
    logger->log(spdlog::source_loc{context.file, context.line, context.function}, level, "{}",
                message.toStdString());
}
