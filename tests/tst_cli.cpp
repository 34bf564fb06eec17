// Runs kestrane-cli as a user would, from one table of command lines: what
// each prints, its exit status, and what it writes.

#include "support.h"

#include "dcp/lock.h"

#include <signal.h>

namespace {

// Marks in the table's arguments and expected texts: @DATA@ is tests/data,
// @FIXTURES@ the shared fixtures, @FONT@ a font file made for the run, and
// @ID@ the subtitle folder the run wrote.
QString resolved(QString text, const QString& font, const QString& id = QString())
{
    // The folder paths are asked for with an empty name and lose their last character, because
    // each mark in the table is followed by its own "/". `id` defaults to empty, so @ID@ becomes
    // "" until a run has named its folder.
    return text.replace(QLatin1String("@DATA@"), support::testData(QString()).chopped(1))
        .replace(QLatin1String("@FIXTURES@"), support::fixtures(QString()).chopped(1))
        .replace(QLatin1String("@FONT@"), font)
        .replace(QLatin1String("@ID@"), id);
}

// The folders a run added, by path relative to the run's folder.
QStringList addedFolders(const support::Snapshot& before, const support::Snapshot& after)
{
    QStringList added;
    // A folder only counts when its path is new in `after`; one that was already there, such as
    // "out", is never reported, even if files were added inside it.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()) && it.value().type == support::Entry::Folder)
            added << it.key();
    return added;
}

}  // namespace

// Each private slot is a Qt Test function. Each function paired with a "_data" slot runs once per
// row that the "_data" slot adds.
class CliTest : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void stopSignalCancels_data();
    void stopSignalCancels();
};

void CliTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");       // the start of standard error; all of it when it ends with a line break
    QTest::addColumn<QString>("out");       // all of standard output, when given
    QTest::addColumn<QString>("document");  // the subtitle.xml expected; "" to validate it against the schema

    // Every conversion row expects exit status 0 and an empty standard error. An empty `out`
    // leaves standard output unchecked. An empty `document` makes commandLine validate
    // subtitle.xml against the schema instead of comparing it.
    const auto convert = [](const char* name, const QStringList& arguments, const QString& out,
                            const QString& document) {
        QTest::newRow(name) << arguments << 0 << QString() << out << document;
    };
    convert("SRT with every option",
            {"-o", "out", "-t", "Le Phare", "-l", "fr", "-c", "Yellow", "-s", "42", "-p", "10", "-e", "5", "-f",
             "@FONT@", "@DATA@/srt/sample.srt"},
            "Entering SRT Mode...\n\nInput: @DATA@/srt/sample.srt\nOutput: out\nTitle: Le Phare\nlanguage: fr\n"
            "Warning: @DATA@/srt/sample.srt, line 14: the cue at line 10 has more than two text lines; only the first two "
            "are kept\nSubtitle has been created!\nFilename is: @ID@\n\n",
            "srt/sample.expected.xml");
    convert("Final Cut Pro export", {"-o", "out", "-t", "Harbour Lights", "-l", "en", "@DATA@/fcp/titles.xml"},
            "Entering FinalCut Mode...\n\nInput: @DATA@/fcp/titles.xml\nOutput: out\nTitle: Harbour Lights\n"
            "language: en\nWarning: @DATA@/fcp/titles.xml, line 55: generator item 2 on video track 1 (\"Slug\") holds no text "
            "and is skipped\nWarning: @DATA@/fcp/titles.xml: titles are timed at 25 fps and the output plays 24 fps: by the "
            "end of the last (00:00:03,960) they come 0.164 s early against their frames; the source rate \"sequence\" "
            "(--source-rate sequence) keeps each title on its frames\nSubtitle has been created!\nFilename is: @ID@\n\n",
            "fcp/titles.expected.xml");

    // Files of other programs, from the shared fixtures, written into the current folder.
    const auto shared = [&](const char* name, const QString& file) {
        // These rows pass no -o, so the job writes into the run's folder. They give no expected
        // output or document, so they only check the exit status, the written entries and the
        // schema.
        convert(name, {"@FIXTURES@/srt/" + file}, QString(), QString());
    };
    shared("lone CR line ends", "go-astisub_example-in-carriage-return.srt");
    shared("html entities", "go-astisub_example-in-html-entities.srt");
    shared("styled", "go-astisub_example-in-styled.srt");
    shared("UTF-16LE", "pysrt_bom-utf-16-le.srt");
    shared("UTF-8 BOM, long cues", "pysrt_bom-utf-8.srt");
    shared("cues without text", "pysrt_empty.srt");
    shared("Windows-1252", "pysrt_windows-1252.srt");
    shared("coordinates, markup, alignment", "pysrt_capability_tester.srt");
    shared("no cue numbers", "pysrt_no-indexes.srt");
    shared("times without milliseconds", "go-astisub_example-in.srt");

    const auto fail = [](const char* name, const QStringList& arguments, const QString& err) {
        // Failures expect exit status 1 and "kestrane-cli: error: " before the message. The run's
        // standard error must start with this text.
        QTest::newRow(name) << arguments << 1 << "kestrane-cli: error: " + err << QString() << QString();
    };
    fail("missing input", {"missing.srt"}, "cannot read \"missing.srt\": No such file or directory\n");
    fail("unknown colour", {"-c", "WHITE", "@DATA@/srt/sample.srt"},
         "the colour \"WHITE\" is not recognised: use white, White, yellow, Yellow, black, Black or eight hexadecimal "
         "digits, alpha first (such as FFFFFF00)\n");
    fail("fractional size", {"-s", "40.5", "@DATA@/srt/sample.srt"}, "size \"40.5\" is not a positive whole number\n");
    fail("missing font", {"-f", "nofont.ttf", "@DATA@/srt/sample.srt"}, "cannot read the font file \"nofont.ttf\"\n");
    fail("missing output", {"-o", "nowhere", "@DATA@/srt/sample.srt"},
         "the output folder \"nowhere\" does not exist\n");
    fail("line off the screen", {"-p", "120", "@DATA@/srt/sample.srt"},
         "the position \"120\" puts the lowest line at 120.0 % of the screen's height, off the screen: choose a "
         "position from 0 to 100\n");
    // The message is cut after ": ", so only its start is compared.
    fail("unknown language, SMPTE", {"--standard", "smpte", "-l", "fr-XX", "@DATA@/srt/sample.srt"},
         "the language \"fr-XX\" is not recognised: ");

    // Usage errors print the usage text after the message.
    const auto misuse = [](const char* name, const QStringList& arguments, const QString& err) {
        // Misuse rows expect exit status 2 and no "error:" prefix. commandLine also requires
        // "Usage:" somewhere in standard error.
        QTest::newRow(name) << arguments << 2 << "kestrane-cli: " + err << QString() << QString();
    };
    misuse("no input", {}, "no INPUT given");
    misuse("unknown option", {"--bogus", "a.srt"}, "Unknown option 'bogus'.");
    misuse("unknown extension", {"film.txt"}, "the type of \"film.txt\" is not recognised: its name ends in none of .srt, .vtt");
    // Unlike "film.txt", an upper-case ".SRT" name passes the type check, so the job tries to read
    // the missing file and exits with 1.
    fail("upper-case extension, read as SRT", {"FILM_FR.SRT"}, "cannot read \"FILM_FR.SRT\": No such file or directory\n");
    misuse("two inputs", {"a.srt", "b.srt"}, "more than one INPUT given");
}

void CliTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QString, out);
    QFETCH(QString, document);
    // Only rows that name shared fixtures depend on them, so only those rows pass through
    // REQUIRE_SHARED.
    if (arguments.filter(QStringLiteral("@FIXTURES@")).size() > 0)
        REQUIRE_SHARED(support::fixtures(QStringLiteral("srt")), QStringLiteral("the SRT files of other programs"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The "out" folder makes "-o out" valid, while "nowhere" stays missing for its failure row.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    // A TrueType tag, then anything: the copy takes a name without the space.
    const QString font = dir.filePath(QStringLiteral("Title Sans.ttf"));
    // The length is given because the literal holds NUL bytes, which a plain C string constructor
    // would stop at.
    const QByteArray fontBytes("\0\1\0\0FONT", 8);
    QVERIFY(support::writeBytes(font, fontBytes));
    // Arguments are resolved before the snapshot and the run; the folder the run will create is
    // not known yet.
    for (QString& argument : arguments)
        argument = resolved(argument, font);
    // The snapshot taken before the run lets failures prove that nothing was written, and lets
    // success find the one new folder.
    const support::Snapshot before = support::snapshot(dir.path());

    const support::Run run = support::runCli(arguments, dir.path());
    const support::Snapshot after = support::snapshot(dir.path());
    // A crash or hang fails the row at once, with standard error as the message.
    QVERIFY2(!run.crashed && !run.hung, qPrintable(run.err));
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode != 0) {
        QVERIFY2(run.err.startsWith(resolved(err, font)), qPrintable(run.err));
        // A job failure (1) is checked by jobFailureProblem; any other non-zero status is a usage
        // error and must print the usage text.
        if (exitCode == 1)
            QCOMPARE(support::jobFailureProblem(run, QString()), QString());
        else
            QVERIFY2(run.err.contains(QLatin1String("Usage:")), qPrintable(run.err));
        // No failing command line may change anything under the run's folder.
        QCOMPARE(support::differences(before, after), QString());
        return;
    }

    QCOMPARE(run.err, QString());
    const QStringList folders = addedFolders(before, after);
    // A successful conversion makes exactly one folder. Its name is the id that stands in for @ID@
    // in the expected output and document.
    QCOMPARE(folders.size(), 1);
    const QString folder = dir.filePath(folders.first());
    const QString id = QFileInfo(folder).fileName();
    // After resolution, the arguments hold the font's path only on rows that passed "-f @FONT@".
    const bool withFont = arguments.contains(font);
    const QStringList written = {QStringLiteral("Title_Sans.ttf"), QStringLiteral("subtitle.xml")};
    // With a font, the folder holds the copied font and subtitle.xml; without one, `mid(1)` leaves
    // only subtitle.xml.
    QCOMPARE(support::entries(folder), withFont ? written : QStringList(written.mid(1)));
    if (withFont)
        QCOMPARE(support::readBytes(folder + QStringLiteral("/Title_Sans.ttf")), fontBytes);
    if (!out.isEmpty())
        QCOMPARE(run.out, resolved(out, font, id));
    if (!document.isEmpty()) {
        // The expected document is resolved too, since it may carry @ID@ or @FONT@ marks.
        QCOMPARE(QString::fromUtf8(support::readBytes(folder + QStringLiteral("/subtitle.xml"))),
                 resolved(QString::fromUtf8(support::readBytes(support::testData(document))), font, id));
        return;
    }
    // Rows reach the schema check only when they gave no expected document, because the comparison
    // above returns first.
    REQUIRE_SCHEMAS();
    QCOMPARE(support::schemaProblem(folder + QStringLiteral("/subtitle.xml"), QStringLiteral("DCSubtitle.v1.mattsson.xsd")),
             QString());
}

// A job that waits for another job's lock on its package is asked to stop by
// a signal, which it then is, deterministically, at its first safe point: it
// ends with the signal's status and a message, and nothing was written.
void CliTest::stopSignalCancels_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void CliTest::stopSignalCancels()
{
    QFETCH(int, signal);
    const support::PackageScene scene(support::testData(QStringLiteral("dcp/usual")));
    const QString input = scene.input(QStringLiteral("film.srt"), "1\n00:00:00,500 --> 00:00:01,500\nHello\n");
    core::Console quiet;
    // `otherJob` keeps the exclusive lock until the test ends, so the job can only wait, never
    // proceed.
    dcp::Lock otherJob = dcp::lockPackage(scene.package, dcp::LockMode::exclusive, {}, quiet);
    const support::Snapshot before = support::snapshot(scene.root);

    QProcess job;
    support::start(job, {support::cli(), QStringLiteral("--dcp"), scene.package, QStringLiteral("-o"), scene.out, input});
    QString out;
    const QString waiting = QStringLiteral("waiting for another job on ") + scene.package;
    // Output is read until the waiting line appears or the job ends. Each wait is bounded by
    // hangMilliseconds, so a silent job cannot block forever.
    while (!out.contains(waiting) && job.state() != QProcess::NotRunning) {
        job.waitForReadyRead(support::hangMilliseconds);
        out += QString::fromUtf8(job.readAllStandardOutput());
    }
    QVERIFY2(out.contains(waiting), qPrintable(out));
    // The signal is sent only after the job says it is waiting, so it always lands during the
    // wait.
    QCOMPARE(::kill(pid_t(job.processId()), signal), 0);
    const support::Run run = support::finish(job);

    // The status is 128 plus the signal number: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    QVERIFY2(!run.crashed && run.exitCode == 128 + signal, qPrintable(support::merged(run)));
    QCOMPARE(run.err, QStringLiteral("kestrane-cli: cancelled while waiting for another job on the package \"%1\"; "
                                     "nothing was written\n")
                          .arg(scene.package));
    // The snapshot covers the whole scene root, so the package and the output folder must both be
    // untouched.
    QCOMPARE(support::differences(before, support::snapshot(scene.root)), QString());
}

// The test runs without a GUI application object. The moc file is included because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
