#include "finalCutPro.h"

#include "files.h"
#include "finalCutProTimeline.h"
#include "report.h"

#include <QBuffer>
#include <QMap>
#include <QXmlStreamReader>

#include <optional>

namespace finalCutPro {

using report::fail;

namespace {

// Far beyond any real timeline; timeConvert refuses more.
constexpr qint64 maximumFrames = 1000000000000;

bool isFalse(const QString& flag)
{
    return flag.trimmed().compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0;
}

// Premiere's graphics (Essential Graphics text) carry this effect id; their
// text is stored in a binary form.
bool isGraphic(const QString& effectId)
{
    return effectId.trimmed() == QLatin1String("GraphicAndType");
}

// The text parameters of a generator: Final Cut Pro's text generators keep
// their text in "str" (Text, Outline Text, Typewriter...) or "s" (Crawl,
// Scrolling Text), Motion templates in "textInput_1", "textInput_2"...
struct GeneratorText {
    std::optional<QString> text;
    QMap<int, QString> inputs;
    bool italic = false;

    QStringList texts() const { return text ? QStringList{*text} : QStringList(inputs.values()); }
};

// The number N of a parameter id "textInput_N", or -1.
int textInputNumber(const QString& parameterId)
{
    const QLatin1String prefix("textInput_");
    if (!parameterId.startsWith(prefix))
        return -1;
    bool ok = false;
    const int number = parameterId.midRef(prefix.size()).toInt(&ok, 10);
    return ok && number >= 0 ? number : -1;
}

// Final Cut Pro numbers its text styles 1 plain, 2 bold, 3 italic, 4 bold italic.
bool isItalicStyle(const QString& style)
{
    const int number = style.trimmed().toInt();
    return number == 3 || number == 4;
}

// A sequence element: the body read (its index in the timeline), or -1 for a
// reference to a sequence described elsewhere by the same id.
struct SequenceRead {
    int index = -1;
    QString id;
};

class Reader {
public:
    // Reading through a device lets the parser decode the document block by
    // block instead of holding all of it as UTF-16 at once.
    Reader(const QByteArray& document, const QString& fileName)
        : document_(document), buffer_(&document_), fileName_(fileName), timeline_(fileName)
    {
        buffer_.open(QIODevice::ReadOnly);
        xml_.setDevice(&buffer_);
    }

    subtitles::Reading read()
    {
        while (!xml_.atEnd()) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (token == QXmlStreamReader::DTD && !xml_.entityDeclarations().isEmpty())
                fail(QStringLiteral("%1: the document declares entities, which are not read").arg(at()));
            if (token == QXmlStreamReader::StartElement) {
                readRoot();
                break;
            }
        }
        // Whatever follows the root must still be well-formed.
        while (!xml_.atEnd())
            xml_.readNext();
        if (xml_.hasError())
            parserFailure();
        return timeline_.cues();
    }

private:
    // ---- XML access: the only functions that use the parser ----

    // Calls onChild(name) for every child element of the current element;
    // onChild must read the child to its end tag.
    template <typename OnChild>
    void forEachChild(OnChild onChild)
    {
        while (xml_.readNextStartElement())
            onChild(xml_.name());
        if (xml_.hasError())
            parserFailure();
    }

    // Calls onChild() for every child element named `name` and skips the others.
    template <typename OnChild>
    void forEachChild(QLatin1String name, OnChild onChild)
    {
        forEachChild([&](const QStringRef& childName) {
            if (childName == name)
                onChild();
            else
                skip();
        });
    }

    void skip() { xml_.skipCurrentElement(); }

    QString attribute(QLatin1String name) const { return xml_.attributes().value(name).toString(); }

    qint64 line() const { return xml_.lineNumber(); }

    QString elementName() const { return xml_.name().toString(); }

    // The text of the current element, which must hold no elements.
    QString readText()
    {
        const QString element = elementName();
        QString text;
        for (;;) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::Characters:
                text += xml_.text();
                break;
            case QXmlStreamReader::EndElement:
                return text;
            case QXmlStreamReader::StartElement:
                fail(QStringLiteral("%1: <%2> holds the element <%3> where text was expected")
                         .arg(at(), element, xml_.name().toString()));
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("%1: the entity \"%2\" is not defined").arg(at(), xml_.name().toString()));
            case QXmlStreamReader::Invalid:
                parserFailure();
            default:  // comments and processing instructions
                break;
            }
        }
    }

    QString at() const { return QStringLiteral("%1, line %2").arg(fileName_, QString::number(line())); }

    [[noreturn]] void parserFailure() const
    {
        fail(QStringLiteral("%1, line %2, column %3: %4")
                 .arg(fileName_, QString::number(xml_.lineNumber()), QString::number(xml_.columnNumber() + 1),  // counted from 0 by the reader
                      xml_.errorString()));
    }

    // ---- The export's structure ----

    void readRoot()
    {
        if (elementName() != QLatin1String("xmeml"))
            fail(QStringLiteral("%1: not a Final Cut Pro XML export (its root element is <%2>, expected <xmeml>)")
                     .arg(at(), elementName()));
        forEachChild(QLatin1String("sequence"), [&] { readSequence(0); });
    }

    // A sequence at the top (depth 0) or held by a clip. Its body is what its
    // media holds; one without media refers to the sequence of the same id.
    SequenceRead readSequence(int depth)
    {
        if (depth > maximumNesting)
            fail(QStringLiteral("%1: a sequence nested more than %2 levels deep").arg(at()).arg(maximumNesting));
        SequenceRead sequence;
        const qint64 startLine = line();
        sequence.id = attribute(QLatin1String("id"));
        QString name;
        std::optional<Rate> rate;
        forEachChild([&](const QStringRef& element) {
            if (element == QLatin1String("name")) {
                name = readText();
            } else if (element == QLatin1String("rate")) {
                rate = readRate();
            } else if (element == QLatin1String("media")) {
                if (sequence.index < 0)
                    sequence.index = timeline_.addSequence(startLine, sequence.id, depth == 0);
                forEachChild(QLatin1String("video"), [&] {
                    int trackNumber = 0;
                    forEachChild(QLatin1String("track"), [&] { readTrack(sequence.index, ++trackNumber, depth, name); });
                });
            } else {
                skip();
            }
        });
        if (sequence.index >= 0) {
            timeline_.sequence(sequence.index).name = name;
            timeline_.sequence(sequence.index).rate = rate;
        }
        return sequence;
    }

    // The track's items are read in order; its <enabled> comes after them.
    void readTrack(int sequence, int trackNumber, int depth, const QString& sequenceName)
    {
        Timeline::Track track;
        bool enabled = true;
        int generators = 0;
        int clips = 0;
        const auto place = [&](const QString& kind, int number) {
            Place place;
            place.line = line();
            place.kind = kind;
            place.track = trackNumber;
            place.number = number;
            place.id = attribute(QLatin1String("id"));
            place.nested = depth > 0;
            place.sequence = sequenceName;
            return place;
        };
        forEachChild([&](const QStringRef& name) {
            if (name == QLatin1String("generatoritem")) {
                track.add(readGenerator(place(QStringLiteral("generator item"), ++generators)));
            } else if (name == QLatin1String("clipitem")) {
                readClip(place(QStringLiteral("clip item"), ++clips), depth, track);
            } else if (name == QLatin1String("transitionitem")) {
                track.add(readTransition());
            } else if (name == QLatin1String("enabled")) {
                enabled = !isFalse(readText());
            } else {
                skip();
                track.addOther();
            }
        });
        timeline_.addTrack(sequence, track, enabled);
    }

    // Every generator item's own rate, a skipped one's too, holds for the
    // items after it that have none.
    Generator readGenerator(const Place& place)
    {
        Generator generator;
        generator.place = place;
        GeneratorText text;
        forEachChild([&](const QStringRef& name) {
            if (name == QLatin1String("name"))
                generator.place.name = readText();
            else if (name == QLatin1String("rate"))
                generator.rate = readRate();
            else if (name == QLatin1String("start"))
                generator.start = readFrames();
            else if (name == QLatin1String("end"))
                generator.end = readFrames();
            else if (name == QLatin1String("enabled"))
                generator.enabled = !isFalse(readText());
            else if (name == QLatin1String("effect"))
                readEffect(generator, text);
            else
                skip();
        });
        if (generator.rate)
            lastRate_ = generator.rate;
        else
            generator.rate = lastRate_;
        generator.text = titleLines(text.texts(), text.italic);
        if (!generator.text.lines.isEmpty())  // only a generator without text is named by its effect
            generator.generatorName.clear();
        if (!generator.place.name.isEmpty())  // an item is named by its name, else by its id
            generator.place.id.clear();
        return generator;
    }

    void readEffect(Generator& generator, GeneratorText& text)
    {
        forEachChild([&](const QStringRef& name) {
            if (name == QLatin1String("name") && generator.generatorName.isEmpty())
                generator.generatorName = readText();
            else if (name == QLatin1String("effectid"))
                generator.graphic = isGraphic(readText()) || generator.graphic;
            else if (name == QLatin1String("parameter"))
                readParameter(text);
            else
                skip();
        });
    }

    // A parameter's value is read when the parameter id before it names a
    // text or the style; the first "str" or "s" is the text.
    void readParameter(GeneratorText& text)
    {
        QString id;
        forEachChild([&](const QStringRef& name) {
            if (name == QLatin1String("parameterid")) {
                id = readText().trimmed();
            } else if (name != QLatin1String("value")) {
                skip();
            } else if (id == QLatin1String("str") || id == QLatin1String("s")) {
                const QString value = readText();
                if (!text.text)
                    text.text = value;
            } else if (id == QLatin1String("fontstyle")) {
                text.italic = isItalicStyle(readText());
            } else if (textInputNumber(id) >= 0) {
                const QString value = readText();
                if (!text.inputs.contains(textInputNumber(id)))
                    text.inputs.insert(textInputNumber(id), value);
            } else {
                skip();
            }
        });
    }

    // A clip item that holds a sequence places that sequence's titles; any
    // other clip is only a neighbour to the items beside it.
    void readClip(const Place& place, int depth, Timeline::Track& track)
    {
        NestedClip clip;
        clip.place = place;
        std::optional<SequenceRead> sequence;
        bool graphic = false;
        forEachChild([&](const QStringRef& name) {
            if (name == QLatin1String("name"))
                clip.place.name = readText();
            else if (name == QLatin1String("in"))
                clip.in = readFrames();
            else if (name == QLatin1String("start"))
                clip.start = readFrames();
            else if (name == QLatin1String("end"))
                clip.end = readFrames();
            else if (name == QLatin1String("enabled"))
                clip.enabled = !isFalse(readText());
            else if (name == QLatin1String("sequence") && !sequence)
                sequence = readSequence(depth + 1);
            else if (name == QLatin1String("filter"))
                graphic = readFilter() || graphic;
            else
                skip();
        });
        if (!sequence) {
            track.addOther(graphic && clip.enabled);
            return;
        }
        clip.sequence = sequence->index;
        clip.reference = sequence->id;
        track.add(std::move(clip));
    }

    // Whether the filter is a Premiere graphic.
    bool readFilter()
    {
        bool graphic = false;
        forEachChild(QLatin1String("effect"), [&] {
            forEachChild(QLatin1String("effectid"), [&] { graphic = isGraphic(readText()) || graphic; });
        });
        return graphic;
    }

    Transition readTransition()
    {
        Transition transition;
        transition.line = line();
        forEachChild([&](const QStringRef& name) {
            if (name == QLatin1String("start"))
                transition.start = readFrames();
            else if (name == QLatin1String("end"))
                transition.end = readFrames();
            else if (name == QLatin1String("alignment"))
                transition.alignment = readText().trimmed();
            else
                skip();
        });
        return transition;
    }

    Rate readRate()
    {
        const QString where = at();
        std::optional<int> timebase;
        bool ntsc = false;
        forEachChild([&](const QStringRef& name) {
            if (name == QLatin1String("timebase"))
                timebase = readTimebase();
            else if (name == QLatin1String("ntsc"))
                ntsc = readText().trimmed() == QLatin1String("TRUE");
            else
                skip();
        });
        if (!timebase)
            fail(QStringLiteral("%1: the rate has no timebase").arg(where));
        return {*timebase, ntsc};
    }

    int readTimebase()
    {
        const QString where = at();
        const QString text = readText();
        bool ok = false;
        const int timebase = text.trimmed().toInt(&ok, 10);
        if (!ok || timebase <= 0)
            fail(QStringLiteral("%1: the timebase \"%2\" is not a positive whole number of frames per second").arg(where, text));
        return timebase;
    }

    qint64 readFrames()
    {
        const QString where = at();
        const QString element = elementName();
        const QString text = readText();
        bool ok = false;
        const qint64 frames = text.trimmed().toLongLong(&ok, 10);
        if (!ok || frames > maximumFrames || frames < -maximumFrames)
            fail(QStringLiteral("%1: the %2 \"%3\" is not a whole number of frames").arg(where, element, text));
        return frames;
    }

    QByteArray document_;  // shares the caller's bytes
    QBuffer buffer_;
    QXmlStreamReader xml_;
    const QString fileName_;
    Timeline timeline_;
    std::optional<Rate> lastRate_;
};

}  // namespace

subtitles::Reading parse(const QByteArray& document, const QString& fileName)
{
    return Reader(document, fileName).read();
}

subtitles::Reading finalCut(const QString& file)
{
    return parse(files::readFile(file), file);
}

}  // namespace finalCutPro
