#pragma once

#include <QString>

// Why a file could not be opened, in the program's language: Qt's own texts
// are the system's English, which has no place inside a Chinese line.
// `systemText` is kept for what the file's state does not explain.
QString fileReadError(const QString &path, const QString &systemText);
QString fileWriteError(const QString &path, const QString &systemText);

#include <QByteArray>

// Writes `bytes` as the whole file at `path`. False with the user's text
// when it could not be opened ("打开文件失败") or when not every byte
// reached it (a full disk, a removed stick).
bool writeWholeFile(const QString &path, const QByteArray &bytes, QString &error);
