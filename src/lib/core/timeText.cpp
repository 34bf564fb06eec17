#include "core/timeText.h"

#include "core/cueTable.h"

namespace core {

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

QString srtTimeText(qint64 ticks)
{
    const qint64 milliseconds = ticks % core::ticksPerSecond * 4;
    return clock(ticks / core::ticksPerSecond, QLatin1Char(',')) +
           QString::number(milliseconds).rightJustified(3, QLatin1Char('0'));
}

QString timeCodeText(qint64 frames, qint64 timeCodeRate)
{
    return clock(frames / timeCodeRate, QLatin1Char(':')) + twoDigits(frames % timeCodeRate);
}

qint64 timeCodeRate(qint64 numerator, qint64 denominator)
{
    return (numerator + denominator / 2) / denominator;
}

QString rateText(qint64 numerator, qint64 denominator)
{
    if (numerator % denominator == 0)
        return QString::number(numerator / denominator) + QStringLiteral(" fps");
    QString decimal = QString::number(double(numerator) / double(denominator), 'f', 3);
    while (decimal.endsWith(QLatin1Char('0')))
        decimal.chop(1);
    return decimal + QStringLiteral(" fps");
}

QString frameTimeText(qint64 frames, qint64 numerator, qint64 denominator)
{
    return timeCodeText(frames, timeCodeRate(numerator, denominator)) + QStringLiteral(" at ") + rateText(numerator, denominator);
}

QString interopTimeText(qint64 ticks)
{
    return core::interopTime(ticks) + QStringLiteral(" in ticks of 4 ms");
}

}  // namespace core
