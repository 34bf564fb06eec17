#include "ttml/ttml.h"

#include "core/files.h"
#include "core/report.h"
#include "core/time.h"
#include "ttml/definitions.h"
#include "ttml/paragraph.h"
#include "ttml/styling.h"
#include "ttml/timeExpression.h"
#include "xml/stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ttml {

using core::fail;

namespace {

constexpr std::string_view xmlNamespace = "http://www.w3.org/XML/1998/namespace";

// Times add up without passing `indefinite`, which stays so.
qint64 plus(qint64 a, qint64 b)
{
    return (a == indefinite || b == indefinite || a > indefinite - b) ? indefinite : a + b;
}

// The nearest tick, halves to the even one.
qint64 ticksOf(qint64 nanoseconds)
{
    constexpr qint64 perTick = nanosecondsPerSecond / core::ticksPerSecond;
    const qint64 ticks = nanoseconds / perTick, rest = nanoseconds % perTick;
    return ticks + (2 * rest > perTick || (2 * rest == perTick && ticks % 2 != 0));
}

bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

QString quoted(std::string_view text)
{
    return QStringLiteral("\"") + QString::fromUtf8(text.data(), int(text.size())) + QStringLiteral("\"");
}

core::Span spanStyle(const Style& style)
{
    core::Span span;
    span.italic = style.italic.value_or(false);
    span.bold = style.bold.value_or(false);
    span.underlined = style.underlined.value_or(false);
    span.color = style.color.value_or(QString());
    return span;
}

// The fewest bytes a paragraph is written in: <p begin="0s" end="1s">x</p>.
constexpr int fewestBytesPerCue = 28;

class Reader {
public:
    // `inputBytes`: the document's size.
    Reader(xml::Stream::Source source, const QString& fileName, qint64 inputBytes)
        : xml_(std::move(source), fileName), fileName_(fileName), definitions_(fileName, reading_.warnings)
    {
        core::reserveFor(reading_.cues, inputBytes, fewestBytesPerCue);
    }

    core::Reading read()
    {
        xml::Stream::Event event = xml_.next();
        while (event != xml::Stream::Event::startElement && event != xml::Stream::Event::endOfDocument)
            event = xml_.next();
        if (event == xml::Stream::Event::startElement)
            readRoot();
        // Whatever follows the root must still be well-formed.
        while (xml_.next() != xml::Stream::Event::endOfDocument) {
        }
        return finish();
    }

private:
    enum class Kind { root, body, div, p, span };

    // An element of the body that is being read, with what its children inherit.
    struct Frame {
        Kind kind;
        qint64 begin;
        qint64 end;          // its end or its parent's, whichever is sooner: no child shows past it
        bool explicitEnd;    // it has an end or dur of its own
        bool sequential;     // timeContainer="seq": each child counts from the end of the one before
        qint64 nextBegin;    // in a sequence, where the next child's times count from
        qint64 latestChild;  // the latest end of a child
        bool shownText;      // it holds text of its own, which shows until it ends
        Style own;           // its referenced styles and its own properties
        Style computed;      // what its texts show, for p and span
        std::string region;
        bool preserve;  // xml:space="preserve"
    };

    QString at(qint64 line) const { return xml_.at(line); }

    void warnOnce(bool& warned, const QString& warning)
    {
        if (!warned)
            reading_.warnings << warning;
        warned = true;
    }

    // Skips what the current element holds, up to its end.
    void skipElement()
    {
        for (int depth = 1; depth > 0;) {
            const xml::Stream::Event event = xml_.next();
            depth += event == xml::Stream::Event::startElement ? 1 : event == xml::Stream::Event::endElement ? -1 : 0;
        }
    }

    bool isTtml(std::string_view name) const { return xml_.localName() == name && isTtmlNamespace(xml_.namespaceName()); }

    void readRoot()
    {
        if (!isTtml("tt"))
            fail(at(xml_.line()) + QStringLiteral(": the root element is <%1>, not TTML's <tt>")
                                       .arg(QString::fromUtf8(xml_.localName().data(), int(xml_.localName().size()))));
        for (int i = 0; i < xml_.attributeCount(); ++i) {
            const xml::Stream::Attribute a = xml_.attributeAt(i);
            if (isParameterNamespace(a.namespaceName)) {
                const QString why = parameters_.set(a.localName, a.value);
                if (!why.isEmpty())
                    fail(at(xml_.line()) + QStringLiteral(": cannot read the ttp:%1 %2 (%3)")
                                               .arg(QString::fromUtf8(a.localName.data(), int(a.localName.size())),
                                                    quoted(a.value), why));
            } else if (isStylingNamespace(a.namespaceName) && a.localName == "extent") {
                Style root;
                if (setProperty(root, a.localName, a.value) == Reading::read)
                    rootExtent_ = root.extent;
            }
        }
        frames_.push_back({Kind::root, 0, indefinite, false, false, 0, 0, false, {}, {}, {},
                           xml_.attribute("space", xmlNamespace) == "preserve"});
        readChildren([this] {
            if (isTtml("head"))
                readHead(false, {});
            else if (isTtml("body"))
                readBodyElement(Kind::body);
            else
                skipElement();
        }, Texts::ignored);
    }

    // What the texts between child elements are: shown (in a paragraph),
    // left out with a warning (in the body), or not content at all (in the head).
    enum class Texts { shown, leftOut, ignored };

    // Calls `onStart` at each child element's start, which reads it to its end.
    template <typename OnStart>
    void readChildren(OnStart onStart, Texts texts)
    {
        for (;;) {
            switch (xml_.next()) {
            case xml::Stream::Event::startElement:
                onStart();
                break;
            case xml::Stream::Event::text:
                if (texts == Texts::shown)
                    addText();
                else if (texts == Texts::leftOut && !isBlank(xml_.text()))
                    warnOnce(textOutsideWarned_,
                             at(xml_.line()) + QStringLiteral(": text outside a paragraph is not shown and is left out"));
                break;
            case xml::Stream::Event::endElement:
            case xml::Stream::Event::endOfDocument:
                return;
            }
        }
    }

    // The styles an element refers to and its own properties.
    Style ownStyle()
    {
        Style style = definitions_.referenced(idList(xml_.attribute("style")), xml_.line());
        style.apply(ownProperties());
        return style;
    }

    // The styling attributes of the current element.
    Style ownProperties()
    {
        const qint64 line = xml_.line();
        Style style;
        for (int i = 0; i < xml_.attributeCount(); ++i) {
            const xml::Stream::Attribute a = xml_.attributeAt(i);
            if (!isStylingNamespace(a.namespaceName))
                continue;
            switch (setProperty(style, a.localName, a.value)) {
            case Reading::unreadable:
                reading_.warnings << at(line) + QStringLiteral(": the value %1 of tts:%2 is not recognised and is left out")
                                                    .arg(quoted(a.value), QString::fromUtf8(a.localName.data(),
                                                                                           int(a.localName.size())));
                break;
            case Reading::unshown:
                warnOnce(decorationWarned_, at(line) + QStringLiteral(": line-through and overline cannot be shown "
                                                                      "and are left out"));
                break;
            default:
                break;
            }
        }
        return style;
    }

    // <styling>, <layout> and what they hold; `region` is the id of the
    // region being read, whose <style> elements are its own.
    void readHead(bool inRegion, const std::string& region)
    {
        readChildren([&] {
            const std::string id(xml_.attribute("id", xmlNamespace));
            if (isTtml("style")) {
                const std::vector<std::string> references = idList(xml_.attribute("style"));
                const Style own = ownProperties();
                if (inRegion)
                    definitions_.addRegionStyle(region, own, references, xml_.line());
                else
                    definitions_.addStyle(id, own, references, xml_.line());
                skipElement();
            } else if (isTtml("region")) {
                definitions_.addRegion(id, ownProperties(), idList(xml_.attribute("style")), xml_.line());
                readHead(true, id);
            } else {
                readHead(inRegion, region);
            }
        }, Texts::ignored);
    }

    // A time attribute in nanoseconds, nullopt when the element has none.
    std::optional<qint64> timeAttribute(std::string_view name)
    {
        const std::string_view value = xml_.attribute(name);
        if (!value.data())
            return std::nullopt;
        QString why;
        const std::optional<qint64> time = nanoseconds(value, parameters_, why);
        if (!time)
            fail(at(xml_.line()) + QStringLiteral(": cannot read the time %1 of %2: %3")
                                       .arg(quoted(value), QString::fromLatin1(name.data(), int(name.size())), why));
        return time;
    }

    // The frame of a body, div, p or span that starts, timed within its parent.
    Frame enter(Kind kind)
    {
        Frame& parent = frames_.back();
        const qint64 origin = parent.sequential ? parent.nextBegin : parent.begin;
        const std::optional<qint64> begin = timeAttribute("begin"), end = timeAttribute("end"), dur = timeAttribute("dur");
        Frame frame{kind, plus(origin, begin.value_or(0)), parent.end, end || dur, xml_.attribute("timeContainer") == "seq",
                    0, 0, false, ownStyle(), {}, parent.region, parent.preserve};
        if (end)
            frame.end = std::min(frame.end, plus(origin, *end));
        if (dur)
            frame.end = std::min(frame.end, plus(frame.begin, *dur));
        frame.nextBegin = frame.latestChild = frame.begin;
        const std::string_view region = xml_.attribute("region");
        if (region.data())
            frame.region = std::string(region);
        const std::string_view space = xml_.attribute("space", xmlNamespace);
        if (space.data())
            frame.preserve = space == "preserve";
        frame.computed = parent.computed;
        frame.computed.apply(frame.own);
        return frame;
    }

    void readBodyElement(Kind kind)
    {
        if (kind == Kind::div && xml_.attribute("backgroundImage", "http://www.smpte-ra.org/schemas/2052-1/2010/smpte").data())
            warnOnce(imageWarned_, at(xml_.line()) + QStringLiteral(": images are not read and are left out"));
        frames_.push_back(enter(kind));
        if (kind == Kind::p)
            startParagraph();
        const bool inText = kind == Kind::p || kind == Kind::span;
        readChildren([&] { readBodyChild(inText); }, inText ? Texts::shown : Texts::leftOut);
        if (kind == Kind::p)
            endParagraph();
        leave();
    }

    // Without an end or dur of its own, an element ends when its children
    // have (the last of a sequence), or with its parent when it holds text.
    void leave()
    {
        const Frame frame = std::move(frames_.back());
        frames_.pop_back();
        qint64 end = frame.end;
        if (!frame.explicitEnd)
            end = std::min(end, frame.sequential ? frame.nextBegin : frame.shownText ? indefinite : frame.latestChild);
        Frame& parent = frames_.back();
        parent.latestChild = std::max(parent.latestChild, end);
        if (parent.sequential)
            parent.nextBegin = end;
    }

    // A text of a paragraph or span; one in a sequence shows for no time.
    void addText()
    {
        Frame& frame = frames_.back();
        if (frame.sequential)
            return;
        frame.shownText = frame.shownText || !isBlank(xml_.text());
        paragraph_.addText(xml_.text(), spanStyle(frame.computed), frame.begin, frame.end);
    }

    void readBodyChild(bool inText)
    {
        if (isTtml("div") && !inText)
            readBodyElement(Kind::div);
        else if (isTtml("p") && !inText)
            readBodyElement(Kind::p);
        else if (isTtml("span") && inText)
            readBodyElement(Kind::span);
        else if (isTtml("br") && inText) {
            paragraph_.addBreak(frames_.back().begin, frames_.back().end);
            skipElement();
        } else {
            if (isTtml("set"))
                warnOnce(animationWarned_, at(xml_.line()) + QStringLiteral(": animations (<set>) are not read"));
            if (isTtml("image"))
                warnOnce(imageWarned_, at(xml_.line()) + QStringLiteral(": images are not read and are left out"));
            skipElement();
        }
    }

    // A paragraph inherits its region's style before its ancestors'.
    void startParagraph()
    {
        Frame& p = frames_.back();
        paragraphLine_ = xml_.line();
        vAlign_ = core::VAlign::bottom;
        Style style;
        if (!p.region.empty()) {
            if (const Style* region = definitions_.region(p.region, paragraphLine_)) {
                style = *region;
                vAlign_ = screenAlignment(*region, rootExtent_);
            }
        }
        for (const Frame& frame : frames_)
            style.apply(frame.own);
        p.computed = style;
        hAlign_ = style.textAlign.value_or(core::HAlign::center);
        paragraph_.start(p.begin, p.end, p.preserve);
    }

    void endParagraph()
    {
        for (const Paragraph::Shown& part : paragraph_.shown()) {
            if (part.end == indefinite)
                reading_.warnings << at(paragraphLine_) + QStringLiteral(": the paragraph has no end time and is skipped");
            else
                addCue(part);
        }
    }

    void addCue(const Paragraph::Shown& part)
    {
        core::Cue cue;
        cue.TimeIn = ticksOf(part.begin);
        cue.TimeOut = ticksOf(part.end);
        if (cue.TimeOut >= core::timeLineEnd)
            fail(at(paragraphLine_) + QStringLiteral(": the cue ends at %1; %2").arg(clockText(cue.TimeOut), core::pastTimeLineEnd()));
        if (cue.TimeOut <= cue.TimeIn) {
            reading_.warnings << at(paragraphLine_) + QStringLiteral(": the paragraph shows for less than 4 ms and is skipped");
            return;
        }
        lines_.clear();
        for (int i = 0; i < std::min(2, int(part.lines.size())); ++i)
            lines_.append(part.lines[i]);
        if (part.lines.size() > 2)
            reading_.warnings << at(paragraphLine_) + QStringLiteral(": the paragraph has more than two lines; "
                                                                     "only the first two are kept");
        cue.lines = lines_.lines();
        cue.hAlign = hAlign_;
        cue.vAlign = vAlign_;
        for (const core::Line& line : part.lines)
            for (const core::Span& span : line)
                if (const int c = core::unwritable(span.text); c >= 0)
                    fail(at(paragraphLine_) + QStringLiteral(": the text holds the %1").arg(core::characterName(c)));
        if (cue.TimeOut > reading_.latest.ticks) {
            reading_.latest.ticks = cue.TimeOut;
            latestLine_ = paragraphLine_;
        }
        reading_.cues.append(std::move(cue));
    }

    core::Reading finish()
    {
        if (reading_.cues.isEmpty())
            fail(QStringLiteral("no subtitles found in %1").arg(fileName_));
        reading_.latest.what = at(latestLine_) + QStringLiteral(": the cue ends at ") + clockText(reading_.latest.ticks);
        core::sortByStart(reading_.cues);
        const int overlap = core::firstOverlap(reading_.cues);
        if (overlap >= 0)
            reading_.warnings << overlapWarning(overlap);
        return std::move(reading_);
    }

    // Names the cue at `index` and the cue before it that it overlaps.
    QString overlapWarning(int index) const
    {
        const core::SubtitleTable& cues = reading_.cues;
        int earlier = 0;
        for (int i = 1; i < index; ++i)
            if (cues[i].TimeOut > cues[earlier].TimeOut)
                earlier = i;
        const auto describe = [&](int i) {
            return QStringLiteral("\"%1\" (%2 to %3)")
                .arg(core::textOf(cues[i].lines.first()), clockText(cues[i].TimeIn), clockText(cues[i].TimeOut));
        };
        return QStringLiteral("%1: cues overlap: %2 is still shown when %3 starts")
            .arg(fileName_, describe(earlier), describe(index));
    }

    xml::Stream xml_;
    QString fileName_;
    core::Reading reading_;
    Definitions definitions_;
    TimeParameters parameters_;
    std::optional<Point> rootExtent_;
    std::vector<Frame> frames_;
    Paragraph paragraph_;
    qint64 paragraphLine_ = 0;
    qint64 latestLine_ = 0;  // of the paragraph whose cue ends latest
    core::HAlign hAlign_ = core::HAlign::center;
    core::VAlign vAlign_ = core::VAlign::bottom;
    core::CueLines::Builder lines_;
    bool textOutsideWarned_ = false;
    bool decorationWarned_ = false;
    bool animationWarned_ = false;
    bool imageWarned_ = false;
};

}  // namespace

core::Reading parse(const QByteArray& document, const QString& fileName)
{
    return Reader(core::bytesSource(document), fileName, document.size()).read();
}

core::Reading main(const QString& file)
{
    core::Input input(file);
    return Reader([&](char* into, qint64 size) { return input.read(into, size); }, file, input.size()).read();
}

}  // namespace ttml
