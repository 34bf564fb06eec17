#include "core/conform.h"

#include "core/report.h"
#include "core/timeText.h"

#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <numeric>

namespace core {

namespace {

[[noreturn]] void tooLarge(qint64 value, qint64 numerator, qint64 denominator)
{
    fail(QStringLiteral("the time %1 x %2/%3 is too large to compute").arg(value).arg(numerator).arg(denominator));
}

// The rates that pictures commonly play at, which a conform is suggested from.
constexpr FrameRate commonRates[] = {{24000, 1001}, {24, 1},    {25, 1}, {30000, 1001}, {30, 1},
                                      {48, 1},       {50, 1},    {60000, 1001}, {60, 1}};

// How close an overrun must be to what a conform would remove: within 30 % of it.
constexpr double closeness = 0.3;

}  // namespace

qint64 scaledNearest(qint64 value, qint64 numerator, qint64 denominator)
{
    qint64 product = 0;
    if (__builtin_mul_overflow(value, numerator, &product))
        tooLarge(value, numerator, denominator);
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

qint64 framesToTicks(qint64 frames, qint64 numerator, qint64 denominator)
{
    return scaledNearest(frames, denominator * ticksPerSecond, numerator);
}

bool nearSpeed(qint64 numerator, qint64 denominator, qint64 otherNumerator, qint64 otherDenominator)
{
    // |a/b - c/d| < c/d / 20, with both sides multiplied by 20 b d.
    const qint64 difference = std::llabs(numerator * otherDenominator - otherNumerator * denominator);
    return 20 * difference < otherNumerator * denominator;
}

qint64 conformed(qint64 ticks, qint64 sourceNumerator, qint64 sourceDenominator, qint64 outputNumerator,
                 qint64 outputDenominator)
{
    qint64 numerator = sourceNumerator * outputDenominator;
    qint64 denominator = sourceDenominator * outputNumerator;
    const qint64 common = std::gcd(numerator, denominator);
    numerator /= common;
    denominator /= common;
    return scaledNearest(ticks, numerator, denominator);
}

qint64 reframed(qint64 ticks, qint64 sourceNumerator, qint64 sourceDenominator, qint64 outputNumerator,
                qint64 outputDenominator)
{
    const qint64 frame = scaledNearest(ticks, sourceNumerator, sourceDenominator * ticksPerSecond);
    return framesToTicks(frame, outputNumerator, outputDenominator);
}

ShiftLoss shift(SubtitleTable& cues, qint64 ticks)
{
    ShiftLoss loss;
    SubtitleTable kept;
    kept.reserve(cues.size());
    for (Cue& cue : cues) {
        cue.TimeIn += ticks;
        cue.TimeOut += ticks;
        if (cue.TimeOut <= 0) {
            ++loss.dropped;
            continue;
        }
        if (cue.TimeIn < 0) {
            cue.TimeIn = 0;
            ++loss.cut;
        }
        kept.append(std::move(cue));
    }
    cues = std::move(kept);
    return loss;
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

std::optional<FrameRate> conformFor(qint64 overrun, qint64 length, qint64 outputNumerator, qint64 outputDenominator)
{
    if (overrun <= 0 || length <= 0)
        return std::nullopt;
    const double output = double(outputNumerator) / double(outputDenominator);
    const double fraction = double(overrun) / double(length);
    std::optional<FrameRate> best;
    double bestMiss = closeness;
    for (const FrameRate& rate : commonRates) {
        const double source = double(rate.numerator) / double(rate.denominator);
        if (source >= output)
            continue;
        const double miss = std::abs(fraction / (output / source - 1) - 1);
        if (miss < bestMiss) {
            bestMiss = miss;
            best = rate;
        }
    }
    return best;
}

}  // namespace core
