#pragma once

#include "core/cueTable.h"

#include <QString>
#include <QStringView>
#include <QVector>

#include <optional>
#include <string_view>

// The markup in the text lines of SRT files: HTML-like tags (<i>, <b>, <u>,
// <font color>, <s>) and override blocks in braces ({\an8}), turned into
// styled spans.
namespace srt {

struct Alignment {
    core::HAlign h;
    core::VAlign v;
};

// The styles of one cue, read line after line: a tag left open at the end of
// a line stays open on the next line of the cue.
class CueMarkup {
public:
    // The lines that one text line shows: one, more where it holds \N, and
    // none where nothing is left once the markup is taken off. A line without
    // markup gives one plain line of its text, unchanged.
    QVector<core::Line> lines(QStringView text);

    // Whether `text` (in UTF-8) shows as it stands, as one plain line: it
    // holds no markup and no style is open. Most lines do, and need no `lines`.
    bool showsAsItStands(std::string_view text) const;
    // Whether no style is open, and a line without markup shows as it stands.
    bool plainStyle() const;

    // The alignment of the first {\anN} of the cue, if any.
    std::optional<Alignment> alignment() const { return alignment_; }

    // Whether the last line converted held markup that a subtitle cannot
    // show (<s>, the face or size of <font>, overrides other than \anN), now removed.
    bool removedMarkup() const { return removed_; }

private:
    // Applies the tag written between '<' and '>'; false when it is not one
    // of ours, and stays text.
    bool tag(QStringView inside);
    QString fontColor(QStringView attributes);
    void override(QStringView block);
    core::Span style() const;

    int italic_ = 0;
    int bold_ = 0;
    int underlined_ = 0;
    QStringList colors_;  // the colour of each open <font>, "" for the document's
    std::optional<Alignment> alignment_;
    bool removed_ = false;
};

// Whether a character may start markup: '<', '{' or '\\'. A text without
// any of them holds none.
constexpr bool startsMarkup(char c)
{
    return c == '<' || c == '{' || c == '\\';
}

// The Interop colour (AARRGGBB, opaque) of an HTML colour: "#RRGGBB",
// "RRGGBB", "#RGB" or a CSS colour name, in any letter case; "" for anything else.
QString interopColor(QStringView value);

}  // namespace srt
