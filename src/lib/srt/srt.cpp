#include "srt/srt.h"

#include "core/cueCollector.h"
#include "core/files.h"
#include "core/report.h"
#include "core/decode.h"
#include "srt/markup.h"
#include "srt/text.h"

#include <string>
#include <string_view>

namespace srt {

using core::fail;
using core::Cue;

namespace {

struct Line {
    Text text;
    int number;
};

// The SRT side of a cue: its timing line and its markup; the rules every
// reader keeps (two lines, skipped cues, order) are the collector's.
class Reader {
public:
    Reader(const QString& fileName, QStringList& warnings)
        : warnings_(warnings), cues_(fileName, core::srtTimeText, warnings)
    {
    }

    void reserveFor(qint64 inputBytes) { cues_.reserveFor(inputBytes); }

    // A cue starts at line `first`, its number line or, without one, its
    // timing line `timing`.
    void startCue(int first, Line timing)
    {
        const auto times = readTiming(timing.text);
        if (!times)
            refuseTiming(timing);
        if (times->textAfter && !noticedTextAfter_) {
            warnings_ << cues_.at(timing.number) + QStringLiteral(": the text after the end time is ignored, "
                                                                  "here and on any later timing line");
            noticedTextAfter_ = true;
        }
        cues_.start(first, times->in, times->out);
        markup_ = srt::CueMarkup();
    }

    void text(Line line)
    {
        if (!cues_.hasRoom(line.number))
            return;
        const bool ordinary = isOrdinary(line.text);
        const int c = ordinary ? -1 : unshowable(line.text);
        if (c >= 0)
            fail(cues_.at(line.number) + QStringLiteral(": the text holds the %1").arg(core::characterName(c)));
        const Text text = withoutBoldEnds(trimmedEnd(line.text));
        if (ordinary ? markup_.plainStyle() : markup_.showsAsItStands(text)) {
            cues_.addUtf8(text, line.number);
            return;
        }
        const QVector<core::Line> shown = markup_.lines(core::fromUtf8(text));
        if (markup_.removedMarkup() && !noticedMarkup_) {
            warnings_ << cues_.at(line.number) + QStringLiteral(": markup that a subtitle cannot show (<s>, the face "
                                                                "or size of <font>, {\\...} other than {\\anN}) is "
                                                                "removed, here and wherever else it stands");
            noticedMarkup_ = true;
        }
        for (const core::Line& shownLine : shown)
            cues_.add(shownLine, line.number);
        if (const auto alignment = markup_.alignment())
            cues_.setAlignment(alignment->h, alignment->v);
    }

    // A cue number at the end of the file with no timing line after it.
    void numberWithoutCue(Line line)
    {
        warnings_ << cues_.at(line.number) + QStringLiteral(": the cue has no timing line and is skipped");
    }

    core::SubtitleTable finish(core::Latest& latest) { return cues_.finish(latest); }

private:
    // Names the timing line that cannot be read, and why when a field is out
    // of range; the line is read again for that, as few are refused.
    [[noreturn]] void refuseTiming(Line timing) const
    {
        QString why;
        readTiming(timing.text, &why);
        fail(cues_.at(timing.number) +
             QStringLiteral(": cannot read the timing line \"%1\"").arg(core::fromUtf8(trimmedEnd(timing.text))) +
             (why.isEmpty() ? QStringLiteral(" (expected HH:MM:SS,mmm --> HH:MM:SS,mmm)") : QStringLiteral(": ") + why));
    }

    QStringList& warnings_;
    core::CueCollector cues_;
    srt::CueMarkup markup_;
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

    void reserveFor(qint64 inputBytes) { reader_.reserveFor(inputBytes); }

    // Each line of `text`, which ends with a line end or at the end of the text.
    void lines(Text text)
    {
        const bool mayHoldCr = text.find('\r') != Text::npos;
        for (int pos = 0, next = 0; pos < int(text.size()); pos = next) {
            const int end = core::lineEnd(text, pos, next, mayHoldCr);
            line({text.substr(size_t(pos), size_t(end - pos)), ++number_});
        }
    }

    // Puts the cues, and the latest time they reach, into `reading`.
    void finish(core::Reading& reading)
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
        reading.cues = reader_.finish(reading.latest);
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
    const std::string text = core::utf8(srtTime);
    int pos = 0;
    QString why;
    const auto time = readTime(text, pos, &why);
    if (!why.isEmpty())
        fail(QStringLiteral("the time \"%1\" %2").arg(srtTime, why));
    if (!time || pos != int(text.size()))
        fail(QStringLiteral("cannot read the time \"%1\" (expected HH:MM:SS,mmm)").arg(srtTime));
    return *time;
}

core::Reading parse(const QString& text, const QString& fileName)
{
    core::Reading reading;
    Grammar grammar(fileName, reading.warnings);
    grammar.reserveFor(text.size());
    grammar.lines(core::utf8(text));
    grammar.finish(reading);
    return reading;
}

core::Reading main(const QString& file, const QString& encoding)
{
    return core::readLines<Grammar>(file, encoding, parse);
}

}  // namespace srt
