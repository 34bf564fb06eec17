#include "dcp/check.h"

#include "dcp/composition.h"
#include "dcp/subtitled.h"
#include "core/files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace dcp {

using core::fail;
using xml::Element;
using xml::firstChild;

namespace {

// The packing list and asset map are replaced in place, and a replacement
// writes through a symbolic link: one that leads out of the package would
// change a file elsewhere. A link within the package, like any link to the
// playlist, which is only read, is followed.
void refuseLinkOutOfPackage(const QString& dcpDir, const QString& name, const QString& kind)
{
    const QFileInfo file(QDir(dcpDir).filePath(name));
    if (!file.isSymLink())
        return;
    const QString package = QFileInfo(dcpDir).canonicalFilePath() + QLatin1Char('/');
    if (!file.canonicalFilePath().startsWith(package))
        fail(QStringLiteral("\"%1\" is a symbolic link to \"%2\", outside the package; the %3 is rewritten, which "
                            "would change that file: replace the link with a copy of the file")
                 .arg(file.filePath(), file.symLinkTarget(), kind));
}

Document parsed(Document document, const QString& dcpDir, const QString& kind, const QString& rootName,
                const QString& uri, const QString& standardName = QStringLiteral("Interop"))
{
    const QString path = QDir(dcpDir).filePath(document.fileName);
    document.root = xml::parse(document.bytes, path);
    if (document.root.name != rootName || document.root.ns != uri)
        fail(QStringLiteral("\"%1\" is not an %7 %2: its root element is %3 in the namespace \"%4\"; expected %5 "
                            "in \"%6\"")
                 .arg(path, kind, document.root.name, document.root.ns, rootName, uri, standardName));
    return document;
}

// The standard an asset map's root namespace tells. One that does not parse
// is taken as Interop, whose check then names what is wrong with it.
Standard standardOf(const QByteArray& assetMap)
{
    try {
        return xml::parse(assetMap, QString()).ns == smpteAmUri ? Standard::smpte : Standard::interop;
    } catch (const std::exception&) {
        return Standard::interop;
    }
}

void requireChild(const Element& parent, const QString& name, const QString& path)
{
    if (!firstChild(parent, name))
        fail(QStringLiteral("\"%1\" has no %2 in its %3").arg(path, name, parent.name));
}

// A subtitled playlist of an earlier run of the same original, language and
// kind stays unless the job replaces it; then the plan names what leaves.
void refuseOrReplaceEarlier(Plan& plan, const QVector<Composition>& compositions, const Choice& choice,
                            core::Reporter& reporter)
{
    const Composition* earlier =
        earlierSubtitle(compositions, plan.playlist.fileName, plan.s_or_cc, choice.language);
    if (!earlier)
        return;
    const QString what = QStringLiteral("%1 in \"%2\"").arg(kindName(plan.s_or_cc), earlier->subtitling->language);
    if (!choice.replace) {
        reporter.progress(QStringLiteral("Sub exists already"));
        fail(QStringLiteral("Sub exists already: the package \"%1\" holds the subtitle playlist \"%2\" of an earlier "
                            "run, with %3 made from \"%4\"; to replace it, run the job with --replace (window: "
                            "\"Replace an earlier subtitle of this language\")")
                 .arg(plan.dcpDir, earlier->playlist.fileName, what, plan.playlist.fileName));
    }
    const QString earlierId = bareId(firstChild(earlier->playlist.root, QStringLiteral("Id"))
                                         ? firstChild(earlier->playlist.root, QStringLiteral("Id"))->text
                                         : QString());
    bool listed = false;
    for (const Element& asset : firstChild(plan.packingList.root, QStringLiteral("AssetList"))->children)
        if (const Element* id = firstChild(asset, QStringLiteral("Id")))
            listed = listed || bareId(id->text) == earlierId;
    if (!listed)
        fail(QStringLiteral("the subtitle playlist \"%1\" with %2, which the job would replace, is not listed by the "
                            "packing list \"%3\" of its original \"%4\"; remove it from the package by hand")
                 .arg(earlier->playlist.fileName, what, plan.packingList.fileName, plan.playlist.fileName));
    const Removal removed = removal(plan.dcpDir, *earlier, compositions, plan.assetMap.root);
    plan.replacedPlaylist = earlier->playlist.fileName;
    plan.removedIds = removed.ids;
    plan.removedPaths = removed.paths;
    const Element* title = firstChild(earlier->playlist.root, QStringLiteral("ContentTitleText"));
    if (title)
        plan.playlistTitles.removeOne(title->text);
    reporter.progress(QStringLiteral("Replacing %1, with %2").arg(plan.replacedPlaylist, what));
}

// The original compositions that a job can subtitle; one that an earlier run
// made is named as such when chosen.
Document chosenOriginal(const QString& dcpDir, const QVector<Composition>& compositions, const QString& playlistId)
{
    for (const Composition& composition : compositions) {
        const Element* id = firstChild(composition.playlist.root, QStringLiteral("Id"));
        if (composition.subtitling && !playlistId.isEmpty() && id && bareId(id->text) == bareId(playlistId))
            fail(QStringLiteral("the composition \"%1\" of the package \"%2\" (%3) is a subtitled composition of an "
                                "earlier run; choose an original composition: %4")
                     .arg(playlistId, dcpDir, composition.playlist.fileName,
                          compositionList(originals(compositions))));
    }
    return chosenPlaylist(dcpDir, originals(compositions), playlistId);
}

// Every reel needs an Id, which the subtitle playlist renews.
QVector<const Element*> checkedReels(const Document& playlist, const QString& path)
{
    const QVector<const Element*> reels = reelsOf(playlist.root);
    if (reels.isEmpty())
        fail(QStringLiteral("\"%1\" has no reel (a ReelList with a Reel); every reel gets a track").arg(path));
    for (int i = 0; i < reels.size(); ++i)
        if (!firstChild(*reels[i], QStringLiteral("Id")))
            fail(QStringLiteral("reel %1 in \"%2\" has no Id").arg(i + 1).arg(path));
    return reels;
}

// A composition plays at one edit rate: the reels are laid end to end by it.
void refuseMixedEditRates(const QVector<Timing>& reels, const QString& path)
{
    for (int i = 1; i < reels.size(); ++i) {
        if (!reels[i].editRate.sameAs(reels.first().editRate))
            fail(QStringLiteral("reel %1 in \"%2\" runs at the edit rate \"%3\" and reel 1 at \"%4\"; expected one "
                                "edit rate for the whole composition")
                     .arg(i + 1)
                     .arg(path, reels[i].editRate.text(), reels.first().editRate.text()));
    }
}

// A new playlist of an encrypted composition would need a signature and a
// key delivery message of its own to play, and this program makes neither.
void refuseEncrypted(const Element& playlist, const QString& dcpDir, const QString& path)
{
    const QString encrypted = encryptedAsset(playlist);
    if (!encrypted.isEmpty())
        fail(QStringLiteral("the package \"%1\" is encrypted (%2 in \"%3\" has a KeyId): a subtitled composition of "
                            "it would need a new signature and a new key delivery message to play; add the subtitle "
                            "to an unencrypted version of the package, or make a version file of it (kestrane-cli --vf)")
                 .arg(dcpDir, encrypted, path));
}

// The asset map's entry for the packing list is found by the packing list's Id,
// whatever the file is called; its length is rewritten later.
void refuseUnlocatedPackingList(const Plan& plan)
{
    const QString packingListId = firstChild(plan.packingList.root, QStringLiteral("Id"))->text;
    for (const Element& asset : firstChild(plan.assetMap.root, QStringLiteral("AssetList"))->children) {
        const Element* id = firstChild(asset, QStringLiteral("Id"));
        if (id && id->text == packingListId)
            return;
    }
    fail(QStringLiteral("\"%1\" lists no asset with the Id \"%2\" of the packing list \"%3\"; expected the asset map "
                        "to locate its packing list")
             .arg(QDir(plan.dcpDir).filePath(plan.assetMap.fileName), packingListId, plan.packingList.fileName));
}

// A version file leaves the package as it is, so the subtitle folder that
// the job writes into the output folder must not go into it either.
void refuseOutputInPackage(const QString& dcpDir, const QString& outputDir)
{
    const QString package = QFileInfo(dcpDir).canonicalFilePath();
    const QString output = QFileInfo(outputDir).canonicalFilePath();
    if (output == package || output.startsWith(package + QLatin1Char('/')))
        fail(QStringLiteral("the output folder \"%1\" lies in the package \"%2\", which a version file leaves "
                            "unchanged; choose an output folder outside it")
                 .arg(outputDir, dcpDir));
}

// A package kept read-only is left alone, even where the update could go
// around it by swapping folders.
void refuseReadOnly(const Plan& plan)
{
    const QDir package(plan.dcpDir);
    const QVector<QPair<QString, QString>> written = {{QStringLiteral("package folder"), plan.dcpDir},
                                                     {packingListKind, package.filePath(plan.packingList.fileName)},
                                                     {assetMapKind, package.filePath(plan.assetMap.fileName)}};
    for (const auto& [kind, path] : written)
        if (!QFileInfo(path).isWritable())
            fail(QStringLiteral("the %1 \"%2\" is read-only; make it writable to add the subtitle to the package")
                     .arg(kind, path));
}

// A reel carries at most one track of each kind (a second is invalid), and
// every reel gets one.
void refuseSecondTrack(const QVector<const Element*>& reels, TrackKind kind, Standard standard, const QString& path)
{
    const QString name = trackName(kind, standard);
    for (int i = 0; i < reels.size(); ++i)
        if (firstChild(*firstChild(*reels[i], QStringLiteral("AssetList")), name))
            fail(QStringLiteral("reel %1 in \"%2\" already has a %3, and a reel carries one at most%4")
                     .arg(i + 1)
                     .arg(path, name,
                          kind == TrackKind::closedCaptions
                              ? QString()
                              : QStringLiteral("; a closed caption track can still be added")));
}

// The names among `names` of files that look like package documents of `kind`.

// The standard of the package, told by its one asset map, which must parse;
// Interop when there is not exactly one, which the Interop check then names.
Standard packageStandard(const QString& dcpDir, const QStringList& names, const Choice& choice)
{
    const QStringList assetMaps = documentNames(names, assetMapKind);
    if (assetMaps.size() != 1)
        return Standard::interop;
    const QString path = QDir(dcpDir).filePath(assetMaps.first());
    const Standard standard =
        xml::parse(core::readFile(path), path).ns == smpteAmUri ? Standard::smpte : Standard::interop;
    refuseOtherStandard(standard, choice.standard, dcpDir, assetMaps.first());
    return standard;
}

// The titles of those of `playlists` that the packing list lists.
QStringList listedTitles(const Element& packingList, const QVector<Document>& playlists)
{
    QStringList listedIds;
    if (const Element* assets = firstChild(packingList, QStringLiteral("AssetList")))
        for (const Element& asset : assets->children)
            if (const Element* id = firstChild(asset, QStringLiteral("Id")))
                listedIds << id->text.trimmed().toLower();
    QStringList titles;
    for (const Document& playlist : playlists) {
        const Element* id = firstChild(playlist.root, QStringLiteral("Id"));
        const Element* title = firstChild(playlist.root, QStringLiteral("ContentTitleText"));
        if (id && title && listedIds.contains(id->text.trimmed().toLower()))
            titles << title->text;
    }
    return titles;
}

}  // namespace

Plan inspect(TrackKind kind, const QString& dcpDir, const QString& outputDir, core::Reporter& reporter,
             const Choice& choice, Target target)
{
    const QFileInfo folder(dcpDir);
    if (dcpDir.isEmpty() || !folder.isDir())
        fail(QStringLiteral("the package folder \"%1\" does not exist").arg(dcpDir));
    if (target == Target::versionFile)
        refuseOutputInPackage(dcpDir, outputDir);
    if (folder.canonicalFilePath() == QFileInfo(outputDir).canonicalFilePath())
        fail(QStringLiteral("the output folder \"%1\" is the package folder; choose another output folder, where the "
                            "subtitle folder keeps the backups of the packing list and asset map")
                 .arg(outputDir));

    const QStringList names = QDir(dcpDir).entryList(QDir::Files, QDir::Name);
    const Standard standard = packageStandard(dcpDir, names, choice);
    const PackageDocuments documents = packageDocuments(dcpDir, names, standard);
    const QString assetMapName =
        documentName(dcpDir, names, assetMapKind, QStringLiteral("a file named ASSETMAP or ASSETMAP.xml"));
    Document assetMap = readDocument(dcpDir, assetMapName);
    const QVector<Composition> compositions = classify(dcpDir, documents.playlists, assetMap.bytes);
    Document playlist = chosenOriginal(dcpDir, compositions, choice.playlistId);
    Document packingList = packingListOf(dcpDir, documents.packingLists, playlist, standard);
    if (target == Target::package) {
        refuseLinkOutOfPackage(dcpDir, packingList.fileName, packingListKind);
        refuseLinkOutOfPackage(dcpDir, assetMapName, assetMapKind);
    }

    Plan plan = checkDocuments(kind, dcpDir, std::move(playlist), std::move(packingList), std::move(assetMap), target);
    plan.playlistTitles = listedTitles(plan.packingList.root, documents.playlists);
    // A version file adds its own composition beside the package, whatever that holds.
    if (target == Target::package) {
        refuseOrReplaceEarlier(plan, compositions, choice, reporter);
        refuseReadOnly(plan);
    }
    return plan;
}

Plan checkDocuments(TrackKind kind, const QString& dcpDir, Document playlist, Document packingList, Document assetMap,
                    Target target)
{
    Plan plan;
    plan.s_or_cc = kind;
    plan.dcpDir = dcpDir;
    plan.standard = standardOf(assetMap.bytes);
    const Uris& uris = urisOf(plan.standard);
    plan.playlist = parsed(std::move(playlist), dcpDir, playlistKind, QStringLiteral("CompositionPlaylist"), uris.cpl,
                           uris.name);
    plan.packingList = parsed(std::move(packingList), dcpDir, packingListKind, QStringLiteral("PackingList"), uris.pkl,
                              uris.name);
    plan.assetMap =
        parsed(std::move(assetMap), dcpDir, assetMapKind, QStringLiteral("AssetMap"), uris.am, uris.name);

    const QString playlistPath = QDir(dcpDir).filePath(plan.playlist.fileName);
    requireChild(plan.playlist.root, QStringLiteral("ContentTitleText"), playlistPath);
    const QVector<const Element*> reels = checkedReels(plan.playlist, playlistPath);
    for (int i = 0; i < reels.size(); ++i)
        plan.reels.append(timingOf(*reels[i], i + 1, playlistPath));
    // An SMPTE track file holds exactly the reel's frames, all of them played.
    if (plan.standard == Standard::smpte)
        for (Timing& timing : plan.reels)
            timing.intrinsicDuration = timing.duration;
    refuseMixedEditRates(plan.reels, playlistPath);
    // A version file leaves the encrypted package as it is; its playlist gets a key delivery message of its own.
    if (target == Target::package)
        refuseEncrypted(plan.playlist.root, dcpDir, playlistPath);
    refuseSecondTrack(reels, kind, plan.standard, playlistPath);

    const QString packingListPath = QDir(dcpDir).filePath(plan.packingList.fileName);
    requireChild(plan.packingList.root, QStringLiteral("Id"), packingListPath);
    requireChild(plan.packingList.root, QStringLiteral("AssetList"), packingListPath);
    requireChild(plan.assetMap.root, QStringLiteral("AssetList"), QDir(dcpDir).filePath(plan.assetMap.fileName));
    refuseUnlocatedPackingList(plan);
    plan.playlistTitles = listedTitles(plan.packingList.root, {plan.playlist});
    return plan;
}

}  // namespace dcp
