#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The cue table that the readers return and the writer writes.
namespace subtitles {

// What a subtitle is added to a package as: a subtitle track or a closed
// caption track.
enum class TrackKind { subtitles, closedCaptions };

// Cue times count ticks of 4 ms, the unit of Interop times.
constexpr qint64 ticksPerSecond = 250;

// One cue: its times and its text lines (one or two).
struct Cue {
    qint64 TimeIn = 0;   // ticks
    qint64 TimeOut = 0;  // ticks
    QStringList lines;
};

// The cues in order; cue n (counting from 1) is subtitles_Dict[n - 1].
using SubtitleTable = QVector<Cue>;

// What a reader returns: the cues, and the warnings about what it skipped,
// dropped or guessed, in the order they arose.
struct Reading {
    SubtitleTable cues;
    QStringList warnings;
};

// The Interop time "HH:MM:SS:TTT" of a tick count from 0 to under 100 hours.
QString interopTime(qint64 ticks);

}  // namespace subtitles
