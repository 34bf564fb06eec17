#include "fcp/timeline.h"

#include "core/report.h"

#include <algorithm>
#include <numeric>

namespace fcp {

using core::fail;

namespace {


// Titles and clips met in nested sequences beyond this many, or beyond ten
// times the titles read when that is more, end the job: a few hundred bytes
// of clips that each show a sequence twice could otherwise repeat a title
// millions of times. A real export places each title a few times at most.
constexpr qint64 nestedWorkFloor = 10000;
constexpr qint64 nestedWorkPerTitle = 10;


// "00:00:05:12 at 24 fps": a frame's time code at the rate.
QString frameAt(qint64 frame, const Rate& rate)
{
    return core::frameTimeText(frame, {qint64(rate.timebase) * 1000, rate.ntsc ? 1001 : 1000});
}

QString timeCode(qint64 frame, const Rate& rate)
{
    return core::timeCodeText(frame, rate.timebase);
}

QString counted(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

}  // namespace

QString Timeline::describe(const Place& place) const
{
    return described(fileName_, place);
}

void Timeline::addTrack(int sequence, Track& track, bool enabled)
{
    track.addTo(sequences_[sequence], enabled, tally_, reading_.warnings);
}

int Timeline::addSequence(qint64 line, const QString& id, bool topLevel)
{
    const int index = sequences_.size();
    sequences_.resize(index + 1);
    sequences_.last().line = line;
    holdsTitles_.append(-1);
    if (!id.isEmpty() && !ids_.contains(id))
        ids_.insert(id, index);
    if (topLevel)
        topLevel_.append(index);
    return index;
}

// How a sequence's frames stand in the top-level timeline.
struct Timeline::Frame {
    bool nested = false;
    bool switchedOff = false;
    qint64 offset = 0;  // top-level frame = sequence frame + offset
    qint64 from = 0;    // the visible part, in top-level frames (nested only)
    qint64 to = 0;
    std::optional<Rate> rate;  // of the outermost nested sequence
};

core::Reading Timeline::cues()
{
    warnAboutMissingSequences();
    int topLevelTitles = 0;  // most of the cues, often all
    for (int sequence : topLevel_)
        topLevelTitles += int(sequences_[sequence].titles.size());
    reading_.cues.reserve(topLevelTitles);
    shown_.reserve(topLevelTitles);
    for (int sequence : topLevel_) {
        QVector<int> within;
        place(sequence, Frame(), within);
    }
    if (latest_ >= 0)
        reading_.latest.what = describe(*shown_[latest_].place) + QLatin1Char(' ') + reach(shown_[latest_]);
    sortCues();
    reading_.rates.reserve(shown_.size());
    for (const Shown& shown : shown_)
        reading_.rates.append(core::EditRate{shown.rate.ntsc ? shown.rate.timebase * 1000LL : shown.rate.timebase,
                                             shown.rate.ntsc ? 1001 : 1});
    warnAboutOverlap();
    const QString left = leftOut();
    if (reading_.cues.isEmpty())
        fail(QStringLiteral("no text titles found in %1").arg(fileName_) +
             (left.isEmpty() ? QString() : QStringLiteral("; ") + left));
    if (!left.isEmpty())
        reading_.warnings << QStringLiteral("%1: %2").arg(fileName_, left);
    return std::move(reading_);
}

// Places the sequence's titles, then those of the sequences its clips hold;
// `within` holds the sequences being placed, outermost first.
void Timeline::place(int index, const Frame& frame, QVector<int>& within)
{
    within.append(index);
    const Sequence& sequence = sequences_[index];
    for (const Title& title : sequence.titles)
        placeTitle(sequence, title, frame);
    for (const Placement& clip : sequence.clips) {
        spendNestedWork();
        const int nested = target(clip);
        if (nested < 0 || !holdsTitles(nested))
            continue;
        if (within.contains(nested))
            fail(QStringLiteral("%1 holds the sequence that starts on line %2, which holds this clip: "
                                "a sequence cannot be nested in itself")
                     .arg(describe(clip.place), QString::number(sequences_[nested].line)));
        if (within.size() > maximumNesting)
            fail(QStringLiteral("%1 holds a sequence nested more than %2 levels deep")
                     .arg(describe(clip.place))
                     .arg(maximumNesting));
        Frame inner;
        inner.nested = true;
        inner.switchedOff = frame.switchedOff || clip.switchedOff;
        inner.rate = frame.rate ? frame.rate : sequences_[nested].rate;
        if (!inner.switchedOff) {
            if (!clip.problem.isEmpty())
                fail(clip.problem);
            // The clip shows the nested frames in..in + (end - start) from its start on, and only those.
            inner.offset = frame.offset + clip.start - clip.in;
            inner.from = frame.offset + clip.start;
            inner.to = frame.offset + clip.end;
            if (frame.nested) {
                inner.from = std::max(inner.from, frame.from);
                inner.to = std::min(inner.to, frame.to);
            }
            if (inner.from >= inner.to)
                continue;
        }
        place(nested, inner, within);
    }
    within.removeLast();
}

void Timeline::placeTitle(const Sequence& sequence, const Title& title, const Frame& frame)
{
    if (frame.nested)
        spendNestedWork();
    if (frame.switchedOff || title.switchedOff) {
        ++switchedOff_;
        return;
    }
    qint64 start = title.start;
    qint64 end = title.end;
    if (frame.nested) {  // cut to the visible part of the clips that hold it
        start = std::max(start + frame.offset, frame.from);
        end = std::min(end + frame.offset, frame.to);
        if (start >= end)
            return;
    }
    const std::optional<Rate> rate = frame.rate ? frame.rate : title.rate ? title.rate : sequence.rate;
    if (!rate)
        fail(QStringLiteral("%1 has no rate, and neither its sequence nor a generator item before it has one "
                            "(expected a <rate> with a <timebase>)")
                 .arg(describe(title.place)));
    if (!rate->problem.isEmpty())
        fail(rate->problem);
    const Shown shown{&title.place, start, end, *rate};
    core::Cue cue{core::timebaseTicks(start, rate->timebase, rate->ntsc), core::timebaseTicks(end, rate->timebase, rate->ntsc),
                       title.lines};
    const qint64 reached = std::max(cue.TimeIn, cue.TimeOut);
    if (reached >= core::timeLineEnd)
        fail(QStringLiteral("%1 %2; %3").arg(describe(title.place), reach(shown), core::pastTimeLineEnd()));
    if (reached > reading_.latest.ticks) {
        reading_.latest.ticks = reached;
        latest_ = shown_.size();
    }
    reading_.cues.append(std::move(cue));
    shown_.append(shown);
}

// "ends at frame 150 (00:00:06:00 at 25 fps)", or where it starts when that is later.
QString Timeline::reach(const Shown& shown)
{
    const bool ends = shown.end >= shown.start;
    const qint64 frame = ends ? shown.end : shown.start;
    return QStringLiteral("%1 at frame %2 (%3)")
        .arg(ends ? QStringLiteral("ends") : QStringLiteral("starts"), QString::number(frame), frameAt(frame, shown.rate));
}

// The cues in order of their start times, keeping the order of those that
// start together, and where they come from in the same order.
void Timeline::sortCues()
{
    core::SubtitleTable& cues = reading_.cues;
    const auto earlier = [](const core::Cue& a, const core::Cue& b) { return a.TimeIn < b.TimeIn; };
    if (std::is_sorted(cues.cbegin(), cues.cend(), earlier))  // as the titles of one track are
        return;
    QVector<int> order(cues.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return earlier(cues[a], cues[b]); });
    core::SubtitleTable sorted;
    QVector<Shown> shown;
    sorted.reserve(cues.size());
    shown.reserve(cues.size());
    for (int i : order) {
        sorted.append(std::move(cues[i]));
        shown.append(shown_[i]);
    }
    cues = std::move(sorted);
    shown_ = std::move(shown);
}

void Timeline::spendNestedWork()
{
    const qint64 limit = std::max(nestedWorkFloor, nestedWorkPerTitle * tally_.titlesRead);
    if (++nestedWork_ > limit)
        fail(QStringLiteral("%1: its nested sequences repeat their titles more than %2 times, far more than any film "
                            "shows; the file is refused")
                 .arg(fileName_)
                 .arg(limit));
}

// Whether placing the sequence places any title, shown or switched off.
bool Timeline::holdsTitles(int index, int depth)
{
    if (depth > maximumNesting)
        return true;  // placing it reports the depth
    signed char& known = holdsTitles_[index];
    if (known >= 0)
        return known == 1;
    known = 0;  // while it is looked at: a sequence that holds itself adds nothing
    bool holds = !sequences_[index].titles.empty();
    for (const Placement& clip : sequences_[index].clips) {
        if (holds)
            break;
        const int nested = target(clip);
        holds = nested >= 0 && holdsTitles(nested, depth + 1);
    }
    holdsTitles_[index] = holds ? 1 : 0;
    return holds;
}

int Timeline::target(const Placement& clip) const
{
    return clip.sequence >= 0 ? clip.sequence : ids_.value(clip.reference, -1);
}

// Once for each clip, however often its sequence is placed.
void Timeline::warnAboutMissingSequences()
{
    for (const Sequence& sequence : sequences_)
        for (const Placement& clip : sequence.clips)
            if (target(clip) < 0 && !clip.switchedOff)
                reading_.warnings << QStringLiteral("%1 holds the sequence \"%2\" by its id only, and the file does not "
                                                    "describe that sequence; its titles, if any, are not read")
                                         .arg(describe(clip.place), clip.reference);
}

// Titles on different tracks that overlap would be drawn on top of each other.
void Timeline::warnAboutOverlap()
{
    const core::SubtitleTable& cues = reading_.cues;
    const int second = core::firstOverlap(cues);
    if (second < 0)
        return;
    int first = 0;  // the one before it that ends last
    for (int i = 1; i < second; ++i)
        if (cues[i].TimeOut > cues[first].TimeOut)
            first = i;
    reading_.warnings << QStringLiteral("%1: the titles %2 and %3 overlap in time and would be drawn on top of each other")
                             .arg(fileName_, shownTitle(first), shownTitle(second));
}

// "\"Hello / there\" (frames 25 to 150, 00:00:01:00 to 00:00:06:00 at 25 fps)"
QString Timeline::shownTitle(int cue) const
{
    const Shown& shown = shown_[cue];
    return QStringLiteral("\"%1\" (frames %2 to %3, %4 to %5)")
        .arg(core::textsOf(reading_.cues[cue].lines).join(QStringLiteral(" / ")), QString::number(shown.start),
             QString::number(shown.end), timeCode(shown.start, shown.rate), frameAt(shown.end, shown.rate));
}

// What the cues leave out: titles switched off, and Premiere graphics, whose text is not read.
QString Timeline::leftOut() const
{
    QStringList parts;
    if (switchedOff_ > 0)
        parts << counted(switchedOff_, QStringLiteral("title that the editor switched off is left out"),
                         QStringLiteral("titles that the editor switched off are left out"));
    if (tally_.graphics > 0)
        parts << QStringLiteral("the text of its %1 is not read")
                     .arg(counted(tally_.graphics, QStringLiteral("Premiere graphics clip"),
                                  QStringLiteral("Premiere graphics clips")));
    return parts.join(QStringLiteral("; "));
}

}  // namespace fcp
