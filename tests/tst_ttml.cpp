#include "core/time.h"
#include "ttml/timeExpression.h"
#include "ttml/ttml.h"

#include "support.h"

#include <QtTest>

namespace {

// A cue as "TimeIn|TimeOut|line1/line2", spans with a style as
// "<flags>text</>" (i, b, u, #colour), and "|HAlign VAlign" when it is not
// centred at the bottom.
QString describe(const core::Cue& cue)
{
    static const char* const across[] = {"left", "center", "right"};
    static const char* const up[] = {"top", "center", "bottom"};
    QStringList lines;
    for (const core::Line& line : cue.lines) {
        QString text;
        for (const core::Span& span : line) {
            if (span.plain()) {
                text += span.text;
                continue;
            }
            const QString flags = QString(span.italic ? "i" : "") + (span.bold ? "b" : "") + (span.underlined ? "u" : "") +
                                  (span.color.isEmpty() ? QString() : QLatin1Char('#') + span.color);
            text += QLatin1Char('<') + flags + QLatin1Char('>') + span.text + QStringLiteral("</>");
        }
        lines << text;
    }
    QString text = core::interopTime(cue.TimeIn) + QLatin1Char('|') + core::interopTime(cue.TimeOut) + QLatin1Char('|') +
                   lines.join(QLatin1Char('/'));
    if (cue.hAlign != core::HAlign::center || cue.vAlign != core::VAlign::bottom)
        text += QStringLiteral("|%1 %2").arg(QLatin1String(across[int(cue.hAlign)]), QLatin1String(up[int(cue.vAlign)]));
    return text;
}

QString describe(const core::SubtitleTable& cues)
{
    QStringList texts;
    for (const core::Cue& cue : cues)
        texts << describe(cue);
    return texts.join(QLatin1Char(';'));
}

// A TTML document with these attributes on its root, this head and body.
QByteArray document(const QByteArray& body, const QByteArray& head = {}, const QByteArray& root = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\"\n"
           "    xmlns:ttp=\"http://www.w3.org/ns/ttml#parameter\" " +
           root + ">\n<head>" + head + "</head>\n<body>" + body + "</body>\n</tt>\n";
}

}  // namespace

class TestTtml : public QObject {
    Q_OBJECT

private slots:
    void timeExpression_data();
    void timeExpression();
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void realFiles_data();
    void realFiles();
    void convertsWithTheCli();
};

void TestTtml::timeExpression_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("parameters");  // name=value, as on the root
    QTest::addColumn<qint64>("nanoseconds");      // -1: refused

    const qint64 s = ttml::nanosecondsPerSecond;
    QTest::newRow("clock") << "01:02:03" << QStringList() << 3723 * s;
    QTest::newRow("clock, fraction") << "01:02:03.2350" << QStringList() << 3723235 * s / 1000;
    QTest::newRow("clock, hours past 99") << "100:00:00.1" << QStringList() << 360000100 * s / 1000;
    QTest::newRow("clock, frames at 30 by default") << "00:00:01:15" << QStringList() << 1500 * s / 1000;
    QTest::newRow("clock, frames at 24000/1001") << "01:02:03:20" << QStringList{"frameRate=24", "frameRateMultiplier=1000 1001"}
                                                 << 3723 * s + 834166667;
    QTest::newRow("clock, sub-frames") << "00:00:00:01.1" << QStringList{"frameRate=25", "subFrameRate=2"} << 60 * s / 1000;
    QTest::newRow("offset h") << "1.2h" << QStringList() << 4320 * s;
    QTest::newRow("offset m") << "1.2m" << QStringList() << 72 * s;
    QTest::newRow("offset s, space around") << " 2.5s " << QStringList() << 2500 * s / 1000;
    QTest::newRow("offset ms") << "40ms" << QStringList() << 40 * s / 1000;
    QTest::newRow("offset f, multiplier") << "24f" << QStringList{"frameRate=24", "frameRateMultiplier=1000 1001"} << 1001 * s / 1000;
    QTest::newRow("offset t") << "120t" << QStringList{"tickRate=60"} << 2 * s;
    QTest::newRow("offset t, rate from frames") << "50t" << QStringList{"frameRate=25", "subFrameRate=2"} << s;
    QTest::newRow("offset t, 1 a second by default") << "3t" << QStringList() << 3 * s;
    QTest::newRow("offset t, 10 MHz") << "10000000t" << QStringList{"tickRate=10000000"} << s;
    QTest::newRow("no unit") << "12" << QStringList() << qint64(-1);
    QTest::newRow("unknown unit") << "12d" << QStringList() << qint64(-1);
    QTest::newRow("one-digit hours") << "1:02:03" << QStringList() << qint64(-1);
    QTest::newRow("minutes past 59") << "00:60:00" << QStringList() << qint64(-1);
    QTest::newRow("negative") << "-1s" << QStringList() << qint64(-1);
    QTest::newRow("empty") << "" << QStringList() << qint64(-1);
    QTest::newRow("huge") << "99999999999999999999999h" << QStringList() << qint64(-1);
    QTest::newRow("a million hours") << "1000000h" << QStringList() << qint64(-1);
    QTest::newRow("huge ticks") << "999999999999999999t" << QStringList{"tickRate=1"} << qint64(-1);
}

void TestTtml::timeExpression()
{
    QFETCH(QString, expression);
    QFETCH(QStringList, parameters);
    QFETCH(qint64, nanoseconds);
    ttml::TimeParameters timeParameters;
    for (const QString& parameter : parameters) {
        const QStringList parts = parameter.split(QLatin1Char('='));
        QCOMPARE(timeParameters.set(parts[0].toStdString(), parts[1].toStdString()), QString());
    }
    QString why;
    const std::string text = expression.toStdString();
    const std::optional<qint64> time = ttml::nanoseconds(text, timeParameters, why);
    QCOMPARE(time.value_or(-1), nanoseconds);
    QCOMPARE(why.isEmpty(), time.has_value());
}

void TestTtml::reads_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("cues");  // times in ticks of 4 ms
    QTest::addColumn<QStringList>("warnings");  // the start of each

    const QByteArray styles = "<styling><style xml:id=\"i\" tts:fontStyle=\"italic\"/>"
                              "<style xml:id=\"y\" style=\"i\" tts:color=\"yellow\"/></styling>";
    QTest::newRow("times count from the parent's begin")
        << document("<div begin=\"10s\"><p begin=\"1s\" end=\"2s\">a</p><p begin=\"00:00:03.5\" dur=\"500ms\">b</p></div>")
        << "00:00:11:000|00:00:12:000|a;00:00:13:125|00:00:14:000|b" << QStringList();
    QTest::newRow("end and dur: the sooner; the parent's end clips")
        << document("<div end=\"5s\"><p begin=\"1s\" end=\"3s\" dur=\"1s\">a</p><p begin=\"4s\" end=\"9s\">b</p></div>")
        << "00:00:01:000|00:00:02:000|a;00:00:04:000|00:00:05:000|b" << QStringList();
    QTest::newRow("a sequence counts from the end of the one before")
        << document("<div timeContainer=\"seq\"><p dur=\"1s\">a</p><div><p begin=\"1s\" end=\"2s\">b</p></div>"
                    "<p dur=\"1s\">c</p></div>")
        << "00:00:00:000|00:00:01:000|a;00:00:02:000|00:00:03:000|b;00:00:03:000|00:00:04:000|c" << QStringList();
    QTest::newRow("spans timed apart make a cue for each change")
        << document("<p begin=\"1s\" end=\"4s\">a <span begin=\"1s\">b</span> <span end=\"2s\">c</span></p>")
        << "00:00:01:000|00:00:02:000|a c;00:00:02:000|00:00:03:000|a b c;00:00:03:000|00:00:04:000|a b"
        << QStringList();
    QTest::newRow("white space collapses; br breaks lines")
        << document("<p end=\"1s\">\n  one\t two <br/>  three  </p>") << "00:00:00:000|00:00:01:000|one two/three"
        << QStringList();
    QTest::newRow("xml:space preserve keeps spaces, line feeds break")
        << document("<p end=\"1s\" xml:space=\"preserve\">a  b\nc</p>") << "00:00:00:000|00:00:01:000|a  b/c" << QStringList();
    QTest::newRow("more than two lines")
        << document("<p end=\"1s\">a<br/>b<br/>c</p>") << "00:00:00:000|00:00:01:000|a/b"
        << QStringList{"in.ttml, line 5: the paragraph has more than two lines; only the first two are kept"};
    QTest::newRow("styles: referenced, chained, inline, on spans")
        << document("<p end=\"1s\" style=\"y\">a<span tts:fontStyle=\"normal\" tts:fontWeight=\"bold\">b</span>"
                    "<span tts:textDecoration=\"underline\" tts:color=\"#FF000080\">c</span>"
                    "<span tts:color=\"rgba(0,255,0,255)\">d</span><span tts:color=\"white\">e</span></p>",
                    styles)
        << "00:00:00:000|00:00:01:000|<i#FFFFFF00>a</><b#FFFFFF00>b</><iu#80FF0000>c</><i#FF00FF00>d</><i>e</>"
        << QStringList();
    QTest::newRow("region: origin, extent and display alignment")
        << document("<p region=\"top\" end=\"1s\">a</p><p region=\"middle\" end=\"1s\">b</p>"
                    "<p region=\"low\" end=\"1s\" tts:textAlign=\"start\">c</p><p region=\"px\" end=\"1s\">d</p>",
                    "<layout><region xml:id=\"top\" tts:origin=\"10% 5%\" tts:extent=\"80% 20%\"/>"
                    "<region xml:id=\"middle\" tts:displayAlign=\"center\"/>"
                    "<region xml:id=\"low\" tts:origin=\"10% 10%\" tts:extent=\"80% 80%\" tts:displayAlign=\"after\"/>"
                    "<region xml:id=\"px\" tts:origin=\"0px 900px\" tts:extent=\"1920px 180px\"/></layout>",
                    "tts:extent=\"1920px 1080px\"")
        << "00:00:00:000|00:00:01:000|a|center top;00:00:00:000|00:00:01:000|b|center center;"
           "00:00:00:000|00:00:01:000|c|left bottom;00:00:00:000|00:00:01:000|d"
        << QStringList{"in.ttml: cues overlap"};
    QTest::newRow("a region's own styles and text alignment")
        << document("<div region=\"r\"><p end=\"1s\">a</p></div>",
                    "<layout><region xml:id=\"r\" tts:origin=\"0% 80%\" tts:textAlign=\"right\">"
                    "<style tts:color=\"red\"/></region></layout>")
        << "00:00:00:000|00:00:01:000|<#FFFF0000>a</>|right bottom" << QStringList();
    QTest::newRow("DFXP namespaces, frames and ticks")
        << QByteArray("<tt xmlns=\"http://www.w3.org/2006/10/ttaf1\" xmlns:tts=\"http://www.w3.org/2006/10/ttaf1#style\""
                      " xmlns:ttp=\"http://www.w3.org/2006/10/ttaf1#parameter\" ttp:frameRate=\"25\" ttp:tickRate=\"10\">"
                      "<body><p begin=\"00:00:01:05\" end=\"25t\" tts:fontWeight=\"bold\">a</p></body></tt>")
        << "00:00:01:050|00:00:02:125|<b>a</>" << QStringList();
    QTest::newRow("left out, with a warning")
        << document("<div>stray<p end=\"1s\" style=\"none\" region=\"nowhere\" tts:color=\"mauve\" "
                    "tts:textDecoration=\"lineThrough\">a<set tts:color=\"red\"/><metadata>m</metadata></p>"
                    "<p begin=\"2s\">b</p><p begin=\"3s\" end=\"3.001s\">c</p></div>")
        << "00:00:00:000|00:00:01:000|a"
        << QStringList{"in.ttml, line 5: text outside a paragraph is not shown",
                       "in.ttml, line 5: the style \"none\" is not defined",
                       "in.ttml, line 5: the value \"mauve\" of tts:color is not recognised",
                       "in.ttml, line 5: line-through and overline cannot be shown",
                       "in.ttml, line 5: the region \"nowhere\" is not defined",
                       "in.ttml, line 5: animations (<set>) are not read",
                       "in.ttml, line 5: the paragraph has no end time and is skipped",
                       "in.ttml, line 5: the paragraph shows for less than 4 ms and is skipped"};
    QTest::newRow("cues in order of their start")
        << document("<p begin=\"5s\" end=\"6s\">b</p><p begin=\"1s\" end=\"2s\">a</p>")
        << "00:00:01:000|00:00:02:000|a;00:00:05:000|00:00:06:000|b" << QStringList();
}

void TestTtml::reads()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, cues);
    QFETCH(QStringList, warnings);
    const core::Reading reading = ttml::parse(document, QStringLiteral("in.ttml"));
    QCOMPARE(describe(reading.cues), cues);
    QCOMPARE(reading.warnings.size(), warnings.size());
    for (int i = 0; i < warnings.size(); ++i)
        QVERIFY2(reading.warnings[i].startsWith(warnings[i]), qPrintable(reading.warnings[i]));
}

void TestTtml::refuses_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("error");

    QTest::newRow("another root") << QByteArray("<xmeml/>") << "in.ttml, line 1: the root element is <xmeml>, not TTML's <tt>";
    QTest::newRow("a time that is none")
        << document("<p begin=\"1x\">a</p>") << "in.ttml, line 5: cannot read the time \"1x\" of begin: expected a clock time";
    QTest::newRow("a frame rate that is none")
        << document("", "", "ttp:frameRate=\"0\"") << "in.ttml, line 3: cannot read the ttp:frameRate \"0\"";
    QTest::newRow("a style that refers to itself")
        << document("<p end=\"1s\" style=\"a\">a</p>",
                    "<styling><style xml:id=\"a\" style=\"b\"/><style xml:id=\"b\" style=\"a\"/></styling>")
        << "in.ttml, line 4: the style \"a\" refers to itself";
    QTest::newRow("a cue at 100 hours")
        << document("<div begin=\"99h\">\n<p begin=\"59m\" dur=\"1m\">a</p></div>")
        << "in.ttml, line 6: the cue ends at 100:00:00.000; ";
    QTest::newRow("no cue") << document("<p>untimed</p>") << "no subtitles found in in.ttml";
    QTest::newRow("not well-formed") << document("<p end=\"1s\">a</span>") << "in.ttml, line 5, column ";
    QTest::newRow("a control character") << document("<p end=\"1s\">a&#x1B;</p>") << "in.ttml, line 5, column ";
}

void TestTtml::refuses()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, error);
    const QString message = support::errorOf([&] { ttml::parse(document, QStringLiteral("in.ttml")); });
    QVERIFY2(message.startsWith(error), qPrintable(message));
}

// Files of the IMSC test suite (tests/data/README).
void TestTtml::realFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cues");  // or the error, after "error: "
    QTest::addColumn<int>("warnings");

    QTest::newRow("br in p") << "br-in-p-001.ttml" << "00:00:00:000|00:00:10:000|Two-/line Subtitle." << 0;
    QTest::newRow("sequences") << "MediaSeqTiming003.ttml"
                               << "00:00:25:000|00:00:30:000|This text must appear at 25 seconds/and be remain visible "
                                  "to 30 seconds.;00:00:35:000|00:00:40:000|This text must appear at 35 seconds/and "
                                  "be remain visible to 40 seconds."
                               << 0;
    QTest::newRow("overline") << "TextDecoration011.ttml"
                              << "00:00:00:000|00:00:10:000|The first row contains an overline,/but the second row does not."
                              << 1;
    QTest::newRow("untimed") << "Style002.ttml" << "error: no subtitles found in" << 0;
    QTest::newRow("time expressions past 100 hours")
        << "TimeExpressions001.ttml" << "error: TimeExpressions001.ttml, line 19: the cue ends at 105:21:29.604; " << 0;
}

void TestTtml::realFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, cues);
    QFETCH(int, warnings);
    const QString path = support::testData(QStringLiteral("ttml/") + file);
    if (cues.startsWith(QLatin1String("error: "))) {
        const QString message = support::errorOf([&] { ttml::main(path); });
        QVERIFY2(message.contains(cues.mid(7)), qPrintable(message));
        return;
    }
    const core::Reading reading = ttml::main(path);
    QCOMPARE(describe(reading.cues), cues);
    QCOMPARE(reading.warnings.size(), warnings);
}

void TestTtml::convertsWithTheCli()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const support::Run run = support::runCli({QStringLiteral("-o"), folder.path(), support::testData(QStringLiteral("ttml/br-in-p-001.ttml"))});
    QVERIFY2(run.exitCode == 0, qPrintable(support::merged(run)));
    QVERIFY2(run.out.contains(QLatin1String("Entering TTML Mode...")), qPrintable(run.out));
    const QStringList made = support::entries(folder.path());
    QCOMPARE(made.size(), 1);
    const QByteArray text = support::readBytes(folder.path() + QLatin1Char('/') + made[0] + QStringLiteral("/subtitle.xml"));
    QVERIFY(text.contains("Two-</Text>"));
    QVERIFY(text.contains("line Subtitle.</Text>"));
}

QTEST_GUILESS_MAIN(TestTtml)
#include "tst_ttml.moc"
