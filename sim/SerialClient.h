#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// A bare termios client for the virtual chip's pseudo-terminal, for tests and
// benchmarks: independent of the tool's own serial code.
class SerialClient {
public:
    ~SerialClient() { close(); }

    bool open(const QString &path, speed_t speed)
    {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return false;
        return setSpeed(speed);
    }

    bool setSpeed(speed_t speed)
    {
        termios t {};
        if (tcgetattr(fd, &t) != 0)
            return false;
        cfmakeraw(&t);
        // No PARENB: a pty drops it, and glibc then fails tcsetattr with EINVAL.
        t.c_cflag |= CLOCAL | CREAD;
        cfsetspeed(&t, speed);
        return tcsetattr(fd, TCSANOW, &t) == 0;
    }

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    void write(const QByteArray &bytes) { (void)::write(fd, bytes.constData(), size_t(bytes.size())); }

    // Reads until `count` bytes arrived or `ms` passed; pieces records the size of each read.
    QByteArray read(int count, int ms, QList<int> *pieces = nullptr)
    {
        QByteArray data;
        QElapsedTimer clock;
        clock.start();
        while (data.size() < count && clock.elapsed() < ms) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, int(qMax<qint64>(1, ms - clock.elapsed()))) <= 0)
                continue;
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
                break;
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            data.append(buffer, int(n));
            if (pieces)
                pieces->append(int(n));
        }
        return data;
    }

    QByteArray exchange(const QByteArray &bytes, int count, int ms = 2000)
    {
        write(bytes);
        return read(count, ms);
    }

    // True once the other end of the pty is gone.
    bool hungUp()
    {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 0);
        return p.revents & (POLLHUP | POLLERR);
    }

private:
    int fd = -1;
};
