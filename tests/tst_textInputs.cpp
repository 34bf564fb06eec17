/*
 * Runs Qt Test cases that recognise subtitle inputs by name and content, and that read WebVTT and
 * SubStation Alpha text into cues and warnings. Each *_data method fills a table whose columns the
 * slot of the same name fetches row by row. describe flattens a reading's cues into one string, so
 * a whole reading is checked by one comparison, while compareReading and compareRefusal match
 * warnings and error messages by pieces of their text. sameCuesAsSrt runs the command-line tool on
 * equal cues in three formats and requires the written documents to be equal.
 */
#include "ass/ass.h"
#include "core/inputKind.h"
#include "vtt/vtt.h"

#include "cueText.h"
#include "support.h"

#include <QtTest>

// The input kinds told by name, root element and first bytes, and the WebVTT
// and SubStation Alpha readers.
class TextInputsTest : public QObject {
    Q_OBJECT

private slots:
    void recognise_data();
    void recognise();
    void vttCues_data();
    void vttCues();
    void vttRefusals_data();
    void vttRefusals();
    void assCues_data();
    void assCues();
    void assRefusals_data();
    void assRefusals();
    void realFiles_data();
    void realFiles();
    void sameCuesAsSrt_data();
    void sameCuesAsSrt();
};

namespace {

// A cue as "TimeIn|TimeOut|line1/line2", with "|HAlign VAlign" added when it
// is not centred at the bottom, and "@" and each line's place
// ("VAlign/VPosition/HAlign/HPosition") when it has a look; cues separated by ";".
QString describe(const core::SubtitleTable& cues)
{
    // Indexed by int(cue.hAlign) and int(cue.vAlign), so these arrays must follow the order of the
    // enumerators.
    static const char* const across[] = {"left", "center", "right"};
    static const char* const up[] = {"top", "center", "bottom"};
    QStringList texts;
    for (const core::Cue& cue : cues) {
        QStringList lines;
        for (const core::Line& line : cue.lines)
            lines << cueText::styled(line);
        // The expected strings count the last field in 250ths of a second; for example, 00:02.500
        // is written 00:00:02:125, because 0.5 s is 125 of them.
        QString text = core::interopTime(cue.TimeIn) + QLatin1Char('|') + core::interopTime(cue.TimeOut) +
                       QLatin1Char('|') + lines.join(QLatin1Char('/'));
        // The default place, centred at the bottom, adds nothing, so most expected strings stay
        // short.
        if (cue.hAlign != core::HAlign::center || cue.vAlign != core::VAlign::bottom)
            text += QStringLiteral("|%1 %2").arg(QLatin1String(across[int(cue.hAlign)]),
                                                  QLatin1String(up[int(cue.vAlign)]));
        // Each line's four place fields are joined even when empty, so "@//center/-40" means only
        // a horizontal place was given.
        if (cue.look) {
            QStringList places;
            for (const core::LineLook& line : cue.look->lines)
                places << QStringList{line.vAlign, line.vPosition, line.hAlign, line.hPosition}.join(QLatin1Char('/'));
            text += QLatin1Char('@') + places.join(QLatin1Char(','));
        }
        texts << text;
    }
    return texts.join(QLatin1Char(';'));
}

// Checks the cues, and that each expected piece of warning is in one warning (and no warning when none is).
void compareReading(const core::Reading& reading, const QString& cues, const QStringList& warnings)
{
    QCOMPARE(describe(reading.cues), cues);
    // The warnings are joined so that a piece of text passes if it appears in any one of them.
    const QString all = reading.warnings.join(QLatin1Char('\n'));
    // An empty list demands no warnings at all. A non-empty list only demands that each piece be
    // present, so extra warnings still pass.
    if (warnings.isEmpty())
        QVERIFY2(reading.warnings.isEmpty(), qPrintable(all));
    for (const QString& warning : warnings)
        QVERIFY2(all.contains(warning), qPrintable(all));
}

// Runs read and expects it to throw std::runtime_error whose message contains every named piece;
// exceptions of other types are not caught here.
void compareRefusal(const std::function<void()>& read, const QStringList& named)
{
    try {
        read();
        // QFAIL returns from this function rather than throwing, so it is reached only when read()
        // returned normally.
        QFAIL("no failure");
    } catch (const std::runtime_error& e) {
        for (const QString& piece : named)
            QVERIFY2(QString::fromUtf8(e.what()).contains(piece), e.what());
    }
}

const QByteArray assHead = "[Script Info]\nScriptType: v4.00+\nPlayResY: 288\n\n[V4+ Styles]\n"
                           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
                           "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
                           "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
                           "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,"
                           "1,2,2,2,10,10,10,1\n"
                           "Style: Sign,Arial,20,&H0000FFFF,&H000000FF,&H00000000,&H00000000,0,-1,0,0,100,100,0,0,"
                           "1,2,2,8,10,10,10,1\n"
                           "Style: High,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,"
                           "1,2,2,2,10,10,150,1\n\n[Events]\n"
                           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

}  // namespace

void TextInputsTest::recognise_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // null: no such file
    QTest::addColumn<QString>("kind");      // its mode name, "" for none

    // A null array: recognise writes no file for these rows, so the kind must come from the name
    // alone.
    const QByteArray none;
    QTest::newRow("capital extension") << "FILM_FR.SRT" << none << "SRT";
    QTest::newRow(".vtt in any case") << "film.Vtt" << none << "WebVTT";
    QTest::newRow(".ass") << "film.ASS" << none << "SubStation Alpha";
    QTest::newRow(".ssa") << "film.ssa" << none << "SubStation Alpha";
    QTest::newRow(".dfxp") << "film.DFXP" << none << "TTML";
    QTest::newRow(".mxf") << "track.MXF" << none << "MXF";
    QTest::newRow("folder named .srt") << "a.srt.d/cut.vtt" << none << "SRT";
    // The root element is found after the leading bytes, the XML declaration, a comment and a
    // DOCTYPE with an internal subset; the <tt> inside the comment must not count as the root.
    QTest::newRow("xmeml after comment and doctype")
        << "cut.xml" << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- <tt> -->\n<!DOCTYPE xmeml [<!ENTITY a \"b\">]>\n<xmeml version=\"5\">")
        << "FinalCut";
    QTest::newRow("DCSubtitle") << "sub.XML" << QByteArray("<?xml version=\"1.0\"?><DCSubtitle Version=\"1.0\">")
                                << "Interop";
    QTest::newRow("prefixed SubtitleReel")
        << "sub.xml" << QByteArray("<dcst:SubtitleReel xmlns:dcst=\"http://www.smpte-ra.org/schemas/428-7/2010/DCST\">")
        << "SMPTE";
    QTest::newRow("tt root") << "sub.xml" << QByteArray("<tt xmlns=\"http://www.w3.org/ns/ttml\"/>") << "TTML";
    // Recognising fcpxml as FinalCut only routes it; the refusal comes from that reader, not from
    // recognition.
    QTest::newRow("fcpxml goes to the Final Cut Pro reader, which refuses it")
        << "cut.xml" << QByteArray("<fcpxml version=\"1.8\">") << "FinalCut";
    // The name does not end in .xml, so the root element decides.
    QTest::newRow("name containing .xml") << "sub.xml.bak" << QByteArray("<DCSubtitle>") << "Interop";
    // With no file to read, an .xml name alone still selects FinalCut.
    QTest::newRow("unread .xml") << "cut.xml" << none << "FinalCut";
    QTest::newRow("WEBVTT first") << "subs" << QByteArray("WEBVTT\n\n00:01.000 --> 00:02.000\nA\n") << "WebVTT";
    // The length is given because the embedded zero bytes would otherwise end the literal early.
    QTest::newRow("WEBVTT in UTF-16") << "subs.txt" << QByteArray("\xFF\xFEW\0E\0B\0V\0T\0T\0\n\0", 16) << "WebVTT";
    // Only the exact word counts, so a longer word starting with WEBVTT is not recognised.
    QTest::newRow("WEBVTTX is not") << "subs" << QByteArray("WEBVTTX\n") << "";
    // The section header is matched without regard to case and after a leading blank line.
    QTest::newRow("[Script Info]") << "subs.txt" << QByteArray("\n[script info]\nTitle: x\n") << "SubStation Alpha";
    QTest::newRow("SRT counter and timing") << "subs.txt" << QByteArray("\xEF\xBB\xBF" "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n") << "SRT";
    // A timing line alone is enough, even with a one-digit hour and a mix of '.' and ',' before
    // the fractions.
    QTest::newRow("SRT timing first") << "subs" << QByteArray("0:00:01.5 --> 0:00:02,000\nA\n") << "SRT";
    // A counter needs a timing line after it, so here nothing is recognised.
    QTest::newRow("counter without timing") << "subs" << QByteArray("1\nHello\n") << "";
    QTest::newRow("XML by first bytes") << "subs" << QByteArray("  <?xml version=\"1.0\"?><DCSubtitle/>") << "Interop";
    QTest::newRow("unknown root by first bytes") << "subs" << QByteArray("<html>") << "";
    // The length is given because the bytes include zeros.
    QTest::newRow("MXF key") << "track" << QByteArray("\x06\x0E\x2B\x34\x02\x05\x01\x01", 8) << "MXF";
    QTest::newRow("other bytes") << "notes.txt" << QByteArray("Hello\n") << "";
    QTest::newRow("missing file") << "film.txt" << none << "";
    QTest::newRow("empty name") << "" << none << "";
}

void TextInputsTest::recognise()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty name stays an empty path rather than becoming the temporary folder itself.
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    if (!bytes.isNull()) {
        // The parent is created first because a name such as "a.srt.d/cut.vtt" holds a subfolder.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(support::writeBytes(path, bytes));
    }
    const auto found = core::inputKindOf(path);
    // A missing kind becomes an empty string, which matches the "" rows.
    QCOMPARE(found ? core::rowOf(*found).mode : QString(), kind);
    if (!found) {
        // The refusal message must list every accepted extension in this order.
        const QString message = core::unrecognisedInput(path);
        QVERIFY2(message.contains(QLatin1String(".srt, .vtt, .ass, .ssa, .ttml, .dfxp, .mxf, .xml")), qPrintable(message));
    }
}

void TextInputsTest::vttCues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cues");
    QTest::addColumn<QStringList>("warnings");

    // Text after WEBVTT and header lines before the first blank line are allowed, cue identifiers
    // are skipped, and hours are optional. 01:00:04.002 gives 000 because 0.002 s is half a 250th
    // of a second.
    QTest::newRow("ids, hours or not, header text")
        << "WEBVTT - a film\nKind: captions\n\n1\n00:01.000 --> 00:02.500\nHello\n\nsecond cue\n01:00:03.000 --> "
           "01:00:04.002\nWorld\nagain\n"
        << "00:00:01:000|00:00:02:125|Hello;01:00:03:000|01:00:04:000|World/again" << QStringList();
    // The NOTE block is skipped whole, even its timing-like second line, and CRLF endings read
    // like LF.
    QTest::newRow("note, style and region skipped, CRLF")
        << "WEBVTT\r\n\r\nNOTE a comment\r\n00:09.000 --> 00:10.000 is in the note\r\n\r\nSTYLE\r\n::cue { color: red }"
           "\r\n\r\nREGION\r\nid:fred\r\n\r\n00:01.000 --> 00:02.000\r\nA\r\n"
        << "00:00:01:000|00:00:02:000|A" << QStringList();
    // line:0 with align:start gives "left top" with no per-line look, and line:-1 gives the
    // default place. line:80% with align:end keeps 80 from the top on the right. position:10% with
    // no align gives -40, that is, 10 % minus the middle's 50.
    QTest::newRow("settings")
        << "WEBVTT\n\n00:01.000 --> 00:02.000 line:0 align:start\nA\n\n00:03.000 --> 00:04.000 line:80% align:end\nB\n\n"
           "00:05.000 --> 00:06.000 line:50%\nC\n\n00:07.000 --> 00:08.000 position:10%\nD\n\n"
           "00:09.000 --> 00:10.000 line:-1 align:center\nE\n"
        << "00:00:01:000|00:00:02:000|A|left top;00:00:03:000|00:00:04:000|<b>B</>|right top@top/80/right/;"
           "00:00:05:000|00:00:06:000|<b>C</>|center top@top/50//;00:00:07:000|00:00:08:000|<b>D</>@//center/-40;"
           "00:00:09:000|00:00:10:000|E"
        << QStringList();
    // A percentage places the box by its top, middle or bottom, and a
    // position its side; a second line stands 5.5 % from the first.
    QTest::newRow("line and position percentages")
        << "WEBVTT\n\n00:01.000 --> 00:02.000 line:10%\nUp\nthere\n\n00:03.000 --> 00:04.000 line:90%,end\nLow\n\n"
           "00:05.000 --> 00:06.000 line:40%,center\nMid\ndle\n\n"
           "00:07.000 --> 00:08.000 position:10% align:start\nLeft\n\n"
           "00:09.000 --> 00:10.000 position:75%,line-right\nRight\n\n"
           "00:11.000 --> 00:12.000 line:12.345% position:120%\nClamped\n"
        << "00:00:01:000|00:00:02:000|<b>Up</>/<b>there</>|center top@top/10//,top/15.5//;"
           "00:00:03:000|00:00:04:000|<b>Low</>@bottom/10//;"
           "00:00:05:000|00:00:06:000|<b>Mid</>/<b>dle</>|center center@center/-12.75//,center/-7.25//;"
           "00:00:07:000|00:00:08:000|<b>Left</>|left bottom@//left/10;"
           "00:00:09:000|00:00:10:000|<b>Right</>|right bottom@//right/25;"
           "00:00:11:000|00:00:12:000|<b>Clamped</>|center top@top/12.35/center/50"
        << QStringList();
    QTest::newRow("settings without a place here")
        << "WEBVTT\n\n00:01.000 --> 00:02.000 vertical:rl size:50%\nA\n"
        << "00:00:01:000|00:00:02:000|A" << QStringList{"line 3: cue settings other than line, position and align"};
    // Voice, lang and timestamp tags are dropped while their text stays, and the class "yellow"
    // becomes a colour.
    QTest::newRow("tags")
        << "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Bob>Hi <i>there</i></v> <u>u</u>\n<c.loud.yellow>Yellow</c> "
           "<b>bold</b><00:00:01.500>late <lang en>x</lang>\n"
        << "00:00:01:000|00:00:02:000|Hi <i>there</> <u>u</>/<#FFFFFF00>Yellow</> <b>bold</>late x"
        << QStringList();
    QTest::newRow("a style open across lines, whole bold lines")
        << "WEBVTT\n\n00:01.000 --> 00:02.000\n<i>one\ntwo</i>\n\n00:03.000 --> 00:04.000\n<b>all bold</b>\n"
        << "00:00:01:000|00:00:02:000|<i>one</>/<i>two</>;00:00:03:000|00:00:04:000|all bold" << QStringList();
    // Unknown names and a reference without ';' are kept as written.
    QTest::newRow("character references")
        << "WEBVTT\n\n00:01.000 --> 00:02.000\na &amp; b &lt;c&gt;&nbsp;d &#233;&#x4E2D; &unknown; &amp\n"
        << QStringLiteral("00:00:01:000|00:00:02:000|a & b <c>\u00A0d \u00E9\u4E2D &unknown; &amp") << QStringList();
    // The warning for the extra line names both the line that is dropped (6) and the start of its
    // cue (3); the empty cue is reported at its timing line, 8.
    QTest::newRow("third line dropped, empty cue skipped")
        << "WEBVTT\n\n00:01.000 --> 00:02.000\none\ntwo\nthree\n\n00:03.000 --> 00:04.000\n\n00:05.000 --> 00:06.000\nC\n"
        << "00:00:01:000|00:00:02:000|one/two;00:00:05:000|00:00:06:000|C"
        << QStringList{"line 6: the cue at line 3 has more than two text lines",
                       "line 8: the cue has no text line and is skipped"};
    // A timing line right after text starts a new cue, and the cues come back sorted by start with
    // a warning.
    QTest::newRow("timing line ends a cue without a blank line; reordered")
        << "WEBVTT\n\n00:05.000 --> 00:06.000\nB\n00:01.000 --> 00:02.000\nA\n"
        << "00:00:01:000|00:00:02:000|A;00:00:05:000|00:00:06:000|B"
        << QStringList{"line 5: the cue starts before the one above it"};
    QTest::newRow("unknown block")
        << "WEBVTT\n\nsomething\nelse\n\n00:01.000 --> 00:02.000\nA\n"
        << "00:00:01:000|00:00:02:000|A" << QStringList{"line 3: the block is neither a cue nor a note"};
}

void TextInputsTest::vttCues()
{
    QFETCH(QString, text);
    QFETCH(QString, cues);
    QFETCH(QStringList, warnings);
    compareReading(vtt::parse(text, QStringLiteral("t.vtt")), cues, warnings);
}

void TextInputsTest::vttRefusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("no header") << "00:01.000 --> 00:02.000\nA\n" << QStringList{"t.vtt, line 1", "\"WEBVTT\""};
    QTest::newRow("empty") << "" << QStringList{"t.vtt is empty"};
    QTest::newRow("timing") << "WEBVTT\n\n00:01.000 --> 00:02\nA\n"
                            << QStringList{"t.vtt, line 3: cannot read the timing line \"00:01.000 --> 00:02\""};
    // A seconds field of 60 is refused rather than carried into minutes.
    QTest::newRow("60 seconds") << "WEBVTT\n\n00:60.000 --> 00:62.000\nA\n" << QStringList{"line 3", "60 seconds"};
    // An end at 100 hours is refused, so cues must end below that.
    QTest::newRow("100 hours") << "WEBVTT\n\n99:59:59.000 --> 100:00:00.000\nA\n"
                               << QStringList{"line 3: the cue ends at 100:00:00.000"};
    // Hours too long for any integer type still give the same end-time refusal.
    QTest::newRow("huge hours") << "WEBVTT\n\n99999999999999999999:00:00.000 --> 99999999999999999999:00:01.000\nA\n"
                                << QStringList{"line 3: the cue ends at"};
    QTest::newRow("control character") << "WEBVTT\n\n00:01.000 --> 00:02.000\nA\x01\n"
                                       << QStringList{"line 4: the text holds the"};
    // A file with only a NOTE has no cues, and that is refused, not warned.
    QTest::newRow("no cue") << "WEBVTT\n\nNOTE only\n" << QStringList{"no subtitles found in t.vtt"};
}

void TextInputsTest::vttRefusals()
{
    QFETCH(QString, text);
    QFETCH(QStringList, named);
    compareRefusal([&] { vtt::parse(text, QStringLiteral("t.vtt")); }, named);
}

void TextInputsTest::assCues_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("cues");
    QTest::addColumn<QStringList>("warnings");

    const QString head = QString::fromUtf8(assHead);
    // \N is a hard break and \h a non-breaking space, while \n here becomes a space; the Comment
    // event is not shown. 0.005 s gives 001 and 0.99 s gives 248, since 0.99 × 250 is 247.5.
    QTest::newRow("times, breaks, bold style")
        << (assHead + "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hello, world\\Nsecond\\hline\n"
                      "Comment: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,not shown\n"
                      "Dialogue: 0,1:00:03.005,1:00:04.99,Default,,0,0,0,,soft\\nbreak\n")
        << QStringLiteral("00:00:01:000|00:00:02:125|Hello, world/second\u00A0line;01:00:03:001|01:00:04:248|soft break")
        << QStringList();
    // Against Default's bold, {\b0} leaves the underlined text without bold. \an7 uses numpad
    // positions, \a6 the older numbering, which maps to top centre here. \pos(192,144) lands at 50
    // % from the bottom and in the horizontal centre.
    QTest::newRow("overrides")
        << (assHead + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\i1}it{\\i0} {\\b0}{\\u1}u{\\u0} "
                      "{\\c&H0000FF&}red{\\c} {\\1c&H80FF0000&}blue\n"
                      "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,{\\an7}top left\n"
                      "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,{\\a6}legacy top\n"
                      "Dialogue: 0,0:00:07.00,0:00:08.00,Default,,0,0,0,,{\\pos(192,144)}middle\n")
        << "00:00:01:000|00:00:02:000|<ib>it</><b> </><u>u</> <#FFFF0000>red</> <#7F0000FF>blue</>;"
           "00:00:03:000|00:00:04:000|top left|left top;00:00:05:000|00:00:06:000|legacy top|center top;"
           "00:00:07:000|00:00:08:000|<b>middle</>@bottom/50/center/0"
        << QStringList();
    // {\pos} is the point that the alignment names; a Dialogue line's own
    // margins place it from the edges (a side margin of 0 is its style's).
    QTest::newRow("positions and a line's own margins")
        << (assHead + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an7\\pos(38.4,28.8)}corner\n"
                      "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,{\\an6\\pos(288,72)}side\n"
                      "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,72,,raised\\Nby a quarter\n"
                      "Dialogue: 0,0:00:07.00,0:00:08.00,Default,,96,0,0,,off centre\n"
                      "Dialogue: 0,0:00:09.00,0:00:10.00,Sign,,0,0,0,,{\\an5}middle, no margin\n"
                      "Dialogue: 0,0:00:11.00,0:00:12.00,Default,,0,0,0,,{\\pos(nan,inf)}nowhere\n")
        << "00:00:01:000|00:00:02:000|<b>corner</>|left top@top/10/left/10;"
           "00:00:03:000|00:00:04:000|<b>side</>|right center@center/-25/right/25;"
           "00:00:05:000|00:00:06:000|<b>raised</>/<b>by a quarter</>@bottom/30.5//,bottom/25//;"
           "00:00:07:000|00:00:08:000|<b>off centre</>@//center/11.2;"
           "00:00:09:000|00:00:10:000|<i#FFFFFF00>middle, no margin</>|center center;"
           "00:00:11:000|00:00:12:000|nowhere"
        << QStringList{"line 18: drawings, comments and effects that a subtitle cannot show"};
    // {\rDefault} switches to Default part way. MarginV 250 gives 250 / 288 = 86.81 % from the
    // bottom, and the leading '*' of "*Default" still finds Default.
    QTest::newRow("styles: colour, italic, alignment, margin, reset")
        << (assHead + "Dialogue: 0,0:00:01.00,0:00:02.00,Sign,,0,0,0,,sign {\\rDefault}plain\n"
                      "Dialogue: 0,0:00:03.00,0:00:04.00,High,,0,0,0,,raised\n"
                      "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,250,,top by its margin\n"
                      "Dialogue: 0,0:00:07.00,0:00:08.00,*Default,,0,0,0,,starred\n")
        << "00:00:01:000|00:00:02:000|<i#FFFFFF00>sign </><b>plain</>|center top;00:00:03:000|00:00:04:000|raised|center "
           "center;00:00:05:000|00:00:06:000|<b>top by its margin</>@bottom/86.81//;00:00:07:000|00:00:08:000|starred"
        << QStringList();
    // The drawing between \p1 and \p0, the animated and blur tags, the brace comment and the
    // Scroll effect all go. Only one warning is given, citing the first affected line, 13.
    QTest::newRow("drawings, comments and effects removed with one warning")
        << (assHead + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\p1}m 0 0 l 100 0{\\p0}after\n"
                      "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,{\\fad(100,200)\\t(\\i1)\\blur2}{note}x\n"
                      "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,Scroll up;10;20,y\n")
        << "00:00:01:000|00:00:02:000|after;00:00:03:000|00:00:04:000|x;00:00:05:000|00:00:06:000|y"
        << QStringList{"line 13: drawings, comments and effects"};
    // Non-Dialogue events are skipped, an unknown style still yields the cue, and a third \N line
    // is dropped.
    QTest::newRow("other events and styles, three lines")
        << (assHead + "Picture: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a.png\n"
                      "Dialogue: 0,0:00:03.00,0:00:04.00,Nobody,,0,0,0,,a\\Nb\\Nc\n")
        << "00:00:03:000|00:00:04:000|a/b"
        << QStringList{"line 13: events other than Dialogue (Picture)", "line 14: the style \"Nobody\" is not defined",
                       "line 14: the cue at line 14 has more than two text lines"};
    // A v4 script with its own Format column orders: style Alignment 6 is read as top centre,
    // WrapStyle 2 makes \n a hard break, and Text, being the last of five event columns, keeps its
    // comma.
    QTest::newRow("v4 script, decimal colour, own column order, wrap style 2")
        << QByteArray("[Script Info]\nScriptType: v4.00\nWrapStyle: 2\n\n[V4 Styles]\n"
                      "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, "
                      "Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, "
                      "Encoding\nStyle: Default,Arial,20,65535,255,0,0,0,0,1,2,2,6,10,10,10,0,1\n\n[Events]\n"
                      "Format: Marked, Start, End, Style, Text\n"
                      "Dialogue: Marked=0,0:00:01.00,0:00:02.00,Default,one\\ntwo, three\n")
        << "00:00:01:000|00:00:02:000|<#FFFFFF00>one</>/<#FFFFFF00>two, three</>|center top" << QStringList();
}

void TextInputsTest::assCues()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, cues);
    QFETCH(QStringList, warnings);
    // The script is kept as bytes in the table and decoded as UTF-8 for the reader.
    compareReading(ass::parse(QString::fromUtf8(script), QStringLiteral("t.ass")), cues, warnings);
}

void TextInputsTest::assRefusals_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("time") << (assHead + "Dialogue: 0,0:00:01,0:00:02.00,Default,,0,0,0,,a\n")
                          << QStringList{"t.ass, line 13: cannot read the time \"0:00:01\""};
    // The count of columns comes from the Events Format line, which names ten.
    QTest::newRow("columns") << (assHead + "Dialogue: 0,0:00:01.00,0:00:02.00\n")
                             << QStringList{"t.ass, line 13: cannot read the Dialogue line: it has 3 of the 10"};
    QTest::newRow("100 hours") << (assHead + "Dialogue: 0,99:00:01.00,100:00:00.00,Default,,0,0,0,,a\n")
                               << QStringList{"line 13: the cue ends at 100:00:00.00"};
    // A header with no events at all is refused.
    QTest::newRow("no events") << assHead << QStringList{"no subtitles found in t.ass"};
    QTest::newRow("control character") << (assHead + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a\x7F\n")
                                       << QStringList{"line 13: the text holds the"};
}

void TextInputsTest::assRefusals()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, named);
    compareRefusal([&] { ass::parse(QString::fromUtf8(script), QStringLiteral("t.ass")); }, named);
}

// Files from the formats' own public test suites (see tests/data/README).
void TextInputsTest::realFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cues");
    QTest::addColumn<QStringList>("warnings");
    // Every cue in these files spans the first second, so each overlaps the others and a warning
    // is expected.
    const QString zeroToOne = QStringLiteral("00:00:00:000|00:00:01:000|");
    QTest::newRow("WebVTT identifiers") << "vtt/wpt-ids.vtt"
                                        << zeroToOne + "text1;" + zeroToOne + "text2;" + zeroToOne + "text3;" +
                                               zeroToOne + "text4;" + zeroToOne + "text5"
                                        << QStringList{"cues overlap: \"text1\" (00:00:00.000 to 00:00:01.000)"};
    QTest::newRow("WebVTT times without hours")
        << "vtt/wpt-timings-omitted-hours.vtt"
        << zeroToOne + "text1;" + zeroToOne + "text2;" + zeroToOne + "text3" << QStringList{"cues overlap"};
    QTest::newRow("SubStation Alpha basics")
        << "ass/libass-basic.ass"
        << QStringLiteral("00:00:00:000|00:00:05:000|Hello world!;00:00:02:000|00:00:07:000|<b>Bold</> and <i>Italic</> "
                          "subtitle text/Second line with \u00A0 hard space.")
        << QStringList{"cues overlap: \"Hello world!\" (0:00:00.00 to 0:00:05.00)"};
    QTest::newRow("SubStation Alpha styles and overrides")
        << "ass/libass-styles.ass"
        << "00:00:00:000|00:00:04:000|<iu#FFFF0000>Top aligned styled text</>|left top;"
           "00:00:01:000|00:00:05:000|<iu>Style reset with override</>"
        << QStringList{"libass-styles.ass, line 17: drawings, comments and effects"};
}

void TextInputsTest::realFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, cues);
    QFETCH(QStringList, warnings);
    const QString path = support::testData(file);
    // The reader is chosen by extension; both main functions read a path rather than text.
    compareReading(file.endsWith(QLatin1String(".vtt")) ? vtt::main(path) : ass::main(path), cues, warnings);
}

void TextInputsTest::sameCuesAsSrt_data()
{
    QTest::addColumn<QString>("standard");
    QTest::newRow("interop") << "interop";
    QTest::newRow("smpte") << "smpte";
}

// The same cues as SRT, WebVTT and SubStation Alpha give the same document,
// its identifiers aside.
void TextInputsTest::sameCuesAsSrt()
{
    QFETCH(QString, standard);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString font = dir.filePath(QStringLiteral("font.ttf"));
    // The tool is given this file with -f; its bytes are all that is written.
    QVERIFY(support::writeBytes(font, QByteArray("\0\1\0\0FONT", 8)));
    // The second cue is put at the top in each format's own way: {\an8} in SRT and SubStation
    // Alpha, line:0 in WebVTT. 7.020 is written 7.02 in the centisecond times.
    const QMap<QString, QByteArray> inputs = {
        {QStringLiteral("film.srt"), "1\n00:00:04,000 --> 00:00:06,500\n<i>Where</i> is the keeper?\n\n"
                                     "2\n00:00:07,020 --> 00:00:09,000\n{\\an8}Up there,\nin the light.\n"},
        {QStringLiteral("film.VTT"), "WEBVTT\n\n00:04.000 --> 00:06.500\n<i>Where</i> is the keeper?\n\n"
                                     "00:00:07.020 --> 00:00:09.000 line:0\nUp there,\nin the light.\n"},
        {QStringLiteral("film.ass"), assHead + "Dialogue: 0,0:00:04.00,0:00:06.50,Default,,0,0,0,,{\\i1}Where{\\i0} is "
                                               "the keeper?\nDialogue: 0,0:00:07.02,0:00:09.00,Default,,0,0,0,,"
                                               "{\\an8}Up there,\\Nin the light.\n"},
    };
    QMap<QString, QString> documents;
    // Each input gets its own output folder, so the documents cannot overwrite one another.
    for (auto input = inputs.begin(); input != inputs.end(); ++input) {
        const QString path = dir.filePath(input.key());
        QVERIFY(support::writeBytes(path, input.value()));
        const QString output = dir.filePath(input.key() + QStringLiteral(".out"));
        // The output folder is created before the tool runs.
        QVERIFY(QDir().mkpath(output));
        const support::Run run = support::runCli({"-o", output, "-f", font, "--standard", standard, "-l", "fr", path});
        QVERIFY2(run.exitCode == 0, qPrintable(support::merged(run)));
        // Each run must write exactly one subfolder, which holds the document.
        const QStringList folders = QDir(output).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), 1);
        QFile document(output + QLatin1Char('/') + folders.first() + QStringLiteral("/subtitle.xml"));
        QVERIFY(document.open(QIODevice::ReadOnly));
        // UUIDs and the issue date differ from run to run, so both are blanked before the
        // documents are compared.
        static const QRegularExpression ids(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));
        static const QRegularExpression issued(QStringLiteral("<(dcst:)?IssueDate>[^<]*<"));
        documents[input.key()] = QString::fromUtf8(document.readAll()).replace(ids, QStringLiteral("ID")).replace(issued, QStringLiteral("<IssueDate><"));
    }
    const QString srt = documents.value(QStringLiteral("film.srt"));
    // This guards against three equal but empty or cue-less documents passing the comparisons
    // below.
    QVERIFY2(srt.contains(QLatin1String("Where")), qPrintable(srt));
    QCOMPARE(documents.value(QStringLiteral("film.VTT")), srt);
    QCOMPARE(documents.value(QStringLiteral("film.ass")), srt);
}

QTEST_GUILESS_MAIN(TextInputsTest)
#include "tst_textInputs.moc"
