/*
 * Tests the SRT reader end to end: converting times to Interop time codes, splitting text into
 * cues, warnings, markup and colour translation, decoding bytes, and the errors that name a line.
 * Most tests call srt::parse on an in-memory string, flatten the cues with describe() into one
 * string and compare that, or the warning list, with a table row. File tests go through srt::main
 * or core::decode. The command-line tests run the tool through support::runCli in a temporary
 * folder and inspect the subtitle.xml it writes. longSrt builds files over a mebibyte so that
 * reading in pieces can be compared with decoding and parsing the same file whole.
 */
#include "core/files.h"
#include "srt/srt.h"
#include "srt/markup.h"

#include "cueText.h"
#include "support.h"

#include <QtTest>

using core::SubtitleTable;

namespace {

// Folder of the SRT sample files, built from a compile-time string literal followed by "/srt/", so
// file names are appended to it directly, as in testData + file.
const QString testData = QStringLiteral(KESTRANE_TEST_DATA "/srt/");

// A cue as "TimeIn|TimeOut|line1/line2", with "|HAlign VAlign" added when it
// is not centred at the bottom.
QString describe(const core::Cue& cue)
{
    // Both arrays are indexed by the integer value of the alignment enums, so their order must
    // follow the enums: left, center, right for hAlign and top, center, bottom for vAlign.
    static const char* const across[] = {"left", "center", "right"};
    static const char* const up[] = {"top", "center", "bottom"};
    // Times are written in Interop form, HH:MM:SS:ticks, and the cue's lines are joined with "/",
    // giving for example "00:00:01:000|00:00:02:000|A/B".
    QString text = core::interopTime(cue.TimeIn) + QLatin1Char('|') + core::interopTime(cue.TimeOut) +
                   QLatin1Char('|') + core::textsOf(cue.lines).join(QLatin1Char('/'));
    // The alignment suffix appears only when it differs from the bottom-centre default. A {\an7}
    // cue adds "|left top" and a plain cue adds nothing, and the expected strings in the tables
    // rely on this.
    if (cue.hAlign != core::HAlign::center || cue.vAlign != core::VAlign::bottom)
        text += QStringLiteral("|%1 %2").arg(QLatin1String(across[int(cue.hAlign)]), QLatin1String(up[int(cue.vAlign)]));
    return text;
}

// Cues are joined with ";" in table order, so a comparison also checks the order the reader sorted
// them into; an empty table gives an empty string.
QString describe(const SubtitleTable& cues)
{
    QStringList texts;
    for (const core::Cue& cue : cues)
        texts << describe(cue);
    return texts.join(QLatin1Char(';'));
}

// An SRT file a little over `pieces` mebibytes long, its cues' lines ended by
// `end`, in which `around` (a line end, say) starts `shift` bytes before each
// mebibyte, where a piece of the file that is read piece by piece ends; then
// `tail`. `head` starts it. After each mebibyte a cue that ends before it
// starts is skipped with a warning that names its line.
QByteArray longSrt(const QByteArray& head, const QByteArray& end, const QByteArray& around, int shift, int pieces,
                   const QByteArray& tail)
{
    QByteArray bytes = head;
    int cue = 0;
    // Numbers cues from 1 and gives cue n a start of n seconds and an end 500 ms later. Every
    // generated cue therefore ends before the next one starts and none of them overlap.
    const auto addCue = [&] {
        ++cue;
        const QByteArray time = QTime(0, 0).addSecs(cue).toString(QStringLiteral("HH:mm:ss")).toLatin1();
        bytes += QByteArray::number(cue) + end + time + ",000 --> " + time + ",500" + end;
    };
    for (int piece = 1; piece <= pieces; ++piece) {
        // piece << 20 is piece times 1,048,576, so piece 1 ends at byte 1,048,576 and piece 2 at
        // byte 2,097,152.
        const int boundary = piece << 20;
        // Whole two-line cue blocks are well under 200 bytes each. The loop therefore stops less
        // than one block past boundary - 200, and the padding count two lines below stays positive
        // for the shifts used here.
        while (bytes.size() < boundary - 200) {
            addCue();
            bytes += "Line of text" + end + "and another" + end + end;
        }
        addCue();
        // Pads the text line of the cue just added with 'x' until the file is boundary - shift
        // bytes long. For example, shift 1 with `around` = "\r\n" puts the CR as the last byte of
        // a piece and the LF as the first byte of the next.
        bytes += QByteArray(boundary - shift - bytes.size(), 'x');  // ends where `around` starts
        // "after" becomes a further text line of the padded cue. It is followed by a block
        // numbered 0 whose times run backwards.
        bytes += around + "after" + end + end + "0" + end + "00:00:02,000 --> 00:00:01,000" + end + "back" + end + end;
    }
    // `tail` is appended once, after the last piece, which lets a row place a final cue, a stray
    // number or bytes that are not UTF-8 at the very end of the file.
    return bytes + tail;
}

// Returns an empty array when the file cannot be opened, so a missing document fails the later
// comparisons instead of stopping the test.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Run {
    int exitCode;
    QString out;
    QString err;
};

Run runCli(const QStringList& arguments, const QString& workingFolder)
{
    const support::Run result = support::runCli(arguments, workingFolder);
    // A crash or a hang is reported as exit code -1, which no test expects, so either one fails
    // the exit-code checks that print the captured stderr.
    return {result.crashed || result.hung ? -1 : result.exitCode, result.out, result.err};
}

}  // namespace

// QtTest runs each private slot. A slot named X_data declares columns and rows, and X is then run
// once per row, reading the row's values with QFETCH.
class SrtTest : public QObject {
    Q_OBJECT
private slots:
    void timeConvert_data();
    void timeConvert();
    void badTimes_data();
    void badTimes();
    void parsesBlocks_data();
    void parsesBlocks();
    void warnings_data();
    void warnings();
    void textLines_data();
    void textLines();
    void markup_data();
    void markup();
    void colors_data();
    void colors();
    void readingErrorsNameTheLine_data();
    void readingErrorsNameTheLine();
    void decode_data();
    void decode();
    void utf32Files_data();
    void utf32Files();
    void legacyFiles_data();
    void legacyFiles();
    void chosenEncoding();
    void documentsShowMarkup_data();
    void documentsShowMarkup();
    void encodingOption();
    void readsLongFilesInPieces_data();
    void readsLongFilesInPieces();
};

// Interop time codes count 250 ticks per second, 4 ms each. 345 ms is 86.25 ticks, giving 086.
// Exact halves go to the even tick: 2 ms (0.5) gives 0, 6 ms (1.5) gives 2, 10 ms (2.5) gives 2
// and 14 ms (3.5) gives 4.
void SrtTest::timeConvert_data()
{
    QTest::addColumn<QString>("srt");
    QTest::addColumn<QString>("interop");
    QTest::newRow("example") << "00:01:02,345" << "00:01:02:086";
    QTest::newRow("whole second") << "00:01:04,000" << "00:01:04:000";
    QTest::newRow("2 ms half to even 0") << "00:00:00,002" << "00:00:00:000";
    QTest::newRow("6 ms half to even 2") << "00:00:00,006" << "00:00:00:002";
    QTest::newRow("10 ms half to even 2") << "00:00:00,010" << "00:00:00:002";
    QTest::newRow("14 ms half to even 4") << "00:00:00,014" << "00:00:00:004";
    QTest::newRow("997 ms last tick") << "00:00:00,997" << "00:00:00:249";
    // 1,998 ms is 499.5 ticks, which rounds to the even 500 and carries into the seconds. The next
    // row carries through minutes and hours as well.
    QTest::newRow("998 ms carries") << "00:00:01,998" << "00:00:02:000";
    QTest::newRow("999 ms carries over minute and hour") << "01:59:59,999" << "02:00:00:000";
    QTest::newRow("full stop before ms") << "10:20:30.500" << "10:20:30:125";
    // A two-digit millisecond field is read as a number, so "04" is 4 ms, one tick, and not 40 ms.
    QTest::newRow("short ms field read as number") << "00:00:01,04" << "00:00:01:001";
    QTest::newRow("last valid") << "23:59:59,996" << "23:59:59:249";
    QTest::newRow("one digit of hours") << "1:02:03,004" << "01:02:03:001";
    QTest::newRow("three digits of hours") << "001:00:00,000" << "01:00:00:000";
    // Hours past 23 are kept as they are, up to 99.
    QTest::newRow("hour 24, past a day of time code") << "24:00:00,000" << "24:00:00:000";
    QTest::newRow("last time a document holds") << "99:59:59,996" << "99:59:59:249";
    QTest::newRow("no milliseconds") << "00:01:39" << "00:01:39:000";
    QTest::newRow("one digit of minutes") << "00:1:00,000" << "00:01:00:000";
    QTest::newRow("one digit of seconds") << "00:00:0,000" << "00:00:00:000";
    QTest::newRow("one digit each, no milliseconds") << "0:1:2" << "00:01:02:000";
}

void SrtTest::timeConvert()
{
    QFETCH(QString, srt);
    QFETCH(QString, interop);
    // The parsed value is compared as core::interopTime formats it, so each row fixes the exact
    // string that documents receive.
    QCOMPARE(core::interopTime(srt::timeConvert(srt)), interop);
}

void SrtTest::badTimes_data()
{
    QTest::addColumn<QString>("srt");
    QTest::newRow("minutes 60") << "00:60:00,000";
    QTest::newRow("seconds 60") << "00:00:60,000";
    QTest::newRow("separator without milliseconds") << "00:01:39,";
    QTest::newRow("three digits of seconds") << "00:00:100";
    QTest::newRow("four-digit ms") << "00:00:01,1000";
    QTest::newRow("letters") << "0a:00:00,000";
    QTest::newRow("coordinates after") << "00:00:02,000 X1:10";
    QTest::newRow("negative") << "-1:00:00,000";
    QTest::newRow("empty") << "";
    QTest::newRow("other separators") << "00x00y01z500";
    QTest::newRow("colon before ms") << "00:00:01:500";
    // More hour digits than any integer type can hold must also produce an error.
    QTest::newRow("hours too long for any integer") << "99999999999999999999999:00:01,000";
}

void SrtTest::badTimes()
{
    QFETCH(QString, srt);
    // Only a non-empty error message is required here; readingErrorsNameTheLine checks the
    // wording.
    QVERIFY(!support::errorOf([&] { srt::timeConvert(srt); }).isEmpty());
}

// Each row: an SRT text, and its cues as describe() writes them, joined by ";".
void SrtTest::parsesBlocks_data()
{
    // Blocks are found by blank lines and timing lines. The rows below cover line-end styles,
    // missing numbers, blank lines inside text, skipped cues, sorting and alignment.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cues");
    QTest::newRow("two cues, LF")
        << "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nA\nB\n"
        << "00:00:01:000|00:00:02:000|Hello;00:00:03:000|00:00:04:000|A/B";
    QTest::newRow("CRLF and no final line end")
        << "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nBye"
        << "00:00:01:000|00:00:02:000|Hello;00:00:03:000|00:00:04:000|Bye";
    QTest::newRow("lone CR") << "1\r00:00:01,000 --> 00:00:02,000\rHello\r\r2\r00:00:03,000 --> 00:00:04,000\rBye\r"
                             << "00:00:01:000|00:00:02:000|Hello;00:00:03:000|00:00:04:000|Bye";
    QTest::newRow("CR CR LF is one line end")
        << "1\r\r\n00:00:01,000 --> 00:00:02,000\r\r\nFirst\r\r\n\r\r\n2\r\r\n00:00:03,000 --> 00:00:04,000\r\r\nSecond\r\r\n"
        << "00:00:01:000|00:00:02:000|First;00:00:03:000|00:00:04:000|Second";
    // The numbers 5, 9 and 12 are never checked; only the timing lines start cues.
    QTest::newRow("numbers not read, blank lines collapse, leading blanks skipped")
        << "\n\n5\n00:00:01,000 --> 00:00:02,000\nA\n\n\n\n9\n00:00:03,000 --> 00:00:04,000\nB\n\n12\n"
           "00:00:05,000 --> 00:00:06,000\nC\n"
        << "00:00:01:000|00:00:02:000|A;00:00:03:000|00:00:04:000|B;00:00:05:000|00:00:06:000|C";
    // Only the first two text lines of a cue are kept; warnings_data shows the warning this gives.
    QTest::newRow("third line dropped") << "1\n00:00:01,000 --> 00:00:02,000\nA\nB\nC\nD\n"
                                        << "00:00:01:000|00:00:02:000|A/B";
    QTest::newRow("line of spaces separates cues")
        << "1\n00:00:01,000 --> 00:00:02,000\nFirst\n \n2\n00:00:03,000 --> 00:00:04,000\nSecond\n"
        << "00:00:01:000|00:00:02:000|First;00:00:03:000|00:00:04:000|Second";
    QTest::newRow("lines of spaces and tabs at the end")
        << "1\n00:00:01,000 --> 00:00:02,000\nFirst\n\n  \n\t \n"
        << "00:00:01:000|00:00:02:000|First";
    // A blank line followed by text rather than a timing line stays inside the cue, so Upper and
    // Lower form one cue.
    QTest::newRow("blank line inside the text")
        << "1\n00:00:01,000 --> 00:00:02,000\nUpper\n\nLower\n" << "00:00:01:000|00:00:02:000|Upper/Lower";
    QTest::newRow("blank line, then text and more cues")
        << "1\n00:00:01,000 --> 00:00:02,000\nUpper\n\nLower\n\n2\n00:00:03,000 --> 00:00:04,000\nNext\n"
        << "00:00:01:000|00:00:02:000|Upper/Lower;00:00:03:000|00:00:04:000|Next";
    QTest::newRow("blank line before the text")
        << "1\n00:00:01,000 --> 00:00:02,000\n\nText\n" << "00:00:01:000|00:00:02:000|Text";
    QTest::newRow("cues without numbers")
        << "00:00:01,000 --> 00:00:02,000\nHello\n\n00:00:03,000 --> 00:00:04,000\nA\nB\n"
        << "00:00:01:000|00:00:02:000|Hello;00:00:03:000|00:00:04:000|A/B";
    // Once the timing line has been read, the next line is text even if it looks like a timing
    // line.
    QTest::newRow("text line that looks like a timing line")
        << "1\n00:00:01,000 --> 00:00:02,000\n00:00:05,000 --> 00:00:06,000\n"
        << "00:00:01:000|00:00:02:000|00:00:05,000 --> 00:00:06,000";
    // Cues 1 and 3 have no text line and vanish, leaving only cue 2.
    QTest::newRow("cue without text skipped, no gap")
        << "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n3\n00:00:05,000 --> 00:00:06,000\n"
        << "00:00:03:000|00:00:04:000|B";
    QTest::newRow("number line at the end skipped")
        << "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n\n" << "00:00:01:000|00:00:02:000|A";
    QTest::newRow("trailing white space of timing line") << "1\n00:00:01,000 --> 00:00:02,000 \t\nA  \n"
                                                         << "00:00:01:000|00:00:02:000|A";
    QTest::newRow("white space around the timing line, none at the arrow")
        << "1\n \t00:00:01,000-->00:00:02,000\nA\n" << "00:00:01:000|00:00:02:000|A";
    QTest::newRow("full stops, short hours, wide arrow spacing")
        << "1\n0:00:01.500   -->\t0:00:02.000\nA\n" << "00:00:01:125|00:00:02:000|A";
    QTest::newRow("coordinates after the end time")
        << "1\n00:00:01,000 --> 00:00:02,000 X1:100 X2:600 Y1:050 Y2:100\nA\n" << "00:00:01:000|00:00:02:000|A";
    // Output is sorted by start time, so B at 0 s comes before A at 99 s. "41,04" is read as 4 ms,
    // one tick.
    QTest::newRow("no milliseconds, short fields, as common readers take them")
        << "1\n00:01:39 --> 00:01:41,04\nA\n\n2\n00:00:0,000-->0:0:1\nB\n"
        << "00:00:00:000|00:00:01:000|B;00:01:39:000|00:01:41:001|A";
    QTest::newRow("a film past a day of time code")
        << "1\n23:59:59,000 --> 24:00:01,500\nA\n\n2\n24:00:02,000 --> 25:00:00,000\nB\n"
        << "23:59:59:000|24:00:01:125|A;24:00:02:000|25:00:00:000|B";
    // A cue whose end equals or precedes its start is dropped, so only cue 3 remains.
    QTest::newRow("cues not ending after they start skipped")
        << "1\n00:00:02,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> 00:00:02,000\nB\n\n3\n00:00:04,000 --> 00:00:05,000\nC\n"
        << "00:00:04:000|00:00:05:000|C";
    // C and D both start at 5 s and keep their file order after the sort.
    QTest::newRow("sorted by start, stable")
        << "1\n00:00:05,000 --> 00:00:06,000\nC\n\n2\n00:00:01,000 --> 00:00:02,000\nA\n\n"
           "3\n00:00:05,000 --> 00:00:07,000\nD\n\n4\n00:00:03,000 --> 00:00:04,000\nB\n"
        << "00:00:01:000|00:00:02:000|A;00:00:03:000|00:00:04:000|B;00:00:05:000|00:00:06:000|C;"
           "00:00:05:000|00:00:07:000|D";
    // \N splits the text into two lines, and the spaces around it are trimmed.
    QTest::newRow("forced line break makes two lines")
        << "1\n00:00:01,000 --> 00:00:02,000\nUpper \\N Lower\n" << "00:00:01:000|00:00:02:000|Upper/Lower";
    // Only the first \an in a cue sets its alignment: 7 gives left top and the later 3 on line B
    // is ignored, while 5 gives center center.
    QTest::newRow("alignment of the first \\an")
        << "1\n00:00:01,000 --> 00:00:02,000\nA{\\an7}\nB{\\an3}\n\n2\n00:00:03,000 --> 00:00:04,000\n{\\an5}C\n"
        << "00:00:01:000|00:00:02:000|A/B|left top;00:00:03:000|00:00:04:000|C|center center";
    // A line left empty once its markup is removed is dropped, so A and B are still the two lines
    // and {\an8} gives center top.
    QTest::newRow("a line of only markup shows nothing")
        << "1\n00:00:01,000 --> 00:00:02,000\n{\\an8}\nA\nB\n" << "00:00:01:000|00:00:02:000|A/B|center top";
}

void SrtTest::parsesBlocks()
{
    QFETCH(QString, text);
    QFETCH(QString, cues);
    // The cues parsed from each row are flattened by describe() and compared as one string.
    QCOMPARE(describe(srt::parse(text, QStringLiteral("t.srt")).cues), cues);
}

void SrtTest::warnings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("none") << "1\n00:00:01,000 --> 00:00:02,000\nA\n" << QStringList();
    QTest::newRow("blank line inside the text, then the two-line rule")
        << "1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\nC\n"
        << QStringList{"t.srt, line 6: the cue at line 1 has more than two text lines; only the first two are kept"};
    // The warning is given once, at the first timing line with trailing text; the X1:2 of cue 2
    // adds nothing more.
    QTest::newRow("text after the end time, once")
        << "1\n00:00:01,000 --> 00:00:02,000 X1:1\nA\n\n2\n00:00:03,000 --> 00:00:04,000 X1:2\nB\n"
        << QStringList{"t.srt, line 2: the text after the end time is ignored, here and on any later timing line"};
    // Cue 2 ends 1 ms after it starts. 3,000 ms and 3,001 ms both round to tick 750, so the cue
    // counts as not ending after it starts.
    QTest::newRow("cue without text, and cue not ending after it starts")
        << "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:03,001\nB\n\n3\n00:00:05,000 --> 00:00:06,000\nC\n"
        << QStringList{"t.srt, line 1: the cue has no text line and is skipped",
                       "t.srt, line 4: the cue does not end after it starts and is skipped"};
    QTest::newRow("order and overlap")
        << "1\n00:00:05,500 --> 00:00:09,000\nLate\n\n2\n00:00:01,000 --> 00:00:06,000\nEarly\n\n"
           "3\n00:00:08,000 --> 00:00:10,000\nLast\n"
        << QStringList{"t.srt, line 5: the cue starts before the one above it; the cues are written in order of their start times",
                       "t.srt: cues overlap: \"Early\" (00:00:01,000 to 00:00:06,000) is still shown when \"Late\" "
                       "(00:00:05,500 to 00:00:09,000) starts"};
    QTest::newRow("markup removed, once")
        << "1\n00:00:01,000 --> 00:00:02,000\nA\n<s>B</s>\n\n2\n00:00:03,000 --> 00:00:04,000\n{\\pos(1,2)}C\n"
        << QStringList{"t.srt, line 4: markup that a subtitle cannot show (<s>, the face or size of <font>, {\\...} "
                       "other than {\\anN}) is removed, here and wherever else it stands"};
    // A number line with nothing after it counts as a cue without a timing line and is named by
    // its own line, 5.
    QTest::newRow("number line at the end")
        << "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n"
        << QStringList{"t.srt, line 5: the cue has no timing line and is skipped"};
}

void SrtTest::warnings()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // The whole warning list must match, in order; a list with no warnings is an empty list.
    QCOMPARE(srt::parse(text, QStringLiteral("t.srt")).warnings, expected);
}

void SrtTest::textLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("kept");
    // Bold wrapping the whole line is removed, while text that is not recognised markup stays
    // exactly as written.
    QTest::newRow("wrapped in bold") << "<b>Hello</b>" << "Hello";
    QTest::newRow("nested bold ends") << "<b><b>Hi</b></b>" << "Hi";
    QTest::newRow("letter b at ends stays") << "bob" << "bob";
    QTest::newRow("only opening tag") << "<b>Hi" << "Hi";
    QTest::newRow("accents and entities untouched") << "Café &amp; crème" << "Café &amp; crème";
    // "< i" with a space, "<i2>", "<now>" and comparison signs are not taken as tags.
    QTest::newRow("other tags stay text") << "<now> and <i2> and < i> and 2<3,5>1" << "<now> and <i2> and < i> and 2<3,5>1";
    QTest::newRow("braces without a backslash stay text") << "{Laughs} {Y:b}" << "{Laughs} {Y:b}";
    // Markup that is never closed is left as literal text.
    QTest::newRow("unclosed markup stays text") << "<i and {\\an8" << "<i and {\\an8";
    QTest::newRow("other backslashes stay text") << "\\n and \\ N and C:\\x" << "\\n and \\ N and C:\\x";
    QTest::newRow("leading spaces kept") << "   A" << "   A";
}

void SrtTest::textLines()
{
    QFETCH(QString, line);
    QFETCH(QString, kept);
    const SubtitleTable cues = srt::parse(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n") + line + QLatin1Char('\n'),
                                          QStringLiteral("t.srt"))
                                    .cues;
    QCOMPARE(cues.size(), 1);
    QCOMPARE(core::textsOf(cues[0].lines), QStringList{kept});
    // The line must come out as one run without style, so removing the bold leaves no style
    // behind.
    QVERIFY(cues[0].lines[0].size() == 1 && cues[0].lines[0][0].plain());
}

// Each row: the text lines of one cue, and the lines shown, "/"-separated.
// Two lines at most are shown.
void SrtTest::markup_data()
{
    // In the expected strings, cueText::styled writes each styled run as <letters>text</>, with i,
    // u and b for italic, underline and bold, and a colour as <#AARRGGBB>. Unstyled text has no
    // tags.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("shown");
    QTest::newRow("italic") << QStringList{"<i>Hi</i>"} << "<i>Hi</>";
    QTest::newRow("any letter case, anywhere")
        << QStringList{"a <I>b</i> <U>c</U> d"} << "a <i>b</> <u>c</> d";
    QTest::newRow("bold inside the line") << QStringList{"a <b>word</b> here"} << "a <b>word</> here";
    // Nesting gives one run per change of style, each run carrying every style still open.
    QTest::newRow("nested") << QStringList{"<i>a <u>b <b>c</b></u></i>"} << "<i>a </><iu>b </><ibu>c</>";
    // Bold wrapping the whole line is removed, as in textLines, so only the italic remains.
    QTest::newRow("bold ends come off first") << QStringList{"<b><i>Hi</i></b>"} << "<i>Hi</>";
    // Styles still open at a line end carry over to the next line of the same cue.
    QTest::newRow("open at the line end, reopened on the next")
        << QStringList{"<i>Upper", "Lower</i> plain"} << "<i>Upper</>/<i>Lower</> plain";
    QTest::newRow("open until the cue ends") << QStringList{"<i>Unterminated", "still"} << "<i>Unterminated</>/<i>still</>";
    QTest::newRow("stray closing tags") << QStringList{"a</i> b</font>"} << "a b";
    // Colours get full alpha FF: #00ff00 gives FF00FF00, red gives FFFF0000 and #ABC gives
    // FFAABBCC. The outer colour resumes after the inner font closes.
    QTest::newRow("font colours, quoted or not, nested")
        << QStringList{"<font color=\"#00ff00\">g <font color=red>r</font> g</font> <FONT COLOR='#ABC'>x</FONT>"}
        << "<#FF00FF00>g </><#FFFF0000>r</><#FF00FF00> g</> <#FFAABBCC>x</>";
    // Six hex digits without # are accepted as a colour, while the face and size attributes are
    // dropped.
    QTest::newRow("font face and size removed, colour kept")
        << QStringList{"<font size=9 color=\"00ff00\">small green</font> <font face=\"Webdings\">w</font>"}
        << "<#FF00FF00>small green</> w";
    QTest::newRow("unknown colour removed") << QStringList{"<font color=\"nocolour\">t</font>"} << "t";
    QTest::newRow("strike-through removed") << QStringList{"<s>gone</s> text"} << "gone text";
    QTest::newRow("override blocks removed") << QStringList{"{\\i1}a{\\pos(10,20)\\an8} b"} << "a b";
    // \h becomes a no-break space U+00A0 and \N a line break, with the spaces around the break
    // trimmed.
    QTest::newRow("forced break and hard space")
        << QStringList{"A\\hB \\N C\\h"} << QString::fromUtf8("A\u00A0B/C\u00A0");
    QTest::newRow("break keeps the style") << QStringList{"<i>one\\Ntwo</i>"} << "<i>one</>/<i>two</>";
    // Lines left empty after their markup is removed are dropped, leaving only A.
    QTest::newRow("nothing left") << QStringList{"<i></i>", "{\\an8}", "A"} << "A";
}

void SrtTest::markup()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, shown);
    // The lines are joined without a final line end, which parse accepts, as the CRLF row of
    // parsesBlocks also shows.
    const SubtitleTable cues = srt::parse(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n") + lines.join(QLatin1Char('\n')),
                                          QStringLiteral("t.srt"))
                                    .cues;
    QCOMPARE(cues.size(), 1);
    QStringList got;
    for (const core::Line& line : cues[0].lines)
        got << cueText::styled(line);
    QCOMPARE(got.join(QLatin1Char('/')), shown);
}

// interopColor gives AARRGGBB with alpha FF, or an empty string for anything it does not accept.
void SrtTest::colors_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("interop");
    QTest::newRow("#RRGGBB") << "#0000ff" << "FF0000FF";
    QTest::newRow("RRGGBB") << "ff8000" << "FFFF8000";
    // #RGB doubles each digit, so f, 8 and 0 become FF, 88 and 00.
    QTest::newRow("#RGB") << "#f80" << "FFFF8800";
    QTest::newRow("name") << "Brown" << "FFA52A2A";
    QTest::newRow("name with leading zeros") << "navy" << "FF000080";
    // Three digits need the #, although six digits are accepted without it, as the row above
    // shows.
    QTest::newRow("RGB without #") << "f80" << "";
    QTest::newRow("not hexadecimal") << "#12345g" << "";
    QTest::newRow("unknown name") << "blurple" << "";
    QTest::newRow("empty") << "" << "";
}

void SrtTest::colors()
{
    QFETCH(QString, html);
    QFETCH(QString, interop);
    QCOMPARE(srt::interopColor(html), interop);
}

void SrtTest::readingErrorsNameTheLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("separators that are not : , or .")
        << "1\n00x00y01z500 --> 00:00:02,000\nA\n"
        << "notes.srt, line 2: cannot read the timing line \"00x00y01z500 --> 00:00:02,000\" "
           "(expected HH:MM:SS,mmm --> HH:MM:SS,mmm)";
    QTest::newRow("first block without a timing line") << "Hello\nWorld\n"
                                                       << "notes.srt, line 2: cannot read the timing line \"World\" "
                                                          "(expected HH:MM:SS,mmm --> HH:MM:SS,mmm)";
    QTest::newRow("minutes out of range in a later cue")
        << "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:60:01,000 --> 00:60:02,000\nB\n"
        << "notes.srt, line 6: cannot read the timing line \"00:60:01,000 --> 00:60:02,000\": its start time has 60 "
           "minutes (at most 59)";
    QTest::newRow("seconds out of range in the end time")
        << "1\n00:00:01,000 --> 00:00:75\nA\n"
        << "notes.srt, line 2: cannot read the timing line \"00:00:01,000 --> 00:00:75\": its end time has 75 seconds "
           "(at most 59)";
    // The time 100:00:00,000 is read but refused with its own message, while 99:59:59,000 in the
    // same file passes.
    QTest::newRow("hour 100, more than a document holds")
        << "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n99:59:59,000 --> 100:00:00,000\nB\n"
        << "notes.srt, line 5: the cue ends at 100:00:00,000; no subtitle document holds a time of 100 hours or more";
    QTest::newRow("a time without milliseconds runs into other bytes")
        << "1\n00:00:01 --> 00:00:02x\nA\n"
        << "notes.srt, line 2: cannot read the timing line \"00:00:01 --> 00:00:02x\" "
           "(expected HH:MM:SS,mmm --> HH:MM:SS,mmm)";
    QTest::newRow("arrow without a time after a blank line")
        << "1\n00:00:01,000 --> 00:00:02,000\nA\n\nsee --> there\n"
        << "notes.srt, line 5: cannot read the timing line \"see --> there\" (expected HH:MM:SS,mmm --> HH:MM:SS,mmm)";
    // Blank input, and input whose cues are all skipped, both end in the same "no subtitles found"
    // error rather than an empty result.
    QTest::newRow("no cue at all") << "\n \n\t\n" << "no subtitles found in notes.srt";
    QTest::newRow("only cues without text") << "1\n00:00:01,000 --> 00:00:02,000\n\n" << "no subtitles found in notes.srt";
    QTest::newRow("only a cue ending as it starts") << "1\n00:00:01,000 --> 00:00:01,000\nA\n"
                                                    << "no subtitles found in notes.srt";
    // A control character in the text is an error naming the line and the code point in U+XXXX
    // form.
    QTest::newRow("NUL byte in text") << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA") + QChar(0) + QStringLiteral("B\n")
                                      << "notes.srt, line 3: the text holds the control character U+0000";
    QTest::newRow("C1 control character in text")
        << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA") + QChar(0x81) + QStringLiteral("B\n")
        << "notes.srt, line 3: the text holds the control character U+0081";
}

void SrtTest::readingErrorsNameTheLine()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The whole message returned by errorOf, including file name and line, must match the row.
    QCOMPARE(support::errorOf([&] { srt::parse(text, QStringLiteral("notes.srt")); }), expected);
}

// Each row holds raw bytes, the text core::decode must give, and its single warning, or an empty
// string when there should be none.
void SrtTest::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");
    QTest::newRow("UTF-8") << QByteArray("Caf\xC3\xA9") << QStringLiteral("Café") << "";
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF" "1\n") << QStringLiteral("1\n") << "";
    QTest::newRow("UTF-16LE with byte-order mark") << QByteArray("\xFF\xFE" "1\0\xE9\0", 6) << QStringLiteral("1é") << "";
    QTest::newRow("UTF-16BE with byte-order mark") << QByteArray("\xFE\xFF\0" "1\0\xE9", 6) << QStringLiteral("1é") << "";
    // In this row the warning names only the file, without line numbers.
    QTest::newRow("too little to guess: Windows-1252")
        << QByteArray("M\xEAme \x80") << QStringLiteral("Même €") << "t.srt: not valid UTF-8, read as Windows-1252";
    // A file that is mostly valid UTF-8 keeps its UTF-8 lines, and only the named line falls back.
    QTest::newRow("one line of another encoding")
        << QByteArray("Caf\xC3\xA9\r\nd\xC3\xA9j\xC3\xA0\r\nM\xEAme \x93ok\x94\r\n\xC3\x87" "a")
        << QStringLiteral("Café\r\ndéjà\r\nMême “ok”\r\nÇa") << "t.srt: line 3 is not valid UTF-8, read as Windows-1252";
    // Line numbers in the warning count CR CR LF, LF and a lone CR each as one line end, which
    // puts the failing lines at 2 and 5.
    QTest::newRow("several lines of another encoding")
        << QByteArray("\xC3\xA9\r\r\n\xE9\n\xC3\xA9\n\xC3\xA9\n\xE0\r\xC3\xA9")
        << QStringLiteral("é\r\r\né\né\né\nà\ré") << "t.srt: lines 2 and 5 are not valid UTF-8, read as Windows-1252";
    QTest::newRow("UTF-8 and Windows-1252 lines in equal shares")
        << QByteArray("Caf\xC3\xA9\nd\xE9j\xE0\nM\xC3\xAAme\n\xC7" "a\n")
        << QStringLiteral("Café\ndéjà\nMême\nÇa\n") << "t.srt: lines 2 and 4 are not valid UTF-8, read as Windows-1252";
    // Even when UTF-8 lines are as few as or fewer than the others, decoding stays line by line
    // and lists each failing line.
    QTest::newRow("fewer UTF-8 lines than Windows-1252 ones")
        << QByteArray("d\xE9j\xE0\nCaf\xC3\xA9\n\xC7" "a\nplain\n")
        << QStringLiteral("déjà\nCafé\nÇa\nplain\n") << "t.srt: lines 1 and 3 are not valid UTF-8, read as Windows-1252";
    // The UTF-32LE mark begins with the two bytes of the UTF-16LE mark, so this row checks that
    // the longer mark is recognised.
    QTest::newRow("UTF-32LE with byte-order mark")
        << QByteArray("\xFF\xFE\0\0" "1\0\0\0\xE9\0\0\0\0\xF6\x01\0", 16) << QStringLiteral("1é\U0001F600") << "";
    QTest::newRow("UTF-32BE with byte-order mark")
        << QByteArray("\0\0\xFE\xFF\0\0\0" "1\0\0\0\xE9", 12) << QStringLiteral("1é") << "";
}

// A UTF-32 file is read as such, whole, and not as UTF-16 or in pieces as UTF-8.
void SrtTest::utf32Files_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("mark");
    QTest::newRow("little-endian") << "UTF-32LE" << QByteArray("\xFF\xFE\0\0", 4);
    QTest::newRow("big-endian") << "UTF-32BE" << QByteArray("\0\0\xFE\xFF", 4);
}

// Writes the text after the mark as four bytes per code point, in the row's byte order, then reads
// the file through srt::main. 2,500 ms becomes tick 125, and a clean read gives no warnings.
void SrtTest::utf32Files()
{
    QFETCH(QString, encoding);
    QFETCH(QByteArray, mark);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.srt"));
    const QString text = QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,500\r\nDéjà vu\r\n");
    QByteArray bytes = mark;
    for (const uint code : text.toUcs4()) {
        char unit[4];
        encoding == QLatin1String("UTF-32LE") ? qToLittleEndian(code, unit) : qToBigEndian(code, unit);
        bytes.append(unit, 4);
    }
    QVERIFY(support::writeBytes(path, bytes));
    const core::Reading reading = srt::main(path);
    QCOMPARE(describe(reading.cues), QStringLiteral("00:00:01:000|00:00:02:125|Déjà vu"));
    QCOMPARE(reading.warnings, QStringList());
}

void SrtTest::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, warning);
    QStringList warnings;
    QCOMPARE(core::decode(bytes, QStringLiteral("t.srt"), warnings), text);
    // The collected warnings must be exactly the row's one warning, or none when the row's warning
    // is empty.
    QCOMPARE(warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
}

// Files in legacy encodings come out as their text, with a warning naming the encoding.
void SrtTest::legacyFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("warning");  // after the file name
    QTest::addColumn<QString>("cues");
    QTest::newRow("Cyrillic") << "cyrillic-windows-1251.srt" << ": not valid UTF-8, read as Windows-1251"
                              << QString::fromUtf8("00:00:01:000|00:00:03:000|Привет, как дела?/Это проверка кодировки.;"
                                                   "00:00:04:000|00:00:06:000|Вторая реплика на русском языке.");
    // The reader reports GB18030 for the file named for gb2312.
    QTest::newRow("Chinese") << "chinese-gb2312.srt" << ": not valid UTF-8, read as GB18030"
                             << QString::fromUtf8("00:00:01:000|00:00:03:000|你好，这是一个测试。/我们的字幕使用简体中文。;"
                                                  "00:00:04:000|00:00:06:000|第二句字幕在这里。");
    QTest::newRow("Western") << "western-windows-1252.srt" << ": not valid UTF-8, read as Windows-1252"
                             << QString::fromUtf8("00:00:01:000|00:00:03:000|Café crème à la française, déjà vu./"
                                                  "« Où est la bibliothèque ? » — Voilà.");
    QTest::newRow("UTF-8 with a Western line") << "mixed-utf8-windows-1252.srt"
                                               << ": line 7 is not valid UTF-8, read as Windows-1252"
                                               << QString::fromUtf8("00:00:01:000|00:00:03:000|Le phare s’éteint à minuit.;"
                                                                    "00:00:04:000|00:00:06:000|Même le gardien.;"
                                                                    "00:00:07:000|00:00:09:000|Ça suffit, dit-elle.");
}

void SrtTest::legacyFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, warning);
    QFETCH(QString, cues);
    const core::Reading reading = srt::main(testData + file);
    QCOMPARE(describe(reading.cues), cues);
    // The expected warning begins with the full path given to srt::main, followed by the row's
    // suffix.
    QCOMPARE(reading.warnings, QStringList{testData + file + warning});
}

void SrtTest::chosenEncoding()
{
    const QString file = testData + QStringLiteral("cyrillic-windows-1251.srt");
    // With an encoding chosen there is no UTF-8 check and no warning, even when the choice is
    // wrong: KOI8-R yields other letters.
    const core::Reading reading = srt::main(file, QStringLiteral("KOI8-R"));
    QVERIFY(reading.warnings.isEmpty());
    QVERIFY(!core::textOf(reading.cues[0].lines[0]).contains(QString::fromUtf8("Привет")));
    // The alias cp1251 is accepted and reads the same file correctly.
    QCOMPARE(core::textOf(srt::main(file, QStringLiteral("cp1251")).cues[0].lines[0]), QString::fromUtf8("Привет, как дела?"));
    QCOMPARE(support::errorOf([&] { srt::main(file, QStringLiteral("no-such-encoding")); }),
             QStringLiteral("the encoding \"no-such-encoding\" is not known"));
    // Bytes that the chosen encoding reads as control characters are refused:
    // the dash of Windows-1252 is one in ISO-8859-1.
    const QString western = testData + QStringLiteral("western-windows-1252.srt");
    QCOMPARE(support::errorOf([&] { srt::main(western, QStringLiteral("ISO-8859-1")); }),
             western + QStringLiteral(", line 4: the text holds the control character U+0097"));
}

// End to end: the document shows the markup and the alignment, and is a valid Interop subtitle.
void SrtTest::documentsShowMarkup_data()
{
    // Each row holds an SRT file and the trimmed Text elements the document must contain, in
    // order.
    QTest::addColumn<QByteArray>("srt");
    QTest::addColumn<QStringList>("texts");  // the Text lines of the document, trimmed
    // Bottom lines stack upwards: the last line sits at 9.0 and the one above it at 14.5, a step
    // of 5.5; a single line takes 9.0.
    QTest::newRow("without markup, as it always was")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nUpper\nLower\n\n2\n00:00:03,000 --> 00:00:04,000\nOne\n")
        << QStringList{"<Text VAlign=\"bottom\" VPosition=\"14.5\">Upper</Text>",
                       "<Text VAlign=\"bottom\" VPosition=\"9.0\">Lower</Text>",
                       "<Text VAlign=\"bottom\" VPosition=\"9.0\">One</Text>"};
    QTest::newRow("styles on one line, a whole line styled")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n<i>All of it</i>\nsome <u>under</u> <font color=\"yellow\">and <b>more</b></font>\n")
        << QStringList{"<Text VAlign=\"bottom\" VPosition=\"14.5\"><Font Italic=\"yes\">All of it</Font></Text>",
                       "<Text VAlign=\"bottom\" VPosition=\"9.0\">some <Font Underlined=\"yes\">under</Font> "
                       "<Font Color=\"FFFFFF00\">and </Font><Font Weight=\"bold\" Color=\"FFFFFF00\">more</Font></Text>"};
    // For top alignment the order flips, with the first line at 9.0 and the second at 14.5. HAlign
    // is written only when it is not centre.
    QTest::newRow("top, left")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n{\\an7}First\nSecond\n\n2\n00:00:03,000 --> 00:00:04,000\n{\\an8}One\n")
        << QStringList{"<Text HAlign=\"left\" VAlign=\"top\" VPosition=\"9.0\">First</Text>",
                       "<Text HAlign=\"left\" VAlign=\"top\" VPosition=\"14.5\">Second</Text>",
                       "<Text VAlign=\"top\" VPosition=\"9.0\">One</Text>"};
    // Centred lines sit around 0: two lines at -2.75 and 2.75, half of the 5.5 step either side,
    // and one line at 0. \an6 gives right center and \an3 gives right bottom.
    QTest::newRow("centre, right")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n{\\an6}First\\NSecond\n\n2\n00:00:03,000 --> 00:00:04,000\n{\\an5}One\n\n"
                      "3\n00:00:05,000 --> 00:00:06,000\n{\\an3}<i>Low</i>\n")
        << QStringList{"<Text HAlign=\"right\" VAlign=\"center\" VPosition=\"-2.75\">First</Text>",
                       "<Text HAlign=\"right\" VAlign=\"center\" VPosition=\"2.75\">Second</Text>",
                       "<Text VAlign=\"center\" VPosition=\"0\">One</Text>",
                       "<Text HAlign=\"right\" VAlign=\"bottom\" VPosition=\"9.0\"><Font Italic=\"yes\">Low</Font></Text>"};
}

void SrtTest::documentsShowMarkup()
{
    QFETCH(QByteArray, srt);
    QFETCH(QStringList, texts);
    QTemporaryDir dir;
    QFile input(dir.filePath(QStringLiteral("in.srt")));
    QVERIFY(input.open(QIODevice::WriteOnly) && input.write(srt) == srt.size());
    input.close();
    // The tool runs in the temporary folder on the relative name in.srt and must create exactly
    // one folder there, holding subtitle.xml.
    const Run run = runCli({QStringLiteral("in.srt")}, dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QStringList folders = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    const QString document = dir.filePath(folders.first() + QStringLiteral("/subtitle.xml"));
    QStringList got;
    // Only the trimmed lines that start with <Text are kept, so layout and the rest of the
    // document do not affect the comparison.
    for (const QString& line : QString::fromUtf8(contents(document)).split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QLatin1String("<Text")))
            got << line.trimmed();
    QCOMPARE(got, texts);

    REQUIRE_SCHEMAS();
    // Schema validation runs after the text check, and an empty result from schemaProblem means
    // the document passed.
    QCOMPARE(support::schemaProblem(document, QStringLiteral("DCSubtitle.v1.mattsson.xsd")), QString());
}

void SrtTest::encodingOption()
{
    QTemporaryDir dir;
    const QString file = testData + QStringLiteral("cyrillic-windows-1251.srt");
    // An unknown encoding must give exit code 2 and a message on stderr that starts with the
    // tool's name.
    const Run unknown = runCli({QStringLiteral("--encoding"), QStringLiteral("klingon"), file}, dir.path());
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY2(unknown.err.startsWith(QStringLiteral("kestrane-cli: the encoding \"klingon\" is not known; "
                                                   "--list-encodings lists the names it takes")),
             qPrintable(unknown.err));
    // Nothing may be written when the encoding is refused.
    QVERIFY(QDir(dir.path()).isEmpty());

    const Run list = runCli({QStringLiteral("--list-encodings")}, dir.path());
    QCOMPARE(list.exitCode, 0);
    // The list must hold a line starting with windows-1251 that also names cp1251, so aliases
    // appear beside the name.
    QVERIFY2(list.out.contains(QRegularExpression(QStringLiteral("^windows-1251 .*cp1251"), QRegularExpression::MultilineOption)),
             qPrintable(list.out));

    // With the encoding chosen, stdout must not carry the not-valid-UTF-8 message and the Cyrillic
    // text must reach subtitle.xml.
    const Run chosen = runCli({QStringLiteral("--encoding"), QStringLiteral("windows-1251"), file}, dir.path());
    QVERIFY2(chosen.exitCode == 0, qPrintable(chosen.err));
    QVERIFY2(!chosen.out.contains(QLatin1String("not valid UTF-8")), qPrintable(chosen.out));
    const QStringList folders = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    QVERIFY(QString::fromUtf8(contents(dir.filePath(folders.first() + QStringLiteral("/subtitle.xml"))))
                .contains(QString::fromUtf8("Вторая реплика на русском языке.")));
}

// A UTF-8 file is read piece by piece, a mebibyte at a time: it must read as
// the same file read whole does, wherever the pieces end.
void SrtTest::readsLongFilesInPieces_data()
{
    // Each row places `around` at the end of one or two pieces, with the shift choosing on which
    // side of the boundary its bytes fall.
    QTest::addColumn<QByteArray>("srt");
    const QByteArray lf("\n"), crlf("\r\n"), cr("\r"), crcrlf("\r\r\n");
    // Shift 1 puts the LF on the last byte of piece 1, and shift 0 puts it on the first byte of
    // piece 2.
    QTest::newRow("LF before the end of a piece") << longSrt({}, lf, lf, 1, 2, {});
    QTest::newRow("LF at the start of a piece") << longSrt({}, lf, lf, 0, 2, {});
    QTest::newRow("CR LF across the end of a piece") << longSrt({}, crlf, crlf, 1, 2, {});
    // A lone CR as the last byte of a piece must still count as one line end when the next piece
    // starts with text.
    QTest::newRow("CR at the end of a piece, alone") << longSrt({}, cr, cr, 1, 2, {});
    // Shift 1 leaves one CR before the boundary and CR LF after it; shift 2 leaves CR CR before it
    // and the LF after.
    QTest::newRow("CR CR LF across, one CR before") << longSrt({}, crcrlf, crcrlf, 1, 2, {});
    QTest::newRow("CR CR LF across, two CRs before") << longSrt({}, crcrlf, crcrlf, 2, 2, {});
    // Two lone CRs split across the boundary make an empty line inside the padded cue.
    QTest::newRow("CR CR across, a lone CR after") << longSrt({}, cr, "\r\r", 1, 2, {});
    QTest::newRow("blank lines across") << longSrt({}, lf, "\n \n\t\n\n", 2, 2, {});
    // The header holds repeated byte-order marks and a cue without a number, and the tail is a
    // number line alone.
    QTest::newRow("byte-order marks") << longSrt("\xEF\xBB\xBF\xEF\xBB\xBF" "00:00:00,100 --> 00:00:00,200\nfirst\n\n", lf, lf, 1, 1, "9\n");
    QTest::newRow("a third byte-order mark") << longSrt("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF" "00:00:00,100 --> 00:00:00,200\n", lf, lf, 1, 1, {});
    // The character in `around` starts one byte before the boundary, so its bytes are split
    // between two pieces.
    QTest::newRow("a character across the end of a piece") << longSrt({}, lf, "\xC3\xA9\n", 1, 2, "last\n");
    // The remaining rows put decoding failures or reading errors after the first piece or at the
    // very end, so messages and warning order must match the whole read.
    QTest::newRow("not UTF-8 in the last piece") << longSrt({}, crlf, crlf, 1, 2, "1\r\n00:00:01,000 --> 00:00:02,000\r\nM\xEAme\r\n");
    QTest::newRow("not UTF-8 at the end") << longSrt({}, lf, lf, 1, 1, "\xC3");
    QTest::newRow("a bad timing line, then not UTF-8")
        << longSrt("1\n00:00:01 \xC3\xA9 --> 00:00:02\nx\n\n", lf, lf, 1, 2, "M\xEAme\n");
    QTest::newRow("a bad timing line in the last piece") << longSrt({}, lf, lf, 1, 2, "\n1\n00:00:01 -> 00:00:02\nx\n");
    QTest::newRow("a cue number alone at the end") << longSrt({}, crlf, crlf, 1, 1, "\r\n77\r\n\r\n \r\n");
}

void SrtTest::readsLongFilesInPieces()
{
    QFETCH(QByteArray, srt);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.srt"));
    core::writeFile(path, srt);
    // The reference reading decodes the whole file, parses it and puts the decoding warnings
    // before the parsing ones; srt::main must give the same order.
    core::Reading whole;
    const QString wholeError = support::errorOf([&] {
        QStringList warnings;
        const QString text = core::decode(core::readFile(path), path, warnings);
        whole = srt::parse(text, path);
        whole.warnings = warnings + whole.warnings;
    });
    core::Reading pieces;
    // The errors must agree, including both being empty. When both fail, neither Reading is
    // assigned, so the following comparisons see two default values.
    QCOMPARE(support::errorOf([&] { pieces = srt::main(path); }), wholeError);
    QCOMPARE(describe(pieces.cues), describe(whole.cues));
    QCOMPARE(pieces.warnings, whole.warnings);
}

QTEST_GUILESS_MAIN(SrtTest)
#include "tst_srt.moc"
