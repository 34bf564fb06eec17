#pragma once

#include "core/cueTable.h"

#include <QString>
#include <QStringView>
#include <QVector>

#include <optional>
#include <string_view>

// What a WebVTT cue holds besides its times: the settings after the timing
// (where the cue stands) and the tags and character references of its text.
namespace vtt {

struct Placement {
    std::optional<core::HAlign> h;
    std::optional<core::VAlign> v;
    // In % of the screen from the edge that `v` or `h` names (see core::Placement); none for an alignment only.
    std::optional<double> vPosition;
    std::optional<double> hPosition;
    bool ignored = false;  // a setting that has no place in a cinema subtitle (vertical, size, region)
};

// The cue settings after a timing line's end time. "align:" start, left,
// center, middle, end or right sets the horizontal alignment. "line:" as a
// percentage places the cue's box by its top (or, with ",center" or ",end",
// its middle or bottom) at that height; as a line number (0 and up counts
// from the top, negative ones from the bottom) it sets the vertical alignment
// only. "position:" as a percentage places the box's side that its alignment
// (or ",line-left", ",center", ",line-right") names at that width.
Placement readSettings(std::string_view settings);

// Whether a text line holds markup: a tag or a character reference.
inline bool holdsMarkup(std::string_view text)
{
    return text.find_first_of("<&") != std::string_view::npos;
}

// The styles of one cue's text, read line after line: a tag left open at the
// end of a line stays open on the next.
class CueStyle {
public:
    // The line that a text line shows: <i>, <b> and <u> as their styles, a
    // <c> whose classes name one of WebVTT's colours (white, lime, cyan,
    // red, yellow, magenta, blue, black) in that colour, the text of <v>,
    // <lang>, <ruby> and other tags kept without them, and character references
    // (&amp;, &lt;, &gt;, &nbsp;, &lrm;, &rlm;, numeric ones) as their characters.
    core::Line line(QStringView text);
    // Whether no style is open, and a line without markup shows as it stands.
    bool plain() const { return italic_ == 0 && bold_ == 0 && underlined_ == 0 && classes_.isEmpty(); }

private:
    void tag(QStringView inside);
    void append(core::Line& line, const QString& text) const;

    int italic_ = 0;
    int bold_ = 0;
    int underlined_ = 0;
    QStringList classes_;  // the colour of each open <c>, "" for none
};

// The text with its character references replaced; an unknown one stays as it is.
QString withCharacters(QStringView text);

}  // namespace vtt
