/*
 * Interprets a measurement's state code and header for the user and for the upload. Verdicts go by
 * exact code, openness by range, and both start-time texts share one fallback for an unreadable
 * date.
 */
#include "uMeaStates.h"

#include "Exception.h"
#include "uMeasure.h"

// Goes by the number, not by a list of known codes: an unknown code below msFirstBad counts as
// open, one from msFirstBad up does not.
bool IsOpenState(quint16 state) { return state < msFirstBad && state != msSent; }

QString VerdictText(quint16 state)
{
    switch (state) {
    case msNew: return QStringLiteral("измерение в обработке");
    case msLoaded: return QStringLiteral("корректное измерение");
    case msSent: return QStringLiteral("отправлено на сервер ранее");
    case msBadDuration: return QStringLiteral("плохая длительность");
    case msNoSignal: return QStringLiteral("плохое измерение - нет сигнала");
    case msNoisy: return QStringLiteral("плохое измерение - зашумленный сигнал");
    default: return QStringLiteral("неизвестное состояние измерения");
    }
}

namespace {
template <typename Form>
QString StartText(const TMeasure& measure, Form form)
{
    // Reading the clock and formatting it are both inside the try, so either failing with
    // EException gives the note instead of stopping the caller's log row.
    try {
        return form(measure.StartTime());
    } catch (const EException&) {
        return QStringLiteral("(дата не прочитана)");
    }
}
}

QString MeasureText(const TMeasure& measure) { return StartText(measure, MeasureDateTimeText); }

QString MeasureText(const TMeasure& measure, const QString& format)
{
    return StartText(measure, [&format](const QDateTime& start) { return start.toString(format); });
}

QString DurationText(const TMeasure& measure) { return QString::number(measure.Duration()) + " сек."; }
