// SMPTE subtitles added to SMPTE packages in place: the package's own small
// packages (one and three reels) and copies of real ones. What is written
// validates against the SMPTE schemas, every listed file has its listed size
// and hash, every track file reads back with the ids and durations the
// playlist names, the original playlist is untouched, refusals leave the
// package as it was, and so do failed writes and kills during the swap.

#include "dcp/package.h"
#include "dcp/documents.h"
#include "dcp/compositionMetadata.h"
#include "core/files.h"
#include "support.h"
#include "xml/tree.h"

#include <QtTest>

namespace {

using support::Run;
using support::straced;
using support::Snapshot;
using xml::Element;

// Runs asdcplib's tools; the first argument after it names the tool, as trackFileInfo passes
// asdcp-info.
const QString asdcplib = support::fixtures(QStringLiteral("../tools/asdcplib/run"));
const QString font = support::testData(QStringLiteral("dcp/inputs/Title.ttf"));
const QString cues = support::testData(QStringLiteral("dcp-smpte/cues.srt"));
// Data rows name real packages with this prefix; sourceOf strips it and looks among the shared
// fixtures instead of the test data.
const QString fixturePrefix = QStringLiteral("fixture:");

// A package named in a data row: one of tests/data/dcp-smpte, or "fixture:"
// and a folder of the real packages.
QString sourceOf(const QString& name)
{
    // For example, "fixture:X" becomes fixtures("dcp-smpte/X"), while "one-reel" becomes
    // testData("dcp-smpte/one-reel").
    return name.startsWith(fixturePrefix) ? support::fixtures(QStringLiteral("dcp-smpte/") + name.mid(fixturePrefix.size()))
                                          : support::testData(QStringLiteral("dcp-smpte/") + name);
}

// Only names with the fixture prefix go to REQUIRE_SHARED; packages from the test data need no
// check. The do/while(false) lets the macro stand as one statement, even after an if.
#define REQUIRE_SOURCE(name)                                                                            \
    do {                                                                                                \
        if ((name).startsWith(fixturePrefix))                                                           \
            REQUIRE_SHARED(sourceOf(name), QStringLiteral("the real SMPTE package %1").arg(name));      \
    } while (false)

// xmllint and the SMPTE schemas, which validate what is written.
#define REQUIRE_SMPTE_SCHEMAS()                                                                                 \
    do {                                                                                                        \
        REQUIRE_SCHEMAS();                                                                                      \
        REQUIRE_SHARED(support::fixtures(QStringLiteral("xsd/smpte")),                                          \
                       QStringLiteral("the SMPTE schemas, against which the written documents are validated")); \
    } while (false)

// Those, and asdcplib's tools, which read the written track files back.
#define REQUIRE_CHECKERS()                                                                                     \
    do {                                                                                                       \
        REQUIRE_SMPTE_SCHEMAS();                                                                               \
        REQUIRE_SHARED(asdcplib, QStringLiteral("asdcplib's tools, which read the written track files back")); \
    } while (false)

// xmllint's complaint about a document against one of the SMPTE schemas, "" when it is valid.
QString smpteSchemaProblem(const QString& schema, const QString& path)
{
    // The schema is named relative to the SMPTE folder of the schemas, so callers pass a bare file
    // name such as SMPTE-CPL-all.xsd.
    return support::schemaProblem(path, QStringLiteral("smpte/") + schema);
}

// The one file in `folder` whose name matches, as a path; "" when none or several do.
QString onlyFile(const QString& folder, const QString& pattern)
{
    // A name, not a path: empty when no file or several match.
    const QString name = support::onlyFileMatching(folder, pattern);
    // An empty name stays empty, because QDir::filePath of an empty name yields the folder itself,
    // which exists and would hide the missing file.
    return name.isEmpty() ? QString() : QDir(folder).filePath(name);
}

// The first child of that name, or "" when there is none; callers cannot tell a missing element
// from an empty one.
QString text(const Element& parent, const QString& name)
{
    const Element* child = xml::firstChild(parent, name);
    return child ? child->text : QString();
}

Element parsed(const QString& path)
{
    // Reads the whole file and parses it; the path goes along with the bytes to xml::parse.
    return xml::parse(core::readFile(path), path);
}

// What asdcp-info says of a track file: its AssetUUID, ContainerDuration and EditRate.
QMap<QString, QString> trackFileInfo(const QString& path)
{
    // Only standard output is scanned and the exit code is not looked at, so a failed run gives an
    // empty map, which reelsProblem then reports as a mismatch.
    const Run result = support::run({asdcplib, QStringLiteral("asdcp-info"), QStringLiteral("-v"), QStringLiteral("-i"),
                               QStringLiteral("-d"), path});
    QMap<QString, QString> info;
    // MultilineOption lets ^ match at each line start; leading blanks are allowed and the value is
    // the first run of non-space characters, so "  EditRate: 24/1" gives EditRate → 24/1.
    static const QRegularExpression field(QStringLiteral("^\\s*(AssetUUID|ContainerDuration|EditRate):\\s*(\\S+)"),
                                          QRegularExpression::MultilineOption);
    for (auto it = field.globalMatch(result.out); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // A field printed twice keeps its last value, since insert replaces.
        info.insert(match.captured(1), match.captured(2));
    }
    return info;
}

// Why the package is not consistent, or "": every asset of its asset map that
// is there has the listed length, every asset of its packing lists that is
// there the listed size and hash; `required` ids must be there.
QString inconsistency(const QString& folder, const QString& packingListName, const QStringList& required)
{
    // First pass, over the asset map: it records each asset's path by Id and checks the length of
    // every listed file that is present.
    const QDir package(folder);
    const Element assetMap = parsed(package.filePath(QStringLiteral("ASSETMAP.xml")));
    QMap<QString, QString> pathOf;
    for (const Element& asset : xml::firstChild(assetMap, QStringLiteral("AssetList"))->children) {
        // Only the first chunk of each asset is read, for both its path and its length.
        const Element& chunk = xml::firstChild(asset, QStringLiteral("ChunkList"))->children.front();
        const QString path = text(chunk, QStringLiteral("Path"));
        pathOf.insert(text(asset, QStringLiteral("Id")), path);
        const QString length = text(chunk, QStringLiteral("Length"));
        // Assets absent from the folder and chunks without a Length are skipped; a Length of 1234
        // for a 1200-byte file fails.
        if (QFileInfo::exists(package.filePath(path)) && !length.isEmpty() &&
            QFileInfo(package.filePath(path)).size() != length.toLongLong())
            return QStringLiteral("the asset map's length of %1 is wrong").arg(path);
    }
    // Second pass, over the packing list: each listed Id must resolve through the asset map, and
    // each present file must match its Size and Hash.
    const Element packingList = parsed(package.filePath(packingListName));
    QStringList listed;
    for (const Element& asset : xml::firstChild(packingList, QStringLiteral("AssetList"))->children) {
        const QString id = text(asset, QStringLiteral("Id"));
        listed << id;
        const QString path = package.filePath(pathOf.value(id));
        // An Id with no asset map entry fails whether it is required or not.
        if (pathOf.value(id).isEmpty())
            return QStringLiteral("%1 is not in the asset map").arg(id);
        // A file that is not in the folder passes unless its Id is required, so lists that name
        // assets kept elsewhere still pass.
        if (!QFileInfo::exists(path)) {
            if (required.contains(id))
                return QStringLiteral("%1 is missing").arg(path);
            continue;
        }
        // The size is compared as a number, the hash as text against what dcp::hash computes from
        // the file.
        if (QFileInfo(path).size() != text(asset, QStringLiteral("Size")).toLongLong() ||
            dcp::hash(path) != text(asset, QStringLiteral("Hash")))
            return QStringLiteral("the size or hash of %1 is wrong").arg(path);
    }
    // Every required Id must also be listed, which catches a track that was written to disk but
    // left out of the packing list.
    for (const QString& id : required)
        if (!listed.contains(id))
            return QStringLiteral("%1 is not in the packing list").arg(id);
    return QString();
}

// The asset list of a reel as "namespace name" lines.
QStringList assetNames(const Element& reel)
{
    // Each entry joins an asset's namespace URI and its element name, so reelsProblem can find the
    // track and tell its neighbours' namespaces.
    QStringList names;
    for (const Element& asset : xml::firstChild(reel, QStringLiteral("AssetList"))->children)
        names << asset.ns + QLatin1Char(' ') + asset.name;
    return names;
}

// The package's playlist and packing list chosen among its documents: the
// packing list that lists the playlist.
QString packingListListing(const QString& folder, const QString& playlistId)
{
    // Every XML file is parsed; those whose root is not a PackingList are skipped, and the first
    // packing list whose assets include the playlist's Id gives the answer.
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
        const Element root = parsed(QDir(folder).filePath(name));
        if (root.name != QLatin1String("PackingList"))
            continue;
        for (const Element& asset : xml::firstChild(root, QStringLiteral("AssetList"))->children)
            if (text(asset, QStringLiteral("Id")) == playlistId)
                return name;
    }
    // "" when no packing list lists the playlist.
    return QString();
}

// Both the namespace and the name must match, so a CompositionMetadataAsset in another namespace
// does not count.
bool isCompositionMetadata(const Element& asset)
{
    return asset.ns == dcp::metadataUri && asset.name == QLatin1String("CompositionMetadataAsset");
}

// The asset list of a reel as "namespace name Id Hash KeyId" lines: what a
// new playlist takes over from the one it is made from (the composition
// metadata, which it renews, without its Id).
QStringList assetKeys(const Element& reel)
{
    // The metadata's Id becomes "(renewed)" so that a source reel and its subtitled copy compare
    // equal although the metadata gets a new Id. A missing Hash or KeyId gives an empty field, so
    // a plain picture asset ends in two spaces.
    QStringList keys;
    for (const Element& asset : xml::firstChild(reel, QStringLiteral("AssetList"))->children)
        keys << QStringList{asset.ns, asset.name,
                            isCompositionMetadata(asset) ? QStringLiteral("(renewed)")
                                                         : text(asset, QStringLiteral("Id")),
                            text(asset, QStringLiteral("Hash")), text(asset, QStringLiteral("KeyId"))}
                    .join(QLatin1Char(' '));
    return keys;
}

// Why the composition metadata of a new reel is not that of `source` with a
// new Id and, for subtitles, "de" first in its subtitle languages, or "".
QString metadataProblem(const Element& reel, const Element& source, bool closedCaptions)
{
    // Returns a pointer into `of`'s children, valid for as long as that element lives.
    const auto metadataOf = [](const Element& of) -> const Element* {
        for (const Element& asset : xml::firstChild(of, QStringLiteral("AssetList"))->children)
            if (isCompositionMetadata(asset))
                return &asset;
        return nullptr;
    };
    const Element* ours = metadataOf(reel);
    const Element* theirs = metadataOf(source);
    // Reels with no metadata on either side pass; metadata on only one side fails.
    if (!ours || !theirs)
        return ours == theirs ? QString() : QStringLiteral("the composition metadata is not carried over");
    // The renewed asset must not keep the source's Id.
    if (text(*ours, QStringLiteral("Id")) == text(*theirs, QStringLiteral("Id")))
        return QStringLiteral("the composition metadata keeps its Id");
    const QString listName = QStringLiteral("MainSubtitleLanguageList");
    // The source's list is split on spaces with empty parts dropped; for subtitles "de" is then
    // moved to the front once, so "fr de it" is expected as "de fr it". For captions the list
    // stays "fr de it".
    QStringList languages = text(*theirs, listName).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!closedCaptions) {
        languages.removeAll(QStringLiteral("de"));
        languages.prepend(QStringLiteral("de"));
    }
    // A source without a list gives "" here; for captions the new asset then needs no list either,
    // since text() of a missing child is also "".
    if (text(*ours, listName) != languages.join(QLatin1Char(' ')))
        return QStringLiteral("the subtitle languages are \"%1\"").arg(text(*ours, listName));
    // Nothing else of it changes.
    Element restored = *ours;
    xml::firstChild(restored, QStringLiteral("Id"))->text = text(*theirs, QStringLiteral("Id"));
    if (Element* list = xml::firstChild(restored, listName))
        list->text = text(*theirs, listName);
    // A list that the job added to a source without one is removed entirely, since giving it back
    // empty text would still leave an extra element.
    if (!xml::firstChild(*theirs, listName))
        restored.children.erase(std::remove_if(restored.children.begin(), restored.children.end(),
                                               [&](const Element& child) { return child.name == listName; }),
                                restored.children.end());
    // Both sides are printed by xml::prettify and compared as text.
    if (xml::prettify(restored) != xml::prettify(*theirs))
        return QStringLiteral("the composition metadata changed beyond its Id and subtitle languages");
    return QString();
}

// The playlist among the package's files (`original`) that `playlist` was
// made from: the one whose reels it repeats, every asset by its Id; its name
// goes to `sourceName`, "" when none is.
Element sourcePlaylist(const Snapshot& original, const Element& playlist, QString& sourceName)
{
    // Looks at the snapshot's XML files whose bytes mention CompositionPlaylist and takes the
    // first whose reels the new playlist repeats.
    const QVector<const Element*> reels = dcp::reelsOf(playlist);
    for (auto it = original.cbegin(); it != original.cend(); ++it) {
        if (!it.key().endsWith(QLatin1String(".xml")) || !it.value().bytes.contains("CompositionPlaylist"))
            continue;
        const Element candidate = xml::parse(it.value().bytes, it.key());
        const QVector<const Element*> candidateReels = dcp::reelsOf(candidate);
        // A candidate needs the same number of reels; then each of its reels' asset keys must
        // appear in the matching new reel. Containment runs one way only, so the added track is
        // allowed.
        bool repeated = candidateReels.size() == reels.size();
        for (int i = 0; repeated && i < reels.size(); ++i)
            for (const QString& key : assetKeys(*candidateReels[i]))
                repeated = repeated && assetKeys(*reels[i]).contains(key);
        if (repeated) {
            sourceName = it.key();
            return candidate;
        }
    }
    // With no match the name is cleared and an empty element returned; callers test the name, not
    // the element.
    sourceName.clear();
    return Element();
}

// Why the reels of the new `playlist` are not those of `source` (named
// `sourceName`) with a subtitle or caption track added to each, whose track
// file lies in `trackFolder`, or "". The tracks' ids go to `required`.
QString reelsProblem(const Element& playlist, const Element& source, const QString& sourceName,
                     const QString& trackFolder, bool closedCaptions, bool checkTrackFiles, QStringList& required)
{
    // Reels are compared by position; sourcePlaylist has already matched the reel counts.
    const QVector<const Element*> reels = dcp::reelsOf(playlist);
    const QVector<const Element*> sourceReels = dcp::reelsOf(source);
    // Subtitles are MainSubtitle in the playlist's own namespace, captions are ClosedCaption in
    // the smpteTtUri namespace.
    const QString trackUri = closedCaptions ? dcp::smpteTtUri : dcp::smpteCplUri;
    const QString trackName = closedCaptions ? QStringLiteral("ClosedCaption") : QStringLiteral("MainSubtitle");
    for (int i = 0; i < reels.size(); ++i) {
        const QString where = QStringLiteral("reel %1: ").arg(i + 1);
        const QStringList all = assetNames(*reels[i]);
        // The first asset of that namespace and name is taken as the track; a reel without one
        // fails.
        const int at = all.indexOf(trackUri + QLatin1Char(' ') + trackName);
        if (at < 0)
            return where + QStringLiteral("no track");
        // Without the track, the reel's keys must be exactly the source reel's in the same order,
        // so the job neither drops, adds nor reorders other assets.
        QStringList others = assetKeys(*reels[i]);
        others.removeAt(at);
        if (others != assetKeys(*sourceReels[i]))
            return where + QStringLiteral("the other assets changed: ") + others.join(QStringLiteral(", "));
        const QString metadata = metadataProblem(*reels[i], *sourceReels[i], closedCaptions);
        if (!metadata.isEmpty())
            return where + metadata;
        // A subtitle goes after the playlist's own elements, before other namespaces; a caption last.
        const bool placed = closedCaptions ? at == all.size() - 1
                                           : (at == all.size() - 1 || !all[at + 1].startsWith(dcp::smpteCplUri + ' ')) &&
                                                 (at == 0 || all[at - 1].startsWith(dcp::smpteCplUri + ' '));
        if (!placed)
            return where + QStringLiteral("the track is at %1 in ").arg(at) + all.join(QStringLiteral(", "));

        // The track's element is read at the same index, since assetNames and the asset list share
        // an order.
        const Element& track = xml::firstChild(*reels[i], QStringLiteral("AssetList"))->children[size_t(at)];
        // The edit rate and the duration that the track must carry come from the source reel,
        // numbered from 1 and named by the source file.
        const dcp::Timing timing = dcp::timingOf(*sourceReels[i], i + 1, sourceName);
        const QString id = text(track, QStringLiteral("Id"));
        // The Id goes to `required` at once, so that inconsistency later insists on the file and
        // on its listing.
        required << id;
        const Element* language = xml::firstChild(track, QStringLiteral("Language"));
        const QString duration = QString::number(timing.duration);
        // IntrinsicDuration and Duration must both equal the source reel's duration and EntryPoint
        // must be 0, so a track spans the whole reel; the Language must be "de" in the track's own
        // namespace.
        if (text(track, QStringLiteral("EditRate")) != timing.editRate.text() ||
            text(track, QStringLiteral("IntrinsicDuration")) != duration ||
            text(track, QStringLiteral("Duration")) != duration ||
            text(track, QStringLiteral("EntryPoint")) != QLatin1String("0") || !language ||
            language->text != QLatin1String("de") || language->ns != trackUri)
            return where + QStringLiteral("the track's timing or language is wrong");
        // The file name takes the Id without its 9-character "urn:uuid:" prefix: "urn:uuid:abc"
        // gives SUB_abc.mxf.
        const QString trackFile = onlyFile(trackFolder, QStringLiteral("SUB_%1.mxf").arg(id.mid(9)));
        if (trackFile.isEmpty() || dcp::hash(trackFile) != text(track, QStringLiteral("Hash")))
            return where + QStringLiteral("no track file with the track's hash");
        // Without checkTrackFiles, asdcplib is not run, so callers that only require the schemas
        // can still use this check.
        if (!checkTrackFiles)
            continue;
        const QMap<QString, QString> info = trackFileInfo(trackFile);
        // The rate is written as "24/1", the form asdcp-info prints, rather than the playlist's
        // "24 1".
        const QString rate = QStringLiteral("%1/%2").arg(timing.editRate.numerator).arg(timing.editRate.denominator);
        // The AssetUUID is compared with the bare Id, without the urn prefix.
        if (info.value(QStringLiteral("AssetUUID")) != id.mid(9) ||
            info.value(QStringLiteral("ContainerDuration")) != duration ||
            info.value(QStringLiteral("EditRate")) != rate)
            return where + QStringLiteral("asdcp-info reads %1").arg(QStringList(info.values()).join(QLatin1Char(' ')));
    }
    return QString();
}

// xmllint's complaint about the playlist, packing list and asset map (and
// volume index, when there is one) in `folder`, or "".
QString documentsProblem(const QString& folder, const QString& playlistPath, const QString& packingListName)
{
    // The playlist is checked against the combined CPL schema, the packing list and asset map
    // against their own schemas.
    QStringList problems = {
        smpteSchemaProblem(QStringLiteral("SMPTE-CPL-all.xsd"), playlistPath),
        smpteSchemaProblem(QStringLiteral("SMPTE-429-8-2006-PKL.xsd"), QDir(folder).filePath(packingListName)),
        smpteSchemaProblem(QStringLiteral("SMPTE-429-9-2007-AM.xsd"), QDir(folder).filePath(QStringLiteral("ASSETMAP.xml")))};
    // A volume index is checked against the asset map's schema, and only when the folder has one.
    if (QFileInfo::exists(QDir(folder).filePath(QStringLiteral("VOLINDEX.xml"))))
        problems << smpteSchemaProblem(QStringLiteral("SMPTE-429-9-2007-AM.xsd"),
                                       QDir(folder).filePath(QStringLiteral("VOLINDEX.xml")));
    // Valid documents give "", which is dropped so that only real complaints are joined.
    problems.removeAll(QString());
    return problems.join(QLatin1Char('\n'));
}

// Why the packing list `packingListName` in `folder` is not named for the
// playlists there that it lists, or "": by the title of one; by a common
// beginning of several, as checkers want it.
QString packingListTitleProblem(const QString& folder, const QString& packingListName)
{
    // Collects the Ids that the packing list lists, then the content titles of the CPL_*.xml files
    // in the folder whose Id is among them.
    const Element packingList = parsed(QDir(folder).filePath(packingListName));
    QStringList listed;
    for (const Element& asset : xml::firstChild(packingList, QStringLiteral("AssetList"))->children)
        listed << text(asset, QStringLiteral("Id"));
    QStringList titles;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("CPL_*.xml")}, QDir::Files)) {
        const Element playlist = parsed(QDir(folder).filePath(name));
        if (listed.contains(text(playlist, QStringLiteral("Id"))))
            titles << text(playlist, QStringLiteral("ContentTitleText"));
    }
    const QString annotation = text(packingList, QStringLiteral("AnnotationText"));
    // One title must equal the annotation exactly. Several must all start with a non-empty
    // annotation: titles "X_A" and "X_B" pass with "X_". With no titles at all, all_of holds, so
    // any non-empty annotation passes.
    const bool fits = titles.size() == 1 ? annotation == titles.first()
                                         : !annotation.isEmpty() && std::all_of(titles.begin(), titles.end(),
                                                                                [&](const QString& title) {
                                                                                    return title.startsWith(annotation);
                                                                                });
    return fits ? QString()
                : QStringLiteral("the packing list's title \"%1\" does not fit its playlists' %2")
                      .arg(annotation, titles.join(QStringLiteral(", ")));
}

// Why the updated package is not as it should be, or "". `original` is the
// package before the job; the new playlist is the one file CPL_SUB_*.xml.
QString updateProblem(const QString& package, const Snapshot& original, bool closedCaptions, bool checkTrackFiles)
{
    // The new playlist is found by its CPL_SUB_ prefix; exactly one must exist.
    const QString playlistPath = onlyFile(package, QStringLiteral("CPL_SUB_*.xml"));
    if (playlistPath.isEmpty())
        return QStringLiteral("no subtitle playlist");
    const Element playlist = parsed(playlistPath);
    const QString playlistId = text(playlist, QStringLiteral("Id"));
    // This is the packing list that lists the new playlist.
    const QString packingListName = packingListListing(package, playlistId);
    if (packingListName.isEmpty())
        return QStringLiteral("no packing list lists the subtitle playlist");
    QString sourceName;
    // The source is sought in the snapshot taken before the job, so a playlist the job wrote
    // cannot be its own source.
    const Element source = sourcePlaylist(original, playlist, sourceName);
    if (sourceName.isEmpty())
        return QStringLiteral("the subtitle playlist repeats no playlist of the package");
    // The new playlist must join the packing list of the composition it came from.
    if (packingListListing(package, text(source, QStringLiteral("Id"))) != packingListName)
        return QStringLiteral("the packing list of another composition lists the subtitle playlist");
    // The cheaper document checks run before the per-reel checks, and the first problem found is
    // returned.
    const QString invalid = documentsProblem(package, playlistPath, packingListName);
    if (!invalid.isEmpty())
        return invalid;
    const QString title = packingListTitleProblem(package, packingListName);
    if (!title.isEmpty())
        return title;

    // The playlist's own Id is required; reelsProblem appends each track's Id.
    QStringList required = {playlistId};
    const QString reels = reelsProblem(playlist, source, sourceName, package, closedCaptions, checkTrackFiles, required);
    if (!reels.isEmpty())
        return reels;
    // Every original file except the packing list and ASSETMAP.xml must read back byte for byte,
    // the original playlist included; folders are skipped.
    for (auto it = original.cbegin(); it != original.cend(); ++it)
        if (it.key() != packingListName && it.key() != QLatin1String("ASSETMAP.xml") &&
            it.value().type == support::Entry::File &&
            core::readFile(QDir(package).filePath(it.key())) != it.value().bytes)
            return QStringLiteral("%1 changed").arg(it.key());
    // Consistency is checked last, against the Ids gathered above.
    return inconsistency(package, packingListName, required);
}

// The number of assets a package document lists.
int listed(const QString& path)
{
    // The number of AssetList children of the document's root.
    return int(xml::firstChild(parsed(path), QStringLiteral("AssetList"))->children.size());
}

// Why the version file in `vf` is not as it should be for the package
// `original`, or "": it holds only a playlist, packing list, ASSETMAP.xml,
// VOLINDEX.xml and a track file per reel, all valid; the playlist repeats
// one of the package's with a track on every reel; the packing list lists
// the playlist and track files alone, with their sizes and hashes; the asset
// map those and the packing list.
QString versionFileProblem(const QString& vf, const Snapshot& original, bool closedCaptions)
{
    // The playlist is wanted as a path, the packing list as a name, since documentsProblem and the
    // checks below join the name with the folder themselves.
    const QString playlistPath = onlyFile(vf, QStringLiteral("CPL_*.xml"));
    const QString packingListName = support::onlyFileMatching(vf, QStringLiteral("PKL_*.xml"));
    if (playlistPath.isEmpty() || packingListName.isEmpty())
        return QStringLiteral("not one playlist and one packing list: ") + support::entries(vf).join(QLatin1Char(' '));
    const QString invalid = documentsProblem(vf, playlistPath, packingListName);
    if (!invalid.isEmpty())
        return invalid;
    const QString title = packingListTitleProblem(vf, packingListName);
    if (!title.isEmpty())
        return title;
    const Element playlist = parsed(playlistPath);
    QString sourceName;
    // The source is sought among the package's files, since a version file holds no playlist of
    // its own to repeat.
    const Element source = sourcePlaylist(original, playlist, sourceName);
    if (sourceName.isEmpty())
        return QStringLiteral("the playlist repeats no playlist of the package");
    QStringList required = {text(playlist, QStringLiteral("Id"))};
    // Track files are always read back with asdcplib here.
    const QString reels = reelsProblem(playlist, source, sourceName, vf, closedCaptions, true, required);
    if (!reels.isEmpty())
        return reels;

    // Expected entries: the playlist, packing list, ASSETMAP.xml, VOLINDEX.xml and one SUB_ file
    // per required Id after the first, which is the playlist. Three reels give seven entries.
    QStringList expected = {QFileInfo(playlistPath).fileName(), packingListName, QStringLiteral("ASSETMAP.xml"),
                            QStringLiteral("VOLINDEX.xml")};
    for (const QString& id : required.mid(1))
        expected << QStringLiteral("SUB_%1.mxf").arg(id.mid(9));
    // Sorted before being compared with the folder's entries.
    expected.sort();
    if (support::entries(vf) != expected)
        return QStringLiteral("it holds %1; expected %2")
            .arg(support::entries(vf).join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
    // The packing list must list only the required Ids, and the asset map one more, the packing
    // list itself; for three reels that is 4 and 5.
    if (listed(QDir(vf).filePath(packingListName)) != required.size() ||
        listed(QDir(vf).filePath(QStringLiteral("ASSETMAP.xml"))) != required.size() + 1)
        return QStringLiteral("its packing list or asset map lists files of the package");
    return inconsistency(vf, packingListName, required);
}

QStringList arguments(const QString& package, const QString& out, const QStringList& extra)
{
    // The SMPTE standard, language "de", the output folder, the package and the font are always
    // given; `extra` follows and the cues file stays last, where reelsWithoutCues replaces it.
    return QStringList{support::cli(), QStringLiteral("--standard"), QStringLiteral("smpte"), QStringLiteral("--language"),
                       QStringLiteral("de"), QStringLiteral("--output"), out, QStringLiteral("--dcp"), package,
                       QStringLiteral("--font"), font} +
           extra + QStringList{cues};
}

}  // namespace

// Each _data slot supplies rows to the slot named after it, which QtTest runs once per row.
class SmptePackageTest : public QObject {
    Q_OBJECT
private slots:
    void inPlace_data();
    void inPlace();
    void reelDocuments();
    void reelsWithoutCues_data();
    void reelsWithoutCues();
    void compositionMetadata_data();
    void compositionMetadata();
    void severalCompositions_data();
    void severalCompositions();
    void refusals_data();
    void refusals();
    void versionFile_data();
    void versionFile();
    void versionFileLikeReal();
    void versionFileRefusals_data();
    void versionFileRefusals();
    void versionFileFaults_data();
    void versionFileFaults();
    void swapFaults_data();
    void swapFaults();
    void fileByFile();
};

// Each package runs with and without --cc, which selects closed captions.
void SmptePackageTest::inPlace_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("one reel") << "one-reel" << QStringList();
    QTest::newRow("one reel, captions") << "one-reel" << QStringList{"--cc"};
    QTest::newRow("three reels") << "three-reels" << QStringList();
    QTest::newRow("three reels, captions") << "three-reels" << QStringList{"--cc"};
    QTest::newRow("ECL11 OV") << "fixture:ClairMeta_Data_ECL11_SMPTE_OV" << QStringList();
    QTest::newRow("ECL11 OV, captions") << "fixture:ClairMeta_Data_ECL11_SMPTE_OV" << QStringList{"--cc"};
    // A package that already carries subtitles is run only with captions; adding subtitles to it
    // is a refusal row.
    QTest::newRow("ECL08 VF with subtitles, captions")
        << "fixture:ClairMeta_Data_ECL08_SMPTE_VF_subtitles" << QStringList{"--cc"};
    QTest::newRow("ECL07 3D") << "fixture:ClairMeta_Data_ECL07_SMPTE_3D_OV" << QStringList();
    QTest::newRow("ECL07 3D, captions") << "fixture:ClairMeta_Data_ECL07_SMPTE_3D_OV" << QStringList{"--cc"};
    // Two rows choose a composition with --cpl, one by a full urn and one by a bare upper-case Id.
    QTest::newRow("ECL47 second composition")
        << "fixture:ClairMeta_Data_ECL47_SMPTE_OV_multi_PKL"
        << QStringList{"--cpl", "urn:uuid:3e391e94-d56b-42b8-bdd3-6ea3e9dbc99c"};
    QTest::newRow("ECL47 first composition, bare id")
        << "fixture:ClairMeta_Data_ECL47_SMPTE_OV_multi_PKL"
        << QStringList{"--cpl", "A678304C-9F63-4CD1-8388-E94E255C11A4"};
    QTest::newRow("libdcp OV with metadata") << "fixture:libdcp_dcp_test1" << QStringList();
    QTest::newRow("libdcp OV with subtitles, captions") << "fixture:libdcp_subtitle_namespace_test"
                                                        << QStringList{"--cc"};
}

// Copies the package into a scene, runs one job and checks the updated package against its
// snapshot from before, with track files read back.
void SmptePackageTest::inPlace()
{
    QFETCH(QString, source);
    QFETCH(QStringList, extra);
    REQUIRE_SOURCE(source);
    REQUIRE_CHECKERS();
    const support::PackageScene scene(sourceOf(source));
    const QString& package = scene.package;
    const QString& out = scene.out;
    const Snapshot before = support::snapshot(package);

    const Run result = support::run(arguments(package, out, extra));
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // Whether the job made captions is judged from the row's --cc.
    const QString problem = updateProblem(package, before, extra.contains(QStringLiteral("--cc")), true);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(result.out.contains(QStringLiteral("The subtitled composition is")), qPrintable(result.out));
    // When any original file holds a signature element, the output must say that the new playlist
    // carries none.
    if (std::any_of(before.cbegin(), before.cend(),
                    [](const support::Entry& entry) { return entry.bytes.contains("Signature>"); }))
        QVERIFY2(result.out.contains(QStringLiteral("carries no signature")), qPrintable(result.out));
}

// Each reel's document counts from the reel's start at the reel's edit rate,
// and its track file runs the reel's length.
void SmptePackageTest::reelDocuments()
{
    // Uses the small three-reel package and needs no checkers; its schema check below runs only
    // when the schemas and xmllint are found.
    const support::PackageScene scene(sourceOf(QStringLiteral("three-reels")));
    const QString& package = scene.package;
    const QString& out = scene.out;
    const Run result = support::run(arguments(package, out, {}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // cues.srt has four cues and one of them crosses a reel boundary; the job reports this.
    QVERIFY2(result.out.contains(QStringLiteral("1 of 4 cues run across a boundary between reels")),
             qPrintable(result.out));

    const Element playlist = parsed(onlyFile(package, QStringLiteral("CPL_SUB_*.xml")));
    const QVector<const Element*> reels = dcp::reelsOf(playlist);
    QCOMPARE(reels.size(), 3);
    // The output holds exactly one folder, with one subfolder per reel named by the track's bare
    // Id.
    const QStringList folders = QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    const QDir subtitleFolder(QDir(out).filePath(folders.first()));
    // Each reel's document counts from that reel's start. The four cues give five TimeIns: the cue
    // that crosses into reel 3 also starts that reel's document at 00:00:00:00.
    const QStringList expectedTimes[] = {{"00:00:04:00"}, {"00:00:01:00", "00:00:04:00"}, {"00:00:00:00", "00:00:05:00"}};
    for (int i = 0; i < 3; ++i) {
        // The reel's MainSubtitle Id, without its "urn:uuid:" prefix, names the reel's subfolder.
        const QString id = text(*xml::firstChild(*xml::firstChild(*reels[i], QStringLiteral("AssetList")),
                                                      QStringLiteral("MainSubtitle")),
                                QStringLiteral("Id"))
                               .mid(9);
        const QString document = subtitleFolder.filePath(id + QStringLiteral("/subtitle.xml"));
        QVERIFY2(QFileInfo::exists(document), qPrintable(document));
        // The staged subtitle.mxf must be byte-identical to the SUB_ file placed in the package.
        QCOMPARE(core::readFile(subtitleFolder.filePath(id + QStringLiteral("/subtitle.mxf"))),
                 core::readFile(QDir(package).filePath(QStringLiteral("SUB_%1.mxf").arg(id))));
        const Element root = parsed(document);
        // The edit rate is "24 1" and reels are numbered from 1.
        QCOMPARE(text(root, QStringLiteral("EditRate")), QStringLiteral("24 1"));
        QCOMPARE(text(root, QStringLiteral("ReelNumber")), QString::number(i + 1));
        QStringList times;
        // Only the TimeIn attributes are gathered, in document order.
        static const QRegularExpression timeIn(QStringLiteral("TimeIn=\"([0-9:]+)\""));
        for (auto it = timeIn.globalMatch(QString::fromUtf8(core::readFile(document))); it.hasNext();)
            times << it.next().captured(1);
        QCOMPARE(times, expectedTimes[i]);
        if (QFileInfo::exists(support::fixtures(QStringLiteral("xsd/smpte"))) &&
            support::programMissing(QStringLiteral("xmllint"), QString()).isEmpty()) {
            const QString problem = smpteSchemaProblem(QStringLiteral("DCDMSubtitle-2010.xsd"), document);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }
    // The job leaves ASSETMAP.xml.bak in the output's subtitle folder.
    QVERIFY(subtitleFolder.exists(QStringLiteral("ASSETMAP.xml.bak")));
}

namespace {

// Replaces `from` by `to` in the package's one playlist, and its size and
// hash in the packing list and asset map by the new ones.
void rewritePlaylist(const QString& package, const QString& from, const QString& to)
{
    // Replaces every occurrence of `from` in the single CPL_*.xml file, so the package must hold
    // only one playlist.
    const QString playlist = onlyFile(package, QStringLiteral("CPL_*.xml"));
    const QByteArray before = core::readFile(playlist);
    const QByteArray after = QByteArray(before).replace(from.toUtf8(), to.toUtf8());
    core::writeFile(playlist, after);
    const QStringList listing = {onlyFile(package, QStringLiteral("PKL_*.xml")),
                                 QDir(package).filePath(QStringLiteral("ASSETMAP.xml"))};
    // The packing list and asset map still state the old size and hash, so both are rewritten to
    // keep the package consistent.
    for (const QString& document : listing) {
        QByteArray bytes = core::readFile(document);
        // Size and Length tags holding the old byte count get the new one: replacing ">240<" by
        // ">60<" three times turns 5000 bytes into 4997.
        for (const char* field : {"Size", "Length"})
            bytes.replace(QStringLiteral("<%1>%2</%1>").arg(QLatin1String(field)).arg(before.size()).toUtf8(),
                          QStringLiteral("<%1>%2</%1>").arg(QLatin1String(field)).arg(after.size()).toUtf8());
        // The old digest is replaced by the new one wherever it appears in the document.
        bytes.replace(dcp::digest(before).toUtf8(), dcp::digest(after).toUtf8());
        core::writeFile(document, bytes);
    }
}

// The cues of a subtitle document as "TimeIn TimeOut text" lines.
QStringList cueTimes(const QString& document)
{
    QStringList cues;
    // The lazy .*? with DotMatchesEverything pairs each TimeIn and TimeOut with the next Text
    // element's content, across lines; TimeIn must come right before TimeOut.
    static const QRegularExpression cue(
        QStringLiteral("TimeIn=\"([0-9:]+)\" TimeOut=\"([0-9:]+)\".*?<Text[^>]*>([^<]*)</Text>"),
        QRegularExpression::DotMatchesEverythingOption);
    for (auto it = cue.globalMatch(QString::fromUtf8(core::readFile(document))); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // A cue becomes, for example, "00:00:01:00 00:00:01:15 text".
        cues << QStringList{match.captured(1), match.captured(2), match.captured(3)}.join(QLatin1Char(' '));
    }
    return cues;
}

}  // namespace

void SmptePackageTest::reelsWithoutCues_data()
{
    // versionFile adds --vf to the job; extra adds --cc for captions.
    QTest::addColumn<bool>("versionFile");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("in place, subtitles") << false << QStringList();
    QTest::newRow("in place, captions") << false << QStringList{"--cc"};
    QTest::newRow("version file, subtitles") << true << QStringList();
    QTest::newRow("version file, captions") << true << QStringList{"--cc"};
}

// A reel in which no cue falls gets the blank document: one no-break space
// for 15 frames, 4 s into the first reel and 1 s into a later one, or as
// early as a short reel needs. The delivery checks stay quiet about it, and
// every reel's document is valid.
void SmptePackageTest::reelsWithoutCues()
{
    QFETCH(bool, versionFile);
    QFETCH(QStringList, extra);
    REQUIRE_CHECKERS();
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("package"));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString vf = dir.filePath(QStringLiteral("vf"));
    // A copy of the three-reel package, so that rewritePlaylist does not touch the test data.
    support::copyFolder(sourceOf(QStringLiteral("three-reels")), package);
    // Reels of 2.5, 5 and 20 seconds at 24 frames a second.
    rewritePlaylist(package, QStringLiteral(">240<"), QStringLiteral(">60<"));
    QDir().mkpath(out);
    const QString input = dir.filePath(QStringLiteral("third.srt"));
    // The only cue starts at 20 s, past the first two reels' 7.5 s, so it falls 12.5 s into reel
    // 3.
    QVERIFY(support::writeBytes(input, "1\n00:00:20,000 --> 00:00:22,000\nOnly in the third reel\n"));
    const Snapshot before = support::snapshot(package);
    // The --vf folder is added only for version file rows; otherwise the package is updated in
    // place.
    QStringList job = arguments(package, out, versionFile ? extra + QStringList{QStringLiteral("--vf"), vf} : extra);
    // arguments puts the cues file last, so this swaps in the one-cue input.
    job.last() = input;

    const Run result = support::run(job);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // The output must not warn that deliveries often refuse the result.
    QVERIFY2(!result.out.contains(QStringLiteral("often refuse")), qPrintable(result.out));
    // Reel 2, which holds no cue, must be named in the output.
    QVERIFY2(result.out.contains(QStringLiteral("Reel 2 of 3 has no cues")), qPrintable(result.out));
    const bool captions = extra.contains(QStringLiteral("--cc"));
    const QString problem =
        versionFile ? versionFileProblem(vf, before, captions) : updateProblem(package, before, captions, true);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    const QString nbsp = QStringLiteral("\u00A0");
    // Reel 1 has 60 frames, too short for a blank at 4 s, so its 15 frames end at the reel's end:
    // frame 45 is 00:00:01:21 and frame 60 is 00:00:02:12. Reel 2 takes frames 24 to 39, that is
    // 00:00:01:00 to 00:00:01:15. Reel 3's cue runs 12.5 to 14.5 s, 00:00:12:12 to 00:00:14:12.
    const QStringList expected[] = {{"00:00:01:21 00:00:02:12 " + nbsp},
                                    {"00:00:01:00 00:00:01:15 " + nbsp},
                                    {"00:00:12:12 00:00:14:12 Only in the third reel"}};
    const Element playlist = parsed(versionFile ? onlyFile(vf, QStringLiteral("CPL_*.xml"))
                                                : onlyFile(package, QStringLiteral("CPL_SUB_*.xml")));
    // The only folder in the output, or "" when there is none, since value(0) of an empty list is
    // "".
    const QString subtitleFolder = QDir(out).filePath(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0));
    const QVector<const Element*> reels = dcp::reelsOf(playlist);
    QCOMPARE(reels.size(), 3);
    for (int i = 0; i < reels.size(); ++i) {
        // The track's element name follows the kind: ClosedCaption or MainSubtitle.
        const Element* track = xml::firstChild(*xml::firstChild(*reels[i], QStringLiteral("AssetList")),
                                                   captions ? QStringLiteral("ClosedCaption")
                                                            : QStringLiteral("MainSubtitle"));
        QVERIFY(track);
        // Each reel's document lies in the subfolder named by its track's bare Id.
        const QString document =
            QDir(subtitleFolder).filePath(text(*track, QStringLiteral("Id")).mid(9) + QStringLiteral("/subtitle.xml"));
        QCOMPARE(cueTimes(document), expected[i]);
        const QString invalid = smpteSchemaProblem(QStringLiteral("DCDMSubtitle-2010.xsd"), document);
        QVERIFY2(invalid.isEmpty(), qPrintable(invalid));
    }
}

namespace {

// The composition metadata of `playlist`'s reels as "child=text,..." lists
// separated by ";", the Ids that are not the old "urn:uuid:old" as new1, new2...
QString metadataOf(const Element& playlist)
{
    // Each metadata asset becomes its children as name=text joined by commas, and the assets are
    // joined by ";".
    QStringList assets;
    QStringList renewed;
    for (const Element* reel : dcp::reelsOf(playlist)) {
        for (const Element& asset : xml::firstChild(*reel, QStringLiteral("AssetList"))->children) {
            if (!isCompositionMetadata(asset))
                continue;
            QStringList children;
            for (const Element& child : asset.children) {
                QString value = child.text;
                // Any Id other than urn:uuid:old becomes new1, new2 and so on in order of first
                // sight, so one new Id used by two reels shows as new1 twice.
                if (child.name == QLatin1String("Id") && value != QLatin1String("urn:uuid:old")) {
                    if (!renewed.contains(value))
                        renewed << value;
                    value = QStringLiteral("new%1").arg(renewed.indexOf(value) + 1);
                }
                // A child without text appears by its name alone, as in "MainPictureActiveArea".
                children << (value.isEmpty() ? child.name : child.name + QLatin1Char('=') + value);
            }
            assets << children.join(QLatin1Char(','));
        }
    }
    return assets.join(QLatin1Char(';'));
}

}  // namespace

void SmptePackageTest::compositionMetadata_data()
{
    QTest::addColumn<QStringList>("reels");  // each reel's composition metadata after its Id, "" for none
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");   // as metadataOf gives it
    // Empty elements stand for the metadata's other children, so that rows can show where the
    // language list is placed among them.
    const QString area = QStringLiteral("<meta:MainPictureActiveArea/>");
    const QString extensions = QStringLiteral("<meta:ExtensionMetadataList/>");
    const QString list = QStringLiteral("<meta:MainSubtitleLanguageList>%1</meta:MainSubtitleLanguageList>");
    // What subtitles give when the source has no list: a new Id and a new list holding only "de",
    // placed after MainPictureActiveArea.
    const QString made = QStringLiteral("Id=new1,MainPictureActiveArea,MainSubtitleLanguageList=de");
    QTest::newRow("no list: made before the extensions")
        << QStringList{area + extensions} << "sub" << made + ",ExtensionMetadataList";
    QTest::newRow("no list: made at the end") << QStringList{area} << "sub" << made;
    QTest::newRow("no list: made before another namespace")
        << QStringList{area + "<x:Other xmlns:x=\"urn:x\"/>"} << "sub" << made + ",Other";
    QTest::newRow("a list: the new language first")
        << QStringList{area + list.arg("fr it") + extensions} << "sub"
        << "Id=new1,MainPictureActiveArea,MainSubtitleLanguageList=de fr it,ExtensionMetadataList";
    // Blanks are collapsed and an existing "DE" in any case is dropped, so "de" appears once and
    // first.
    QTest::newRow("listed already: first, once")
        << QStringList{list.arg(" fr  DE ")} << "sub" << "Id=new1,MainSubtitleLanguageList=de fr";
    // Captions leave an existing list as it was and make none where there was none.
    QTest::newRow("closed captions: the list as it was")
        << QStringList{area + list.arg("fr")} << "cc" << "Id=new1,MainPictureActiveArea,MainSubtitleLanguageList=fr";
    QTest::newRow("closed captions: no list made") << QStringList{area} << "cc" << "Id=new1,MainPictureActiveArea";
    // The middle reel has no metadata; the two reels that share the old Id get one new Id, new1 in
    // both.
    QTest::newRow("one asset in two reels: one new Id")
        << QStringList{area, "", area} << "sub" << made + ";" + made;
}

// The subtitled composition's metadata is its own: a new Id, and the
// subtitle language first among those it lists.
void SmptePackageTest::compositionMetadata()
{
    // Builds a playlist in memory, renews its metadata with dcp::renewCompositionMetadata and
    // compares the result; no files or tools are involved.
    QFETCH(QStringList, reels);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QString reelList;
    // Each reel has a MainPicture and, unless its row entry is "", a metadata asset with the Id
    // urn:uuid:old followed by that entry.
    for (const QString& metadata : reels)
        reelList +=
            QStringLiteral("<Reel><Id>urn:uuid:r</Id><AssetList><MainPicture><Id>urn:uuid:p</Id></MainPicture>%1"
                           "</AssetList></Reel>")
                .arg(metadata.isEmpty() ? QString()
                                        : QStringLiteral("<meta:CompositionMetadataAsset><Id>urn:uuid:old</Id>%1"
                                                         "</meta:CompositionMetadataAsset>")
                                              .arg(metadata));
    // The meta prefix is bound to dcp::metadataUri, so isCompositionMetadata recognises the asset.
    const QString document =
        QStringLiteral("<CompositionPlaylist xmlns=\"%1\" xmlns:meta=\"%2\"><ReelList>%3</ReelList></CompositionPlaylist>")
            .arg(dcp::smpteCplUri, dcp::metadataUri, reelList);
    Element playlist = xml::parse(document.toUtf8(), QStringLiteral("CPL.xml"));
    dcp::renewCompositionMetadata(
        playlist, kind == QLatin1String("cc") ? dcp::TrackKind::closedCaptions : dcp::TrackKind::subtitles,
        QStringLiteral("de"));
    QCOMPARE(metadataOf(playlist), expected);
}

void SmptePackageTest::severalCompositions_data()
{
    // The composition is given bare in one row and with its urn prefix in others.
    QTest::addColumn<QString>("cpl");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("packingListTitle");  // of the packing list that lists the new playlist
    QTest::addColumn<QString>("languages");         // the new playlist's MainSubtitleLanguageList
    const QString first = QStringLiteral("8c4e2a60-5d1b-4f3a-9e7c-2b6d8f0a1c31");
    const QString second = QStringLiteral("urn:uuid:9d5f3b71-6e2c-4a4b-8f8d-3c7e9a1b2d42");
    // In place the shared packing list lists three playlists and keeps the title they share; a
    // version file's packing list is titled by its one playlist.
    QTest::newRow("first, in place") << first << QStringList() << "Harbour_FTR_F" << "de";
    QTest::newRow("second, in place, a list there") << second << QStringList() << "Harbour_FTR_F" << "de en";
    // Captions make no language list where there was none, and leave the second composition's list
    // as it was.
    QTest::newRow("first, in place, captions") << first << QStringList{"--cc"} << "Harbour_FTR_F" << "";
    QTest::newRow("first, version file") << first << QStringList{"--vf", "VF"}
                                         << "Harbour_FTR_F_EN-DE_INT_51_2K_20240502_KST_SMPTE_OV" << "de";
    QTest::newRow("second, version file, captions")
        << second << QStringList{"--vf", "VF", "--cc"} << "Harbour_FTR_F_FR-DE-CCAP_INT_51_2K_20240502_KST_SMPTE_OV"
        << "en";
}

// A package of two compositions in one packing list: the subtitled one's
// metadata names its subtitle language, and the packing list, which then
// lists three playlists, is titled by what their titles share.
void SmptePackageTest::severalCompositions()
{
    // Runs one job on a copy of the two-composition package, checks it as a whole, then checks the
    // packing list's title and the new playlist's languages.
    QFETCH(QString, cpl);
    QFETCH(QStringList, extra);
    QFETCH(QString, packingListTitle);
    QFETCH(QString, languages);
    REQUIRE_CHECKERS();
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("package"));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString vf = dir.filePath(QStringLiteral("vf"));
    support::copyFolder(sourceOf(QStringLiteral("two-compositions")), package);
    QDir().mkpath(out);
    const Snapshot before = support::snapshot(package);
    // The anchored pattern replaces only an argument that is exactly "VF", by the temporary
    // version file folder.
    extra.replaceInStrings(QRegularExpression(QStringLiteral("^VF$")), vf);

    // The row's --cpl comes after extra, ahead of the cues file.
    const Run result = support::run(arguments(package, out, extra + QStringList{QStringLiteral("--cpl"), cpl}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const bool captions = extra.contains(QStringLiteral("--cc"));
    const bool versionFile = extra.contains(QStringLiteral("--vf"));
    const QString problem =
        versionFile ? versionFileProblem(vf, before, captions) : updateProblem(package, before, captions, true);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The new playlist and its packing list lie in the version file, or in the package for
    // in-place rows.
    const QString folder = versionFile ? vf : package;
    const Element packingList = parsed(onlyFile(folder, QStringLiteral("PKL_*.xml")));
    QCOMPARE(text(packingList, QStringLiteral("AnnotationText")), packingListTitle);
    const Element playlist =
        parsed(onlyFile(folder, versionFile ? QStringLiteral("CPL_*.xml") : QStringLiteral("CPL_SUB_*.xml")));
    // Only the first reel's metadata is inspected.
    const auto& assets = xml::firstChild(*dcp::reelsOf(playlist).first(), QStringLiteral("AssetList"))->children;
    const auto metadata = std::find_if(assets.begin(), assets.end(), isCompositionMetadata);
    QVERIFY(metadata != assets.end());
    QCOMPARE(text(*metadata, QStringLiteral("MainSubtitleLanguageList")), languages);
}

void SmptePackageTest::refusals_data()
{
    // Each row's named strings must appear in the error message in the order given.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("named");  // in the error, in order
    QTest::newRow("Interop subtitle into an SMPTE package")
        << "one-reel" << QStringList{"--standard", "interop"}
        << QStringList{"is an SMPTE package", "ASSETMAP.xml", "an Interop subtitle cannot be added"};
    // The Interop package of the other tests' data, reached relative to the SMPTE data folder.
    QTest::newRow("SMPTE subtitle into an Interop package")
        << "../dcp/usual" << QStringList()
        << QStringList{"is an Interop package", "ASSETMAP", "an SMPTE subtitle cannot be added"};
    // The frame rate asked for must be quoted in the error beside the package's "25 1".
    QTest::newRow("frame rate other than the package's")
        << "one-reel" << QStringList{"--frame-rate", "24"} << QStringList{"\"24\"", "\"25 1\""};
    QTest::newRow("unknown composition") << "one-reel" << QStringList{"--cpl", "urn:uuid:0"}
                                         << QStringList{"no composition with the Id \"urn:uuid:0\"",
                                                        "Harbour_FTR_F_EN-XX_INT_51_2K_20240502_KST_SMPTE_OV"};
    QTest::newRow("several compositions, none chosen")
        << "fixture:ClairMeta_Data_ECL47_SMPTE_OV_multi_PKL" << QStringList()
        << QStringList{"holds 2 compositions", "ECL47aMultiPKL_TST_S_EN-XX_UK-U_51_2K_DI_20180301_ECL_SMPTE_OV",
                       "ECL47bMultiPKL_TST_S_EN-XX_UK-U_71_2K_DI_20180301_ECL_SMPTE_OV", "--cpl"};
    QTest::newRow("encrypted") << "fixture:ClairMeta_Data_ECL30_SMPTE_OV_encrypted_subtitles" << QStringList()
                               << QStringList{"is encrypted", "KeyId"};
    QTest::newRow("encrypted, libdcp") << "fixture:libdcp_encryption_test" << QStringList{"--cc"}
                                       << QStringList{"is encrypted", "KeyId"};
    QTest::newRow("subtitles present") << "fixture:ClairMeta_Data_ECL08_SMPTE_VF_subtitles" << QStringList()
                                       << QStringList{"already has a MainSubtitle"};
}

// Runs a job that must fail, then checks that the error names the row's strings in order and that
// the package and the output are untouched.
void SmptePackageTest::refusals()
{
    QFETCH(QString, source);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, named);
    REQUIRE_SOURCE(source);
    const support::PackageScene scene(sourceOf(source));
    const QString& package = scene.package;
    const QString& out = scene.out;
    const Snapshot before = support::snapshot(package);
    const Run result = support::run(arguments(package, out, extra));
    // The job must fail with the first named string in its message, as support::jobFailureProblem
    // judges it.
    QVERIFY2(support::jobFailureProblem(result, named.first()).isEmpty(),
             qPrintable(support::jobFailureProblem(result, named.first())));
    int from = 0;
    for (const QString& part : named) {
        // Each search starts where the previous string was found, which enforces the order.
        from = result.err.indexOf(part, from);
        QVERIFY2(from >= 0, qPrintable(part + QStringLiteral(" not named in order: ") + result.err));
    }
    const QString changed = support::differences(before, support::snapshot(package));
    QVERIFY2(changed.isEmpty(), qPrintable(changed));
    // A refused job writes nothing to the output folder.
    QVERIFY(QDir(out).isEmpty());
}

// Unlike the in-place rows, encrypted packages are accepted here.
void SmptePackageTest::versionFile_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("one reel") << "one-reel" << QStringList();
    QTest::newRow("three reels") << "three-reels" << QStringList();
    QTest::newRow("three reels, captions") << "three-reels" << QStringList{"--cc"};
    QTest::newRow("ECL11 OV") << "fixture:ClairMeta_Data_ECL11_SMPTE_OV" << QStringList();
    QTest::newRow("ECL07 3D") << "fixture:ClairMeta_Data_ECL07_SMPTE_3D_OV" << QStringList();
    QTest::newRow("ECL47 second composition")
        << "fixture:ClairMeta_Data_ECL47_SMPTE_OV_multi_PKL"
        << QStringList{"--cpl", "urn:uuid:3e391e94-d56b-42b8-bdd3-6ea3e9dbc99c"};
    QTest::newRow("ECL30 encrypted, captions")
        << "fixture:ClairMeta_Data_ECL30_SMPTE_OV_encrypted_subtitles" << QStringList{"--cc"};
    QTest::newRow("libdcp encrypted") << "fixture:libdcp_encryption_test" << QStringList();
    QTest::newRow("libdcp OV with metadata") << "fixture:libdcp_dcp_test1" << QStringList();
}

// A version file of an SMPTE package holds the track files and its own
// documents, and leaves the package byte for byte as it was, encrypted or not.
void SmptePackageTest::versionFile()
{
    // Runs the job with --vf into a fresh folder beside a copy of the package, then checks the
    // package and the version file separately.
    QFETCH(QString, source);
    QFETCH(QStringList, extra);
    REQUIRE_SOURCE(source);
    REQUIRE_CHECKERS();
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("package"));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString vf = dir.filePath(QStringLiteral("vf"));
    support::copyFolder(sourceOf(source), package);
    QDir().mkpath(out);
    const Snapshot before = support::snapshot(package);

    const Run result = support::run(arguments(package, out, extra + QStringList{QStringLiteral("--vf"), vf}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // The package must be unchanged byte for byte.
    const QString changed = support::differences(before, support::snapshot(package));
    QVERIFY2(changed.isEmpty(), qPrintable(changed));
    const QString problem = versionFileProblem(vf, before, extra.contains(QStringLiteral("--cc")));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // A package counts as encrypted when any of its files holds a KeyId element; only then must
    // the output ask for a key delivery message of its own.
    const bool encrypted = std::any_of(before.cbegin(), before.cend(),
                                       [](const support::Entry& entry) { return entry.bytes.contains("KeyId>"); });
    QCOMPARE(result.out.contains(QStringLiteral("needs a key delivery message of its own")), encrypted);
}

// The version file of ECL11 has the shape of ECL08, the real version file
// that adds subtitles to it: the same reels with ECL11's picture and sound
// (ids and hashes), a subtitle track of the reel's length on every reel, and
// a packing list and asset map of the playlist and one track file per reel.
void SmptePackageTest::versionFileLikeReal()
{
    // Runs the job on one real original package and compares the version file it makes with a real
    // version file of that package.
    const QString original = QStringLiteral("fixture:ClairMeta_Data_ECL11_SMPTE_OV");
    const QString real = sourceOf(QStringLiteral("fixture:ClairMeta_Data_ECL08_SMPTE_VF_subtitles"));
    REQUIRE_SOURCE(original);
    REQUIRE_SHARED(real, QStringLiteral("the real version file ECL08"));
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("package"));
    const QString vf = dir.filePath(QStringLiteral("vf"));
    support::copyFolder(sourceOf(original), package);
    // The temporary folder itself serves as the output, with the package and vf inside it.
    const Run result = support::run(arguments(package, dir.path(), {QStringLiteral("--vf"), vf}));
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));

    const Element ours = parsed(onlyFile(vf, QStringLiteral("CPL_*.xml")));
    const Element theirs = parsed(onlyFile(real, QStringLiteral("CPL_*.xml")));
    const QVector<const Element*> ourReels = dcp::reelsOf(ours);
    const QVector<const Element*> theirReels = dcp::reelsOf(theirs);
    QCOMPARE(ourReels.size(), theirReels.size());
    // The trailing space limits the match to the MainSubtitle element in the playlist's own
    // namespace.
    const QString subtitleKey = dcp::smpteCplUri + QStringLiteral(" MainSubtitle ");
    for (int i = 0; i < ourReels.size(); ++i) {
        QStringList ourAssets = assetKeys(*ourReels[i]);
        QStringList theirAssets = assetKeys(*theirReels[i]);
        const auto isSubtitle = [&](const QString& key) { return key.startsWith(subtitleKey); };
        // Each reel must have exactly one subtitle on both sides; without it, the remaining keys,
        // ids and hashes must be equal, so both reference the same picture and sound.
        QCOMPARE(std::count_if(ourAssets.cbegin(), ourAssets.cend(), isSubtitle), 1);
        QCOMPARE(std::count_if(theirAssets.cbegin(), theirAssets.cend(), isSubtitle), 1);
        ourAssets.erase(std::remove_if(ourAssets.begin(), ourAssets.end(), isSubtitle), ourAssets.end());
        theirAssets.erase(std::remove_if(theirAssets.begin(), theirAssets.end(), isSubtitle), theirAssets.end());
        QCOMPARE(ourAssets, theirAssets);
        const auto subtitleOf = [](const Element* reel) {
            return xml::firstChild(*xml::firstChild(*reel, QStringLiteral("AssetList")),
                                       QStringLiteral("MainSubtitle"));
        };
        // The subtitle's timing fields must equal the real version file's.
        for (const char* field : {"EditRate", "IntrinsicDuration", "EntryPoint", "Duration"})
            QCOMPARE(text(*subtitleOf(ourReels[i]), QLatin1String(field)),
                     text(*subtitleOf(theirReels[i]), QLatin1String(field)));
    }

    // The sorted Type values of a packing list's assets, so that the two lists compare regardless
    // of order.
    const auto types = [](const QString& packingList) {
        QStringList found;
        const Element root = parsed(packingList);
        for (const Element& asset : xml::firstChild(root, QStringLiteral("AssetList"))->children)
            found << text(asset, QStringLiteral("Type"));
        found.sort();
        return found;
    };
    QCOMPARE(types(onlyFile(vf, QStringLiteral("PKL_*.xml"))), types(onlyFile(real, QStringLiteral("PKL_*.xml"))));
    // The asset maps must list as many assets, and the volume indexes carry the same Index.
    QCOMPARE(listed(QDir(vf).filePath(QStringLiteral("ASSETMAP.xml"))),
             listed(QDir(real).filePath(QStringLiteral("ASSETMAP.xml"))));
    QCOMPARE(text(parsed(QDir(vf).filePath(QStringLiteral("VOLINDEX.xml"))), QStringLiteral("Index")),
             text(parsed(QDir(real).filePath(QStringLiteral("VOLINDEX.xml"))), QStringLiteral("Index")));
}

void SmptePackageTest::versionFileRefusals_data()
{
    // vfName lies in the scene's root, beside "package"; "filled" is created with a file in it
    // before the job.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("vfName");  // in the temporary folder, beside "package"; "filled" holds a file
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("named");
    // A version file inside the package itself is refused.
    QTest::newRow("in the package") << "one-reel" << "package/vf" << QStringList() << "lies in the package";
    QTest::newRow("not empty") << "one-reel" << "filled" << QStringList() << "is not empty";
    QTest::newRow("frame rate other than the package's")
        << "one-reel" << "vf" << QStringList{"--frame-rate", "24"} << "\"25 1\"";
    QTest::newRow("Interop subtitle") << "one-reel" << "vf" << QStringList{"--standard", "interop"}
                                      << "an Interop subtitle cannot be added";
    QTest::newRow("several compositions, none chosen")
        << "fixture:ClairMeta_Data_ECL47_SMPTE_OV_multi_PKL" << "vf" << QStringList() << "holds 2 compositions";
    QTest::newRow("subtitles present") << "fixture:ClairMeta_Data_ECL08_SMPTE_VF_subtitles" << "vf" << QStringList()
                                       << "already has a MainSubtitle";
}

// A refused version file leaves no folder, and the package as it was.
void SmptePackageTest::versionFileRefusals()
{
    // Snapshots the whole scene root after filling "filled", so a version file folder made
    // anywhere, or a change to the package or to "filled", shows as a difference.
    QFETCH(QString, source);
    QFETCH(QString, vfName);
    QFETCH(QStringList, extra);
    QFETCH(QString, named);
    REQUIRE_SOURCE(source);
    const support::PackageScene scene(sourceOf(source));
    const QString& package = scene.package;
    const QString& out = scene.out;
    // This makes "filled" a folder that is not empty.
    QVERIFY(support::writeBytes(scene.path(QStringLiteral("filled/other.txt")), "written before"));
    const Snapshot before = support::snapshot(scene.root);
    const Run result =
        support::run(arguments(package, out, extra + QStringList{QStringLiteral("--vf"), scene.path(vfName)}));
    QVERIFY2(support::jobFailureProblem(result, named).isEmpty(),
             qPrintable(support::jobFailureProblem(result, named)));
    const QString changed = support::differences(before, support::snapshot(scene.root));
    QVERIFY2(changed.isEmpty(), qPrintable(changed));
}

namespace {

// One system call found in a strace log.
struct Event {
    QString call;
    int index = 0;  // among the traced process's calls of that name, from 1
};

// Runs `command` under strace; LeakSanitizer, which cannot run under a tracer, stays off.
Run traced(const QStringList& command)
{
    return support::run(command, QString(), support::tracedEnvironment());
}

// The calls of the traced process that change something below `root`.
QVector<Event> changes(const QString& log, const QString& root)
{
    // Matches strace lines of the form "pid call(arguments) = result"; lines without that shape
    // are skipped.
    static const QRegularExpression line(QStringLiteral("^(\\d+) +(\\w+)\\((.*)\\) += (-?\\d+)"));
    QVector<Event> events;
    QHash<QString, int> count;
    QString pid;
    for (const QByteArray& raw : core::readFile(log).split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw));
        // The first matching line fixes the process; lines of any other process are skipped.
        if (!match.hasMatch() || (!pid.isEmpty() && match.captured(1) != pid))
            continue;
        pid = match.captured(1);
        // Counted before the root filter, so the index is the call's ordinal among all calls of
        // that name, the counter that strace's inject when= uses.
        const int index = ++count[match.captured(2)];
        // Every call other than openat counts, and openat only with a flag that creates or writes.
        const bool opensForWriting = match.captured(2) != QLatin1String("openat") ||
                                     match.captured(3).contains(QRegularExpression(QStringLiteral("O_CREAT|O_WRONLY|O_RDWR|O_TMPFILE")));
        // Only calls whose arguments name a path containing root are kept.
        if (match.captured(3).contains(root) && opensForWriting)
            events.append({match.captured(2), index});
    }
    return events;
}

}  // namespace

void SmptePackageTest::swapFaults_data()
{
    // error=EIO makes the call fail; signal=SIGKILL kills the process as it enters the call.
    QTest::addColumn<QString>("injected");  // what strace does at each call in turn
    QTest::newRow("failed writes") << "error=EIO";
    QTest::newRow("kills") << "signal=SIGKILL";
}

// Each call of one traced update that changes the package, the staging folder
// or the output fails in turn (or the process is killed on entering it): the
// package is then as it was, or completely updated and consistent.
void SmptePackageTest::swapFaults()
{
    // Records one clean traced run to learn each call that touches the scene, then repeats the job
    // once per call with that call faulted, each time on a fresh copy.
    QFETCH(QString, injected);
    REQUIRE_STRACE();
    REQUIRE_SMPTE_SCHEMAS();
    // Builds the package and an empty output in a given temporary folder, so that the recording
    // and every faulted run start from the same tree.
    const auto scene = [](QTemporaryDir& dir) {
        support::copyFolder(sourceOf(QStringLiteral("three-reels")), dir.filePath(QStringLiteral("package")));
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
    };
    QTemporaryDir recording;
    scene(recording);
    const QString log = recording.filePath(QStringLiteral("strace.log"));
    // The recording run injects nothing and writes its log.
    const Run clean = traced(straced(log, {}, arguments(recording.filePath(QStringLiteral("package")),
                                                       recording.filePath(QStringLiteral("out")), {})));
    QVERIFY2(clean.exitCode == 0, qPrintable(clean.err));
    // The root is the whole temporary folder, so calls on staging folders and on the output count
    // as well as calls on the package.
    const QVector<Event> events = changes(log, recording.path());
    // More than 20 calls must be found; fewer would mean the recording missed the writes.
    QVERIFY(events.size() > 20);

    int asItWas = 0, updated = 0, failedNaming = 0;
    for (const Event& event : events) {
        QTemporaryDir dir;
        scene(dir);
        const QString package = dir.filePath(QStringLiteral("package"));
        const Snapshot before = support::snapshot(package);
        // The faulted call is chosen by name and ordinal; this run's log is discarded.
        const Run result = traced(straced(
            QStringLiteral("/dev/null"),
            {QStringLiteral("-e"), QStringLiteral("inject=%1:%2:when=%3").arg(event.call, injected).arg(event.index)},
            arguments(package, dir.filePath(QStringLiteral("out")), {})));
        const QString where = QStringLiteral("%1 at %2 #%3: %4").arg(injected, event.call).arg(event.index).arg(result.err);
        const Snapshot after = support::snapshot(package);
        // An unchanged package means the run failed or crashed; runs that exit with 1 and quote a
        // file in their error are counted.
        if (after == before) {
            ++asItWas;
            QVERIFY2(result.exitCode != 0 || result.crashed, qPrintable(where));
            if (result.exitCode == 1 && result.err.contains(QStringLiteral("\"")))
                ++failedNaming;
        } else {
            // A changed package must be completely updated; an injected error may only leave one
            // after a job that succeeded, while a kill may come after the update is done. Track
            // files are not read back here.
            ++updated;
            QVERIFY2(injected.startsWith(QLatin1String("signal")) || result.exitCode == 0, qPrintable(where));
            const QString problem = updateProblem(package, before, false, false);
            QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral(" after ") + where));
        }
        // Whatever a kill left beside the package, the next run removes it and finds the package usable.
        if (injected.startsWith(QLatin1String("signal"))) {
            // The next run gets a clean output folder.
            QDir(dir.filePath(QStringLiteral("out"))).removeRecursively();
            QDir().mkpath(dir.filePath(QStringLiteral("out")));
            const Run next = support::run(arguments(package, dir.filePath(QStringLiteral("out")), {}));
            // The next job must succeed, or report that the subtitle exists already when the
            // killed run had completed the update; no hidden .package.* entry may remain beside
            // the package.
            QVERIFY2(next.exitCode == 0 || next.err.contains(QStringLiteral("Sub exists already")),
                     qPrintable(where + next.err));
            QVERIFY2(QDir(dir.path()).entryList({QStringLiteral(".package.*")}, QDir::AllEntries | QDir::Hidden).isEmpty(),
                     qPrintable(where));
        }
    }
    // A summary of how the faulted runs ended.
    qInfo("%s at %d calls in turn: the package was as it was after %d (%d failed with a message naming the file), "
          "completely updated and consistent after %d",
          qPrintable(injected), int(events.size()), asItWas, failedNaming, updated);
}

// Where the folders cannot be swapped, the same files are written one by one.
void SmptePackageTest::fileByFile()
{
    // The first renameat2 fails with EINVAL; the job must still succeed, say that it updated file
    // by file, and leave the package consistent.
    REQUIRE_STRACE();
    REQUIRE_SMPTE_SCHEMAS();
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("package"));
    support::copyFolder(sourceOf(QStringLiteral("three-reels")), package);
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    const Snapshot before = support::snapshot(package);
    const Run result = traced(straced(QStringLiteral("/dev/null"),
                                      {QStringLiteral("-e"), QStringLiteral("inject=renameat2:error=EINVAL:when=1")},
                                      arguments(package, dir.filePath(QStringLiteral("out")), {})));
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY2(result.out.contains(QStringLiteral("updated file by file")), qPrintable(result.out));
    const QString problem = updateProblem(package, before, false, false);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void SmptePackageTest::versionFileFaults_data()
{
    // Each row's action is injected at the one rename found below.
    QTest::addColumn<QString>("injected");  // at the move of the staging folder into the version file's place
    QTest::newRow("failed move") << "error=EIO";
    QTest::newRow("kill") << "signal=SIGKILL";
}

// The version file of an SMPTE package takes its place in one step: a failed
// or killed move leaves no version file and the package as it was; a kill
// leaves the staging folder, which the next job names and then goes past.
void SmptePackageTest::versionFileFaults()
{
    // Records a clean run to find the rename that moves the staging folder into the version file's
    // place, then repeats the job with that rename faulted.
    QFETCH(QString, injected);
    REQUIRE_STRACE();
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("package"));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString vf = dir.filePath(QStringLiteral("vf"));
    support::copyFolder(sourceOf(QStringLiteral("three-reels")), package);
    QDir().mkpath(out);
    const Snapshot before = support::snapshot(package);
    const QStringList job = arguments(package, out, {QStringLiteral("--vf"), vf});

    // The move is the one call that names the version file's place; a recorded run tells its count.
    const QString log = dir.filePath(QStringLiteral("strace.log"));
    const Run recorded = traced(straced(log, {}, job));
    QVERIFY2(recorded.exitCode == 0, qPrintable(recorded.err));
    // strace prints paths in quotes, so a root of the quoted vf path matches only calls naming
    // that exact path, not the files inside it.
    QVector<Event> moves = changes(log, QLatin1Char('"') + vf + QLatin1Char('"'));
    // Only rename calls are kept, and exactly one must remain.
    moves.erase(std::remove_if(moves.begin(), moves.end(),
                               [](const Event& event) { return !event.call.startsWith(QLatin1String("rename")); }),
                moves.end());
    QCOMPARE(moves.size(), 1);
    // The recorded run's version file and output are removed so that the faulted run starts as the
    // recorded one did.
    QVERIFY(QDir(vf).removeRecursively());
    QVERIFY(QDir(out).removeRecursively() && QDir().mkpath(out));

    const Run result = traced(straced(
        QStringLiteral("/dev/null"),
        {QStringLiteral("-e"), QStringLiteral("inject=%1:%2:when=%3").arg(moves[0].call, injected).arg(moves[0].index)},
        job));
    // Neither fault may leave a version file.
    QVERIFY2(!QFileInfo::exists(vf), qPrintable(result.err));
    const QString changed = support::differences(before, support::snapshot(package));
    QVERIFY2(changed.isEmpty(), qPrintable(changed));
    // Staging folders are hidden entries beside vf named .vf.kestrane-vf-*.
    const QStringList leftovers = QDir(dir.path()).entryList({QStringLiteral(".vf.kestrane-vf-*")},
                                                             QDir::Dirs | QDir::Hidden);
    // A failed move must be reported as making no version file, and leave no staging folder.
    if (injected.startsWith(QLatin1String("error"))) {
        QVERIFY2(support::jobFailureProblem(result, QStringLiteral("no version file was made")).isEmpty(),
                 qPrintable(result.err));
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
        return;
    }
    // A kill fails the job and leaves exactly one staging folder.
    QVERIFY(result.exitCode != 0);
    QCOMPARE(leftovers.size(), 1);
    // A second run of the same job must succeed and name the leftover staging folder in its output
    // or its error.
    const Run next = support::run(job);
    QVERIFY2(next.exitCode == 0, qPrintable(next.err));
    QVERIFY2(next.err.contains(leftovers.first()) || next.out.contains(leftovers.first()), qPrintable(next.err));
    // The checkers are required only here, for the final check of the version file.
    REQUIRE_CHECKERS();
    const QString problem = versionFileProblem(vf, before, false);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// QtTest's main without a GUI application, since no widgets are involved.
QTEST_GUILESS_MAIN(SmptePackageTest)
#include "tst_smptePackage.moc"
