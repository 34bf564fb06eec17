#pragma once

#include <QtGlobal>

#include <optional>
#include <string_view>

// What the lines of an SRT file are and hold, read from their UTF-8 as the
// cue table keeps it (a lone UTF-16 half as the three bytes of its code): a
// UTF-8 file's lines go from its bytes into the cues as they are, and only
// messages and lines with markup are made into strings.
namespace srt {

using Text = std::string_view;

// A line of nothing but spaces and tabs, which separates cues as an empty one does.
bool isBlankLine(Text line);

// A line of digits, with spaces around them or not.
bool isNumberLine(Text line);

// Reads the time at `pos`, "H:MM:SS,mmm" with one or more digits of hours and
// a comma or full stop before one to three digits of milliseconds, and moves
// past it. nullopt when no such time stands there or it is out of range.
std::optional<qint64> readTime(Text text, int& pos);

struct Timing {
    qint64 in;
    qint64 out;
    bool textAfter;  // something after the end time, such as position coordinates
};

// "start --> end" with blanks anywhere between the parts, or none.
std::optional<Timing> readTiming(Text line);

// What tells a timing line from text once a blank line has passed. Anything
// with the arrow is read as a timing line, so that a malformed one is
// refused rather than shown as text.
bool looksLikeTiming(Text line);

// The line without the spaces at its end (QChar::isSpace: Unicode's
// separators and the ASCII ones, as a string's trimming has it).
Text trimmedEnd(Text line);

// Takes "<b>" and "</b>" off both ends, as often as they stand there: every
// line is shown bold already.
Text withoutBoldEnds(Text line);

// The first character of a text line that a subtitle must not show: those
// an XML document cannot carry, and the other control characters, which
// bytes read in the wrong encoding turn into. -1 when there is none.
int unshowable(Text line);

// Whether a line holds nothing that needs a closer look: no markup, no
// character that a subtitle must not show. Most lines hold nothing such,
// and show as they stand where no style is open.
bool isOrdinary(Text line);

}  // namespace srt
