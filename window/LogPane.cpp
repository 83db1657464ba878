#include "window/LogPane.h"

#include "base/FileErrors.h"
#include "base/Tr.h"
#include "base/UserState.h"
#include "window/WindowState.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTime>
#include <QtDebug>

using namespace WindowState;

LogPane::LogPane(QTextBrowser *pane, QWidget *dialogParent)
    : QObject(dialogParent), pane(pane), dialogParent(dialogParent)
{
}

void LogPane::writeLine(const char *colour, const QString &message)
{
    const QString time = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    // The message is joined on after arg() has run, so a %1 inside it stays as it is.
    pane->append(QStringLiteral("<font color=%1>[").arg(QLatin1String(colour)) + time + QStringLiteral("] ")
                 + message + QStringLiteral("</font>"));
}

void LogPane::success(const QString &message)
{
    // "a\nb" gives two stamped lines; an empty message still gives one.
    for (const QString &line : message.split(QLatin1Char('\n'))) {
        qInfo().noquote() << line;
        writeLine("green", line);
    }
}

void LogPane::failure(const QString &message)
{
    for (const QString &line : message.split(QLatin1Char('\n'))) {
        qCritical().noquote() << line;
        writeLine("red", line);
    }
}

void LogPane::clear()
{
    pane->clear();
}

void LogPane::save()
{
    const QString path = QFileDialog::getSaveFileName(dialogParent, Tr::tr("保存日志"), dialogFolder(kStateLogFolder));
    if (path.isEmpty())
        return;
    UserState::setValue(kStateLogFolder, QFileInfo(path).absolutePath());
    QString error;
    if (!writeWholeFile(path, pane->toPlainText().toLocal8Bit(), error)) {
        failure(error);
        return;
    }
    success(Tr::tr("保存成功"));
}

void LogPane::result(bool ok, const QString &message)
{
    if (ok)
        success(message);
    else
        failure(message);
}
