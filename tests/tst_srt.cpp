#include "srt.h"

#include <QtTest>

using subtitles::SubtitleTable;

class SrtTest : public QObject {
    Q_OBJECT
private slots:
    void timeConvert_data();
    void timeConvert();
    void badTimes_data();
    void badTimes();
    void parsesBlocks_data();
    void parsesBlocks();
    void textLines_data();
    void textLines();
    void readingErrorsNameTheLine_data();
    void readingErrorsNameTheLine();
    void decode_data();
    void decode();
};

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
    QTest::newRow("998 ms carries") << "00:00:01,998" << "00:00:02:000";
    QTest::newRow("999 ms carries over minute and hour") << "01:59:59,999" << "02:00:00:000";
    QTest::newRow("full stop before ms") << "10:20:30.500" << "10:20:30:125";
    QTest::newRow("short ms field read as number") << "00:00:01,04" << "00:00:01:001";
    QTest::newRow("last valid") << "23:59:59,996" << "23:59:59:249";
}

void SrtTest::timeConvert()
{
    QFETCH(QString, srt);
    QFETCH(QString, interop);
    QCOMPARE(subtitles::interopTime(srt::timeConvert(srt)), interop);
}

void SrtTest::badTimes_data()
{
    QTest::addColumn<QString>("srt");
    QTest::newRow("hours 24") << "24:00:00,000";
    QTest::newRow("minutes 60") << "00:60:00,000";
    QTest::newRow("seconds 60") << "00:00:60,000";
    QTest::newRow("no milliseconds") << "00:01:39";
    QTest::newRow("four-digit ms") << "00:00:01,1000";
    QTest::newRow("letters") << "0a:00:00,000";
    QTest::newRow("coordinates after") << "00:00:02,000 X1:10";
    QTest::newRow("negative") << "-1:00:00,000";
    QTest::newRow("empty") << "";
}

void SrtTest::badTimes()
{
    QFETCH(QString, srt);
    QVERIFY_EXCEPTION_THROWN(srt::timeConvert(srt), std::runtime_error);
}

// Each row: an SRT text, and the cues expected as "TimeIn|TimeOut|line1/line2" joined by ";".
void SrtTest::parsesBlocks_data()
{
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
    QTest::newRow("numbers not read, blank lines collapse, leading blanks skipped")
        << "\n\n5\n00:00:01,000 --> 00:00:02,000\nA\n\n\n\n9\n00:00:03,000 --> 00:00:04,000\nB\n\n12\n"
           "00:00:05,000 --> 00:00:06,000\nC\n"
        << "00:00:01:000|00:00:02:000|A;00:00:03:000|00:00:04:000|B;00:00:05:000|00:00:06:000|C";
    QTest::newRow("third line dropped") << "1\n00:00:01,000 --> 00:00:02,000\nA\nB\nC\nD\n"
                                        << "00:00:01:000|00:00:02:000|A/B";
    QTest::newRow("spaces-only line is not a separator")
        << "1\n00:00:01,000 --> 00:00:02,000\n   \nB\n" << "00:00:01:000|00:00:02:000|/B";
    QTest::newRow("cue without text skipped, no gap")
        << "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n3\n00:00:05,000 --> 00:00:06,000\n"
        << "00:00:03:000|00:00:04:000|B";
    QTest::newRow("trailing white space of timing line") << "1\n00:00:01,000 --> 00:00:02,000 \t\nA  \n"
                                                         << "00:00:01:000|00:00:02:000|A";
    QTest::newRow("empty file") << "" << "";
}

void SrtTest::parsesBlocks()
{
    QFETCH(QString, text);
    QFETCH(QString, cues);
    QStringList got;
    for (const subtitles::Cue& cue : srt::parse(text, QStringLiteral("t.srt")).cues)
        got << subtitles::interopTime(cue.TimeIn) + QLatin1Char('|') + subtitles::interopTime(cue.TimeOut) +
                   QLatin1Char('|') + subtitles::textsOf(cue.lines).join(QLatin1Char('/'));
    QCOMPARE(got.join(QLatin1Char(';')), cues);
}

void SrtTest::textLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("kept");
    QTest::newRow("wrapped in bold") << "<b>Hello</b>" << "Hello";
    QTest::newRow("nested bold ends") << "<b><b>Hi</b></b>" << "Hi";
    QTest::newRow("bold in the middle stays") << "a <b>word</b> here" << "a <b>word</b> here";
    QTest::newRow("letter b at ends stays") << "bob" << "bob";
    QTest::newRow("italic stays") << "<i>Hi</i>" << "<i>Hi</i>";
    QTest::newRow("only opening tag") << "<b>Hi" << "Hi";
    QTest::newRow("accents and entities untouched") << "Café &amp; crème" << "Café &amp; crème";
}

void SrtTest::textLines()
{
    QFETCH(QString, line);
    QFETCH(QString, kept);
    const SubtitleTable cues = srt::parse(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n") + line + QLatin1Char('\n'),
                                          QStringLiteral("t.srt"))
                                    .cues;
    QCOMPARE(cues.size(), 1);
    QCOMPARE(subtitles::textsOf(cues[0].lines), QStringList{kept});
}

void SrtTest::readingErrorsNameTheLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("coordinates after the end time")
        << "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:01,000 --> 00:00:02,000 X1:10\nB\n"
        << "notes.srt, line 6: cannot read the timing line \"00:00:01,000 --> 00:00:02,000 X1:10\" "
           "(expected HH:MM:SS,mmm --> HH:MM:SS,mmm)";
    QTest::newRow("no cue numbers") << "00:00:01,000 --> 00:00:02,000\nHello\n"
                                    << "notes.srt, line 2: cannot read the timing line \"Hello\" "
                                       "(expected HH:MM:SS,mmm --> HH:MM:SS,mmm)";
    QTest::newRow("seconds out of range") << "1\n00:00:61,000 --> 00:00:62,000\nA\n"
                                          << "notes.srt, line 2: cannot read the timing line \"00:00:61,000 --> "
                                             "00:00:62,000\" (expected HH:MM:SS,mmm --> HH:MM:SS,mmm)";
    QTest::newRow("NUL byte in text") << QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nA") + QChar(0) + QStringLiteral("B\n")
                                      << "notes.srt, line 3: the text holds the control character U+0000";
}

void SrtTest::readingErrorsNameTheLine()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    try {
        srt::parse(text, QStringLiteral("notes.srt"));
        QFAIL("no failure");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromUtf8(e.what()), expected);
    }
}

void SrtTest::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8") << QByteArray("Caf\xC3\xA9") << QStringLiteral("Café");
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF" "1\n") << QStringLiteral("1\n");
    QTest::newRow("UTF-16LE with byte-order mark") << QByteArray("\xFF\xFE" "1\0\xE9\0", 6) << QStringLiteral("1é");
    QTest::newRow("UTF-16BE with byte-order mark") << QByteArray("\xFE\xFF\0" "1\0\xE9", 6) << QStringLiteral("1é");
    QTest::newRow("Windows-1252") << QByteArray("Caf\xE9 \x80 \x93ok\x94") << QStringLiteral("Café € “ok”");
}

void SrtTest::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QStringList warnings;
    QCOMPARE(srt::decode(bytes, QStringLiteral("t.srt"), warnings), text);
    QCOMPARE(warnings.size(), QTest::currentDataTag() == QLatin1String("Windows-1252") ? 1 : 0);
}

QTEST_GUILESS_MAIN(SrtTest)
#include "tst_srt.moc"
