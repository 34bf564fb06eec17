#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <string_view>

// The SRT reader's view of a line: the tests that tell blank lines, numbers,
// timing lines and text apart, and the checks of what a text line may show.
namespace srt {

// The reader works on UTF-8, as the cue table keeps it (a lone UTF-16 half
// as the three bytes of its code): a UTF-8 file's lines go from its bytes
// into the cues as they are. Only messages and lines with markup are made
// into strings.
using Text = std::string_view;

// A line of nothing but spaces and tabs separates cues, as an empty one does.
bool isBlankLine(Text line);

// The line without the white space at its end.
Text trimmedEnd(Text line);

// Whether the line is a cue number (digits, with white space around them).
bool isNumberLine(Text line);

// Reads the time at `pos`, "H:M:S,mmm": one or more digits of hours, one or
// two of minutes and of seconds, and a comma or full stop before one to three
// digits of milliseconds, or none (no milliseconds). Moves past it. nullopt
// when no such time stands there; when its minutes or seconds are past 59,
// `why` says so ("has 60 minutes (at most 59)").
std::optional<qint64> readTime(Text text, int& pos, QString* why = nullptr);

struct Timing {
    qint64 in;
    qint64 out;
    bool textAfter;  // something after the end time, such as position coordinates
};

// "start --> end" with blanks anywhere between the parts, or none. nullopt
// when the line is not one; `why`, when a time's field is out of range, says
// which ("its start time has 60 minutes (at most 59)").
std::optional<Timing> readTiming(Text line, QString* why = nullptr);

// What tells a timing line from text once a blank line has passed. Anything
// with the arrow is read as a timing line, so that a malformed one is
// refused rather than shown as text.
bool looksLikeTiming(Text line);

// Takes "<b>" and "</b>" off both ends, as often as they stand there: every
// line is shown bold already.
Text withoutBoldEnds(Text line);

// The first character of a text line that a subtitle must not show: those
// an XML document cannot carry, and the other control characters, which
// bytes read in the wrong encoding turn into. -1 when there is none.
int unshowable(Text text);

// Whether a line holds no notable byte (markup, control characters, the lead
// bytes of characters that may not be shown): most lines hold none, and show
// as they stand where no style is open.
bool isOrdinary(Text line);

}  // namespace srt
