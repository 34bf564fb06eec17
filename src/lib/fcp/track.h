#pragma once

// The items of a Final Cut Pro sequence's tracks as the reader collects them,
// and how a track's items find their edges (those next to a transition from
// it) and become the titles and nested clips of their sequence.

#include "core/cueTable.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <deque>
#include <optional>

namespace fcp {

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
// after the first two are `dropped`. `unwritable` is the first character of
// the lines kept that no subtitle document can carry, or -1.
struct TitleLines {
    core::CueLines lines;
    QStringList dropped;
    int unwritable = -1;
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
    core::CueLines lines;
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

// Titles stay where they are put while more are added: a sequence may hold
// hundreds of thousands.
using Titles = std::deque<Title>;

struct Sequence {
    qint64 line = 0;
    QString name;
    std::optional<Rate> rate;
    Titles titles;
    QVector<Placement> clips;
};

// What reading the tracks counts across the export.
struct TrackTally {
    qint64 titlesRead = 0;
    qint64 graphics = 0;  // Premiere graphics clips shown, whose text is not read
};

// A track's items, taken in their order: each item's edges are found as soon
// as the transitions beside it are read (an edge at -1 lies in one), and only
// what a title or a nested clip needs is kept. The track's <enabled> follows
// its items, so what would end the job or be warned about waits for addTo.
class Track {
public:
    explicit Track(const QString& fileName) : fileName_(fileName) {}

    void add(const Generator& generator);
    void add(const NestedClip& clip);
    void add(const Transition& transition);
    // Any other item; a Premiere graphic is counted when it is shown.
    void addOther(bool graphic = false);

    // Adds the titles and nested clips to the sequence, switched off unless
    // the track is enabled; throws the first problem of an enabled track that
    // ends the job. Warnings go to `warnings`.
    void addTo(Sequence& sequence, bool enabled, TrackTally& tally, QStringList& warnings);

private:
    // An item's edge frames, or why they cannot be found; `endWaits` when its
    // end lies in the transition that follows it.
    struct Edges {
        qint64 start = 0;
        qint64 end = 0;
        bool endWaits = false;
        QString problem;
    };
    // A title (in titles_) or a nested clip (in clips_) whose edges are
    // found, or are being found.
    struct Waiting {
        bool clip = false;
        int index = 0;
        Edges edges;
    };
    Edges edgesOf(const Item& item, const QString& lacking) const;
    void takeTitle(const Generator& generator);
    void settleOrWait(const Waiting& item);
    void endWaitingItem();
    void settle(const Waiting& waiting);
    void refuse(const QString& problem);
    QString holdsNoText(const Generator& generator) const;
    const Place& placeOf(const Waiting& waiting) const;

    const QString fileName_;
    std::optional<Transition> before_;  // the transition just before the next item
    std::optional<Waiting> waiting_;    // an item whose end lies in the next transition
    Titles titles_;                     // as shown when the track is enabled
    QVector<Placement> clips_;
    QStringList warnings_;              // when the track is enabled
    qint64 titlesRead_ = 0;
    qint64 graphics_ = 0;               // when the track is enabled
    QString problem_;                   // the first that ends the job when the track is enabled
};

// "file, line 12: generator item 2 on video track 1 ("Title 2")".
QString described(const QString& fileName, const Place& place);

}  // namespace fcp

// A track's clips may be many: growing their vector moves them as bytes.
Q_DECLARE_TYPEINFO(fcp::Placement, Q_MOVABLE_TYPE);
