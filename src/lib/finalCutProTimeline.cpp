#include "finalCutProTimeline.h"

#include "finalCutPro.h"
#include "report.h"

#include <algorithm>
#include <limits>

namespace finalCutPro {

using report::fail;

namespace {

// Far beyond any real timeline, and small enough that the tick arithmetic
// below cannot overflow.
constexpr qint64 maximumFrames = 1000000000000;
constexpr qint64 ticksPerSecond = subtitles::ticksPerSecond;
constexpr qint64 ticksPerDay = 24 * 60 * 60 * ticksPerSecond;

// Titles placed through nested sequences more often than this (or twice the
// titles read, when that is more) are refused: a few hundred bytes of
// references could otherwise repeat a title millions of times.
constexpr qint64 maximumNestedTitles = 100000;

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

enum class Edge { start, end };

QString edgeName(Edge edge)
{
    return edge == Edge::start ? QStringLiteral("start") : QStringLiteral("end");
}

// Where the transition that holds an edge stands, seen from the item.
QString side(Edge edge)
{
    return edge == Edge::start ? QStringLiteral("before") : QStringLiteral("after");
}

// "generator item 2 on video track 1 ("Title 2")": its place, then its name or
// else its id, then the nested sequence that holds it.
QString describeItem(const Place& place)
{
    QString item = QStringLiteral("%1 %2 on video track %3").arg(place.kind).arg(place.number).arg(place.track);
    if (!place.name.isEmpty())
        item += QStringLiteral(" (\"%1\")").arg(place.name);
    else if (!place.id.isEmpty())
        item += QStringLiteral(" (id \"%1\")").arg(place.id);
    if (place.nested)
        item += place.sequence.isEmpty() ? QStringLiteral(" in a nested sequence")
                                         : QStringLiteral(" in the nested sequence \"%1\"").arg(place.sequence);
    return item;
}

// A title's lines: its texts split at line breaks (Final Cut Pro writes
// carriage returns), without the lines that are only white space; the lines
// after the first two are `dropped`.
struct TitleLines {
    QVector<subtitles::Line> lines;
    QStringList dropped;
};

TitleLines titleLines(const QStringList& texts, bool italic)
{
    TitleLines title;
    for (const QString& text : texts) {
        const QStringList lines = QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            if (line.trimmed().isEmpty())  // QChar::isSpace counts no-break spaces too
                continue;
            if (title.lines.size() == 2) {
                title.dropped << line;
                continue;
            }
            subtitles::Span span;
            span.text = line;
            span.italic = italic;
            title.lines.append({span});
        }
    }
    return title;
}

QString quotedList(const QStringList& texts)
{
    QStringList quoted;
    for (const QString& text : texts)
        quoted << QLatin1Char('"') + text + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

QString shownTitle(const subtitles::Cue& cue)
{
    return QStringLiteral("\"%1\" (%2 to %3)")
        .arg(subtitles::textsOf(cue.lines).join(QStringLiteral(" / ")), subtitles::interopTime(cue.TimeIn),
             subtitles::interopTime(cue.TimeOut));
}

QString counted(qint64 count, const QString& one, const QString& many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

}  // namespace

qint64 timeConvert(qint64 frames, int timebase, bool ntsc)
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

// ---- Reading: sequences and their tracks ----

int Timeline::addSequence(qint64 line, const QString& id, bool topLevel)
{
    const int index = sequences_.size();
    sequences_.append(Sequence());
    sequences_.last().line = line;
    holdsTitles_.append(-1);
    if (!id.isEmpty() && !ids_.contains(id))
        ids_.insert(id, index);
    if (topLevel)
        topLevel_.append(index);
    return index;
}

QString Timeline::describe(const Place& place) const
{
    return QStringLiteral("%1, line %2: %3").arg(fileName_, QString::number(place.line), describeItem(place));
}

namespace {

// An item's edge frames, or why they cannot be found; `endWaits` when its
// end lies in the transition that follows it.
struct Edges {
    qint64 start = 0;
    qint64 end = 0;
    bool endWaits = false;
    QString problem;
};

QString noTransition(const QString& item, Edge edge)
{
    return QStringLiteral("%1 has the %2 frame -1, which marks an edge inside a transition, but no transition item "
                          "stands just %3 it on its track")
        .arg(item, edgeName(edge), side(edge));
}

// Sets the frame at which `transition` (just before the item for its start,
// just after it for its end) puts the item's edge. Items of one track count
// frames on the same timeline, so the item's rate applies to it.
void editPoint(const QString& fileName, const std::optional<Transition>& transition, const Place& place,
               const QString& item, Edge edge, qint64& frame, QString& problem)
{
    if (!transition) {
        problem = noTransition(item, edge);
        return;
    }
    const QString where = QStringLiteral("%1, line %2: the transition item %3 %4")
                              .arg(fileName, QString::number(transition->line), side(edge), describeItem(place));
    const auto take = [&](const std::optional<qint64>& frames, const QString& name) {
        if (!frames || *frames < 0) {
            problem = QStringLiteral("%1 has no %2 frame of 0 or more").arg(where, name);
            return qint64(0);
        }
        return *frames;
    };
    const QString& alignment = transition->alignment;
    if (alignment == QLatin1String("start") || alignment == QLatin1String("start-black"))
        frame = take(transition->start, QStringLiteral("start"));
    else if (alignment == QLatin1String("end") || alignment == QLatin1String("end-black"))
        frame = take(transition->end, QStringLiteral("end"));
    else if (alignment == QLatin1String("center"))  // whole frames, rounded down
        frame = (take(transition->start, QStringLiteral("start")) + take(transition->end, QStringLiteral("end"))) / 2;
    else
        problem = QStringLiteral("%1 has the alignment \"%2\" (expected start, start-black, end, end-black or center)")
                      .arg(where, alignment);
}

// `lacking` completes "has a text but no <start> frame of its own".
Edges edgesOf(const QString& fileName, const Item& item, const QString& described, const QString& lacking,
              const std::optional<Transition>& before)
{
    Edges edges;
    for (Edge edge : {Edge::start, Edge::end}) {
        const std::optional<qint64>& frames = edge == Edge::start ? item.start : item.end;
        if (!frames)
            edges.problem = QStringLiteral("%1 %2 but no <%3> frame of its own").arg(described, lacking, edgeName(edge));
        else if (*frames < -1)
            edges.problem = QStringLiteral("%1 has the %2 frame %3 (expected a frame of 0 or more, or -1 next to a transition)")
                                .arg(described, edgeName(edge), QString::number(*frames));
        if (!edges.problem.isEmpty())
            return edges;
    }
    edges.start = *item.start;
    edges.end = *item.end;
    edges.endWaits = edges.end == -1;
    if (edges.start == -1)
        editPoint(fileName, before, item.place, described, Edge::start, edges.start, edges.problem);
    return edges;
}

}  // namespace

// Finds the edges of a track's items, those at -1 from the transitions beside
// them, and adds the items to their sequence.
class Timeline::TrackEdges {
public:
    TrackEdges(Timeline& timeline, Sequence& sequence, const Track& track, bool enabled)
        : timeline_(timeline), sequence_(sequence), track_(track), enabled_(enabled)
    {
    }

    void run()
    {
        std::optional<Transition> before;  // the transition just before the current item
        std::optional<Pending> waiting;    // an item whose end lies in the next transition
        for (const Track::Entry& entry : track_.entries_) {
            if (entry.kind == Track::Kind::transition) {
                before = track_.transitions_[entry.index];
                if (waiting) {
                    editPoint(timeline_.fileName_, before, item(waiting->entry).place, waiting->where, Edge::end,
                              waiting->edges.end, waiting->edges.problem);
                    add(*waiting);
                    waiting.reset();
                }
                continue;
            }
            if (waiting) {
                endsWithoutTransition(*waiting);
                waiting.reset();
            }
            if (entry.kind == Track::Kind::generator)
                waiting = takeGenerator(entry, before);
            else if (entry.kind == Track::Kind::clip)
                waiting = takeClip(entry, before);
            before.reset();
        }
        if (waiting)
            endsWithoutTransition(*waiting);
    }

private:
    struct Pending {
        Track::Entry entry;
        QString where;
        Edges edges;
        QVector<subtitles::Line> lines;
    };

    const Item& item(const Track::Entry& entry) const
    {
        if (entry.kind == Track::Kind::generator)
            return track_.generators_[entry.index];
        return track_.clips_[entry.index];
    }

    // Returns the title when its end is still to be taken from the transition that follows.
    std::optional<Pending> takeGenerator(const Track::Entry& entry, const std::optional<Transition>& before)
    {
        const Generator& generator = track_.generators_[entry.index];
        const QString where = timeline_.describe(generator.place);
        const bool switchedOff = !enabled_ || !generator.enabled;
        TitleLines text = titleLines(generator.texts, generator.italic);
        if (text.lines.isEmpty()) {
            if (!switchedOff)
                timeline_.reading_.warnings << holdsNoText(generator, where);
            return std::nullopt;
        }
        ++timeline_.titlesRead_;
        if (switchedOff) {
            sequence_.titles.append({where, 0, 0, generator.rate, {}, true});
            return std::nullopt;
        }
        for (const subtitles::Line& line : text.lines) {
            const int c = report::unwritable(subtitles::textOf(line));
            if (c >= 0)
                fail(QStringLiteral("%1 has a text holding the %2, which a subtitle document cannot carry")
                         .arg(where, report::characterName(c)));
        }
        if (!text.dropped.isEmpty())
            timeline_.reading_.warnings << QStringLiteral("%1 has %2 text lines; only the first two are kept, and %3 %4 dropped")
                                               .arg(where, QString::number(text.lines.size() + text.dropped.size()),
                                                    quotedList(text.dropped),
                                                    text.dropped.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
        Pending title{entry, where, edgesOf(timeline_.fileName_, generator, where, QStringLiteral("has a text"), before),
                      std::move(text.lines)};
        if (!title.edges.problem.isEmpty())
            fail(title.edges.problem);
        return pendingOrAdded(title);
    }

    static QString holdsNoText(const Generator& generator, const QString& where)
    {
        const bool named = !generator.generatorName.isEmpty() && generator.generatorName != generator.place.name;
        return QStringLiteral("%1%2 holds no text and is skipped")
            .arg(where, named ? QStringLiteral(", a \"%1\" generator,").arg(generator.generatorName) : QString());
    }

    std::optional<Pending> takeClip(const Track::Entry& entry, const std::optional<Transition>& before)
    {
        const NestedClip& clip = track_.clips_[entry.index];
        const QString where = timeline_.describe(clip.place);
        if (!enabled_ || !clip.enabled) {
            sequence_.clips.append({where, clip.sequence, clip.reference, 0, 0, 0, QString(), true});
            return std::nullopt;
        }
        Pending pending{entry, where, edgesOf(timeline_.fileName_, clip, where, QStringLiteral("holds a sequence"), before), {}};
        if (pending.edges.problem.isEmpty() && (!clip.in || *clip.in < 0))
            pending.edges.problem = QStringLiteral("%1 holds a sequence but no <in> frame of 0 or more").arg(where);
        return pendingOrAdded(pending);
    }

    std::optional<Pending> pendingOrAdded(const Pending& pending)
    {
        if (pending.edges.endWaits && pending.edges.problem.isEmpty())
            return pending;
        add(pending);
        return std::nullopt;
    }

    void endsWithoutTransition(Pending& pending)
    {
        pending.edges.problem = noTransition(pending.where, Edge::end);
        add(pending);
    }

    // A title's problem ends the job; a clip's only if it shows titles.
    void add(const Pending& pending)
    {
        const Edges& edges = pending.edges;
        if (pending.entry.kind == Track::Kind::clip) {
            const NestedClip& clip = track_.clips_[pending.entry.index];
            sequence_.clips.append({pending.where, clip.sequence, clip.reference, edges.start, edges.end,
                                    clip.in.value_or(0), edges.problem, false});
            return;
        }
        if (!edges.problem.isEmpty())
            fail(edges.problem);
        sequence_.titles.append(
            {pending.where, edges.start, edges.end, track_.generators_[pending.entry.index].rate, pending.lines, false});
    }

    Timeline& timeline_;
    Sequence& sequence_;
    const Track& track_;
    const bool enabled_;
};

void Timeline::addTrack(int sequence, const Track& track, bool enabled)
{
    TrackEdges(*this, sequences_[sequence], track, enabled).run();
}

// ---- The cues: nested sequences placed in the top-level ones ----

// How a sequence's frames stand in the top-level timeline.
struct Timeline::Frame {
    bool nested = false;
    bool switchedOff = false;
    qint64 offset = 0;  // top-level frame = sequence frame + offset
    qint64 from = 0;    // the visible part, in top-level frames (nested only)
    qint64 to = 0;
    std::optional<Rate> rate;  // of the outermost nested sequence
};

subtitles::Reading Timeline::cues()
{
    for (int sequence : topLevel_) {
        QVector<int> within;
        place(sequence, Frame(), within);
    }
    subtitles::sortByStart(reading_.cues);
    warnAboutOverlap();
    const QString left = leftOut();
    if (reading_.cues.isEmpty())
        fail(QStringLiteral("no text titles found in %1").arg(fileName_) + (left.isEmpty() ? QString() : QStringLiteral("; ") + left));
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
        const int nested = target(clip);
        if (nested < 0) {
            if (!frame.switchedOff && !clip.switchedOff)
                reading_.warnings << missingSequence(clip);
            continue;
        }
        if (!holdsTitles(nested))
            continue;
        spendNestedWork();
        if (within.contains(nested))
            fail(QStringLiteral("%1 holds the sequence that starts on line %2, which holds this clip: "
                                "a sequence cannot be nested in itself")
                     .arg(clip.where, QString::number(sequences_[nested].line)));
        if (within.size() > maximumNesting)
            fail(QStringLiteral("%1 holds a sequence nested more than %2 levels deep").arg(clip.where).arg(maximumNesting));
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
                 .arg(title.where));
    reading_.cues.append({timeConvert(start, rate->timebase, rate->ntsc), timeConvert(end, rate->timebase, rate->ntsc),
                          title.lines});
}

void Timeline::spendNestedWork()
{
    const qint64 limit = std::max(maximumNestedTitles, 2 * titlesRead_);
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
    bool holds = !sequences_[index].titles.isEmpty();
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

QString Timeline::missingSequence(const Placement& clip) const
{
    return QStringLiteral("%1 holds the sequence \"%2\" by its id only, and the file does not describe that sequence; "
                          "its titles, if any, are not read")
        .arg(clip.where, clip.reference);
}

// Titles on different tracks that overlap would be drawn on top of each other.
void Timeline::warnAboutOverlap()
{
    const subtitles::SubtitleTable& cues = reading_.cues;
    const int second = subtitles::firstOverlap(cues);
    if (second < 0)
        return;
    int first = 0;  // the one before it that ends last
    for (int i = 1; i < second; ++i)
        if (cues[i].TimeOut > cues[first].TimeOut)
            first = i;
    reading_.warnings << QStringLiteral("%1: the titles %2 and %3 overlap in time and would be drawn on top of each other")
                             .arg(fileName_, shownTitle(cues[first]), shownTitle(cues[second]));
}

// What the cues leave out: titles switched off, and Premiere graphics, whose text is not read.
QString Timeline::leftOut() const
{
    QStringList parts;
    if (switchedOff_ > 0)
        parts << counted(switchedOff_, QStringLiteral("title that the editor switched off is left out"),
                         QStringLiteral("titles that the editor switched off are left out"));
    if (graphics_ > 0)
        parts << QStringLiteral("the text of its %1 is not read")
                     .arg(counted(graphics_, QStringLiteral("Premiere graphics clip"), QStringLiteral("Premiere graphics clips")));
    return parts.join(QStringLiteral("; "));
}

}  // namespace finalCutPro
