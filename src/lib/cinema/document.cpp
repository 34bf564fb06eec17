#include "cinema/document.h"

#include "cinema/times.h"

#include "core/report.h"
#include "xml/tree.h"

#include <functional>
#include <memory>

namespace cinema {

using core::CueLook;
using core::fail;
using xml::Element;

namespace {

// What Font elements pass on to what they hold; "" for what none says.
struct Inherited {
    bool italic = false;
    bool bold = false;
    bool underlined = false;
    QString color;
    QString size;
    QString effect;
    QString effectColor;
    QString script;
};

bool is(const QString& name, const char* other)
{
    return name.compare(QLatin1String(other), Qt::CaseInsensitive) == 0;
}

// The value of an attribute named in either standard's letter case, "" for none.
QString attribute(const Element& element, const char* name)
{
    for (const xml::Attribute& attribute : element.attributes)
        if (is(attribute.name, name))
            return attribute.value.trimmed();
    return QString();
}

bool yes(const QString& value)
{
    return is(value, "yes");
}

Inherited within(const Element& font, Inherited outer)
{
    for (const xml::Attribute& attribute : font.attributes) {
        const QString value = attribute.value.trimmed();
        if (is(attribute.name, "Italic"))
            outer.italic = yes(value);
        else if (is(attribute.name, "Weight"))
            outer.bold = is(value, "bold");
        else if (is(attribute.name, "Underlined") || is(attribute.name, "Underline"))
            outer.underlined = yes(value);
        else if (is(attribute.name, "Color"))
            outer.color = value;
        else if (is(attribute.name, "Size"))
            outer.size = value;
        else if (is(attribute.name, "Effect"))
            outer.effect = value;
        else if (is(attribute.name, "EffectColor"))
            outer.effectColor = value;
        else if (is(attribute.name, "Script"))
            outer.script = value;
    }
    return outer;
}

core::HAlign hAlignOf(const QString& text)
{
    return is(text, "left") ? core::HAlign::left : is(text, "right") ? core::HAlign::right : core::HAlign::center;
}

core::VAlign vAlignOf(const QString& text)
{
    return is(text, "top") ? core::VAlign::top : is(text, "center") ? core::VAlign::center : core::VAlign::bottom;
}

// Reads the cues of one document, Font by Font and Subtitle by Subtitle.
class Reader {
public:
    Reader(const QString& fileName, core::Standard standard, const FrameRates& rates, qint64 start)
        : fileName_(fileName), standard_(standard), rates_(rates), start_(start)
    {
    }

    // The Font and Subtitle elements among `parent`'s children.
    void walk(const Element& parent, const Inherited& inherited)
    {
        for (const Element& child : parent.children) {
            if (child.name == QLatin1String("Font"))
                walk(child, within(child, inherited));
            else if (child.name == QLatin1String("Subtitle"))
                readSubtitle(child, inherited);
        }
    }

    core::Reading take()
    {
        if (core::sortByStart(reading_.cues))
            reading_.warnings << QStringLiteral("%1: the subtitles are not in order of their start times; they are "
                                                "put in order")
                                     .arg(fileName_);
        return std::move(reading_);
    }

private:
    QString where(const Element& subtitle) const
    {
        const QString spot = attribute(subtitle, "SpotNumber");
        return QStringLiteral("%1, subtitle %2%3")
            .arg(fileName_)
            .arg(count_)
            .arg(spot.isEmpty() ? QString() : QStringLiteral(" (SpotNumber %1)").arg(spot));
    }

    qint64 timeOf(const Element& subtitle, const char* name, bool fade = false) const
    {
        const QString text = attribute(subtitle, name);
        if (fade && text.isEmpty())
            return 0;
        std::optional<qint64> ticks;
        if (standard_ == core::Standard::interop)
            ticks = fade ? interopFade(text) : interopTime(text);
        else if (bool whole = false; fade && text.toLongLong(&whole) >= 0 && whole && text.size() < 10)
            ticks = core::framesToTicks(text.toLongLong(), rates_.editRate);  // a count of frames
        else
            ticks = smpteTime(text, rates_, fade ? 0 : start_);
        if (!ticks || *ticks < 0 || *ticks >= core::timeLineEnd)
            fail(QStringLiteral("%1: %2 \"%3\" is not a time %4")
                     .arg(where(subtitle), QLatin1String(name), text,
                          standard_ == core::Standard::interop
                              ? QStringLiteral("(HH:MM:SS:TTT in ticks of 4 ms, or HH:MM:SS.sss)")
                              : QStringLiteral("(HH:MM:SS:EE at %1 frames a second, from the StartTime)")
                                    .arg(rates_.timeCodeRate)));
        return *ticks;
    }

    void readSubtitle(const Element& subtitle, const Inherited& inherited)
    {
        ++count_;
        core::Cue cue;
        cue.TimeIn = timeOf(subtitle, "TimeIn");
        cue.TimeOut = timeOf(subtitle, "TimeOut");
        if (cue.TimeOut <= cue.TimeIn)
            fail(QStringLiteral("%1: it ends at %2, not after it starts (%3)")
                     .arg(where(subtitle), attribute(subtitle, "TimeOut"), attribute(subtitle, "TimeIn")));
        CueLook look;
        look.fadeUp = timeOf(subtitle, "FadeUpTime", true);
        look.fadeDown = timeOf(subtitle, "FadeDownTime", true);
        builder_.clear();
        readLines(subtitle, subtitle, inherited, look);
        if (builder_.isEmpty()) {
            reading_.warnings << QStringLiteral("%1: it has no text; skipped").arg(where(subtitle));
            return;
        }
        cue.lines = builder_.lines();
        if (!look.lines.isEmpty()) {
            cue.hAlign = hAlignOf(look.lines.first().hAlign);
            cue.vAlign = vAlignOf(look.lines.first().vAlign);
        }
        if (!lastLook_ || *lastLook_ != look)
            lastLook_ = std::make_shared<const CueLook>(std::move(look));
        cue.look = lastLook_;
        if (cue.TimeOut > reading_.latest.ticks)
            reading_.latest = {cue.TimeOut, QStringLiteral("%1: the cue ends at %2")
                                                .arg(where(subtitle), attribute(subtitle, "TimeOut"))};
        reading_.cues.append(std::move(cue));
    }

    // The Text elements within a Subtitle, each a line, through Font elements.
    void readLines(const Element& subtitle, const Element& parent, const Inherited& inherited, CueLook& look)
    {
        for (const Element& child : parent.children) {
            if (child.name == QLatin1String("Font"))
                readLines(subtitle, child, within(child, inherited), look);
            else if (child.name == QLatin1String("Image"))
                fail(QStringLiteral("%1: it is an image subtitle (Image), which cannot be converted; only text "
                                    "subtitles are read")
                         .arg(where(subtitle)));
            else if (child.name == QLatin1String("Text"))
                readLine(child, inherited, look);
        }
    }

    void readLine(const Element& text, const Inherited& inherited, CueLook& look)
    {
        core::Line line;
        addSpans(text, inherited, inherited.color, line);
        if (core::textOf(line).trimmed().isEmpty())
            return;
        builder_.append(line);
        look.lines.append({attribute(text, "VAlign"), attribute(text, "VPosition"), attribute(text, "HAlign"),
                           attribute(text, "HPosition"), attribute(text, "Direction"), inherited.size,
                           inherited.color, inherited.effect, inherited.effectColor, inherited.script});
    }

    // The spans of an element's content in reading order: its texts in the
    // style that the Font elements around them give; a colour other than
    // the line's own is the span's.
    static void addSpans(const Element& element, const Inherited& style, const QString& lineColor, core::Line& line)
    {
        const auto add = [&](const QString& text) {
            core::Span span{text, style.italic, style.bold, style.underlined,
                            style.color == lineColor ? QString() : style.color};
            if (!line.isEmpty() && line.last().italic == span.italic && line.last().bold == span.bold &&
                line.last().underlined == span.underlined && line.last().color == span.color)
                line.last().text += text;
            else
                line.append(span);
        };
        if (element.children.empty()) {
            if (element.name.isEmpty() || !element.text.isEmpty())
                add(element.text);
            else if (element.name == QLatin1String("Space"))
                add(QStringLiteral(" "));
            return;
        }
        for (const Element& child : element.children) {
            if (child.name == QLatin1String("Font"))
                addSpans(child, within(child, style), lineColor, line);
            else
                addSpans(child, style, lineColor, line);
        }
    }

    const QString fileName_;
    const core::Standard standard_;
    const FrameRates rates_;
    const qint64 start_;
    core::Reading reading_;
    core::CueLines::Builder builder_;
    std::shared_ptr<const CueLook> lastLook_;  // shared by the cues that look alike in a row
    int count_ = 0;
};

FrameRates smpteRates(const Element& root, const QString& fileName)
{
    FrameRates rates;
    const QString editRate = xml::childText(root, QStringLiteral("EditRate"));
    if (!editRate.isEmpty()) {
        const std::optional<core::EditRate> rate = core::packageEditRate(editRate);
        if (!rate)
            fail(QStringLiteral("%1: the EditRate \"%2\" is not two whole numbers such as \"24 1\"")
                     .arg(fileName, editRate));
        rates.editRate = *rate;
    }
    rates.timeCodeRate = rates.editRate.timeCodeRate();
    const QString timeCodeRate = xml::childText(root, QStringLiteral("TimeCodeRate"));
    if (!timeCodeRate.isEmpty()) {
        bool ok = false;
        rates.timeCodeRate = timeCodeRate.toLongLong(&ok);
        if (!ok || rates.timeCodeRate < 1 || rates.timeCodeRate > 1000)
            fail(QStringLiteral("%1: the TimeCodeRate \"%2\" is not a whole number of frames a second")
                     .arg(fileName, timeCodeRate));
    }
    return rates;
}

Document readSmpte(const Element& root, const QString& fileName)
{
    Document document;
    document.standard = core::Standard::smpte;
    const FrameRates rates = smpteRates(root, fileName);
    document.editRate = rates.editRate;
    qint64 start = 0;
    const QString startTime = xml::childText(root, QStringLiteral("StartTime"));
    if (!startTime.isEmpty()) {
        const std::optional<qint64> frames = smpteFrames(startTime, rates.timeCodeRate);
        if (!frames)
            fail(QStringLiteral("%1: the StartTime \"%2\" is not a time code HH:MM:SS:EE").arg(fileName, startTime));
        start = *frames;
    }
    document.fontId = xml::childText(root, QStringLiteral("LoadFont"));
    Reader reader(fileName, document.standard, rates, start);
    for (const Element& child : root.children)
        if (child.name == QLatin1String("SubtitleList"))
            reader.walk(child, {});
    document.reading = reader.take();
    return document;
}

Document readInterop(const Element& root, const QString& fileName)
{
    Document document;
    if (const Element* loadFont = xml::firstChild(root, QStringLiteral("LoadFont")))
        document.fontUri = attribute(*loadFont, "URI");
    Reader reader(fileName, document.standard, {}, 0);
    reader.walk(root, {});
    document.reading = reader.take();
    return document;
}

}  // namespace

Document readDocument(const QByteArray& bytes, const QString& fileName)
{
    const Element root = xml::parse(bytes, fileName, xml::Content::mixed);
    if (root.name == QLatin1String("DCSubtitle") && root.ns.isEmpty())
        return readInterop(root, fileName);
    if (root.name == QLatin1String("SubtitleReel") &&
        root.ns.startsWith(QLatin1String("http://www.smpte-ra.org/schemas/428-7/")))
        return readSmpte(root, fileName);
    fail(QStringLiteral("%1: the root element \"%2\" is neither an Interop DCSubtitle nor an SMPTE SubtitleReel "
                        "(in the namespace http://www.smpte-ra.org/schemas/428-7/…)")
             .arg(fileName, root.name));
}

}  // namespace cinema
