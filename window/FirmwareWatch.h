#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>

// Watches the download page's file for the developer's loop: a build that
// rewrites it is noticed once it has finished writing (the file has stayed
// the same for a while) and once per change of its content, however many
// steps the build wrote it in, and even when the build replaced the file.
class FirmwareWatch : public QObject {
    Q_OBJECT
public:
    // The file must stay unchanged this long before it counts as written.
    static constexpr int kSettleMs = 600;
    // A raw image has no end record to tell it whole: it must stay unchanged longer.
    static constexpr int kRawSettleMs = 3000;

    explicit FirmwareWatch(QObject *parent = nullptr);

    // Watches `path` from now on; its content now is what is known.
    void watch(const QString &path);
    // Whether a file reads as whole (a HEX file without its end record is
    // still being written); a file that does not is waited on.
    void setCompleteCheck(std::function<bool(const QString &)> check) { complete = std::move(check); }
    void stop();
    bool watching() const { return !watched.isEmpty(); }

signals:
    // The file's content changed and the writing has ended.
    void changed(const QString &path);
    // The file stayed the same for a while but does not read as whole yet.
    void unfinished(const QString &path);

private:
    void poked();
    void settle();
    int settleMs() const;
    // Size, time and content, read in one go; empty when the file is not there.
    QByteArray fingerprint() const;

    QFileSystemWatcher watcher;
    QTimer settleTimer;
    QString watched;
    QByteArray known;     // the content the last notice (or the start) saw
    QByteArray lastSeen;  // at the latest poke, to tell a still-growing file
    std::function<bool(const QString &)> complete;
};
