// The same cues in every input kind kestrane-cli reads, converted into both
// standards and into a two-reel package: the documents hold the times and
// texts that the SRT of those cues gives, and validate. WebVTT and
// SubStation Alpha cues with a place of their own keep it in both standards. (Interop -> SMPTE ->
// Interop giving back the same cues, styles and positions is
// tst_cinemaInput's roundTripsThroughTheOtherStandard.)

#include "handler/cinemaInput.h"
#include "cueText.h"
#include "support.h"

#include <QtTest>

namespace {

// The font goes to every SMPTE run through smpteOptions. The two-reel package is copied before
// each use, so runs never change the test data.
const QString font = support::testData(QStringLiteral("dcp/inputs/Title.ttf"));
const QString twoReels = support::testData(QStringLiteral("dcp/two-reels"));

// One cue in each reel of the two-reel package (2 s and 3 s), one of them italic and of two lines.
const QByteArray srt = "1\n00:00:00,500 --> 00:00:01,500\nFirst\n\n"
                       "2\n00:00:02,500 --> 00:00:04,000\n<i>Second</i>\nline two\n";

// The same two cues in WebVTT's shorter time form.
const QByteArray vtt = "WEBVTT\n\n00:00.500 --> 00:01.500\nFirst\n\n"
                       "00:02.500 --> 00:04.000\n<i>Second</i>\nline two\n";

// PlayResY 288 is the height against which the placed SubStation Alpha cues below are measured.
// {\i1} and {\i0} mark the italic and \N breaks the line.
const QByteArray ass =
    "[Script Info]\nScriptType: v4.00+\nPlayResY: 288\n\n"
    "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
    "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
    "MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,2,2,2,10,10,10,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.50,0:00:01.50,Default,,0,0,0,,First\n"
    "Dialogue: 0,0:00:02.50,0:00:04.00,Default,,0,0,0,,{\\i1}Second{\\i0}\\Nline two\n";

// Italic comes from a tts:fontStyle span and the line break from <br/>.
const QByteArray ttml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:tts=\"http://www.w3.org/ns/ttml#styling\" xml:lang=\"en\">\n"
    "  <body><div>\n"
    "    <p begin=\"00:00:00.500\" end=\"00:00:01.500\">First</p>\n"
    "    <p begin=\"00:00:02.500\" end=\"00:00:04.000\"><span tts:fontStyle=\"italic\">Second</span><br/>line two</p>\n"
    "  </div></body>\n"
    "</tt>\n";

// What the SRT gives: times in ticks of 4 ms, lines, italic spans in brackets.
const QStringList expected = {QStringLiteral("125-375|First"), QStringLiteral("625-1000|[Second]|line two")};

QString problemOf(const support::Run& run)
{
    // An empty string means success; otherwise the exit code and the merged output, for the
    // failure message.
    return run.exitCode == 0 ? QString() : QStringLiteral("exit %1: %2").arg(run.exitCode).arg(support::merged(run));
}

// The one entry that a run wrote into the empty folder `out`.
QString written(const QString& out)
{
    const QStringList entries = support::entries(out);
    // Zero entries or more than one give "", so the caller sees no folder.
    return entries.size() == 1 ? QDir(out).filePath(entries.first()) : QString();
}

// Runs kestrane-cli with `arguments` and a new output folder `name` in `dir`;
// the subtitle folder it wrote, or "" with the failure in `problem`.
QString convert(const QTemporaryDir& dir, const QString& name, const QStringList& arguments, QString& problem)
{
    const QString out = dir.filePath(name);
    QDir().mkpath(out);
    // The output option is appended after the caller's arguments. When the run succeeds but leaves
    // no single entry, the result is "" while `problem` stays empty, so the check fails with an
    // empty message.
    problem = problemOf(support::runCli(arguments + QStringList{QStringLiteral("-o"), out}));
    return problem.isEmpty() ? written(out) : QString();
}

// The only difference between an Interop run and an SMPTE run here.
const QStringList smpteOptions = {QStringLiteral("--standard"), QStringLiteral("smpte"), QStringLiteral("-f"), font};

// The input of `kind`: a text file written here, or a cinema subtitle that
// kestrane-cli makes of the SRT (a document, a track file, or a package's
// track); its path, or "" with the failure in `problem`.
QString input(const QTemporaryDir& dir, const QString& kind, QString& problem)
{
    // The text kinds are written as they are. The SRT is written for every kind, since every
    // cinema kind is made from it.
    const QHash<QString, QByteArray> texts = {{QStringLiteral("srt"), srt},
                                             {QStringLiteral("vtt"), vtt},
                                             {QStringLiteral("ass"), ass},
                                             {QStringLiteral("ttml"), ttml}};
    const QString srtFile = dir.filePath(QStringLiteral("cues.srt"));
    support::writeBytes(srtFile, srt);
    if (texts.contains(kind)) {
        const QString path = dir.filePath(QStringLiteral("cues.") + kind);
        support::writeBytes(path, texts.value(kind));
        return path;
    }
    // The SRT is converted into a copy of the two-reel package with -d. The package folder is
    // returned rather than the output folder, and the test reads it with --from-dcp.
    if (kind == QLatin1String("package")) {
        const QString package = dir.filePath(QStringLiteral("source"));
        support::copyFolder(twoReels, package);
        return convert(dir, QStringLiteral("source-out"), {srtFile, QStringLiteral("-d"), package}, problem).isEmpty()
                   ? QString()
                   : package;
    }
    // The remaining kinds are interop, smpte-xml and smpte-mxf; only interop leaves out
    // smpteOptions.
    const bool smpte = kind != QLatin1String("interop");
    const QString folder = convert(dir, QStringLiteral("made"), smpte ? QStringList{srtFile} + smpteOptions : QStringList{srtFile},
                                   problem);
    if (folder.isEmpty())
        return QString();
    // smpte-mxf takes the track file; the other two take the document from the same output folder.
    return QDir(folder).filePath(kind == QLatin1String("smpte-mxf") ? QStringLiteral("subtitle.mxf")
                                                                   : QStringLiteral("subtitle.xml"));
}

// The documents below `folder` named subtitle.xml.
QStringList documentsIn(const QString& folder)
{
    QStringList documents;
    // Subfolders are searched, so the two-reel package gives one document per reel.
    QDirIterator all(folder, {QStringLiteral("subtitle.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (all.hasNext())
        documents << all.next();
    return documents;
}

QString schemaProblems(const QStringList& documents, const QString& schema)
{
    QStringList problems;
    for (const QString& document : documents)
        problems << support::schemaProblem(document, schema);
    // Valid documents add empty strings. Dropping them means an empty result stands for every
    // document validating.
    problems.removeAll(QString());
    return problems.join(QLatin1Char('\n'));
}

}  // namespace

class TestEveryInput : public QObject {
    Q_OBJECT

private slots:
    void sameCuesInEveryOutput_data()
    {
        QTest::addColumn<QString>("kind");
        // One row for each input kind that kestrane-cli reads.
        for (const char* kind : {"srt", "vtt", "ass", "ttml", "interop", "smpte-xml", "smpte-mxf", "package"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void sameCuesInEveryOutput()
    {
        QFETCH(QString, kind);
        REQUIRE_SCHEMAS();
        REQUIRE_SHARED(support::fixtures(QStringLiteral("xsd/smpte")),
                       QStringLiteral("the SMPTE schemas, against which the written documents are validated"));
        const QTemporaryDir dir;
        QString problem;
        const QString in = input(dir, kind, problem);
        QVERIFY2(!in.isEmpty(), qPrintable(problem));
        // A package is read as a source with --from-dcp; any other kind is given as a file.
        const QStringList source = kind == QLatin1String("package") ? QStringList{QStringLiteral("--from-dcp"), in}
                                                                    : QStringList{in};

        const QString interop = convert(dir, QStringLiteral("interop"), source, problem);
        QVERIFY2(!interop.isEmpty(), qPrintable(problem));
        const QString interopDocument = QDir(interop).filePath(QStringLiteral("subtitle.xml"));
        // The document is read back, and bracketed writes each cue as "start-end|lines". For
        // example, 0.5 s to 1.5 s gives 500/4 = 125 and 1500/4 = 375 ticks, which is
        // "125-375|First".
        QCOMPARE(cueText::bracketed(handler::readCinema({interopDocument}).cues), expected);
        QCOMPARE(schemaProblems({interopDocument}, QStringLiteral("DCSubtitle.v1.mattsson.xsd")), QString());

        const QString smpte = convert(dir, QStringLiteral("smpte"), source + smpteOptions, problem);
        QVERIFY2(!smpte.isEmpty(), qPrintable(problem));
        // The SMPTE cues are read back from the track file, while the schema check below takes
        // subtitle.xml from the same folder.
        QCOMPARE(cueText::bracketed(handler::readCinema({QDir(smpte).filePath(QStringLiteral("subtitle.mxf"))}).cues), expected);
        QCOMPARE(schemaProblems({QDir(smpte).filePath(QStringLiteral("subtitle.xml"))},
                                QStringLiteral("smpte/DCDMSubtitle-2010.xsd")),
                 QString());

        // A fresh copy named "target", kept apart from the "source" copy that the package kind
        // reads.
        const QString package = dir.filePath(QStringLiteral("target"));
        support::copyFolder(twoReels, package);
        QVERIFY2(!convert(dir, QStringLiteral("packaged"), source + QStringList{QStringLiteral("-d"), package}, problem)
                      .isEmpty(),
                 qPrintable(problem));
        // The cues read across both reels must still carry the whole-programme times that the SRT
        // gives.
        QCOMPARE(cueText::bracketed(handler::readPackageSubtitles(package, QString()).cues), expected);
        const QStringList reels = documentsIn(package);
        QCOMPARE(reels.size(), 2);
        // Without smpteOptions the package is written as Interop, so both reel documents are
        // checked against the Interop schema.
        QCOMPARE(schemaProblems(reels, QStringLiteral("DCSubtitle.v1.mattsson.xsd")), QString());
    }

    // Each line of a placed cue stands where its file says, bold as the
    // job's lines are; the documents validate.
    void placedCuesKeepTheirPlace_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("lines");
        const QByteArray placedVtt = "WEBVTT\n\n00:01.000 --> 00:02.000 line:10% position:10% align:start\nUp\n<i>there</i>\n\n"
                                     "00:03.000 --> 00:04.000 line:40%,center position:60%\nMiddle\n";
        // %1 and %2 are filled in later with each standard's attribute names. line:10% gives top
        // 10, and the cue's second line sits 5.5 lower, at 15.5. position:60% centred gives H 10,
        // and line:40%,center gives V -10.
        const QStringList vttLines = {
            QStringLiteral("H%1=\"left\" H%2=\"10\" V%1=\"top\" V%2=\"10\"><Font Weight=\"bold\">Up</Font>"),
            QStringLiteral("H%1=\"left\" H%2=\"10\" V%1=\"top\" V%2=\"15.5\"><Font Italic=\"yes\" Weight=\"bold\">there</Font>"),
            QStringLiteral("H%1=\"center\" H%2=\"10\" V%1=\"center\" V%2=\"-10\"><Font Weight=\"bold\">Middle</Font>")};
        // The replacement must match the Dialogue line exactly, or nothing changes and the
        // expected lines are not found. MarginV 36 with {\an9} gives 36/288 = 12.5 from the top.
        // \pos(96,216) with {\an1} gives (288 - 216)/288 = 25 from the bottom.
        const QByteArray placedAss = QByteArray(ass).replace(
            "Dialogue: 0,0:00:02.50,0:00:04.00,Default,,0,0,0,,{\\i1}Second{\\i0}\\Nline two",
            "Dialogue: 0,0:00:02.50,0:00:04.00,Default,,0,0,36,,{\\an9}Second\\Nline two\n"
            "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,{\\an1\\pos(96,216)}Low left");
        const QStringList assLines = {
            QStringLiteral("H%1=\"right\" V%1=\"top\" V%2=\"12.5\"><Font Weight=\"bold\">Second</Font>"),
            QStringLiteral("H%1=\"right\" V%1=\"top\" V%2=\"18\"><Font Weight=\"bold\">line two</Font>"),
            QStringLiteral("H%1=\"left\" H%2=\"25\" V%1=\"bottom\" V%2=\"25\"><Font Weight=\"bold\">Low left</Font>")};
        QTest::newRow("WebVTT") << QStringLiteral("placed.vtt") << placedVtt << vttLines;
        QTest::newRow("SubStation Alpha") << QStringLiteral("placed.ass") << placedAss << assLines;
    }

    void placedCuesKeepTheirPlace()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, lines);
        REQUIRE_SCHEMAS();
        const QTemporaryDir dir;
        const QString path = dir.filePath(name);
        support::writeBytes(path, text);
        QString problem;
        const QString interop = convert(dir, QStringLiteral("interop"), {path}, problem);
        QVERIFY2(!interop.isEmpty(), qPrintable(problem));
        const QString smpte = convert(dir, QStringLiteral("smpte"), QStringList{path} + smpteOptions, problem);
        QVERIFY2(!smpte.isEmpty(), qPrintable(problem));
        const QString interopDocument = QDir(interop).filePath(QStringLiteral("subtitle.xml"));
        const QString smpteDocument = QDir(smpte).filePath(QStringLiteral("subtitle.xml"));
        // The documents are searched as text for each expected run of attributes.
        const QString interopText = QString::fromUtf8(support::readBytes(interopDocument));
        const QString smpteText = QString::fromUtf8(support::readBytes(smpteDocument));
        for (const QString& line : lines) {
            // Interop spells the attributes HAlign and HPosition, and SMPTE Halign and Hposition.
            // A line therefore becomes, for example, H%1="left" → HAlign="left" in one and
            // Halign="left" in the other.
            QVERIFY2(interopText.contains(line.arg(QStringLiteral("Align"), QStringLiteral("Position"))), qPrintable(interopText));
            QVERIFY2(smpteText.contains(line.arg(QStringLiteral("align"), QStringLiteral("position"))), qPrintable(smpteText));
        }
        // Placed lines must not cost validity in either standard.
        QCOMPARE(schemaProblems({interopDocument}, QStringLiteral("DCSubtitle.v1.mattsson.xsd")), QString());
        QCOMPARE(schemaProblems({smpteDocument}, QStringLiteral("smpte/DCDMSubtitle-2010.xsd")), QString());
    }
};

QTEST_GUILESS_MAIN(TestEveryInput)
#include "tst_everyInput.moc"
