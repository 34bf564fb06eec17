#include "core/time.h"

#include "core/report.h"

#include <QRegularExpression>

#include <algorithm>

namespace core {

namespace {

constexpr qint64 ticksPerDay = 24 * 60 * 60 * ticksPerSecond;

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

}  // namespace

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
    const qint64 frames = smpteFrame(ticks, rate);
    const qint64 nominal = rate.timeCodeRate();
    const qint64 seconds = frames / nominal;
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2:%3:%4")
        .arg(seconds / 3600, 2, 10, zero)
        .arg(seconds / 60 % 60, 2, 10, zero)
        .arg(seconds % 60, 2, 10, zero)
        .arg(frames % nominal, 2, 10, zero);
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

qint64 timeOfDay(qint64 frames, int timebase, bool ntsc)
{
    if (timebase <= 0)
        fail(QStringLiteral("the timebase %1 is not a positive number of frames per second").arg(timebase));
    if (frames > maximumFrames || frames < -maximumFrames)
        fail(QStringLiteral("the frame count %1 is out of range").arg(frames));
    // ticks = frames x 250 / frames per second, at timebase x 1000/1001 frames per second for NTSC.
    const qint64 ticks = roundedHalfToEven(frames * (ntsc ? 1001 : 1000), qint64(timebase) * 4);
    const qint64 tickOfDay = ticks % ticksPerDay;
    return tickOfDay < 0 ? tickOfDay + ticksPerDay : tickOfDay;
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
