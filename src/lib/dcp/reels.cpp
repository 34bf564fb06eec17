#include "dcp/reels.h"

#include <algorithm>

namespace dcp {

using core::Cue;
using core::SubtitleTable;

namespace {

// How long a reel's blank cue lasts, and how far into the reel it starts.
constexpr qint64 blankFrames = 15;
constexpr qint64 blankSecondsIntoFirstReel = 4;
constexpr qint64 blankSecondsIntoLaterReel = 1;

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

void warnAboutLateCues(const Plan& plan, const QVector<ReelSpan>& spans, const SubtitleTable& cues,
                       core::Reporter& reporter)
{
    const qint64 filmEnd = spans.last().end;
    const int late = int(std::count_if(cues.begin(), cues.end(), [&](const Cue& cue) { return endsLate(cue, filmEnd); }));
    if (late == 0)
        return;
    if (plan.reels.size() == 1)
        reporter.warning(QStringLiteral("Warning: %1 of %2 cues end after the package's first reel (%3 frames at the "
                                        "edit rate %4), so they will not be shown")
                             .arg(late)
                             .arg(cues.size())
                             .arg(plan.reels.first().duration)
                             .arg(plan.reels.first().editRate.text()));
    else
        reporter.warning(QStringLiteral("Warning: %1 of %2 cues end after the package's last reel, which ends at %3 "
                                        "(reel %4), so what runs past it will not be shown")
                             .arg(late)
                             .arg(cues.size())
                             .arg(core::interopTime(filmEnd))
                             .arg(spans.size()));
}

// Gives each reel in which no cue falls the blank cue, with a notice.
void fillBlankReels(const Plan& plan, QVector<SubtitleTable>& reels, core::Reporter& reporter)
{
    for (int i = 0; i < reels.size(); ++i) {
        if (!reels[i].isEmpty())
            continue;
        reels[i].append(blankCue(plan.reels[i].editRate, plan.reels[i].duration, i == 0));
        reporter.progress(QStringLiteral("Reel %1 of %2 has no cues: its document holds one blank cue (a no-break "
                                         "space for 15 frames), since checkers refuse a subtitle document without "
                                         "cues")
                              .arg(i + 1)
                              .arg(reels.size()));
    }
}

}  // namespace

Cue blankCue(const core::EditRate& editRate, qint64 frames, bool firstReel)
{
    const core::FrameClock clock(editRate);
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
    const core::FrameClock clock(reels.first().editRate);
    qint64 framesBefore = 0;
    for (const Timing& reel : reels) {
        const qint64 frames = reel.duration;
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
        for (; span != spans.end() && span->start <= std::max(cue.TimeIn, cue.TimeOut); ++span) {
            Cue part;
            if (partIn(cue, *span, &part)) {
                result.reels[int(span - spans.begin())].append(std::move(part));
                ++shownIn;
            }
        }
        if (shownIn > 1 && result.crossing++ == 0)
            result.firstCrossing = i;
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
    if (split.crossing > 0) {
        const Cue& first = cues[split.firstCrossing];
        reporter.warning(QStringLiteral("%1 of %2 cues run across a boundary between reels and are cut there, one part "
                                        "in each reel (the first is cue %3, %4 to %5)")
                             .arg(split.crossing)
                             .arg(cues.size())
                             .arg(split.firstCrossing + 1)
                             .arg(core::interopTime(first.TimeIn), core::interopTime(first.TimeOut)));
    }
    fillBlankReels(plan, split.reels, reporter);
    return std::move(split.reels);
}

}  // namespace dcp
