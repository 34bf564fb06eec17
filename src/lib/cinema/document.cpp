#include "cinema/document.h"

#include "cinema/cueBuilder.h"
#include "cinema/times.h"

#include "core/files.h"
#include "core/report.h"
#include "xml/stream.h"

#include <optional>
#include <utility>

namespace cinema {

using core::fail;
using Event = xml::Stream::Event;

namespace {

// The elements that the reader tells apart by their local names; any other is Name::other.
enum class Name { other, font, subtitle, text, image, space, loadFont, subtitleList, editRate, timeCodeRate, startTime };

Name nameOf(std::string_view localName)
{
    static constexpr std::pair<std::string_view, Name> names[] = {
        {"Font", Name::font},         {"Subtitle", Name::subtitle},         {"Text", Name::text},
        {"Image", Name::image},       {"Space", Name::space},               {"LoadFont", Name::loadFont},
        {"SubtitleList", Name::subtitleList}, {"EditRate", Name::editRate}, {"TimeCodeRate", Name::timeCodeRate},
        {"StartTime", Name::startTime}};
    for (const auto& [text, name] : names)
        if (text == localName)
            return name;
    return Name::other;
}

constexpr std::string_view smpteNamespace = "http://www.smpte-ra.org/schemas/428-7/";

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// An SMPTE document's texts that time its subtitles, as written; none where it has none.
struct Timing {
    std::optional<QString> editRate;
    std::optional<QString> timeCodeRate;
    std::optional<QString> startTime;

    std::optional<QString>* of(Name name)
    {
        return name == Name::editRate ? &editRate : name == Name::timeCodeRate ? &timeCodeRate : &startTime;
    }
};

FrameRates ratesOf(const Timing& timing, const QString& fileName)
{
    FrameRates rates;
    const QString editRate = timing.editRate.value_or(QString());
    if (!editRate.isEmpty()) {
        const std::optional<core::EditRate> rate = core::packageEditRate(editRate);
        if (!rate)
            fail(QStringLiteral("%1: the EditRate \"%2\" is not two whole numbers such as \"24 1\"")
                     .arg(fileName, editRate));
        rates.editRate = *rate;
    }
    rates.timeCodeRate = rates.editRate.timeCodeRate();
    const QString timeCodeRate = timing.timeCodeRate.value_or(QString());
    if (!timeCodeRate.isEmpty()) {
        bool ok = false;
        rates.timeCodeRate = timeCodeRate.toLongLong(&ok);
        if (!ok || rates.timeCodeRate < 1 || rates.timeCodeRate > 1000)
            fail(QStringLiteral("%1: the TimeCodeRate \"%2\" is not a whole number of frames a second")
                     .arg(fileName, timeCodeRate));
    }
    return rates;
}

// The StartTime in frames at the time code rate; 0 for none.
qint64 startOf(const Timing& timing, qint64 timeCodeRate, const QString& fileName)
{
    const QString startTime = timing.startTime.value_or(QString());
    if (startTime.isEmpty())
        return 0;
    const std::optional<qint64> frames = smpteFrames(startTime, timeCodeRate);
    if (!frames)
        fail(QStringLiteral("%1: the StartTime \"%2\" is not a time code HH:MM:SS:EE").arg(fileName, startTime));
    return *frames;
}

// Reads a document's elements as they stream past, each element by the
// function for where it stands: the root, a run of Font elements around
// Subtitles, a Subtitle, a line (Text) and what the line holds.
class Reader {
public:
    Reader(xml::Stream::Source source, const QString& fileName, qint64 inputBytes)
        : xml_(std::move(source), fileName), fileName_(fileName), cues_(fileName, inputBytes)
    {
    }

    Document read()
    {
        Event event = xml_.next();
        while (event != Event::startElement && event != Event::endOfDocument)
            event = xml_.next();
        if (event == Event::endOfDocument)
            fail(QStringLiteral("%1: the document has no root element").arg(fileName_));
        readRoot();
        // Whatever follows the root must still be well-formed.
        while (xml_.next() != Event::endOfDocument) {
        }
        document_.reading = cues_.take();
        return std::move(document_);
    }

private:
    // Calls `onStart` with the name of each child element at its start tag;
    // it reads the child to its end. Texts between children are not content.
    template <typename OnStart>
    void readChildren(OnStart onStart)
    {
        for (;;) {
            switch (xml_.next()) {
            case Event::startElement:
                onStart(nameOf(xml_.localName()));
                break;
            case Event::text:
                break;
            case Event::endElement:
            case Event::endOfDocument:
                return;
            }
        }
    }

    // Skips what the current element holds, up to its end.
    void skipElement()
    {
        for (int depth = 1; depth > 0;) {
            const Event event = xml_.next();
            depth += event == Event::startElement ? 1 : event == Event::endElement ? -1 : 0;
        }
    }

    // The trimmed text of an element that holds no element; "" for one that does.
    QString elementText()
    {
        QString text;
        bool holdsElements = false;
        for (;;) {
            switch (xml_.next()) {
            case Event::startElement:
                holdsElements = true;
                skipElement();
                break;
            case Event::text:
                text += fromUtf8(xml_.text());
                break;
            case Event::endElement:
            case Event::endOfDocument:
                return holdsElements ? QString() : text.trimmed();
            }
        }
    }

    void readRoot()
    {
        const std::string_view name = xml_.localName(), ns = xml_.namespaceName();
        if (name == "DCSubtitle" && ns.empty())
            readInterop();
        else if (name == "SubtitleReel" && ns.substr(0, smpteNamespace.size()) == smpteNamespace)
            readSmpte();
        else
            fail(QStringLiteral("%1: the root element \"%2\" is neither an Interop DCSubtitle nor an SMPTE "
                                "SubtitleReel (in the namespace http://www.smpte-ra.org/schemas/428-7/…)")
                     .arg(fileName_, fromUtf8(name)));
    }

    void readInterop()
    {
        document_.standard = core::Standard::interop;
        bool fontLoaded = false;
        readChildren([&](Name name) {
            if (name == Name::loadFont && !fontLoaded) {
                document_.fontUri = attribute(xml_, "URI");
                fontLoaded = true;
                skipElement();
            } else {
                readRunChild(name, {});
            }
        });
    }

    void readSmpte()
    {
        document_.standard = core::Standard::smpte;
        bool fontLoaded = false;
        readChildren([&](Name name) {
            switch (name) {
            case Name::editRate:
            case Name::timeCodeRate:
            case Name::startTime:
                readTimingText(name);
                break;
            case Name::loadFont: {
                const QString id = elementText();
                if (!fontLoaded)
                    document_.fontId = id;
                fontLoaded = true;
                break;
            }
            case Name::subtitleList:
                settleTiming();
                readRun({});
                break;
            default:
                skipElement();
            }
        });
        settleTiming();
    }

    // The first EditRate, TimeCodeRate or StartTime of its kind, which must
    // come before the subtitles that it times.
    void readTimingText(Name name)
    {
        const qint64 line = xml_.line();
        const QString local = fromUtf8(xml_.localName());
        const QString text = elementText();
        std::optional<QString>& kept = *timing_.of(name);
        if (kept)
            return;
        if (timingSettled_)
            fail(xml_.at(line) + QStringLiteral(": the %1 comes after the SubtitleList, whose times it would change; "
                                                "it must come before it")
                                     .arg(local));
        kept = text;
    }

    // The rates and start that the subtitles are read at, once the first SubtitleList starts.
    void settleTiming()
    {
        if (timingSettled_)
            return;
        timingSettled_ = true;
        const FrameRates rates = ratesOf(timing_, fileName_);
        document_.editRate = rates.editRate;
        cues_.setTiming(core::Standard::smpte, rates, startOf(timing_, rates.timeCodeRate, fileName_));
    }

    // Font elements and the Subtitles they hold, each Font's style over `style`.
    void readRun(const Inherited& style)
    {
        readChildren([&](Name name) { readRunChild(name, style); });
    }

    void readRunChild(Name name, const Inherited& style)
    {
        if (name == Name::font)
            readRun(within(xml_, style));
        else if (name == Name::subtitle)
            readSubtitle(style);
        else
            skipElement();
    }

    void readSubtitle(const Inherited& style)
    {
        cues_.beginSubtitle(xml_);
        readSubtitleContent(style);
        cues_.endSubtitle();
    }

    // The Text elements of a Subtitle, each a line, through Font elements.
    void readSubtitleContent(const Inherited& style)
    {
        readChildren([&](Name name) {
            switch (name) {
            case Name::font:
                readSubtitleContent(within(xml_, style));
                break;
            case Name::image:
                cues_.refuseImage();
            case Name::text:
                cues_.beginLine(xml_, style);
                readLineContent(style, false);
                cues_.endLine();
                break;
            default:
                skipElement();
            }
        });
    }

    // What an element of a line holds, in reading order: its texts in
    // `style`, and its elements, a Font's in that Font's style.
    void readLineContent(const Inherited& style, bool space)
    {
        QString text;  // since the last element
        bool holdsElements = false;
        for (;;) {
            switch (xml_.next()) {
            case Event::startElement: {
                holdsElements = true;
                cues_.addTextBetween(text, style);
                text.clear();
                const Name name = nameOf(xml_.localName());
                readLineContent(name == Name::font ? within(xml_, style) : style, name == Name::space);
                break;
            }
            case Event::text:
                text += fromUtf8(xml_.text());
                break;
            case Event::endElement:
            case Event::endOfDocument:
                if (holdsElements)
                    cues_.addTextBetween(text, style);
                else
                    cues_.addWholeText(text, style, space);
                return;
            }
        }
    }

    xml::Stream xml_;
    const QString fileName_;
    CueBuilder cues_;
    Document document_;
    Timing timing_;
    bool timingSettled_ = false;
};

}  // namespace

Document readDocument(const QByteArray& bytes, const QString& fileName)
{
    return Reader(core::bytesSource(bytes), fileName, bytes.size()).read();
}

Document readDocumentFile(const QString& path)
{
    core::Input input(path);
    return Reader([&](char* into, qint64 size) { return input.read(into, size); }, path, input.size()).read();
}

}  // namespace cinema
