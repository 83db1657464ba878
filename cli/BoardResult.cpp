/*
 * Turns a board's result into one JSON line and back, keeping the whole object so that keys
 * without a field survive.
 */
#include "cli/BoardResult.h"

#include <QJsonDocument>

BoardResult BoardResult::fromObject(const QJsonObject &object)
{
    BoardResult r;
    r.object = object;
    r.port = object.value("port").toString();
    r.chipId = object.value("chipId").toString();
    r.ok = object.value("ok").toBool();
    r.seconds = object.value("seconds").toDouble();
    r.error = object.value("error").toString();
    r.hint = object.value("hint").toString();
    return r;
}

QByteArray BoardResult::toLine() const
{
    // Written from object alone: a change made only to a field such as port is not sent.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool BoardResult::fromLine(const QByteArray &line, BoardResult &result)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // Without the "ok" test, {} would read as a failed board; on false, result stays untouched.
    if (error.error != QJsonParseError::NoError || !document.isObject() || !document.object().contains("ok"))
        return false;
    result = fromObject(document.object());
    return true;
}
