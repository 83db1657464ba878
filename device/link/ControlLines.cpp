/*
 * Turns the text of a DTR/RTS sequence into steps and plays them on a port's control lines. The
 * parser checks each step's form and range, so the runner passes values on unchecked. Waits go
 * through the virtual hold(), so a link can replace the sleep given here.
 */
#include "device/link/ControlLines.h"
#include "base/Tr.h"

#include <QRegularExpression>
#include <QThread>

bool parseLineSequence(const QString &text, LineSequence &sequence, QString &error)
{
    sequence.clear();
    // At most five digits keep toInt() from overflowing; a sign or a missing value fails the
    // match.
    static const QRegularExpression stepForm(QStringLiteral("^(dtr|rts|wait)=(\\d{1,5})$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QStringList steps = text.split(QLatin1Char(','));
    if (steps.size() > kMaxLineSteps) {
        error = Tr::tr("最多%1步").arg(kMaxLineSteps);
        return false;
    }
    // An empty text still splits into one empty item, so it is refused here instead of giving an
    // empty sequence; a trailing comma fails the same way.
    for (const QString &item : steps) {
        const QRegularExpressionMatch m = stepForm.match(item.trimmed());
        if (!m.hasMatch()) {
            error = Tr::tr("“%1”不是dtr=0|1、rts=0|1或wait=毫秒").arg(item);
            return false;
        }
        const QString name = m.captured(1).toLower();
        const int value = m.captured(2).toInt();
        LineStep step;
        if (name == QLatin1String("wait")) {
            if (value > kMaxLineWaitMs) {
                error = Tr::tr("“%1”：等待最长%2毫秒").arg(item).arg(kMaxLineWaitMs);
                return false;
            }
            step.kind = LineStep::Wait;
        } else {
            // The text is compared, not the number, so "01" is refused though it converts to 1.
            if (m.captured(2) != QLatin1String("0") && m.captured(2) != QLatin1String("1")) {
                error = Tr::tr("“%1”：电平只能是0或1").arg(item);
                return false;
            }
            step.kind = name == QLatin1String("dtr") ? LineStep::Dtr : LineStep::Rts;
        }
        step.value = value;
        sequence.append(step);
    }
    return true;
}

// Lines set before a failing step keep their new level; nothing is rolled back.
bool runLineSequence(const LineSequence &sequence, ControlLines &lines, QString &failedLine)
{
    for (const LineStep &step : sequence) {
        switch (step.kind) {
        case LineStep::Wait:
            lines.hold(step.value);
            break;
        case LineStep::Dtr:
            if (!lines.setDtr(step.value != 0)) {
                failedLine = QStringLiteral("DTR");
                return false;
            }
            break;
        case LineStep::Rts:
            if (!lines.setRts(step.value != 0)) {
                failedLine = QStringLiteral("RTS");
                return false;
            }
            break;
        }
    }
    return true;
}

void ControlLines::hold(int ms)
{
    // Nothing else runs on this thread meanwhile.
    if (ms > 0)
        QThread::msleep(unsigned(ms));
}
