/*
 * Answers ownership questions with lstat and stat; a folder that cannot be examined counts as one
 * where others may replace files.
 */
#include "base/FileOwners.h"

#include <QFile>
#include <sys/stat.h>

uint linkOwnerId(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return uint(-1);
    return uint(st.st_uid);
}

bool othersMayReplaceIn(const QString &folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return true;
    return (st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX);
}
