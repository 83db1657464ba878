#pragma once

#include <QtGlobal>

class QIODevice;

// A raw image: its size is the file's size; the data are read straight from the file.
bool checkBinFile(QIODevice &file, qint64 &dataSize);
