/*
 * Turns a cinema subtitle document, handed over element by element by a streaming reader, into
 * cues. The reader sets the timing first. For each Subtitle it calls beginSubtitle, then for each
 * Text it calls beginLine, the add calls and endLine, and then it calls endSubtitle. take ends the
 * reading. The Subtitle, line and look being read live in members between those calls, so the
 * calls must nest in that order. Equal looks are shared through a ring of recent ones, and the cue
 * that ends latest is remembered so that take can name it.
 */
#include "cinema/cueBuilder.h"

#include "core/report.h"
#include "xml/stream.h"
#include "xml/tree.h"

#include <algorithm>
#include <array>
#include <bitset>

namespace cinema {

using core::fail;

namespace {

// Compares with an ASCII literal in any letter case, so "YES" and "Yes" both match "yes".
bool is(const QString& value, const char* other)
{
    return value.compare(QLatin1String(other), Qt::CaseInsensitive) == 0;
}

bool yes(const QString& value)
{
    return is(value, "yes");
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// Folds only A to Z and leaves bytes of 0x80 and above as they are, so sameName can still see
// them.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether an attribute's local name is `name` (ASCII) in any letter case. A
// written name of other letters than ASCII is folded as Unicode folds it;
// before its first such letter, letters pair one to one.
bool sameName(std::string_view written, std::string_view name)
{
    for (std::size_t i = 0; i < written.size(); ++i) {
        // At the first byte that is not ASCII, the whole names are compared again as Unicode from
        // their start, including the prefix that already matched.
        if (static_cast<unsigned char>(written[i]) >= 0x80)
            return fromUtf8(written).compare(fromUtf8(name), Qt::CaseInsensitive) == 0;
        // The size test stops a written name longer than `name` before it indexes past `name`'s
        // end.
        if (i == name.size() || lowerAscii(written[i]) != lowerAscii(name[i]))
            return false;
    }
    // Reached only when every written byte was ASCII and matched, so equal sizes keep a written
    // "Ital" from matching "Italic".
    return written.size() == name.size();
}

// The trimmed values of the current element's attributes of `names`, in
// that order, matched as attribute() matches them, in one pass over its
// attributes; "" for a name it lacks.
template <std::size_t N>
std::array<QString, N> attributes(const xml::Stream& element, const std::string_view (&names)[N])
{
    std::array<QString, N> values;
    // A name already filled is passed over, so when an attribute is written twice its first value
    // wins.
    std::bitset<N> found;
    for (int i = 0; i < element.attributeCount(); ++i) {
        const xml::Stream::Attribute attribute = element.attributeAt(i);
        for (std::size_t n = 0; n < N; ++n) {
            if (!found[n] && sameName(attribute.localName, names[n])) {
                found[n] = true;
                values[n] = fromUtf8(attribute.value).trimmed();
                // One attribute fills at most one name.
                break;
            }
        }
    }
    return values;
}

// Whether a text shows anything but white space.
bool visible(const QString& text)
{
    // Uses QChar::isSpace, so white space outside ASCII also counts as showing nothing.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

core::HAlign hAlignOf(const QString& text)
{
    // Any other value, including "" for a missing attribute, centres the line.
    return is(text, "left") ? core::HAlign::left : is(text, "right") ? core::HAlign::right : core::HAlign::center;
}

core::VAlign vAlignOf(const QString& text)
{
    // Bottom is the default for "" and for any value it does not know.
    return is(text, "top") ? core::VAlign::top : is(text, "center") ? core::VAlign::center : core::VAlign::bottom;
}

bool sameStyle(const core::Span& a, const core::Span& b)
{
    // Compares everything in a span but its text, so addSpan can join neighbouring runs.
    return a.italic == b.italic && a.bold == b.bold && a.underlined == b.underlined && a.color == b.color;
}

}  // namespace

Inherited within(const xml::Stream& font, Inherited outer)
{
    // Only the attributes the Font carries overwrite the copy of `outer`, and Italic="no" clears
    // an inherited italic. Weight clears bold for any value but "bold". A repeated attribute is
    // read again, so its last value wins.
    for (int i = 0; i < font.attributeCount(); ++i) {
        const xml::Stream::Attribute attribute = font.attributeAt(i);
        const std::string_view name = attribute.localName;
        const auto value = [&] { return fromUtf8(attribute.value).trimmed(); };
        if (sameName(name, "Italic"))
            outer.italic = yes(value());
        else if (sameName(name, "Weight"))
            outer.bold = is(value(), "bold");
        else if (sameName(name, "Underlined") || sameName(name, "Underline"))
            outer.underlined = yes(value());
        else if (sameName(name, "Color"))
            outer.color = value();
        else if (sameName(name, "Size"))
            outer.size = value();
        else if (sameName(name, "Effect"))
            outer.effect = value();
        else if (sameName(name, "EffectColor"))
            outer.effectColor = value();
        else if (sameName(name, "Script"))
            outer.script = value();
    }
    return outer;
}

QString attribute(const xml::Stream& element, std::string_view name)
{
    const std::string_view names[] = {name};
    return attributes(element, names)[0];
}

// The fewest bytes a Subtitle is written in:
// <Subtitle TimeIn="0:0:0:0" TimeOut="0:0:0:1"><Text>x</Text></Subtitle>.
constexpr int fewestBytesPerCue = 64;

CueBuilder::CueBuilder(const QString& fileName, qint64 inputBytes) : fileName_(fileName)
{
    // Room is reserved from the input size and the fewest bytes a cue can be written in.
    core::reserveFor(reading_.cues, inputBytes, fewestBytesPerCue);
}

void CueBuilder::setTiming(core::Standard standard, const FrameRates& rates, qint64 start)
{
    // timeOf reads these for every later time, so an SMPTE document must set them before its first
    // Subtitle.
    standard_ = standard;
    rates_ = rates;
    start_ = start;
}

QString CueBuilder::where(int subtitle, const QString& spotNumber) const
{
    // For example "a.xml, subtitle 3 (SpotNumber 7)", or "a.xml, subtitle 3" when there is no
    // SpotNumber.
    return QStringLiteral("%1, subtitle %2%3")
        .arg(fileName_)
        .arg(subtitle)
        .arg(spotNumber.isEmpty() ? QString() : QStringLiteral(" (SpotNumber %1)").arg(spotNumber));
}

qint64 CueBuilder::timeOf(const QString& text, const char* name, bool fade) const
{
    // A missing fade means no fade, which is 0. A missing TimeIn or TimeOut is not excused and
    // fails below.
    if (fade && text.isEmpty())
        return 0;
    std::optional<qint64> ticks;
    if (standard_ == core::Standard::interop)
        ticks = fade ? interopFade(text) : interopTime(text);
    else if (bool whole = false; fade && text.toLongLong(&whole) >= 0 && whole && text.size() < 10)
        ticks = core::framesToTicks(text.toLongLong(), rates_.editRate);  // a count of frames
    else
        ticks = smpteTime(text, rates_, fade ? 0 : start_);
    // Text that does not parse, a time before 0 or one at or past timeLineEnd throws, so *ticks is
    // read only when it is set.
    if (!ticks || *ticks < 0 || *ticks >= core::timeLineEnd)
        fail(QStringLiteral("%1: %2 \"%3\" is not a time %4")
                 .arg(where(count_, spotNumber_), QLatin1String(name), text,
                      standard_ == core::Standard::interop
                          ? QStringLiteral("(HH:MM:SS:TTT in ticks of 4 ms, or HH:MM:SS.sss)")
                          : QStringLiteral("(HH:MM:SS:EE at %1 frames a second, from the StartTime)")
                                .arg(rates_.timeCodeRate)));
    return *ticks;
}

void CueBuilder::beginSubtitle(const xml::Stream& subtitle)
{
    static constexpr std::string_view names[] = {"SpotNumber", "TimeIn", "TimeOut", "FadeUpTime", "FadeDownTime"};
    const auto [spotNumber, timeIn, timeOut, fadeUp, fadeDown] = attributes(subtitle, names);
    // Subtitles are numbered from 1 in document order, counting those skipped later for having no
    // text.
    ++count_;
    spotNumber_ = spotNumber;
    timeOut_ = timeOut;
    cue_ = core::Cue();
    cue_.TimeIn = timeOf(timeIn, "TimeIn", false);
    cue_.TimeOut = timeOf(timeOut_, "TimeOut", false);
    // Equal times fail as well: a cue must last at least one tick.
    if (cue_.TimeOut <= cue_.TimeIn)
        fail(QStringLiteral("%1: it ends at %2, not after it starts (%3)").arg(where(count_, spotNumber_), timeOut_, timeIn));
    look_.lines.clear();  // keeps its room for the next cue's lines
    look_.fadeUp = timeOf(fadeUp, "FadeUpTime", true);
    look_.fadeDown = timeOf(fadeDown, "FadeDownTime", true);
    lines_.clear();
}

void CueBuilder::refuseImage() const
{
    fail(QStringLiteral("%1: it is an image subtitle (Image), which cannot be converted; only text subtitles are read")
             .arg(where(count_, spotNumber_)));
}

void CueBuilder::endSubtitle()
{
    // No cue is made, but count_ has already moved on, so later messages keep the document's
    // numbering.
    if (lines_.isEmpty()) {
        reading_.warnings << QStringLiteral("%1: it has no text; skipped").arg(where(count_, spotNumber_));
        return;
    }
    cue_.lines = lines_.lines();
    if (!look_.lines.isEmpty()) {
        // The first line's placement aligns the whole cue.
        cue_.hAlign = hAlignOf(look_.lines.first().hAlign);
        cue_.vAlign = vAlignOf(look_.lines.first().vAlign);
    }
    cue_.look = sharedLook();
    // The test is strict, so among cues that end together the first one read stays named.
    if (cue_.TimeOut > reading_.latest.ticks) {
        reading_.latest.ticks = cue_.TimeOut;
        latestCount_ = count_;
        latestSpotNumber_ = spotNumber_;
        latestTimeOut_ = timeOut_;
    }
    reading_.cues.append(std::move(cue_));
}

std::shared_ptr<const core::CueLook> CueBuilder::sharedLook()
{
    // Empty slots of the ring are passed over by the null test.
    const auto same = std::find_if(recentLooks_.begin(), recentLooks_.end(),
                                   [this](const auto& recent) { return recent && *recent == look_; });
    if (same != recentLooks_.end())
        return *same;
    // look_ is moved out, and the next beginSubtitle clears it before use.
    auto look = std::make_shared<const core::CueLook>(std::move(look_));
    recentLooks_[nextRecent_] = look;
    // The ring overwrites its oldest slot: the ninth new look replaces slot 0.
    nextRecent_ = (nextRecent_ + 1) % recentLooks_.size();
    return look;
}

void CueBuilder::beginLine(const xml::Stream& text, const Inherited& style)
{
    static constexpr std::string_view names[] = {"VAlign", "VPosition", "HAlign", "HPosition", "Direction"};
    auto [vAlign, vPosition, hAlign, hPosition, direction] = attributes(text, names);
    line_.clear();
    // Spans in the line's own colour store "" (see addSpan), so only colours that differ from the
    // line's are kept per span.
    lineColor_ = style.color;
    lineLook_ = {std::move(vAlign), std::move(vPosition), std::move(hAlign), std::move(hPosition),
                 std::move(direction), style.size, style.color, style.effect, style.effectColor, style.script};
}

void CueBuilder::addSpan(const QString& text, const Inherited& style)
{
    const core::Span span{text, style.italic, style.bold, style.underlined,
                          style.color == lineColor_ ? QString() : style.color};
    // A span styled like the one before it joins that span: "Hel" and then "lo" become one span
    // "Hello".
    if (!line_.isEmpty() && sameStyle(line_.last(), span))
        line_.last().text += text;
    else
        line_.append(span);
}

void CueBuilder::addWholeText(const QString& text, const Inherited& style, bool space)
{
    // Text that shows something is trimmed of layout. Text that is all white space becomes a
    // single space only for a Space element, and is dropped otherwise.
    if (visible(text))
        addSpan(xml::trimLayout(text), style);
    else if (space)
        addSpan(QStringLiteral(" "), style);
}

void CueBuilder::addTextBetween(const QString& text, const Inherited& style)
{
    const QString kept = xml::trimLayout(text);
    if (!kept.isEmpty())
        addSpan(kept, style);
}

void CueBuilder::endLine()
{
    // A line that shows nothing is dropped together with its look, so lines_ and look_.lines stay
    // the same length and pair index by index.
    if (std::none_of(line_.begin(), line_.end(), [](const core::Span& span) { return visible(span.text); }))
        return;
    lines_.append(line_);
    look_.lines.append(lineLook_);
}

core::Reading CueBuilder::take()
{
    // latest.ticks is above 0 only after a cue was kept, since each TimeOut is above a TimeIn that
    // is at least 0.
    if (reading_.latest.ticks > 0)
        reading_.latest.what = QStringLiteral("%1: the cue ends at %2")
                                   .arg(where(latestCount_, latestSpotNumber_), latestTimeOut_);
    if (core::sortByStart(reading_.cues))
        reading_.warnings << QStringLiteral("%1: the subtitles are not in order of their start times; they are "
                                            "put in order")
                                 .arg(fileName_);
    // The builder's reading is moved out, so take is called once, at the end.
    return std::move(reading_);
}

}  // namespace cinema
