#include "srt.h"

#include "files.h"
#include "report.h"
#include "srtMarkup.h"

#include "srtLines.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace srt {

using report::fail;
using subtitles::Cue;

namespace {

// The reader works on UTF-8, as the cue table keeps it (a lone UTF-16 half
// as the three bytes of its code): a UTF-8 file's lines go from its bytes
// into the cues as they are. Only messages and lines with markup are made
// into strings.
using Text = std::string_view;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A line of nothing but spaces and tabs separates cues, as an empty one does.
bool isBlankLine(Text line)
{
    for (char c : line)
        if (!isBlank(c))
            return false;
    return true;
}

// Whether the UTF-8 character of `length` bytes at `p` is a space as
// QChar::isSpace has it (Unicode's separators and the ASCII ones), the test
// of a string's trimming. One beyond the 16 bits of a QChar never is.
bool isSpace(const char* p, int length)
{
    const auto byte = [p](int i) { return uint(uchar(p[i])); };
    switch (length) {
    case 1: return QChar::isSpace(byte(0));
    case 2: return QChar::isSpace(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
    case 3: return QChar::isSpace(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    default: return false;
    }
}

// The length of the space that ends `text`, 0 when it ends otherwise.
int spaceAtEnd(Text text)
{
    int start = int(text.size()) - 1;
    while (start > 0 && (uchar(text[size_t(start)]) & 0xC0) == 0x80)
        --start;
    const int length = int(text.size()) - start;
    return isSpace(text.data() + start, length) ? length : 0;
}

int spaceAtStart(Text text)
{
    const auto first = uchar(text.front());
    const int length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    return length <= int(text.size()) && isSpace(text.data(), length) ? length : 0;
}

Text trimmedEnd(Text line)
{
    while (!line.empty()) {
        const int space = spaceAtEnd(line);
        if (space == 0)
            break;
        line.remove_suffix(size_t(space));
    }
    return line;
}

Text trimmed(Text line)
{
    line = trimmedEnd(line);
    while (!line.empty()) {
        const int space = spaceAtStart(line);
        if (space == 0)
            break;
        line.remove_prefix(size_t(space));
    }
    return line;
}

bool isNumberLine(Text line)
{
    line = trimmed(line);
    if (line.empty())
        return false;
    for (char c : line)
        if (!isDigit(c))
            return false;
    return true;
}

int skipBlanks(Text text, int pos)
{
    while (pos < int(text.size()) && isBlank(text[size_t(pos)]))
        ++pos;
    return pos;
}

// The ticks of a time; nullopt when it is out of range.
std::optional<qint64> ticksOf(int hours, int minutes, int seconds, int milliseconds)
{
    if (hours > 23 || minutes > 59 || seconds > 59)
        return std::nullopt;
    // One tick is 4 ms; exact halves go to the even tick.
    int ticks = milliseconds / 4;
    const int rest = milliseconds % 4;
    if (rest == 3 || (rest == 2 && ticks % 2 == 1))
        ++ticks;
    // 998 and 999 ms round up to the next second.
    return (qint64(hours) * 3600 + minutes * 60 + seconds) * subtitles::ticksPerSecond + ticks;
}

// Where the digits of "HH:MM:SS,mmm" stand.
constexpr int usualDigits[] = {0, 1, 3, 4, 6, 7, 9, 10, 11};

// Reads the time at `pos`, "H:MM:SS,mmm" with one or more digits of hours and
// a comma or full stop before one to three digits of milliseconds, and moves
// past it. nullopt when no such time stands there or it is out of range.
std::optional<qint64> readTime(Text text, int& pos)
{
    const int n = int(text.size());
    const auto digit = [&text](int i) { return text[size_t(i)] - '0'; };
    // The usual form, two digits each and three of milliseconds, is read at once.
    const bool usual = n - pos >= 12 && (n - pos == 12 || !isDigit(text[size_t(pos + 12)])) &&
                       text[size_t(pos + 2)] == ':' && text[size_t(pos + 5)] == ':' &&
                       (text[size_t(pos + 8)] == ',' || text[size_t(pos + 8)] == '.') &&
                       std::all_of(std::begin(usualDigits), std::end(usualDigits),
                                   [&](int i) { return isDigit(text[size_t(pos + i)]); });
    if (usual) {
        const int hours = digit(pos) * 10 + digit(pos + 1), minutes = digit(pos + 3) * 10 + digit(pos + 4),
                  seconds = digit(pos + 6) * 10 + digit(pos + 7),
                  milliseconds = digit(pos + 9) * 100 + digit(pos + 10) * 10 + digit(pos + 11);
        pos += 12;
        return ticksOf(hours, minutes, seconds, milliseconds);
    }
    const auto number = [&](int minDigits, int maxDigits) -> std::optional<int> {
        int value = 0, count = 0;
        for (; pos < n && isDigit(text[size_t(pos)]); ++pos) {
            if (++count > maxDigits)
                return std::nullopt;
            value = value * 10 + (text[size_t(pos)] - '0');
        }
        return count < minDigits ? std::nullopt : std::optional<int>(value);
    };
    const auto separator = [&](char one, char other) {
        if (pos >= n || (text[size_t(pos)] != one && text[size_t(pos)] != other))
            return false;
        ++pos;
        return true;
    };
    const auto hours = number(1, 9);  // more digits than any hour below 24 needs
    const auto minutes = hours && separator(':', ':') ? number(2, 2) : std::nullopt;
    const auto seconds = minutes && separator(':', ':') ? number(2, 2) : std::nullopt;
    const auto milliseconds = seconds && separator(',', '.') ? number(1, 3) : std::nullopt;
    if (!milliseconds)
        return std::nullopt;
    return ticksOf(*hours, *minutes, *seconds, *milliseconds);
}

struct Timing {
    qint64 in;
    qint64 out;
    bool textAfter;  // something after the end time, such as position coordinates
};

// "start --> end" with blanks anywhere between the parts, or none.
std::optional<Timing> readTiming(Text line)
{
    int pos = skipBlanks(line, 0);
    const auto in = readTime(line, pos);
    pos = skipBlanks(line, pos);
    if (!in || line.substr(size_t(pos), 3) != "-->")
        return std::nullopt;
    pos = skipBlanks(line, pos + 3);
    const auto out = readTime(line, pos);
    if (!out)
        return std::nullopt;
    return Timing{*in, *out, !trimmed(line.substr(size_t(pos))).empty()};
}

// What tells a timing line from text once a blank line has passed. Anything
// with the arrow is read as a timing line, so that a malformed one is
// refused rather than shown as text.
bool looksLikeTiming(Text line)
{
    return line.find("-->") != Text::npos;
}

// Takes "<b>" and "</b>" off both ends, as often as they stand there: every
// line is shown bold already.
Text withoutBoldEnds(Text line)
{
    const auto startsWith = [&line](Text tag) { return line.substr(0, tag.size()) == tag; };
    const auto endsWith = [&line](Text tag) {
        return line.size() >= tag.size() && line.substr(line.size() - tag.size()) == tag;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (Text tag : {Text("<b>"), Text("</b>")}) {
            if (startsWith(tag)) {
                line.remove_prefix(tag.size());
                changed = true;
            }
            if (endsWith(tag)) {
                line.remove_suffix(tag.size());
                changed = true;
            }
        }
    }
    return line;
}

// The first character of a text line that a subtitle must not show: those
// an XML document cannot carry, and the other control characters, which
// bytes read in the wrong encoding turn into. -1 when there is none.
int unshowable(QStringView text)
{
    const int c = report::unwritable(text);
    if (c >= 0)
        return c;
    for (QChar ch : text)
        if (ch.unicode() >= 0x7F && ch.unicode() < 0xA0)
            return ch.unicode();
    return -1;
}

// Whether a line may hold such a character: a control character (U+0000 to
// U+001F but tab, U+007F to U+009F: C2 80 to C2 9F), U+FFFE or U+FFFF (EF BF
// BE, EF BF BF) or a lone UTF-16 half (ED A0 80 to ED BF BF). Few do, and
// only those are read as a string.
bool maybeUnshowable(Text text)
{
    const auto* p = reinterpret_cast<const uchar*>(text.data());
    const auto* const end = p + text.size();
    for (; p < end; ++p) {
        const uchar c = *p;
        if (c >= 0x20 && c < 0x7F)
            continue;
        if (c < 0x20 ? c != '\t' : c == 0x7F)
            return true;
        if (end - p >= 2 && ((c == 0xC2 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0) || (c == 0xEF && p[1] == 0xBF)))
            return true;
    }
    return false;
}

int unshowable(Text text)
{
    return maybeUnshowable(text) ? unshowable(subtitles::fromUtf8(text)) : -1;
}

// The bytes after which a text line needs a closer look: those that start
// markup, control characters, and the first bytes of U+0080 to U+00BF, of
// U+D000 to U+DFFF and of U+F000 to U+FFFF, where unshowable ones are.
constexpr std::array<bool, 256> notable = [] {
    std::array<bool, 256> notable{};
    for (int c = 0; c < 0x20; ++c)
        notable[size_t(c)] = c != '\t';
    for (int c : {0x7F, 0xC2, 0xED, 0xEF, int('<'), int('{'), int('\\')})
        notable[size_t(c)] = true;
    return notable;
}();

// Whether a line holds no notable byte: most lines hold none, and show as
// they stand where no style is open.
bool isOrdinary(Text line)
{
    for (char c : line)
        if (notable[uchar(c)])
            return false;
    return true;
}

struct Line {
    Text text;
    int number;
};

class Reader {
public:
    Reader(const QString& fileName, QStringList& warnings) : fileName_(fileName), warnings_(warnings) {}

    // A cue starts at line `first`, its number line or, without one, its
    // timing line `timing`.
    void startCue(int first, Line timing)
    {
        endCue();
        const auto times = readTiming(timing.text);
        if (!times)
            fail(at(timing.number) + QStringLiteral(": cannot read the timing line \"%1\" "
                                                    "(expected HH:MM:SS,mmm --> HH:MM:SS,mmm)")
                                         .arg(subtitles::fromUtf8(trimmedEnd(timing.text))));
        if (times->textAfter && !noticedTextAfter_) {
            warnings_ << at(timing.number) + QStringLiteral(": the text after the end time is ignored, "
                                                            "here and on any later timing line");
            noticedTextAfter_ = true;
        }
        cue_ = Cue();
        lines_.clear();
        cue_.TimeIn = times->in;
        cue_.TimeOut = times->out;
        markup_ = srtMarkup::CueMarkup();
        cueLine_ = first;
        inCue_ = true;
    }

    void text(Line line)
    {
        if (lines_.size() >= 2) {
            drop(line.number);
            return;
        }
        const bool ordinary = isOrdinary(line.text);
        const int c = ordinary ? -1 : unshowable(line.text);
        if (c >= 0)
            fail(at(line.number) + QStringLiteral(": the text holds the %1").arg(report::characterName(c)));
        const Text text = withoutBoldEnds(trimmedEnd(line.text));
        if (ordinary ? markup_.plainStyle() : markup_.showsAsItStands(text)) {
            lines_.appendUtf8(text);
            return;
        }
        const QVector<subtitles::Line> shown = markup_.lines(subtitles::fromUtf8(text));
        if (markup_.removedMarkup() && !noticedMarkup_) {
            warnings_ << at(line.number) + QStringLiteral(": markup that a subtitle cannot show (<s>, the face or "
                                                          "size of <font>, {\\...} other than {\\anN}) is removed, "
                                                          "here and wherever else it stands");
            noticedMarkup_ = true;
        }
        for (const subtitles::Line& shownLine : shown) {
            if (lines_.size() < 2)
                lines_.append(shownLine);
            else
                drop(line.number);
        }
    }

    // A cue number at the end of the file with no timing line after it.
    void numberWithoutCue(Line line)
    {
        warnings_ << at(line.number) + QStringLiteral(": the cue has no timing line and is skipped");
    }

    subtitles::SubtitleTable finish()
    {
        endCue();
        if (cues_.isEmpty())
            fail(QStringLiteral("no subtitles found in %1").arg(fileName_));
        if (subtitles::sortByStart(cues_))
            warnings_ << at(unorderedLine_) + QStringLiteral(": the cue starts before the one above it; "
                                                             "the cues are written in order of their start times");
        const int overlap = subtitles::firstOverlap(cues_);
        if (overlap >= 0)
            warnings_ << overlapWarning(overlap);
        return std::move(cues_);
    }

private:
    QString at(int lineNumber) const { return QStringLiteral("%1, line %2").arg(fileName_).arg(lineNumber); }

    // A cue shows two lines at most; the first line past them is named once.
    void drop(int lineNumber)
    {
        if (!droppedLines_)
            warnings_ << at(lineNumber) + QStringLiteral(": the cue at line %1 has more than two text lines; "
                                                         "only the first two are kept")
                                              .arg(cueLine_);
        droppedLines_ = true;
    }

    void endCue()
    {
        if (!inCue_)
            return;
        inCue_ = false;
        droppedLines_ = false;
        if (lines_.isEmpty()) {
            warnings_ << at(cueLine_) + QStringLiteral(": the cue has no text line and is skipped");
            return;
        }
        if (cue_.TimeOut <= cue_.TimeIn) {
            warnings_ << at(cueLine_) + QStringLiteral(": the cue does not end after it starts and is skipped");
            return;
        }
        if (const auto alignment = markup_.alignment()) {
            cue_.hAlign = alignment->h;
            cue_.vAlign = alignment->v;
        }
        if (!cues_.isEmpty() && cue_.TimeIn < cues_.last().TimeIn && unorderedLine_ == 0)
            unorderedLine_ = cueLine_;
        cue_.lines = lines_.lines();
        cues_.append(std::move(cue_));
    }

    // Names the cue at `index` and the cue before it that it overlaps.
    QString overlapWarning(int index) const
    {
        int earlier = 0;
        for (int i = 1; i < index; ++i)
            if (cues_[i].TimeOut > cues_[earlier].TimeOut)
                earlier = i;
        const auto describe = [this](int i) {
            return QStringLiteral("\"%1\" (%2 to %3)")
                .arg(subtitles::textOf(cues_[i].lines.first()), subtitles::interopTime(cues_[i].TimeIn),
                     subtitles::interopTime(cues_[i].TimeOut));
        };
        return QStringLiteral("%1: cues overlap: %2 is still shown when %3 starts")
            .arg(fileName_, describe(earlier), describe(index));
    }

    QString fileName_;
    QStringList& warnings_;
    subtitles::SubtitleTable cues_;
    Cue cue_;
    subtitles::CueLines::Builder lines_;  // of cue_
    srtMarkup::CueMarkup markup_;
    bool inCue_ = false;
    bool droppedLines_ = false;
    int cueLine_ = 0;
    int unorderedLine_ = 0;
    bool noticedTextAfter_ = false;
    bool noticedMarkup_ = false;
};

// Tells cue numbers, timing lines and text lines apart, line after line: a
// line is taken as it comes, so that a text can be read piece by piece.
// After blank lines a new cue starts only where a timing line, or a line and
// a timing line, follow; anything else is more of the cue before.
class Grammar {
public:
    Grammar(const QString& fileName, QStringList& warnings) : reader_(fileName, warnings) {}

    // Each line of `text`, which ends with a line end or at the end of the text.
    void lines(Text text)
    {
        const bool mayHoldCr = text.find('\r') != Text::npos;
        for (int pos = 0, next = 0; pos < int(text.size()); pos = next) {
            const int end = lineEnd(text, pos, next, mayHoldCr);
            line({text.substr(size_t(pos), size_t(end - pos)), ++number_});
        }
    }

    subtitles::SubtitleTable finish()
    {
        switch (state_) {
        case State::timingNext:  // the text ends where the first cue's timing line should be
            reader_.startCue(first_.number, {Text(), number_ + 1});
            break;
        case State::afterFirst:
            if (firstIsNumber_)
                reader_.numberWithoutCue(first_);
            else
                reader_.text(first_);
            break;
        case State::numberThenBlanks:
            reader_.numberWithoutCue(first_);
            break;
        default:
            break;
        }
        return reader_.finish();
    }

private:
    enum class State {
        start,             // before the first cue
        timingNext,        // after the first cue's number line
        inCue,             // after a timing line or a text line
        afterBlank,        // after blank lines
        afterFirst,        // after blank lines and one more, first_
        numberThenBlanks,  // after blank lines, a number line first_ and blank lines
    };

    void line(Line line)
    {
        const bool blank = isBlankLine(line.text);
        switch (state_) {
        case State::start:
            // The first cue: a number line and a timing line, or a timing line.
            if (blank)
                return;
            if (looksLikeTiming(line.text))
                startCue(line.number, line);
            else
                keepFirst(line, State::timingNext);
            return;
        case State::timingNext:
            startCue(first_.number, line);
            return;
        case State::inCue:
            if (blank)
                state_ = State::afterBlank;
            else
                reader_.text(line);
            return;
        case State::afterBlank:
            afterBlank(line, blank);
            return;
        case State::afterFirst:
            if (looksLikeTiming(line.text)) {
                startCue(first_.number, line);
            } else if (firstIsNumber_ && blank) {
                state_ = State::numberThenBlanks;  // a cue number at the end is named, not shown
            } else {
                reader_.text(first_);
                state_ = State::inCue;
                this->line(line);
            }
            return;
        case State::numberThenBlanks:
            if (blank)
                return;
            reader_.text(first_);
            afterBlank(line, blank);
            return;
        }
    }

    void afterBlank(Line line, bool blank)
    {
        if (blank)
            state_ = State::afterBlank;
        else if (looksLikeTiming(line.text))
            startCue(line.number, line);
        else
            keepFirst(line, State::afterFirst);
    }

    void startCue(int first, Line timing)
    {
        reader_.startCue(first, timing);
        state_ = State::inCue;
    }

    // Keeps a line that the next ones decide on; its text may not outlive the
    // piece of text it is in, so it is copied.
    void keepFirst(Line line, State state)
    {
        firstText_.assign(line.text);
        first_ = {firstText_, line.number};
        firstIsNumber_ = isNumberLine(line.text);
        state_ = state;
    }

    Reader reader_;
    State state_ = State::start;
    int number_ = 0;  // of the last line taken
    std::string firstText_;
    Line first_{};
    bool firstIsNumber_ = false;
};

}  // namespace

qint64 timeConvert(const QString& srtTime)
{
    const QByteArray text = subtitles::utf8(srtTime);
    int pos = 0;
    const auto time = readTime(Text(text.constData(), size_t(text.size())), pos);
    if (!time || pos != text.size())
        fail(QStringLiteral("cannot read the time \"%1\" (expected HH:MM:SS,mmm)").arg(srtTime));
    return *time;
}

subtitles::Reading parse(const QString& text, const QString& fileName)
{
    subtitles::Reading reading;
    Grammar grammar(fileName, reading.warnings);
    QByteArray utf8 = subtitles::utf8(text);
    grammar.lines(Text(utf8.constData(), size_t(utf8.size())));
    utf8.clear();
    reading.cues = grammar.finish();
    return reading;
}

subtitles::Reading main(const QString& file, const QString& encoding)
{
    // A UTF-8 file is read piece by piece, so that its bytes are never held
    // whole beside the cues.
    if (encoding.isEmpty()) {
        subtitles::Reading reading;
        Grammar grammar(file, reading.warnings);
        if (readUtf8(file, [&grammar](std::string_view piece) { grammar.lines(piece); })) {
            reading.cues = grammar.finish();
            return reading;
        }
    }
    // Any other file is decoded whole, and its bytes freed before the text is read.
    QStringList warnings;
    const QString text = decode(files::readFile(file), file, warnings, encoding);
    subtitles::Reading reading = parse(text, file);
    reading.warnings = warnings + reading.warnings;
    return reading;
}

}  // namespace srt
