#include "timeText.h"

#include "subtitles.h"

namespace timeText {

namespace {

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// "HH:MM:SS" of whole seconds, and the separator before what follows.
QString clock(qint64 seconds, QChar separator)
{
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) + QLatin1Char(':') +
           twoDigits(seconds % 60) + separator;
}

}  // namespace

QString srt(qint64 ticks)
{
    const qint64 milliseconds = ticks % subtitles::ticksPerSecond * 4;
    return clock(ticks / subtitles::ticksPerSecond, QLatin1Char(',')) +
           QString::number(milliseconds).rightJustified(3, QLatin1Char('0'));
}

QString timeCode(qint64 frames, qint64 timeCodeRate)
{
    return clock(frames / timeCodeRate, QLatin1Char(':')) + twoDigits(frames % timeCodeRate);
}

qint64 timeCodeRate(qint64 numerator, qint64 denominator)
{
    return (numerator + denominator / 2) / denominator;
}

QString rate(qint64 numerator, qint64 denominator)
{
    if (numerator % denominator == 0)
        return QString::number(numerator / denominator) + QStringLiteral(" fps");
    QString decimal = QString::number(double(numerator) / double(denominator), 'f', 3);
    while (decimal.endsWith(QLatin1Char('0')))
        decimal.chop(1);
    return decimal + QStringLiteral(" fps");
}

QString frameAt(qint64 frames, qint64 numerator, qint64 denominator)
{
    return timeCode(frames, timeCodeRate(numerator, denominator)) + QStringLiteral(" at ") + rate(numerator, denominator);
}

QString interop(qint64 ticks)
{
    return subtitles::interopTime(ticks) + QStringLiteral(" in ticks of 4 ms");
}

}  // namespace timeText
