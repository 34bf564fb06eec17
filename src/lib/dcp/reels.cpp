#include "dcp/reels.h"

#include "core/timeText.h"

#include <algorithm>
#include <limits>

namespace dcp {

using core::Cue;
using core::SubtitleTable;

namespace {

// One past the latest Interop time (99:59:59:249): no cue reaches it.
constexpr qint64 timeLineEnd = core::timeLineEnd;

// How long a reel's blank cue lasts, and how far into the reel it starts.
constexpr qint64 blankFrames = 15;
constexpr qint64 blankSecondsIntoFirstReel = 4;
constexpr qint64 blankSecondsIntoLaterReel = 1;

// Frame counts in ticks at one edit rate, rounded down. Edit rates have at
// most nine digits a side; counts too large for the time line are taken as
// its end, so that no product overflows.
class FrameClock {
public:
    explicit FrameClock(const QString& editRate)
    {
        const QStringList rate = editRate.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        numerator_ = rate.value(0).toLongLong();
        denominator_ = rate.value(1).toLongLong();
        framesToEnd_ = timeLineEnd * numerator_ / (denominator_ * core::ticksPerSecond) + 1;
    }

    qint64 ticks(qint64 frames) const
    {
        if (frames >= framesToEnd_)
            return timeLineEnd;
        return std::min(timeLineEnd, frames * denominator_ * core::ticksPerSecond / numerator_);
    }

    // frames + more, kept below the count that already reaches the time line's end.
    qint64 add(qint64 frames, qint64 more) const { return std::min(frames + more, framesToEnd_); }

    // The first frame that starts at or after `seconds` s.
    qint64 firstFrameFrom(qint64 seconds) const { return (seconds * numerator_ + denominator_ - 1) / denominator_; }

private:
    qint64 numerator_ = 1;
    qint64 denominator_ = 1;
    qint64 framesToEnd_ = 0;
};

// A cue that is not wholly shown within the reels.
bool endsLate(const Cue& cue, qint64 filmEnd)
{
    return cue.TimeOut > filmEnd || cue.TimeIn >= filmEnd;
}

// The part of `cue` shown in `span`, relative to its start; false when none is.
// A cue that does not run forward (it ends when or before it starts) stays
// whole in the reel where it starts.
bool partIn(const Cue& cue, const ReelSpan& span, Cue* part)
{
    if (cue.TimeOut <= cue.TimeIn) {
        if (cue.TimeIn < span.start || cue.TimeIn >= span.end)
            return false;
        *part = cue;
        part->TimeIn -= span.start;
        part->TimeOut = std::max(cue.TimeOut, span.start) - span.start;
        return true;
    }
    const qint64 in = std::max(cue.TimeIn, span.start) - span.start;
    const qint64 out = std::min({cue.TimeOut, span.end, span.start + span.length}) - span.start;
    if (in >= out)
        return false;
    *part = cue;
    part->TimeIn = in;
    part->TimeOut = out;
    return true;
}

// "00:00:05:12 at 24 fps": where reel `reel` (from 0) ends, at the package's
// edit rate; the reels are laid end to end.
QString reelEnd(const QVector<Timing>& reels, int reel)
{
    const QStringList rate = reels.first().editRate.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    qint64 frames = 0;
    for (int i = 0; i <= reel; ++i) {
        const qint64 duration = reels[i].duration.toLongLong();
        frames = duration > most - frames ? most : frames + duration;
    }
    return core::frameTimeText(frames, rate.value(0).toLongLong(), rate.value(1).toLongLong());
}

void warnAboutLateCues(const Plan& plan, const QVector<ReelSpan>& spans, const SubtitleTable& cues,
                       core::Reporter& reporter)
{
    const qint64 filmEnd = spans.last().end;
    const int late = int(std::count_if(cues.begin(), cues.end(), [&](const Cue& cue) { return endsLate(cue, filmEnd); }));
    if (late == 0)
        return;
    if (plan.reels.size() == 1)
        reporter.warning(QStringLiteral("%1 of %2 cues end after the package's first reel, which ends at %3, so they "
                                        "will not be shown")
                             .arg(late)
                             .arg(cues.size())
                             .arg(reelEnd(plan.reels, 0)));
    else
        reporter.warning(QStringLiteral("%1 of %2 cues end after the package's last reel, which ends at %3 "
                                        "(reel %4), so what runs past it will not be shown")
                             .arg(late)
                             .arg(cues.size())
                             .arg(reelEnd(plan.reels, plan.reels.size() - 1))
                             .arg(spans.size()));
}

// Gives each reel in which no cue falls the blank cue, with a notice.
void fillBlankReels(const Plan& plan, QVector<SubtitleTable>& reels, core::Reporter& reporter)
{
    for (int i = 0; i < reels.size(); ++i) {
        if (!reels[i].isEmpty())
            continue;
        reels[i].append(blankCue(plan.reels[i].editRate, plan.reels[i].duration.toLongLong(), i == 0));
        reporter.progress(QStringLiteral("Reel %1 of %2 has no cues: its document holds one blank cue (a no-break "
                                         "space for 15 frames), since checkers refuse a subtitle document without "
                                         "cues")
                              .arg(i + 1)
                              .arg(reels.size()));
    }
}

}  // namespace

Cue blankCue(const QString& editRate, qint64 frames, bool firstReel)
{
    const FrameClock clock(editRate);
    const qint64 length = std::clamp<qint64>(frames, 0, blankFrames);
    const qint64 wanted =
        clock.firstFrameFrom(firstReel ? blankSecondsIntoFirstReel : blankSecondsIntoLaterReel);
    const qint64 start = std::min(wanted, std::max<qint64>(frames, 0) - length);
    Cue cue;
    cue.TimeIn = clock.ticks(start);
    cue.TimeOut = clock.ticks(start + length);
    cue.lines = {core::plainLine(QStringLiteral("\u00A0"))};
    return cue;
}

QVector<ReelSpan> reelSpans(const QVector<Timing>& reels)
{
    QVector<ReelSpan> spans;
    if (reels.isEmpty())
        return spans;
    const FrameClock clock(reels.first().editRate);
    qint64 framesBefore = 0;
    for (const Timing& reel : reels) {
        const qint64 frames = reel.duration.toLongLong();
        const qint64 framesAfter = clock.add(framesBefore, frames);
        spans.append({clock.ticks(framesBefore), clock.ticks(framesAfter), clock.ticks(frames)});
        framesBefore = framesAfter;
    }
    return spans;
}

ReelCues splitByReels(const SubtitleTable& cues, const QVector<Timing>& reels)
{
    const QVector<ReelSpan> spans = reelSpans(reels);
    ReelCues result;
    result.reels.resize(spans.size());
    if (spans.isEmpty())
        return result;
    for (int i = 0; i < cues.size(); ++i) {
        const Cue& cue = cues[i];
        if (endsLate(cue, spans.last().end))
            ++result.late;
        // The spans follow one another: start from the first that ends after the cue starts.
        auto span = std::partition_point(spans.begin(), spans.end(),
                                         [&](const ReelSpan& s) { return s.end <= cue.TimeIn; });
        int shownIn = 0;
        int firstShown = -1;
        for (; span != spans.end() && span->start <= std::max(cue.TimeIn, cue.TimeOut); ++span) {
            Cue part;
            if (partIn(cue, *span, &part)) {
                const int reel = int(span - spans.begin());
                result.reels[reel].append(std::move(part));
                if (shownIn++ == 0)
                    firstShown = reel;
            }
        }
        if (shownIn > 1 && result.crossing++ == 0) {
            result.firstCrossing = i;
            result.firstBoundary = firstShown;
        }
    }
    return result;
}

QVector<SubtitleTable> cuesByReel(const Plan& plan, const SubtitleTable& cues, core::Reporter& reporter)
{
    warnAboutLateCues(plan, reelSpans(plan.reels), cues, reporter);
    // An SMPTE track file runs exactly its reel's length, so even one reel's cues are cut at its end.
    if (plan.reels.size() == 1 && plan.standard == Standard::interop)
        return {cues};
    ReelCues split = splitByReels(cues, plan.reels);
    if (split.crossing > 0)
        reporter.warning(QStringLiteral("%1 of %2 cues run across a boundary between reels and are cut there, one part "
                                        "in each reel (the first, \"%3\", at the end of reel %4, %5)")
                             .arg(split.crossing)
                             .arg(cues.size())
                             .arg(core::textsOf(cues[split.firstCrossing].lines).join(QStringLiteral(" / ")))
                             .arg(split.firstBoundary + 1)
                             .arg(reelEnd(plan.reels, split.firstBoundary)));
    fillBlankReels(plan, split.reels, reporter);
    return std::move(split.reels);
}

}  // namespace dcp
