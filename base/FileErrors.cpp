/*
 * Explains failed file access in the program's language and writes whole files. The two explaining
 * functions inspect the path after the failure, test likely causes in turn and fall back to the
 * system's text.
 */
#include "base/FileErrors.h"
#include "base/Tr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString fileReadError(const QString &path, const QString &systemText)
{
    const QFileInfo file(path);
    // Existence is tested first because a missing file also counts as unreadable.
    if (!file.exists())
        return Tr::tr("文件不存在");
    if (file.isDir())
        return Tr::tr("这是一个文件夹，不是文件");
    if (!file.isReadable())
        return Tr::tr("没有读取该文件的权限");
    return systemText;
}

QString fileWriteError(const QString &path, const QString &systemText)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (file.isDir())
        return Tr::tr("这是一个文件夹，不是文件");
    if (!folder.exists())
        return Tr::tr("文件夹%1不存在").arg(QDir::toNativeSeparators(folder.filePath()));
    // A file not there yet has to be created, so the folder's permission decides instead.
    if (file.exists() ? !file.isWritable() : !folder.isWritable())
        return Tr::tr("没有写入的权限");
    return systemText;
}

bool writeWholeFile(const QString &path, const QByteArray &bytes, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = Tr::tr("打开文件失败");
        return false;
    }
    // Written bytes wait in a buffer: only the flush and the close say
    // whether they landed.
    bool landed = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // Checked after the close, so an error raised by closing counts too.
    landed = landed && file.error() == QFileDevice::NoError;
    if (!landed)
        error = Tr::tr("保存失败：%1").arg(fileWriteError(path, file.errorString()));
    return landed;
}
