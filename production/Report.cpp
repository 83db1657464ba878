#include "production/Report.h"
#include "base/Tr.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool appendReportLine(const QString &path, const QJsonObject &line, QString &error)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
    const int writeErrno = errno;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (written != text.size()) {
        error = written < 0 ? QString::fromLocal8Bit(std::strerror(writeErrno)) : Tr::tr("写入不完整");
        return false;
    }
    if (!synced) {
        error = Tr::tr("未能同步到磁盘");
        return false;
    }
    return true;
}

QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}
