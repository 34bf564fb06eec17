#include "srt/srt.h"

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
            refuseTiming(timing);
        if (times->textAfter && !noticedTextAfter_) {
            warnings_ << at(timing.number) + QStringLiteral(": the text after the end time is ignored, "
                                                            "here and on any later timing line");
            noticedTextAfter_ = true;
        }
        cue_ = Cue();
        lines_.clear();
        cue_.TimeIn = times->in;
        cue_.TimeOut = times->out;
        markup_ = srt::CueMarkup();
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
            fail(at(line.number) + QStringLiteral(": the text holds the %1").arg(core::characterName(c)));
        const Text text = withoutBoldEnds(trimmedEnd(line.text));
        if (ordinary ? markup_.plainStyle() : markup_.showsAsItStands(text)) {
            lines_.appendUtf8(text);
            return;
        }
        const QVector<core::Line> shown = markup_.lines(core::fromUtf8(text));
        if (markup_.removedMarkup() && !noticedMarkup_) {
            warnings_ << at(line.number) + QStringLiteral(": markup that a subtitle cannot show (<s>, the face or "
                                                          "size of <font>, {\\...} other than {\\anN}) is removed, "
                                                          "here and wherever else it stands");
            noticedMarkup_ = true;
        }
        for (const core::Line& shownLine : shown) {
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

    core::SubtitleTable finish()
    {
        endCue();
        if (cues_.isEmpty())
            fail(QStringLiteral("no subtitles found in %1").arg(fileName_));
        latest_.what = at(latestLine_) + QStringLiteral(": the cue ends at ") + core::srtTimeText(latest_.ticks);
        if (core::sortByStart(cues_))
            warnings_ << at(unorderedLine_) + QStringLiteral(": the cue starts before the one above it; "
                                                             "the cues are written in order of their start times");
        const int overlap = core::firstOverlap(cues_);
        if (overlap >= 0)
            warnings_ << overlapWarning(overlap);
        return std::move(cues_);
    }

    const core::Latest& latest() const { return latest_; }

private:
    QString at(int lineNumber) const { return QStringLiteral("%1, line %2").arg(fileName_).arg(lineNumber); }

    // Names the timing line that cannot be read, and why when a field is out
    // of range; the line is read again for that, as few are refused.
    [[noreturn]] void refuseTiming(Line timing) const
    {
        QString why;
        readTiming(timing.text, &why);
        fail(at(timing.number) +
             QStringLiteral(": cannot read the timing line \"%1\"").arg(core::fromUtf8(trimmedEnd(timing.text))) +
             (why.isEmpty() ? QStringLiteral(" (expected HH:MM:SS,mmm --> HH:MM:SS,mmm)") : QStringLiteral(": ") + why));
    }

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
        if (cue_.TimeOut >= core::timeLineEnd)
            fail(at(cueLine_) + QStringLiteral(": the cue ends at %1; %2")
                                    .arg(core::srtTimeText(cue_.TimeOut), core::pastTimeLineEnd()));
        if (cue_.TimeOut > latest_.ticks) {
            latest_.ticks = cue_.TimeOut;
            latestLine_ = cueLine_;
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
                .arg(core::textOf(cues_[i].lines.first()), core::srtTimeText(cues_[i].TimeIn),
                     core::srtTimeText(cues_[i].TimeOut));
        };
        return QStringLiteral("%1: cues overlap: %2 is still shown when %3 starts")
            .arg(fileName_, describe(earlier), describe(index));
    }

    QString fileName_;
    QStringList& warnings_;
    core::SubtitleTable cues_;
    core::Latest latest_;
    int latestLine_ = 0;  // of the cue that ends latest
    Cue cue_;
    core::CueLines::Builder lines_;  // of cue_
    srt::CueMarkup markup_;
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
        reading.cues = reader_.finish();
        reading.latest = reader_.latest();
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
    grammar.lines(core::utf8(text));
    grammar.finish(reading);
    return reading;
}

core::Reading main(const QString& file, const QString& encoding)
{
    return core::readLines<Grammar>(file, encoding, parse);
}

}  // namespace srt
