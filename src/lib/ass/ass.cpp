/*
 * Reads a SubStation Alpha script line by line and hands its Dialogue events to a cue collector as
 * timed, styled and placed cues. Script tracks which bracketed section each line stands in: Script
 * Info sets the play resolution, wrap style and v4 mode, Styles lines fill the style table, and
 * Events lines are split by the columns of the latest Format line. Each Dialogue line starts a cue
 * with its times, then takes its text either by a quick path for text whose only markup is \N, or
 * through show() for override tags. Last it gets an alignment or placement. Each kind of warning
 * about skipped or removed content is given once per script, and an unreadable event line fails
 * with a message built from cues_.at for its line.
 */
#include "ass/ass.h"

#include "ass/overrides.h"
#include "core/cueCollector.h"
#include "core/decode.h"
#include "core/files.h"
#include "core/report.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ass {

using core::fail;
using Text = std::string_view;

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are stripped; any other whitespace, such as a carriage return, stays.
Text trimmed(Text text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Used for case-insensitive matching of section names, keys and column names, and, through toInt,
// for reading numbers from fields.
QString lower(Text text)
{
    return QString::fromUtf8(text.data(), int(text.size())).toLower();
}

// The fields of `text` separated by commas, at most `count`, into `parts`
// (whose memory is reused): the last takes the rest of the line, commas and all.
void split(Text text, size_t count, std::vector<Text>& parts)
{
    parts.clear();
    // The loop stops one field short of count, so the last field can keep its commas; with count
    // 2, "a, b, c" gives "a" and " b, c".
    while (parts.size() + 1 < count) {
        const size_t comma = text.find(',');
        if (comma == Text::npos)
            break;
        parts.push_back(trimmed(text.substr(0, comma)));
        text.remove_prefix(comma + 1);
    }
    // The last field is trimmed only when the commas ran out before count was reached; a field
    // that takes the rest of the line keeps its spaces. With count 0 or 1 the whole untrimmed text
    // is the one field.
    parts.push_back(parts.size() + 1 < count ? trimmed(text) : text);
}

std::vector<Text> fields(Text text, size_t count)
{
    std::vector<Text> parts;
    split(text, count, parts);
    return parts;
}

// Whether the text's only markup is \N line breaks, as in most events.
bool onlyLineBreaks(Text text)
{
    if (text.find('{') != Text::npos)
        return false;
    // The step of 2 skips the N after each backslash; a backslash at the end, or before any other
    // character such as n or h, rules the quick path out.
    for (size_t at = text.find('\\'); at != Text::npos; at = text.find('\\', at + 2))
        if (at + 1 >= text.size() || text[at + 1] != 'N')
            return false;
    return true;
}

// "H:MM:SS.cc" to milliseconds: hours of any length, minutes and seconds of
// one or two digits, and one to three digits of the second after the full stop.
std::optional<qint64> readTime(Text text)
{
    qint64 value[4] = {};
    int digits[4] = {};
    size_t pos = 0;
    // The fields are hours, minutes, seconds and fraction. Only the first 12 digits of each are
    // accumulated, so a long run of digits cannot overflow, while digits still counts them all for
    // the length checks below.
    for (int field = 0; field < 4; ++field) {
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits[field])
            if (digits[field] < 12)
                value[field] = value[field] * 10 + (text[pos] - '0');
        const char separator = field == 2 ? '.' : ':';
        if (digits[field] == 0 || (field < 3 && (pos >= text.size() || text[pos] != separator)))
            return std::nullopt;
        if (field < 3)
            ++pos;
    }
    // The whole text must be used: trailing characters, three-digit minutes or seconds, four
    // fraction digits, or minutes or seconds above 59 all reject the time.
    if (pos != text.size() || digits[1] > 2 || digits[2] > 2 || digits[3] > 3 || value[1] > 59 || value[2] > 59)
        return std::nullopt;
    // The fraction is scaled to milliseconds by its digit count; "1:02:03.45" gives 1, 2, 3 and 45
    // with two digits, so 450 ms and a result of 3723450.
    for (int d = digits[3]; d < 3; ++d)
        value[3] *= 10;
    return ((value[0] * 60 + value[1]) * 60 + value[2]) * 1000 + value[3];
}

QString timeText(qint64 ticks)
{
    // ticks times 4 is taken as milliseconds, and adding 5 before dividing by 10 rounds to the
    // nearest centisecond; 250 ticks is 1000 ms, 100 centiseconds, shown as 0:00:01.00.
    const qint64 centiseconds = (ticks * 4 + 5) / 10;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(centiseconds / 360000)
        .arg(centiseconds / 6000 % 60, 2, 10, QLatin1Char('0'))
        .arg(centiseconds / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(centiseconds % 100, 2, 10, QLatin1Char('0'));
}

core::HAlign hAlignOf(int keypad)
{
    // Keypad columns: 1, 4 and 7 are left, 2, 5 and 8 centre, 3, 6 and 9 right.
    const int column = (keypad - 1) % 3;
    return column == 0 ? core::HAlign::left : column == 1 ? core::HAlign::center : core::HAlign::right;
}

// The third of the height that a distance from the top stands in.
core::VAlign byThirds(double fromTop, double height)
{
    return fromTop < height / 3 ? core::VAlign::top : fromTop > height * 2 / 3 ? core::VAlign::bottom
                                                                               : core::VAlign::center;
}

// The line without the spaces at its ends.
core::Line trimmedLine(core::Line line)
{
    const auto isSpace = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    // Only the first and last spans are trimmed, a character at a time; once one of them is
    // emptied its loop stops, and the empty spans are erased afterwards.
    while (!line.isEmpty() && !line.first().text.isEmpty() && isSpace(line.first().text.front()))
        line.first().text.remove(0, 1);
    while (!line.isEmpty() && !line.last().text.isEmpty() && isSpace(line.last().text.back()))
        line.last().text.chop(1);
    line.erase(std::remove_if(line.begin(), line.end(), [](const core::Span& span) { return span.text.isEmpty(); }),
               line.end());
    return line;
}

enum class Section { none, info, styles, events, other };

// A Dialogue line's own margins, in the script's pixels; 0 where it takes its style's.
struct Margins {
    int l = 0;
    int r = 0;
    int v = 0;
};

// The columns of a Format line, by name in lower case.
struct Columns {
    QStringList names;
    // -1 when the Format line has no such column.
    int index(const char* name) const { return names.indexOf(QLatin1String(name)); }
};

Columns columnsOf(Text list)
{
    Columns columns;
    // size_t(-1) as the count splits at every comma, so no column swallows the rest of the line.
    for (const Text name : fields(list, size_t(-1)))
        columns.names << lower(name);
    return columns;
}

class Script {
public:
    // styleNamed_ captures this, so a Script must not be copied or moved after it is built, or the
    // lambda would point at the old object.
    Script(const QString& fileName, QStringList& warnings)
        : warnings_(warnings), cues_(fileName, timeText, warnings)
    {
        styleNamed_ = [this](QStringView name) { return findStyle(core::utf8(name)); };
    }

    void reserveFor(qint64 inputBytes) { cues_.reserveFor(inputBytes); }

    void lines(Text text)
    {
        const bool mayHoldCr = text.find('\r') != Text::npos;
        for (int pos = 0, next = 0; pos < int(text.size()); pos = next) {
            const int end = core::lineEnd(text, pos, next, mayHoldCr);
            line(text.substr(size_t(pos), size_t(end - pos)));
        }
    }

    void finish(core::Reading& reading) { reading.cues = cues_.finish(reading.latest); }

private:
    void line(Text text)
    {
        // Counted before any line is skipped, so number_ is the line's number in the text, blank
        // and comment lines included; it is what warnings and failures name.
        ++number_;
        const Text line = trimmed(text);
        // Lines starting with ; or !: are comments.
        if (line.empty() || line.front() == ';' || line.substr(0, 2) == "!:")
            return;
        // Section headers are compared in lower case, so [V4+ Styles] and [v4+ styles] both count.
        if (line.front() == '[') {
            section(lower(line));
            return;
        }
        const size_t colon = line.find(':');
        // Lines before the first header, in unknown sections such as [Fonts], or without a colon
        // are ignored.
        if (colon == Text::npos || section_ == Section::none || section_ == Section::other)
            return;
        const Text key = trimmed(line.substr(0, colon));
        const Text value = trimmed(line.substr(colon + 1));
        if (section_ == Section::info)
            info(key, value);
        else if (section_ == Section::styles)
            styleLine(key, value);
        else
            eventLine(key, value);
    }

    void section(const QString& name)
    {
        // This line can only turn legacy_ on, so a [V4 Styles] header marks the script as v4 even
        // after a ScriptType line said otherwise; a later ScriptType line can still turn it off.
        legacy_ = legacy_ || name == QLatin1String("[v4 styles]");
        section_ = name == QLatin1String("[script info]")                                      ? Section::info
                   : name == QLatin1String("[v4+ styles]") || name == QLatin1String("[v4 styles]") ? Section::styles
                   : name == QLatin1String("[events]")                                          ? Section::events
                                                                                                : Section::other;
    }

    void info(Text key, Text value)
    {
        // Keys compare in lower case; a value that is not a positive number leaves PlayResX or
        // PlayResY at its default.
        const QString name = lower(key);
        bool ok = false;
        const double number = QString::fromUtf8(value.data(), int(value.size())).toDouble(&ok);
        if (name == QLatin1String("playresy") && ok && number > 0)
            playResY_ = number;
        else if (name == QLatin1String("playresx") && ok && number > 0)
            playResX_ = number;
        else if (name == QLatin1String("wrapstyle"))
            softBreaks_ = !(ok && number == 2);
        else if (name == QLatin1String("scripttype"))
            legacy_ = lower(value) == QLatin1String("v4.00");
    }

    void styleLine(Text key, Text value)
    {
        // Format and Style keys are compared case-sensitively, unlike Script Info keys.
        if (key == "Format") {
            styleColumns_ = columnsOf(value);
            return;
        }
        if (key != "Style")
            return;
        // Split into as many fields as the Format line names, so a comma in the last column stays
        // inside it; a column the line lacks reads as empty.
        const std::vector<Text> values = fields(value, size_t(styleColumns_.names.size()));
        const auto column = [&](const char* name) {
            const int i = styleColumns_.index(name);
            return i >= 0 && size_t(i) < values.size() ? values[size_t(i)] : Text();
        };
        const auto flag = [&](const char* name) {
            const Text text = column(name);
            return !text.empty() && text != "0";
        };
        Style style;
        style.name = core::fromUtf8(column("name"));
        style.italic = flag("italic");
        // Bold is set for -1, 1 or a weight such as 700, but not for 0 or the weight 400.
        style.bold = flag("bold") && column("bold") != "400";
        style.underlined = flag("underline");
        // An unreadable colour becomes "", the document's colour.
        style.color = colorOf(core::fromUtf8(column("primarycolour"))).value_or(QString());
        const int alignment = lower(column("alignment")).toInt();
        // A v4 script's alignment numbers are converted by keypadOfLegacy; a v4+ one outside 1 to
        // 9 counts as missing. toInt gives 0 for an unreadable number, and 0 then means bottom
        // centre (2).
        style.alignment = legacy_ ? keypadOfLegacy(alignment) : alignment >= 1 && alignment <= 9 ? alignment : 0;
        if (style.alignment == 0)
            style.alignment = 2;
        style.marginL = lower(column("marginl")).toInt();
        style.marginR = lower(column("marginr")).toInt();
        style.marginV = lower(column("marginv")).toInt();
        // The names are kept a second time as UTF-8 so findStyle can compare them with the
        // script's bytes without converting; both containers grow together, index for index.
        styleNames_.push_back(core::utf8(style.name));
        styles_ << style;
    }

    const Style* findStyle(Text name) const
    {
        // One leading * is ignored, as in "*Default". Matching is exact and case-sensitive, and
        // with duplicate names the first style defined wins.
        if (!name.empty() && name.front() == '*')
            name.remove_prefix(1);
        for (size_t i = 0; i < styleNames_.size(); ++i)
            if (styleNames_[i] == name)
                return &styles_[int(i)];
        return nullptr;
    }

    void eventLine(Text key, Text value)
    {
        // A new Format line replaces all the column indexes; a column it lacks gets -1 and is then
        // skipped, except Start, End and Text, which dialogue() requires.
        if (key == "Format") {
            eventColumns_ = columnsOf(value);
            start_ = eventColumns_.index("start");
            end_ = eventColumns_.index("end");
            style_ = eventColumns_.index("style");
            marginL_ = eventColumns_.index("marginl");
            marginR_ = eventColumns_.index("marginr");
            marginV_ = eventColumns_.index("marginv");
            effect_ = eventColumns_.index("effect");
            text_ = eventColumns_.index("text");
            return;
        }
        if (key == "Dialogue")
            dialogue(value);
        else if (key != "Comment" && !noticedOtherEvents_) {
            warnings_ << cues_.at(number_) + QStringLiteral(": events other than Dialogue (%1) are skipped, here and "
                                                            "wherever else they stand")
                                                 .arg(core::fromUtf8(key));
            noticedOtherEvents_ = true;
        }
    }

    void dialogue(Text value)
    {
        const int count = eventColumns_.names.size();
        // values_ is reused, so each Dialogue line fills the same vector's memory.
        std::vector<Text>& values = values_;
        // With the default ten columns, "0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi, there" yields
        // ten fields, the Text field being "Hi, there".
        split(value, size_t(count), values);
        // The Text column must be the last, since only the last field keeps its commas, and Start
        // and End must exist.
        if (text_ != count - 1 || start_ < 0 || end_ < 0 || int(values.size()) < count)
            fail(cues_.at(number_) + QStringLiteral(": cannot read the Dialogue line: it has %1 of the %2 columns "
                                                    "that the Format line names (%3), the last of them Text")
                                         .arg(values.size())
                                         .arg(count)
                                         .arg(eventColumns_.names.join(QLatin1String(", "))));
        const auto in = readTime(values[size_t(start_)]);
        const auto out = readTime(values[size_t(end_)]);
        if (!in || !out)
            fail(cues_.at(number_) + QStringLiteral(": cannot read the time \"%1\" (expected H:MM:SS.cc)")
                                         .arg(core::fromUtf8(values[size_t(in ? end_ : start_)])));
        // Both millisecond times go through core::scaledNearest with 1 and 4, the counterpart of
        // timeText multiplying ticks by 4.
        cues_.start(number_, core::scaledNearest(*in, 1, 4), core::scaledNearest(*out, 1, 4));
        const Style& style = styleOf(style_ >= 0 ? values[size_t(style_)] : Text());
        // Any text in the Effect column is dropped, with the single warning of noticeRemoved.
        if (effect_ >= 0 && !values[size_t(effect_)].empty())
            noticeRemoved();
        const Text text = values[size_t(text_)];
        // A non-negative result names a character the cue cannot show, and the line fails with its
        // name.
        const int c = core::unshowable(text);
        if (c >= 0)
            fail(cues_.at(number_) + QStringLiteral(": the text holds the %1").arg(core::characterName(c)));
        // Margins of absent or unreadable columns are 0, which means the style's margin counts.
        const auto margin = [&](int column) { return column >= 0 ? lower(values[size_t(column)]).toInt() : 0; };
        const Margins own{margin(marginL_), margin(marginR_), margin(marginV_)};
        // The quick path: a style with no colour, italic or underline and text whose only markup
        // is \N are split at each \N without going through show().
        if (style.color.isEmpty() && !style.italic && !style.underlined && onlyLineBreaks(text)) {
            // start <= size lets an empty text or a trailing \N give a last empty piece. "A\NB"
            // gives "A" (end 1), then "B" (start 3, end 4), then start 6 ends the loop.
            for (size_t start = 0, end = 0; start <= text.size(); start = end + 2) {
                end = std::min(text.find("\\N", start), text.size());
                cues_.addUtf8(trimmed(text.substr(start, end - start)), number_);
            }
            place(style.alignment, style, own, std::nullopt);
        } else {
            showText(text, style, own);
        }
    }

    void showText(Text text, const Style& style, const Margins& own)
    {
        const Shown shown = show(core::fromUtf8(text), style, styleNamed_, softBreaks_);
        if (shown.removed)
            noticeRemoved();
        for (const core::Line& line : shown.lines)
            cues_.add(trimmedLine(line), number_);
        place(shown.alignment ? shown.alignment : style.alignment, style, own, shown.position);
    }

    // Where the cue stands: at {\pos}, or by the Dialogue line's own
    // margins, where the alignment's corner or side puts it; else the
    // alignment's column, and its row, moved to another third of the height
    // by a large vertical margin of its style.
    void place(int keypad, const Style& style, const Margins& own, std::optional<QPointF> position)
    {
        const int row = (keypad - 1) / 3;  // 0 bottom, 1 middle, 2 top
        core::VAlign v = row == 0 ? core::VAlign::bottom : row == 1 ? core::VAlign::center : core::VAlign::top;
        const core::HAlign h = hAlignOf(keypad);
        // A {\pos} takes precedence over the line's margins; the margins count only when no
        // position was given.
        const core::Placement placement = position ? placedAt(*position, v, h) : placedBy(own, style, v, h);
        // When placed() holds, the cue is set by that placement and the alignment steps below are
        // skipped.
        if (placement.placed()) {
            cues_.setPlacement(placement);
            return;
        }
        // With PlayResY 288, a bottom-row style with MarginV 200 stands 88 from the top, under a
        // third (96), so it shows at the top; MarginV 100 gives 188, the middle; MarginV 10 gives
        // 278 and stays at the bottom.
        if (row == 0 && style.marginV > 0)
            v = byThirds(playResY_ - style.marginV, playResY_);
        else if (row == 2 && style.marginV > 0)
            v = byThirds(style.marginV, playResY_);
        // Bottom centre is not passed on; only the other alignments are set.
        if (h != core::HAlign::center || v != core::VAlign::bottom)
            cues_.setAlignment(h, v);
    }

    // {\pos(x,y)} is the point of the text that its alignment names.
    core::Placement placedAt(QPointF at, core::VAlign v, core::HAlign h) const
    {
        // Both coordinates become percentages of the play resolution, then distances from the edge
        // the alignment names, or offsets from the middle for centred text. {\pos(192,270)} at
        // 384x288 with alignment 2 gives 6.25 from the bottom and 0 from the centre.
        const double y = at.y() / playResY_ * 100, x = at.x() / playResX_ * 100;
        return {v, v == core::VAlign::bottom ? 100 - y : v == core::VAlign::top ? y : y - 50, h,
                h == core::HAlign::left ? x : h == core::HAlign::right ? 100 - x : x - 50};
    }

    // A Dialogue line's own margins (a vertical one where the alignment has an
    // edge), a side one standing for its style's where it is 0; none placed
    // when the line has none.
    core::Placement placedBy(const Margins& own, const Style& style, core::VAlign v, core::HAlign h) const
    {
        // A line's side margin of 0 falls back to the style's, so both sides are worked out before
        // it is known whether the line gives one.
        const double left = (own.l > 0 ? own.l : style.marginL) / playResX_ * 100;
        const double right = (own.r > 0 ? own.r : style.marginR) / playResX_ * 100;
        core::Placement placement{v, std::nullopt, h, std::nullopt};
        // A middle row has no edge to measure from, so the line's vertical margin is ignored
        // there.
        if (own.v > 0 && v != core::VAlign::center)
            placement.vPosition = own.v / playResY_ * 100;
        if (own.l > 0 || own.r > 0)
            placement.hPosition = h == core::HAlign::left ? left : h == core::HAlign::right ? right : (left - right) / 2;
        return placement;
    }

    const Style& styleOf(Text name)
    {
        if (const Style* style = findStyle(name))
            return *style;
        // The warning is given once; later missing styles take the same fallback silently.
        if (!noticedStyle_)
            warnings_ << cues_.at(number_) + QStringLiteral(": the style \"%1\" is not defined; the Default style is "
                                                            "used, here and wherever else a style is missing")
                                                 .arg(core::fromUtf8(name));
        noticedStyle_ = true;
        const Style* fallback = findStyle("Default");
        // Without a Default style, plainStyle_ gives plain text at bottom centre.
        return fallback ? *fallback : plainStyle_;
    }

    void noticeRemoved()
    {
        if (noticedRemoved_)
            return;
        warnings_ << cues_.at(number_) + QStringLiteral(": drawings, comments and effects that a subtitle cannot show "
                                                        "({\\p1}, {\\fad}, {\\move}, {\\k}, {\\fn}, the Effect "
                                                        "column...) are removed, here and wherever else they stand");
        noticedRemoved_ = true;
    }

    QStringList& warnings_;
    core::CueCollector cues_;
    std::function<const Style*(QStringView)> styleNamed_;
    Section section_ = Section::none;
    int number_ = 0;
    // Used when Script Info gives no PlayResX or PlayResY; since only positive values replace
    // them, the divisions in placedAt and placedBy never divide by zero.
    double playResX_ = 384;
    double playResY_ = 288;
    bool softBreaks_ = true;
    bool legacy_ = false;  // a v4 script, whose alignments count differently
    // The v4+ style columns, used until a Format line in the Styles section replaces them.
    Columns styleColumns_ = columnsOf("Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
                                      "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
                                      "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
                                      "Encoding");
    std::vector<Text> values_;  // of the event line being read
    QVector<Style> styles_;
    std::vector<std::string> styleNames_;
    Style plainStyle_;
    // Event columns and their indexes used until an Events Format line is read; the indexes match
    // the positions in this list.
    Columns eventColumns_ = columnsOf("Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text");
    int start_ = 1, end_ = 2, style_ = 3, marginL_ = 5, marginR_ = 6, marginV_ = 7, effect_ = 8, text_ = 9;
    bool noticedOtherEvents_ = false;
    bool noticedStyle_ = false;
    bool noticedRemoved_ = false;
};

}  // namespace

core::Reading parse(const QString& text, const QString& fileName)
{
    return core::parseLines<Script>(text, fileName);
}

core::Reading main(const QString& file, const QString& encoding)
{
    return core::readLines<Script>(file, encoding, parse);
}

}  // namespace ass
