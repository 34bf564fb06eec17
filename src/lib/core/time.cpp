#include "core/time.h"

#include "core/report.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace core {

namespace {


// numerator / denominator (> 0) to the nearest integer, halves to the even one.
qint64 roundedHalfToEven(qint64 numerator, qint64 denominator)
{
    qint64 quotient = numerator / denominator;
    qint64 remainder = numerator % denominator;
    if (remainder < 0) {  // floor division, so that negative counts round like positive ones
        --quotient;
        remainder += denominator;
    }
    if (2 * remainder > denominator || (2 * remainder == denominator && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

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

QString pastTimeLineEnd()
{
    return QStringLiteral("no subtitle document holds a time of 100 hours or more");
}

QString EditRate::text() const
{
    return QStringLiteral("%1 %2").arg(numerator).arg(denominator);
}

std::optional<EditRate> packageEditRate(const QString& text)
{
    static const QRegularExpression rational(QStringLiteral("^\\s*0*([1-9][0-9]{0,8})\\s+0*([1-9][0-9]{0,8})\\s*$"));
    const QRegularExpressionMatch match = rational.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return EditRate{match.captured(1).toLongLong(), match.captured(2).toLongLong()};
}

EditRate frameRate(const QString& text)
{
    if (text.isEmpty())
        return {};
    static const QRegularExpression rate(QStringLiteral("^([1-9][0-9]{0,5})(?:/([1-9][0-9]{0,5}))?$"));
    const QRegularExpressionMatch match = rate.match(text);
    if (!match.hasMatch())
        fail(QStringLiteral("the frame rate \"%1\" is not a number of frames per second such as 24, 25 or 24000/1001")
                 .arg(text));
    return {match.captured(1).toLongLong(), match.captured(2).isEmpty() ? 1 : match.captured(2).toLongLong()};
}

qint64 smpteFrame(qint64 ticks, const EditRate& rate)
{
    // The nearest frame, halves to the even one.
    const qint64 scaled = ticks * rate.numerator;
    const qint64 per = rate.denominator * ticksPerSecond;
    qint64 frames = scaled / per;
    const qint64 rest = scaled % per;
    if (2 * rest > per || (2 * rest == per && frames % 2 != 0))
        ++frames;
    return frames;
}

QString smpteTime(qint64 ticks, const EditRate& rate)
{
    // The time code counts frames at the nominal rate (24 for 24000/1001).
    return timeCodeText(smpteFrame(ticks, rate), rate.timeCodeRate());
}

qint64 scaledNearest(qint64 value, qint64 numerator, qint64 denominator)
{
    qint64 product = 0;
    if (__builtin_mul_overflow(value, numerator, &product))
        fail(QStringLiteral("the time %1 x %2/%3 is too large to compute").arg(value).arg(numerator).arg(denominator));
    qint64 quotient = product / denominator;
    qint64 remainder = product % denominator;
    if (remainder < 0) {  // floor division, so that negative values round like positive ones
        --quotient;
        remainder += denominator;
    }
    if (remainder > denominator - remainder || (remainder == denominator - remainder && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

qint64 framesToTicks(qint64 frames, const EditRate& rate)
{
    return scaledNearest(frames, rate.denominator * ticksPerSecond, rate.numerator);
}

qint64 smpteFrameEnd(const EditRate& rate)
{
    return 30 * 3600 * rate.timeCodeRate();
}

QString smpteTimesHeld(const EditRate& rate)
{
    return QStringLiteral("an SMPTE document holds times up to ") + frameTimeText(smpteFrameEnd(rate) - 1, rate);
}

QString interopTime(qint64 ticks)
{
    char text[12];
    interopTime(ticks, text);
    return QString::fromLatin1(text, 12);
}

void interopTime(qint64 ticks, char* text)
{
    // Written by hand: a film's worth of QString::arg calls shows in profiles.
    const qint64 seconds = ticks / ticksPerSecond;
    const auto put = [](char* at, qint64 value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            at[i] = char('0' + value % 10);
    };
    put(text, seconds / 3600, 2);
    put(text + 3, seconds / 60 % 60, 2);
    put(text + 6, seconds % 60, 2);
    put(text + 9, ticks % ticksPerSecond, 3);
    text[2] = text[5] = text[8] = ':';
}

QString srtTimeText(qint64 ticks)
{
    const qint64 milliseconds = ticks % ticksPerSecond * 4;
    return clock(ticks / ticksPerSecond, QLatin1Char(',')) +
           QString::number(milliseconds).rightJustified(3, QLatin1Char('0'));
}

QString timeCodeText(qint64 frames, qint64 timeCodeRate)
{
    return clock(frames / timeCodeRate, QLatin1Char(':')) + twoDigits(frames % timeCodeRate);
}

QString rateText(const EditRate& rate)
{
    if (rate.numerator % rate.denominator == 0)
        return QString::number(rate.numerator / rate.denominator) + QStringLiteral(" fps");
    QString decimal = QString::number(double(rate.numerator) / double(rate.denominator), 'f', 3);
    while (decimal.endsWith(QLatin1Char('0')))
        decimal.chop(1);
    return decimal + QStringLiteral(" fps");
}

QString frameTimeText(qint64 frames, const EditRate& rate)
{
    return timeCodeText(frames, rate.timeCodeRate()) + QStringLiteral(" at ") + rateText(rate);
}

QString smpteTimeText(qint64 ticks, const EditRate& rate)
{
    return frameTimeText(smpteFrame(ticks, rate), rate);
}

QString interopTimeText(qint64 ticks)
{
    return interopTime(ticks) + QStringLiteral(" in ticks of 4 ms");
}

QString signedTimeText(qint64 ticks)
{
    return (ticks < 0 ? QLatin1Char('-') : QLatin1Char('+')) + srtTimeText(std::llabs(ticks));
}

QString durationText(qint64 ticks)
{
    const qint64 milliseconds = std::llabs(ticks) * 4;
    QString seconds = QString::number(double(milliseconds % 60000) / 1000, 'f', 3);
    while (seconds.contains(QLatin1Char('.')) && (seconds.endsWith(QLatin1Char('0')) || seconds.endsWith(QLatin1Char('.'))))
        seconds.chop(1);
    QStringList parts;
    if (milliseconds >= 3600000)
        parts << QStringLiteral("%1 h").arg(milliseconds / 3600000);
    if (milliseconds >= 60000)
        parts << QStringLiteral("%1 min").arg(milliseconds / 60000 % 60);
    if (seconds != QLatin1String("0") || parts.isEmpty())
        parts << seconds + QStringLiteral(" s");
    return parts.join(QLatin1Char(' '));
}

qint64 timebaseTicks(qint64 frames, int timebase, bool ntsc)
{
    if (timebase <= 0)
        fail(QStringLiteral("the timebase %1 is not a positive number of frames per second").arg(timebase));
    if (frames > maximumFrames || frames < 0)
        fail(QStringLiteral("the frame count %1 is out of range").arg(frames));
    // ticks = frames x 250 / frames per second, at timebase x 1000/1001 frames per second for NTSC.
    return roundedHalfToEven(frames * (ntsc ? 1001 : 1000), qint64(timebase) * 4);
}

FrameClock::FrameClock(const EditRate& rate)
    : rate_(rate), framesToEnd_(timeLineEnd * rate.numerator / (rate.denominator * ticksPerSecond) + 1)
{
}

qint64 FrameClock::ticks(qint64 frames) const
{
    if (frames >= framesToEnd_)
        return timeLineEnd;
    return std::min(timeLineEnd, frames * rate_.denominator * ticksPerSecond / rate_.numerator);
}

qint64 FrameClock::add(qint64 frames, qint64 more) const
{
    return std::min(frames + more, framesToEnd_);
}

qint64 FrameClock::firstFrameFrom(qint64 seconds) const
{
    return (seconds * rate_.numerator + rate_.denominator - 1) / rate_.denominator;
}

}  // namespace core
