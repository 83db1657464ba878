/*
 * Implements DurableFile on a POSIX descriptor. A caller opens the file, may take the flock, then
 * reads or writes, and calls sync to have the data pushed to disk, which the write methods do not
 * do themselves. A failing call leaves its text in `error`, and closing the descriptor releases
 * the lock.
 */
#include "base/DurableFile.h"
#include "base/Tr.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

DurableFile::~DurableFile()
{
    close();
}

void DurableFile::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool DurableFile::open(const QString &path, Mode mode)
{
    close();
    existed = false;
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Existing: flags |= O_RDWR; break;
    // O_EXCL makes the check and the creation one step: of two processes racing for a name, one
    // creates it and the other gets EEXIST.
    case Mode::New: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case Mode::Append: flags |= O_WRONLY | O_APPEND | O_CREAT; break;
    }
    fd = ::open(QFile::encodeName(path).constData(), flags, 0644);
    if (fd < 0) {
        existed = errno == EEXIST;
        error = systemText(errno);
        return false;
    }
    return true;
}

bool DurableFile::lock()
{
    if (::flock(fd, LOCK_EX) == 0)
        return true;
    error = systemText(errno);
    return false;
}

bool DurableFile::readAll(QByteArray &bytes)
{
    bytes.clear();
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, int(n));
    if (n == 0)
        return true;
    error = systemText(errno);
    return false;
}

bool DurableFile::replaceWith(const QByteArray &bytes)
{
    // readAll leaves the file position at the end, so pwrite names offset 0; a plain write after
    // the truncation would start there and leave a gap of zero bytes.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) != bytes.size()) {
        error = systemText(errno);
        return false;
    }
    return true;
}

bool DurableFile::write(const QByteArray &bytes)
{
    const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    if (written == bytes.size())
        return true;
    // A short write sets no errno, hence the separate text.
    error = written < 0 ? systemText(errno) : Tr::tr("写入不完整");
    return false;
}

bool DurableFile::sync()
{
    if (::fsync(fd) == 0)
        return true;
    error = Tr::tr("未能同步到磁盘");
    return false;
}
