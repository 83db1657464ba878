#include "app/AppFont.h"
#include "app/Logger.h"
#include "app/SingleInstance.h"
#include "chrome/FramelessWidget.h"
#include "window/VM32ISP.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <exception>
#include <QtDebug>

#include <libusb.h>

namespace {

const char *const kInstanceId = "{5B1E9A3C-7D42-4C8F-A913-2E6F0B7D4C15}";
const int kHandOverTimeoutMs = 5000;

} // namespace

int main(int argc, char *argv[])
{
    libusb_init(nullptr);
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "1");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    auto *app = new QApplication(argc, argv);
    // The desktop entry's name: a Wayland compositor finds the icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("vmisp"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Resource/vmisp.png")));
    const QString instanceId = QString::fromLatin1(kInstanceId);
    auto *instance = new SingleInstance(instanceId);

    qInstallMessageHandler(qtMessageHandler);
    initLogger();

    if (instance->isRunning()) {
        qInfo("已有实例运行");
        if (!instance->sendMessage(instanceId, kHandOverTimeoutMs)) {
            // A lock nobody answers for: say so rather than vanish without a word.
            const QString text = QStringLiteral("单实例锁已被占用，但没有实例应答；若没有VMISP在运行，请删除锁文件：%1")
                                     .arg(instance->lockPath());
            qCritical().noquote() << text;
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        }
        dropLoggers();
        delete instance;
        delete app;
        return 0;
    }

    qInfo() << "-------------------程序运行开始-------------------";
    applyApplicationFont();

    // Messages from a later instance are accepted and deliberately left unanswered:
    // the running window is neither raised nor activated.
    FramelessWidget *window = nullptr;
    try {
        window = new FramelessWidget;
        auto *mainWindow = new VM32ISP;
        window->setContent(mainWindow, [mainWindow] { return mainWindow->confirmClose(); });
    } catch (const std::exception &error) {
        // The main window cannot exist without its worker objects.
        qCritical("%s", error.what());
        delete window;
        qInfo("-------------------程序运行结束-------------------");
        dropLoggers();
        libusb_exit(nullptr);
        delete instance;
        delete app;
        return 1;
    }
    window->show();
    app->exec();

    qInfo("-------------------程序运行结束-------------------");
    dropLoggers();
    libusb_exit(nullptr);
    delete window;
    delete instance;
    delete app;
    return 0;
}
