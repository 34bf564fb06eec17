// The version file: a package of its own beside the original one, checked
// file by file (every size and hash it lists, every track id its playlist
// names), with the original byte for byte as it was; and the ways a version
// file is refused or fails, each leaving no version file folder behind.

#include "dcp/check.h"
#include "dcp/versionFile.h"
#include "core/files.h"
#include "handler/handler.h"
#include "xml/tree.h"

#include "support.h"

#include <QtTest>

#include <unistd.h>

namespace {

const QString ourPackages = QStringLiteral(KESTRANE_TEST_DATA "/dcp/");
const QString fixtures = QStringLiteral(KESTRANE_FIXTURES);
const QString font = QStringLiteral(KESTRANE_TEST_DATA "/dcp/inputs/Title.ttf");
const QString cli = QStringLiteral(KESTRANE_CLI);
const QRegularExpression uuidPattern(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

// Cues of both reels of the two-reel package, the second across their boundary.
const QByteArray cues = "1\n00:00:00,500 --> 00:00:01,500\nBonjour.\n\n"
                        "2\n00:00:01,600 --> 00:00:02,400\nLe phare\nest loin.\n";

using xml::Element;

QString sha1(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toBase64());
}

// Every entry below `folder` by its path relative to it: a file by the SHA-1
// of its bytes (as packing lists carry it), a folder as "folder", a symbolic
// link by its target.
using Hashes = QMap<QString, QString>;

Hashes hashes(const QString& folder)
{
    Hashes entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo& entry = it.fileInfo();
        entries.insert(QDir(folder).relativeFilePath(path),
                       entry.isSymLink() ? QStringLiteral("link to ") + entry.symLinkTarget()
                       : entry.isDir()   ? QStringLiteral("folder")
                                         : sha1(core::readFile(path)));
    }
    return entries;
}

// The one file in `folder` whose name matches `pattern`, or "".
QString fileMatching(const QString& folder, const QString& pattern)
{
    const QStringList names = QDir(folder).entryList({pattern}, QDir::Files);
    return names.size() == 1 ? names.first() : QString();
}

// The package document of this kind in `folder`.
QString documentIn(const QString& folder, const QString& kind)
{
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        if (dcp::documentKind(name) == kind)
            return QDir(folder).filePath(name);
    return QString();
}

Element parsed(const QString& path)
{
    return xml::parse(core::readFile(path), path);
}

QString text(const Element& parent, const QString& name)
{
    const Element* child = xml::firstChild(parent, name);
    return child ? child->text : QStringLiteral("(none)");
}

const std::vector<Element>& assetsOf(const Element& parent)
{
    static const std::vector<Element> none;
    const Element* list = xml::firstChild(parent, QStringLiteral("AssetList"));
    return list ? list->children : none;
}

// The ids an asset map locates, with their paths.
QMap<QString, QString> pathsOf(const Element& assetMap)
{
    QMap<QString, QString> paths;
    for (const Element& asset : assetsOf(assetMap))
        paths.insert(text(asset, QStringLiteral("Id")),
                     text(xml::firstChild(asset, QStringLiteral("ChunkList"))->children.front(),
                          QStringLiteral("Path")));
    return paths;
}

struct Collector : core::Reporter {
    QStringList lines;
    void progress(const QString& line) override { lines << line; }
    void warning(const QString& line) override { lines << line; }
};

// A version file job of `kind` ("sub" or "cc") on the cues above, written into `root`/cues.srt.
handler::Job job(const QString& root, const QString& kind, const QString& dcpDir, const QString& vfDir,
                 const QString& output)
{
    handler::Job job;
    job.file = QDir(root).filePath(QStringLiteral("cues.srt"));
    core::writeFile(job.file, cues);
    job.output = output;
    job.title = QStringLiteral("Film");
    job.language = QStringLiteral("French");
    job.font = font;
    job.dcpDir = dcpDir;
    job.vfDir = vfDir;
    job.s_or_cc = kind == QLatin1String("cc") ? handler::TrackKind::closedCaptions : handler::TrackKind::subtitles;
    return job;
}

// Runs the job; returns the subtitle identifier, or the failure in `error`.
QString run(const handler::Job& job, QString* error, QStringList* reported = nullptr)
{
    Collector collector;
    QString subtitleId;
    try {
        subtitleId = handler::main(job, collector);
    } catch (const std::runtime_error& e) {
        *error = QString::fromUtf8(e.what());
    }
    if (reported)
        *reported = collector.lines;
    return subtitleId;
}

// Where a package to copy lies: "fixture:NAME" is a shared fixture package,
// any other name one of ours; "" when the shared fixtures are not there.
QString sourceOf(const QString& package)
{
    if (!package.startsWith(QLatin1String("fixture:")))
        return ourPackages + package;
    const QString source = fixtures + QStringLiteral("/dcp/") + package.mid(8);
    return QFileInfo(source).isDir() ? source : QString();
}

const QByteArray volumeIndex = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<VolumeIndex xmlns=\"http://www.digicine.com/PROTO-ASDCP-AM-20040311#\">\n"
                               "  <Index>1</Index>\n"
                               "</VolumeIndex>\n";

}  // namespace

class VersionFileTest : public QObject {
    Q_OBJECT
private slots:
    void versionFile_data();
    void versionFile();
    void refused_data();
    void refused();
    void changedAfterTheCheck_data();
    void changedAfterTheCheck();
    void cutByFileSizeLimit();
    void readOnlyParent();
    void faultsAndKills();
    void warnings();
    void commandLine_data();
    void commandLine();

private:
    // Checks the version file in `vf` made for the package `ov` with a track
    // of `kind` on every reel: it holds one subtitle document (and font copy)
    // per reel, the same bytes as the output's `subtitleFolder`, a playlist
    // whose track ids resolve to its own files or the package's asset map,
    // and a packing list, asset map and volume index of its files alone,
    // each size, length and hash matching; every document validates.
    void verifyVersionFile(const QString& ov, const QString& vf, const QString& kind, const QString& subtitleFolder);
};

void VersionFileTest::verifyVersionFile(const QString& ov, const QString& vf, const QString& kind, const QString& subtitleFolder)
{
    const Hashes files = hashes(vf);
    const QString playlistName = fileMatching(vf, QStringLiteral("CPL_*.xml"));
    const QString packingListName = fileMatching(vf, QStringLiteral("PKL_*.xml"));
    QVERIFY2(uuidPattern.match(playlistName.mid(4, 36)).hasMatch(), qPrintable(playlistName));
    QVERIFY2(uuidPattern.match(packingListName.mid(4, 36)).hasMatch(), qPrintable(packingListName));
    const Element playlist = parsed(QDir(vf).filePath(playlistName));
    const Element packingList = parsed(QDir(vf).filePath(packingListName));
    const Element assetMap = parsed(QDir(vf).filePath(QStringLiteral("ASSETMAP")));
    QCOMPARE(text(playlist, QStringLiteral("Id")), QStringLiteral("urn:uuid:") + playlistName.mid(4, 36));
    QCOMPARE(text(packingList, QStringLiteral("Id")), QStringLiteral("urn:uuid:") + packingListName.mid(4, 36));
    QCOMPARE(core::readFile(QDir(vf).filePath(QStringLiteral("VOLINDEX"))), volumeIndex);

    // The asset map locates every file but itself and the volume index, with
    // its length, and marks the packing list.
    QStringList listed;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (it.value() != QLatin1String("folder") && it.key() != QLatin1String("ASSETMAP") &&
            it.key() != QLatin1String("VOLINDEX"))
            listed << it.key();
    const QMap<QString, QString> vfPaths = pathsOf(assetMap);
    QStringList located = vfPaths.values();
    located.sort();
    QCOMPARE(located, listed);
    QCOMPARE(text(assetMap, QStringLiteral("VolumeCount")), QStringLiteral("1"));
    for (const Element& asset : assetsOf(assetMap)) {
        const Element& chunk = xml::firstChild(asset, QStringLiteral("ChunkList"))->children.front();
        const QString path = text(chunk, QStringLiteral("Path"));
        QCOMPARE(text(chunk, QStringLiteral("Length")), QString::number(QFileInfo(QDir(vf).filePath(path)).size()));
        QCOMPARE(text(asset, QStringLiteral("PackingList")),
                 path == packingListName ? QStringLiteral("true") : QStringLiteral("(none)"));
    }

    // The packing list holds every other file with its size and hash.
    QStringList packed;
    for (const Element& asset : assetsOf(packingList)) {
        const QString path = vfPaths.value(text(asset, QStringLiteral("Id")));
        QVERIFY2(files.contains(path), qPrintable(text(asset, QStringLiteral("Id"))));
        QCOMPARE(text(asset, QStringLiteral("Size")), QString::number(QFileInfo(QDir(vf).filePath(path)).size()));
        QCOMPARE(text(asset, QStringLiteral("Hash")), files[path]);
        packed << path;
    }
    packed.sort();
    listed.removeOne(packingListName);
    QCOMPARE(packed, listed);

    // Each reel has one new track, a subtitle document of the version file
    // for that reel, the same as the output's; every other track names a file
    // of the package's asset map.
    const Element original = parsed(documentIn(ov, QStringLiteral("playlist")));
    const QMap<QString, QString> ovPaths = pathsOf(parsed(documentIn(ov, QStringLiteral("asset map"))));
    const QVector<const Element*> reels = dcp::reelsOf(playlist);
    const QVector<const Element*> originalReels = dcp::reelsOf(original);
    QCOMPARE(reels.size(), originalReels.size());
    const QString trackName = kind == QLatin1String("cc") ? QStringLiteral("MainClosedCaption")
                                                          : QStringLiteral("MainSubtitle");
    for (int i = 0; i < reels.size(); ++i) {
        QStringList added;
        for (const Element& asset : assetsOf(*reels[i])) {
            const QString id = text(asset, QStringLiteral("Id"));
            if (asset.name == QLatin1String("MainMarkers") || ovPaths.contains(id))
                continue;
            QVERIFY2(vfPaths.contains(id), qPrintable(QStringLiteral("reel %1: %2 %3 resolves nowhere")
                                                          .arg(i + 1).arg(asset.name, id)));
            QCOMPARE(asset.name, trackName);
            const QString document = vfPaths[id];
            QCOMPARE(document, id.mid(9) + QStringLiteral("/subtitle.xml"));
            const Element subtitle = parsed(QDir(vf).filePath(document));
            QVERIFY2(core::readFile(QDir(vf).filePath(document)).contains("<Subtitle "),
                     qPrintable(document + QStringLiteral(" holds no cue")));
            QCOMPARE(text(subtitle, QStringLiteral("SubtitleID")), id.mid(9));
            QCOMPARE(text(subtitle, QStringLiteral("ReelNumber")), QString::number(i + 1));
            const QString copies = reels.size() == 1 ? subtitleFolder : QDir(subtitleFolder).filePath(id.mid(9));
            QCOMPARE(core::readFile(QDir(vf).filePath(document)), core::readFile(copies + QStringLiteral("/subtitle.xml")));
            QCOMPARE(files[id.mid(9) + QStringLiteral("/Title.ttf")], sha1(core::readFile(font)));
            if (kind == QLatin1String("cc"))
                QCOMPARE(text(asset, QStringLiteral("Hash")), files[document]);
            added << id;
        }
        QCOMPARE(added.size(), 1);

        // Apart from its Id and new track, the reel is the package's.
        Element reel = *reels[i];
        auto& assets = xml::firstChild(reel, QStringLiteral("AssetList"))->children;
        assets.erase(std::remove_if(assets.begin(), assets.end(),
                                    [&](const Element& e) { return text(e, QStringLiteral("Id")) == added.first(); }),
                     assets.end());
        QVERIFY(text(reel, QStringLiteral("Id")) != text(*originalReels[i], QStringLiteral("Id")));
        xml::firstChild(reel, QStringLiteral("Id"))->text = text(*originalReels[i], QStringLiteral("Id"));
        QCOMPARE(xml::prettify(reel), xml::prettify(*originalReels[i]));
    }
    QVERIFY(text(playlist, QStringLiteral("Id")) != text(original, QStringLiteral("Id")));
    QVERIFY(!xml::firstChild(playlist, QStringLiteral("Signature")));

    // The version file is named by its composition.
    const QString title = text(playlist, QStringLiteral("ContentTitleText"));
    QCOMPARE(text(packingList, QStringLiteral("AnnotationText")), title);
    QCOMPARE(text(assetMap, QStringLiteral("AnnotationText")), title);

    REQUIRE_SCHEMAS();
    QCOMPARE(support::schemaProblem(QDir(vf).filePath(playlistName), QStringLiteral("Interop-CPL-with-CC.xsd")), QString());
    if (kind != QLatin1String("cc"))
        QCOMPARE(support::schemaProblem(QDir(vf).filePath(playlistName), QStringLiteral("PROTO-ASDCP-CPL-20040511.xsd")), QString());
    QCOMPARE(support::schemaProblem(QDir(vf).filePath(packingListName), QStringLiteral("PROTO-ASDCP-PKL-20040311.xsd")), QString());
    QCOMPARE(support::schemaProblem(QDir(vf).filePath(QStringLiteral("ASSETMAP")), QStringLiteral("PROTO-ASDCP-AM-20040311.xsd")),
             QString());
    for (const QString& path : listed)
        if (path.endsWith(QLatin1String("/subtitle.xml")))
            QCOMPARE(support::schemaProblem(QDir(vf).filePath(path), QStringLiteral("DCSubtitle.v1.mattsson.xsd")), QString());
}

void VersionFileTest::versionFile_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("emptyFolder");  // the version file's folder exists, empty, beforehand
    QTest::addColumn<QString>("from");      // replaced in the package's playlist first
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("title");     // of the subtitled composition
    QTest::addColumn<QString>("reported");  // among the lines the job reports
    QTest::newRow("one reel") << "usual" << "sub" << false << "" << "" << "usual (FR subtitles)" << "";
    QTest::newRow("two reels, into an empty folder") << "two-reels" << "sub" << true << "" << ""
                                                     << "two-reels (FR subtitles)" << "Reel 2 of 2: 1 cue in";
    QTest::newRow("two reels, cc") << "two-reels" << "cc" << false << "" << "" << "two-reels (FR captions)" << "";
    QTest::newRow("two reels, cc, cues in the first only")
        << "two-reels" << "cc" << false << ">48<" << ">96<" << "two-reels (FR captions)" << "Reel 2 of 2 has no cues";
    QTest::newRow("three reels") << "three-reels" << "sub" << false << "" << ""
                                 << "ThreeReels_FTR-1_F_EN-FR_UK-U_51_2K_DI_20240301_KST_IOP_OV" << "Reel 3 of 3";
    QTest::newRow("encrypted") << "usual" << "cc" << false << "<Hash>Qv36"
                               << "<KeyId>urn:uuid:0d1c2b3a-4f5e-4d7c-8b9a-a1b2c3d4e5f6</KeyId><Hash>Qv36"
                               << "usual (FR captions)" << "needs a key delivery message of its own to play";
    QTest::newRow("signed") << "signed" << "sub" << false << "" << "" << "signed (FR subtitles)"
                            << "the version file's playlist made from it carries no signature";
    QTest::newRow("MainSubtitle present, cc") << "subtitle-present" << "cc" << false << "" << ""
                                              << "subtitle-present (FR captions)" << "";
    QTest::newRow("MainMarkers first") << "markers-first" << "sub" << true << "" << ""
                                       << "markers-first (FR subtitles)" << "";
    const QString ecl01 = QStringLiteral("ECL01-SINGLE-CPL_TST_S_%1_UK-U_71_2K_DI_20171218_ECL_IOP_OV");
    QTest::newRow("ECL01, 6 reels, sub") << "fixture:ClairMeta_Data_ECL01_IOP_OV" << "sub" << false << "" << ""
                                         << ecl01.arg("EN-FR") << "Reel 6 of 6 has no cues";
    QTest::newRow("ECL01, 6 reels, cc") << "fixture:ClairMeta_Data_ECL01_IOP_OV" << "cc" << true << "" << ""
                                        << ecl01.arg("EN-FR-CCAP") << "";
    QTest::newRow("ECL29, encrypted, cc")
        << "fixture:ClairMeta_Data_ECL29_IOP_OV_encrypted" << "cc" << false << "" << ""
        << "ECL29-SINGLE-CPL-CRYPT_TST_S_EN-FR-CCAP_UK-U_51_2K_DI_20180103_ECL_IOP_OV"
        << "is encrypted (the MainPicture of reel 1 has a KeyId)";
    QTest::newRow("ECL33, subtitles in every reel, cc")
        << "fixture:ClairMeta_Data_ECL33_IOP_OV_subtitles" << "cc" << false << "" << ""
        << "ECL33-SINGLE-CPL_TST_S_EN-FR-CCAP_UK-U_51_2K_DI_20180103_ECL_IOP_OV" << "";
    QTest::newRow("dcp_test3, signed") << "fixture:libdcp_dcp_test3" << "sub" << false << "" << ""
                                       << "Test_FTR-1_F-119_10_2K_20160524_IOP_OV (FR subtitles)" << "is signed";
    QTest::newRow("dcp_test7, markers") << "fixture:libdcp_dcp_test7" << "cc" << false << "" << ""
                                        << "A Test DCP (FR captions)" << "";
    QTest::newRow("write_interop_subtitle_test3, cc") << "fixture:libdcp_write_interop_subtitle_test3" << "cc" << false
                                                      << "" << "" << "My film (FR captions)" << "";
}

void VersionFileTest::versionFile()
{
    QFETCH(QString, package);
    QFETCH(QString, kind);
    QFETCH(bool, emptyFolder);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, title);
    QFETCH(QString, reported);
    const QString source = sourceOf(package);
    if (source.isEmpty())
        REQUIRE_SHARED(fixtures + QStringLiteral("/dcp"), QStringLiteral("the real Interop packages"));
    QTemporaryDir dir;
    const QString ov = dir.filePath(QStringLiteral("ov"));
    const QString vf = dir.filePath(QStringLiteral("vf"));
    const QString output = dir.filePath(QStringLiteral("out"));
    support::copyFolder(source, ov, true);
    if (!from.isEmpty()) {
        const QString playlist = documentIn(ov, QStringLiteral("playlist"));
        core::writeFile(playlist, core::readFile(playlist).replace(from.toUtf8(), to.toUtf8()));
    }
    QDir().mkpath(output);
    if (emptyFolder)
        QDir().mkpath(vf);
    const Hashes before = hashes(ov);

    QString error;
    QStringList lines;
    const QString subtitleId = run(job(dir.path(), kind, ov, vf, output), &error, &lines);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(hashes(ov), before);
    verifyVersionFile(ov, vf, kind, QDir(output).filePath(subtitleId));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(text(parsed(QDir(vf).filePath(fileMatching(vf, QStringLiteral("CPL_*.xml")))),
                  QStringLiteral("ContentTitleText")),
             title);
    const QString all = lines.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QStringLiteral("The subtitled composition is \"%1\"").arg(title)), qPrintable(all));
    QVERIFY2(all.contains(reported), qPrintable(reported + QStringLiteral(" not in:\n") + all));
    // Nothing is left beside the version file: no staging folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"cues.srt", "out", "ov", "vf"}));
}

void VersionFileTest::refused_data()
{
    QTest::addColumn<QString>("package");  // "" for a folder that does not exist
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("made");     // made first: "folder DIR", "file DIR", "link DIR" (to nowhere), "playlist copy"
    QTest::addColumn<QString>("vf");       // the version file's folder, below the test's folder
    QTest::addColumn<QString>("output");   // the output folder, below it
    QTest::addColumn<QString>("message");  // a part of the failure's message; DIR is the test's folder
    QTest::newRow("folder not empty") << "two-reels" << "sub" << "file vf/keep.txt" << "vf" << "out"
                                      << "the version file's folder \"DIR/vf\" is not empty";
    QTest::newRow("a file in its place") << "two-reels" << "sub" << "file vf" << "vf" << "out"
                                         << "the version file's folder \"DIR/vf\" is a file";
    QTest::newRow("a link to nowhere") << "two-reels" << "sub" << "link vf" << "vf" << "out"
                                       << "is a symbolic link to \"DIR/nowhere\", which does not exist";
    QTest::newRow("inside the package") << "two-reels" << "sub" << "" << "ov/vf" << "out"
                                        << "the version file's folder \"DIR/ov/vf\" lies in the package \"DIR/ov\"";
    QTest::newRow("the package itself") << "two-reels" << "sub" << "" << "ov" << "out"
                                        << "the version file's folder \"DIR/ov\" lies in the package";
    QTest::newRow("an empty folder inside the package") << "two-reels" << "sub" << "folder ov/vf" << "ov/vf/." << "out"
                                                        << "lies in the package \"DIR/ov\"";
    QTest::newRow("parent missing") << "two-reels" << "sub" << "" << "missing/vf" << "out"
                                    << "the folder \"DIR/missing\" that would hold the version file \"DIR/missing/vf\" "
                                       "does not exist";
    QTest::newRow("output folder is the version file's") << "two-reels" << "sub" << "folder vf" << "vf" << "vf"
                                                         << "lies in the version file's folder \"DIR/vf\"";
    QTest::newRow("output folder in the package") << "two-reels" << "sub" << "folder ov/out" << "vf" << "ov/out"
                                                  << "the output folder \"DIR/ov/out\" lies in the package \"DIR/ov\"";
    QTest::newRow("output folder is the package") << "two-reels" << "sub" << "" << "vf" << "ov"
                                                  << "the output folder \"DIR/ov\" lies in the package";
    QTest::newRow("package check: track present") << "subtitle-present" << "sub" << "" << "vf" << "out"
                                                  << "already has a MainSubtitle";
    QTest::newRow("package check: two playlists") << "two-reels" << "sub" << "playlist copy" << "vf" << "out"
                                                  << "holds 2 compositions: urn:uuid:c6d458a1";
    QTest::newRow("package check: no package") << "" << "cc" << "" << "vf" << "out"
                                               << "the package folder \"DIR/ov\" does not exist";
    QTest::newRow("no package named") << "none" << "sub" << "" << "vf" << "out"
                                      << "the version file \"DIR/vf\" needs the package";
}

// A refused job writes nothing: no version file, nothing in the output, and
// the package as it was.
void VersionFileTest::refused()
{
    QFETCH(QString, package);
    QFETCH(QString, kind);
    QFETCH(QString, made);
    QFETCH(QString, vf);
    QFETCH(QString, output);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QDir root(dir.path());
    const QString ov = root.filePath(QStringLiteral("ov"));
    if (!package.isEmpty() && package != QLatin1String("none"))
        support::copyFolder(sourceOf(package), ov, true);
    QDir().mkpath(root.filePath(QStringLiteral("out")));
    const QString what = made.section(QLatin1Char(' '), 0, 0);
    const QString where = root.filePath(made.section(QLatin1Char(' '), 1));
    if (what == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(where));
    } else if (what == QLatin1String("file")) {
        QDir().mkpath(QFileInfo(where).path());
        core::writeFile(where, "kept");
    } else if (what == QLatin1String("link")) {
        QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere")), where));
    } else if (what == QLatin1String("playlist")) {
        QVERIFY(QFile::copy(documentIn(ov, QStringLiteral("playlist")), QDir(ov).filePath(QStringLiteral("CPL_2.xml"))));
    }
    handler::Job refusedJob = job(dir.path(), kind, package == QLatin1String("none") ? QString() : ov,
                                  root.filePath(vf), root.filePath(output));
    const Hashes before = hashes(dir.path());

    QString error;
    run(refusedJob, &error);
    QVERIFY2(error.contains(QString(message).replace(QStringLiteral("DIR"), dir.path())), qPrintable(error));
    QCOMPARE(hashes(dir.path()), before);
}

void VersionFileTest::changedAfterTheCheck_data()
{
    QTest::addColumn<bool>("emptyFolder");  // the version file's folder exists, empty, at the check
    QTest::addColumn<QString>("change");    // "fill" the version file's folder, or "remove" the folder holding it
    QTest::addColumn<QString>("message");
    QTest::newRow("new folder filled") << false << "fill"
                                       << "cannot move the version file from \"DIR/holder/.vf.kestrane-vf-";
    QTest::newRow("empty folder filled") << true << "fill"
                                         << "into its place \"DIR/holder/vf\": Directory not empty; no version file "
                                            "was made";
    QTest::newRow("holding folder removed") << false << "remove"
                                            << "the folder \"DIR/holder\" that would hold the version file "
                                               "\"DIR/holder/vf\" does not exist";
}

// Whatever happens to the folder between the check and the write, the
// version file takes its place whole or not at all, and leaves no staging
// folder behind.
void VersionFileTest::changedAfterTheCheck()
{
    QFETCH(bool, emptyFolder);
    QFETCH(QString, change);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QDir root(dir.path());
    const QString ov = root.filePath(QStringLiteral("ov"));
    const QString holder = root.filePath(QStringLiteral("holder"));
    const QString vf = holder + QStringLiteral("/vf");
    support::copyFolder(ourPackages + QStringLiteral("two-reels"), ov, true);
    QDir().mkpath(emptyFolder ? vf : holder);
    Collector collector;
    const dcp::Plan plan =
        dcp::inspect(core::TrackKind::subtitles, ov, dir.path(), collector, {}, dcp::Target::versionFile);
    dcp::checkVersionFile(plan, vf, dir.path(), collector);

    const handler::Completed completed = handler::complete(job(dir.path(), QStringLiteral("sub"), ov, vf, dir.path()));
    const core::SubtitleTable table = {{125, 375, {core::plainLine(QStringLiteral("A"))}}};
    const dcp::Addition addition{{subtitle::interop(completed.style, table, completed.font, 1),
                                     subtitle::interop(completed.style, {}, completed.font, 2)},
                                    QStringLiteral("fr"),
                                    QString()};

    if (change == QLatin1String("fill")) {
        QDir().mkpath(vf);
        core::writeFile(vf + QStringLiteral("/other.txt"), "written meanwhile");
    } else {
        QVERIFY(QDir(holder).removeRecursively());
    }
    const Hashes before = hashes(dir.path());
    QString error;
    try {
        dcp::writeVersionFile(plan, dcp::newTracks(addition), vf, collector);
    } catch (const std::runtime_error& e) {
        error = QString::fromUtf8(e.what());
    }
    QVERIFY2(error.contains(QString(message).replace(QStringLiteral("DIR"), dir.path())), qPrintable(error));
    QCOMPARE(hashes(dir.path()), before);
}

// A write cut short by a file-size limit, which the output's files stay
// under and the version file's playlist does not: the job fails naming the
// playlist, and leaves no version file or staging folder.
void VersionFileTest::cutByFileSizeLimit()
{
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        QSKIP("prlimit (util-linux) is not there: writes are not cut");
    QTemporaryDir dir;
    const QDir root(dir.path());
    const QString ov = root.filePath(QStringLiteral("ov"));
    support::copyFolder(ourPackages + QStringLiteral("two-reels"), ov, true);
    QDir().mkpath(root.filePath(QStringLiteral("out")));
    core::writeFile(root.filePath(QStringLiteral("cues.srt")), cues);
    const Hashes ovBefore = hashes(ov);

    // SIGXFSZ is ignored, so that a write beyond the limit fails instead of ending the process.
    const support::Run result = support::run(
        {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; exec \"$@\""), QStringLiteral("sh"),
         prlimit, QStringLiteral("--fsize=2000"), cli, QStringLiteral("--output"), root.filePath(QStringLiteral("out")),
         QStringLiteral("--font"), font, QStringLiteral("--dcp"), ov, QStringLiteral("--vf"),
         root.filePath(QStringLiteral("vf")), root.filePath(QStringLiteral("cues.srt"))});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.startsWith(QStringLiteral("kestrane-cli: error: cannot write \"%1/CPL_").arg(root.filePath("vf"))),
             qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral("no version file was made")), qPrintable(result.err));
    QCOMPARE(hashes(ov), ovBefore);
    QCOMPARE(root.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"cues.srt", "out", "ov"}));
}

// The folder that would hold the version file is read-only for the user:
// refused before anything is written. Root writes anywhere, so the job runs
// as the user nobody.
void VersionFileTest::readOnlyParent()
{
    if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("a read-only folder needs an unprivileged user: run as root with setpriv (util-linux) to try it");
    const QStringList nobody = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"), QStringLiteral("--")};
    if (support::run(nobody + QStringList{cli, QStringLiteral("--version")}).exitCode != 0)
        QSKIP("the user nobody (65534) cannot run kestrane-cli from the build folder: the read-only folder is not tried");
    QTemporaryDir dir;
    const QDir root(dir.path());
    support::copyFolder(ourPackages + QStringLiteral("two-reels"), root.filePath(QStringLiteral("ov")), true);
    QDir().mkpath(root.filePath(QStringLiteral("out")));
    QDir().mkpath(root.filePath(QStringLiteral("holder")));
    core::writeFile(root.filePath(QStringLiteral("cues.srt")), cues);
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QVERIFY(chown(QFile::encodeName(dir.path()).constData(), 65534, 65534) == 0);
    while (it.hasNext())
        QVERIFY(chown(QFile::encodeName(it.next()).constData(), 65534, 65534) == 0);
    QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("holder")),
                                  QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const Hashes before = hashes(dir.path());

    const support::Run result = support::run(nobody + QStringList{cli, QStringLiteral("--output"), root.filePath(QStringLiteral("out")),
                                                      QStringLiteral("--dcp"), root.filePath(QStringLiteral("ov")),
                                                      QStringLiteral("--vf"), root.filePath(QStringLiteral("holder/vf")),
                                                      root.filePath(QStringLiteral("cues.srt"))});
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.contains(QStringLiteral("the folder \"%1\" that would hold the version file \"%1/vf\" is "
                                                "read-only")
                                     .arg(root.filePath(QStringLiteral("holder")))),
             qPrintable(result.err));
    QCOMPARE(hashes(dir.path()), before);
}

namespace {

using support::changingCalls;
using support::tracedEnvironment;

// A call of a traced run: its name and its count among the calls of that name.
struct Call {
    QString name;
    int index = 0;
};

// The calls of an strace log from the first one that touches the staging
// folder on, leaving out the progress lines written to the terminal.
QVector<Call> versionFileCalls(const QByteArray& log)
{
    static const QRegularExpression call(QStringLiteral("^\\d+ +(\\w+)\\((.*)$"));
    QMap<QString, int> counts;
    QVector<Call> calls;
    for (const QByteArray& line : log.split('\n')) {
        const QRegularExpressionMatch match = call.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        const Call found{match.captured(1), ++counts[match.captured(1)]};
        const QString arguments = match.captured(2);
        if (calls.isEmpty() && !arguments.contains(QLatin1String(".kestrane-vf-")))
            continue;
        if (found.name != QLatin1String("write") || !QRegularExpression(QStringLiteral("^[12],")).match(arguments).hasMatch())
            calls.append(found);
    }
    return calls;
}

// The two-reel package, the cues, an output folder and the version file's place.
struct Scene : support::PackageScene {
    QString vf = path(QStringLiteral("vf"));
    QString cuesFile = input(QStringLiteral("cues.srt"), cues);
    Hashes before = hashes(package);

    Scene() : PackageScene(ourPackages + QStringLiteral("two-reels"), true) {}

    QStringList arguments() const
    {
        return {cli, QStringLiteral("--output"), out, QStringLiteral("--font"), font, QStringLiteral("--dcp"), package,
                QStringLiteral("--vf"), vf, cuesFile};
    }
};

}  // namespace

// Each call that changes a file or folder while the version file is
// written, in turn, fails (EIO) or meets a SIGKILL: the version file is then
// absent or complete, never half there, and the package is as it was. A
// failure names what it could not do and removes the staging folder; a kill
// may leave the staging folder, hidden beside the version file's place.
void VersionFileTest::faultsAndKills()
{
    REQUIRE_STRACE();
    const QString strace = QStringLiteral("strace");
    QVector<Call> calls;
    {
        const Scene clean;
        const QString log = clean.path(QStringLiteral("trace"));
        const support::Run result = support::run(QStringList{strace, QStringLiteral("-f"), QStringLiteral("-qq"),
                                                 QStringLiteral("-e"), QStringLiteral("trace=") + changingCalls,
                                                 QStringLiteral("-o"), log} +
                                         clean.arguments(),
                                     QString(), tracedEnvironment());
        if (result.exitCode != 0)
            QSKIP(qPrintable(QStringLiteral("strace cannot trace kestrane-cli here: ") + result.err));
        calls = versionFileCalls(core::readFile(log));
    }
    QVERIFY2(calls.size() > 20, qPrintable(QString::number(calls.size())));

    int absent = 0, complete = 0;
    for (const Call& call : calls) {
        for (const QString& action : {QStringLiteral("error=EIO"), QStringLiteral("signal=SIGKILL")}) {
            const QString where = QStringLiteral("%1 at %2 #%3").arg(action, call.name).arg(call.index);
            const Scene scene;
            const support::Run result = support::run(
                QStringList{strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                            QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("trace=") + changingCalls,
                            QStringLiteral("-e"),
                            QStringLiteral("inject=%1:%2:when=%3").arg(call.name, action).arg(call.index)} +
                    scene.arguments(),
                QString(), tracedEnvironment());
            QVERIFY2(hashes(scene.package) == scene.before, qPrintable(where + QStringLiteral(": the package changed")));
            const bool killed = action.startsWith(QLatin1String("signal"));
            if (!killed)
                QVERIFY2(!QDir(scene.root).entryList(QDir::Hidden | QDir::AllEntries).join(' ').contains(".kestrane-vf-"),
                         qPrintable(where + QStringLiteral(": the staging folder is left")));
            if (!QFileInfo::exists(scene.vf)) {
                ++absent;
                if (!killed)
                    QVERIFY2(result.exitCode == 1 && result.err.contains(QStringLiteral("no version file was made")),
                             qPrintable(where + QStringLiteral(": ") + result.err));
                continue;
            }
            ++complete;
            const QStringList subtitleFolders = QDir(scene.out).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            QCOMPARE(subtitleFolders.size(), 1);
            verifyVersionFile(scene.package, scene.vf, QStringLiteral("sub"), QDir(scene.out).filePath(subtitleFolders.first()));
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(where + QStringLiteral(": the version file is not complete")));
        }
    }
    qInfo("%d faults and kills: %d left no version file, %d a complete one", int(calls.size()) * 2, absent, complete);
}

// A track of the package that its asset map does not locate can only play
// where it is ingested from elsewhere, and a staging folder left beside the
// version file's folder is no part of it: the job says so, and goes on.
void VersionFileTest::warnings()
{
    QTemporaryDir dir;
    const QString ov = dir.filePath(QStringLiteral("ov"));
    support::copyFolder(ourPackages + QStringLiteral("two-reels"), ov, true);
    const QString playlist = documentIn(ov, QStringLiteral("playlist"));
    core::writeFile(playlist, core::readFile(playlist).replace("<Id>urn:uuid:17db45ce", "<Id>urn:uuid:00000000"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));

    QString error;
    QStringList lines;
    run(job(dir.path(), QStringLiteral("sub"), ov, dir.filePath(QStringLiteral("vf")), dir.filePath(QStringLiteral("out"))),
        &error, &lines);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(lines.contains(QStringLiteral(
                 "1 of the tracks of \"CPL_c6d458a1-f462-43e6-b069-7710eb767c03.xml\" name files that its "
                 "asset map \"ASSETMAP\" does not list (the first is the MainSound of reel 2, "
                 "urn:uuid:00000000-40f7-4f45-ab44-ccc6d5625505): the version file plays only where they are ingested "
                 "too")),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("vf/ASSETMAP"))).isFile());

    // A staging folder that a stopped job left is named and left alone.
    const QString leftover = dir.filePath(QStringLiteral(".vf2.kestrane-vf-0123abcd"));
    QVERIFY(QDir().mkpath(leftover));
    run(job(dir.path(), QStringLiteral("cc"), ov, dir.filePath(QStringLiteral("vf2")), dir.filePath(QStringLiteral("out"))),
        &error, &lines);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(lines.contains(QStringLiteral("\"%1\" is left by a version file job that was stopped; it can be deleted "
                                           "once no such job runs")
                                .arg(leftover)),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QVERIFY(QFileInfo(leftover).isDir());
}

void VersionFileTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");  // OV, VF and OUT stand for the folders of the test
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed");        // a part of standard output (0) or standard error
    QTest::newRow("version file") << QStringList{"--output", "OUT", "--font", font, "-l", "fr", "--dcp", "OV", "--vf", "VF"}
                                  << 0 << "The subtitled composition is \"two-reels (FR subtitles)\"";
    QTest::newRow("--vf without --dcp") << QStringList{"--output", "OUT", "--vf", "VF"} << 2
                                        << "kestrane-cli: --vf needs --dcp";
    QTest::newRow("--vf without a folder") << QStringList{"--dcp", "OV", "--vf", ""} << 2
                                           << "kestrane-cli: --vf names no folder";
}

void VersionFileTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QTemporaryDir dir;
    const QDir root(dir.path());
    const QString ov = root.filePath(QStringLiteral("ov"));
    const QString vf = root.filePath(QStringLiteral("vf"));
    support::copyFolder(ourPackages + QStringLiteral("two-reels"), ov, true);
    QDir().mkpath(root.filePath(QStringLiteral("out")));
    core::writeFile(root.filePath(QStringLiteral("cues.srt")), cues);
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^OV$")), ov);
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^VF$")), vf);
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), root.filePath(QStringLiteral("out")));
    const Hashes before = hashes(dir.path());

    const support::Run result = support::run(QStringList{cli} + arguments + QStringList{root.filePath(QStringLiteral("cues.srt"))});
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2((exitCode == 0 ? result.out : result.err).contains(printed), qPrintable(result.out + result.err));
    if (exitCode != 0) {
        QCOMPARE(hashes(dir.path()), before);
        return;
    }
    QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
    const QStringList subtitleFolders = QDir(root.filePath(QStringLiteral("out"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(subtitleFolders.size(), 1);
    for (const QString& name : QDir(vf).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        QVERIFY2(result.out.contains(QStringLiteral("Wrote %1/%2").arg(vf, name)), qPrintable(name));
    verifyVersionFile(ov, vf, QStringLiteral("sub"), root.filePath(QStringLiteral("out/") + subtitleFolders.first()));
}

QTEST_GUILESS_MAIN(VersionFileTest)
#include "tst_versionFile.moc"
