#pragma once

#include <QFile>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

// Sees every open of one path (a serial port) while it lives: opening a real
// adapter raises DTR and RTS, which resets a board wired for boot entry.
class OpenWatch {
public:
    explicit OpenWatch(const QString &path)
        : fd(inotify_init1(IN_NONBLOCK)),
          watch(fd >= 0 ? inotify_add_watch(fd, QFile::encodeName(path).constData(), IN_OPEN) : -1)
    {
    }
    ~OpenWatch()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool watching() const { return watch >= 0; }

    // Opens seen since the watch began (events already queued by the kernel).
    int opens()
    {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        int count = 0;
        for (ssize_t at = 0; n > 0 && at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->mask & IN_OPEN)
                ++count;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
        return count;
    }

private:
    int fd;
    int watch;
};
