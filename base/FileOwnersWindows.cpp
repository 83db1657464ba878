#include "base/FileOwners.h"

// Windows keeps owners as security identifiers, not numbers, and no sticky
// folders: the checks built on these take the file.
uint linkOwnerId(const QString &)
{
    return uint(-2);
}

bool othersMayReplaceIn(const QString &)
{
    return false;
}
