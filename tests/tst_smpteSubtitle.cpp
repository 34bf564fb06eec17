/*
 * Tests the SMPTE subtitle path: tick times turned into SMPTE time codes and frames, the exact XML
 * written for one reel, the command-line tool's output checked with xmllint and asdcplib,
 * refusals, delivery warnings, and the limit on times a document can hold. The row data implies
 * 250 ticks per second. Each data-driven slot pairs a _data method that fills QTest columns with a
 * test method that fetches them. Helpers in the anonymous namespace run external programs, build a
 * two-cue table and read a reel's length back from a written document. Every test that writes
 * output uses its own temporary directory.
 */
#include "core/files.h"
#include "fcp/finalCutPro.h"
#include "dcp/smpteTracks.h"
#include "handler/handler.h"
#include "subtitle/deliveryChecks.h"
#include "subtitle/smpteDocument.h"
#include "subtitle/xmlWrite.h"

#include "support.h"

#include <QtTest>

namespace {

const QString fixtures = QStringLiteral(KESTRANE_FIXTURES);
const QString schema2010 = fixtures + QStringLiteral("/xsd/smpte/DCDMSubtitle-2010.xsd");
// The asdcplib runner takes the tool to start, asdcp-info or asdcp-test, as its first argument.
const QString asdcplib = fixtures + QStringLiteral("/../tools/asdcplib/run");
const QString testData = QStringLiteral(KESTRANE_TEST_DATA);

// Outcome of one external program; status stays -1 when the program crashed or hung.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Calls support::run with the program prepended to its arguments and folds a crash or hang into
// status -1, so callers need only compare status with an exit code.
Run run(const QString& program, const QStringList& arguments)
{
    const support::Run result = support::run(QStringList{program} + arguments);
    return {result.crashed || result.hung ? -1 : result.exitCode, result.out, result.err};
}

// The frame at which the document's last cue ends: the length of its reel.
qint64 lastFrame(const QByteArray& document)
{
    // Time codes are counted at TimeCodeRate; with no match the rate reads as 0 and only the frame
    // fields would count.
    const QRegularExpression rate(QStringLiteral("<TimeCodeRate>(\\d+)</TimeCodeRate>"));
    const qint64 perSecond = rate.match(QString::fromUtf8(document)).captured(1).toLongLong();
    const QRegularExpression timeOut(QStringLiteral("TimeOut=\"(\\d+):(\\d+):(\\d+):(\\d+)\""));
    qint64 last = 0;
    for (auto it = timeOut.globalMatch(QString::fromUtf8(document)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Each TimeOut hh:mm:ss:ff becomes a frame count, e.g. 00:00:07:13 at 25 is 7 × 25 + 13 =
        // 188; the largest wins, and with no TimeOut the result is 0.
        last = std::max(last, ((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 +
                               m.captured(3).toLongLong()) * perSecond + m.captured(4).toLongLong());
    }
    return last;
}

// Cue times are in ticks: 1250–1875 is 5 s to 7.5 s and 1890–2500 is 7.56 s to 10 s. The first cue
// has two lines, the second of which mixes plain and italic spans. The second cue holds an
// ampersand and quotes that the writer must escape.
core::SubtitleTable twoCues()
{
    using core::plainLine;
    core::Span italic;
    italic.text = QStringLiteral("more");
    italic.italic = true;
    core::Line styled = plainLine(QStringLiteral("strike you as "));
    // Appends the italic span, then the single span of another plain line, so the line reads
    // "strike you as more interesting?" with only "more" italic.
    styled << italic << plainLine(QStringLiteral(" interesting?")).first();
    return {{1250, 1875, {plainLine(QStringLiteral("Did one of the last stories")), styled}},
            {1890, 2500, {plainLine(QStringLiteral("That's true & \"fine\""))}}};
}

}  // namespace

// The private slots are QtTest's test functions; each _data slot fills rows, and the slot of the
// same name without _data runs once per row.
class SmpteSubtitleTest : public QObject {
    Q_OBJECT
private slots:
    void timeCodes_data();
    void timeCodes();
    void finalCutProFramesPassThrough_data();
    void finalCutProFramesPassThrough();
    void document();
    void endToEnd_data();
    void endToEnd();
    void refusals_data();
    void refusals();
    void deliveryWarnings_data();
    void deliveryWarnings();
    void timesPastWhatADocumentHolds_data();
    void timesPastWhatADocumentHolds();
    void reelPastWhatADocumentHolds();
};

void SmpteSubtitleTest::timeCodes_data()
{
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<qint64>("numerator");
    QTest::addColumn<qint64>("denominator");
    QTest::addColumn<QString>("code");
    // 250 ticks is exactly one second; 125 ticks is half a second, which at 24 fps is frame 12.
    QTest::newRow("24: whole second") << qint64(250) << qint64(24) << qint64(1) << "00:00:01:00";
    QTest::newRow("24: 125 ticks is frame 12") << qint64(125) << qint64(24) << qint64(1) << "00:00:00:12";
    // 1 tick at 24 fps is 0.096 frames, 5 ticks 0.48 and 6 ticks 0.576.
    QTest::newRow("24: just under half a frame") << qint64(5) << qint64(24) << qint64(1) << "00:00:00:00";
    QTest::newRow("24: just over half a frame") << qint64(6) << qint64(24) << qint64(1) << "00:00:00:01";
    // At 25 fps a frame is 10 ticks, so 1010 ticks is 101 frames: 4 s and 1 frame.
    QTest::newRow("25: 10 ticks a frame") << qint64(1010) << qint64(25) << qint64(1) << "00:00:04:01";
    // Exact halves round to even: 5 ticks is 0.5 frame and gives 0, while 15 ticks is 1.5 frames
    // and gives 2.
    QTest::newRow("25: half a frame, halves to even 0") << qint64(5) << qint64(25) << qint64(1) << "00:00:00:00";
    QTest::newRow("25: half a frame, halves to even 2") << qint64(15) << qint64(25) << qint64(1) << "00:00:00:02";
    // 15375 ticks is 61.5 s, which is 1845 frames at 30: 1 min, 1 s and frame 15.
    QTest::newRow("30") << qint64(250 * 61 + 125) << qint64(30) << qint64(1) << "00:01:01:15";
    // 899995 ticks is 3599.98 s, or 172799.04 frames, which rounds to 172799; at 48 per second
    // that is 3599 s and frame 47.
    QTest::newRow("48: last frame of an hour") << qint64(900000 - 5) << qint64(48) << qint64(1) << "00:59:59:47";
    // Frames come from the exact rate but are counted at the rounded rate. An hour is 86313.69
    // frames, rounded to 86314, which at 24 per second is 3596 s (59:56) and frame 10.
    QTest::newRow("24000/1001 counts at 24") << qint64(250 * 3600) << qint64(24000) << qint64(1001) << "00:59:56:10";
    QTest::newRow("30000/1001: a second is 30 frames") << qint64(250) << qint64(30000) << qint64(1001) << "00:00:01:00";
    // 60 s at 30000/1001 is 1798.2 frames; 1798 = 59 × 30 + 28.
    QTest::newRow("30000/1001 counts at 30") << qint64(250 * 60) << qint64(30000) << qint64(1001) << "00:00:59:28";
    // Hours don't wrap at 24: 25 h plus half a second is 25:00:00:12.
    QTest::newRow("24: past a day") << qint64(250 * 3600 * 25 + 125) << qint64(24) << qint64(1) << "25:00:00:12";
}

void SmpteSubtitleTest::timeCodes()
{
    QFETCH(qint64, ticks);
    QFETCH(qint64, numerator);
    QFETCH(qint64, denominator);
    QFETCH(QString, code);
    QCOMPARE(core::smpteTime(ticks, {numerator, denominator}), code);
}

void SmpteSubtitleTest::finalCutProFramesPassThrough_data()
{
    QTest::addColumn<int>("timebase");
    QTest::addColumn<bool>("ntsc");
    // Integer rates first with ntsc false, then three NTSC rows, which the test turns into
    // timebase × 1000 / 1001.
    for (const int timebase : {24, 25, 30, 48, 50, 60})
        QTest::addRow("%d", timebase) << timebase << false;
    for (const int timebase : {24, 30, 60})
        QTest::addRow("%d NTSC", timebase) << timebase << true;
}

// A Final Cut Pro frame, made into ticks, is the same frame again in an SMPTE
// document at the export's own rate.
void SmpteSubtitleTest::finalCutProFramesPassThrough()
{
    QFETCH(int, timebase);
    QFETCH(bool, ntsc);
    const core::EditRate rate = ntsc ? core::EditRate{timebase * 1000, 1001} : core::EditRate{timebase, 1};
    // Every frame below 2000 is checked, then every 997th up to three hours, so the round trip
    // through ticks is tested near zero and over a long span without visiting each frame.
    for (qint64 frame = 0; frame < 3 * 3600 * timebase; frame += frame < 2000 ? 1 : 997)
        QCOMPARE(core::smpteFrame(fcp::timeConvert(frame, timebase, ntsc), rate), frame);
}

void SmpteSubtitleTest::document()
{
    // Style values are strings. The expected output puts color and size on the outer Font,
    // position 9 as the Vposition of a cue's lowest line and upperPosition 14.5 on the line above
    // it.
    subtitle::Style style;
    style.title = QStringLiteral("Demo");
    style.color = QStringLiteral("FFFFFF00");
    style.size = QStringLiteral("42");
    style.position = QStringLiteral("9");
    style.upperPosition = QStringLiteral("14.5");
    subtitle::SmpteReel reel;
    reel.id = QStringLiteral("4b0e3c52-6f0a-4d7e-9a1c-2f5d8e7b9c10");
    reel.language = QStringLiteral("fr");
    reel.editRate = {25, 1};
    reel.issueDate = QDateTime(QDate(2026, 12, 14), QTime(10, 0), Qt::UTC);
    reel.fontId = QStringLiteral("9d3c1a7e-58b2-4f06-8e44-0c7b2a1f6d35");
    // At 25/1, 1875 ticks is 187.5 frames, rounded to even 188, which is 7 s 13 frames, hence
    // TimeOut 00:00:07:13. 1890 ticks is 189 frames, giving TimeIn 00:00:07:14.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<SubtitleReel xmlns=\"http://www.smpte-ra.org/schemas/428-7/2010/DCST\">\n"
        "  <Id>urn:uuid:4b0e3c52-6f0a-4d7e-9a1c-2f5d8e7b9c10</Id>\n"
        "  <ContentTitleText>Demo</ContentTitleText>\n"
        "  <IssueDate>2026-12-14T10:00:00</IssueDate>\n"
        "  <ReelNumber>1</ReelNumber>\n"
        "  <Language>fr</Language>\n"
        "  <EditRate>25 1</EditRate>\n"
        "  <TimeCodeRate>25</TimeCodeRate>\n"
        "  <StartTime>00:00:00:00</StartTime>\n"
        "  <LoadFont ID=\"theFontId\">urn:uuid:9d3c1a7e-58b2-4f06-8e44-0c7b2a1f6d35</LoadFont>\n"
        "  <SubtitleList>\n"
        "    <Font ID=\"theFontId\" Color=\"FFFFFF00\" Effect=\"border\" EffectColor=\"FF000000\" Italic=\"no\" "
        "Size=\"42\" Script=\"normal\" Underline=\"no\" Weight=\"normal\">\n"
        "      <Subtitle SpotNumber=\"1\" TimeIn=\"00:00:05:00\" TimeOut=\"00:00:07:13\" FadeUpTime=\"00:00:00:00\" "
        "FadeDownTime=\"00:00:00:00\">\n"
        "        <Font Weight=\"bold\">\n"
        "          <Text Valign=\"bottom\" Vposition=\"14.5\">Did one of the last stories</Text>\n"
        "        </Font>\n"
        "        <Font Weight=\"bold\">\n"
        "          <Text Valign=\"bottom\" Vposition=\"9\">strike you as <Font Italic=\"yes\">more</Font> "
        "interesting?</Text>\n"
        "        </Font>\n"
        "      </Subtitle>\n"
        "      <Subtitle SpotNumber=\"2\" TimeIn=\"00:00:07:14\" TimeOut=\"00:00:10:00\" FadeUpTime=\"00:00:00:00\" "
        "FadeDownTime=\"00:00:00:00\">\n"
        "        <Font Weight=\"bold\">\n"
        "          <Text Valign=\"bottom\" Vposition=\"9\">That's true &amp; &quot;fine&quot;</Text>\n"
        "        </Font>\n"
        "      </Subtitle>\n"
        "    </Font>\n"
        "  </SubtitleList>\n"
        "</SubtitleReel>\n";
    // Line by line, so that a difference shows where it is.
    const QList<QByteArray> written = subtitle::smpte(style, twoCues(), reel).split('\n');
    const QList<QByteArray> lines = expected.split('\n');
    // Lines are compared up to the shorter list and the sizes afterwards, so the first differing
    // line is reported before any missing or extra one.
    for (int i = 0; i < std::min(written.size(), lines.size()); ++i)
        QCOMPARE(written[i], lines[i]);
    QCOMPARE(written.size(), lines.size());
}

void SmpteSubtitleTest::endToEnd_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("editRate");
    // No --frame-rate option gives 24/1, as the editRate column expects.
    QTest::newRow("SRT at 24") << testData + QStringLiteral("/srt/sample.srt") << QStringList() << "24/1";
    QTest::newRow("SRT at 25") << testData + QStringLiteral("/srt/sample.srt") << QStringList{"--frame-rate", "25"}
                               << "25/1";
    QTest::newRow("Final Cut Pro at 24000/1001")
        << testData + QStringLiteral("/fcp/titles.xml") << QStringList{"--frame-rate", "24000/1001"} << "24000/1001";
}

// Through kestrane-cli: a folder with the document and its track file, which
// asdcplib reads back as our ids, rate and duration, with our XML and font.
void SmpteSubtitleTest::endToEnd()
{
    QFETCH(QString, input);
    QFETCH(QStringList, options);
    QFETCH(QString, editRate);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString font = testData + QStringLiteral("/dcp/inputs/Title.ttf");
    // The language is passed as the name French and is expected as the code fr in the document.
    const Run cli = run(QStringLiteral(KESTRANE_CLI), QStringList{"--standard", "smpte", "-f", font, "-l", "French",
                                                                  "-o", dir.path()} + options + QStringList{input});
    QVERIFY2(cli.status == 0, qPrintable(cli.err));
    // The tool writes one folder, whose name must equal the AssetUUID that asdcp-info reports for
    // the track file.
    const QStringList folders = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    const QDir folder(dir.filePath(folders.first()));
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name), (QStringList{"subtitle.mxf", "subtitle.xml"}));
    const QByteArray document = core::readFile(folder.filePath(QStringLiteral("subtitle.xml")));
    QVERIFY(document.contains("<Language>fr</Language>"));
    // The XML separates numerator and denominator with a space, e.g. "24000 1001", while
    // asdcp-info shows them with a slash.
    QVERIFY(document.contains("<EditRate>" + editRate.toUtf8().replace('/', ' ') + "</EditRate>"));

    REQUIRE_SCHEMAS();
    REQUIRE_SHARED(schema2010, QStringLiteral("the SMPTE subtitle schema, against which the document is validated"));
    const Run lint = run(QStringLiteral("xmllint"), {"--nonet", "--noout", "--schema", schema2010,
                                                     folder.filePath(QStringLiteral("subtitle.xml"))});
    QVERIFY2(lint.status == 0, qPrintable(lint.err));

    REQUIRE_SHARED(asdcplib, QStringLiteral("asdcplib's tools, which read the track file back"));
    const Run info = run(asdcplib, {"asdcp-info", "-v", "-i", "-d", folder.filePath(QStringLiteral("subtitle.mxf"))});
    QVERIFY2(info.status == 0, qPrintable(info.out + info.err));
    // ContainerDuration must equal the last TimeOut in frames, so the track file's length ends
    // with its last cue.
    for (const QString& shown : {QStringLiteral("essence type is Timed Text"),
                                 QStringLiteral("AssetUUID: ") + folders.first(),
                                 QStringLiteral("EditRate: ") + editRate,
                                 QStringLiteral("ContainerDuration: %1").arg(lastFrame(document))})
        QVERIFY2(info.out.contains(shown), qPrintable(shown + QStringLiteral(" not in:\n") + info.out));

    const QString extracted = dir.filePath(QStringLiteral("extracted"));
    QVERIFY(QDir().mkdir(extracted));
    const Run extract = run(asdcplib, {"asdcp-test", "-x", extracted + QStringLiteral("/x"),
                                       folder.filePath(QStringLiteral("subtitle.mxf"))});
    QVERIFY2(extract.status == 0, qPrintable(extract.out + extract.err));
    QByteArray xmlBack, fontBack;
    // asdcp-test writes the document and the font as separate files. The file starting with
    // "<?xml" is taken as the document and any other as the font, and both must match the written
    // XML and the given font byte for byte.
    for (const QFileInfo& file : QDir(extracted).entryInfoList(QDir::Files)) {
        const QByteArray bytes = core::readFile(file.filePath());
        (bytes.startsWith("<?xml") ? xmlBack : fontBack) = bytes;
    }
    QCOMPARE(xmlBack, document);
    QCOMPARE(fontBack, core::readFile(font));
}

void SmpteSubtitleTest::refusals_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    // Without -f the font requirement fails; the second row does give a font, so only the rate
    // 24.5 is refused.
    QTest::newRow("no font") << QStringList() << "an SMPTE subtitle needs a font";
    QTest::newRow("bad frame rate") << QStringList{"-f", testData + "/dcp/inputs/Title.ttf", "--frame-rate", "24.5"}
                                    << "the frame rate \"24.5\" is not a number of frames per second";
}

// Refused before anything is written.
void SmpteSubtitleTest::refusals()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Run cli = run(QStringLiteral(KESTRANE_CLI), QStringList{"--standard", "smpte", "-o", dir.path()} + options +
                                                          QStringList{testData + QStringLiteral("/srt/sample.srt")});
    // Exit status 1 with the message on stderr, and the output directory must still be empty.
    QCOMPARE(cli.status, 1);
    QVERIFY2(cli.err.contains(message), qPrintable(cli.err));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void SmpteSubtitleTest::deliveryWarnings_data()
{
    QTest::addColumn<QVector<qint64>>("times");  // in and out of each cue, in ticks
    QTest::addColumn<QString>("line");           // of the first cue
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("warnings");   // the start of each
    const QString ok = QStringLiteral("A line");
    // All rows run at 24 fps; 1000 ticks is exactly 4 s, and this row's cues last 500 and 400
    // ticks with a 100-tick gap.
    QTest::newRow("none") << QVector<qint64>{1000, 1500, 1600, 2000} << ok << "fr" << QStringList();
    // 980 ticks is 94.08 frames, rounded to 94, which is 3 s 22 frames and so before 4 s.
    QTest::newRow("first cue before 4 s") << QVector<qint64>{980, 1500} << ok << "fr"
                                          << QStringList{"the first cue starts at 00:00:03:22 at 24 fps, before 4 s"};
    // 999 ticks is 95.9 frames, rounded to 96, which is exactly 4 s, so the 4 s rule is judged in
    // frames rather than ticks.
    QTest::newRow("first cue in the frame of 4 s") << QVector<qint64>{999, 1500} << ok << "fr" << QStringList();
    // 15 frames at 24 fps are 156.25 ticks; 2 frames 20.8.
    QTest::newRow("short and close") << QVector<qint64>{1000, 1150, 1160, 1500} << ok << "fr"
                                     << QStringList{"1 of 2 cues last less than 15 frames (the first at 00:00:04:00 at 24 fps)",
                                                    "1 of 2 cues start less than 2 frames after the cue before "
                                                    "(the first at 00:00:04:15 at 24 fps)"};
    // 53 characters pass the 52-character limit, and the empty language adds a second warning;
    // warnings are expected in this order.
    QTest::newRow("53 characters, no language")
        << QVector<qint64>{1000, 1500} << QString(53, QLatin1Char('x')) << ""
        << QStringList{"1 of 1 cues have a line of more than 52 characters", "no language given"};
}

void SmpteSubtitleTest::deliveryWarnings()
{
    QFETCH(QVector<qint64>, times);
    QFETCH(QString, line);
    QFETCH(QString, language);
    QFETCH(QStringList, warnings);
    core::SubtitleTable cues;
    // Each pair in times makes one cue; only the first cue gets the row's line and all others get
    // "B".
    for (int i = 0; i < times.size(); i += 2)
        cues.append({times[i], times[i + 1], {core::plainLine(i == 0 ? line : QStringLiteral("B"))}});
    const QStringList given = subtitle::deliveryWarnings(cues, {24, 1}, language);
    QCOMPARE(given.size(), warnings.size());
    for (int i = 0; i < given.size(); ++i)
        QVERIFY2(given[i].startsWith(warnings[i]), qPrintable(given[i]));
}

// An SMPTE subtitle without a package holds its whole input, whose times its
// time codes must write: up to 29:59:59 and that second's last frame. What
// passes that is refused naming the line or title, in the input's own form.
void SmpteSubtitleTest::timesPastWhatADocumentHolds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<QString>("outcome");  // a TimeOut written, or the message of the refusal
    // An empty frame rate gives 24 fps, as the messages show. 29:59:59.900 is 0.9 × 24 = 21.6
    // frames, rounded to 22, which is still inside the limit.
    QTest::newRow("a day and more") << "t.srt" << QByteArray("1\n24:00:00,000 --> 29:59:59,900\nA\n") << ""
                                    << "TimeOut=\"29:59:59:22\"";
    QTest::newRow("30 hours") << "t.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n29:00:00,000 --> 30:00:00,000\nB\n")
                              << "" << "t.srt, line 5: the cue ends at 30:00:00,000; an SMPTE document holds times up "
                                       "to 29:59:59:23 at 24 fps";
    // 0.992 s × 24 is 23.81, which rounds to 24: the next second's first frame, 30:00:00:00, so
    // the cue is refused.
    QTest::newRow("the last 8 ms are the next second's frame at 24")
        << "t.srt" << QByteArray("1\n29:59:59,000 --> 29:59:59,992\nA\n") << ""
        << "t.srt, line 1: the cue ends at 29:59:59,992; an SMPTE document holds times up to 29:59:59:23 at 24 fps";
    // %1 and %2 become the start and end frames of one generator item at timebase 25.
    const QByteArray title = "<xmeml><sequence><rate><timebase>25</timebase></rate><media><video><track><generatoritem>"
                             "<name>A</name><start>%1</start><end>%2</end><effect><parameter><parameterid>str</parameterid>"
                             "<value>A</value></parameter></effect></generatoritem></track></video></media></sequence></xmeml>";
    // 2160010 = 24 × 3600 × 25 + 10, written as 24:00:00:10 with no drift from the trip through
    // ticks.
    QTest::newRow("Final Cut Pro frames pass a day unchanged")
        << "t.xml" << QByteArray(title).replace("%1", "2160010").replace("%2", "2160060") << "25" << "TimeIn=\"24:00:00:10\"";
    // 2700000 frames is exactly 30 h at 25, one frame past the last one allowed.
    QTest::newRow("a Final Cut Pro title at 30 hours")
        << "t.xml" << QByteArray(title).replace("%1", "2699990").replace("%2", "2700000") << "25"
        << "t.xml, line 1: generator item 1 on video track 1 (\"A\") ends at frame 2700000 (30:00:00:00 at 25 fps); an "
           "SMPTE document holds times up to 29:59:59:24 at 25 fps";
}

void SmpteSubtitleTest::timesPastWhatADocumentHolds()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, input);
    QFETCH(QString, frameRate);
    QFETCH(QString, outcome);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    handler::Job job;
    job.file = dir.filePath(name);
    // The input type comes from the name's extension, .xml for Final Cut Pro and anything else for
    // SRT.
    job.type = name.endsWith(QLatin1String(".xml")) ? handler::InputType::finalCutPro : handler::InputType::srt;
    job.output = dir.filePath(QStringLiteral("out"));
    job.font = testData + QStringLiteral("/dcp/inputs/Title.ttf");
    job.language = QStringLiteral("fr");
    job.standard = handler::Standard::smpte;
    job.frameRate = frameRate;
    QVERIFY(support::writeBytes(job.file, input) && QDir().mkdir(job.output));
    // Drops progress and warnings, so only the error that errorOf captures decides each row.
    struct : core::Reporter {
        void progress(const QString&) override {}
        void warning(const QString&) override {}
    } quiet;
    QString id;
    const QString error = support::errorOf([&] { id = handler::main(job, quiet); });
    if (outcome.startsWith(QLatin1String("Time"))) {
        QCOMPARE(error, QString());
        // id names the folder under the output that holds subtitle.xml.
        QVERIFY(core::readFile(QDir(job.output).filePath(id + QStringLiteral("/subtitle.xml"))).contains(outcome.toUtf8()));
    } else {
        // The message begins with the input's full path, so the expected text is joined to the
        // temporary directory; after a refusal the output must hold nothing.
        QCOMPARE(error, QDir(dir.path()).filePath(outcome));
        QCOMPARE(support::entries(job.output), QStringList());
    }
}

// A package's reel longer than that gets its cues cut there, where they may pass it.
void SmpteSubtitleTest::reelPastWhatADocumentHolds()
{
    // Cue B runs from one tick before 30 h to exactly 30 h; at 24 fps its end is frame 720000,
    // 30:00:00:00.
    const core::SubtitleTable cues{{250, 500, {core::plainLine(QStringLiteral("A"))}},
                                        {30 * 3600 * 250 - 1, 30 * 3600 * 250, {core::plainLine(QStringLiteral("B"))}}};
    // Building reel 2 must fail with a message naming the reel and the cue's text.
    QCOMPARE(support::errorOf([&] { dcp::buildTrackFile(subtitle::Style(), cues, {24, 1}, "fr", "font", 2, 3000000); }),
             QStringLiteral("reel 2: the cue \"B\" reaches 30:00:00:00 at 24 fps; an SMPTE document holds times up to "
                            "29:59:59:23 at 24 fps"));
}

// Runs every private slot without creating a GUI application.
QTEST_GUILESS_MAIN(SmpteSubtitleTest)
#include "tst_smpteSubtitle.moc"
