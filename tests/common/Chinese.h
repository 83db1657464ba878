#pragma once

#include <QRegularExpression>
#include <QString>

// Whether a text holds a Chinese character or Chinese punctuation: what a
// text in English must not.
inline bool hasChinese(const QString &text)
{
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return cjk.match(text).hasMatch();
}
