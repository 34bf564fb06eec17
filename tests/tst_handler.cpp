/*
 * Tests the handler's checks on a subtitle job: colour names, input type detection, default
 * filling, font reading and naming, screen positions, language recognition, and the promise that a
 * failing or cancelled job leaves the disk unchanged. Most cases are data-driven, so each
 * `foo_data` slot builds rows that Qt Test feeds to the matching `foo` slot through `QFETCH`. The
 * pure helpers `hexColor`, `typeOf` and `portableName` are called directly. `complete` is used
 * where only the filled-in job matters, and `main` where the test must prove that nothing was
 * written. Temporary folders and `support::PackageScene` keep every case on its own files.
 */
#include "handler/handler.h"
#include "support.h"

#include <QtTest>

#include <optional>

// Qt Test runs each private slot as a test function, and pairs a slot with the `_data` slot of the
// same name to repeat it once per row.
class HandlerTest : public QObject {
    Q_OBJECT
private slots:
    void hexColor_data();
    void hexColor();
    void unknownColourFails_data();
    void unknownColourFails();
    void typeOf_data();
    void typeOf();
    void completeFillsDefaults();
    void completeSplitsFont_data();
    void completeSplitsFont();
    void portableName_data();
    void portableName();
    void fontKinds_data();
    void fontKinds();
    void typedValuesStay();
    void positionsOnScreen_data();
    void positionsOnScreen();
    void languageOfTheJob_data();
    void languageOfTheJob();
    void badJobWritesNothing_data();
    void badJobWritesNothing();
    void cancelledAtEverySafePoint_data();
    void cancelledAtEverySafePoint();
};

void HandlerTest::hexColor_data()
{
    // Each row gives what the user typed and the eight-digit upper-case hex value expected back.
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("value");
    // An empty colour falls back to opaque white, the same value as the `white` row.
    QTest::newRow("empty") << "" << "FFFFFFFF";
    QTest::newRow("white") << "white" << "FFFFFFFF";
    QTest::newRow("White") << "White" << "FFFFFFFF";
    QTest::newRow("yellow") << "yellow" << "FFFFFF00";
    QTest::newRow("Yellow") << "Yellow" << "FFFFFF00";
    QTest::newRow("black") << "black" << "FF000000";
    QTest::newRow("Black") << "Black" << "FF000000";
    // Eight hex digits pass through as given; the next row shows lower-case digits are upper-cased
    // rather than refused.
    QTest::newRow("hex upper") << "FF00FF00" << "FF00FF00";
    QTest::newRow("hex lower is upper-cased") << "80ffcc00" << "80FFCC00";
}

void HandlerTest::hexColor()
{
    QFETCH(QString, color);
    QFETCH(QString, value);
    QCOMPARE(handler::hexColor(color), value);
}

void HandlerTest::unknownColourFails_data()
{
    // Each of these must throw. Names are matched only in lower case or with a capital first
    // letter, so "WHITE" fails; six digits, a leading '#', and a leading space are refused too.
    QTest::addColumn<QString>("color");
    QTest::newRow("WHITE") << "WHITE";
    QTest::newRow("red") << "red";
    QTest::newRow("six digits") << "FF00FF";
    QTest::newRow("hash form") << "#FF00FF00";
    QTest::newRow("spaces") << " white";
}

void HandlerTest::unknownColourFails()
{
    QFETCH(QString, color);
    try {
        handler::hexColor(color);
        QFAIL("no failure");
    } catch (const std::runtime_error& e) {
        const QString message = QString::fromUtf8(e.what());
        // The message must quote the input in double quotes and also name "yellow", so the user
        // sees what was rejected and what is accepted.
        QVERIFY2(message.contains(QLatin1Char('"') + color + QLatin1Char('"')), e.what());
        QVERIFY2(message.contains(QLatin1String("yellow")), e.what());
    }
}

void HandlerTest::typeOf_data()
{
    // The type comes from the name alone: the case of the extension is ignored, and an empty
    // string means no known type.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("type");
    QTest::newRow("srt") << "film.srt" << "srt";
    QTest::newRow("xml") << "cut.xml" << "xml";
    QTest::newRow("upper-case SRT") << "FILM_FR.SRT" << "srt";
    QTest::newRow("upper-case XML, unread") << "cut.XML" << "xml";
    // Here ".srt" sits in a folder name and ".xml" in the file name, and the expected answer is
    // srt, so the check covers the whole path with srt taking precedence.
    QTest::newRow("folder named .srt wins") << "/work/a.srt.d/cut.xml" << "srt";
    QTest::newRow("neither") << "film.txt" << "";
    QTest::newRow("empty") << "" << "";
}

void HandlerTest::typeOf()
{
    QFETCH(QString, file);
    QFETCH(QString, type);
    const std::optional<handler::InputType> found = handler::typeOf(file);
    // Maps the optional result to the table's strings: no value becomes an empty string, srt
    // becomes "srt", and any other value becomes "xml".
    QCOMPARE(!found ? QString() : *found == handler::InputType::srt ? QStringLiteral("srt") : QStringLiteral("xml"), type);
}

void HandlerTest::completeFillsDefaults()
{
    const handler::Completed done = handler::complete(handler::Job());
    QCOMPARE(done.style.color, QStringLiteral("FFFFFFFF"));
    QCOMPARE(done.style.size, QStringLiteral("40"));
    QCOMPARE(done.style.position, QStringLiteral("9.0"));
    QCOMPARE(done.style.upperPosition, QStringLiteral("14.5"));
    QCOMPARE(done.style.font, QString());
    // With no font given, both the font name in the style and the font bytes stay empty.
    QCOMPARE(done.font, QByteArray());
    QCOMPARE(done.outputDir, QStringLiteral("."));
}

void HandlerTest::completeSplitsFont_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("name");
    // The expected name keeps only the last path component, with spaces turned into underscores as
    // `portableName` does.
    QTest::newRow("absolute with space") << "Volumes/Fonts/Title Sans.ttf" << "Title_Sans.ttf";
    QTest::newRow("relative") << "fonts/extra/A.ttf" << "A.ttf";
    QTest::newRow("bare") << "A.ttf" << "A.ttf";
}

// Relative paths are taken from the current folder, absolute ones as they are.
void HandlerTest::completeSplitsFont()
{
    QFETCH(QString, font);
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Creates the font's parent folders inside the temporary folder so the relative path in the
    // row exists there.
    QVERIFY(QDir(dir.path()).mkpath(QFileInfo(font).path()));
    // The length is given explicitly so the embedded zero bytes are kept; the data begins 00 01 00
    // 00, which `fontKinds` accepts as TrueType.
    const QByteArray glyphs("\0\1\0\0glyphs", 10);
    QFile file(dir.filePath(font));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(glyphs) == glyphs.size());
    file.close();
    const QString previous = QDir::currentPath();
    // Switching into the temporary folder makes the relative row path resolve to the file just
    // written.
    QVERIFY(QDir::setCurrent(dir.path()));
    // Runs the same check twice, once with the path as typed and once made absolute, to show both
    // forms give the same name and bytes.
    for (const QString& path : {font, dir.filePath(font)}) {
        handler::Job job;
        job.font = path;
        const handler::Completed done = handler::complete(job);
        QCOMPARE(done.style.font, name);
        QCOMPARE(done.font, glyphs);
    }
    // Puts the process's current folder back so later tests resolve paths as before.
    QDir::setCurrent(previous);
}

void HandlerTest::portableName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("portable");
    // Letters, digits, '-', '_' and '.' stay as they are; each other character becomes '_'.
    QTest::newRow("portable already") << "Title-Sans_2.0.otf" << "Title-Sans_2.0.otf";
    QTest::newRow("spaces") << "Title Sans Bold.ttf" << "Title_Sans_Bold.ttf";
    // Each accented letter and the space become one underscore each, so "Déjà Vu" turns into
    // "D_j__Vu", and the extension's case is kept.
    QTest::newRow("accents") << QStringLiteral("Déjà Vu.TTF") << "D_j__Vu.TTF";
    // The emoji takes two UTF-16 code units yet yields a single '_', so replacement counts whole
    // characters, not code units.
    QTest::newRow("outside the BMP, one character") << QStringLiteral("A\U0001F600.ttf") << "A_.ttf";
    QTest::newRow("control character and quote") << QStringLiteral("a\u0001\"b.ttf") << "a__b.ttf";
}

void HandlerTest::portableName()
{
    QFETCH(QString, name);
    QFETCH(QString, portable);
    QCOMPARE(handler::portableName(name), portable);
}

void HandlerTest::fontKinds_data()
{
    // The raw file contents for each row.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("failure");  // "" when the font is taken
    QTest::addColumn<bool>("warned");      // about its size
    // The length 8 is given so the leading zero bytes count; this is the TrueType signature the
    // failure message below names.
    QTest::newRow("TrueType") << QByteArray("\0\1\0\0rest", 8) << "" << false;
    QTest::newRow("TrueType, older Macs") << QByteArray("true rest") << "" << false;
    QTest::newRow("OpenType") << QByteArray("OTTO rest") << "" << false;
    // Four signature bytes plus 640 × 1024 − 4 filler make exactly 655360 bytes, the limit itself,
    // which gets no warning.
    QTest::newRow("640 KiB") << QByteArray("OTTO").append(QByteArray(640 * 1024 - 4, 'x')) << "" << false;
    // One byte more, 655361 bytes, crosses the limit; the expected warning reports it as 641 KiB.
    QTest::newRow("one byte over 640 KiB") << QByteArray("OTTO").append(QByteArray(640 * 1024 - 3, 'x')) << ""
                                           << true;
    // The failure shows the first four bytes in hex and lists the three accepted signatures.
    QTest::newRow("WOFF web font") << QByteArray("wOFF rest")
                                   << "is not a TrueType or OpenType font: it begins with the bytes 77 4F 46 46; "
                                      "expected it to begin with the bytes 00 01 00 00, \"true\" or \"OTTO\""
                                   << false;
    QTest::newRow("font collection") << QByteArray("ttcf rest") << "it begins with the bytes 74 74 63 66" << false;
    // Files shorter than the four signature bytes are refused with their byte count instead of a
    // hex dump.
    QTest::newRow("too short") << QByteArray("OT") << "is not a TrueType or OpenType font: it holds only 2 bytes"
                               << false;
    QTest::newRow("empty") << QByteArray() << "it holds only 0 bytes" << false;
}

// The font is checked before anything is written: a file that is no
// TrueType or OpenType font is refused, one too large for some servers taken
// with a warning that names its size.
void HandlerTest::fontKinds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, failure);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    handler::Job job;
    // The font is written inside the temporary folder, so the path in every message is known in
    // advance.
    job.font = dir.filePath(QStringLiteral("Title.ttf"));
    QFile file(job.font);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    try {
        const handler::Completed done = handler::complete(job);
        // Reaching here means the font was accepted, which is only correct for rows with no
        // expected failure.
        QVERIFY2(failure.isEmpty(), "the font was taken");
        const QString warning =
            QStringLiteral("the font file \"%1\" is 641 KiB; some cinema servers refuse fonts larger than 640 KiB")
                .arg(job.font);
        QCOMPARE(done.warnings, warned ? QStringList{warning} : QStringList());
    } catch (const std::runtime_error& e) {
        QVERIFY2(!failure.isEmpty(), e.what());
        // Every refusal must start by naming the font file in quotes, and then contain the row's
        // specific reason.
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("the font file \"%1\" ").arg(job.font)), e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(failure), e.what());
    }
}

void HandlerTest::typedValuesStay()
{
    handler::Job job;
    // Values the user typed are kept as typed, so "9" is not rewritten to "9.0".
    job.size = QStringLiteral("52");
    job.position = QStringLiteral("9");
    job.separation = QStringLiteral("6");
    job.color = QStringLiteral("Yellow");
    const handler::Completed done = handler::complete(job);
    QCOMPARE(done.style.size, QStringLiteral("52"));
    QCOMPARE(done.style.position, QStringLiteral("9"));
    // The upper line is position plus separation, 9 + 6 = 15, printed with one decimal place.
    QCOMPARE(done.style.upperPosition, QStringLiteral("15.0"));
    // The capitalised name "Yellow" maps to the same value as "yellow".
    QCOMPARE(done.style.color, QStringLiteral("FFFFFF00"));
}

void HandlerTest::positionsOnScreen_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("separation");
    // Empty position or separation means the defaults of 9.0 and 5.5.
    QTest::addColumn<QString>("failure");  // "" when both lines stand on the screen
    QTest::newRow("defaults") << "" << "" << "";
    // 94.5 + 5.5 = 100, exactly the top edge, so it is still on screen.
    QTest::newRow("upper line at the top edge") << "94.5" << "" << "";
    QTest::newRow("lower line at the bottom edge, one line") << "0" << "0" << "";
    QTest::newRow("lower line at the top edge") << "100" << "0" << "";
    // A negative separation puts the upper line under the lower one: 50 − 50 = 0, the bottom edge,
    // which is allowed.
    QTest::newRow("upper line below the lower, at the bottom edge") << "50" << "-50" << "";
    // 95 + 5.5 = 100.5 is off the top. The allowed separations run from 0 − 95 = −95.0 to 100 − 95
    // = 5.0 so both lines stay within 0 to 100.
    QTest::newRow("upper line pushed above the screen")
        << "95" << ""
        << "the separation \"5.5\" puts the upper line of a two-line cue at 100.5 % of the screen's height, off the "
           "screen: with the position \"95\" choose a separation from -95.0 to 5.0";
    QTest::newRow("upper line far above") << "9" << "91.5"
                                          << "the separation \"91.5\" puts the upper line of a two-line cue at 100.5 %";
    // 0 + (−1) = −1.0 is below the screen; with position 0 the range is 0.0 to 100.0.
    QTest::newRow("upper line below the screen") << "0" << "-1"
                                                 << "the separation \"-1\" puts the upper line of a two-line cue at "
                                                    "-1.0 % of the screen's height, off the screen: with the position "
                                                    "\"0\" choose a separation from 0.0 to 100.0";
    // The lowest line is checked first, against the fixed range 0 to 100.
    QTest::newRow("position above the screen")
        << "120" << ""
        << "the position \"120\" puts the lowest line at 120.0 % of the screen's height, off the screen: choose a "
           "position from 0 to 100";
    QTest::newRow("position below the screen") << "-0.5" << "5" << "the position \"-0.5\" puts the lowest line at -0.5 %";
}

// Lines off the screen are refused with the job's values, before anything is read.
void HandlerTest::positionsOnScreen()
{
    QFETCH(QString, position);
    QFETCH(QString, separation);
    QFETCH(QString, failure);
    // No input file is set, so any failure must come from the position check itself, with no file
    // read at all.
    handler::Job job;
    job.position = position;
    job.separation = separation;
    try {
        handler::complete(job);
        QVERIFY2(failure.isEmpty(), "the position was taken");
    } catch (const std::runtime_error& e) {
        QVERIFY2(!failure.isEmpty(), e.what());
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(failure), e.what());
    }
}

void HandlerTest::languageOfTheJob_data()
{
    QTest::addColumn<QString>("typed");
    // A "package" row sets a package folder and keeps the default Interop standard.
    QTest::addColumn<QString>("target");    // "interop", "smpte", or "package" (an Interop one)
    QTest::addColumn<QString>("language");  // that the subtitle document carries; the failure's message when refused
    QTest::addColumn<QString>("tag");       // that labels tracks and SMPTE documents
    QTest::addColumn<QString>("warning");   // "" for none
    // Template for the refusal; `%1` is replaced by what the user typed.
    const QString refused = QStringLiteral(
        "the language \"%1\" is not recognised: give its ISO 639 code, its language tag, or its name in English or in "
        "the language itself, such as \"fr\", \"fre\", \"fr-CA\", \"French\" or \"Français\"");
    QTest::newRow("code") << "fr" << "interop" << "fr" << "fr" << "";
    QTest::newRow("English name") << "French" << "interop" << "fr" << "fr" << "";
    // The language's own name, with its accent, is recognised as well as its English name.
    QTest::newRow("own name, package") << "Français" << "package" << "fr" << "fr" << "";
    QTest::newRow("bibliographic code, SMPTE") << "ger" << "smpte" << "de" << "de" << "";
    QTest::newRow("tag, package") << "fr-ca" << "package" << "fr-CA" << "fr-CA" << "";
    // For an Interop document with no package, an unknown language is kept as typed in the
    // document, the track tag falls back to "en", and a warning says so.
    QTest::newRow("unknown, Interop alone") << "Klingonese" << "interop" << "Klingonese" << "en"
                                            << "the language \"Klingonese\" is not recognised; the subtitle "
                                               "document carries it as typed";
    // Where the tag would label a package or an SMPTE document, the same unknown input is refused
    // instead, with the full template message.
    QTest::newRow("unknown, package") << "fra-XX" << "package" << refused.arg("fra-XX") << "" << "";
    QTest::newRow("unknown, SMPTE") << "Klingonese" << "smpte" << refused.arg("Klingonese") << "" << "";
    QTest::newRow("empty, Interop alone") << "" << "interop" << "" << "en" << "";
    // An empty language only warns when a package track gets the "en" fallback; the Interop-only
    // row gets no warning.
    QTest::newRow("empty, package") << "" << "package" << "" << "en"
                                    << "no language given; the track added to the package is labelled \"en\"";
}

// The language is recognised once, for the documents and the tracks alike,
// and refused before anything is read where it would label a package or an
// SMPTE document.
void HandlerTest::languageOfTheJob()
{
    QFETCH(QString, typed);
    QFETCH(QString, target);
    QFETCH(QString, language);
    QFETCH(QString, tag);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    handler::Job job;
    job.language = typed;
    if (target == QLatin1String("package"))
        job.dcpDir = dir.filePath(QStringLiteral("package"));
    if (target == QLatin1String("smpte")) {
        job.standard = handler::Standard::smpte;
        // SMPTE rows also get a font file that starts with "OTTO", a signature `fontKinds`
        // accepts, so the job is not stopped by the font check.
        job.font = dir.filePath(QStringLiteral("Title.ttf"));
        QFile font(job.font);
        // 9 is the length of "OTTO rest".
        QVERIFY(font.open(QIODevice::WriteOnly) && font.write("OTTO rest") == 9);
    }
    try {
        const handler::Completed done = handler::complete(job);
        // An empty tag marks a row that must be refused, so success on such a row fails the test.
        QVERIFY2(!tag.isEmpty(), "the language was taken");
        QCOMPARE(done.style.language, language);
        QCOMPARE(done.language.tagOrEnglish(), tag);
        QCOMPARE(done.warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
    } catch (const std::runtime_error& e) {
        QVERIFY2(tag.isEmpty(), e.what());
        // On refusal the whole message must equal the expected one, not just contain it.
        QCOMPARE(QString::fromUtf8(e.what()), language);
    }
}

void HandlerTest::badJobWritesNothing_data()
{
    QTest::addColumn<QString>("field");
    // The placeholder is swapped for the real path both in the value and in the expected message.
    QTest::addColumn<QString>("value");  // "DIR" stands for the job's temporary folder
    QTest::addColumn<QString>("message");
    QTest::newRow("fractional size") << "size" << "40.5" << "size \"40.5\" is not a positive whole number";
    QTest::newRow("zero size") << "size" << "0" << "size \"0\" is not a positive whole number";
    QTest::newRow("bad position") << "position" << "nine" << "position \"nine\" is not a number";
    // 1e999 overflows a double, so the text counts as not a number.
    QTest::newRow("bad separation") << "separation" << "1e999" << "separation \"1e999\" is not a number";
    QTest::newRow("missing font") << "font" << "DIR/absent/A.ttf" << "cannot read the font file \"DIR/absent/A.ttf\"";
    QTest::newRow("font is a folder") << "font" << "DIR" << "cannot read the font file \"DIR\"";
    // A font named like the subtitle document is refused by name even though the file does not
    // exist.
    QTest::newRow("font named like the document, not there")
        << "font" << "DIR/absent/subtitle.xml"
        << "the font file \"DIR/absent/subtitle.xml\" cannot be called subtitle.xml, the name of the subtitle document";
    QTest::newRow("missing output") << "output" << "DIR/absent" << "the output folder \"DIR/absent\" does not exist";
    QTest::newRow("unknown colour") << "color" << "WHITE" << "the colour \"WHITE\" is not recognised";
    // With the default separation of 5.5, position 95 puts the upper line off the screen; see
    // `positionsOnScreen`.
    QTest::newRow("line off the screen") << "position" << "95" << "the separation \"5.5\" puts the upper line";
    QTest::newRow("unknown language for a package") << "language" << "Klingonese"
                                                    << "the language \"Klingonese\" is not recognised";
}

// A job with a bad value fails before it writes anything, whatever its input.
void HandlerTest::badJobWritesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    handler::Job job;
    // The input file does not exist, so any read of it would fail; each bad value must therefore
    // be caught before the input is touched.
    job.file = dir.filePath(QStringLiteral("absent.srt"));
    // By default the output goes into the temporary folder itself, so the empty-folder check at
    // the end covers any output written.
    job.output = dir.path();
    const QString typed = QString(value).replace(QLatin1String("DIR"), dir.path());
    if (field == QLatin1String("size"))
        job.size = typed;
    else if (field == QLatin1String("position"))
        job.position = typed;
    else if (field == QLatin1String("separation"))
        job.separation = typed;
    else if (field == QLatin1String("font"))
        job.font = typed;
    else if (field == QLatin1String("color"))
        job.color = typed;
    else if (field == QLatin1String("language")) {
        job.language = typed;
        job.dcpDir = dir.filePath(QStringLiteral("package"));  // which the language would label
    } else
        job.output = typed;
    core::Console console;
    try {
        handler::main(job, console);
        QFAIL("no failure");
    } catch (const std::runtime_error& e) {
        const QString expected = QString(message).replace(QLatin1String("DIR"), dir.path());
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(expected), e.what());
    }
    // Nothing at all may be left in the temporary folder, hidden entries included, after the job
    // has failed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

namespace {

// A reporter that throws away progress and warnings, so cancellation runs print nothing.
class Silent : public core::Reporter {
public:
    void progress(const QString&) override {}
    void warning(const QString&) override {}
};

}  // namespace

// The job asks `cancelled` at each of its safe points. Cancelled at each in
// turn, it stops there with the output folder and the package as they were,
// taking back what it wrote; asked once more than it has points, it ends as
// it would have.
void HandlerTest::cancelledAtEverySafePoint_data()
{
    // The named package is copied into a fresh scene for each pass; an empty string means no
    // package is involved.
    QTest::addColumn<QString>("package");  // in tests/data, "" for none
    QTest::addColumn<bool>("smpte");
    QTest::addColumn<bool>("versionFile");
    // The three-reel rows count one point before the first write, one per reel, one for the
    // package's change and one for its swap: 1 + 3 + 1 + 1 = 6.
    QTest::addColumn<int>("points");  // before the first write, each reel, the package's change, its swap
    QTest::newRow("Interop, no package") << "" << false << false << 1;
    QTest::newRow("SMPTE, no package") << "" << true << false << 1;
    QTest::newRow("Interop, three reels") << "dcp/three-reels" << false << false << 6;
    QTest::newRow("SMPTE, three reels") << "dcp-smpte/three-reels" << true << false << 6;
    QTest::newRow("Interop, version file") << "dcp/usual" << false << true << 2;
}

void HandlerTest::cancelledAtEverySafePoint()
{
    QFETCH(QString, package);
    QFETCH(bool, smpte);
    QFETCH(bool, versionFile);
    QFETCH(int, points);
    // Runs one pass per safe point, plus one extra pass in which cancellation is never granted.
    for (int point = 1; point <= points + 1; ++point) {
        // A new scene for each pass keeps a half-finished earlier pass from affecting the next.
        const support::PackageScene scene(package.isEmpty() ? QString() : support::testData(package));
        handler::Job job;
        job.file = scene.input(QStringLiteral("film.srt"), "1\n00:00:00,500 --> 00:00:03,500\nHello\n");
        job.output = scene.out;
        job.language = QStringLiteral("fr");
        job.font = support::testData(QStringLiteral("dcp/inputs/Title.ttf"));
        job.standard = smpte ? handler::Standard::smpte : handler::Standard::interop;
        job.dcpDir = package.isEmpty() ? QString() : scene.package;
        job.vfDir = versionFile ? scene.path(QStringLiteral("vf")) : QString();
        int asked = 0;
        // The callback answers true from its `point`-th call onward, so pass n cancels at the nth
        // safe point.
        job.cancelled = [&] { return ++asked >= point; };
        // A snapshot of the whole scene, taken before the job runs, to compare with afterwards.
        const support::Snapshot before = support::snapshot(scene.root);
        Silent silent;
        QString cancelled;
        try {
            handler::main(job, silent);
        } catch (const core::Cancelled& e) {
            cancelled = QString::fromUtf8(e.what());
        }
        const QString at = QStringLiteral("safe point %1").arg(point);
        // In the extra pass the job must finish uncancelled and must have asked exactly `points`
        // times, which proves the count in the table is right.
        if (point > points) {
            QVERIFY2(cancelled.isEmpty(), qPrintable(at + QStringLiteral(": ") + cancelled));
            QCOMPARE(asked, points);
            break;
        }
        // A cancelled job must say where it stopped and end with "; nothing was changed".
        QVERIFY2(cancelled.startsWith(QLatin1String("cancelled ")) && cancelled.endsWith(QLatin1String("; nothing was changed")),
                 qPrintable(at + QStringLiteral(": ") + cancelled));
        // The scene must match its earlier snapshot exactly; the difference is computed again only
        // to build the failure message.
        QVERIFY2(support::differences(before, support::snapshot(scene.root)).isEmpty(),
                 qPrintable(at + QStringLiteral(": ") + support::differences(before, support::snapshot(scene.root))));
    }
}

// Builds a test runner that needs no GUI application object.
QTEST_GUILESS_MAIN(HandlerTest)
#include "tst_handler.moc"
