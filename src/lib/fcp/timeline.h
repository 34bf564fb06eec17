#pragma once

// The timeline side of the Final Cut Pro reader: what the reader
// (finalCutPro.cpp) collects from an export, sequences, their tracks' items
// and nested sequences, and how that becomes cues (finalCutProTrack.cpp:
// a track's edges and title lines; finalCutProTimeline.cpp: nested sequences
// placed, the cues). It holds no XML.

#include "core/cueTable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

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

// Collects the sequences of an export and turns them into cues at its end,
// when every nested sequence that a clip refers to by id has been read.
class Timeline {
public:
    explicit Timeline(const QString& fileName) : fileName_(fileName) {}

    // A new sequence; `id` (when not empty) names it for clips that refer to
    // it later, unless an earlier sequence has that id.
    int addSequence(qint64 line, const QString& id, bool topLevel);
    Sequence& sequence(int index) { return sequences_[index]; }

    // The items of a track in their order; the track's <enabled> follows them.
    class Track {
    public:
        void add(Generator generator)
        {
            entries_.append({Kind::generator, generators_.size()});
            generators_.append(std::move(generator));
        }
        void add(NestedClip clip)
        {
            entries_.append({Kind::clip, clips_.size()});
            clips_.append(std::move(clip));
        }
        void add(Transition transition)
        {
            entries_.append({Kind::transition, transitions_.size()});
            transitions_.append(std::move(transition));
        }
        // Any other item; a Premiere graphic is counted when it is shown.
        void addOther(bool graphic = false) { entries_.append({graphic ? Kind::graphic : Kind::other, 0}); }

    private:
        friend class Timeline;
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

    // Resolves the track's edges and adds its titles and nested clips to the sequence.
    void addTrack(int sequence, const Track& track, bool enabled);

    // The cues of the top-level sequences, nested ones placed in them, in
    // order of their start times, and the warnings about what was left out.
    core::Reading cues();

private:
    class TrackEdges;
    struct Frame;
    // Where a cue comes from: its title, and its frames on the top-level
    // timeline at the rate they count, by which messages name it.
    struct Shown {
        const Place* place;
        qint64 start;
        qint64 end;
        Rate rate;
    };
    static QString reach(const Shown& shown);
    void sortCues();
    QString shownTitle(int cue) const;
    void place(int sequence, const Frame& frame, QVector<int>& within);
    void placeTitle(const Sequence& sequence, const Title& title, const Frame& frame);
    void spendNestedWork();
    bool holdsTitles(int sequence, int depth = 0);
    int target(const Placement& clip) const;
    QString describe(const Place& place) const;
    void warnAboutMissingSequences();
    void warnAboutOverlap();
    QString leftOut() const;

    const QString fileName_;
    QVector<Sequence> sequences_;
    QVector<int> topLevel_;
    QHash<QString, int> ids_;
    QVector<signed char> holdsTitles_;  // per sequence: -1 not known yet, 0 no, 1 yes
    core::Reading reading_;
    QVector<Shown> shown_;  // of each of reading_.cues
    int latest_ = -1;       // the cue that reaches latest, in shown_ before sortCues
    qint64 titlesRead_ = 0;
    qint64 switchedOff_ = 0;  // titles left out
    qint64 nestedWork_ = 0;   // titles and clips met in nested sequences
    qint64 graphics_ = 0;
};

}  // namespace fcp
