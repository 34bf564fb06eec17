/*
 * Moves cue times between frame rates and along the film's time line, and suggests a source rate
 * from how far cues run past a film's end. nearSpeed and conformFor compare rates only. conformed
 * scales ticks by the reduced ratio of source rate to output rate. reframed goes through a whole
 * frame number. shift edits a table in place and counts the cues it cuts or drops.
 */
#include "core/conform.h"

#include "core/report.h"

#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <numeric>

namespace core {

namespace {

// The rates that pictures commonly play at, which a conform is suggested from.
constexpr EditRate commonRates[] = {{24000, 1001}, {24, 1},    {25, 1}, {30000, 1001}, {30, 1},
                                      {48, 1},       {50, 1},    {60000, 1001}, {60, 1}};

// How close an overrun must be to what a conform would remove: within 30 % of it.
constexpr double closeness = 0.3;

}  // namespace

bool nearSpeed(qint64 numerator, qint64 denominator, qint64 otherNumerator, qint64 otherDenominator)
{
    // |a/b - c/d| < c/d / 20, with both sides multiplied by 20 b d.
    const qint64 difference = std::llabs(numerator * otherDenominator - otherNumerator * denominator);
    // The other rate is the base of the 5 %, so swapping the two rates can change the answer. For
    // 25 against 24, the difference is |25·1 − 24·1| = 1, and 20 < 24 holds. For 30 against 24, it
    // is 6, and 120 < 24 fails.
    return 20 * difference < otherNumerator * denominator;
}

qint64 conformed(qint64 ticks, qint64 sourceNumerator, qint64 sourceDenominator, qint64 outputNumerator,
                 qint64 outputDenominator)
{
    qint64 numerator = sourceNumerator * outputDenominator;
    qint64 denominator = sourceDenominator * outputNumerator;
    // Reducing the ratio keeps the products inside scaledNearest small. For 24000/1001 onto 24,
    // the ratio is 24000 / 24024; the common divisor 24 leaves 1000/1001.
    const qint64 common = std::gcd(numerator, denominator);
    numerator /= common;
    denominator /= common;
    return scaledNearest(ticks, numerator, denominator);
}

qint64 reframed(qint64 ticks, qint64 sourceNumerator, qint64 sourceDenominator, qint64 outputNumerator,
                qint64 outputDenominator)
{
    // One second (ticksPerSecond ticks) at 24 fps is frame 24. framesToTicks then places that
    // frame at the output rate, so the title stays on its frame rather than on its time.
    const qint64 frame = scaledNearest(ticks, sourceNumerator, sourceDenominator * ticksPerSecond);
    return framesToTicks(frame, {outputNumerator, outputDenominator});
}

ShiftLoss shift(SubtitleTable& cues, qint64 ticks)
{
    ShiftLoss loss;
    SubtitleTable kept;
    kept.reserve(cues.size());
    // Each cue is moved out of `cues` into `kept`, which replaces the table at the end. The
    // dropped cues are never moved.
    for (Cue& cue : cues) {
        cue.TimeIn += ticks;
        cue.TimeOut += ticks;
        // A cue that ends exactly at 0 is dropped. A shift of −100 turns a 50–120 cue into −50–20;
        // it is kept and cut to 0–20.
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

std::optional<EditRate> conformFor(qint64 overrun, qint64 length, qint64 outputNumerator, qint64 outputDenominator)
{
    if (overrun <= 0 || length <= 0)
        return std::nullopt;
    const double output = double(outputNumerator) / double(outputDenominator);
    const double fraction = double(overrun) / double(length);
    std::optional<EditRate> best;
    // Starting from the 30 % limit means a rate is chosen only when it misses by less than that.
    // On equal misses, the earlier rate in commonRates is kept.
    double bestMiss = closeness;
    for (const EditRate& rate : commonRates) {
        const double source = double(rate.numerator) / double(rate.denominator);
        // Only source rates slower than the output are tried. For them, output / source − 1, the
        // share a conform adds, is positive.
        if (source >= output)
            continue;
        // The miss is how far the overrun's share of the length is from the share this rate would
        // add. Take output 25 and source 24: the expected share is 25/24 − 1 ≈ 0.0417. An overrun
        // of 0.04 of the length misses by about 0.04, so 24 is chosen.
        const double miss = std::abs(fraction / (output / source - 1) - 1);
        if (miss < bestMiss) {
            bestMiss = miss;
            best = rate;
        }
    }
    return best;
}

}  // namespace core
