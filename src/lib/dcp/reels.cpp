#include "dcp/reels.h"

#include "core/conform.h"

#include <algorithm>
#include <limits>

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

// "00:00:05:12 at 24 fps": where reel `reel` (from 0) ends, at the package's
// edit rate; the reels are laid end to end.
QString reelEnd(const QVector<Timing>& reels, int reel)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    qint64 frames = 0;
    for (int i = 0; i <= reel; ++i) {
        const qint64 duration = reels[i].duration;
        frames = duration > most - frames ? most : frames + duration;
    }
    return core::frameTimeText(frames, reels.first().editRate);
}

// " (the last ends 3.6 s after it)", and the conform that would pull the cues
// onto the package when the overrun is close to what a common one removes.
QString overrun(const Plan& plan, const SubtitleTable& cues, qint64 filmEnd)
{
    qint64 latest = 0;
    for (const Cue& cue : cues)
        latest = std::max({latest, cue.TimeIn, cue.TimeOut});
    QString text = QStringLiteral(" (the last ends %1 after it)").arg(core::durationText(latest - filmEnd));
    const core::EditRate rate = plan.reels.first().editRate;
    const std::optional<core::EditRate> source = core::conformFor(latest - filmEnd, filmEnd, rate.numerator, rate.denominator);
    if (source) {
        const QString value = source->denominator == 1
                                  ? QString::number(source->numerator)
                                  : QStringLiteral("%1/%2").arg(source->numerator).arg(source->denominator);
        text += QStringLiteral("; if the subtitle was timed against the same frames at %1, the source rate \"%2\" "
                               "(--source-rate %2) conforms it to the package's %3")
                    .arg(core::rateText(*source), value, core::rateText(rate));
    }
    return text;
}

void warnAboutLateCues(const Plan& plan, const QVector<ReelSpan>& spans, const SubtitleTable& cues,
                       core::Reporter& reporter)
{
    const qint64 filmEnd = spans.last().end;
    const int late = int(std::count_if(cues.begin(), cues.end(), [&](const Cue& cue) { return endsLate(cue, filmEnd); }));
    if (late == 0)
        return;
    if (plan.reels.size() == 1)
        reporter.warning(QStringLiteral("%1 of %2 cues end after the package's first reel, which ends at %3%4, so "
                                        "they will not be shown")
                             .arg(late)
                             .arg(cues.size())
                             .arg(reelEnd(plan.reels, 0), overrun(plan, cues, filmEnd)));
    else
        reporter.warning(QStringLiteral("%1 of %2 cues end after the package's last reel, which ends at %3 "
                                        "(reel %4)%5, so what runs past it will not be shown")
                             .arg(late)
                             .arg(cues.size())
                             .arg(reelEnd(plan.reels, plan.reels.size() - 1))
                             .arg(spans.size())
                             .arg(overrun(plan, cues, filmEnd)));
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
