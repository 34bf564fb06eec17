#include "core/conform.h"
#include "core/files.h"
#include "handler/handler.h"

#include "support.h"

#include <QtTest>

// Moving cues onto the output's picture: the conform from the rate a subtitle
// was timed against, and the offset, alone and in whole jobs on a package of
// 48 frames at 24 fps.
class ConformTest : public QObject {
    Q_OBJECT

private slots:
    void conformed_data();
    void conformed();
    void offset_data();
    void offset();
    void refused_data();
    void refused();
    void conformFor_data();
    void conformFor();
    void job_data();
    void job();
};

namespace {

const QString usualPackage = QStringLiteral(KESTRANE_TEST_DATA "/dcp/usual");

// Keeps what a job reports, progress lines and warnings alike.
struct Collector : core::Reporter {
    QStringList lines;
    void progress(const QString& line) override { lines << line; }
    void warning(const QString& line) override { lines << line; }
};

// A Final Cut Pro sequence at 24 x 1000/1001 fps with a title on each pair of frames.
QByteArray sequenceAt23976(const QList<QPair<int, int>>& titles)
{
    QByteArray items;
    for (const auto& [start, end] : titles)
        items += QStringLiteral("<generatoritem><name>Text</name><start>%1</start><end>%2</end>"
                                "<effect><name>Text</name><effectid>Text</effectid><effecttype>generator</effecttype>"
                                "<parameter><parameterid>str</parameterid><value>T%1</value></parameter></effect>"
                                "</generatoritem>")
                     .arg(start)
                     .arg(end)
                     .toUtf8();
    return "<?xml version=\"1.0\"?><xmeml version=\"5\"><sequence><name>S</name>"
           "<rate><ntsc>TRUE</ntsc><timebase>24</timebase></rate><media><video><track>" +
           items + "</track></video></media></sequence></xmeml>";
}

// The document's cues as "TimeIn-TimeOut", separated by " ".
QString cueTimes(const QByteArray& document)
{
    static const QRegularExpression cue(QStringLiteral("TimeIn=\"([0-9:]+)\" TimeOut=\"([0-9:]+)\""));
    QStringList times;
    for (auto it = cue.globalMatch(QString::fromUtf8(document)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        times << match.captured(1) + QLatin1Char('-') + match.captured(2);
    }
    return times.join(QLatin1Char(' '));
}

}  // namespace

void ConformTest::conformed_data()
{
    QTest::addColumn<qint64>("ticks");
    QTest::addColumn<QList<qint64>>("rates");  // source numerator, denominator, output numerator, denominator
    QTest::addColumn<qint64>("expected");
    // An hour of a 23.976 fps screener is 3.6 s less at 24: 899100.899 ticks.
    QTest::newRow("23.976 to 24, an hour") << qint64(900000) << QList<qint64>{24000, 1001, 24, 1} << qint64(899101);
    // An hour at 25 fps is 2 min 30 s more at 24.
    QTest::newRow("25 to 24, an hour") << qint64(900000) << QList<qint64>{25, 1, 24, 1} << qint64(937500);
    QTest::newRow("24 to 25") << qint64(900000) << QList<qint64>{24, 1, 25, 1} << qint64(864000);
    // 12 x 25/24 = 12.5 and 36 x 25/24 = 37.5: halves to the even tick.
    QTest::newRow("half, down to even") << qint64(12) << QList<qint64>{25, 1, 24, 1} << qint64(12);
    QTest::newRow("half, up to even") << qint64(36) << QList<qint64>{25, 1, 24, 1} << qint64(38);
    QTest::newRow("same rate") << qint64(123457) << QList<qint64>{48, 2, 24, 1} << qint64(123457);
}

void ConformTest::conformed()
{
    QFETCH(qint64, ticks);
    QFETCH(QList<qint64>, rates);
    QFETCH(qint64, expected);
    QCOMPARE(core::conformed(ticks, rates[0], rates[1], rates[2], rates[3]), expected);
}

void ConformTest::offset_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("amount");  // ticks, or frames when inFrames
    QTest::addColumn<bool>("inFrames");
    QTest::newRow("SRT form, back") << "-00:00:10,000" << qint64(-2500) << false;
    QTest::newRow("SRT form, full stop, no sign") << "01:02:03.5" << qint64(930875) << false;
    QTest::newRow("seconds") << "+1.5s" << qint64(375) << false;
    // 2 ms is half a tick: to the even one.
    QTest::newRow("seconds, half a tick") << "0.002s" << qint64(0) << false;
    QTest::newRow("seconds, a tick and a half") << "-0.006s" << qint64(-2) << false;
    QTest::newRow("frames") << "240f" << qint64(240) << true;
    QTest::newRow("frames, back, spaces") << " -3f " << qint64(-3) << true;
}

void ConformTest::offset()
{
    QFETCH(QString, text);
    QFETCH(qint64, amount);
    QFETCH(bool, inFrames);
    const handler::Retiming retiming = handler::readRetiming(QString(), text, false);
    QCOMPARE(retiming.offset, amount);
    QCOMPARE(retiming.offsetInFrames, inFrames);
}

void ConformTest::refused_data()
{
    QTest::addColumn<QString>("sourceRate");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("message");
    QTest::newRow("offset without unit") << "" << "10" << "the offset \"10\" is not a signed time such as";
    QTest::newRow("offset, minutes past 59") << "" << "00:75:00" << "the offset \"00:75:00\" has minutes past 59";
    QTest::newRow("rate that is none") << "fast" << "" << "the source rate \"fast\" is not a number of frames";
    QTest::newRow("sequence for SRT") << "sequence" << "" << "an SRT file has none";
}

void ConformTest::refused()
{
    QFETCH(QString, sourceRate);
    QFETCH(QString, offset);
    QFETCH(QString, message);
    const QString error = support::errorOf([&] { handler::readRetiming(sourceRate, offset, false); });
    QVERIFY2(error.contains(message), qPrintable(error));
}

void ConformTest::conformFor_data()
{
    QTest::addColumn<qint64>("overrun");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("output");  // whole frames per second
    QTest::addColumn<QString>("source");  // "" for none
    QTest::newRow("0.1 % at 24") << qint64(900) << qint64(900000) << qint64(24) << "24000/1001";
    QTest::newRow("4 % at 25") << qint64(37500) << qint64(900000) << qint64(25) << "24/1";
    QTest::newRow("1 % at 24") << qint64(9000) << qint64(900000) << qint64(24) << "";
    QTest::newRow("4 % at 24, no common rate") << qint64(37500) << qint64(900000) << qint64(24) << "";
}

void ConformTest::conformFor()
{
    QFETCH(qint64, overrun);
    QFETCH(qint64, length);
    QFETCH(qint64, output);
    QFETCH(QString, source);
    const std::optional<core::EditRate> rate = core::conformFor(overrun, length, output, 1);
    QCOMPARE(rate ? QStringLiteral("%1/%2").arg(rate->numerator).arg(rate->denominator) : QString(), source);
}

void ConformTest::job_data()
{
    QTest::addColumn<QString>("input");       // "srt" or "fcp"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("sourceRate");
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("times");       // of the package's document, "" when the job fails
    QTest::addColumn<QStringList>("reported");  // among the lines reported, or the failure

    // Frames 24 and 36 at 25 fps stay frames 24 and 36 at 24: 1 s and 1.5 s.
    const QByteArray at25 = "1\n00:00:00,960 --> 00:00:01,440\nA\n\n";
    QTest::newRow("SRT at 25 into 24") << "srt" << at25 << "25" << "" << "00:00:01:000-00:00:01:125"
                                       << QStringList{"Timing: conformed from 25 fps to 24 fps (times x 25/24)"};
    QTest::newRow("SRT kept without a rate") << "srt" << at25 << "" << "" << "00:00:00:240-00:00:01:110"
                                             << QStringList();
    // Frames 24, 36 and 37 of a 23.976 fps sequence are those frames of the package:
    // 250, 375 and 385.4 ticks, where their clock times would be 250.25, 375.4 and 385.8.
    const QByteArray titles = sequenceAt23976({{24, 36}, {37, 47}});
    QTest::newRow("sequence at 23.976 into 24")
        << "fcp" << titles << "sequence" << "" << "00:00:01:000-00:00:01:125 00:00:01:135-00:00:01:240"
        << QStringList{"Timing: each title conformed from its own rate to 24 fps, on the same frame numbers"};
    QTest::newRow("sequence at 23.976 without a rate")
        << "fcp" << titles << "" << "" << "00:00:01:000-00:00:01:125 00:00:01:136-00:00:01:240" << QStringList();
    // An hour into the sequence its titles come 3.6 s late.
    QTest::newRow("sequence at 23.976, drift said")
        << "fcp" << sequenceAt23976({{24, 36}, {86400, 86424}}) << "" << ""
        << "00:00:01:000-00:00:01:125 01:00:03:150-01:00:04:150"
        << QStringList{"titles are timed at 23.976 fps and the output plays 24 fps: by the end of the last "
                       "(01:00:04,600) they come 3.6 s late against their frames; the source rate \"sequence\""};
    // Back 1.2 s: the first cue is cut at 0, the second dropped; forward 12 frames: half a second.
    const QByteArray three = "1\n00:00:00,500 --> 00:00:01,000\nA\n\n2\n00:00:00,800 --> 00:00:01,500\nB\n\n"
                             "3\n00:00:01,200 --> 00:00:02,000\nC\n\n";
    QTest::newRow("offset back") << "srt" << three << "" << "-1.2s" << "00:00:00:000-00:00:00:075 00:00:00:000-00:00:00:200"
                                 << QStringList{"the offset \"-1.2s\" moves 2 of 3 cues before the start of the film: "
                                                "1 cut to start at 00:00:00,000, 1 dropped",
                                                "Timing: shifted by -00:00:01,200"};
    QTest::newRow("offset forward in frames")
        << "srt" << at25 << "" << "+12f" << "00:00:01:115-00:00:01:235"
        << QStringList{"Timing: shifted by +00:00:00,500 (12 frames at 24 fps)"};
    // The offset comes after the conform: 1 s, 1.5 s, then 0.5 s later.
    QTest::newRow("conform, then offset")
        << "srt" << at25 << "25" << "00:00:00,500" << "00:00:01:125-00:00:02:000"
        << QStringList{"Timing: conformed from 25 fps to 24 fps (times x 25/24), then shifted by +00:00:00,500"};
    QTest::newRow("offset past every cue")
        << "srt" << at25 << "" << "-00:00:02,000" << ""
        << QStringList{"the offset \"-00:00:02,000\" puts every cue of"};
    QTest::newRow("unrelated rates") << "srt" << at25 << "30" << "" << ""
                                     << QStringList{"the source rate 30 fps and the output's 24 fps are not a speed "
                                                    "change of each other by less than 5 %"};
    // 2.4 s of cues at 25 fps into 2 s at 24 overrun by 0.5 s; conformed they fit.
    QTest::newRow("overrun said")
        << "srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,500\nA\n\n") << "" << "" << "00:00:01:000-00:00:02:125"
        << QStringList{"1 of 1 cues end after the package's first reel, which ends at 00:00:02:00 at 24 fps (the last "
                       "ends 0.5 s after it), so they will not be shown"};
}

void ConformTest::job()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, content);
    QFETCH(QString, sourceRate);
    QFETCH(QString, offset);
    QFETCH(QString, times);
    QFETCH(QStringList, reported);
    QTemporaryDir folder;
    const QString dcpDir = folder.filePath(QStringLiteral("dcp"));
    support::copyFolder(usualPackage, dcpDir);
    handler::Job job;
    job.file = folder.filePath(input == QLatin1String("srt") ? QStringLiteral("in.srt") : QStringLiteral("in.xml"));
    job.type = input == QLatin1String("srt") ? handler::InputType::srt : handler::InputType::finalCutPro;
    job.output = folder.path();
    job.language = QStringLiteral("fr");
    job.dcpDir = dcpDir;
    job.sourceRate = sourceRate;
    job.offset = offset;
    Collector collector;
    QString subtitleId;
    const QString error = support::errorOf([&] {
        core::writeFile(job.file, content);
        subtitleId = handler::main(job, collector);
    });
    if (times.isEmpty()) {
        QVERIFY2(error.contains(reported.value(0)), qPrintable(error));
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(cueTimes(support::readBytes(folder.filePath(subtitleId + QStringLiteral("/subtitle.xml")))), times);
    for (const QString& line : reported)
        QVERIFY2(collector.lines.contains(line) ||
                     std::any_of(collector.lines.begin(), collector.lines.end(),
                                 [&](const QString& l) { return l.endsWith(line) || l.contains(line); }),
                 qPrintable(line + QStringLiteral("\nnot among:\n") + collector.lines.join('\n')));
}

QTEST_GUILESS_MAIN(ConformTest)
#include "tst_conform.moc"
