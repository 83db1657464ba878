#include "base/AppFont.h"
#include "base/Language.h"
#include "base/Logger.h"
#include "base/Processes.h"
#include "base/SingleInstance.h"
#include "base/Tr.h"
#include "chrome/FramelessWidget.h"
#include "window/VM32ISP.h"
#include "window/WindowState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <QtDebug>

#include <libusb.h>

namespace {

const char *const kInstanceId = "{5B1E9A3C-7D42-4C8F-A913-2E6F0B7D4C15}";
const int kHandOverTimeoutMs = 5000;

const char *const kUsage = QT_TRANSLATE_NOOP(
    "Tr",
    "用法：vmisp [--lang zh|en] [FILE]\n"
    "VMISP窗口：识别处于ROM Bootloader中的VM32芯片，烧录固件、读取存储器、编辑可选字节，\n"
    "经串口适配器或USB连接。\n"
    "  FILE            固件文件（.hex、.bin、.elf/.axf、.srec/.s19/.s28/."
    "s37/.mot），\n"
    "                  放到程序编程页\n"
    "  --lang zh|en    窗口语言；默认为窗口中选择的语言，否则随系统区域设置\n"
    "                  （C和POSIX为中文）\n"
    "  -h, --help      本帮助\n"
    "      --version   版本\n"
    "也接受Qt自身的选项（-platform、-style等）。命令行完成同样的任务：vmisp-cli --help。\n");

// --help and --version are answered without a display.
bool answered(int argc, char *argv[], int &status)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool help = arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
    const bool version = arguments.contains(QStringLiteral("--version"));
    const QString lang = languageArgument(arguments);
    Language unused;
    const bool badLanguage = !lang.isNull() && !parseLanguage(lang, unused);
    if (!help && !version && !badLanguage)
        return false;
    QCoreApplication app(argc, argv);
    useParentConsole();
    installTranslations(WindowState::windowLanguage(app.arguments()));
    if (version) {
        std::printf("vmisp %s\n", VMISP_VERSION);
        status = 0;
    } else {
        writeText(help ? stdout : stderr, Tr::tr(kUsage));
        status = help ? 0 : 2;
    }
    return true;
}

// The firmware file named on the command line (the desktop entry's %f).
QString firmwareArgument(const QStringList &arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--lang"))
            ++i;
        else if (!arguments[i].startsWith(QLatin1Char('-')))
            return arguments[i];
    }
    return QString();
}

// Until the window system is up, Qt's words for a display that is not there
// (a plugin list, then an abort) give way to one line saying what to do.
void startupMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        writeLine(stderr, QStringLiteral("no display: use vmisp-cli, or set DISPLAY"));
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (context.category && QByteArray(context.category).startsWith("qt.qpa"))
        return;
    writeLine(stderr, text);
}

} // namespace

int main(int argc, char *argv[])
{
    int status = 0;
    if (answered(argc, argv, status))
        return status;
    libusb_init(nullptr);
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    qInstallMessageHandler(startupMessages);
    auto *app = new QApplication(argc, argv);
    qInstallMessageHandler(nullptr);
    installTranslations(WindowState::windowLanguage(app->arguments()));
    // The desktop entry's name: a Wayland compositor finds the icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("vmisp"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Resource/vmisp.png")));
    const QString instanceId = QString::fromLatin1(kInstanceId);
    auto *instance = new SingleInstance(instanceId);

    qInstallMessageHandler(qtMessageHandler);
    initLogger();

    if (instance->isRunning()) {
        qInfo().noquote() << Tr::tr("已有实例运行");
        // A file (a double-click in the file manager) goes to the running window.
        QString message = instanceId;
        const QString firmware = firmwareArgument(app->arguments());
        if (!firmware.isEmpty()) {
            message += QLatin1Char('\n') + QFileInfo(firmware).absoluteFilePath();
            letRunningInstanceComeForward();
        }
        if (!instance->sendMessage(message, kHandOverTimeoutMs)) {
            // A lock nobody answers for: say so rather than vanish without a word.
            const QString text = Tr::tr("单实例锁已被占用，但没有实例应答；若没有VMISP在运行，请删除锁文件：%1")
                                     .arg(instance->lockPath());
            qCritical().noquote() << text;
            writeLine(stderr, text);
        }
        dropLoggers();
        delete instance;
        delete app;
        return 0;
    }

    qInfo().noquote() << Tr::tr("-------------------程序运行开始-------------------");
    applyApplicationFont();

    // A later start without a file is only told apart: the running window is
    // neither raised nor activated. One with a file hands it over: the window
    // takes it as a drop, and comes forward to show what it did with it.
    FramelessWidget *window = nullptr;
    try {
        window = new FramelessWidget;
        auto *mainWindow = new VM32ISP;
        window->setContent(mainWindow, [mainWindow] { return mainWindow->confirmClose(); },
                           [mainWindow] { mainWindow->windowDestroyedFromOutside(); });
        const QString firmware = firmwareArgument(app->arguments());
        if (!firmware.isEmpty())
            mainWindow->openFirmwareFile(firmware);
        QObject::connect(instance, &SingleInstance::messageReceived, mainWindow, [=](const QString &message) {
            const int end = message.indexOf(QLatin1Char('\n'));
            if (end < 0 || message.left(end) != instanceId)
                return;
            mainWindow->openFirmwareFromOtherStart(message.mid(end + 1));
            if (window->isMinimized())
                window->showNormal();
            window->raise();
            window->activateWindow();
        });
    } catch (const std::exception &error) {
        // The main window cannot exist without its worker objects.
        qCritical("%s", error.what());
        delete window;
        qInfo().noquote() << Tr::tr("-------------------程序运行结束-------------------");
        dropLoggers();
        libusb_exit(nullptr);
        delete instance;
        delete app;
        return 1;
    }
    window->show();
    app->exec();

    qInfo().noquote() << Tr::tr("-------------------程序运行结束-------------------");
    dropLoggers();
    libusb_exit(nullptr);
    delete window;
    delete instance;
    delete app;
    return 0;
}
