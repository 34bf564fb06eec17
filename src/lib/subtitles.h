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

// A piece of a text line shown in one style. The default style is the
// document's own: upright, normal weight, not underlined, its colour.
struct Span {
    QString text;
    bool italic = false;
    bool bold = false;
    bool underlined = false;
    QString color;  // Interop colour value (AARRGGBB), "" for the document's

    bool plain() const { return !italic && !bold && !underlined && color.isEmpty(); }
};

// A text line as spans in reading order.
using Line = QVector<Span>;

// A line of one plain span, and the text that a line shows.
Line plainLine(const QString& text);
QString textOf(const Line& line);
QStringList textsOf(const QVector<Line>& lines);

enum class HAlign { left, center, right };
enum class VAlign { top, center, bottom };

// One cue: its times, its text lines (one or two) and where they stand.
struct Cue {
    qint64 TimeIn = 0;   // ticks
    qint64 TimeOut = 0;  // ticks
    QVector<Line> lines;
    HAlign hAlign = HAlign::center;
    VAlign vAlign = VAlign::bottom;
};

// The cues in order; cue n (counting from 1) is subtitles_Dict[n - 1].
using SubtitleTable = QVector<Cue>;

// What a reader returns: the cues, and the warnings about what it skipped,
// dropped or guessed, in the order they arose.
struct Reading {
    SubtitleTable cues;
    QStringList warnings;
};

// Puts the cues in order of their start times, keeping the order of cues that
// start together; returns whether the order changed.
bool sortByStart(SubtitleTable& cues);

// The index of the first cue (in order of start times) that starts before the
// one before it has ended, or -1 when no two cues overlap.
int firstOverlap(const SubtitleTable& cues);

// The Interop time "HH:MM:SS:TTT" of a tick count from 0 to under 100 hours.
QString interopTime(qint64 ticks);

}  // namespace subtitles
