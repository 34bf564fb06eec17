#include "dcp/composition.h"

#include "core/files.h"
#include "core/report.h"

#include <QDir>
#include <QHash>

#include <algorithm>

namespace dcp {

using core::fail;
using xml::Element;
using xml::firstChild;

namespace {

QString textOf(const Element& parent, const QString& name)
{
    const Element* child = firstChild(parent, name);
    return child ? child->text : QString();
}

}  // namespace

QString bareId(const QString& id)
{
    QString bare = id.trimmed().toLower();
    if (bare.startsWith(QLatin1String("urn:uuid:")))
        bare.remove(0, 9);
    return bare;
}

QHash<QString, QString> assetPaths(const Element& assetMap)
{
    QHash<QString, QString> paths;
    const Element* list = firstChild(assetMap, QStringLiteral("AssetList"));
    for (const Element& asset : list ? list->children : std::vector<Element>()) {
        const Element* chunks = firstChild(asset, QStringLiteral("ChunkList"));
        const Element* chunk = chunks && !chunks->children.empty() ? &chunks->children.front() : nullptr;
        if (chunk && firstChild(*chunk, QStringLiteral("Path")))
            paths.insert(bareId(xml::childText(asset, QStringLiteral("Id"))), xml::childText(*chunk, QStringLiteral("Path")));
    }
    return paths;
}

QString compositionList(const QVector<Document>& playlists)
{
    QStringList listed;
    for (const Document& playlist : playlists)
        listed << QStringLiteral("%1 (\"%2\") in %3")
                      .arg(textOf(playlist.root, QStringLiteral("Id")),
                           textOf(playlist.root, QStringLiteral("ContentTitleText")), playlist.fileName);
    return listed.join(QStringLiteral(", "));
}

// A subtitle of one standard cannot play in a composition of the other.
void refuseOtherStandard(Standard package, Standard subtitle, const QString& dcpDir, const QString& assetMapName)
{
    if (package == subtitle)
        return;
    const Uris& ofPackage = urisOf(package);
    const Uris& ofSubtitle = urisOf(subtitle);
    fail(QStringLiteral("the package \"%1\" is an %2 package (its asset map \"%3\" is in the namespace \"%4\"), and "
                        "an %5 subtitle cannot be added to it; write an %2 subtitle (--standard %6) or choose an %5 "
                        "package")
             .arg(dcpDir, ofPackage.name, QDir(dcpDir).filePath(assetMapName), ofPackage.am, ofSubtitle.name,
                  ofPackage.name.toLower()));
}

PackageDocuments packageDocuments(const QString& dcpDir, const QStringList& names, Standard standard)
{
    const Uris& uris = urisOf(standard);
    PackageDocuments found;
    for (const QString& name : names) {
        const QString kind = documentKind(name);
        if (kind != QLatin1String("playlist") && kind != QLatin1String("packing list"))
            continue;
        const QString path = QDir(dcpDir).filePath(name);
        Document document{name, core::readFile(path), {}};
        document.root = xml::parse(document.bytes, path);
        const bool packingList = document.root.name == QLatin1String("PackingList");
        const bool playlist = document.root.name == QLatin1String("CompositionPlaylist");
        if (standard == Standard::smpte && !(packingList && document.root.ns == smptePklUri) &&
            !(playlist && document.root.ns == smpteCplUri))
            fail(QStringLiteral("\"%1\" is neither an SMPTE playlist nor an SMPTE packing list: its root element is %2 "
                                "in the namespace \"%3\"; expected CompositionPlaylist in \"%4\" or PackingList in "
                                "\"%5\"")
                     .arg(path, document.root.name, document.root.ns, uris.cpl, uris.pkl));
        if (packingList || (!playlist && kind == QLatin1String("packing list")))
            found.packingLists << document;
        else
            found.playlists << document;
    }
    if (found.playlists.isEmpty())
        refuseNonFile(dcpDir, QStringLiteral("playlist"));
    if (found.packingLists.isEmpty())
        refuseNonFile(dcpDir, QStringLiteral("packing list"));
    if (found.packingLists.isEmpty() && !found.playlists.isEmpty())
        fail(QStringLiteral("the package folder \"%1\" holds no packing list (an .xml file whose name contains "
                            "\"pkl\")")
                 .arg(dcpDir));
    return found;
}

// An SMPTE package can hold several compositions under one asset map, each
// with its playlist and a packing list that lists it: the chosen one, or the
// only one.
Document chosenPlaylist(const QString& dcpDir, const QVector<Document>& playlists, const QString& playlistId)
{
    if (playlists.isEmpty())
        fail(QStringLiteral("the package folder \"%1\" holds no playlist (an .xml file whose name contains \"cpl\" "
                            "and whose root element is CompositionPlaylist)")
                 .arg(dcpDir));
    if (!playlistId.isEmpty()) {
        for (const Document& playlist : playlists)
            if (bareId(textOf(playlist.root, QStringLiteral("Id"))) == bareId(playlistId))
                return playlist;
        fail(QStringLiteral("the package \"%1\" holds no composition with the Id \"%2\"; it holds %3")
                 .arg(dcpDir, playlistId, compositionList(playlists)));
    }
    if (playlists.size() > 1)
        fail(QStringLiteral("the package \"%1\" holds %2 compositions: %3; choose one by its Id (--cpl ID)")
                 .arg(dcpDir)
                 .arg(playlists.size())
                 .arg(compositionList(playlists)));
    return playlists.first();
}

// The packing list that lists the playlist, among the package's.
Document packingListOf(const QString& dcpDir, const QVector<Document>& packingLists, const Document& playlist,
                       Standard standard)
{
    // An Interop packing list was never checked to list the playlist.
    if (standard == Standard::interop && packingLists.size() == 1)
        return packingLists.first();
    const QString playlistId = textOf(playlist.root, QStringLiteral("Id"));
    QVector<Document> listing;
    QStringList others;
    for (const Document& packingList : packingLists) {
        const Element* assets = firstChild(packingList.root, QStringLiteral("AssetList"));
        const bool lists = assets && std::any_of(assets->children.begin(), assets->children.end(),
                                                 [&](const Element& asset) {
                                                     return textOf(asset, QStringLiteral("Id")) == playlistId;
                                                 });
        if (lists)
            listing << packingList;
        else
            others << packingList.fileName;
    }
    if (listing.isEmpty())
        fail(QStringLiteral("no packing list in \"%1\" (%2) lists the playlist \"%3\" with the Id \"%4\"; expected "
                            "the composition's packing list to list its playlist")
                 .arg(dcpDir, others.isEmpty() ? QStringLiteral("none found") : others.join(QStringLiteral(", ")),
                      playlist.fileName, playlistId));
    if (listing.size() > 1) {
        QStringList found;
        for (const Document& packingList : listing)
            found << packingList.fileName;
        fail(QStringLiteral("the package folder \"%1\" holds %2 packing lists that list the playlist \"%3\" (%4); "
                            "expected exactly one")
                 .arg(dcpDir)
                 .arg(listing.size())
                 .arg(playlist.fileName, found.join(QStringLiteral(", "))));
    }
    return listing.first();
}

}  // namespace dcp
