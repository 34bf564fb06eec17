// A package's subtitles as the input (kestrane-cli --from-dcp): the tracks of
// one composition, reel after reel, as one timeline; which composition; reels
// as long as the playlist plays them; refusals; and the package only read.

#include "handler/cinemaInput.h"
#include "cueText.h"
#include "support.h"

#include <QtTest>

namespace {

// The font that the SMPTE rows pass with -f.
const QString font = support::testData(QStringLiteral("dcp/inputs/Title.ttf"));

// Two cues, one in each reel of tests/data/dcp/two-reels (2 s and 3 s).
const QByteArray twoReelCues = "1\n00:00:00,500 --> 00:00:01,500\nFirst\n\n"
                               "2\n00:00:02,500 --> 00:00:04,000\n<i>Second</i>\nline two\n";
// A cue in each reel of tests/data/dcp-smpte/three-reels (10 s, 5 s, 20 s).
const QByteArray threeReelCues = "1\n00:00:00,500 --> 00:00:01,500\nFirst\n\n"
                                 "2\n00:00:02,500 --> 00:00:04,000\n<i>Second</i>\nline two\n\n"
                                 "3\n00:00:11,000 --> 00:00:12,500\nThird\n\n"
                                 "4\n00:00:16,000 --> 00:00:18,000\nFourth\n";

// The one folder that a run wrote into `out`.
QString writtenFolder(const QString& out)
{
    const QStringList written = support::entries(out);
    // Empty when the run wrote nothing or several entries, so a subtitle.xml path built from it
    // then names no file.
    return written.size() == 1 ? QDir(out).filePath(written.first()) : QString();
}

QString fail(const support::Run& run)
{
    // Serves both as a failure message and as the single entry that a failed read returns.
    return QStringLiteral("exit %1: %2").arg(run.exitCode).arg(support::merged(run));
}

// The Id of the subtitled playlist that the run in `language` added to `package`.
QString subtitledId(const QString& package, const QString& language)
{
    // Returns the first urn:uuid Id in the first CPL_SUB_ playlist that carries the language tag;
    // empty when no playlist does.
    for (const QString& name : QDir(package).entryList({QStringLiteral("CPL_SUB_*.xml")}, QDir::Files)) {
        const QString playlist = QString::fromUtf8(support::readBytes(QDir(package).filePath(name)));
        if (!playlist.contains(QStringLiteral("<Language>%1</Language>").arg(language)))
            continue;
        // Captures the first urn:uuid Id in the matching playlist's text.
        static const QRegularExpression id(QStringLiteral("<Id>(urn:uuid:[0-9a-f-]+)</Id>"));
        return id.match(playlist).captured(1);
    }
    return QString();
}

// The subtitled playlist of the package's only earlier run.
QString subtitledPlaylist(const QString& package)
{
    const QStringList names = QDir(package).entryList({QStringLiteral("CPL_SUB_*.xml")}, QDir::Files);
    // Empty unless exactly one subtitled playlist exists.
    return names.size() == 1 ? QDir(package).filePath(names.first()) : QString();
}

// Changes the first (or, with `last`, the last) match of `pattern` in the file
// at `path` into `replacement`, in which \1 to \9 stand for the match's groups.
void edit(const QString& path, const QString& pattern, QString replacement, bool last = false)
{
    QString text = QString::fromUtf8(support::readBytes(path));
    // DotMatchesEverythingOption lets .*? span lines, so one pattern can cover a whole
    // MainSubtitle element.
    const QRegularExpression expression(pattern, QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatch match = expression.match(text);
    // Only with last does this walk every non-overlapping match and keep the final one; otherwise
    // match stays the first.
    for (QRegularExpressionMatchIterator all = expression.globalMatch(text); last && all.hasNext();)
        match = all.next();
    if (!match.hasMatch())
        qFatal("no %s in %s", qPrintable(pattern), qPrintable(path));
    for (int group = 1; group <= match.lastCapturedIndex(); ++group)
        replacement.replace(QStringLiteral("\\%1").arg(group), match.captured(group));
    // Replaces by position, so only the chosen match changes even when the same text occurs
    // elsewhere.
    text.replace(match.capturedStart(), match.capturedLength(), replacement);
    support::writeBytes(path, text.toUtf8());
}

}  // namespace

class TestPackageInput : public QObject {
    Q_OBJECT

    // Adds `cues` to the scene's package with kestrane-cli and `options`.
    static void subtitle(const support::PackageScene& scene, const QByteArray& cues, const QStringList& options)
    {
        const QString srt = scene.input(QStringLiteral("cues.srt"), cues);
        const QString out = scene.path(QStringLiteral("added"));
        QDir().mkpath(out);
        // -d names the package to add to; the run's own output goes to the added folder.
        const support::Run run = support::runCli(QStringList{srt, QStringLiteral("-o"), out, QStringLiteral("-d"),
                                                             scene.package} + options);
        QVERIFY2(run.exitCode == 0, qPrintable(fail(run)));
    }

    // The cues of the Interop document that `--from-dcp` of the scene's package and `options` write.
    static QStringList fromPackage(const support::PackageScene& scene, const QStringList& options = {})
    {
        // The folder name includes a hash of the options, so reads with different options in one
        // scene write to separate folders.
        const QString out = scene.path(QStringLiteral("read%1").arg(qHash(options.join(QLatin1Char(' ')))));
        QDir().mkpath(out);
        const support::Run run = support::runCli(
            QStringList{QStringLiteral("--from-dcp"), scene.package, QStringLiteral("-o"), out} + options);
        if (run.exitCode != 0)
            return {fail(run)};
        // Reads subtitle.xml from the single folder the run wrote and renders its cues as text.
        return cueText::bracketed(handler::readCinema({QDir(writtenFolder(out)).filePath(QStringLiteral("subtitle.xml"))}).cues);
    }

    // The cues of the Interop document that the SRT `cues` gives without a package.
    static QStringList direct(const support::PackageScene& scene, const QByteArray& cues)
    {
        const QString out = scene.path(QStringLiteral("direct"));
        QDir().mkpath(out);
        // Converts the SRT alone, giving the cues that a round trip through the package must
        // reproduce.
        const support::Run run = support::runCli({scene.input(QStringLiteral("direct.srt"), cues), QStringLiteral("-o"), out});
        if (run.exitCode != 0)
            return {fail(run)};
        return cueText::bracketed(handler::readCinema({QDir(writtenFolder(out)).filePath(QStringLiteral("subtitle.xml"))}).cues);
    }

private slots:
    // The subtitles (or captions) that a run added to a package come back as
    // the SRT gave them, reel after reel, and the package stays as it was.
    void readsWhatWasAdded_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QByteArray>("cues");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("Interop, two reels") << QStringLiteral("dcp/two-reels") << twoReelCues << QStringList();
        QTest::newRow("Interop closed captions") << QStringLiteral("dcp/two-reels") << twoReelCues
                                                 << QStringList{QStringLiteral("--cc")};
        const QStringList smpte = {QStringLiteral("--standard"), QStringLiteral("smpte"), QStringLiteral("-f"), font};
        QTest::newRow("SMPTE track files, three reels") << QStringLiteral("dcp-smpte/three-reels") << threeReelCues << smpte;
        QTest::newRow("SMPTE closed captions") << QStringLiteral("dcp-smpte/three-reels") << threeReelCues
                                               << QStringList(smpte + QStringList{QStringLiteral("--cc")});
    }

    void readsWhatWasAdded()
    {
        QFETCH(QString, package);
        QFETCH(QByteArray, cues);
        QFETCH(QStringList, options);
        const support::PackageScene scene(support::testData(package));
        subtitle(scene, cues, options);
        // The snapshot is taken after adding, so only the --from-dcp read is checked for changes
        // to the package.
        const support::Snapshot before = support::snapshot(scene.package);
        QCOMPARE(fromPackage(scene), direct(scene, cues));
        QCOMPARE(support::differences(before, support::snapshot(scene.package)), QString());
    }

    // A reel is as long as its playlist plays it, and its track's entry
    // point moves its cues back: what then lies outside the reel is cut off.
    void laysReelsEndToEndAsThePlaylistPlaysThem_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("last");
        QTest::addColumn<QStringList>("expected");
        // 125-375 is 0.5 s to 1.5 s at 250 units a second; Second's 2.5 s to 4 s gives 625-1000 on
        // the joined timeline.
        QTest::newRow("as written") << QString() << QString() << false
                                    << QStringList{QStringLiteral("125-375|First"),
                                                   QStringLiteral("625-1000|[Second]|line two")};
        // Deleting reel 1's MainSubtitle drops First, but reel 1 still lasts 2 s, so Second keeps
        // its place.
        QTest::newRow("reel 1 without a track: an empty stretch")
            << QStringLiteral("<MainSubtitle>.*?</MainSubtitle>\\s*") << QString() << false
            << QStringList{QStringLiteral("625-1000|[Second]|line two")};
        // The first EntryPoint 0 / Duration 48 pair becomes 24 frames from frame 24, so reel 1
        // lasts 1 s. First is cut to 125-250, and Second, 0.5 s into reel 2, moves 1 s earlier to
        // 375-750.
        QTest::newRow("reel 1 played for 1 s from its entry point")
            << QStringLiteral("<EntryPoint>0</EntryPoint>\\s*<Duration>48</Duration>")
            << QStringLiteral("<EntryPoint>24</EntryPoint><Duration>24</Duration>") << false
            << QStringList{QStringLiteral("125-250|First"), QStringLiteral("375-750|[Second]|line two")};
        // last picks reel 2's MainSubtitle; entering it 12 frames, or 0.5 s, in moves Second from
        // 625-1000 to 500-875.
        QTest::newRow("reel 2's track entered 0.5 s in")
            << QStringLiteral("(<MainSubtitle>.*?)<EntryPoint>0</EntryPoint>(.*?</MainSubtitle>)")
            << QStringLiteral("\\1<EntryPoint>12</EntryPoint>\\2") << true
            << QStringList{QStringLiteral("125-375|First"), QStringLiteral("500-875|[Second]|line two")};
    }

    void laysReelsEndToEndAsThePlaylistPlaysThem()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(bool, last);
        QFETCH(QStringList, expected);
        const support::PackageScene scene(support::testData(QStringLiteral("dcp/two-reels")));
        subtitle(scene, twoReelCues, {});
        if (!pattern.isEmpty())
            edit(subtitledPlaylist(scene.package), pattern, replacement, last);
        QCOMPARE(fromPackage(scene), expected);
    }

    // Several subtitled compositions: refused listing them unless one is
    // named, by --cpl alone or by --from-cpl beside a package to add to.
    void choosesAmongSeveralCompositions()
    {
        const support::PackageScene scene(support::testData(QStringLiteral("dcp/two-reels")));
        subtitle(scene, twoReelCues, {QStringLiteral("-l"), QStringLiteral("fr")});
        QByteArray german = twoReelCues;
        german.replace("First", "Erste");
        subtitle(scene, german, {QStringLiteral("-l"), QStringLiteral("de")});
        const QString fr = subtitledId(scene.package, QStringLiteral("fr"));
        const QString de = subtitledId(scene.package, QStringLiteral("de"));
        QVERIFY(!fr.isEmpty() && !de.isEmpty());

        // Without a choice the read fails, and its message must name both playlist Ids and the
        // --cpl option.
        const QString refused = fromPackage(scene).join(QString());
        QVERIFY2(refused.contains(QStringLiteral("holds 2 compositions with subtitles or closed captions")) &&
                     refused.contains(fr) && refused.contains(de) && refused.contains(QStringLiteral("--cpl ID")),
                 qPrintable(refused));
        // --cpl picks the German playlist, whose first cue reads Erste.
        QCOMPARE(fromPackage(scene, {QStringLiteral("--cpl"), de}).first(), QStringLiteral("125-375|Erste"));

        const support::Snapshot before = support::snapshot(scene.package);
        const QString target = scene.path(QStringLiteral("target"));
        // A fresh copy of the unsubtitled package receives the French cues read from the scene's
        // package.
        support::copyFolder(support::testData(QStringLiteral("dcp/two-reels")), target);
        const QString out = scene.path(QStringLiteral("into-target"));
        QDir().mkpath(out);
        const support::Run run = support::runCli({QStringLiteral("--from-dcp"), scene.package, QStringLiteral("--from-cpl"), fr,
                                                  QStringLiteral("-d"), target, QStringLiteral("--cpl"),
                                                  QStringLiteral("urn:uuid:c6d458a1-f462-43e6-b069-7710eb767c03"),
                                                  QStringLiteral("-o"), out, QStringLiteral("-l"), QStringLiteral("fr")});
        QVERIFY2(run.exitCode == 0, qPrintable(fail(run)));
        const QString added = subtitledPlaylist(target);
        QVERIFY(!added.isEmpty());
        // The target's one subtitled playlist must carry the same cues as the source's French
        // composition.
        QCOMPARE(cueText::bracketed(handler::readPackageSubtitles(target, QString()).cues),
                 cueText::bracketed(handler::readPackageSubtitles(scene.package, fr).cues));
        // before was taken ahead of the target run, so that run must leave the source package
        // unchanged.
        QCOMPARE(support::differences(before, support::snapshot(scene.package)), QString());
    }

    // What cannot be read is refused naming it, and nothing is written.
    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("message");
        // Inserting a KeyId after the MainSubtitle's Id marks the track as encrypted; %1 in the
        // message becomes the package path.
        QTest::newRow("encrypted track") << QStringLiteral("(<MainSubtitle>\\s*<Id>[^<]*</Id>)")
                                         << QStringLiteral("\\1<KeyId>urn:uuid:5d0ebc9e-0000-4000-8000-000000000001</KeyId>")
                                         << QStringLiteral("is encrypted (it has a KeyId): \"%1/");
        // Gives the track an Id that the asset map does not list.
        QTest::newRow("track the asset map does not locate")
            << QStringLiteral("(<MainSubtitle>\\s*<Id>)[^<]*") << QStringLiteral("\\1urn:uuid:5d0ebc9e-0000-4000-8000-000000000002")
            << QStringLiteral("does not locate the MainSubtitle \"urn:uuid:5d0ebc9e-0000-4000-8000-000000000002\" of reel 1");
        // With no pattern nothing is added, so the package holds no subtitled composition.
        QTest::newRow("no subtitled composition") << QString() << QString()
                                                  << QStringLiteral("holds no composition with subtitles or closed captions");
    }

    void refusesWhatItCannotRead()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, message);
        const support::PackageScene scene(support::testData(QStringLiteral("dcp/two-reels")));
        if (!pattern.isEmpty()) {
            subtitle(scene, twoReelCues, {});
            edit(subtitledPlaylist(scene.package), pattern, replacement);
        }
        const support::Run run = support::runCli({QStringLiteral("--from-dcp"), scene.package, QStringLiteral("-o"), scene.out});
        // Exit code 1 for a package that cannot be read, against 2 for the argument refusals
        // below.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QString(message).replace(QStringLiteral("%1"), scene.package)), qPrintable(run.err));
        // scene.out must stay empty, so a refusal leaves no partial output.
        QCOMPARE(support::entries(scene.out), QStringList());
    }

    // The package stands instead of INPUT and --reel, and --from-cpl needs it.
    void refusesOtherInputsBesideIt_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("INPUT") << QStringList{QStringLiteral("--from-dcp"), QStringLiteral("pkg"), QStringLiteral("a.srt")}
                               << QStringLiteral("--from-dcp stands instead of INPUT and --reel");
        QTest::newRow("--reel") << QStringList{QStringLiteral("--from-dcp"), QStringLiteral("pkg"), QStringLiteral("--reel"),
                                               QStringLiteral("r.xml")}
                                << QStringLiteral("--from-dcp stands instead of INPUT and --reel");
        QTest::newRow("--from-cpl alone") << QStringList{QStringLiteral("--from-cpl"), QStringLiteral("x"), QStringLiteral("a.srt")}
                                          << QStringLiteral("--from-cpl needs --from-dcp");
        QTest::newRow("--cpl and --from-cpl without --dcp")
            << QStringList{QStringLiteral("--from-dcp"), QStringLiteral("pkg"), QStringLiteral("--cpl"), QStringLiteral("x"),
                           QStringLiteral("--from-cpl"), QStringLiteral("y")}
            << QStringLiteral("--cpl and --from-cpl both name");
        // --from-dcp= gives the option an empty value.
        QTest::newRow("no folder") << QStringList{QStringLiteral("--from-dcp="), QStringLiteral("a.srt")}
                                   << QStringLiteral("--from-dcp names no folder");
    }

    void refusesOtherInputsBesideIt()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const QTemporaryDir dir;
        // Runs with the empty temporary folder passed to runCli and expects it to stay empty; exit
        // code 2 marks a refusal of the arguments themselves.
        const support::Run run = support::runCli(arguments, dir.path());
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QCOMPARE(support::entries(dir.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPackageInput)
#include "tst_packageInput.moc"
