/*
 * Checks the reader of Final Cut Pro XML exports in four layers: frame-to-time conversion, the
 * parsing of single numbers, flags and parameter ids, whole exports turned into cue tables with
 * warnings, and whole jobs that must fail and write nothing. Small builders in the anonymous
 * namespace put exports together from XML fragments as byte arrays, so each row states its
 * document inline. shown() flattens a cue table into one string per cue so that expected cues read
 * as text. Each data-driven slot is run by QtTest once per row of its _data twin, which it reads
 * back through QFETCH.
 */
#include "core/files.h"
#include "fcp/finalCutPro.h"
#include "fcp/values.h"
#include "handler/handler.h"
#include "subtitle/xmlWrite.h"

#include "support.h"

#include <QtTest>

// Each slot named X_data only fills a table of rows; QtTest then runs X once per row, so the two
// declarations must stay paired.
class FinalCutProTest : public QObject {
    Q_OBJECT
private slots:
    void timeConvert_data();
    void timeConvert();
    void timeConvertRefuses_data();
    void timeConvertRefuses();
    void readsNumbersAsQtDoes_data();
    void readsNumbersAsQtDoes();
    void readsFlagsAndIdsAsQtDoes_data();
    void readsFlagsAndIdsAsQtDoes();
    void parsesTitlesInDocumentOrder();
    void takesEdgesFromTransitions_data();
    void takesEdgesFromTransitions();
    void readsTitles_data();
    void readsTitles();
    void writesStyledLinesThatValidate();
    void failsWithNothingWritten_data();
    void failsWithNothingWritten();
    void readsNestedExport();
    void realExportTakesEdgesFromItsTransitions();
};

namespace {

// Fixture exports read by parsesTitlesInDocumentOrder and readsNestedExport sit under this folder;
// the trailing slash lets a file name be appended directly.
const QString testData = QStringLiteral(KESTRANE_TEST_DATA "/fcp/");

// An export holding `tracks` (one or more <track> elements) as its video.
QByteArray exportWith(const QByteArray& tracks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"5\"><sequence><media><video>" +
           tracks + "</video></media></sequence></xmeml>\n";
}

QByteArray textEffect(const QByteArray& text)
{
    // Only a str parameter: the title's text is `text` and no style is set, so the cue comes out
    // plain.
    return "<effect><parameter><parameterid>str</parameterid><value>" + text + "</value></parameter></effect>";
}

// A text title at 25 frames a second.
QByteArray title(const QByteArray& name, const QByteArray& start, const QByteArray& end)
{
    // The id attribute is the name plus " id"; error messages still quote the <name> ("A") when
    // one is present, and fall back to the id only when it is absent, as the "text without start"
    // row shows. The own timebase of 25 is what lets these titles be timed inside exportWith.
    return "<generatoritem id=\"" + name + " id\"><name>" + name + "</name><rate><timebase>25</timebase></rate><start>" +
           start + "</start><end>" + end + "</end>" + textEffect(name) + "</generatoritem>";
}

QByteArray transition(const QByteArray& start, const QByteArray& end, const QByteArray& alignment)
{
    // The alignment picks which frame of the transition becomes the -1 edge of the title beside
    // it; takesEdgesFromTransitions traces each choice.
    return "<transitionitem><rate><timebase>25</timebase></rate><start>" + start + "</start><end>" + end +
           "</end><alignment>" + alignment + "</alignment></transitionitem>";
}

QByteArray track(const QByteArray& items)
{
    // <enabled> follows the items here, as it does in videoTrack.
    return "<track>" + items + "<enabled>TRUE</enabled></track>";
}

// Each cue as "TimeIn TimeOut|line|line", italic spans as "<i>text</i>".
QStringList shown(const core::SubtitleTable& cues)
{
    // Each cue becomes one string, so a QCOMPARE of two lists shows which cue differs and how.
    QStringList rows;
    for (const core::Cue& cue : cues) {
        // interopTime prints hours, minutes, seconds and ticks of 1/250 s: 37 frames at 25 fps are
        // 1.48 s, printed as 00:00:01:120 since 0.48 × 250 = 120.
        QStringList row{core::interopTime(cue.TimeIn) + QLatin1Char(' ') + core::interopTime(cue.TimeOut)};
        for (const core::Line& line : cue.lines) {
            QString text;
            for (const core::Span& span : line)
                text += span.italic ? QStringLiteral("<i>%1</i>").arg(span.text) : span.text;
            row << text;
        }
        rows << row.join(QLatin1Char('|'));
    }
    return rows;
}

// An export of one sequence at 25 frames a second, on one line: its items
// have no rate of their own, so they count frames at the sequence's rate
// (25 frames: one second).
QByteArray sequenceOf(const QByteArray& tracks)
{
    return "<xmeml version=\"5\"><sequence><rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate><media><video>" + tracks +
           "</video></media></sequence></xmeml>\n";
}

QByteArray videoTrack(const QByteArray& items, const QByteArray& enabled = "TRUE")
{
    // <enabled> comes after the items it governs, yet a FALSE still leaves every item of the track
    // out, so the reader cannot decide an item before the track's end.
    return "<track>" + items + "<enabled>" + enabled + "</enabled><locked>FALSE</locked></track>";
}

QByteArray parameter(const QByteArray& id, const QByteArray& value)
{
    // The reader goes by <parameterid>; the "italic lines" row gives a fontstyle parameter with no
    // <name> and still gets italic.
    return "<parameter><parameterid>" + id + "</parameterid><name>" + id + "</name><value>" + value + "</value></parameter>";
}

QByteArray generator(const QByteArray& name, const QByteArray& start, const QByteArray& end, const QByteArray& parameters,
                     const QByteArray& enabled = "TRUE")
{
    // No <rate> of its own, so frames count at the sequence's rate. The effect is named Text,
    // which is why an empty one is warned about as "a \"Text\" generator".
    return "<generatoritem><name>" + name + "</name><enabled>" + enabled + "</enabled><start>" + start + "</start><end>" +
           end + "</end><effect><name>Text</name><effectid>Text</effectid><effecttype>generator</effecttype>" + parameters +
           "</effect></generatoritem>";
}

QByteArray text(const QByteArray& name, const QByteArray& start, const QByteArray& end)
{
    // The text equals the name, so a cue's text tells which title produced it.
    return generator(name, start, end, parameter("str", name));
}

QByteArray styled(const QByteArray& style)
{
    // Always frames 0 to 25 at the sequence's 25 fps, so every styled row expects the one cue
    // 00:00:00:000 00:00:01:000.
    return generator("A", "0", "25", parameter("str", "A") + parameter("fontstyle", style));
}

// Premiere exports its graphics' text as a clip item with a filter whose
// "Source Text" parameter is binary.
QByteArray premiereGraphic()
{
    // The tests never read this value; they check only that such clips are counted in warnings and
    // failures.
    return "<clipitem id=\"g\"><name>Graphic</name><start>0</start><end>50</end><enabled>TRUE</enabled><filter><effect>"
           "<name>Hello</name><effectid>GraphicAndType</effectid><effectcategory>graphic</effectcategory><parameter>"
           "<parameterid>1</parameterid><name>Source Text</name><value>AAAA</value></parameter></effect></filter></clipitem>";
}

// A clip item that shows `sequence` (a body or a reference) from its frame
// `in` on, between its start and end.
QByteArray nest(const QByteArray& start, const QByteArray& end, const QByteArray& in, const QByteArray& sequence,
                const QByteArray& enabled = "TRUE")
{
    // The clip's own rate is 25, but frames inside the nested sequence count at that sequence's
    // timebase, as the 30 fps row shows. `in` is the nested frame shown at `start`.
    return "<clipitem id=\"nest\"><name>Nest</name><rate><timebase>25</timebase></rate><in>" + in + "</in><start>" + start +
           "</start><end>" + end + "</end><enabled>" + enabled + "</enabled>" + sequence + "</clipitem>";
}

QByteArray nestedSequence(const QByteArray& id, const QByteArray& timebase, const QByteArray& tracks)
{
    // The id is what reference() points back to; the timebase lets a nested sequence count at a
    // rate other than its parent's.
    return "<sequence id=\"" + id + "\"><name>" + id + "</name><rate><timebase>" + timebase +
           "</timebase></rate><media><video>" + tracks + "</video></media></sequence>";
}

QByteArray reference(const QByteArray& id)
{
    // An empty element with only an id: the reader must find the body elsewhere in the file, even
    // when that body comes later.
    return "<sequence id=\"" + id + "\"/>";
}

// Sequences nested `depth` deep, each showing all of the one inside it twice,
// the innermost holding one title.
QByteArray doubledSequences(int depth)
{
    // Level 0 holds the one title "In" for frames 0 to 25.
    QByteArray sequence = nestedSequence("S0", "25", videoTrack(text("In", "0", "25")));
    // Each level nests the previous body once in full and once by reference, so the document grows
    // by about one copy per level while the number of times the title is shown doubles: depth 17
    // gives 2^17 = 131072.
    for (int level = 1; level <= depth; ++level) {
        // The name of the previous level, so the reference resolves to the body nested just before
        // it.
        const QByteArray inner = "S" + QByteArray::number(level - 1);
        sequence = nestedSequence("S" + QByteArray::number(level), "25",
                                  videoTrack(nest("0", "1000", "0", sequence) + nest("0", "1000", "0", reference(inner))));
    }
    // No outer sequenceOf: the deepest-built sequence stands directly under the root.
    return "<xmeml version=\"5\">" + sequence + "</xmeml>";
}

}  // namespace

void FinalCutProTest::timeConvert_data()
{
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<int>("timebase");
    QTest::addColumn<bool>("ntsc");
    QTest::addColumn<QString>("time");
    // Zero frames at any rate give zero time.
    QTest::newRow("zero") << qint64(0) << 25 << false << "00:00:00:000";
    // 37 / 25 = 1.48 s: one second and 0.48 × 250 = 120 ticks.
    QTest::newRow("25: frame 37") << qint64(37) << 25 << false << "00:00:01:120";
    QTest::newRow("25: one hour") << qint64(90000) << 25 << false << "01:00:00:000";
    QTest::newRow("24: frame 36 is a second and a half") << qint64(36) << 24 << false << "00:00:01:125";
    // Frame 6 at 24 fps is 0.25 s, 62.5 ticks, kept at the even 62; frame 18 is 0.75 s, 187.5
    // ticks, raised to the even 188. Ties go to the even tick, not always up.
    QTest::newRow("24: 62.5 ticks round to the even 62") << qint64(6) << 24 << false << "00:00:00:062";
    QTest::newRow("24: 187.5 ticks round to the even 188") << qint64(18) << 24 << false << "00:00:00:188";
    // 59 / 30 = 1.9667 s; 0.9667 × 250 = 241.7 rounds to 242, below the 250 that would carry.
    QTest::newRow("30: frame 59 stays below 250 ticks") << qint64(59) << 30 << false << "00:00:01:242";
    QTest::newRow("30: frame 29") << qint64(29) << 30 << false << "00:00:00:242";
    // 59999 / 1000 = 59.999 s; 0.999 × 250 = 249.75 rounds to 250, which must carry into a whole
    // minute rather than print as 00:00:59:250.
    QTest::newRow("1000: 249.75 ticks carry into the next second") << qint64(59999) << 1000 << false << "00:01:00:000";
    // With ntsc a frame lasts 1001 / (timebase × 1000) s: 24 frames take 24 × 1001 / 24000 = 1.001
    // s, a quarter tick, which rounds away.
    QTest::newRow("23.976: frame 24") << qint64(24) << 24 << true << "00:00:01:000";
    // 86400 × 1001 / 24000 = 3603.6 s: one hour, 3 s and 0.6 × 250 = 150 ticks.
    QTest::newRow("23.976: an hour of frames runs 3.6 s longer") << qint64(86400) << 24 << true << "01:00:03:150";
    // 1800 × 1001 / 30000 = 60.06 s: one minute and 0.06 × 250 = 15 ticks.
    QTest::newRow("29.97: a minute of frames") << qint64(1800) << 30 << true << "00:01:00:015";
    QTest::newRow("29.97: an hour of frames") << qint64(108000) << 30 << true << "01:00:03:150";
    // 2159999 / 25 = 86399.96 s: 23:59:59 and 0.96 × 250 = 240 ticks.
    QTest::newRow("last frame of the day") << qint64(2159999) << 25 << false << "23:59:59:240";
    // Hours count on past 23 instead of wrapping to 00.
    QTest::newRow("24 hours do not wrap") << qint64(2160000) << 25 << false << "24:00:00:000";
    QTest::newRow("frame 2,160,010 at 25") << qint64(2160010) << 25 << false << "24:00:00:100";
    // 8999999 / 25 = 359999.96 s, the last time below 100 hours; the "a title at 100 hours"
    // failure refuses anything past it.
    QTest::newRow("last frame a document holds") << qint64(8999999) << 25 << false << "99:59:59:240";
}

void FinalCutProTest::timeConvert()
{
    QFETCH(qint64, frames);
    QFETCH(int, timebase);
    QFETCH(bool, ntsc);
    QFETCH(QString, time);
    // Going through interopTime, each row pins both the conversion and its rounding as printed.
    QCOMPARE(core::interopTime(fcp::timeConvert(frames, timebase, ntsc)), time);
}

void FinalCutProTest::timeConvertRefuses_data()
{
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<int>("timebase");
    QTest::addColumn<QString>("message");
    // A timebase of zero or below is refused before any division by it.
    QTest::newRow("timebase 0") << qint64(1) << 0 << "the timebase 0 is not a positive number of frames per second";
    QTest::newRow("negative timebase") << qint64(1) << -25 << "the timebase -25 is not a positive number of frames per second";
    // Frame counts below zero or far beyond any document's length are refused with the count
    // quoted.
    QTest::newRow("too many frames") << qint64(1000000000001) << 25 << "the frame count 1000000000001 is out of range";
    QTest::newRow("before the start") << qint64(-1) << 25 << "the frame count -1 is out of range";
}

void FinalCutProTest::timeConvertRefuses()
{
    QFETCH(qint64, frames);
    QFETCH(int, timebase);
    QFETCH(QString, message);
    try {
        // Called without the ntsc argument; the rows test only the refusals and their messages.
        fcp::timeConvert(frames, timebase);
        // Reached only when timeConvert returns instead of throwing.
        QFAIL("no failure");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

// Numbers are read from their bytes when they are plain, else by Qt: both
// ways must agree with QString::trimmed().toLongLong(), once a fraction of
// zeros after a digit is taken off ("25.00", as Hiero writes whole numbers).
void FinalCutProTest::readsNumbersAsQtDoes_data()
{
    QTest::addColumn<QByteArray>("text");
    // The rows cover signs, leading zeros, white space inside and around, overflow past qint64,
    // non-ASCII bytes, bare dots and fractions that are or are not all zeros.
    for (const char* text : {"25", " 25\n", "-1", "007", "-0", "+7", "", "-", "1,000", "2 5", "123456789012345678",
                             "1234567890123456789", "99999999999999999999", "\xc2\xa0" "25\xc2\xa0", "\xd9\xa3", "0.0",
                             "25.00", " 3.0 ", "-1.0", "25.", "\xc2\xa0" "25.000\xc2\xa0", ".0", "-.0", "0.5", "25.01",
                             "1.0e3", "2.0.0", "1.00000000000000000000"})
        QTest::newRow(text) << QByteArray(text);
}

void FinalCutProTest::readsNumbersAsQtDoes()
{
    QFETCH(QByteArray, text);
    // The lookbehind needs a digit before the dot: "25." and "25.00" become "25", while ".0" and
    // "-.0" keep their dot and are refused; the $ keeps "1.0e3" and "2.0.0" whole, so they are
    // refused too.
    static const QRegularExpression zeroFraction(QStringLiteral("(?<=[0-9])\\.0*$"));
    bool ok = false;
    // The oracle: Qt trims what it counts as white space, then parses in base 10, so "007" is 7,
    // and "99999999999999999999" overflows qint64 and sets ok to false.
    const qint64 number = QString::fromUtf8(text).trimmed().remove(zeroFraction).toLongLong(&ok, 10);
    // wholeNumber gets the raw bytes untrimmed, so it has to do its own trimming, including of the
    // no-break spaces in the "\xc2\xa0" rows.
    const std::optional<qint64> read = fcp::wholeNumber(text.toStdString());
    // Whatever Qt refuses, wholeNumber must refuse, and the other way round.
    QCOMPARE(read.has_value(), ok);
    if (ok)
        QCOMPARE(*read, number);
    // A style is italic only when it reads as the whole number 3 or 4 by the same rule, so " 3.0 "
    // is italic and "3.5" is not.
    QCOMPARE(fcp::isItalicStyle(text.toStdString()), ok && (number == 3 || number == 4));
}

void FinalCutProTest::readsFlagsAndIdsAsQtDoes_data()
{
    using Kind = fcp::ParameterId::Kind;
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("isFalse");
    QTest::addColumn<bool>("isTrue");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("input");
    // Kind is stored as int, a type the QTest table takes directly.
    const auto row = [](const char* text, bool isFalse, bool isTrue, Kind kind, int input) {
        QTest::newRow(text) << QByteArray(text) << isFalse << isTrue << int(kind) << input;
    };
    row("FALSE", true, false, Kind::other, -1);
    // isFalse trims white space and ignores case.
    row(" false\t", true, false, Kind::other, -1);
    // Case folding, not a plain lower-casing, decides the comparison here.
    row("FAL\xc5\xbf" "E", true, false, Kind::other, -1);  // a long s folds to s
    row("\xc2\xa0TRUE", false, true, Kind::other, -1);      // a no-break space is white space
    // The lower-case "true" does not count as isTrue, though " false\t" counts as isFalse.
    row("true", false, false, Kind::other, -1);
    // Ids are trimmed: " s " is the text parameter of Crawl and Scrolling Text.
    row(" s ", false, false, Kind::text, -1);
    row("str", false, false, Kind::text, -1);
    row("fontstyle", false, false, Kind::style, -1);
    // The number after "textInput_" becomes the input; "+2" and " 3" read as Qt reads them.
    row("textInput_2", false, false, Kind::input, 2);
    row("textInput_+2", false, false, Kind::input, 2);
    row("textInput_ 3", false, false, Kind::input, 3);
    // A negative number, one beyond int, or no number at all makes the id other, with input -1.
    row("textInput_-1", false, false, Kind::other, -1);
    row("textInput_9999999999", false, false, Kind::other, -1);
    row("textInput_", false, false, Kind::other, -1);
    // The prefix is matched with its case, so "TextInput_1" is other.
    row("TextInput_1", false, false, Kind::other, -1);
}

void FinalCutProTest::readsFlagsAndIdsAsQtDoes()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, isFalse);
    QFETCH(bool, isTrue);
    QFETCH(int, kind);
    QFETCH(int, input);
    QCOMPARE(fcp::isFalse(text.toStdString()), isFalse);
    QCOMPARE(fcp::isTrue(text.toStdString()), isTrue);
    // input is -1 in every row whose kind is not input.
    const fcp::ParameterId id = fcp::parameterId(text.toStdString());
    QCOMPARE(int(id.kind), kind);
    QCOMPARE(id.input, input);
}

void FinalCutProTest::parsesTitlesInDocumentOrder()
{
    const QString file = testData + QStringLiteral("titles.xml");
    // The file path doubles as the name used in warnings and errors.
    const core::SubtitleTable cues = fcp::parse(core::readFile(file), file).cues;
    // Entities in the text come out as plain characters, and a title of two lines keeps them as
    // separate lines.
    QCOMPARE(shown(cues), (QStringList{
                              "00:00:01:120 00:00:03:240|Good evening & welcome",
                              "00:00:10:021 00:00:12:125|Two \"quoted\" words",
                              "00:01:00:015 00:01:03:016|At 29.97 frames a second",
                              "00:01:06:167 00:01:10:033|Fading in, fading out",
                              "00:01:13:083 00:01:15:242|One title,|two lines",
                          }));
}

void FinalCutProTest::takesEdgesFromTransitions_data()
{
    QTest::addColumn<QByteArray>("tracks");
    QTest::addColumn<QStringList>("cues");
    // Starts at -1, so its start comes from the transition before it; its end of 200 frames is 8 s
    // at 25 fps.
    const QByteArray fadeIn = title("In", "-1", "200");
    QTest::newRow("start, alignment start") << track(transition("100", "111", "start") + fadeIn)
                                            << QStringList{"00:00:04:000 00:00:08:000|In"};
    QTest::newRow("start, alignment start-black") << track(transition("100", "111", "start-black") + fadeIn)
                                                  << QStringList{"00:00:04:000 00:00:08:000|In"};
    // An "end" alignment takes the transition's end, frame 111: 4.44 s, 4 s and 110 ticks.
    QTest::newRow("start, alignment end") << track(transition("100", "111", "end") + fadeIn)
                                          << QStringList{"00:00:04:110 00:00:08:000|In"};
    QTest::newRow("start, alignment end-black") << track(transition("100", "111", "end-black") + fadeIn)
                                                << QStringList{"00:00:04:110 00:00:08:000|In"};
    // The midpoint of 100 and 111 is 105.5, rounded down to frame 105: 4.2 s, 4 s and 50 ticks.
    QTest::newRow("start, alignment center rounds down") << track(transition("100", "111", "center") + fadeIn)
                                                         << QStringList{"00:00:04:050 00:00:08:000|In"};
    // Here the title ends at -1 and the transition after it gives the end: the midpoint of 200 and
    // 210 is frame 205, 8.2 s.
    QTest::newRow("end, alignment center") << track(title("Out", "0", "-1") + transition("200", "210", "center"))
                                           << QStringList{"00:00:00:000 00:00:08:050|Out"};
    // The transition's end frame 210 is 8.4 s, 8 s and 100 ticks.
    QTest::newRow("end, alignment end") << track(title("Out", "0", "-1") + transition("200", "210", "end"))
                                        << QStringList{"00:00:00:000 00:00:08:100|Out"};
    // The midpoint 305 ends A and starts B alike: 12.2 s, 12 s and 50 ticks.
    QTest::newRow("one transition ends a title and starts the next")
        << track(title("A", "0", "-1") + transition("300", "310", "center") + title("B", "-1", "400"))
        << QStringList{"00:00:00:000 00:00:12:050|A", "00:00:12:050 00:00:16:000|B"};
    // A is still waiting for its end when track 2's B is read; A's end is frame 300, 12 s, and the
    // cues then sort by start.
    QTest::newRow("a title waiting for its end keeps its place")
        << track(title("A", "0", "-1") + transition("300", "310", "start")) + track(title("B", "25", "50"))
        << QStringList{"00:00:00:000 00:00:12:000|A", "00:00:01:000 00:00:02:000|B"};
}

void FinalCutProTest::takesEdgesFromTransitions()
{
    QFETCH(QByteArray, tracks);
    QFETCH(QStringList, cues);
    // exportWith's sequence has no rate, so these titles are timed by the rate title() gives each
    // of them.
    QCOMPARE(shown(fcp::parse(exportWith(tracks), QStringLiteral("cut.xml")).cues), cues);
}

void FinalCutProTest::readsTitles_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("cues");
    QTest::addColumn<QStringList>("warnings");  // of the file cut.xml
    // The plain title used by most rows: frames 0 to 25 at 25 fps, one second.
    const QByteArray a = text("A", "0", "25");

    // What the editor switched off stays off.
    QTest::newRow("a switched-off title is left out")
        << sequenceOf(videoTrack(a + generator("Off", "25", "350", parameter("str", "Off"), "FALSE") + text("B", "350", "375")))
        << QStringList{"00:00:00:000 00:00:01:000|A", "00:00:14:000 00:00:15:000|B"}
        << QStringList{"cut.xml: 1 title that the editor switched off is left out"};
    // Items off by their track's switch are counted alike, and the warning turns plural for two.
    QTest::newRow("every item on a switched-off track is left out")
        << sequenceOf(videoTrack(a) + videoTrack(text("B", "50", "75") + text("C", "100", "125"), "FALSE"))
        << QStringList{"00:00:00:000 00:00:01:000|A"}
        << QStringList{"cut.xml: 2 titles that the editor switched off are left out"};
    // Being switched off spares a title every frame check, so -1 frames with no transition are no
    // error here.
    QTest::newRow("a switched-off title needs no frames")
        << sequenceOf(videoTrack(a + generator("Off", "-1", "-1", parameter("str", "Off"), "FALSE")))
        << QStringList{"00:00:00:000 00:00:01:000|A"}
        << QStringList{"cut.xml: 1 title that the editor switched off is left out"};
    // A generator without text is not counted as a title at all; the lower-case "false" still
    // switches it off.
    QTest::newRow("a switched-off generator without text is no title")
        << sequenceOf(videoTrack(a + generator("Slug", "0", "50", QByteArray(), "false")))
        << QStringList{"00:00:00:000 00:00:01:000|A"} << QStringList();
    // The title inside a switched-off clip counts as switched off, though its own track and
    // generator are on.
    QTest::newRow("a switched-off clip leaves out the titles it nests")
        << sequenceOf(videoTrack(a) +
                      videoTrack(nest("0", "100", "0", nestedSequence("N", "25", videoTrack(text("In", "0", "50"))), "FALSE")))
        << QStringList{"00:00:00:000 00:00:01:000|A"}
        << QStringList{"cut.xml: 1 title that the editor switched off is left out"};
    // Nothing on this track is checked: the -1 frames, the unknown alignment, the frame "5O" and
    // the empty Slug raise nothing. Only the two text titles, B and C, are counted.
    QTest::newRow("a switched-off track's items need no frames, transitions or text")
        << sequenceOf(videoTrack(a) + videoTrack(text("B", "-1", "-1") + transition("0", "10", "middle") +
                                                     text("C", "-1", "5O") + generator("Slug", "0", "50", QByteArray()),
                                                 "FALSE"))
        << QStringList{"00:00:00:000 00:00:01:000|A"}
        << QStringList{"cut.xml: 2 titles that the editor switched off are left out"};

    // Nested sequences: outer frame = clip start + (title frame - clip in), within the clip.
    const QByteArray inner = nestedSequence("N", "25", videoTrack(text("In", "10", "60")));
    // In at frames 10..60 shows at 100 + (10 - 0) = 110 to 160: 4.4 s to 6.4 s.
    QTest::newRow("nested title moved by the clip's start less its in")
        << sequenceOf(videoTrack(nest("100", "200", "0", inner))) << QStringList{"00:00:04:100 00:00:06:100|In"}
        << QStringList();
    // Start 100 + (10 - 20) = 90 is cut to the clip's start 100 (4 s); end 100 + (60 - 20) = 140
    // is cut to the clip's end 130, 5.2 s.
    QTest::newRow("nested title cut to the clip's visible part")
        << sequenceOf(videoTrack(nest("100", "130", "20", inner))) << QStringList{"00:00:04:000 00:00:05:050|In"}
        << QStringList();
    // Out maps to 50..100 and ends before the clip starts, so it is dropped; In maps to 100 + (80
    // - 60) = 120 to 130, 4.8 s to 5.2 s.
    QTest::newRow("nested title wholly outside the clip is left out")
        << sequenceOf(videoTrack(nest("100", "150", "60",
                                      nestedSequence("N", "25", videoTrack(text("Out", "10", "60") + text("In", "80", "90"))))))
        << QStringList{"00:00:04:200 00:00:05:050|In"} << QStringList();
    // Frames 30 + 30 = 60 and 30 + 60 = 90 are counted at the nested 30 fps: 2 s and 3 s.
    QTest::newRow("nested frames count at the nested sequence's rate")
        << sequenceOf(videoTrack(nest("30", "300", "0", nestedSequence("N", "30", videoTrack(text("In", "30", "60"))))))
        << QStringList{"00:00:02:000 00:00:03:000|In"} << QStringList();
    const QByteArray innermost = nestedSequence("N", "25", videoTrack(text("In", "10", "40")));
    // Inside M, In maps to 20 + (10 - 10) = 20 to 50; in the reel that is 100 + 20 = 120 to 150,
    // 4.8 s to 6 s.
    QTest::newRow("nested two levels deep")
        << sequenceOf(
               videoTrack(nest("100", "500", "0", nestedSequence("M", "25", videoTrack(nest("20", "200", "10", innermost))))))
        << QStringList{"00:00:04:200 00:00:06:000|In"} << QStringList();
    // The reference shows the same title again: 200 + 10 = 210 to 260, 8.4 s to 10.4 s.
    QTest::newRow("a sequence held again by its id only is the same sequence")
        << sequenceOf(videoTrack(nest("0", "100", "0", inner) + nest("200", "300", "0", reference("N"))))
        << QStringList{"00:00:00:100 00:00:02:100|In", "00:00:08:100 00:00:10:100|In"} << QStringList();
    // The reference is read on track 1 before the body on track 2 and still resolves; the cues
    // come out sorted by start.
    QTest::newRow("a sequence held by its id before its body")
        << sequenceOf(videoTrack(nest("200", "300", "0", reference("N"))) + videoTrack(nest("0", "100", "0", inner)))
        << QStringList{"00:00:00:100 00:00:02:100|In", "00:00:08:100 00:00:10:100|In"} << QStringList();
    // The centre of 90..110 is frame 100, so In shows from 100 + 10 = 110 to 160.
    QTest::newRow("a nested clip's -1 start lies in the transition before it")
        << sequenceOf(videoTrack(transition("90", "110", "center") + nest("-1", "200", "0", inner)))
        << QStringList{"00:00:04:100 00:00:06:100|In"} << QStringList();
    // A missing body is a warning, not a failure: the rest of the file is still read.
    QTest::newRow("a sequence the file does not describe")
        << sequenceOf(videoTrack(a + nest("0", "100", "0", reference("Gone"))))
        << QStringList{"00:00:00:000 00:00:01:000|A"}
        << QStringList{"cut.xml, line 1: clip item 1 on video track 1 (\"Nest\") holds the sequence \"Gone\" by its id only, "
                       "and the file does not describe that sequence; its titles, if any, are not read"};
    const QByteArray threeLines = generator("In", "0", "50", parameter("str", "1&#13;2&#13;3"));
    // The warning adds the nested sequence's name so the title can be found; &#13; splits the text
    // into three lines.
    QTest::newRow("a nested title's warning names its sequence")
        << sequenceOf(videoTrack(nest("0", "100", "0", nestedSequence("N", "25", videoTrack(threeLines)))))
        << QStringList{"00:00:00:000 00:00:02:000|1|2"}
        << QStringList{"cut.xml, line 1: generator item 1 on video track 1 (\"In\") in the nested sequence \"N\" has 3 text "
                       "lines; only the first two are kept, and \"3\" is dropped"};

    // Every text generator.
    QTest::newRow("Crawl and Scrolling Text keep their text in s")
        << sequenceOf(videoTrack(generator("Crawl", "0", "25", parameter("s", "Crawling"))))
        << QStringList{"00:00:00:000 00:00:01:000|Crawling"} << QStringList();
    // Inputs are ordered by their number, not by their place in the document.
    QTest::newRow("a Motion template's inputs are lines in their order")
        << sequenceOf(videoTrack(
               generator("Lower Third", "0", "25", parameter("textInput_2", "Second") + parameter("textInput_1", "First"))))
        << QStringList{"00:00:00:000 00:00:01:000|First|Second"} << QStringList();
    // When str is present the template inputs are not read as further lines.
    QTest::newRow("str comes before a template's inputs")
        << sequenceOf(videoTrack(generator("Both", "0", "25", parameter("textInput_1", "Input") + parameter("str", "Text"))))
        << QStringList{"00:00:00:000 00:00:01:000|Text"} << QStringList();
    // With no text parameter the warning names the item by its position among generator items and
    // its effect's name.
    QTest::newRow("a generator without text is skipped by name")
        << sequenceOf(videoTrack(a + "<generatoritem><name>Card</name><start>25</start><end>50</end><effect><name>Slug</name>"
                                     "<effectid>Slug</effectid></effect></generatoritem>"))
        << QStringList{"00:00:00:000 00:00:01:000|A"}
        << QStringList{"cut.xml, line 1: generator item 2 on video track 1 (\"Card\"), a \"Slug\" generator, holds no text "
                       "and is skipped"};
    // &#13; is a carriage return; text that is only white space and line breaks counts as no text.
    QTest::newRow("an empty text parameter holds no text")
        << sequenceOf(videoTrack(a + generator("Text", "25", "50", parameter("str", " &#13; "))))
        << QStringList{"00:00:00:000 00:00:01:000|A"}
        << QStringList{"cut.xml, line 1: generator item 2 on video track 1 (\"Text\") holds no text and is skipped"};

    // Both clip items are counted, the one on the switched-off track too, in one warning with no
    // line.
    QTest::newRow("Premiere graphics beside titles are named as not read")
        << sequenceOf(videoTrack(a + premiereGraphic()) + videoTrack(premiereGraphic(), "FALSE") +
                      videoTrack("<generatoritem><name>Graphic</name><start>50</start><end>75</end><effect><name>Hi</name>"
                                 "<effectid>GraphicAndType</effectid></effect></generatoritem>"))
        << QStringList{"00:00:00:000 00:00:01:000|A"}
        << QStringList{"cut.xml: the text of its 2 Premiere graphics clips is not read"};

    // Lines are lines.
    QTest::newRow("carriage returns part lines")
        << sequenceOf(videoTrack(generator("T", "0", "25", parameter("str", "One&#13;Two"))))
        << QStringList{"00:00:00:000 00:00:01:000|One|Two"} << QStringList();
    // CR LF is one break, not a break and a blank line.
    QTest::newRow("CR LF and LF part lines too")
        << sequenceOf(videoTrack(generator("T", "0", "25", parameter("str", "One&#13;&#10;Two")) +
                                 generator("U", "25", "50", parameter("str", "Three&#10;Four"))))
        << QStringList{"00:00:00:000 00:00:01:000|One|Two", "00:00:01:000 00:00:02:000|Three|Four"} << QStringList();
    // Leading and trailing breaks and lines of only white space, the no-break space included, are
    // dropped; "Two " keeps its trailing space, so kept lines are not trimmed.
    QTest::newRow("trailing breaks and blank lines are dropped")
        << sequenceOf(videoTrack(generator("T", "0", "25", parameter("str", "&#13;One&#13;&#160; &#13;\t&#13;Two &#13;&#13;"))))
        << QStringList{"00:00:00:000 00:00:01:000|One|Two "} << QStringList();
    // The warning quotes every dropped line in order.
    QTest::newRow("lines after the second are dropped with a warning")
        << sequenceOf(videoTrack(generator("T", "0", "25", parameter("str", "One&#13;Two&#13;Three&#13;Four"))))
        << QStringList{"00:00:00:000 00:00:01:000|One|Two"}
        << QStringList{"cut.xml, line 1: generator item 1 on video track 1 (\"T\") has 4 text lines; only the first two are "
                       "kept, and \"Three\", \"Four\" are dropped"};

    // Styles: Final Cut Pro's 1 plain, 2 bold, 3 italic, 4 bold italic.
    QTest::newRow("italic") << sequenceOf(videoTrack(styled("3"))) << QStringList{"00:00:00:000 00:00:01:000|<i>A</i>"}
                            << QStringList();
    // Bold italic keeps only the italic.
    QTest::newRow("bold italic") << sequenceOf(videoTrack(styled("4"))) << QStringList{"00:00:00:000 00:00:01:000|<i>A</i>"}
                                 << QStringList();
    // Bold alone comes out plain.
    QTest::newRow("bold") << sequenceOf(videoTrack(styled("2"))) << QStringList{"00:00:00:000 00:00:01:000|A"} << QStringList();
    // Italic from a fontstyle given with a list of allowed values applies to every line of the
    // title.
    QTest::newRow("italic lines")
        << sequenceOf(videoTrack(generator(
               "T", "0", "25",
               parameter("str", "One&#13;Two") +
                   "<parameter><parameterid>fontstyle</parameterid><valuemin>1</valuemin><valuemax>4</valuemax><valuelist>"
                   "<valueentry><name>Italic</name><value>3</value></valueentry></valuelist><value>3</value></parameter>")))
        << QStringList{"00:00:00:000 00:00:01:000|<i>One</i>|<i>Two</i>"} << QStringList();

    // Overlaps and order.
    QTest::newRow("titles on two tracks that overlap")
        << sequenceOf(videoTrack(text("A", "0", "100") + text("C", "100", "125")) + videoTrack(text("B", "50", "75")))
        << QStringList{"00:00:00:000 00:00:04:000|A", "00:00:02:000 00:00:03:000|B", "00:00:04:000 00:00:05:000|C"}
        << QStringList{"cut.xml: the titles \"A\" (frames 0 to 100, 00:00:00:00 to 00:00:04:00 at 25 fps) and \"B\" "
                       "(frames 50 to 75, 00:00:02:00 to 00:00:03:00 at 25 fps) overlap in time and would be drawn on top "
                       "of each other"};
    // 60 frames at 29.97 are 60 × 1001 / 30000 = 2.002 s, half a tick, kept at the even 0; 90
    // frames are 3.003 s, 0.75 ticks, raised to 1. The warning counts frames in the titles' own
    // time code.
    QTest::newRow("overlap named at the titles' own NTSC rate")
        << sequenceOf(videoTrack(title("A", "0", "60").replace("25</timebase>", "30</timebase><ntsc>TRUE</ntsc>")) +
                      videoTrack(title("B", "30", "90").replace("25</timebase>", "30</timebase><ntsc>TRUE</ntsc>")))
        << QStringList{"00:00:00:000 00:00:02:000|A", "00:00:01:000 00:00:03:001|B"}
        << QStringList{"cut.xml: the titles \"A\" (frames 0 to 60, 00:00:00:00 to 00:00:02:00 at 29.97 fps) and \"B\" "
                       "(frames 30 to 90, 00:00:01:00 to 00:00:03:00 at 29.97 fps) overlap in time and would be drawn on "
                       "top of each other"};
    // Cues are sorted by start time, whatever the order of their tracks.
    QTest::newRow("cues in order of their start times")
        << sequenceOf(videoTrack(text("Later", "100", "125")) + videoTrack(text("Sooner", "0", "25")))
        << QStringList{"00:00:00:000 00:00:01:000|Sooner", "00:00:04:000 00:00:05:000|Later"} << QStringList();
    // replace() swaps the timebase 25 for 30, the only "25" in the title, so frames 30..60 are 1 s
    // to 2 s; the sequence's 25 is not used.
    QTest::newRow("a title's own rate holds before its sequence's")
        << sequenceOf(videoTrack(title("A", "30", "60").replace("25", "30")))
        << QStringList{"00:00:01:000 00:00:02:000|A"} << QStringList();

    // Times past a day of time code stay so.
    QTest::newRow("a title at frame 2,160,010")
        << sequenceOf(videoTrack(text("Late", "2160010", "2160060")))
        << QStringList{"24:00:00:100 24:00:02:100|Late"} << QStringList();

    // Whole numbers with a fraction of zeros, and values that no title uses.
    QTest::newRow("Hiero: a clip without titles with <in>0.0</in>")
        << sequenceOf(videoTrack("<clipitem id=\"c\"><name>Plate</name><in>0.0</in><out>48.0</out><start>0.0</start>"
                                 "<end>48.0</end></clipitem>" + text("A", "50.00", "75.0")))
        << QStringList{"00:00:02:000 00:00:03:000|A"} << QStringList();
    // A timebase written with a fraction of zeros reads as the whole number 25.
    QTest::newRow("a timebase of 25.00")
        << exportWith(track(title("A", "25", "50").replace("<timebase>25</timebase>", "<timebase>25.00</timebase>")))
        << QStringList{"00:00:01:000 00:00:02:000|A"} << QStringList();
    // Bad values where no title depends on them are never read: a plain clip's frames, a textless
    // generator's frames, an empty nested sequence's timebase 0 and in 0.5, and a transition
    // beside a title that has its own start.
    QTest::newRow("values that nothing uses are not read")
        << sequenceOf(videoTrack("<clipitem><in>12.5</in><start>x</start><end>-7</end></clipitem>" +
                                 generator("Slug", "1.5", "y", QByteArray()) + text("A", "0", "25")) +
                      videoTrack(nest("0", "50", "0.5", nestedSequence("Empty", "0", videoTrack(QByteArray())))) +
                      videoTrack(transition("a", "b", "center") + text("B", "50", "75")))
        << QStringList{"00:00:00:000 00:00:01:000|A", "00:00:02:000 00:00:03:000|B"}
        << QStringList{"cut.xml, line 1: generator item 1 on video track 1 (\"Slug\"), a \"Text\" generator, holds no text "
                       "and is skipped"};
}

void FinalCutProTest::readsTitles()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, cues);
    QFETCH(QStringList, warnings);
    // The name given here is the one the warnings start with.
    const core::Reading reading = fcp::parse(document, QStringLiteral("cut.xml"));
    QCOMPARE(shown(reading.cues), cues);
    QCOMPARE(reading.warnings, warnings);
}

// An italic two-line title is written as two Text lines of Font Italic="yes",
// and the document validates.
void FinalCutProTest::writesStyledLinesThatValidate()
{
    // &amp; reads as & and &#13; splits two lines; fontstyle 3 makes both italic.
    const QByteArray document = sequenceOf(
        videoTrack(generator("T", "0", "25", parameter("str", "One &amp; only&#13;Two") + parameter("fontstyle", "3"))));
    subtitle::Style style;
    style.color = QStringLiteral("FFFFFFFF");
    style.size = QStringLiteral("40");
    // position places the lower line and upperPosition the upper one, as the expected output
    // shows.
    style.position = QStringLiteral("9.0");
    style.upperPosition = QStringLiteral("14.5");
    const QByteArray written =
        subtitle::subtitleText(style, fcp::parse(document, QStringLiteral("cut.xml")).cues,
                               QStringLiteral("1f6c1a3e-4a8e-4a5e-9a0b-7d7e1c2b3a4d"));
    // Each line gets its own bold Font wrapper, the upper line first, and the & is escaped again
    // on writing.
    QVERIFY2(written.contains("      <Font Weight=\"bold\">\n"
                              "        <Text VAlign=\"bottom\" VPosition=\"14.5\">"
                              "<Font Italic=\"yes\">One &amp; only</Font></Text>\n"
                              "      </Font>\n"
                              "      <Font Weight=\"bold\">\n"
                              "        <Text VAlign=\"bottom\" VPosition=\"9.0\"><Font Italic=\"yes\">Two</Font></Text>\n"),
             written.constData());

    // The byte check above has already run by this point; only schema validation follows.
    REQUIRE_SCHEMAS();
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString file = temporary.filePath(QStringLiteral("subtitle.xml"));
    core::writeFile(file, written);
    // An empty problem string means the file passed the schema.
    QCOMPARE(support::schemaProblem(file, QStringLiteral("DCSubtitle.v1.mattsson.xsd")), QString());
}

void FinalCutProTest::failsWithNothingWritten_data()
{
    QTest::addColumn<QByteArray>("document");
    // The builders leave the file path as %1 so each message can be checked exactly.
    QTest::addColumn<QString>("message");  // %1 is the file

    const QByteArray rate = "<rate><timebase>25</timebase></rate>";
    // A document that is not well-formed fails with the line and column of the mismatch.
    QTest::newRow("not well-formed") << QByteArray("<xmeml>\n<sequence>\n</xmeml>\n")
                                     << "%1, line 3, column 9: Opening and ending tag mismatch: sequence line 2 and xmeml";
    QTest::newRow("no root element") << QByteArray("<?xml version=\"1.0\"?>\n")
                                     << "%1: the file holds no XML element";
    // Internal entity declarations are refused outright, used or not.
    QTest::newRow("entity declarations")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE xmeml [<!ENTITY t \"x\">]>\n<xmeml/>\n")
        << "%1, line 2: the document declares entities, which are not read";
    QTest::newRow("external entity is not loaded")
        << QByteArray("<!DOCTYPE xmeml SYSTEM \"http://example.invalid/xmeml.dtd\">\n<xmeml><sequence><media><video>"
                      "<track><generatoritem>" + rate + "<start>0</start><end>5</end>\n" +
                      textEffect("&ext;") + "</generatoritem></track></video></media></sequence></xmeml>")
        << "%1, line 3: the entity \"ext\" is not defined";
    // Unlike the unused values of the "values that nothing uses" row, an undefined entity fails
    // even where nothing reads the value.
    QTest::newRow("entity that is not defined, where nothing is read")
        << QByteArray("<!DOCTYPE xmeml SYSTEM \"xmeml.dtd\">\n<xmeml><sequence><media><video><track>\n"
                      "<clipitem><duration>&ext;</duration></clipitem></track></video></media></sequence></xmeml>")
        << "%1, line 3: the entity \"ext\" is not defined";
    // A generator without text is no title, so the export holds none.
    QTest::newRow("no text titles") << exportWith(track("<generatoritem><name>Slug</name>" + rate +
                                                        "<start>0</start><end>5</end></generatoritem>"))
                                    << "no text titles found in %1";
    QTest::newRow("only an empty text") << exportWith(track(title("A", "0", "5").replace(">A</value>", "> </value>")))
                                        << "no text titles found in %1";
    // Sequences are looked for only directly under the root.
    QTest::newRow("sequence not under the root")
        << "<xmeml><project><sequence><media><video>" + track(title("A", "0", "5")) +
               "</video></media></sequence></project></xmeml>"
        << "no text titles found in %1";
    // Without a <name> the item is named by its id; it is the second generator item on its track.
    QTest::newRow("text without start")
        << exportWith(track(title("A", "0", "5") + "<generatoritem id=\"Text 7\">" + rate + "<end>5</end>" +
                            textEffect("B") + "</generatoritem>"))
        << "%1, line 3: generator item 2 on video track 1 (id \"Text 7\") has a text but no <start> frame of its own";
    // The id is shown decoded once: &amp; and &#38; give &, and &lt;&#x26;amp;&gt; gives <&amp;>.
    QTest::newRow("an id with character references")
        << exportWith(track("<generatoritem id=\"Tom &amp; Jerry &#38; &lt;&#x26;amp;&gt;\">" + rate + "<end>5</end>" +
                            textEffect("B") + "</generatoritem>"))
        << "%1, line 3: generator item 1 on video track 1 (id \"Tom & Jerry & <&amp;>\") has a text but no <start> frame "
           "of its own";
    QTest::newRow("text without end")
        << exportWith(track(title("A", "0", "-1").replace("<end>-1</end>", "")))
        << "%1, line 3: generator item 1 on video track 1 (\"A\") has a text but no <end> frame of its own";
    // A rate may come from the item, its sequence or an earlier generator item; here none has one.
    QTest::newRow("no rate read yet")
        << exportWith(track(title("A", "0", "5").replace(rate, "")))
        << "%1, line 3: generator item 1 on video track 1 (\"A\") has no rate, and neither its sequence nor a generator "
           "item before it has one (expected a <rate> with a <timebase>)";
    // Of negative frames only -1 is allowed, and only beside a transition.
    QTest::newRow("negative start other than -1")
        << exportWith(track(title("A", "-2", "5")))
        << "%1, line 3: generator item 1 on video track 1 (\"A\") has the start frame -2 "
           "(expected a frame of 0 or more, or -1 next to a transition)";
    // The empty clip item between the transition and the title means no transition stands just
    // before it.
    QTest::newRow("-1 start after a clip")
        << exportWith(track(transition("0", "10", "center") + "<clipitem/>" + title("A", "-1", "50")))
        << "%1, line 3: generator item 1 on video track 1 (\"A\") has the start frame -1, which marks an edge inside "
           "a transition, but no transition item stands just before it on its track";
    // A transition on another track does not give the end.
    QTest::newRow("-1 end at the end of the track")
        << exportWith(track(title("A", "0", "-1")) + track(transition("0", "10", "center")))
        << "%1, line 3: generator item 1 on video track 1 (\"A\") has the end frame -1, which marks an edge inside "
           "a transition, but no transition item stands just after it on its track";
    QTest::newRow("-1 end before another title")
        << exportWith(track(title("A", "0", "-1") + title("B", "50", "60")))
        << "%1, line 3: generator item 1 on video track 1 (\"A\") has the end frame -1, which marks an edge inside "
           "a transition, but no transition item stands just after it on its track";
    // A fails on its -1 end and B on its end "5O"; the error names A, first in the document.
    QTest::newRow("of two titles that cannot be timed, the first is named")
        << sequenceOf(videoTrack(text("A", "0", "-1") + text("B", "0", "5O")))
        << "%1, line 1: generator item 1 on video track 1 (\"A\") has the end frame -1, which marks an edge inside "
           "a transition, but no transition item stands just after it on its track";
    // The allowed alignments are listed in the message.
    QTest::newRow("unknown alignment")
        << exportWith(track(transition("0", "10", "middle") + title("A", "-1", "50")))
        << "%1, line 3: the transition item before generator item 1 on video track 1 (\"A\") has the alignment "
           "\"middle\" (expected start, start-black, end, end-black or center)";
    // An "end" alignment needs the transition's end frame, which was removed.
    QTest::newRow("transition without the frame its alignment needs")
        << exportWith(track(title("A", "0", "-1") + transition("0", "10", "end").replace("<end>10</end>", "")))
        << "%1, line 3: the transition item after generator item 1 on video track 1 (\"A\") has no end frame of 0 or more";
    // "5O" ends with a letter O, not a zero.
    QTest::newRow("frame that is not a number") << exportWith(track(title("A", "0", "5O")))
                                                << "%1, line 3: the end \"5O\" is not a whole number of frames";
    QTest::newRow("frame with a fraction") << exportWith(track(title("A", "0.5", "5")))
                                           << "%1, line 3: the start \"0.5\" is not a whole number of frames";
    // Near ends at frame 8999999, 99:59:59:240, which is allowed; Far's end 9000025 is 360001 s,
    // 100:00:01.
    QTest::newRow("a title at 100 hours")
        << sequenceOf(videoTrack(text("Near", "8999975", "8999999") + text("Far", "8999999", "9000025")))
        << "%1, line 1: generator item 2 on video track 1 (\"Far\") ends at frame 9000025 (100:00:01:00 at 25 fps); "
           "no subtitle document holds a time of 100 hours or more";
    // A clip's in is read only where its sequence has titles to show; compare the in 0.5 of an
    // empty sequence that passes.
    QTest::newRow("a nested clip's in frame that is not a number, where it shows titles")
        << sequenceOf(videoTrack(
               nest("0", "50", "0", nestedSequence("N", "25", videoTrack(text("In", "0", "25")))).replace("<in>0</in>", "<in>l</in>")))
        << "%1, line 1: the in \"l\" is not a whole number of frames";
    // replace() changes only the timebase, the one "25" in the title.
    QTest::newRow("timebase 0") << exportWith(track(title("A", "0", "5").replace("25", "0")))
                                << "%1, line 3: the timebase \"0\" is not a positive whole number of frames per second";
    QTest::newRow("rate without timebase")
        << exportWith(track(title("A", "0", "5").replace(rate, "<rate><ntsc>TRUE</ntsc></rate>")))
        << "%1, line 3: the rate has no timebase";
    QTest::newRow("root other than xmeml")
        << QByteArray("<?xml version=\"1.0\"?>\n<fcpxml version=\"1.8\"><library/></fcpxml>\n")
        << "%1, line 2: not a Final Cut Pro XML export (its root element is <fcpxml>, expected <xmeml>)";
    // When nothing is found, the uncounted Premiere graphics are added to the reason.
    QTest::newRow("only Premiere graphics")
        << sequenceOf(videoTrack(premiereGraphic()))
        << "no text titles found in %1; the text of its 1 Premiere graphics clip is not read";
    // Likewise the switched-off titles are added to the reason.
    QTest::newRow("every title switched off")
        << sequenceOf(videoTrack(text("A", "0", "25") + text("B", "25", "50"), "FALSE"))
        << "no text titles found in %1; 2 titles that the editor switched off are left out";
    // The clip refers to S from inside S; the message names the sequence by the line it starts on.
    QTest::newRow("a sequence nested in itself")
        << "<xmeml version=\"5\">" +
               nestedSequence("S", "25", videoTrack(text("A", "0", "25") + nest("0", "50", "0", reference("S")))) + "</xmeml>"
        << "%1, line 1: clip item 1 on video track 1 (\"Nest\") holds the sequence that starts on line 1, which holds "
           "this clip: a sequence cannot be nested in itself";
    QTest::newRow("nested clip's -1 end without a transition")
        << sequenceOf(videoTrack(nest("0", "-1", "0", nestedSequence("N", "25", videoTrack(text("In", "0", "25")))) +
                                 text("A", "50", "75")))
        << "%1, line 1: clip item 1 on video track 1 (\"Nest\") has the end frame -1, which marks an edge inside a "
           "transition, but no transition item stands just after it on its track";
    // A clip holding a sequence must have an in frame of 0 or more.
    QTest::newRow("nested clip without in")
        << sequenceOf(videoTrack(
               nest("0", "50", "0", nestedSequence("N", "25", videoTrack(text("In", "0", "25")))).replace("<in>0</in>", "")))
        << "%1, line 1: clip item 1 on video track 1 (\"Nest\") holds a sequence but no <in> frame of 0 or more";
    // S65 holds the title; each of the 65 loop rounds wraps it in one more nest, out to S0.
    QByteArray deep = nestedSequence("S65", "25", videoTrack(text("A", "0", "25")));
    for (int level = 64; level >= 0; --level)
        deep = nestedSequence("S" + QByteArray::number(level), "25", videoTrack(nest("0", "25", "0", deep)));
    // 65 nests exceed the limit of 64 named in the message.
    QTest::newRow("sequences nested too deep") << "<xmeml>" + deep + "</xmeml>"
                                               << "%1, line 1: a sequence nested more than 64 levels deep";
    // 2^17 = 131072 showings, beyond the 10000 the message names, from a document only 17 levels
    // deep.
    QTest::newRow("nested sequences repeating a title 2^17 times")
        << doubledSequences(17)
        << "%1: its nested sequences repeat their titles more than 10000 times, far more than any film shows; "
           "the file is refused";
    // A <value> must hold only text; a child element fails the read.
    QTest::newRow("text holding elements") << exportWith(track(title("A", "0", "5").replace(">A</value>", "><b>A</b></value>")))
                                           << "%1, line 3: <value> holds the element <b> where text was expected";
}

void FinalCutProTest::failsWithNothingWritten()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, message);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString file = temporary.filePath(QStringLiteral("cut.xml"));
    const QString output = temporary.filePath(QStringLiteral("out"));
    QVERIFY(QDir(temporary.path()).mkdir(QStringLiteral("out")));
    // The export goes to disk because handler::main reads the job's file itself.
    core::writeFile(file, document);

    handler::Job job;
    job.file = file;
    job.type = handler::InputType::finalCutPro;
    job.output = output;
    core::Console console;
    try {
        // Runs the whole job, reading and writing, as the command line would.
        handler::main(job, console);
        QFAIL("no failure");
    } catch (const std::runtime_error& e) {
        // The file path replaces %1 so messages are compared in full.
        QCOMPARE(QString::fromUtf8(e.what()), message.arg(file));
    }
    // However the job failed, the output folder must still be empty.
    QVERIFY(QDir(output).isEmpty());
}

// A reel of 25 frames a second whose first clip shows frames 50..300 of a
// nested sequence from 0 on; a second clip shows its frames 100..200 again
// at 1000, referring to it by id.
void FinalCutProTest::readsNestedExport()
{
    const QString file = testData + QStringLiteral("nested.xml");
    // Nested titles and repeats by reference are read from a fixture rather than built inline.
    const core::Reading reading = fcp::parse(core::readFile(file), file);
    QCOMPARE(shown(reading.cues), (QStringList{
                                      "00:00:00:000 00:00:02:000|Crawling in",
                                      "00:00:02:000 00:00:06:000|<i>In the harbour,</i>|<i>at night</i>",
                                      "00:00:16:000 00:00:20:000|Ann Lind|Harbour master",
                                      "00:00:40:000 00:00:44:000|<i>In the harbour,</i>|<i>at night</i>",
                                  }));
    // The warning counts switched-off titles across all sequences of the file.
    QCOMPARE(reading.warnings, QStringList{file + QStringLiteral(": 2 titles that the editor switched off are left out")});
}

void FinalCutProTest::realExportTakesEdgesFromItsTransitions()
{
    // A real export from outside the project; REQUIRE_SHARED decides whether the test can go on
    // without it.
    const QString file = support::fixtures(QStringLiteral("fcp/havardgulldahl-xmeml_msub20000112-knut.xml"));
    REQUIRE_SHARED(file, QStringLiteral("the real Final Cut Pro export"));
    // Its one title starts and ends at -1, inside two centred transitions:
    // 1997..2007 and 2349..2359 at 25 frames a second. Its three lines are
    // parted by carriage returns.
    const core::Reading reading = fcp::parse(core::readFile(file), file);
    // The centres of 1997..2007 and 2349..2359 are frames 2002 and 2354: 80.08 s and 94.16 s,
    // printed with 20 and 40 ticks.
    QCOMPARE(shown(reading.cues), QStringList{"00:01:20:020 00:01:34:040|fra programmet|\"Gulost - meir enn gouda\""});
    // The third line is dropped with the warning, which gives the line of the item in the real
    // file.
    QCOMPARE(reading.warnings, QStringList{file + QStringLiteral(", line 3190: generator item 1 on video track 2 (\"Text\") "
                                                                 "has 3 text lines; only the first two are kept, and "
                                                                 "\"sendt i 1971\" is dropped")});
}

// QTEST_GUILESS_MAIN supplies main() with a non-GUI application, enough for tests that only read
// and write files.
QTEST_GUILESS_MAIN(FinalCutProTest)
#include "tst_finalCutPro.moc"
