#pragma once

// The items of a Final Cut Pro sequence's tracks as the reader collects them,
// and how a track's items find their edges (those next to a transition from
// it) and become the titles and nested clips of their sequence.

#include "core/cueTable.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace fcp {

class TrackEdges;

// Sequences nested deeper than this are refused.
constexpr int maximumNesting = 64;

// A rate as the export writes it. Its values are checked where a title uses
// them: `problem`, naming the line, says why they cannot be read.
struct Rate {
    int timebase = 0;
    bool ntsc = false;
    QString problem;
};

// A frame count as the export writes it, checked where it is used, as a rate
// is: an item that nothing shows may hold any text.
struct Frames {
    qint64 value = 0;
    QString problem;
};

// Where an item stands in the export, for messages.
struct Place {
    qint64 line = 0;  // of its start tag
    QString kind;     // "generator item" or "clip item"
    int track = 0;    // the video track, counting from 1
    int number = 0;   // its place among the items of its kind on its track
    QString name;
    QString id;
    bool nested = false;  // in a nested sequence, named by `sequence` when it has a name
    QString sequence;
};

// A track item as written: its frames may be -1 next to a transition.
struct Item {
    Place place;
    std::optional<Frames> start;
    std::optional<Frames> end;
    bool enabled = true;
};

// A title's lines: its texts split at line breaks (Final Cut Pro writes
// carriage returns), without the lines that are only white space; the lines
// after the first two are `dropped`.
struct TitleLines {
    QVector<core::Line> lines;
    QStringList dropped;
};

// The lines of a generator's text parameters' values (the text, or the
// inputs of a Motion template in order), in italic or not.
TitleLines titleLines(const QStringList& texts, bool italic);

// A generator item.
struct Generator : Item {
    QString generatorName;  // of its effect
    bool graphic = false;   // a Premiere graphic, whose text is stored in a form not read
    std::optional<Rate> rate;  // its own, or that of the generator item before it
    TitleLines text;
};

// A clip item that holds a sequence: a body read in place, or a reference by id.
struct NestedClip : Item {
    std::optional<Frames> in;
    int sequence = -1;  // the body held in place, or -1
    QString reference;  // the sequence's id, by which a clip without its body finds it
};

struct Transition {
    qint64 line = 0;
    std::optional<Frames> start;
    std::optional<Frames> end;
    QString alignment;
};

// A title of a sequence, in that sequence's frames.
struct Title {
    Place place;
    qint64 start = 0;
    qint64 end = 0;
    std::optional<Rate> rate;
    QVector<core::Line> lines;
    bool switchedOff = false;
};

// A nested clip with its edges resolved. `problem` says why they could not be,
// which matters only when the clip shows titles.
struct Placement {
    Place place;
    int sequence = -1;
    QString reference;
    qint64 start = 0;
    qint64 end = 0;
    qint64 in = 0;
    QString problem;
    bool switchedOff = false;
};

struct Sequence {
    qint64 line = 0;
    QString name;
    std::optional<Rate> rate;
    QVector<Title> titles;
    QVector<Placement> clips;
};

// The items of a track in their order; the track's <enabled> follows them.
class Track {
public:
    void add(Generator generator)
    {
        entries_.append({Kind::generator, int(generators_.size())});
        generators_.append(std::move(generator));
    }
    void add(NestedClip clip)
    {
        entries_.append({Kind::clip, int(clips_.size())});
        clips_.append(std::move(clip));
    }
    void add(Transition transition)
    {
        entries_.append({Kind::transition, int(transitions_.size())});
        transitions_.append(std::move(transition));
    }
    // Any other item; a Premiere graphic is counted when it is shown.
    void addOther(bool graphic = false) { entries_.append({graphic ? Kind::graphic : Kind::other, 0}); }

private:
    friend class TrackEdges;
    enum class Kind { generator, clip, transition, graphic, other };
    struct Entry {
        Kind kind;
        int index;
    };
    QVector<Entry> entries_;
    QVector<Generator> generators_;
    QVector<NestedClip> clips_;
    QVector<Transition> transitions_;
};

// What reading the tracks counts across the export.
struct TrackTally {
    qint64 titlesRead = 0;
    qint64 graphics = 0;  // Premiere graphics clips shown, whose text is not read
};

// "file, line 12: generator item 2 on video track 1 ("Title 2")".
QString described(const QString& fileName, const Place& place);

// Finds the edges of a track's items, those at -1 from the transitions beside
// them, and adds the items to their sequence; warnings go to `warnings`.
void addTrackItems(const QString& fileName, Sequence& sequence, const Track& track, bool enabled, TrackTally& tally,
                   QStringList& warnings);

}  // namespace fcp
