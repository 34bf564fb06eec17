// One package, several languages: French subtitles, German subtitles and
// English captions added to one package in three runs, Interop and SMPTE,
// through the real kestrane-cli. Every playlist validates, every listed file
// has its listed size and hash, the original playlist stays byte for byte; a
// fourth French run is refused naming the French playlist, --list shows the
// four compositions, and --replace swaps the French playlist and its files
// for new ones, changing nothing else.

#include "core/files.h"
#include "dcp/documents.h"
#include "support.h"
#include "xml/tree.h"

#include <QtTest>

namespace {

using support::Run;
using support::Snapshot;
using xml::Element;

const QString font = support::testData(QStringLiteral("dcp/inputs/Title.ttf"));

QString text(const Element& parent, const QString& name)
{
    const Element* child = xml::firstChild(parent, name);
    return child ? child->text.trimmed() : QString();
}

Element parsed(const QString& path)
{
    return xml::parse(core::readFile(path), path);
}

QString assetMapOf(const QString& package)
{
    return QFileInfo::exists(QDir(package).filePath(QStringLiteral("ASSETMAP.xml")))
               ? QDir(package).filePath(QStringLiteral("ASSETMAP.xml"))
               : QDir(package).filePath(QStringLiteral("ASSETMAP"));
}

// The paths that the package's asset map locates, by asset Id.
QMap<QString, QString> pathsById(const QString& package)
{
    QMap<QString, QString> paths;
    const Element assetMap = parsed(assetMapOf(package));
    for (const Element& asset : xml::firstChild(assetMap, QStringLiteral("AssetList"))->children) {
        const Element& chunk = xml::firstChild(asset, QStringLiteral("ChunkList"))->children.front();
        paths.insert(text(asset, QStringLiteral("Id")), text(chunk, QStringLiteral("Path")));
    }
    return paths;
}

// Why the package is not consistent, or "": every file the packing list
// lists has its size and hash (the test packages leave out some picture and
// sound files, as `original` shows), every file in the package is listed,
// and the packing list's title begins every title of the playlists it lists.
QString consistencyProblem(const QString& package, const Snapshot& original)
{
    const QMap<QString, QString> paths = pathsById(package);
    const QString packingListName = support::onlyFileMatching(package, QStringLiteral("PKL_*.xml"));
    const Element packingList = parsed(QDir(package).filePath(packingListName));
    QStringList unlisted = support::files(support::snapshot(package));
    unlisted.removeAll(QFileInfo(assetMapOf(package)).fileName());
    unlisted.removeAll(QStringLiteral("VOLINDEX"));
    unlisted.removeAll(QStringLiteral("VOLINDEX.xml"));
    for (const QString& path : paths)
        unlisted.removeAll(path);
    if (!unlisted.isEmpty())
        return QStringLiteral("the asset map lists no %1").arg(unlisted.join(QStringLiteral(", ")));
    const QString annotation = text(packingList, QStringLiteral("AnnotationText"));
    for (const Element& asset : xml::firstChild(packingList, QStringLiteral("AssetList"))->children) {
        const QString listedPath = paths.value(text(asset, QStringLiteral("Id")));
        const QString path = QDir(package).filePath(listedPath);
        if (!QFileInfo(path).isFile() && !original.contains(listedPath) && listedPath.endsWith(QLatin1String(".mxf")) &&
            !listedPath.startsWith(QLatin1String("SUB_")))
            continue;
        if (!QFileInfo(path).isFile())
            return QStringLiteral("%1 is listed and missing").arg(path);
        if (text(asset, QStringLiteral("Size")) != QString::number(QFileInfo(path).size()) ||
            text(asset, QStringLiteral("Hash")) != dcp::hash(path))
            return QStringLiteral("%1 has not its listed size and hash").arg(path);
        if (path.contains(QLatin1String("CPL_")) &&
            !text(parsed(path), QStringLiteral("ContentTitleText")).startsWith(annotation))
            return QStringLiteral("the packing list's title \"%1\" does not begin that of %2").arg(annotation, path);
    }
    return QString();
}

// xmllint's complaints about the package's playlists, packing list and asset map.
QString schemaProblems(const QString& package, bool smpte)
{
    QStringList problems;
    for (const QString& name : QDir(package).entryList({QStringLiteral("CPL_*.xml")}, QDir::Files)) {
        const QString path = QDir(package).filePath(name);
        const bool captions = core::readFile(path).contains("PROTO-ASDCP-CC-CPL");
        problems << support::schemaProblem(path, smpte      ? QStringLiteral("smpte/SMPTE-CPL-all.xsd")
                                                 : captions ? QStringLiteral("Interop-CPL-with-CC.xsd")
                                                            : QStringLiteral("PROTO-ASDCP-CPL-20040511.xsd"));
    }
    const QString packingList = QDir(package).filePath(support::onlyFileMatching(package, QStringLiteral("PKL_*.xml")));
    problems << support::schemaProblem(packingList, smpte ? QStringLiteral("smpte/SMPTE-429-8-2006-PKL.xsd")
                                                          : QStringLiteral("PROTO-ASDCP-PKL-20040311.xsd"));
    problems << support::schemaProblem(assetMapOf(package), smpte ? QStringLiteral("smpte/SMPTE-429-9-2007-AM.xsd")
                                                                  : QStringLiteral("PROTO-ASDCP-AM-20040311.xsd"));
    problems.removeAll(QString());
    return problems.join(QLatin1Char('\n'));
}

// The subtitled playlist whose title holds `mark` (such as "FR subtitles").
QString playlistMarked(const QString& package, const QString& mark)
{
    for (const QString& name : QDir(package).entryList({QStringLiteral("CPL_SUB_*.xml")}, QDir::Files))
        if (text(parsed(QDir(package).filePath(name)), QStringLiteral("ContentTitleText")).contains(mark))
            return name;
    return QString();
}

// The files of a subtitled playlist: itself, its new tracks' files, and what
// lies beside them in their folders.
QStringList filesOf(const QString& package, const QString& playlistName, const Snapshot& files)
{
    QStringList owned = {playlistName};
    const QMap<QString, QString> paths = pathsById(package);
    const Element playlist = parsed(QDir(package).filePath(playlistName));
    for (const Element* reel : dcp::reelsOf(playlist))
        for (const Element& asset : xml::firstChild(*reel, QStringLiteral("AssetList"))->children) {
            const QString path = paths.value(text(asset, QStringLiteral("Id")));
            if (!path.startsWith(QLatin1String("SUB_")) && !path.contains(QLatin1Char('/')))
                continue;
            const QString folder = path.section(QLatin1Char('/'), 0, -2);
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                if (it.key() == path || (!folder.isEmpty() && it.key().startsWith(folder + QLatin1Char('/'))))
                    owned << it.key();
        }
    owned.removeDuplicates();
    owned.sort();
    return owned;
}

QStringList keysOnlyIn(const Snapshot& one, const Snapshot& other)
{
    QStringList keys;
    for (auto it = one.cbegin(); it != one.cend(); ++it)
        if (!other.contains(it.key()))
            keys << it.key();
    return keys;
}

}  // namespace

class LanguagesTest : public QObject {
    Q_OBJECT
private slots:
    void threeRuns_data();
    void threeRuns();
};

void LanguagesTest::threeRuns_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("smpte");
    QTest::newRow("Interop, two reels") << "dcp/two-reels" << false;
    QTest::newRow("SMPTE, three reels") << "dcp-smpte/three-reels" << true;
}

void LanguagesTest::threeRuns()
{
    QFETCH(QString, source);
    QFETCH(bool, smpte);
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("package"));
    const QString out = dir.filePath(QStringLiteral("out"));
    support::copyFolder(support::testData(source), package);
    QDir().mkpath(out);
    const Snapshot original = support::snapshot(package);
    const auto cli = [&](const QStringList& options) {
        const QStringList standard = smpte ? QStringList{QStringLiteral("--standard"), QStringLiteral("smpte")}
                                           : QStringList();
        return support::runCli(standard + options +
                               QStringList{QStringLiteral("--output"), out, QStringLiteral("--dcp"), package,
                                           QStringLiteral("--font"), font,
                                           support::testData(QStringLiteral("dcp-smpte/cues.srt"))});
    };

    for (const QStringList& options : {QStringList{QStringLiteral("-l"), QStringLiteral("fr")},
                                       QStringList{QStringLiteral("-l"), QStringLiteral("German")},
                                       QStringList{QStringLiteral("-l"), QStringLiteral("en"), QStringLiteral("--cc")}}) {
        const Run run = cli(options);
        QVERIFY2(run.exitCode == 0, qPrintable(options.join(' ') + QStringLiteral(": ") + run.err));
    }
    const QString title = smpte ? QStringLiteral("Lighthouse") : QStringLiteral("two-reels");
    const QString french = playlistMarked(package, QStringLiteral("(FR subtitles)"));
    QVERIFY(!french.isEmpty());
    QVERIFY(!playlistMarked(package, QStringLiteral("(DE subtitles)")).isEmpty());
    QVERIFY(!playlistMarked(package, QStringLiteral("(EN captions)")).isEmpty());
    QCOMPARE(QDir(package).entryList({QStringLiteral("CPL_*.xml")}, QDir::Files).size(), 4);
    const QString originalName = support::onlyFileMatching(package, QStringLiteral("CPL_*-*.xml"));
    QCOMPARE(support::snapshot(package).value(originalName), original.value(originalName));
    QCOMPARE(consistencyProblem(package, original), QString());
    QCOMPARE(text(parsed(QDir(package).filePath(support::onlyFileMatching(package, QStringLiteral("PKL_*.xml")))),
                  QStringLiteral("AnnotationText")),
             title);

    // A fourth run for French is refused, naming the French playlist.
    const Snapshot threeRuns = support::snapshot(package);
    const Run again = cli({QStringLiteral("-l"), QStringLiteral("Français")});
    QCOMPARE(support::jobFailureProblem(again, QStringLiteral("Sub exists already")), QString());
    QVERIFY2(again.err.contains(french) && again.err.contains(QStringLiteral("subtitles in \"fr\"")), qPrintable(again.err));
    QCOMPARE(support::differences(threeRuns, support::snapshot(package)), QString());

    const Run listed = support::runCli({QStringLiteral("--list"), QStringLiteral("--dcp"), package});
    QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
    for (const QString& line : {QStringLiteral("Standard: %1\n").arg(smpte ? "SMPTE" : "Interop"),
                                QStringLiteral("Compositions: 4\n"), QStringLiteral("  Playlist: %1\n").arg(french),
                                QStringLiteral("  Reels: %1\n").arg(smpte ? 3 : 2), QStringLiteral("  Encrypted: no\n"),
                                QStringLiteral("  Subtitled: subtitles in \"fr\""),
                                QStringLiteral("  Subtitled: subtitles in \"de\""),
                                QStringLiteral("  Subtitled: closed captions in \"en\"")})
        QVERIFY2(listed.out.contains(line), qPrintable(line + QStringLiteral(" missing in:\n") + listed.out));

    // Replacing French: the old French files leave, new ones arrive, only the
    // packing list and asset map change besides.
    const QStringList oldFrench = filesOf(package, french, threeRuns);
    const Run replaced = cli({QStringLiteral("-l"), QStringLiteral("fr"), QStringLiteral("--replace")});
    QVERIFY2(replaced.exitCode == 0, qPrintable(replaced.err));
    const Snapshot after = support::snapshot(package);
    const QString newFrench = playlistMarked(package, QStringLiteral("(FR subtitles)"));
    QVERIFY(!newFrench.isEmpty() && newFrench != french);
    QCOMPARE(QDir(package).entryList({QStringLiteral("CPL_*.xml")}, QDir::Files).size(), 4);
    QStringList removed = keysOnlyIn(threeRuns, after);
    removed.removeAll(QStringLiteral("."));
    std::sort(removed.begin(), removed.end());
    QStringList expectedRemoved = oldFrench;
    if (!smpte)  // the folders of the Interop documents leave with them
        for (const QString& path : oldFrench)
            if (path.contains(QLatin1Char('/')))
                expectedRemoved << path.section(QLatin1Char('/'), 0, -2);
    expectedRemoved.removeDuplicates();
    std::sort(expectedRemoved.begin(), expectedRemoved.end());
    QCOMPARE(removed, expectedRemoved);
    QStringList added = keysOnlyIn(after, threeRuns);
    std::sort(added.begin(), added.end());
    QStringList expectedAdded = filesOf(package, newFrench, after);
    if (!smpte)
        for (const QString& path : QStringList(expectedAdded))
            if (path.contains(QLatin1Char('/')))
                expectedAdded << path.section(QLatin1Char('/'), 0, -2);
    expectedAdded.removeDuplicates();
    std::sort(expectedAdded.begin(), expectedAdded.end());
    QCOMPARE(added, expectedAdded);
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (threeRuns.contains(it.key()) && !it.key().contains(QLatin1String("PKL_")) &&
            !it.key().startsWith(QLatin1String("ASSETMAP")) && it.value().type == support::Entry::File)
            QVERIFY2(threeRuns.value(it.key()) == it.value(), qPrintable(it.key() + QStringLiteral(" changed")));
    QCOMPARE(consistencyProblem(package, original), QString());
    QVERIFY2(replaced.out.contains(QStringLiteral("Removed %1").arg(QDir(package).filePath(french))),
             qPrintable(replaced.out));

    REQUIRE_SCHEMAS();
    if (smpte)
        REQUIRE_SHARED(support::fixtures(QStringLiteral("xsd/smpte")), QStringLiteral("the SMPTE schemas"));
    QCOMPARE(schemaProblems(package, smpte), QString());
}

QTEST_GUILESS_MAIN(LanguagesTest)
#include "tst_languages.moc"
