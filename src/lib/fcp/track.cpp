// The items of a track: their edges, those at -1 taken from the transitions
// beside them, and the lines of their titles.
#include "fcp/track.h"

#include "core/report.h"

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

// An item's edge frames, or why they cannot be found; `endWaits` when its
// end lies in the transition that follows it.
struct Edges {
    qint64 start = 0;
    qint64 end = 0;
    bool endWaits = false;
    QString problem;
};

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
    if (!transition) {
        problem = noTransition(fileName, place, edge);
        return;
    }
    const auto where = [&] {
        return QStringLiteral("%1, line %2: the transition item %3 %4")
            .arg(fileName, QString::number(transition->line), side(edge), describeItem(place));
    };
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

// `lacking` completes "has a text but no <start> frame of its own".
Edges edgesOf(const QString& fileName, const Item& item, const QString& lacking, const std::optional<Transition>& before)
{
    Edges edges;
    for (Edge edge : {Edge::start, Edge::end}) {
        const std::optional<Frames>& frames = edge == Edge::start ? item.start : item.end;
        if (!frames)
            edges.problem = QStringLiteral("%1 %2 but no <%3> frame of its own")
                                .arg(described(fileName, item.place), lacking, edgeName(edge));
        else if (!frames->problem.isEmpty())
            edges.problem = frames->problem;
        else if (frames->value < -1)
            edges.problem = QStringLiteral("%1 has the %2 frame %3 (expected a frame of 0 or more, or -1 next to a transition)")
                                .arg(described(fileName, item.place), edgeName(edge), QString::number(frames->value));
        if (!edges.problem.isEmpty())
            return edges;
    }
    edges.start = item.start->value;
    edges.end = item.end->value;
    edges.endWaits = edges.end == -1;
    if (edges.start == -1)
        editPoint(fileName, before, item.place, Edge::start, edges.start, edges.problem);
    return edges;
}

}  // namespace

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
            core::Span span;
            span.text = line;
            span.italic = italic;
            title.lines.append({span});
        }
    }
    return title;
}

// Finds the edges of a track's items, those at -1 from the transitions beside
// them, and adds the items to their sequence.
class TrackEdges {
public:
    TrackEdges(const QString& fileName, Sequence& sequence, const Track& track, bool enabled, TrackTally& tally,
               QStringList& warnings)
        : fileName_(fileName), sequence_(sequence), track_(track), enabled_(enabled), tally_(tally), warnings_(warnings)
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
                    editPoint(fileName_, before, item(waiting->entry).place, Edge::end, waiting->edges.end,
                              waiting->edges.problem);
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
            else if (entry.kind == Track::Kind::graphic && enabled_)
                ++tally_.graphics;
            before.reset();
        }
        if (waiting)
            endsWithoutTransition(*waiting);
    }

private:
    struct Pending {
        Track::Entry entry;
        Edges edges;
        QVector<core::Line> lines;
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
        const bool switchedOff = !enabled_ || !generator.enabled;
        const TitleLines& text = generator.text;
        if (text.lines.isEmpty()) {
            if (switchedOff)
                return std::nullopt;
            if (generator.graphic)
                ++tally_.graphics;
            else
                warnings_ << holdsNoText(generator);
            return std::nullopt;
        }
        ++tally_.titlesRead;
        if (switchedOff) {
            sequence_.titles.append({generator.place, 0, 0, generator.rate, {}, true});
            return std::nullopt;
        }
        for (const core::Line& line : text.lines) {
            const int c = core::unwritable(core::textOf(line));
            if (c >= 0)
                fail(QStringLiteral("%1 has a text holding the %2, which a subtitle document cannot carry")
                         .arg(described(fileName_, generator.place), core::characterName(c)));
        }
        if (!text.dropped.isEmpty())
            warnings_
                << QStringLiteral("%1 has %2 text lines; only the first two are kept, and %3 %4 dropped")
                       .arg(described(fileName_, generator.place), QString::number(text.lines.size() + text.dropped.size()),
                            quotedList(text.dropped), text.dropped.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
        Pending title{entry, edgesOf(fileName_, generator, QStringLiteral("has a text"), before), text.lines};
        if (!title.edges.problem.isEmpty())
            fail(title.edges.problem);
        return pendingOrAdded(title);
    }

    QString holdsNoText(const Generator& generator) const
    {
        const bool named = !generator.generatorName.isEmpty() && generator.generatorName != generator.place.name;
        return QStringLiteral("%1%2 holds no text and is skipped")
            .arg(described(fileName_, generator.place),
                 named ? QStringLiteral(", a \"%1\" generator,").arg(generator.generatorName) : QString());
    }

    std::optional<Pending> takeClip(const Track::Entry& entry, const std::optional<Transition>& before)
    {
        const NestedClip& clip = track_.clips_[entry.index];
        if (!enabled_ || !clip.enabled) {
            sequence_.clips.append({clip.place, clip.sequence, clip.reference, 0, 0, 0, QString(), true});
            return std::nullopt;
        }
        Pending pending{entry, edgesOf(fileName_, clip, QStringLiteral("holds a sequence"), before), {}};
        if (pending.edges.problem.isEmpty() && clip.in && !clip.in->problem.isEmpty())
            pending.edges.problem = clip.in->problem;
        else if (pending.edges.problem.isEmpty() && (!clip.in || clip.in->value < 0))
            pending.edges.problem =
                QStringLiteral("%1 holds a sequence but no <in> frame of 0 or more").arg(described(fileName_, clip.place));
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
        pending.edges.problem = noTransition(fileName_, item(pending.entry).place, Edge::end);
        add(pending);
    }

    // A title's problem ends the job; a clip's only if it shows titles.
    void add(const Pending& pending)
    {
        const Edges& edges = pending.edges;
        if (pending.entry.kind == Track::Kind::clip) {
            const NestedClip& clip = track_.clips_[pending.entry.index];
            sequence_.clips.append(
                {clip.place, clip.sequence, clip.reference, edges.start, edges.end, clip.in ? clip.in->value : 0, edges.problem, false});
            return;
        }
        if (!edges.problem.isEmpty())
            fail(edges.problem);
        const Generator& generator = track_.generators_[pending.entry.index];
        sequence_.titles.append({generator.place, edges.start, edges.end, generator.rate, pending.lines, false});
    }

    const QString& fileName_;
    Sequence& sequence_;
    const Track& track_;
    const bool enabled_;
    TrackTally& tally_;
    QStringList& warnings_;
};

void addTrackItems(const QString& fileName, Sequence& sequence, const Track& track, bool enabled, TrackTally& tally,
                   QStringList& warnings)
{
    TrackEdges(fileName, sequence, track, enabled, tally, warnings).run();
}

}  // namespace fcp
