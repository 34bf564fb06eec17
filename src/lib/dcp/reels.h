#pragma once

#include "dcp/package.h"
#include "core/report.h"
#include "core/cueTable.h"

#include <QVector>

// Where a package's reels lie on the film's time line, and the cue table cut
// into one table per reel. Each reel's cues keep times relative to its start,
// as a reel's subtitle document carries them.
namespace dcp {

// A reel's place on the film's time line, in ticks from the film's start. Its
// cues are those shown from `start` up to `end`; `length` is the reel's own
// length rounded down to whole ticks, which its cues end by at the latest
// (end - start can be one tick longer where a boundary falls between ticks).
struct ReelSpan {
    qint64 start = 0;
    qint64 end = 0;
    qint64 length = 0;
};

// The spans of reels laid end to end, each as long as its Duration at the
// edit rate of the first reel (the reels share it: checkDocuments makes sure).
// Times beyond the latest Interop time are all taken as that time.
QVector<ReelSpan> reelSpans(const QVector<Timing>& reels);

// The cue table cut at the reels' boundaries.
struct ReelCues {
    QVector<core::SubtitleTable> reels;  // one table per reel, times relative to its start
    int crossing = 0;                         // cues cut at a boundary between reels
    int firstCrossing = -1;                   // the first of them, by its index in the whole table
    int firstBoundary = -1;                   // the reel (from 0) at whose end it is cut first
    int late = 0;                             // cues that end after the last reel
};

// Puts each cue into the reels it is shown in, cut at their boundaries, with
// times relative to each reel's start. What runs past the last reel is left out.
ReelCues splitByReels(const core::SubtitleTable& cues, const QVector<Timing>& reels);

// The blank cue that a reel's document holds when no cue falls in the reel,
// since checkers refuse a subtitle document without cues: a no-break space
// shown for 15 frames at `editRate`, 4 s into the composition's first reel
// (`firstReel`) and 1 s into a later one, or as early as a reel of `frames`
// frames needs to hold it (all of a reel shorter than 15 frames). Its times
// count ticks from the reel's start, rounded down as the reels' boundaries are.
core::Cue blankCue(const core::EditRate& editRate, qint64 frames, bool firstReel);

// The cues for each reel of the checked package. An Interop package of one
// reel takes the whole table as it is (a reader returns no empty table); one
// of several reels, and any SMPTE package, takes it cut by splitByReels, and
// a reel in which no cue falls takes the blankCue. Warns about cues that end after the last reel, and gives one
// notice for all cues cut at a boundary between reels and one for each blank reel.
QVector<core::SubtitleTable> cuesByReel(const Plan& plan, const core::SubtitleTable& cues,
                                             core::Reporter& reporter);

}  // namespace dcp
