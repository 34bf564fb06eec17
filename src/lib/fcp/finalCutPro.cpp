#include "fcp/finalCutPro.h"

#include "core/files.h"
#include "core/report.h"
#include "fcp/names.h"
#include "fcp/timeline.h"
#include "fcp/values.h"
#include "xml/stream.h"

#include <QMap>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

namespace fcp {

using core::fail;

namespace {

using Event = xml::Stream::Event;

// Sequences nest maximumNesting levels deep at most, five elements a level
// (sequence, media, video, track, clip item), and what an item holds adds a
// few: elements nested deeper are refused before they are read.
constexpr int maximumDepth = 8 * (maximumNesting + 1);

// The text parameters of a generator (see ParameterId) and its style.
struct GeneratorText {
    std::optional<QString> text;
    QMap<int, QString> inputs;
    bool italic = false;

    QStringList texts() const { return text ? QStringList{*text} : QStringList(inputs.values()); }
};

// A sequence element: the body read (its index in the timeline), or -1 for a
// reference to a sequence described elsewhere by the same id.
struct SequenceRead {
    int index = -1;
    QString id;
};

class Reader {
public:
    Reader(xml::Stream::Source source, const QString& fileName)
        : xml_(std::move(source), fileName, choice, maximumDepth), fileName_(fileName), timeline_(fileName)
    {
    }

    core::Reading read()
    {
        for (Event event = xml_.next(); event != Event::endOfDocument; event = xml_.next()) {
            if (event == Event::startElement) {
                readRoot();
                break;
            }
        }
        // Whatever follows the root must still be well-formed.
        while (xml_.next() != Event::endOfDocument) {
        }
        return timeline_.cues();
    }

private:
    // ---- XML access: the only functions that use the parser ----

    // Calls onChild(name) for every child element of the current element;
    // onChild must read the child to its end tag.
    template <typename OnChild>
    void forEachChild(OnChild onChild)
    {
        for (;;) {
            const Event event = xml_.next();
            if (event == Event::startElement)
                onChild(currentName());
            else if (event == Event::endElement || event == Event::endOfDocument)
                return;
        }
    }

    // Calls onChild() for every child element named `name` and skips the others.
    template <typename OnChild>
    void forEachChild(Name name, OnChild onChild)
    {
        forEachChild([&](Name childName) {
            if (childName == name)
                onChild();
            else
                skip();
        });
    }

    void skip()
    {
        for (int depth = 0;;) {
            const Event event = xml_.next();
            if (event == Event::startElement)
                ++depth;
            else if ((event == Event::endElement && depth-- == 0) || event == Event::endOfDocument)
                return;
        }
    }

    // Of the current start element.
    Name currentName() const { return Name(xml_.kind()); }
    QString elementName() const { return utf8(xml_.localName()); }
    QString id() const
    {
        const std::string_view id = xml_.attribute("id");
        return id.data() ? utf8(id) : QString();
    }

    static QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), int(text.size())); }

    qint64 line() const { return xml_.line(); }

    QString readText() { return readTextAs<QString>(); }

    // Items and effects are mostly named alike ("Text"): a name spelled as
    // the one before shares its text instead of keeping another.
    QString readName()
    {
        const std::string bytes = readBytes();
        if (bytes != lastNameBytes_) {
            lastNameBytes_ = bytes;
            lastName_ = utf8(bytes);
        }
        return lastName_;
    }

    // Flags, numbers and ids are short: as bytes, they need no allocation.
    std::string readBytes() { return readTextAs<std::string>(); }

    // The text of the current element, one that holdsText, which must hold
    // no elements.
    template <typename Text>
    Text readTextAs()
    {
        const Name element = currentName();
        Q_ASSERT(holdsText(element));
        Text text;
        for (;;) {
            switch (xml_.next()) {
            case Event::text:
                append(text, xml_.text());
                break;
            case Event::endElement:
                return text;
            case Event::startElement:
                fail(QStringLiteral("%1: <%2> holds the element <%3> where text was expected")
                         .arg(at(), spelling(element), elementName()));
            case Event::endOfDocument:  // the parser refuses a document that ends before the end tag
                return text;
            }
        }
    }

    static void append(QString& text, std::string_view more) { text += utf8(more); }
    static void append(std::string& text, std::string_view more) { text.append(more); }

    QString at() const { return at(line()); }
    QString at(qint64 line) const { return QStringLiteral("%1, line %2").arg(fileName_, QString::number(line)); }

    // ---- The export's structure ----

    void readRoot()
    {
        if (currentName() != Name::xmeml)
            fail(QStringLiteral("%1: not a Final Cut Pro XML export (its root element is <%2>, expected <xmeml>)")
                     .arg(at(), elementName()));
        forEachChild(Name::sequence, [&] { readSequence(0); });
    }

    // A sequence at the top (depth 0) or held by a clip. Its body is what its
    // media holds; one without media refers to the sequence of the same id.
    SequenceRead readSequence(int depth)
    {
        if (depth > maximumNesting)
            fail(QStringLiteral("%1: a sequence nested more than %2 levels deep").arg(at()).arg(maximumNesting));
        SequenceRead sequence;
        const qint64 startLine = line();
        sequence.id = id();
        QString name;
        std::optional<Rate> rate;
        forEachChild([&](Name element) {
            if (element == Name::name) {
                name = readText();
            } else if (element == Name::rate) {
                rate = readRate();
            } else if (element == Name::media) {
                if (sequence.index < 0)
                    sequence.index = timeline_.addSequence(startLine, sequence.id, depth == 0);
                forEachChild(Name::video, [&] {
                    int trackNumber = 0;
                    forEachChild(Name::track, [&] { readTrack(sequence.index, ++trackNumber, depth, name); });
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
        Timeline::Track track(fileName_);
        bool enabled = true;
        int generators = 0;
        int clips = 0;
        const auto place = [&](const QString& kind, int number) {
            Place place;
            place.line = line();
            place.kind = kind;
            place.track = trackNumber;
            place.number = number;
            place.id = id();
            place.nested = depth > 0;
            place.sequence = sequenceName;
            return place;
        };
        forEachChild([&](Name name) {
            if (name == Name::generatoritem) {
                track.add(readGenerator(place(QStringLiteral("generator item"), ++generators)));
            } else if (name == Name::clipitem) {
                readClip(place(QStringLiteral("clip item"), ++clips), depth, track);
            } else if (name == Name::transitionitem) {
                track.add(readTransition());
            } else if (name == Name::enabled) {
                enabled = !isFalse(readBytes());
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
        forEachChild([&](Name name) {
            if (name == Name::name)
                generator.place.name = readName();
            else if (name == Name::rate)
                generator.rate = readRate();
            else if (name == Name::start)
                generator.start = readFrames();
            else if (name == Name::end)
                generator.end = readFrames();
            else if (name == Name::enabled)
                generator.enabled = !isFalse(readBytes());
            else if (name == Name::effect)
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
        forEachChild([&](Name name) {
            if (name == Name::name && generator.generatorName.isEmpty())
                generator.generatorName = readName();
            else if (name == Name::effectid)
                generator.graphic = isGraphic(readBytes()) || generator.graphic;
            else if (name == Name::parameter)
                readParameter(text);
            else
                skip();
        });
    }

    // A parameter's value is read when the parameter id before it names a
    // text or the style; the first "str" or "s" is the text.
    void readParameter(GeneratorText& text)
    {
        ParameterId id;
        forEachChild([&](Name name) {
            if (name == Name::parameterid) {
                id = parameterId(readBytes());
            } else if (name != Name::value) {
                skip();
            } else if (id.kind == ParameterId::Kind::text) {
                const QString value = readText();
                if (!text.text)
                    text.text = value;
            } else if (id.kind == ParameterId::Kind::style) {
                text.italic = isItalicStyle(readBytes());
            } else if (id.kind == ParameterId::Kind::input) {
                const QString value = readText();
                if (!text.inputs.contains(id.input))
                    text.inputs.insert(id.input, value);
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
        forEachChild([&](Name name) {
            if (name == Name::name)
                clip.place.name = readName();
            else if (name == Name::in)
                clip.in = readFrames();
            else if (name == Name::start)
                clip.start = readFrames();
            else if (name == Name::end)
                clip.end = readFrames();
            else if (name == Name::enabled)
                clip.enabled = !isFalse(readBytes());
            else if (name == Name::sequence && !sequence)
                sequence = readSequence(depth + 1);
            else if (name == Name::filter)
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
        forEachChild(Name::effect, [&] {
            forEachChild(Name::effectid, [&] { graphic = isGraphic(readBytes()) || graphic; });
        });
        return graphic;
    }

    Transition readTransition()
    {
        Transition transition;
        transition.line = line();
        forEachChild([&](Name name) {
            if (name == Name::start)
                transition.start = readFrames();
            else if (name == Name::end)
                transition.end = readFrames();
            else if (name == Name::alignment)
                transition.alignment = readText().trimmed();
            else
                skip();
        });
        return transition;
    }

    // A rate that cannot be read says why, for the titles that use it.
    Rate readRate()
    {
        const qint64 where = line();
        Rate rate;
        bool timebase = false;
        forEachChild([&](Name name) {
            if (name == Name::timebase) {
                readTimebase(rate);
                timebase = true;
            } else if (name == Name::ntsc) {
                rate.ntsc = isTrue(readBytes());
            } else {
                skip();
            }
        });
        if (!timebase)
            rate.problem = QStringLiteral("%1: the rate has no timebase").arg(at(where));
        return rate;
    }

    void readTimebase(Rate& rate)
    {
        const qint64 where = line();
        const std::string text = readBytes();
        const std::optional<qint64> timebase = wholeNumber(text);
        if (!timebase || *timebase <= 0 || *timebase > INT_MAX)
            rate.problem = QStringLiteral("%1: the timebase \"%2\" is not a positive whole number of frames per second")
                               .arg(at(where), QString::fromStdString(text));
        else
            rate.timebase = int(*timebase);
    }

    // A count that cannot be read says why, for the item that uses it.
    Frames readFrames()
    {
        const qint64 where = line();
        const Name element = currentName();
        const std::string text = readBytes();
        const std::optional<qint64> frames = wholeNumber(text);
        if (!frames || *frames > core::maximumFrames || *frames < -core::maximumFrames)
            return {0, QStringLiteral("%1: the %2 \"%3\" is not a whole number of frames")
                           .arg(at(where), spelling(element), QString::fromStdString(text))};
        return {*frames, QString()};
    }

    xml::Stream xml_;
    const QString fileName_;
    Timeline timeline_;
    std::optional<Rate> lastRate_;
    std::string lastNameBytes_;
    QString lastName_;
};

}  // namespace

qint64 timeConvert(qint64 frames, int timebase, bool ntsc)
{
    return core::timebaseTicks(frames, timebase, ntsc);
}

core::Reading parse(const QByteArray& document, const QString& fileName)
{
    return Reader(core::bytesSource(document), fileName).read();
}

core::Reading finalCut(const QString& file)
{
    core::Input input(file);
    return Reader([&](char* into, qint64 size) { return input.read(into, size); }, file).read();
}

}  // namespace fcp
