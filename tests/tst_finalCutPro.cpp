#include "finalCutPro.h"
#include "support.h"

class FinalCutProTest : public QObject {
    Q_OBJECT
private slots:
    void timeConvert_data();
    void timeConvert();
    void timeConvertRefuses_data();
    void timeConvertRefuses();
    void parsesTitlesInDocumentOrder();
    void takesEdgesFromTransitions_data();
    void takesEdgesFromTransitions();
    void failsWithNothingWritten_data();
    void failsWithNothingWritten();
    void realExportTakesEdgesFromItsTransitions();
};

namespace {

const QString testData = QStringLiteral(KESTRANE_TEST_DATA "/fcp/");

// An export holding `tracks` (one or more <track> elements) as its video.
QByteArray exportWith(const QByteArray& tracks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"5\"><sequence><media><video>" +
           tracks + "</video></media></sequence></xmeml>\n";
}

QByteArray textEffect(const QByteArray& text)
{
    return "<effect><parameter><parameterid>str</parameterid><value>" + text + "</value></parameter></effect>";
}

// A text title at 25 frames a second.
QByteArray title(const QByteArray& name, const QByteArray& start, const QByteArray& end)
{
    return "<generatoritem id=\"" + name + " id\"><name>" + name + "</name><rate><timebase>25</timebase></rate><start>" +
           start + "</start><end>" + end + "</end>" + textEffect(name) + "</generatoritem>";
}

QByteArray transition(const QByteArray& start, const QByteArray& end, const QByteArray& alignment)
{
    return "<transitionitem><rate><timebase>25</timebase></rate><start>" + start + "</start><end>" + end +
           "</end><alignment>" + alignment + "</alignment></transitionitem>";
}

QByteArray track(const QByteArray& items)
{
    return "<track>" + items + "<enabled>TRUE</enabled></track>";
}

// Each cue as "TimeIn TimeOut|line|line".
QStringList shown(const xmlWrite::SubtitleTable& cues)
{
    QStringList rows;
    for (const xmlWrite::Cue& cue : cues)
        rows << QStringList{cue.TimeIn + QLatin1Char(' ') + cue.TimeOut, cue.lines.join(QLatin1Char('|'))}.join(QLatin1Char('|'));
    return rows;
}

}  // namespace

void FinalCutProTest::timeConvert_data()
{
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<int>("timebase");
    QTest::addColumn<bool>("ntsc");
    QTest::addColumn<QString>("time");
    QTest::newRow("zero") << qint64(0) << 25 << false << "00:00:00:000";
    QTest::newRow("25: frame 37") << qint64(37) << 25 << false << "00:00:01:120";
    QTest::newRow("25: one hour") << qint64(90000) << 25 << false << "01:00:00:000";
    QTest::newRow("24: frame 36 is a second and a half") << qint64(36) << 24 << false << "00:00:01:125";
    QTest::newRow("24: 62.5 ticks round to the even 62") << qint64(6) << 24 << false << "00:00:00:062";
    QTest::newRow("24: 187.5 ticks round to the even 188") << qint64(18) << 24 << false << "00:00:00:188";
    QTest::newRow("30: frame 59 stays below 250 ticks") << qint64(59) << 30 << false << "00:00:01:242";
    QTest::newRow("30: frame 29") << qint64(29) << 30 << false << "00:00:00:242";
    QTest::newRow("1000: 249.75 ticks carry into the next second") << qint64(59999) << 1000 << false << "00:01:00:000";
    QTest::newRow("23.976: frame 24") << qint64(24) << 24 << true << "00:00:01:000";
    QTest::newRow("23.976: an hour of frames runs 3.6 s longer") << qint64(86400) << 24 << true << "01:00:03:150";
    QTest::newRow("29.97: a minute of frames") << qint64(1800) << 30 << true << "00:01:00:015";
    QTest::newRow("29.97: an hour of frames") << qint64(108000) << 30 << true << "01:00:03:150";
    QTest::newRow("-1 at 24 counts back from midnight") << qint64(-1) << 24 << false << "23:59:59:240";
    QTest::newRow("-37 at 25") << qint64(-37) << 25 << false << "23:59:58:130";
    QTest::newRow("24 hours wrap round") << qint64(2160000) << 25 << false << "00:00:00:000";
    QTest::newRow("beyond 24 hours") << qint64(2160037) << 25 << false << "00:00:01:120";
    QTest::newRow("last tick of the day") << qint64(2159999) << 25 << false << "23:59:59:240";
}

void FinalCutProTest::timeConvert()
{
    QFETCH(qint64, frames);
    QFETCH(int, timebase);
    QFETCH(bool, ntsc);
    QFETCH(QString, time);
    QCOMPARE(finalCutPro::timeConvert(frames, timebase, ntsc), time);
}

void FinalCutProTest::timeConvertRefuses_data()
{
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<int>("timebase");
    QTest::addColumn<QString>("message");
    QTest::newRow("timebase 0") << qint64(1) << 0 << "the timebase 0 is not a positive number of frames per second";
    QTest::newRow("negative timebase") << qint64(1) << -25 << "the timebase -25 is not a positive number of frames per second";
    QTest::newRow("too many frames") << qint64(1000000000001) << 25 << "the frame count 1000000000001 is out of range";
}

void FinalCutProTest::timeConvertRefuses()
{
    QFETCH(qint64, frames);
    QFETCH(int, timebase);
    QFETCH(QString, message);
    try {
        finalCutPro::timeConvert(frames, timebase);
        QFAIL("no failure");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

void FinalCutProTest::parsesTitlesInDocumentOrder()
{
    const QString file = testData + QStringLiteral("titles.xml");
    const xmlWrite::SubtitleTable cues = finalCutPro::parse(xmlWrite::readFile(file), file);
    QCOMPARE(shown(cues), (QStringList{
                              "00:00:01:120 00:00:03:240|Good evening & welcome",
                              "00:00:10:021 00:00:12:125|Two \"quoted\" words",
                              "00:01:00:015 00:01:03:016|At 29.97 frames a second",
                              "00:01:06:167 00:01:10:033|Fading in, fading out",
                              "00:01:13:083 00:01:15:242|One title,\ntwo lines",
                          }));
}

void FinalCutProTest::takesEdgesFromTransitions_data()
{
    QTest::addColumn<QByteArray>("tracks");
    QTest::addColumn<QStringList>("cues");
    const QByteArray fadeIn = title("In", "-1", "200");
    QTest::newRow("start, alignment start") << track(transition("100", "111", "start") + fadeIn)
                                            << QStringList{"00:00:04:000 00:00:08:000|In"};
    QTest::newRow("start, alignment start-black") << track(transition("100", "111", "start-black") + fadeIn)
                                                  << QStringList{"00:00:04:000 00:00:08:000|In"};
    QTest::newRow("start, alignment end") << track(transition("100", "111", "end") + fadeIn)
                                          << QStringList{"00:00:04:110 00:00:08:000|In"};
    QTest::newRow("start, alignment end-black") << track(transition("100", "111", "end-black") + fadeIn)
                                                << QStringList{"00:00:04:110 00:00:08:000|In"};
    QTest::newRow("start, alignment center rounds down") << track(transition("100", "111", "center") + fadeIn)
                                                         << QStringList{"00:00:04:050 00:00:08:000|In"};
    QTest::newRow("end, alignment center") << track(title("Out", "0", "-1") + transition("200", "210", "center"))
                                           << QStringList{"00:00:00:000 00:00:08:050|Out"};
    QTest::newRow("end, alignment end") << track(title("Out", "0", "-1") + transition("200", "210", "end"))
                                        << QStringList{"00:00:00:000 00:00:08:100|Out"};
    QTest::newRow("one transition ends a title and starts the next")
        << track(title("A", "0", "-1") + transition("300", "310", "center") + title("B", "-1", "400"))
        << QStringList{"00:00:00:000 00:00:12:050|A", "00:00:12:050 00:00:16:000|B"};
    QTest::newRow("a title waiting for its end keeps its place")
        << track(title("A", "0", "-1") + transition("300", "310", "start")) + track(title("B", "25", "50"))
        << QStringList{"00:00:00:000 00:00:12:000|A", "00:00:01:000 00:00:02:000|B"};
}

void FinalCutProTest::takesEdgesFromTransitions()
{
    QFETCH(QByteArray, tracks);
    QFETCH(QStringList, cues);
    QCOMPARE(shown(finalCutPro::parse(exportWith(tracks), QStringLiteral("cut.xml"))), cues);
}

void FinalCutProTest::failsWithNothingWritten_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("message");  // %1 is the file

    const QByteArray rate = "<rate><timebase>25</timebase></rate>";
    QTest::newRow("not well-formed") << QByteArray("<xmeml>\n<sequence>\n</xmeml>\n")
                                     << "%1, line 3, column 9: Opening and ending tag mismatch.";
    QTest::newRow("no root element") << QByteArray("<?xml version=\"1.0\"?>\n")
                                     << "%1, line 2, column 1: Premature end of document.";
    QTest::newRow("entity declarations")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE xmeml [<!ENTITY t \"x\">]>\n<xmeml/>\n")
        << "%1, line 2: the document declares entities, which are not read";
    QTest::newRow("external entity is not loaded")
        << QByteArray("<!DOCTYPE xmeml SYSTEM \"http://example.invalid/xmeml.dtd\">\n<xmeml><sequence><media><video>"
                      "<track><generatoritem>" + rate + "<start>0</start><end>5</end>\n" +
                      textEffect("&ext;") + "</generatoritem></track></video></media></sequence></xmeml>")
        << "%1, line 3: the entity \"ext\" is not defined";
    QTest::newRow("no text titles") << exportWith(track("<generatoritem><name>Slug</name>" + rate +
                                                        "<start>0</start><end>5</end></generatoritem>"))
                                    << "no text titles found in %1";
    QTest::newRow("only an empty text") << exportWith(track(title("A", "0", "5").replace(">A</value>", "> </value>")))
                                        << "no text titles found in %1";
    QTest::newRow("sequence not under the root")
        << "<xmeml><project><sequence><media><video>" + track(title("A", "0", "5")) +
               "</video></media></sequence></project></xmeml>"
        << "no text titles found in %1";
    QTest::newRow("text without start")
        << exportWith(track(title("A", "0", "5") + "<generatoritem id=\"Text 7\">" + rate + "<end>5</end>" +
                            textEffect("B") + "</generatoritem>"))
        << "%1, line 3: generator item 2 on video track 1 (id \"Text 7\") has a text but no <start> frame of its own";
    QTest::newRow("text without end")
        << exportWith(track(title("A", "0", "-1").replace("<end>-1</end>", "")))
        << "%1, line 3: generator item 1 on video track 1 (\"A\") has a text but no <end> frame of its own";
    QTest::newRow("no rate read yet")
        << exportWith(track(title("A", "0", "5").replace(rate, "")))
        << "%1, line 3: generator item 1 on video track 1 (\"A\") has no rate, and no generator item before it has one "
           "(expected a <rate> with a <timebase>)";
    QTest::newRow("negative start other than -1")
        << exportWith(track(title("A", "-2", "5")))
        << "%1, line 3: generator item 1 on video track 1 (\"A\") has the start frame -2 "
           "(expected a frame of 0 or more, or -1 next to a transition)";
    QTest::newRow("-1 start after a clip")
        << exportWith(track(transition("0", "10", "center") + "<clipitem/>" + title("A", "-1", "50")))
        << "%1, line 3: generator item 1 on video track 1 (\"A\") has the start frame -1, which marks an edge inside "
           "a transition, but no transition item stands just before it on its track";
    QTest::newRow("-1 end at the end of the track")
        << exportWith(track(title("A", "0", "-1")) + track(transition("0", "10", "center")))
        << "%1, line 3: generator item 1 on video track 1 (\"A\") has the end frame -1, which marks an edge inside "
           "a transition, but no transition item stands just after it on its track";
    QTest::newRow("-1 end before another title")
        << exportWith(track(title("A", "0", "-1") + title("B", "50", "60")))
        << "%1, line 3: generator item 1 on video track 1 (\"A\") has the end frame -1, which marks an edge inside "
           "a transition, but no transition item stands just after it on its track";
    QTest::newRow("unknown alignment")
        << exportWith(track(transition("0", "10", "middle") + title("A", "-1", "50")))
        << "%1, line 3: the transition item before generator item 1 on video track 1 (\"A\") has the alignment "
           "\"middle\" (expected start, start-black, end, end-black or center)";
    QTest::newRow("transition without the frame its alignment needs")
        << exportWith(track(title("A", "0", "-1") + transition("0", "10", "end").replace("<end>10</end>", "")))
        << "%1, line 3: the transition item after generator item 1 on video track 1 (\"A\") has no end frame of 0 or more";
    QTest::newRow("frame that is not a number") << exportWith(track(title("A", "0", "5O")))
                                                << "%1, line 3: the end \"5O\" is not a whole number of frames";
    QTest::newRow("timebase 0") << exportWith(track(title("A", "0", "5").replace("25", "0")))
                                << "%1, line 3: the timebase \"0\" is not a positive whole number of frames per second";
    QTest::newRow("rate without timebase")
        << exportWith(track(title("A", "0", "5").replace(rate, "<rate><ntsc>TRUE</ntsc></rate>")))
        << "%1, line 3: the rate has no timebase";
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
    xmlWrite::writeFile(file, document);

    xmlWrite::Job job{QStringLiteral("xml"), QStringLiteral("sub"), file, output, {}, {}, {}, {},
                      QStringLiteral("FFFFFFFF"), QStringLiteral("40"), QStringLiteral("9.0"), QStringLiteral("5.5"), {}};
    try {
        finalCutPro::finalCut(job);
        QFAIL("no failure");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message.arg(file));
    }
    QVERIFY(QDir(output).isEmpty());
}

void FinalCutProTest::realExportTakesEdgesFromItsTransitions()
{
    const QString file = support::fixtures(QStringLiteral("fcp/havardgulldahl-xmeml_msub20000112-knut.xml"));
    REQUIRE_SHARED(file, QStringLiteral("the real Final Cut Pro export"));
    // Its one title starts and ends at -1, inside two centred transitions:
    // 1997..2007 and 2349..2359 at 25 frames a second.
    QCOMPARE(shown(finalCutPro::parse(xmlWrite::readFile(file), file)),
             QStringList{"00:01:20:020 00:01:34:040|fra programmet\r\"Gulost - meir enn gouda\"\rsendt i 1971"});
}

QTEST_GUILESS_MAIN(FinalCutProTest)
#include "tst_finalCutPro.moc"
