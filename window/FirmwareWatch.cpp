#include "window/FirmwareWatch.h"

#include "base/Processes.h"
#include "image/ImageFormat.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

FirmwareWatch::FirmwareWatch(QObject *parent) : QObject(parent)
{
    settleTimer.setSingleShot(true);
    settleTimer.setInterval(kSettleMs);
    connect(&settleTimer, &QTimer::timeout, this, &FirmwareWatch::settle);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this, &FirmwareWatch::poked);
    // A build that writes a new file and renames it over the old one, or
    // deletes and creates it, is seen through the folder.
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &FirmwareWatch::poked);
}

void FirmwareWatch::watch(const QString &path)
{
    stop();
    watched = QFileInfo(path).absoluteFilePath();
    const QString folder = QFileInfo(watched).absolutePath();
    watcher.addPath(folder);
    if (QFileInfo::exists(watched))
        watcher.addPath(watched);
    known = lastSeen = fingerprint();
}

void FirmwareWatch::stop()
{
    settleTimer.stop();
    if (!watcher.files().isEmpty())
        watcher.removePaths(watcher.files());
    if (!watcher.directories().isEmpty())
        watcher.removePaths(watcher.directories());
    watched.clear();
    known.clear();
    lastSeen.clear();
}

void FirmwareWatch::poked()
{
    if (watched.isEmpty())
        return;
    // A file replaced is a new node: it is watched afresh.
    if (!watcher.files().contains(watched) && QFileInfo::exists(watched))
        watcher.addPath(watched);
    lastSeen = fingerprint();
    settleTimer.start(settleMs());
}

int FirmwareWatch::settleMs() const
{
    return formatOfName(watched) == ImageFormat::Bin ? kRawSettleMs : kSettleMs;
}

void FirmwareWatch::settle()
{
    const QByteArray now = fingerprint();
    // Still being written, or gone for the moment: wait for quiet.
    // A writer that still holds the file open is not done, however quiet.
    if (now != lastSeen || now.isEmpty() || openForWriting(watched)) {
        lastSeen = now;
        if (!now.isEmpty())
            settleTimer.start(settleMs());
        return;
    }
    if (now == known)
        return;
    if (complete && !complete(watched)) {
        emit unfinished(watched);
        return;
    }
    known = now;
    emit changed(watched);
}

QByteArray FirmwareWatch::fingerprint() const
{
    QFile file(watched);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QFileInfo info(file);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        return QByteArray();
    return QByteArray::number(info.size()) + ':' + hash.result().toHex();
}
