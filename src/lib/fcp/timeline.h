#pragma once

// The timeline side of the Final Cut Pro reader: the sequences the reader
// (finalCutPro.cpp) collects from an export, their nested sequences placed,
// and the cues (a track's items and their edges: track.h). It holds no XML.

#include "core/cueTable.h"
#include "fcp/track.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace fcp {

// Collects the sequences of an export and turns them into cues at its end,
// when every nested sequence that a clip refers to by id has been read.
class Timeline {
public:
    explicit Timeline(const QString& fileName) : fileName_(fileName) {}

    // A new sequence; `id` (when not empty) names it for clips that refer to
    // it later, unless an earlier sequence has that id.
    int addSequence(qint64 line, const QString& id, bool topLevel);
    Sequence& sequence(int index) { return sequences_[index]; }

    using Track = fcp::Track;

    // Adds the track's titles and nested clips to the sequence.
    void addTrack(int sequence, Track& track, bool enabled);

    // The cues of the top-level sequences, nested ones placed in them, in
    // order of their start times, and the warnings about what was left out.
    core::Reading cues();

private:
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
    qint64 switchedOff_ = 0;  // titles left out
    qint64 nestedWork_ = 0;   // titles and clips met in nested sequences
    TrackTally tally_;
};

}  // namespace fcp
