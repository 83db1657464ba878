#pragma once

#include <QStringList>

// Where this system keeps the files of a program and its user. Each
// platform's rule is one file (SystemFoldersXdg.cpp, SystemFoldersWindows.cpp);
// userStateDirectory() (UserState.h) follows the same rule.

// The folders, after the program's own, in which configure.ini is looked for.
QStringList configFoldersAfterProgram();
