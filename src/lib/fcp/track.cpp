// The items of a track: their edges, those at -1 taken from the transitions
// beside them, and the lines of their titles.
#include "fcp/track.h"

#include "core/report.h"

#include <algorithm>
#include <iterator>

namespace fcp {

using core::fail;

namespace {

enum class Edge { start, end };

QString edgeName(Edge edge)
{
    return edge == Edge::start ? QStringLiteral("start") : QStringLiteral("end");
}

// Where the transition that holds an edge stands, seen from the item.
QString side(Edge edge)
{
    // A start at -1 is set by the transition just before the item, an end at -1 by the one just
    // after.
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

}  // namespace

QString described(const QString& fileName, const Place& place)
{
    // The prefix of every item message: file name, line, then the item.
    return QStringLiteral("%1, line %2: %3").arg(fileName, QString::number(place.line), describeItem(place));
}

namespace {

QString quotedList(const QStringList& texts)
{
    QStringList quoted;
    for (const QString& text : texts)
        quoted << QLatin1Char('"') + text + QLatin1Char('"');
    return quoted.join(QStringLiteral(", "));
}

// Moves a track's titles or clips to their sequence: most sequences have one track.
template <typename Items>
void appendTo(Items& sequenceItems, Items& trackItems)
{
    // An empty sequence takes the whole container by move; otherwise the track's items are copied
    // after those already there.
    if (sequenceItems.empty())
        sequenceItems = std::move(trackItems);
    else
        std::copy(trackItems.cbegin(), trackItems.cend(), std::back_inserter(sequenceItems));
}

QString noTransition(const QString& fileName, const Place& place, Edge edge)
{
    return QStringLiteral("%1 has the %2 frame -1, which marks an edge inside a transition, but no transition item "
                          "stands just %3 it on its track")
        .arg(described(fileName, place), edgeName(edge), side(edge));
}

// Sets the frame at which `transition` (just before the item for its start,
// just after it for its end) puts the item's edge: items of one track count
// frames on the same timeline.
void editPoint(const QString& fileName, const std::optional<Transition>& transition, const Place& place, Edge edge,
               qint64& frame, QString& problem)
{
    // With no neighbouring transition the edge stays at -1 and only the problem is set.
    if (!transition) {
        problem = noTransition(fileName, place, edge);
        return;
    }
    const auto where = [&] {
        return QStringLiteral("%1, line %2: the transition item %3 %4")
            .arg(fileName, QString::number(transition->line), side(edge), describeItem(place));
    };
    // A missing, unreadable or negative transition frame keeps only the first problem and yields
    // 0, so the center case can still add both sides.
    const auto take = [&](const std::optional<Frames>& frames, const QString& name) {
        if (!frames || !frames->problem.isEmpty() || frames->value < 0) {
            if (problem.isEmpty())
                problem = frames && !frames->problem.isEmpty()
                              ? frames->problem
                              : QStringLiteral("%1 has no %2 frame of 0 or more").arg(where(), name);
            return qint64(0);
        }
        return frames->value;
    };
    const QString& alignment = transition->alignment;
    // Start alignments take the transition's start frame and end alignments its end frame. Center
    // takes the midpoint: a start of 100 and an end of 111 give 105, and since both are 0 or more,
    // integer division rounds down. Any other alignment sets a problem and leaves the frame at -1.
    if (alignment == QLatin1String("start") || alignment == QLatin1String("start-black"))
        frame = take(transition->start, QStringLiteral("start"));
    else if (alignment == QLatin1String("end") || alignment == QLatin1String("end-black"))
        frame = take(transition->end, QStringLiteral("end"));
    else if (alignment == QLatin1String("center"))  // whole frames, rounded down
        frame = (take(transition->start, QStringLiteral("start")) + take(transition->end, QStringLiteral("end"))) / 2;
    else
        problem = QStringLiteral("%1 has the alignment \"%2\" (expected start, start-black, end, end-black or center)")
                      .arg(where(), alignment);
}

bool isBlank(QStringView text)
{
    // An empty view counts as blank too.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });  // no-break spaces too
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

}  // namespace

// Cut without copying the text: most titles are one line, kept as it is.
TitleLines titleLines(const QStringList& texts, bool italic)
{
    TitleLines title;
    core::CueLines::Builder lines;
    for (const QString& text : texts) {
        // The bound is inclusive so the last piece is taken: "A\r\nB" splits into "A", "" and "B",
        // and the empty piece is skipped as blank, as is the one after a final break.
        for (int from = 0; from <= text.size();) {
            int to = from;
            while (to < text.size() && !isLineBreak(text[to]))
                ++to;
            const QStringView line = QStringView(text).mid(from, to - from);
            from = to + 1;
            if (isBlank(line))
                continue;
            // A one-line text keeps its own QString rather than a new copy.
            const QString kept = line.size() == text.size() ? text : line.toString();
            // At most two lines over all the texts; later non-blank lines go to dropped and are
            // not checked for unwritable characters.
            if (lines.size() == 2) {
                title.dropped << kept;
                continue;
            }
            // Each kept line is checked until one gives a value of 0 or more, which then stays;
            // takeTitle refuses the title when it is set.
            if (title.unwritable < 0)
                title.unwritable = core::unwritable(kept);
            core::Span span;
            span.text = kept;
            span.italic = italic;
            lines.append({span});
        }
    }
    title.lines = lines.lines();
    return title;
}

Track::Edges Track::edgesOf(const Item& item, const QString& lacking) const
{
    Edges edges;
    // Both edges must exist, be readable and be -1 or more; the first problem found returns at
    // once, before start and end are read.
    for (Edge edge : {Edge::start, Edge::end}) {
        const std::optional<Frames>& frames = edge == Edge::start ? item.start : item.end;
        if (!frames)
            edges.problem = QStringLiteral("%1 %2 but no <%3> frame of its own")
                                .arg(described(fileName_, item.place), lacking, edgeName(edge));
        else if (!frames->problem.isEmpty())
            edges.problem = frames->problem;
        else if (frames->value < -1)
            edges.problem = QStringLiteral("%1 has the %2 frame %3 (expected a frame of 0 or more, or -1 next to a transition)")
                                .arg(described(fileName_, item.place), edgeName(edge), QString::number(frames->value));
        if (!edges.problem.isEmpty())
            return edges;
    }
    edges.start = item.start->value;
    edges.end = item.end->value;
    // An end of -1 is filled in by add(Transition) when the transition after the item arrives.
    edges.endWaits = edges.end == -1;
    // A start of -1 comes from the transition just before the item, if before_ still holds it.
    if (edges.start == -1)
        editPoint(fileName_, before_, item.place, Edge::start, edges.start, edges.problem);
    return edges;
}

void Track::add(const Transition& transition)
{
    // The transition stays in before_ for the next item too, so one transition between two items
    // gives the end of the first and the start of the second; items must be added in track order.
    before_ = transition;
    if (!waiting_)
        return;
    editPoint(fileName_, before_, placeOf(*waiting_), Edge::end, waiting_->edges.end, waiting_->edges.problem);
    settle(*waiting_);
    waiting_.reset();
}

// A generator with a text is a title; one switched off stays one, for the
// message that says titles were left out.
void Track::add(const Generator& generator)
{
    // An item still waiting for its end when another item arrives had no transition after it, and
    // gets that problem now.
    endWaitingItem();
    const TitleLines& text = generator.text;
    // A generator without text lines is no title: an enabled graphic is counted, another enabled
    // one is warned about, and a disabled one leaves no trace.
    if (text.lines.isEmpty()) {
        if (generator.enabled && generator.graphic)
            ++graphics_;
        else if (generator.enabled)
            warnings_ << holdsNoText(generator);
    } else {
        ++titlesRead_;
        // Every title, enabled or not, starts as a switched-off placeholder with edges 0, so
        // switched-off titles can be counted; takeTitle switches it on and fills it.
        titles_.push_back({generator.place, 0, 0, generator.rate, {}, true});
        if (generator.enabled)
            takeTitle(generator);
    }
    // Only a transition right beside an item sets its edges, so each item clears the one before
    // it.
    before_.reset();
}

void Track::takeTitle(const Generator& generator)
{
    const TitleLines& text = generator.text;
    Title& title = titles_.back();
    title.lines = text.lines;
    title.switchedOff = false;
    // refuse only records the problem; addTo ends the job with it when the track is enabled.
    if (text.unwritable >= 0)
        refuse(QStringLiteral("%1 has a text holding the %2, which a subtitle document cannot carry")
                   .arg(described(fileName_, generator.place), core::characterName(text.unwritable)));
    if (!text.dropped.isEmpty())
        warnings_ << QStringLiteral("%1 has %2 text lines; only the first two are kept, and %3 %4 dropped")
                         .arg(described(fileName_, generator.place), QString::number(text.lines.size() + text.dropped.size()),
                              quotedList(text.dropped), text.dropped.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    const Waiting waiting{false, int(titles_.size()) - 1, edgesOf(generator, QStringLiteral("has a text"))};
    if (!waiting.edges.problem.isEmpty())
        refuse(waiting.edges.problem);
    else
        settleOrWait(waiting);
}

QString Track::holdsNoText(const Generator& generator) const
{
    // The generator's name is added only when it is set and differs from the item's name, which
    // described already shows.
    const bool named = !generator.generatorName.isEmpty() && generator.generatorName != generator.place.name;
    return QStringLiteral("%1%2 holds no text and is skipped")
        .arg(described(fileName_, generator.place),
             named ? QStringLiteral(", a \"%1\" generator,").arg(generator.generatorName) : QString());
}

void Track::add(const NestedClip& clip)
{
    endWaitingItem();
    // Like titles, every clip starts as a switched-off placeholder; only an enabled clip gets
    // edges and an <in> frame.
    clips_.append({clip.place, clip.sequence, clip.reference, 0, 0, 0, QString(), true});
    if (clip.enabled) {
        // A clip's problem is stored on it rather than refused: Timeline::place ends the job with
        // it only for a clip that is shown and holds titles.
        Waiting waiting{true, int(clips_.size()) - 1, edgesOf(clip, QStringLiteral("holds a sequence"))};
        Edges& edges = waiting.edges;
        // The <in> frame is checked only when the edges are fine, so the first problem is the one
        // kept.
        if (edges.problem.isEmpty() && clip.in && !clip.in->problem.isEmpty())
            edges.problem = clip.in->problem;
        else if (edges.problem.isEmpty() && (!clip.in || clip.in->value < 0))
            edges.problem =
                QStringLiteral("%1 holds a sequence but no <in> frame of 0 or more").arg(described(fileName_, clip.place));
        clips_.last().in = clip.in ? clip.in->value : 0;
        clips_.last().switchedOff = false;
        settleOrWait(waiting);
    }
    before_.reset();
}

void Track::addOther(bool graphic)
{
    endWaitingItem();
    if (graphic)
        ++graphics_;
    before_.reset();
}

void Track::settleOrWait(const Waiting& item)
{
    // Only an item whose end is -1 and that has no problem yet waits; waiting_ is empty here,
    // since each add calls endWaitingItem first.
    if (item.edges.endWaits && item.edges.problem.isEmpty())
        waiting_ = item;
    else
        settle(item);
}

void Track::endWaitingItem()
{
    if (!waiting_)
        return;
    // The track moved on, or ended, without a transition after this item.
    waiting_->edges.problem = noTransition(fileName_, placeOf(*waiting_), Edge::end);
    settle(*waiting_);
    waiting_.reset();
}

// A title's problem ends the job; a clip's only if it shows titles.
void Track::settle(const Waiting& item)
{
    const Edges& edges = item.edges;
    // A clip takes its edges and problem as they are; a title with a problem is refused instead of
    // taking edges.
    if (item.clip) {
        Placement& clip = clips_[item.index];
        clip.start = edges.start;
        clip.end = edges.end;
        clip.problem = edges.problem;
    } else if (!edges.problem.isEmpty()) {
        refuse(edges.problem);
    } else {
        titles_[item.index].start = edges.start;
        titles_[item.index].end = edges.end;
    }
}

const Place& Track::placeOf(const Waiting& item) const
{
    return item.clip ? clips_[item.index].place : titles_[item.index].place;
}

void Track::refuse(const QString& problem)
{
    if (problem_.isEmpty())
        problem_ = problem;
}

// Everything on a track that is switched off is switched off, whatever its
// own problems.
void Track::addTo(Sequence& sequence, bool enabled, TrackTally& tally, QStringList& warnings)
{
    // An item still waiting at the end of the track gets its missing-transition problem before the
    // track's problem is checked.
    endWaitingItem();
    if (enabled && !problem_.isEmpty())
        fail(problem_);
    // Titles are counted even on a disabled track, since the nested-work limit is based on titles
    // read.
    tally.titlesRead += titlesRead_;
    if (enabled) {
        tally.graphics += graphics_;
        warnings += warnings_;
    } else {
        // A disabled track drops its warnings and graphics count and turns every title and clip
        // back into a switched-off placeholder, so their problems are ignored.
        for (Title& title : titles_)
            title = {title.place, 0, 0, title.rate, {}, true};
        for (Placement& clip : clips_)
            clip = {clip.place, clip.sequence, clip.reference, 0, 0, 0, QString(), true};
    }
    appendTo(sequence.titles, titles_);
    appendTo(sequence.clips, clips_);
}

}  // namespace fcp
