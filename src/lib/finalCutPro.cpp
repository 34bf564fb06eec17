#include "finalCutPro.h"

#include "files.h"
#include "report.h"

#include <QBuffer>
#include <QXmlStreamReader>

#include <optional>

namespace finalCutPro {

using report::fail;

namespace {

// Far beyond any real timeline, and small enough that the tick arithmetic
// below cannot overflow.
constexpr qint64 maximumFrames = 1000000000000;
constexpr qint64 ticksPerSecond = subtitles::ticksPerSecond;
constexpr qint64 ticksPerDay = 24 * 60 * 60 * ticksPerSecond;

// numerator / denominator (> 0) to the nearest integer, halves to the even one.
qint64 roundedHalfToEven(qint64 numerator, qint64 denominator)
{
    qint64 quotient = numerator / denominator;
    qint64 remainder = numerator % denominator;
    if (remainder < 0) {  // floor division, so that negative counts round like positive ones
        --quotient;
        remainder += denominator;
    }
    if (2 * remainder > denominator || (2 * remainder == denominator && quotient % 2 != 0))
        ++quotient;
    return quotient;
}

struct Rate {
    int timebase = 0;
    bool ntsc = false;
};

// A generator item as read; frame values stay raw until the item is complete.
struct Title {
    qint64 line = 0;  // of its start tag
    int track = 0;    // the video track, counting from 1
    int number = 0;   // its place among the generator items of its track
    QString id;
    QString name;
    std::optional<Rate> rate;
    std::optional<qint64> start;
    std::optional<qint64> end;
    std::optional<QString> text;
};

struct Transition {
    qint64 line = 0;
    std::optional<qint64> start;
    std::optional<qint64> end;
    QString alignment;
};

enum class Edge { start, end };

QString edgeName(Edge edge)
{
    return edge == Edge::start ? QStringLiteral("start") : QStringLiteral("end");
}

// Where the transition that holds an edge stands, seen from the title.
QString side(Edge edge)
{
    return edge == Edge::start ? QStringLiteral("before") : QStringLiteral("after");
}

class Reader {
public:
    // Reading through a device lets the parser decode the document block by
    // block instead of holding all of it as UTF-16 at once.
    Reader(const QByteArray& document, const QString& fileName) : document_(document), buffer_(&document_), fileName_(fileName)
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
        if (cues_.isEmpty())
            fail(QStringLiteral("no text titles found in %1").arg(fileName_));
        return {std::move(cues_), std::move(warnings_)};
    }

private:
    // Calls onChild() for every child element of the current element; onChild
    // must read the child to its end tag.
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
                xml_.skipCurrentElement();
        });
    }

    void readRoot()
    {
        forEachChild(QLatin1String("sequence"), [&] {
            forEachChild(QLatin1String("media"), [&] {
                forEachChild(QLatin1String("video"), [&] {
                    int trackNumber = 0;
                    forEachChild(QLatin1String("track"), [&] { readTrack(++trackNumber); });
                });
            });
        });
    }

    void readTrack(int trackNumber)
    {
        std::optional<Transition> before;  // the transition just before the current child
        std::optional<Title> waiting;      // a title whose end lies in the next transition
        int itemNumber = 0;
        forEachChild([&](const QStringRef& name) {
            if (name == QLatin1String("transitionitem")) {
                before = readTransition();
                if (waiting) {
                    waiting->end = editPoint(before, *waiting, Edge::end);
                    addCue(*waiting);
                    waiting.reset();
                }
                return;
            }
            if (waiting)
                noTransition(*waiting, Edge::end);
            if (name == QLatin1String("generatoritem"))
                waiting = takeTitle(readTitle(trackNumber, ++itemNumber), before);
            else
                xml_.skipCurrentElement();
            before.reset();
        });
        if (waiting)
            noTransition(*waiting, Edge::end);
    }

    // Adds the title's cue, or returns it when its end is still to be taken
    // from the transition that follows.
    std::optional<Title> takeTitle(Title title, const std::optional<Transition>& before)
    {
        if (!title.text || title.text->trimmed().isEmpty()) {
            const QString lacking = title.text ? QStringLiteral("an empty text") : QStringLiteral("no text parameter");
            warnings_ << QStringLiteral("%1 has %2 and is skipped").arg(describe(title), lacking);
            return std::nullopt;
        }
        const int c = report::unwritable(*title.text);
        if (c >= 0)
            fail(QStringLiteral("%1 has a text holding the %2, which a subtitle document cannot carry")
                     .arg(describe(title), report::characterName(c)));
        checkEdge(title, title.start, Edge::start);
        checkEdge(title, title.end, Edge::end);
        if (!title.rate)
            fail(QStringLiteral("%1 has no rate, and no generator item before it has one (expected a <rate> with a <timebase>)")
                     .arg(describe(title)));
        if (*title.start == -1)
            title.start = editPoint(before, title, Edge::start);
        if (*title.end == -1)
            return title;
        addCue(title);
        return std::nullopt;
    }

    void checkEdge(const Title& title, const std::optional<qint64>& frames, Edge edge) const
    {
        if (!frames)
            fail(QStringLiteral("%1 has a text but no <%2> frame of its own").arg(describe(title), edgeName(edge)));
        if (*frames < -1)
            fail(QStringLiteral("%1 has the %2 frame %3 (expected a frame of 0 or more, or -1 next to a transition)")
                     .arg(describe(title), edgeName(edge), QString::number(*frames)));
    }

    void addCue(const Title& title)
    {
        cues_.append({timeConvert(*title.start, title.rate->timebase, title.rate->ntsc),
                      timeConvert(*title.end, title.rate->timebase, title.rate->ntsc),
                      {subtitles::plainLine(*title.text)}});
    }

    // The frame at which `transition` (just before the title for its start,
    // just after it for its end) puts the title's edge. Items of one track
    // count frames on the same timeline, so the title's rate applies to it.
    qint64 editPoint(const std::optional<Transition>& transition, const Title& title, Edge edge) const
    {
        if (!transition)
            noTransition(title, edge);
        const QString where = QStringLiteral("%1, line %2: the transition item %3 %4")
                                  .arg(fileName_, QString::number(transition->line), side(edge), describeItem(title));
        const auto frame = [&](const std::optional<qint64>& frames, const QString& name) {
            if (!frames || *frames < 0)
                fail(QStringLiteral("%1 has no %2 frame of 0 or more").arg(where, name));
            return *frames;
        };
        const QString& alignment = transition->alignment;
        if (alignment == QLatin1String("start") || alignment == QLatin1String("start-black"))
            return frame(transition->start, QStringLiteral("start"));
        if (alignment == QLatin1String("end") || alignment == QLatin1String("end-black"))
            return frame(transition->end, QStringLiteral("end"));
        if (alignment == QLatin1String("center"))  // whole frames, rounded down
            return (frame(transition->start, QStringLiteral("start")) + frame(transition->end, QStringLiteral("end"))) / 2;
        fail(QStringLiteral("%1 has the alignment \"%2\" (expected start, start-black, end, end-black or center)")
                 .arg(where, alignment));
    }

    [[noreturn]] void noTransition(const Title& title, Edge edge) const
    {
        fail(QStringLiteral("%1 has the %2 frame -1, which marks an edge inside a transition, but no transition item "
                            "stands just %3 it on its track")
                 .arg(describe(title), edgeName(edge), side(edge)));
    }

    // Every generator item's own rate, a skipped one's too, holds for the
    // items after it that have none.
    Title readTitle(int trackNumber, int itemNumber)
    {
        Title title;
        title.line = xml_.lineNumber();
        title.track = trackNumber;
        title.number = itemNumber;
        title.id = xml_.attributes().value(QLatin1String("id")).toString();
        forEachChild([&](const QStringRef& name) {
            if (name == QLatin1String("name"))
                title.name = readText();
            else if (name == QLatin1String("rate"))
                title.rate = readRate();
            else if (name == QLatin1String("start"))
                title.start = readFrames();
            else if (name == QLatin1String("end"))
                title.end = readFrames();
            else if (name == QLatin1String("effect"))
                readEffect(title);
            else
                xml_.skipCurrentElement();
        });
        if (title.rate)
            lastRate_ = title.rate;
        else
            title.rate = lastRate_;
        return title;
    }

    // The text is the value that follows the parameter id "str" within its parameter.
    void readEffect(Title& title)
    {
        forEachChild(QLatin1String("parameter"), [&] {
            bool capture = false;
            forEachChild([&](const QStringRef& name) {
                if (name == QLatin1String("parameterid")) {
                    capture = readText() == QLatin1String("str");
                } else if (name == QLatin1String("value") && capture) {
                    title.text = readText();
                    capture = false;
                } else {
                    xml_.skipCurrentElement();
                }
            });
        });
    }

    Transition readTransition()
    {
        Transition transition;
        transition.line = xml_.lineNumber();
        forEachChild([&](const QStringRef& name) {
            if (name == QLatin1String("start"))
                transition.start = readFrames();
            else if (name == QLatin1String("end"))
                transition.end = readFrames();
            else if (name == QLatin1String("alignment"))
                transition.alignment = readText().trimmed();
            else
                xml_.skipCurrentElement();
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
                xml_.skipCurrentElement();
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
        const QString element = xml_.name().toString();
        const QString text = readText();
        bool ok = false;
        const qint64 frames = text.trimmed().toLongLong(&ok, 10);
        if (!ok || frames > maximumFrames || frames < -maximumFrames)
            fail(QStringLiteral("%1: the %2 \"%3\" is not a whole number of frames").arg(where, element, text));
        return frames;
    }

    // The text of the current element, which must hold no elements.
    QString readText()
    {
        const QString element = xml_.name().toString();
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

    QString at() const
    {
        return QStringLiteral("%1, line %2").arg(fileName_, QString::number(xml_.lineNumber()));
    }

    // "generator item 2 on video track 1 ("Title 2")": its place, then its name or else its id.
    QString describeItem(const Title& title) const
    {
        QString item = QStringLiteral("generator item %1 on video track %2").arg(title.number).arg(title.track);
        if (!title.name.isEmpty())
            item += QStringLiteral(" (\"%1\")").arg(title.name);
        else if (!title.id.isEmpty())
            item += QStringLiteral(" (id \"%1\")").arg(title.id);
        return item;
    }

    QString describe(const Title& title) const
    {
        return QStringLiteral("%1, line %2: %3").arg(fileName_, QString::number(title.line), describeItem(title));
    }

    [[noreturn]] void parserFailure() const
    {
        fail(QStringLiteral("%1, line %2, column %3: %4")
                 .arg(fileName_, QString::number(xml_.lineNumber()), QString::number(xml_.columnNumber() + 1),  // counted from 0 by the reader
                      xml_.errorString()));
    }

    QByteArray document_;  // shares the caller's bytes
    QBuffer buffer_;
    QXmlStreamReader xml_;
    const QString fileName_;
    std::optional<Rate> lastRate_;
    subtitles::SubtitleTable cues_;
    QStringList warnings_;
};

}  // namespace

qint64 timeConvert(qint64 frames, int timebase, bool ntsc)
{
    if (timebase <= 0)
        fail(QStringLiteral("the timebase %1 is not a positive number of frames per second").arg(timebase));
    if (frames > maximumFrames || frames < -maximumFrames)
        fail(QStringLiteral("the frame count %1 is out of range").arg(frames));
    // ticks = frames x 250 / frames per second, at timebase x 1000/1001 frames per second for NTSC.
    const qint64 ticks = roundedHalfToEven(frames * (ntsc ? 1001 : 1000), qint64(timebase) * 4);
    const qint64 tickOfDay = ticks % ticksPerDay;
    return tickOfDay < 0 ? tickOfDay + ticksPerDay : tickOfDay;
}

subtitles::Reading parse(const QByteArray& document, const QString& fileName)
{
    return Reader(document, fileName).read();
}

subtitles::Reading finalCut(const QString& file)
{
    return parse(files::readFile(file), file);
}

}  // namespace finalCutPro
