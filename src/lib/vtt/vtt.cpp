#include "vtt/vtt.h"

#include "core/cueCollector.h"
#include "core/decode.h"
#include "core/files.h"
#include "core/report.h"
#include "vtt/cueText.h"

#include <string>

namespace vtt {

using core::fail;
using Text = std::string_view;

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isBlankLine(Text line)
{
    for (const char c : line)
        if (!isBlank(c))
            return false;
    return true;
}

Text trimmedEnd(Text line)
{
    while (!line.empty() && isBlank(line.back()))
        line.remove_suffix(1);
    return line;
}

// Whether the line is `word` alone or followed by white space: "NOTE", "NOTE about".
bool startsBlock(Text line, Text word)
{
    return line.substr(0, word.size()) == word && (line.size() == word.size() || isBlank(line[word.size()]));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The digits at `pos`, moving past them; returns how many. Only the first 12
// count in `number`, so that no hour count overflows.
int readDigits(Text text, size_t& pos, qint64& number)
{
    const size_t start = pos;
    number = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos)
        if (pos - start < 12)
            number = number * 10 + (text[pos] - '0');
    return int(pos - start);
}

// "[H:]MM:SS.mmm" at `pos`, to milliseconds: hours of any length, minutes and
// seconds of one or two digits, a full stop (or a comma) and one to three
// digits of the second. nullopt when none stands there; `why` names a field
// past 59.
std::optional<qint64> readTime(Text text, size_t& pos, QString& why)
{
    qint64 fields[3] = {};
    int count = 0;
    int width[3] = {};
    for (; count < 3; ++count) {
        width[count] = readDigits(text, pos, fields[count]);
        if (width[count] == 0)
            return std::nullopt;
        if (pos >= text.size() || text[pos] != ':')
            break;
        ++pos;
    }
    if (count == 0 || count == 3 || pos >= text.size() || (text[pos] != '.' && text[pos] != ','))
        return std::nullopt;
    ++pos;
    qint64 fraction = 0;
    const int digits = readDigits(text, pos, fraction);
    if (digits == 0 || digits > 3 || width[count] > 2 || width[count - 1] > 2)
        return std::nullopt;
    const qint64 hours = count == 2 ? fields[0] : 0;
    const qint64 minutes = fields[count - 1];
    const qint64 seconds = fields[count];
    if (minutes > 59 || seconds > 59) {
        why = minutes > 59 ? QStringLiteral("has %1 minutes (at most 59)").arg(minutes)
                           : QStringLiteral("has %1 seconds (at most 59)").arg(seconds);
        return std::nullopt;
    }
    for (int d = digits; d < 3; ++d)
        fraction *= 10;
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction;
}

struct Timing {
    qint64 in;
    qint64 out;
    Text settings;
};

std::optional<Timing> readTiming(Text line, QString& why)
{
    size_t pos = 0;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    const auto in = readTime(line, pos, why);
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    if (!in || line.substr(pos, 3) != "-->")
        return std::nullopt;
    pos += 3;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    const auto out = readTime(line, pos, why);
    if (!out || (pos < line.size() && !isBlank(line[pos])))
        return std::nullopt;
    return Timing{core::scaledNearest(*in, 1, 4), core::scaledNearest(*out, 1, 4), line.substr(pos)};
}

QString timeText(qint64 ticks)
{
    return core::srtTimeText(ticks).replace(QLatin1Char(','), QLatin1Char('.'));
}

// Tells the header, cues and other blocks apart, line after line, so that
// a text can be read piece by piece.
class Grammar {
public:
    Grammar(const QString& fileName, QStringList& warnings)
        : fileName_(fileName), warnings_(warnings), cues_(fileName, timeText, warnings)
    {
    }

    void reserveFor(qint64 inputBytes) { cues_.reserveFor(inputBytes); }

    // Each line of `text`, which ends with a line end or at the end of the text.
    void lines(Text text)
    {
        const bool mayHoldCr = text.find('\r') != Text::npos;
        for (int pos = 0, next = 0; pos < int(text.size()); pos = next) {
            const int end = core::lineEnd(text, pos, next, mayHoldCr);
            line(text.substr(size_t(pos), size_t(end - pos)));
        }
    }

    void finish(core::Reading& reading)
    {
        if (number_ == 0)
            fail(QStringLiteral("%1 is empty: a WebVTT file starts with \"WEBVTT\"").arg(fileName_));
        if (state_ == State::idOrOther)
            skipUnknown(idLine_);
        reading.cues = cues_.finish(reading.latest);
    }

private:
    enum class State {
        header,     // the first line and those after it, up to a blank line
        between,    // blank lines between blocks
        idOrOther,  // after a block's first line, which is not a timing line
        cue,        // in a cue's text
        skipped,    // in a note, style or region block, or another that is skipped
    };

    void line(Text text)
    {
        ++number_;
        const bool blank = isBlankLine(text);
        switch (state_) {
        case State::header:
            if (number_ == 1 && !startsBlock(text, "WEBVTT"))
                fail(cues_.at(1) + QStringLiteral(": not a WebVTT file: the first line is not \"WEBVTT\""));
            if (blank)
                state_ = State::between;
            return;
        case State::between:
            if (!blank)
                blockStart(text);
            return;
        case State::idOrOther:
            if (text.find("-->") != Text::npos) {
                timing(text);
            } else {
                skipUnknown(idLine_);
                state_ = blank ? State::between : State::skipped;
            }
            return;
        case State::cue:
            if (blank) {
                cues_.end();
                state_ = State::between;
            } else if (text.find("-->") != Text::npos) {
                timing(text);
            } else {
                cueText(text);
            }
            return;
        case State::skipped:
            if (blank)
                state_ = State::between;
            return;
        }
    }

    void blockStart(Text text)
    {
        if (text.find("-->") != Text::npos) {
            timing(text);
        } else if (startsBlock(text, "NOTE") || startsBlock(text, "STYLE") || startsBlock(text, "REGION")) {
            state_ = State::skipped;
        } else {
            idLine_ = number_;
            state_ = State::idOrOther;
        }
    }

    void timing(Text text)
    {
        QString why;
        const auto times = readTiming(text, why);
        if (!times)
            fail(cues_.at(number_) +
                 QStringLiteral(": cannot read the timing line \"%1\"").arg(core::fromUtf8(trimmedEnd(text))) +
                 (why.isEmpty() ? QStringLiteral(" (expected [HH:]MM:SS.mmm --> [HH:]MM:SS.mmm)")
                                : QStringLiteral(": ") + why));
        cues_.start(number_, times->in, times->out);
        style_ = CueStyle();
        place(readSettings(times->settings));
        state_ = State::cue;
    }

    void place(const Placement& placement)
    {
        const core::HAlign h = placement.h.value_or(core::HAlign::center);
        const core::VAlign v = placement.v.value_or(core::VAlign::bottom);
        if (placement.vPosition || placement.hPosition)
            cues_.setPlacement({v, placement.vPosition, h, placement.hPosition});
        else if (placement.h || placement.v)
            cues_.setAlignment(h, v);
        if (placement.ignored && !noticedSettings_) {
            warnings_ << cues_.at(number_) + QStringLiteral(": cue settings other than line, position and align "
                                                            "are ignored, here and on any later timing line");
            noticedSettings_ = true;
        }
    }

    void cueText(Text text)
    {
        refuseUnshowable(text);
        const Text line = trimmedEnd(text);
        if (!holdsMarkup(line) && style_.plain()) {
            cues_.addUtf8(line, number_);
            return;
        }
        const core::Line shown = style_.line(core::fromUtf8(line));
        refuseUnshowable(core::utf8(core::textOf(shown)));  // a reference such as &#8; may name one
        cues_.add(shown, number_);
    }

    void refuseUnshowable(std::string_view text) const
    {
        const int c = core::unshowable(text);
        if (c >= 0)
            fail(cues_.at(number_) + QStringLiteral(": the text holds the %1").arg(core::characterName(c)));
    }

    void skipUnknown(int line)
    {
        if (noticedUnknown_)
            return;
        warnings_ << cues_.at(line) + QStringLiteral(": the block is neither a cue nor a note, style or region, and "
                                                     "is skipped, here and wherever else one stands");
        noticedUnknown_ = true;
    }

    QString fileName_;
    QStringList& warnings_;
    core::CueCollector cues_;
    CueStyle style_;
    State state_ = State::header;
    int number_ = 0;  // of the last line taken
    int idLine_ = 0;
    bool noticedSettings_ = false;
    bool noticedUnknown_ = false;
};

}  // namespace

core::Reading parse(const QString& text, const QString& fileName)
{
    return core::parseLines<Grammar>(text, fileName);
}

core::Reading main(const QString& file, const QString& encoding)
{
    return core::readLines<Grammar>(file, encoding, parse);
}

}  // namespace vtt
