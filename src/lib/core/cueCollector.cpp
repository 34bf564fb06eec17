/*
 * Gathers cues for the line-based readers. start opens a cue and ends the one before. Text lines
 * reach it through add or addUtf8, into a line builder reused from cue to cue. end checks the cue
 * and appends it. finish ends the last cue, sorts the table and adds the warnings. Warnings go
 * into the caller's list, held by reference, and the reader's timeText function shows each time.
 */
#include "core/cueCollector.h"

#include "core/report.h"
#include "core/time.h"

#include <array>

namespace core {

CueCollector::CueCollector(const QString& fileName, QString (*timeText)(qint64), QStringList& warnings)
    : fileName_(fileName), timeText_(timeText), warnings_(warnings)
{
}

void CueCollector::reserveFor(qint64 inputBytes)
{
    // The fewest bytes a cue is written in, as a WebVTT cue: "0:00.000 --> 0:01.000\nx\n\n".
    constexpr int fewestBytesPerCue = 24;
    // A 2,400,000-byte input, for example, reserves room for 100,000 cues.
    core::reserveFor(cues_, inputBytes, fewestBytesPerCue);
}

QString CueCollector::at(int line) const
{
    return QStringLiteral("%1, line %2").arg(fileName_).arg(line);
}

void CueCollector::start(int line, qint64 in, qint64 out)
{
    // The cue still open is kept or reported before its fields are overwritten. Resetting dropped_
    // lets each cue give its own warning about a third line.
    end();
    cue_ = Cue();
    cue_.TimeIn = in;
    cue_.TimeOut = out;
    lines_.clear();
    placement_ = Placement();
    cueLine_ = line;
    inCue_ = true;
    dropped_ = false;
}

void CueCollector::setAlignment(HAlign h, VAlign v)
{
    cue_.hAlign = h;
    cue_.vAlign = v;
}

void CueCollector::setPlacement(const Placement& placement)
{
    setAlignment(placement.hAlign, placement.vAlign);
    placement_ = placement;
}

// A looked line stands without the job's bold Font around it: its spans carry the weight.
void CueCollector::applyPlacement()
{
    // A new CueLook is made only when it differs from the last one, so a run of cues placed alike
    // shares one.
    const CueLook look = placedLook(placement_, cue_.lines.size());
    if (!lastLook_ || *lastLook_ != look)
        lastLook_ = std::make_shared<const CueLook>(look);
    cue_.look = lastLook_;
    // The lines are rebuilt with every span bold. The look's lines stand without the job's bold
    // font, so the weight has to come from the spans.
    CueLines bold;
    for (int i = 0; i < cue_.lines.size(); ++i) {
        Line line = cue_.lines[i];
        for (Span& span : line)
            span.bold = true;
        bold.append(line);
    }
    cue_.lines = std::move(bold);
}

bool CueCollector::hasRoom(int line)
{
    // Two lines fit. The third line and every line after it are refused.
    if (lines_.size() < 2)
        return true;
    // Only the first refused line of a cue is named; the later ones are refused silently.
    if (!dropped_)
        warnings_ << at(line) + QStringLiteral(": the cue at line %1 has more than two text lines; only the first "
                                               "two are kept")
                                    .arg(cueLine_);
    dropped_ = true;
    return false;
}

void CueCollector::add(const Line& text, int line)
{
    // A line that is only white space is left out before hasRoom is asked, so it counts neither
    // toward the two lines nor toward a warning. addUtf8 leaves out only text that is truly empty.
    if (textOf(text).trimmed().isEmpty() || !hasRoom(line))
        return;
    lines_.append(withoutAllBold(text));
}

void CueCollector::addUtf8(std::string_view text, int line)
{
    if (text.empty() || !hasRoom(line))
        return;
    lines_.appendUtf8(text);
}

void CueCollector::end()
{
    if (!inCue_)
        return;
    inCue_ = false;
    if (lines_.isEmpty()) {
        warnings_ << at(cueLine_) + QStringLiteral(": the cue has no text line and is skipped");
        return;
    }
    // A cue that ends when it starts is skipped too, as is one that ends before it starts.
    if (cue_.TimeOut <= cue_.TimeIn) {
        warnings_ << at(cueLine_) + QStringLiteral(": the cue does not end after it starts and is skipped");
        return;
    }
    // This check runs only on a cue that has text and ends after it starts. Such a cue is handed
    // to fail rather than skipped.
    if (cue_.TimeOut >= timeLineEnd)
        fail(at(cueLine_) + QStringLiteral(": the cue ends at %1; %2").arg(timeText_(cue_.TimeOut), pastTimeLineEnd()));
    // The latest end is taken only from cues that passed the checks above, with the line that
    // names it.
    if (cue_.TimeOut > latest_) {
        latest_ = cue_.TimeOut;
        latestLine_ = cueLine_;
    }
    // A zero means no cue has been found out of order yet, so only the first is kept. Each cue is
    // compared with the last cue kept, not with every earlier cue.
    if (!cues_.isEmpty() && cue_.TimeIn < cues_.last().TimeIn && unorderedLine_ == 0)
        unorderedLine_ = cueLine_;
    // The lines go into shared block memory only now, after the checks, so a skipped cue takes no
    // room there.
    cue_.lines = lines_.lines();
    if (placement_.placed())
        applyPlacement();
    cues_.append(std::move(cue_));
}

SubtitleTable CueCollector::finish(Latest& latest)
{
    end();
    // A file whose every cue was skipped is refused here as well.
    if (cues_.isEmpty())
        fail(QStringLiteral("no subtitles found in %1").arg(fileName_));
    latest.ticks = latest_;
    latest.what = at(latestLine_) + QStringLiteral(": the cue ends at ") + timeText_(latest_);
    // The latest time is recorded before sorting, and the overlap is looked for after it, because
    // firstOverlap needs the cues in start order.
    if (sortByStart(cues_))
        warnings_ << at(unorderedLine_) + QStringLiteral(": the cue starts before the one above it; the cues are "
                                                         "written in order of their start times");
    const int overlap = firstOverlap(cues_);
    if (overlap >= 0)
        warnings_ << overlapWarning(overlap);
    return std::move(cues_);
}

// Names the cue at `index` and the cue before it that it overlaps.
QString CueCollector::overlapWarning(int index) const
{
    // The earlier cue named is the first of the cues before `index` with the latest end. That is
    // the cue whose end made firstOverlap stop.
    int earlier = 0;
    for (int i = 1; i < index; ++i)
        if (cues_[i].TimeOut > cues_[earlier].TimeOut)
            earlier = i;
    const auto describe = [this](int i) {
        return QStringLiteral("\"%1\" (%2 to %3)")
            .arg(textOf(cues_[i].lines.first()), timeText_(cues_[i].TimeIn), timeText_(cues_[i].TimeOut));
    };
    return QStringLiteral("%1: cues overlap: %2 is still shown when %3 starts")
        .arg(fileName_, describe(earlier), describe(index));
}

namespace {

// The bytes that start characters a subtitle may not show: control
// characters (tab aside), and the lead bytes of U+0080 to U+009F (C2), of
// UTF-16 halves (ED) and of U+FFFE and U+FFFF (EF).
constexpr std::array<bool, 256> suspect = [] {
    // The table is built at compile time. A marked byte only says a character may be unshowable:
    // C2 also leads U+00A0 to U+00BF, and EF leads most of U+F000 to U+FFFF.
    std::array<bool, 256> suspect{};
    for (int c = 0; c < 0x20; ++c)
        suspect[size_t(c)] = c != '\t';
    for (const int c : {0x7F, 0xC2, 0xED, 0xEF})
        suspect[size_t(c)] = true;
    return suspect;
}();

}  // namespace

int unshowable(std::string_view text)
{
    // In most text no byte is marked, and the text is never decoded.
    bool maybe = false;
    for (const char c : text)
        maybe |= suspect[uchar(c)];
    if (!maybe)
        return -1;
    const QString string = fromUtf8(text);
    // What unwritable finds is returned first. Only when it finds nothing is the first character
    // from U+007F to U+009F looked for.
    const int c = unwritable(string);
    if (c >= 0)
        return c;
    for (const QChar ch : string)
        if (ch.unicode() >= 0x7F && ch.unicode() < 0xA0)
            return ch.unicode();
    return -1;
}

Line withoutAllBold(Line line)
{
    // One span that is not bold leaves the line as it is. A line with no spans passes this test
    // and comes back unchanged.
    for (const Span& span : line)
        if (!span.bold)
            return line;
    for (Span& span : line)
        span.bold = false;
    return line;
}

}  // namespace core
