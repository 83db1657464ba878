#pragma once

#include <QString>

// Who may have put a file where it is, as the system keeps it. Each
// platform's form is one file (FileOwnersPosix.cpp, FileOwnersWindows.cpp).

// The owner of the path itself, a symbolic link not followed; -2 where the
// system keeps no owners of this kind (Windows), -1 when it cannot be read.
uint linkOwnerId(const QString &path);
// Another user may put or replace a file in this folder: it is writable by
// everyone and not sticky. False where the system keeps no such bits.
bool othersMayReplaceIn(const QString &folder);
