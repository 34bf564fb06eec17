// Cinema subtitles in: Interop and SMPTE documents and track files read into
// cues with their own looks, written out in the other standard, several
// reels as one timeline, and the font they load taken for the job's.
#include "support.h"

#include "cinema/cinema.h"
#include "cinema/document.h"
#include "cinema/times.h"
#include "handler/cinemaInput.h"
#include "handler/handler.h"
#include "mxf/trackFile.h"
#include "subtitle/smpteDocument.h"
#include "subtitle/xmlWrite.h"

#include <QtTest>

namespace {

class Recorder : public core::Reporter {
public:
    void progress(const QString& line) override { progressLines << line; }
    void warning(const QString& line) override { warnings << line; }
    QStringList progressLines;
    QStringList warnings;
};

// Every cue as one line of text: times, fades, each line's spans and look.
QStringList described(const core::SubtitleTable& cues)
{
    QStringList lines;
    for (const core::Cue& cue : cues) {
        QString text = QStringLiteral("%1-%2").arg(cue.TimeIn).arg(cue.TimeOut);
        if (cue.look)
            text += QStringLiteral(" fade %1/%2").arg(cue.look->fadeUp).arg(cue.look->fadeDown);
        for (int i = 0; i < cue.lines.size(); ++i) {
            text += QStringLiteral(" |");
            for (const core::Span& span : cue.lines[i])
                text += QStringLiteral(" [%1%2%3%4%5]")
                            .arg(span.text, span.italic ? QStringLiteral(" i") : QString(),
                                 span.bold ? QStringLiteral(" b") : QString(),
                                 span.underlined ? QStringLiteral(" u") : QString(),
                                 span.color.isEmpty() ? QString() : QStringLiteral(" ") + span.color);
            if (cue.look && i < cue.look->lines.size()) {
                const core::LineLook& l = cue.look->lines[i];
                text += QStringList{l.vAlign, l.vPosition, l.hAlign, l.hPosition, l.direction, l.size, l.color,
                                    l.effect, l.effectColor, l.script}
                            .join(QLatin1Char(','));
            }
        }
        lines << text;
    }
    return lines;
}

const QByteArray interopDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<DCSubtitle Version="1.0">
  <SubtitleID>cab5c268-222b-41d2-88ae-6d6999441b17</SubtitleID>
  <MovieTitle>Film</MovieTitle>
  <ReelNumber>1</ReelNumber>
  <Language>fr</Language>
  <LoadFont Id="f" URI="face.ttf"/>
  <Font Id="f" Color="FFFFFFFF" Effect="border" EffectColor="FF000000" Italic="no" Size="39" Script="normal" Underlined="no" Weight="normal">
    <Subtitle SpotNumber="1" TimeIn="00:00:05:125" TimeOut="00:00:07:000" FadeUpTime="21" FadeDownTime="0">
      <Text VAlign="bottom" VPosition="15.0">Upright <Font Italic="yes" Color="FFFFFF00">leaning</Font> upright</Text>
    </Subtitle>
    <Font Italic="yes" Size="42">
      <Subtitle SpotNumber="2" TimeIn="00:00:08:000" TimeOut="00:00:10:000" FadeUpTime="0" FadeDownTime="0">
        <Text VAlign="top" VPosition="10" HAlign="left" HPosition="5">First</Text>
        <Font Italic="no" Weight="bold"><Text VAlign="top" VPosition="16" Direction="ltr">Second</Text></Font>
      </Subtitle>
    </Font>
  </Font>
</DCSubtitle>
)";

const QByteArray smpteDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<SubtitleReel xmlns="http://www.smpte-ra.org/schemas/428-7/2010/DCST">
  <Id>urn:uuid:f36836bf-7075-4beb-866a-39e42b76c5b0</Id>
  <ContentTitleText>Film</ContentTitleText>
  <ReelNumber>1</ReelNumber>
  <EditRate>25 1</EditRate>
  <TimeCodeRate>25</TimeCodeRate>
  <StartTime>00:00:00:00</StartTime>
  <LoadFont ID="f">urn:uuid:053e6746-00a2-4626-b92c-77b26498f46c</LoadFont>
  <SubtitleList>
    <Font ID="f" Color="FFFFFFFF" Size="42" Underline="no">
      <Subtitle SpotNumber="1" TimeIn="00:00:01:12" TimeOut="00:00:02:00" FadeUpTime="00:00:00:05" FadeDownTime="00:00:00:00">
        <Text Valign="bottom" Vposition="8" Hposition="-29"><Font Underline="yes">Under</Font> line</Text>
      </Subtitle>
    </Font>
  </SubtitleList>
</SubtitleReel>
)";

// Texts as an editor lays them out: indentation, a Space, a comment, CDATA,
// references, an empty Font, a line of white space only.
const QByteArray writtenTexts = R"(<?xml version="1.0" encoding="UTF-8"?>
<DCSubtitle Version="1.0"><Font Color="FFFFFFFF" Size="40">
<Subtitle SpotNumber="1" TimeIn="00:00:01:000" TimeOut="00:00:02:000">
  <Text VAlign="bottom" VPosition="10">
    My jacket was <Space Size="6em"/>Idi<!-- a note --> Amin&apos;s <Font Italic="yes"> </Font><![CDATA[<coat>]]>
  </Text>
  <Text VAlign="bottom" VPosition="16"><Font Italic="yes">one</Font> <Font Weight="bold">two</Font>&#160;</Text>
  <Text VAlign="bottom" VPosition="22">
  </Text>
</Subtitle>
</Font></DCSubtitle>
)";

// An Interop document of `cues` subtitles far longer than one piece of the
// parser's input, one of them a single text of 200,000 characters.
QByteArray longDocument(int cues)
{
    QByteArray document = "<DCSubtitle Version=\"1.0\"><Font Color=\"FFFFFFFF\" Size=\"40\">\n";
    for (int i = 0; i < cues; ++i) {
        const QByteArray in = core::interopTime(250 + 125 * i).toLatin1();
        const QByteArray out = core::interopTime(250 + 125 * i + 100).toLatin1();
        const QByteArray text = i == cues / 2 ? QByteArray(200000, 'w') : "cue " + QByteArray::number(i) + " é";
        document += "<Subtitle SpotNumber=\"" + QByteArray::number(i + 1) + "\" TimeIn=\"" + in + "\" TimeOut=\"" + out +
                    "\">\n  <Text VPosition=\"10\">" + text + " <Font Italic=\"yes\">and more</Font></Text>\n</Subtitle>\n";
    }
    return document + "</Font></DCSubtitle>\n";
}

// An SMPTE document whose EditRate and StartTime are given as `rate` and `start`.
QByteArray smpteAt(const QString& rate, const QString& timeCodeRate, const QString& start, const QString& timeIn)
{
    QByteArray document = smpteDocument;
    document.replace("<EditRate>25 1</EditRate>", "<EditRate>" + rate.toUtf8() + "</EditRate>");
    document.replace("<TimeCodeRate>25</TimeCodeRate>", "<TimeCodeRate>" + timeCodeRate.toUtf8() + "</TimeCodeRate>");
    document.replace("<StartTime>00:00:00:00</StartTime>", "<StartTime>" + start.toUtf8() + "</StartTime>");
    document.replace("TimeIn=\"00:00:01:12\"", "TimeIn=\"" + timeIn.toUtf8() + "\"");
    document.replace("TimeOut=\"00:00:02:00\"", "TimeOut=\"02:00:02:00\"");
    return document;
}

subtitle::Style jobStyle()
{
    return {QStringLiteral("Film"), QStringLiteral("fr"), QStringLiteral("face.ttf"), QStringLiteral("FFFFFFFF"),
            QStringLiteral("40"), QStringLiteral("9.0"), QStringLiteral("14.5")};
}

subtitle::SmpteReel smpteReel(const core::EditRate& rate)
{
    return {QStringLiteral("0b8cc6e9-0000-4000-8000-000000000001"), 1, QStringLiteral("fr"), rate,
            QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC), QStringLiteral("053e6746-00a2-4626-b92c-77b26498f46c")};
}

const QByteArray fakeFont = QByteArray("\0\1\0\0", 4) + QByteArray(60, 'f');

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    if (!support::writeBytes(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A track file of `cues` at `rate`, `frames` long, carrying the fake font.
QByteArray trackFile(const core::SubtitleTable& cues, const core::EditRate& rate, qint64 frames)
{
    const subtitle::SmpteReel reel = smpteReel(rate);
    return mxf::timedText(subtitle::smpte(jobStyle(), cues, reel), {{QUuid(reel.fontId), fakeFont}}, rate, frames,
                          QUuid(QStringLiteral("315de731-0000-4000-8000-000000000002")));
}

}  // namespace

class TestCinemaInput : public QObject {
    Q_OBJECT

private slots:
    void readsDocuments_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Interop: Font nesting, spans, places, fades")
            << interopDocument
            << QStringList{QStringLiteral("1375-1750 fade 21/0 | [Upright ] [leaning i FFFFFF00] [ upright]bottom,15.0,,,,39,"
                                          "FFFFFFFF,border,FF000000,normal"),
                           QStringLiteral("2000-2500 fade 0/0 | [First i]top,10,left,5,,42,FFFFFFFF,border,FF000000,"
                                          "normal | [Second b]top,16,,,ltr,42,FFFFFFFF,border,FF000000,normal")};
        QByteArray milliseconds = interopDocument;
        milliseconds.replace("TimeIn=\"00:00:05:125\"", "TimeIn=\"00:00:05.52\"");
        QTest::newRow("Interop: milliseconds") << milliseconds
                                               << QStringList{QStringLiteral("1380-1750 fade 21/0 | [Upright ] [leaning i "
                                                                             "FFFFFF00] [ upright]bottom,15.0,,,,39,FFFFFFFF,"
                                                                             "border,FF000000,normal"),
                                                              QStringLiteral("2000-2500 fade 0/0 | [First i]top,10,left,5,,42,"
                                                                             "FFFFFFFF,border,FF000000,normal | [Second b]top,"
                                                                             "16,,,ltr,42,FFFFFFFF,border,FF000000,normal")};
        QTest::newRow("Interop: texts as written")
            << writtenTexts
            << QStringList{QStringLiteral("250-500 fade 0/0 | [My jacket was  Idi Amin's <coat>]bottom,10,,,,40,FFFFFFFF,,, | "
                                          "[one i] [ ] [two b] [") +
                           QChar(0xA0) + QStringLiteral("]bottom,16,,,,40,FFFFFFFF,,,")};
        QTest::newRow("SMPTE: frames at 25, Underline")
            << smpteDocument
            << QStringList{QStringLiteral("370-500 fade 50/0 | [Under u] [ line]bottom,8,,-29,,42,FFFFFFFF,,,")};
        // 24000/1001 counts 24 frames a second of time code: frame 86400 plays at 3603.6 s.
        QTest::newRow("SMPTE: 24000/1001 from a StartTime")
            << smpteAt(QStringLiteral("24000 1001"), QStringLiteral("24"), QStringLiteral("01:00:00:00"),
                       QStringLiteral("02:00:00:00"))
            << QStringList{QStringLiteral("900900-901400 fade 52/0 | [Under u] [ line]bottom,8,,-29,,42,FFFFFFFF,,,")};
    }

    void readsDocuments()
    {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, expected);
        const cinema::Document read = cinema::readDocument(document, QStringLiteral("in.xml"));
        QCOMPARE(described(read.reading.cues), expected);
    }

    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("message");
        QByteArray image = interopDocument;
        image.replace("<Text VAlign=\"top\" VPosition=\"10\" HAlign=\"left\" HPosition=\"5\">First</Text>",
                      "<Image VAlign=\"top\" VPosition=\"10\">first.png</Image>");
        QTest::newRow("image subtitle") << image
                                        << QStringLiteral("in.xml, subtitle 2 (SpotNumber 2): it is an image subtitle (Image)");
        QByteArray tick250 = interopDocument;
        tick250.replace("00:00:07:000", "00:00:07:250");
        QTest::newRow("tick 250") << tick250 << QStringLiteral("in.xml, subtitle 1 (SpotNumber 1): TimeOut \"00:00:07:250\" is not a time");
        QByteArray backwards = interopDocument;
        backwards.replace("00:00:07:000", "00:00:05:000");
        QTest::newRow("ends before it starts") << backwards << QStringLiteral("not after it starts");
        QTest::newRow("frame past the rate") << smpteAt(QStringLiteral("25 1"), QStringLiteral("25"), QStringLiteral("00:00:00:00"),
                                                        QStringLiteral("00:00:01:25"))
                                             << QStringLiteral("TimeIn \"00:00:01:25\" is not a time (HH:MM:SS:EE at 25");
        QTest::newRow("before the StartTime") << smpteAt(QStringLiteral("25 1"), QStringLiteral("25"), QStringLiteral("00:01:00:00"),
                                                         QStringLiteral("00:00:01:00"))
                                              << QStringLiteral("from the StartTime");
        QTest::newRow("another root") << QByteArray("<xmeml version=\"5\"/>") << QStringLiteral("the root element \"xmeml\"");
        QTest::newRow("SubtitleReel outside the namespace")
            << QByteArray("<SubtitleReel/>") << QStringLiteral("neither an Interop DCSubtitle nor an SMPTE SubtitleReel");
        QTest::newRow("entities") << QByteArray("<!DOCTYPE d [<!ENTITY a \"aaaa\">]><DCSubtitle>&a;</DCSubtitle>")
                                  << QStringLiteral("declares entities");
        QTest::newRow("not well-formed") << QByteArray("<DCSubtitle>\n<Font>\n</DCSubtitle>")
                                         << QStringLiteral("in.xml, line 3, column ");
        QTest::newRow("no root element") << QByteArray("<?xml version=\"1.0\"?>\n<!-- nothing -->\n")
                                         << QStringLiteral("in.xml: the file holds no XML element");
        // The times before it would have been read at another rate.
        QByteArray lateRate = smpteDocument;
        lateRate.replace("  <EditRate>25 1</EditRate>\n", "");
        lateRate.replace("</SubtitleList>\n", "</SubtitleList>\n<EditRate>25 1</EditRate>\n");
        QTest::newRow("EditRate after the SubtitleList")
            << lateRate << QStringLiteral("in.xml, line 16: the EditRate comes after the SubtitleList");
    }

    void refusesWhatItCannotRead()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, message);
        const QString error = support::errorOf([&] { cinema::readDocument(document, QStringLiteral("in.xml")); });
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // A document of many pieces, one text longer than a piece, read from
    // memory and from its file alike.
    void readsLongDocuments()
    {
        const int count = 3000;
        const QByteArray document = longDocument(count);
        QVERIFY(document.size() > 4 * 65536);
        const core::Reading read = cinema::readDocument(document, QStringLiteral("in.xml")).reading;
        QCOMPARE(read.cues.size(), count);
        for (int i = 0; i < count; i += 7) {
            const QString text = i == count / 2 ? QString(200000, QLatin1Char('w')) : QStringLiteral("cue %1 é").arg(i);
            QCOMPARE(described({read.cues[i]}).first(),
                     QStringLiteral("%1-%2 fade 0/0 | [%3 ] [and more i],10,,,,40,FFFFFFFF,,,")
                         .arg(250 + 125 * i)
                         .arg(250 + 125 * i + 100)
                         .arg(text));
        }
        QCOMPARE(read.latest.what, QStringLiteral("in.xml, subtitle 3000 (SpotNumber 3000): the cue ends at 00:25:00:225"));
        QTemporaryDir dir;
        const QString path = write(dir, QStringLiteral("long.xml"), document);
        const cinema::Document fromFile = cinema::readDocumentFile(path);
        QCOMPARE(described(fromFile.reading.cues), described(read.cues));
        QCOMPARE(fromFile.reading.latest.what, QString(read.latest.what).replace(QStringLiteral("in.xml"), path));
    }

    // The time forms, in ticks of 4 ms; -1 for a text that is none.
    void readsTimes_data()
    {
        QTest::addColumn<QString>("form");  // interop, fade, or smpte at 25 frames a second
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ticks");
        const auto row = [](const char* name, const char* form, const char* text, qint64 ticks) {
            QTest::newRow(name) << QString::fromLatin1(form) << QString::fromUtf8(text) << ticks;
        };
        row("last tick", "interop", "00:00:01:249", 499);
        row("tick 250", "interop", "00:00:01:250", -1);
        row("short fields and spaces", "interop", " 1:00:01:5\t", 900255);
        row("milliseconds", "interop", "00:00:01.52", 380);
        row("hours of three digits", "interop", "100:00:01:000", -1);
        row("minute 60", "interop", "00:60:01:000", -1);
        row("four digits of ticks", "interop", "00:00:01:0000", -1);
        row("no last field", "interop", "00:00:01:", -1);
        row("digits other than ASCII", "interop", "００:00:01:000", -1);
        row("fade in ticks", "fade", " 999999999 ", 999999999);
        row("fade of ten digits", "fade", "1234567890", -1);
        row("fade as a time", "fade", "00:00:00:020", 20);
        row("frame 24 at 25", "smpte", "00:00:01:24", 490);
        row("frame 25 at 25", "smpte", "00:00:01:25", -1);
        row("SMPTE milliseconds", "smpte", "00:00:01.500", 375);
    }

    void readsTimes()
    {
        QFETCH(QString, form);
        QFETCH(QString, text);
        QFETCH(qint64, ticks);
        const std::optional<qint64> read = form == QLatin1String("interop") ? cinema::interopTime(text)
                                           : form == QLatin1String("fade")  ? cinema::interopFade(text)
                                                                            : cinema::smpteTime(text, {25, {25, 1}});
        QCOMPARE(read.value_or(-1), ticks);
    }

    // Interop -> SMPTE -> Interop keeps every cue, style, place and fade: the
    // times are on frames at 24 fps, as an SMPTE document counts them.
    void roundTripsThroughTheOtherStandard()
    {
        const core::SubtitleTable original = cinema::readDocument(interopDocument, QStringLiteral("in.xml")).reading.cues;
        const QByteArray smpte = subtitle::smpte(jobStyle(), original, smpteReel({24, 1}));
        const core::SubtitleTable viaSmpte = cinema::readDocument(smpte, QStringLiteral("smpte.xml")).reading.cues;
        QCOMPARE(described(viaSmpte), described(original));
        const QByteArray interop = subtitle::subtitleText(jobStyle(), viaSmpte, QStringLiteral("id"), 1);
        const core::SubtitleTable back = cinema::readDocument(interop, QStringLiteral("interop.xml")).reading.cues;
        QCOMPARE(described(back), described(original));
        QCOMPARE(subtitle::subtitleText(jobStyle(), back, QStringLiteral("id"), 1), interop);
    }

    // A track file we wrote gives back its cues, its font and its length;
    // reels follow each other by their lengths.
    void readsTrackFilesAndReels()
    {
        QTemporaryDir dir;
        const core::SubtitleTable cues = cinema::readDocument(interopDocument, QStringLiteral("in.xml")).reading.cues;
        const QString mxf = write(dir, QStringLiteral("reel1.MXF"), trackFile(cues, {24, 1}, 24 * 20));
        const QString xml = write(dir, QStringLiteral("reel2.xml"), interopDocument);
        const core::Reading one = handler::readCinema({mxf});
        QCOMPARE(described(one.cues), described(cues));
        QCOMPARE(one.font, fakeFont);
        QCOMPARE(one.fontName, QStringLiteral("reel1.ttf"));

        const core::Reading both = handler::readCinema({mxf, xml, mxf});
        QCOMPARE(both.cues.size(), 3 * cues.size());
        const qint64 reel1 = 20 * core::ticksPerSecond, reel2 = 2500;  // the second reel ends with its last cue
        QCOMPARE(both.cues[2].TimeIn, reel1 + cues[0].TimeIn);
        QCOMPARE(both.cues[5].TimeOut, reel1 + reel2 + cues[1].TimeOut);
        QCOMPARE(both.warnings.filter(QStringLiteral("reel 2's length is not known")).size(), 1);
        QVERIFY(both.latest.what.contains(QStringLiteral("reel 3")));
    }

    void refusesTrackFilesItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray file = trackFile({}, {24, 1}, 24);
        QTest::newRow("not MXF") << QByteArray("<DCSubtitle/>") << QStringLiteral("byte 0: not an MXF packet");
        QTest::newRow("cut short") << file.left(file.size() / 2) << QStringLiteral("runs past the end of the file");
        QTest::newRow("huge length") << QByteArray::fromHex("060e2b34020401010d010301027e01008800ffffffffffffff")
                                     << QStringLiteral("runs past the end");
        QTest::newRow("encrypted") << QByteArray::fromHex("060e2b34020401010d010301027e010001") + QByteArray(1, 'x')
                                   << QStringLiteral("encrypted");
    }

    void refusesTrackFilesItCannotRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = write(dir, QStringLiteral("t.mxf"), bytes);
        const QString error = support::errorOf([&] { handler::readCinema({path}); });
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // The font the input loads is the job's, unless the job names one.
    void takesTheInputsFontUnlessTheJobNamesOne_data()
    {
        QTest::addColumn<bool>("jobFont");
        QTest::addColumn<QString>("standard");
        QTest::newRow("Interop, input's font") << false << QStringLiteral("interop");
        QTest::newRow("Interop, job's font") << true << QStringLiteral("interop");
        QTest::newRow("SMPTE, input's font") << false << QStringLiteral("smpte");
    }

    void takesTheInputsFontUnlessTheJobNamesOne()
    {
        QFETCH(bool, jobFont);
        QFETCH(QString, standard);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("out"));
        write(dir, QStringLiteral("face.ttf"), fakeFont);
        const QByteArray ownFont = QByteArray("OTTO") + QByteArray(40, 'o');
        handler::Job job;
        job.file = write(dir, QStringLiteral("in.xml"), interopDocument);
        job.type = *handler::typeOf(job.file);
        job.output = dir.filePath(QStringLiteral("out"));
        job.standard = standard == QLatin1String("smpte") ? handler::Standard::smpte : handler::Standard::interop;
        if (jobFont)
            job.font = write(dir, QStringLiteral("Own Face.otf"), ownFont);
        Recorder recorder;
        const QString id = handler::main(job, recorder);
        const QString folder = QDir(job.output).filePath(id);
        if (job.standard == handler::Standard::interop) {
            const QString font = jobFont ? QStringLiteral("Own_Face.otf") : QStringLiteral("face.ttf");
            QCOMPARE(support::readBytes(QDir(folder).filePath(font)), jobFont ? ownFont : fakeFont);
            const core::Reading back = handler::readCinema({QDir(folder).filePath(QStringLiteral("subtitle.xml"))});
            QCOMPARE(described(back.cues), described(cinema::readDocument(interopDocument, QString()).reading.cues));
        } else {
            const QString mxf = support::onlyFileMatching(folder, QStringLiteral("*.mxf"));
            QVERIFY(!mxf.isEmpty());
            QCOMPARE(handler::readCinema({QDir(folder).filePath(mxf)}).font, fakeFont);
        }
    }

    // A cinema document in an .xml file is no Final Cut Pro export: its
    // cues have no rates of their own to conform from.
    void refusesTheSequencesRate()
    {
        QTemporaryDir dir;
        handler::Job job;
        job.file = write(dir, QStringLiteral("in.xml"), interopDocument);
        job.type = *handler::typeOf(job.file);
        job.output = dir.path();
        job.sourceRate = QStringLiteral("sequence");
        Recorder recorder;
        const QString error = support::errorOf([&] { handler::main(job, recorder); });
        QVERIFY2(error.contains(QStringLiteral("takes the rate of each Final Cut Pro title")), qPrintable(error));
    }

    void readsRealDocuments()
    {
        REQUIRE_SHARED(support::fixtures(QStringLiteral("dcsubtitle")), QStringLiteral("real Interop subtitle documents"));
        const core::Reading subs1 = handler::readCinema({support::fixtures(QStringLiteral("dcsubtitle/libdcp_subs1.xml"))});
        QCOMPARE(subs1.cues.size(), 4);
        QCOMPARE(core::textsOf(subs1.cues[0].lines), QStringList{QStringLiteral("My jacket was  Idi Amin's")});
        QCOMPARE(described({subs1.cues[1]}).first(),
                 QStringLiteral("1927-2781 fade 1/1 | [My corset was H.M. The Queen's i]bottom,21.0,,,,39,FFFFFFFF,border,"
                                "FF000000,normal | [My large wonderbra]bottom,15.0,,,,39,FFFFFFFF,border,FF000000,normal"));
        QVERIFY(subs1.warnings.filter(QStringLiteral("arial.ttf")).size() == 1);
        const QString image = support::errorOf(
            [] { handler::readCinema({support::fixtures(QStringLiteral("dcsubtitle/ClairMeta_Data_ECL33_Reel01.xml"))}); });
        QVERIFY2(image.contains(QStringLiteral("image subtitle")), qPrintable(image));
    }

    void readsRealTrackFiles()
    {
        REQUIRE_SHARED(support::fixtures(QStringLiteral("dcp-smpte")), QStringLiteral("real SMPTE subtitle track files"));
        const QString ecl08 = support::fixtures(
            QStringLiteral("dcp-smpte/ClairMeta_Data_ECL08_SMPTE_VF_subtitles/f36836bf-7075-4beb-866a-39e42b76c5b0.mxf"));
        const core::Reading reel2 = handler::readCinema({ecl08});
        QCOMPARE(reel2.cues.size(), 2);
        QCOMPARE(core::textsOf(reel2.cues[1].lines), QStringList{QStringLiteral("Reel Subtitle 02")});
        QCOMPARE(reel2.cues[1].TimeIn, qint64(146));  // frame 14 at 24 fps
        QCOMPARE(reel2.font.size(), 383804);
        QVERIFY(reel2.font.startsWith("OTTO") || reel2.font.startsWith(QByteArray("\0\1\0\0", 4)));
        const QString namespaced = support::fixtures(
            QStringLiteral("dcp-smpte/libdcp_subtitle_namespace_test/sub_315de731-1173-484c-9a35-bdacf5a9d99d.mxf"));
        QVERIFY(!handler::readCinema({namespaced}).cues.isEmpty());
        const QString image = support::errorOf(
            [] { handler::readCinema({support::fixtures(QStringLiteral("dcp-smpte/libdcp_timed_text_mxf/subs.mxf"))}); });
        QVERIFY2(image.contains(QStringLiteral("image subtitle")), qPrintable(image));
    }
};

QTEST_GUILESS_MAIN(TestCinemaInput)
#include "tst_cinemaInput.moc"
