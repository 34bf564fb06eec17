#include "dcpmod.h"
#include "handler.h"
#include "support.h"
#include "xmlWrite.h"

namespace {

using support::Snapshot;

const QString ourPackages = support::testData(QStringLiteral("dcp"));
const QRegularExpression uuidPattern(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));

xmlTree::Element parsed(const QString& path)
{
    return xmlTree::parse(xmlWrite::readFile(path), path);
}

xmlWrite::Job job(const QString& kind, const QString& dcpDir, const QString& output, const QString& language,
                  const QString& font)
{
    return handler::complete({QStringLiteral("srt"), kind, QStringLiteral("cues.srt"), output, QStringLiteral("Film"),
                              language, font, {}, {}, {}, {}, {}, dcpDir});
}

const xmlWrite::SubtitleTable cues = {
    {QStringLiteral("00:00:00:125"), QStringLiteral("00:00:01:125"), {QStringLiteral("Bonjour.")}},
    {QStringLiteral("00:00:01:150"), QStringLiteral("00:00:01:250"), {QStringLiteral("Le phare"), QStringLiteral("est loin.")}}};

// Runs the whole job; returns the subtitle identifier, or the failure's message in `error`.
QString run(const xmlWrite::Job& completed, QString* error)
{
    try {
        return xmlWrite::interop(completed, cues);
    } catch (const std::runtime_error& e) {
        *error = QString::fromUtf8(e.what());
        return QString();
    }
}

QString assetNames(const xmlTree::Element& assetList)
{
    QStringList names;
    for (const xmlTree::Element& asset : assetList.children)
        names << (asset.ns == dcpmod::ccUri ? QStringLiteral("cc-cpl:") : QString()) + asset.name;
    return names.join(QLatin1Char(','));
}

const xmlTree::Element& firstReel(const xmlTree::Element& playlist)
{
    return *xmlTree::firstChild(*xmlTree::firstChild(playlist, QStringLiteral("ReelList")), QStringLiteral("Reel"));
}

// The package document of this kind among the files of a snapshot.
QString documentNamed(const Snapshot& entries, const QString& kind)
{
    for (const QString& path : support::files(entries))
        if (!path.contains(QLatin1Char('/')) && dcpmod::documentKind(path) == kind)
            return path;
    return QString();
}

// What the schemas say against the package's new playlist, packing list and asset map, or "".
QString schemaProblems(const QString& dcpDir, const Snapshot& before)
{
    const QDir package(dcpDir);
    const QString playlist = package.filePath(support::onlyFileMatching(dcpDir, QStringLiteral("CPL_SUB_*.xml")));
    const bool closedCaptions = support::readBytes(playlist).contains(dcpmod::ccUri.toUtf8());
    return support::schemaProblem(playlist, closedCaptions ? QStringLiteral("Interop-CPL-with-CC.xsd")
                                                           : QStringLiteral("PROTO-ASDCP-CPL-20040511.xsd")) +
           support::schemaProblem(package.filePath(documentNamed(before, QStringLiteral("packing list"))),
                                  QStringLiteral("PROTO-ASDCP-PKL-20040311.xsd")) +
           support::schemaProblem(package.filePath(documentNamed(before, QStringLiteral("asset map"))),
                                  QStringLiteral("PROTO-ASDCP-AM-20040311.xsd"));
}

QString text(const xmlTree::Element& parent, const QString& name)
{
    const xmlTree::Element* child = xmlTree::firstChild(parent, name);
    return child ? child->text : QStringLiteral("(none)");
}

}  // namespace

class DcpmodTest : public QObject {
    Q_OBJECT
private slots:
    void hash_data();
    void hash();
    void documentKind_data();
    void documentKind();
    void isEarlierRun_data();
    void isEarlierRun();
    void packagePath_data();
    void packagePath();
    void languageCode_data();
    void languageCode();
    void cuesPastReel_data();
    void cuesPastReel();
    void update_data();
    void update();
    void wholeDocuments_data();
    void wholeDocuments();
    void refused_data();
    void refused();
    void realPackages_data();
    void realPackages();
    void commandLine_data();
    void commandLine();

private:
    // Checks a package after an update against its snapshot from before:
    // only the new files were added, only the packing list and asset map
    // changed, every size, hash and length they carry matches its file, and
    // the backups hold the documents as they were. (The schemas are checked
    // last in each test, which skips that step when they are not there.)
    void verifyUpdated(const QString& dcpDir, const Snapshot& before, const QString& subtitleFolder, const QString& font);
};

void DcpmodTest::hash_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray() << "2jmj7l5rSw0yVb/vlWAYkK/YBwk=";
    QTest::newRow("abc") << QByteArray("abc") << "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=";
    QTest::newRow("three blocks and a bit") << QByteArray(3100, 'k') << "QepIRnTagKmsfYFz/GJ81TFzAvg=";
}

void DcpmodTest::hash()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    xmlWrite::writeFile(path, content);
    QCOMPARE(dcpmod::hash(path), expected);
    QCOMPARE(dcpmod::digest(content), expected);
}

void DcpmodTest::documentKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::newRow("ASSETMAP") << "ASSETMAP" << "asset map";
    QTest::newRow("assetmap.xml") << "assetmap.xml" << "asset map";
    QTest::newRow("asset map backup") << "ASSETMAP.bak" << "";
    QTest::newRow("CPL") << "CPL_ECL01_FTR.xml" << "playlist";
    QTest::newRow("lower-case cpl") << "cpl_6affb8ee-0020-4dff-a53c-17652f6358ab.xml" << "playlist";
    QTest::newRow("PKL") << "PKL_9376cda5-cc7e-49ee-b903-6cbbfa2d2ca0.xml" << "packing list";
    QTest::newRow("lower-case pkl") << "pkl_d199d58b.xml" << "packing list";
    QTest::newRow("packing list backup") << "PKL_x.xml.bak" << "";
    QTest::newRow("media file named after the playlist") << "ECL01-SINGLE-CPL_TST_audio_06.mxf" << "";
    QTest::newRow("VOLINDEX") << "VOLINDEX" << "";
    QTest::newRow("subtitle") << "subs.xml" << "";
}

void DcpmodTest::documentKind()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QCOMPARE(dcpmod::documentKind(name), kind);
}

void DcpmodTest::isEarlierRun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("earlier");
    QTest::newRow("written here") << "CPL_SUB_0e7b1c2d-3f4a-4b5c-8d6e-7f8091a2b3c4.xml" << true;
    QTest::newRow("lower case") << "cpl_sub_0e7b1c2d-3f4a-4b5c-8d6e-7f8091a2b3c4.xml" << true;
    QTest::newRow("a title beginning with Sub") << "CPL_Submarine_FTR-1_F_EN-XX.xml" << false;
    QTest::newRow("the package's playlist") << "CPL_0e7b1c2d-3f4a-4b5c-8d6e-7f8091a2b3c4.xml" << false;
}

void DcpmodTest::isEarlierRun()
{
    QFETCH(QString, name);
    QFETCH(bool, earlier);
    QCOMPARE(dcpmod::isEarlierRun(name), earlier);
}

void DcpmodTest::packagePath_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("plain") << "/films/pkg" << "/films/pkg";
    QTest::newRow("trailing separator") << "/films/pkg/" << "/films/pkg";
    QTest::newRow("repeated separators") << "/films//pkg" << "/films/pkg";
    QTest::newRow("dot components") << "./films/./pkg/." << "films/pkg";
    QTest::newRow("dot-dot kept") << "films/../pkg" << "films/../pkg";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("current folder") << "./" << ".";
}

void DcpmodTest::packagePath()
{
    QFETCH(QString, entered);
    QFETCH(QString, normalized);
    QCOMPARE(dcpmod::packagePath(entered), normalized);
}

void DcpmodTest::languageCode_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << "" << "en";
    QTest::newRow("code") << "fr" << "fr";
    QTest::newRow("upper-case code") << "FR" << "fr";
    QTest::newRow("code with region") << "de-CH" << "de-CH";
    QTest::newRow("English name") << "French" << "fr";
    QTest::newRow("name in lower case") << "german" << "de";
    QTest::newRow("English") << "English" << "en";
    QTest::newRow("unknown code") << "xx" << "en";
    QTest::newRow("unknown name") << "Klingonese" << "en";
    QTest::newRow("not a language") << "fr; drop" << "en";
}

void DcpmodTest::languageCode()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    QCOMPARE(dcpmod::languageCode(language), code);
}

void DcpmodTest::cuesPastReel_data()
{
    QTest::addColumn<QString>("editRate");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("timeOut");
    QTest::addColumn<int>("late");
    QTest::newRow("ends with the reel") << "24 1" << "48" << "00:00:02:000" << 0;
    QTest::newRow("one tick after") << "24 1" << "48" << "00:00:02:001" << 1;
    QTest::newRow("hours") << "25 1" << "90000" << "01:00:00:001" << 1;
    QTest::newRow("NTSC rate, ends with the reel") << "24000 1001" << "2400" << "00:01:40:025" << 0;
    QTest::newRow("NTSC rate, one tick after") << "24000 1001" << "2400" << "00:01:40:026" << 1;
}

void DcpmodTest::cuesPastReel()
{
    QFETCH(QString, editRate);
    QFETCH(QString, duration);
    QFETCH(QString, timeOut);
    QFETCH(int, late);
    const xmlWrite::SubtitleTable table = {{QStringLiteral("00:00:00:000"), timeOut, {QStringLiteral("x")}},
                                           {QStringLiteral("00:00:00:000"), QStringLiteral("00:00:00:001"), {QStringLiteral("y")}}};
    QCOMPARE(dcpmod::cuesPastReel({editRate, duration, duration}, table), late);
}

void DcpmodTest::verifyUpdated(const QString& dcpDir, const Snapshot& before, const QString& subtitleFolder,
                               const QString& font)
{
    const Snapshot after = support::snapshot(dcpDir);
    const QString subtitleId = QFileInfo(subtitleFolder).fileName();
    const QString playlistName = support::onlyFileMatching(dcpDir, QStringLiteral("CPL_SUB_*.xml"));
    const QString packingListName = documentNamed(before, QStringLiteral("packing list"));
    const QString assetMapName = documentNamed(before, QStringLiteral("asset map"));
    QVERIFY(!playlistName.isEmpty());

    // Only the packing list and asset map changed; the added files are the expected ones.
    QStringList added = after.keys();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QVERIFY2(after.contains(it.key()), qPrintable(it.key()));
        added.removeOne(it.key());
        if (it.key() != packingListName && it.key() != assetMapName)
            QVERIFY2(after[it.key()] == it.value(), qPrintable(it.key() + QStringLiteral(" changed")));
    }
    QStringList addedFiles = {subtitleId + QStringLiteral("/subtitle.xml"), playlistName};
    if (!font.isEmpty())
        addedFiles << subtitleId + QLatin1Char('/') + font;
    QStringList expectedAdded = addedFiles + QStringList{subtitleId};
    std::sort(added.begin(), added.end());
    std::sort(expectedAdded.begin(), expectedAdded.end());
    QCOMPARE(added, expectedAdded);
    QCOMPARE(after[subtitleId + QStringLiteral("/subtitle.xml")].bytes,
             xmlWrite::readFile(subtitleFolder + QStringLiteral("/subtitle.xml")));
    QCOMPARE(xmlWrite::readFile(QDir(subtitleFolder).filePath(packingListName + QStringLiteral(".bak"))),
             before[packingListName].bytes);
    QCOMPARE(xmlWrite::readFile(QDir(subtitleFolder).filePath(assetMapName + QStringLiteral(".bak"))),
             before[assetMapName].bytes);

    // Every length in the asset map and every size and hash in the packing list match the files there.
    QMap<QString, QString> pathOf;
    const xmlTree::Element assetMap = parsed(QDir(dcpDir).filePath(assetMapName));
    for (const xmlTree::Element& asset : xmlTree::firstChild(assetMap, QStringLiteral("AssetList"))->children) {
        const xmlTree::Element& chunk = xmlTree::firstChild(asset, QStringLiteral("ChunkList"))->children.front();
        const QString path = text(chunk, QStringLiteral("Path"));
        pathOf.insert(text(asset, QStringLiteral("Id")), path);
        if (after.contains(path) && xmlTree::firstChild(chunk, QStringLiteral("Length")))
            QCOMPARE(text(chunk, QStringLiteral("Length")), QString::number(after[path].bytes.size()));
    }
    const xmlTree::Element packingList = parsed(QDir(dcpDir).filePath(packingListName));
    QVERIFY(pathOf.contains(text(packingList, QStringLiteral("Id"))));
    int checked = 0;
    for (const xmlTree::Element& asset : xmlTree::firstChild(packingList, QStringLiteral("AssetList"))->children) {
        const QString path = pathOf.value(text(asset, QStringLiteral("Id")));
        if (!after.contains(path))
            continue;
        QCOMPARE(text(asset, QStringLiteral("Size")), QString::number(after[path].bytes.size()));
        QCOMPARE(text(asset, QStringLiteral("Hash")), dcpmod::hash(QDir(dcpDir).filePath(path)));
        ++checked;
    }
    QVERIFY(checked >= addedFiles.size());
    QVERIFY(!xmlTree::firstChild(packingList, QStringLiteral("Signature")));
}

void DcpmodTest::update_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("assets");  // the first reel's asset list afterwards
    QTest::addColumn<QString>("track");   // the added track's children
    const QString sub = QStringLiteral("Id=SUBTITLE;EditRate=24 1;IntrinsicDuration=48;EntryPoint=0;Duration=48;Language=");
    const QString cc = QStringLiteral("Id=SUBTITLE;EditRate=24 1;IntrinsicDuration=48;EntryPoint=0;Duration=48;Hash=HASH");
    QTest::newRow("usual names, sub") << "usual" << "sub" << "French" << "MainPicture,MainSound,MainSubtitle" << sub + "fr";
    QTest::newRow("usual names, cc") << "usual" << "cc" << "French"
                                     << "MainPicture,MainSound,cc-cpl:MainClosedCaption" << cc;
    QTest::newRow("lower-case names sorting out of order") << "lowercase-names" << "sub" << "de-CH"
                                                           << "MainPicture,MainSound,MainSubtitle" << sub + "de-CH";
    QTest::newRow("no annotations, no Duration") << "no-annotations" << "sub" << ""
                                                 << "MainPicture,MainSound,MainSubtitle"
                                                 << "Id=SUBTITLE;EditRate=24 1;IntrinsicDuration=60;EntryPoint=0;"
                                                    "Duration=48;Language=en";
    QTest::newRow("MainMarkers first") << "markers-first" << "sub" << "Klingonese"
                                       << "MainMarkers,MainPicture,MainSound,MainSubtitle"
                                       << "Id=SUBTITLE;EditRate=25 1;IntrinsicDuration=50;EntryPoint=0;Duration=50;"
                                          "Language=en";
    QTest::newRow("MainSubtitle present, cc") << "subtitle-present" << "cc" << ""
                                              << "MainPicture,MainSound,MainSubtitle,cc-cpl:MainClosedCaption" << cc;
    QTest::newRow("foreign element, sub goes before it")
        << "foreign-element" << "sub" << "en" << "MainPicture,MainSound,MainSubtitle,cc-cpl:MainClosedCaption" << sub + "en";
    QTest::newRow("two reels") << "two-reels" << "sub" << "fr" << "MainPicture,MainSound,MainSubtitle" << sub + "fr";
    QTest::newRow("signed") << "signed" << "sub" << "fr" << "MainPicture,MainSound,MainSubtitle" << sub + "fr";
    QTest::newRow("packing list name without its Id")
        << "pkl-named-without-id" << "sub" << "fr" << "MainPicture,MainSound,MainSubtitle" << sub + "fr";
}

void DcpmodTest::update()
{
    QFETCH(QString, package);
    QFETCH(QString, kind);
    QFETCH(QString, language);
    QFETCH(QString, assets);
    QFETCH(QString, track);
    QTemporaryDir dir;
    const QString dcpDir = dir.filePath(QStringLiteral("package"));
    const QString output = dir.filePath(QStringLiteral("out"));
    support::copyFolder(QDir(ourPackages).filePath(package), dcpDir);
    QDir().mkpath(output);
    const Snapshot before = support::snapshot(dcpDir);

    QString error;
    const QString subtitleId = run(job(kind, dcpDir, output, language, QString()), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    verifyUpdated(dcpDir, before, QDir(output).filePath(subtitleId), QString());
    if (QTest::currentTestFailed())
        return;

    const QString originalName = documentNamed(before, QStringLiteral("playlist"));
    const xmlTree::Element original = xmlTree::parse(before[originalName].bytes, originalName);
    const QString playlistName = support::onlyFileMatching(dcpDir, QStringLiteral("CPL_SUB_*.xml"));
    const xmlTree::Element playlist = parsed(QDir(dcpDir).filePath(playlistName));

    const xmlTree::Element& reel = firstReel(playlist);
    const xmlTree::Element& assetList = *xmlTree::firstChild(reel, QStringLiteral("AssetList"));
    QCOMPARE(assetNames(assetList), assets);
    const xmlTree::Element& added =
        *std::find_if(assetList.children.begin(), assetList.children.end(), [&](const xmlTree::Element& e) {
            return text(e, QStringLiteral("Id")) == QStringLiteral("urn:uuid:") + subtitleId;
        });
    QStringList children;
    for (const xmlTree::Element& child : added.children)
        children << child.name + QLatin1Char('=') + child.text;
    const QString subtitleHash = dcpmod::hash(QDir(output).filePath(subtitleId + QStringLiteral("/subtitle.xml")));
    QCOMPARE(children.join(QLatin1Char(';'))
                 .replace(QStringLiteral("urn:uuid:") + subtitleId, QStringLiteral("SUBTITLE"))
                 .replace(subtitleHash, QStringLiteral("HASH")),
             track);

    // The playlist, its content version and its first reel have new Ids; the other reels stay.
    const QString playlistId = text(playlist, QStringLiteral("Id"));
    QCOMPARE(playlistId, QStringLiteral("urn:uuid:") + playlistName.mid(8, 36));
    const QStringList oldIds = {text(original, QStringLiteral("Id")),
                                text(*xmlTree::firstChild(original, QStringLiteral("ContentVersion")), QStringLiteral("Id")),
                                text(firstReel(original), QStringLiteral("Id"))};
    const QStringList newIds = {playlistId,
                                text(*xmlTree::firstChild(playlist, QStringLiteral("ContentVersion")), QStringLiteral("Id")),
                                text(reel, QStringLiteral("Id"))};
    for (const QString& id : newIds) {
        QVERIFY(id.startsWith(QStringLiteral("urn:uuid:")));
        QVERIFY2(!oldIds.contains(id), qPrintable(id));
        QCOMPARE(newIds.count(id), 1);
    }
    const auto& originalReels = xmlTree::firstChild(original, QStringLiteral("ReelList"))->children;
    const auto& newReels = xmlTree::firstChild(playlist, QStringLiteral("ReelList"))->children;
    QCOMPARE(newReels.size(), originalReels.size());
    for (size_t i = 1; i < newReels.size(); ++i)
        QCOMPARE(xmlWrite::prettify(newReels[i]), xmlWrite::prettify(originalReels[i]));
    QVERIFY(!xmlTree::firstChild(playlist, QStringLiteral("Signer")));
    QVERIFY(!xmlTree::firstChild(playlist, QStringLiteral("Signature")));

    REQUIRE_SCHEMAS();
    QCOMPARE(schemaProblems(dcpDir, before), QString());
}

void DcpmodTest::wholeDocuments_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("font");
    QTest::newRow("sub with a font") << "sub" << support::testData(QStringLiteral("dcp/inputs/Title.ttf"));
    QTest::newRow("cc without a font") << "cc" << "";
}

void DcpmodTest::wholeDocuments()
{
    QFETCH(QString, kind);
    QFETCH(QString, font);
    QTemporaryDir dir;
    const QString dcpDir = dir.filePath(QStringLiteral("package"));
    const QString output = dir.filePath(QStringLiteral("out"));
    support::copyFolder(QDir(ourPackages).filePath(QStringLiteral("usual")), dcpDir);
    QDir().mkpath(output);
    QString original;
    for (const support::Entry& entry : support::snapshot(dcpDir))
        original += QString::fromUtf8(entry.bytes);

    QString error;
    const QString subtitleId = run(job(kind, dcpDir + QStringLiteral("//"), output, QStringLiteral("French"), font), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    // New identifiers and hashes vary from run to run: name them in the order they first appear.
    QMap<QString, QString> named = {{subtitleId, QStringLiteral("SUBTITLE-ID")},
                                    {dir.path(), QStringLiteral("TMP")}};
    const QString packageSubtitles = QDir(dcpDir).filePath(subtitleId);
    named.insert(dcpmod::hash(packageSubtitles + QStringLiteral("/subtitle.xml")), QStringLiteral("HASH-OF-subtitle.xml"));
    const QString playlistName = support::onlyFileMatching(dcpDir, QStringLiteral("CPL_SUB_*.xml"));
    named.insert(dcpmod::hash(QDir(dcpDir).filePath(playlistName)), QStringLiteral("HASH-OF-CPL_SUB"));
    const auto normalized = [&](QString text) {
        for (auto it = named.cbegin(); it != named.cend(); ++it)
            text.replace(it.key(), it.value());
        QStringList fresh;
        QRegularExpressionMatchIterator uuids = uuidPattern.globalMatch(text);
        while (uuids.hasNext()) {
            const QString uuid = uuids.next().captured();
            if (!original.contains(uuid) && !fresh.contains(uuid))
                fresh << uuid;
        }
        for (int i = 0; i < fresh.size(); ++i)
            text.replace(fresh[i], QStringLiteral("NEW-UUID-%1").arg(i + 1));
        return text;
    };

    const QString expected = QDir(ourPackages).filePath(QStringLiteral("expected/usual-") + kind + QLatin1Char('/'));
    const QStringList documents = {playlistName, support::onlyFileMatching(dcpDir, QStringLiteral("PKL_*.xml")), QStringLiteral("ASSETMAP")};
    const QStringList expectedNames = {QStringLiteral("CPL_SUB.xml"), QStringLiteral("PKL.xml"), QStringLiteral("ASSETMAP")};
    for (int i = 0; i < documents.size(); ++i)
        QCOMPARE(normalized(QString::fromUtf8(xmlWrite::readFile(QDir(dcpDir).filePath(documents[i])))),
                 QString::fromUtf8(xmlWrite::readFile(expected + expectedNames[i])));
}

void DcpmodTest::refused_data()
{
    QTest::addColumn<QString>("package");  // "" for a folder that does not exist
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("action");   // what is done to the copy first
    QTest::addColumn<QString>("file");     // the file it is done to (a pattern)
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");  // a part of the failure's message
    QTest::newRow("missing folder") << "" << "sub" << "" << "" << "" << "" << "does not exist";
    QTest::newRow("earlier run") << "usual" << "cc" << "copy" << "CPL_*.xml"
                                 << "CPL_SUB_0e7b1c2d-3f4a-4b5c-8d6e-7f8091a2b3c4.xml" << "" << "Sub exists already";
    QTest::newRow("two playlists") << "usual" << "sub" << "copy" << "CPL_*.xml" << "CPL_copy.xml" << ""
                                   << "holds 2 files that look like its playlist";
    QTest::newRow("no packing list") << "usual" << "sub" << "remove" << "PKL_*.xml" << "" << ""
                                     << "holds no packing list";
    QTest::newRow("no asset map") << "usual" << "sub" << "remove" << "ASSETMAP" << "" << "" << "holds no asset map";
    QTest::newRow("unparseable packing list") << "usual" << "sub" << "replace" << "PKL_*.xml" << "</PackingList>" << ""
                                              << "PKL_ac0cde2b-52dd-4346-9c50-409b178b7818.xml, line";
    QTest::newRow("not an Interop playlist") << "usual" << "sub" << "replace" << "CPL_*.xml" << "PROTO-ASDCP-CPL-20040511#"
                                             << "schemas/429-7/2006/CPL" << "is not an Interop playlist";
    QTest::newRow("MainSubtitle present") << "subtitle-present" << "sub" << "" << "" << "" << ""
                                          << "already has a MainSubtitle";
    QTest::newRow("MainClosedCaption present") << "foreign-element" << "cc" << "" << "" << "" << ""
                                               << "already has a MainClosedCaption";
    QTest::newRow("no reel list") << "no-reel-list" << "sub" << "" << "" << "" << "" << "has no reel";
    QTest::newRow("no asset list") << "usual" << "sub" << "replace" << "CPL_*.xml" << "AssetList>" << "Assets>"
                                   << "has no asset list";
    QTest::newRow("no edit rate") << "usual" << "sub" << "replace" << "CPL_*.xml" << "<EditRate>24 1</EditRate>" << ""
                                  << "MainPicture of the first reel";
    QTest::newRow("edit rate not a number") << "usual" << "sub" << "replace" << "CPL_*.xml" << ">24 1<" << ">fast<"
                                            << "has the EditRate \"fast\"";
    QTest::newRow("packing list not in the asset map")
        << "usual" << "sub" << "replace" << "ASSETMAP" << "urn:uuid:ac0cde2b" << "urn:uuid:00000000"
        << "lists no asset with the Id \"urn:uuid:ac0cde2b";
    QTest::newRow("output folder is the package") << "usual" << "sub" << "output" << "" << "" << ""
                                                  << "is the package folder";
}

void DcpmodTest::refused()
{
    QFETCH(QString, package);
    QFETCH(QString, kind);
    QFETCH(QString, action);
    QFETCH(QString, file);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString dcpDir = dir.filePath(QStringLiteral("package"));
    QString output = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(output);
    if (!package.isEmpty())
        support::copyFolder(QDir(ourPackages).filePath(package), dcpDir);
    const QString target = file.isEmpty() ? QString() : QDir(dcpDir).filePath(support::onlyFileMatching(dcpDir, file));
    if (action == QLatin1String("copy"))
        QVERIFY(QFile::copy(target, QDir(dcpDir).filePath(from)));
    else if (action == QLatin1String("remove"))
        QVERIFY(QFile::remove(target));
    else if (action == QLatin1String("replace"))
        xmlWrite::writeFile(target, xmlWrite::readFile(target).replace(from.toUtf8(), to.toUtf8()));
    else if (action == QLatin1String("output"))
        output = dcpDir;
    const Snapshot before = support::snapshot(dir.path());

    QString error;
    run(job(kind, dcpDir, output, QStringLiteral("fr"), support::testData(QStringLiteral("dcp/inputs/Title.ttf"))), &error);
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(support::differences(before, support::snapshot(dir.path())), QString());
}

void DcpmodTest::realPackages_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal");  // "" when the package takes the track
    const QString present = QStringLiteral("already has a MainSubtitle");
    const QStringList packages = {QStringLiteral("ClairMeta_Data_ECL01_IOP_OV"), QStringLiteral("ClairMeta_Data_ECL29_IOP_OV_encrypted"),
                                  QStringLiteral("ClairMeta_Data_ECL33_IOP_OV_subtitles"), QStringLiteral("libdcp_dcp_test3"),
                                  QStringLiteral("libdcp_dcp_test7"), QStringLiteral("libdcp_write_interop_subtitle_test3")};
    for (const QString& package : packages) {
        const bool hasSubtitle = package.contains(QLatin1String("ECL29")) || package.contains(QLatin1String("ECL33")) ||
                                 package.contains(QLatin1String("subtitle_test3"));
        QTest::newRow(qPrintable(package + QStringLiteral(", sub"))) << package << "sub" << (hasSubtitle ? present : QString());
        QTest::newRow(qPrintable(package + QStringLiteral(", cc"))) << package << "cc" << QString();
    }
    QTest::newRow("ClairMeta_Data_XML, a playlist alone") << "ClairMeta_Data_XML" << "sub" << "holds no packing list";
}

void DcpmodTest::realPackages()
{
    QFETCH(QString, package);
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    const QString source = support::fixtures(QStringLiteral("dcp/") + package);
    REQUIRE_SHARED(support::fixtures(QStringLiteral("dcp")), QStringLiteral("the real packages"));
    REQUIRE_SHARED(source, QStringLiteral("a real package"));
    QTemporaryDir dir;
    const QString dcpDir = dir.filePath(QStringLiteral("package"));
    const QString output = dir.filePath(QStringLiteral("out"));
    support::copyFolder(source, dcpDir);
    QDir().mkpath(output);
    const Snapshot before = support::snapshot(dcpDir);

    QString error;
    const QString subtitleId = run(job(kind, dcpDir, output, QStringLiteral("English"), QString()), &error);
    if (!refusal.isEmpty()) {
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(support::differences(before, support::snapshot(dcpDir)), QString());
        QVERIFY(QDir(output).isEmpty());
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    verifyUpdated(dcpDir, before, QDir(output).filePath(subtitleId), QString());
    if (QTest::currentTestFailed())
        return;

    const Snapshot updated = support::snapshot(dir.path());
    run(job(kind, dcpDir, output, QString(), QString()), &error);
    QVERIFY2(error.startsWith(QStringLiteral("Sub exists already")), qPrintable(error));
    QCOMPARE(support::differences(updated, support::snapshot(dir.path())), QString());

    REQUIRE_SCHEMAS();
    QCOMPARE(schemaProblems(dcpDir, before), QString());
}

void DcpmodTest::commandLine_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("sub") << QStringList{QStringLiteral("--language"), QStringLiteral("French")};
    QTest::newRow("cc") << QStringList{QStringLiteral("--cc")};
}

void DcpmodTest::commandLine()
{
    QFETCH(QStringList, options);
    QTemporaryDir dir;
    const QString dcpDir = dir.filePath(QStringLiteral("package"));
    const QString output = dir.filePath(QStringLiteral("out"));
    support::copyFolder(QDir(ourPackages).filePath(QStringLiteral("no-annotations")), dcpDir);
    QDir().mkpath(output);
    const Snapshot before = support::snapshot(dcpDir);
    const QString font = support::testData(QStringLiteral("dcp/inputs/Title.ttf"));
    const QStringList arguments = options + QStringList{QStringLiteral("--output"), output, QStringLiteral("--dcp"), dcpDir,
                                                        QStringLiteral("--font"), font,
                                                        support::testData(QStringLiteral("dcp/inputs/cues.srt"))};

    const support::Run first = support::runCli(arguments);
    QCOMPARE(first.exitCode, 0);
    QVERIFY2(first.err.isEmpty(), qPrintable(first.err));
    const QString& out = first.out;
    const QString subtitleId = QDir(output).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    QVERIFY2(out.contains(QStringLiteral("Warning: 1 of 2 cues end after the package's first reel")), qPrintable(out));
    for (const QString& line : {QStringLiteral("Added ") + QDir(dcpDir).filePath(subtitleId + QStringLiteral("/subtitle.xml")),
                                QStringLiteral("Added ") + QDir(dcpDir).filePath(subtitleId + QStringLiteral("/Title.ttf")),
                                QStringLiteral("Added ") + QDir(dcpDir).filePath(QStringLiteral("CPL_SUB_")),
                                QStringLiteral("Rewrote ") + QDir(dcpDir).filePath(QStringLiteral("PKL_")),
                                QStringLiteral("Rewrote ") + QDir(dcpDir).filePath(QStringLiteral("ASSETMAP"))})
        QVERIFY2(out.contains(line), qPrintable(line + QStringLiteral(" missing in:\n") + out));
    verifyUpdated(dcpDir, before, QDir(output).filePath(subtitleId), QStringLiteral("Title.ttf"));
    if (QTest::currentTestFailed())
        return;

    const Snapshot updated = support::snapshot(dcpDir);
    const support::Run second = support::runCli(arguments);
    QCOMPARE(support::jobFailureProblem(second, QStringLiteral("kestrane-cli: error: Sub exists already")), QString());
    QVERIFY2(second.out.contains(QStringLiteral("Sub exists already\n")), qPrintable(second.out));
    QCOMPARE(support::differences(updated, support::snapshot(dcpDir)), QString());

    REQUIRE_SCHEMAS();
    QCOMPARE(schemaProblems(dcpDir, before), QString());
}

QTEST_GUILESS_MAIN(DcpmodTest)
#include "tst_dcpmod.moc"
