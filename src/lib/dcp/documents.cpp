/*
 * Builds the XML trees that the package update writes: the subtitle playlist, the rewritten
 * packing list and asset map, and a fresh packing list, asset map and volume index made from a
 * VersionHeader. newTracks turns written subtitles into assets, each reel's document and font in a
 * folder named by the reel id, plus the reel tracks that reference them. subtitleFiles serializes
 * the subtitle playlist and appends it as an asset. packingList hashes every asset's bytes, and
 * assetMap takes the packing list's serialized size, so the order must be playlist, then packing
 * list, then asset map. Builders copy the Plan's roots, leaving the Plan unchanged.
 */
#include "dcp/documents.h"

#include "dcp/composition.h"
#include "dcp/compositionMetadata.h"
#include "core/files.h"
#include "core/report.h"
#include "core/ids.h"
#include "core/language.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace dcp {

using core::fail;
using xml::Element;
using xml::firstChild;
using xml::make;

namespace {

// Each reel's subtitle document is stored as "<reel id>/subtitle.xml" inside the package.
const QString subtitleFileName = QStringLiteral("subtitle.xml");

// Extensions that SMPTE playlists carry in their reels, printed with the
// prefixes they are known by.
const QString stereoscopicUri = QStringLiteral("http://www.smpte-ra.org/schemas/429-10/2008/Main-Stereo-Picture-CPL");

// The children that every track starts with: its asset and the part of it shown.
std::vector<Element> trackHead(const Timing& timing, const ReelTrack& added)
{
    // EntryPoint 0 with the reel's own Timing makes the track start with its reel and run for the
    // reel's duration at the reel's edit rate.
    return {make(QStringLiteral("Id"), added.assetId),
            make(QStringLiteral("EditRate"), timing.editRate.text()),
            make(QStringLiteral("IntrinsicDuration"), QString::number(timing.intrinsicDuration)),
            make(QStringLiteral("EntryPoint"), QStringLiteral("0")),
            make(QStringLiteral("Duration"), QString::number(timing.duration))};
}

Element track(TrackKind kind, const Timing& timing, const ReelTrack& added, const QString& language)
{
    // An Interop closed caption track lives in the closed-caption namespace and carries the
    // document's hash. A subtitle track carries the language instead.
    const bool closedCaption = kind == TrackKind::closedCaptions;
    Element element = make(trackName(kind));
    if (closedCaption)
        element.ns = ccUri;
    element.children = trackHead(timing, added);
    element.children.push_back(closedCaption ? make(QStringLiteral("Hash"), added.hash)
                                             : make(QStringLiteral("Language"), language));
    return element;
}

// An SMPTE track carries both the hash of its track file and its language; a
// closed caption track is the playlist extension's element, whose Language is
// in the extension's namespace too.
Element smpteTrack(TrackKind kind, const Timing& timing, const ReelTrack& added, const QString& language)
{
    // The SMPTE element name comes from trackName for that standard. Hash goes before Language,
    // after the shared head.
    Element element = make(trackName(kind, Standard::smpte));
    Element languageElement = make(QStringLiteral("Language"), language);
    if (kind == TrackKind::closedCaptions) {
        element.ns = smpteTtUri;
        languageElement.ns = smpteTtUri;
    }
    element.children = trackHead(timing, added);
    element.children.push_back(make(QStringLiteral("Hash"), added.hash));
    element.children.push_back(std::move(languageElement));
    return element;
}

// A reel's assets run picture, sound, subtitle, projector data, then elements
// of other namespaces (such as a closed caption track).
void insertSubtitleTrack(Element& assetList, Element track, const QString& playlistUri)
{
    // The scan stops at the first child in a foreign namespace or named ProjectorData, and the
    // track goes just before it. For example, [MainPicture, MainSound, ProjectorData] becomes
    // [MainPicture, MainSound, track, ProjectorData].
    auto at = assetList.children.begin();
    while (at != assetList.children.end() && (at->ns.isEmpty() || at->ns == playlistUri) &&
           at->name != QLatin1String("ProjectorData"))
        ++at;
    assetList.children.insert(at, std::move(track));
}

bool isSignature(const Element& e)
{
    // Matching is by local name only, so both the Signer and the Signature child are removed
    // together whatever their namespace.
    return e.name == QLatin1String("Signer") || e.name == QLatin1String("Signature");
}

// A signature no longer holds once the document changes, so it is dropped.
void dropSignature(Element& root)
{
    auto& children = root.children;
    children.erase(std::remove_if(children.begin(), children.end(), isSignature), children.end());
}

Element assetMapEntry(const Asset& asset)
{
    // Each new file is one chunk on volume 1 from offset 0, with Length equal to the exact number
    // of bytes that will be written.
    Element chunk = make(QStringLiteral("Chunk"));
    chunk.children = {make(QStringLiteral("Path"), asset.path), make(QStringLiteral("VolumeIndex"), QStringLiteral("1")),
                      make(QStringLiteral("Offset"), QStringLiteral("0")),
                      make(QStringLiteral("Length"), QString::number(asset.bytes.size()))};
    Element chunkList = make(QStringLiteral("ChunkList"));
    chunkList.children.push_back(std::move(chunk));
    Element entry = make(QStringLiteral("Asset"));
    entry.children = {make(QStringLiteral("Id"), asset.id)};
    entry.children.push_back(std::move(chunkList));
    return entry;
}

// A text child of a package document's root, "" when it has none.
QString textOf(const Element& root, const QString& name)
{
    const Element* child = firstChild(root, name);
    return child ? child->text : QString();
}

// Drops the entries of the assets that leave the package with a replaced playlist.
void dropRemoved(Element& assetList, const QStringList& removedIds)
{
    // An entry is dropped only when its bare Id appears in `removedIds`, so those must be in the
    // form bareId gives. Entries without an Id stay.
    auto& entries = assetList.children;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Element& entry) {
                                     const Element* id = firstChild(entry, QStringLiteral("Id"));
                                     return id && removedIds.contains(bareId(id->text));
                                 }),
                  entries.end());
}

Element packingListEntry(const Asset& asset)
{
    Element entry = make(QStringLiteral("Asset"));
    // The Hash and Size come from the same bytes that are written, so they match the file on disk.
    entry.children = {make(QStringLiteral("Id"), asset.id), make(QStringLiteral("AnnotationText"), asset.annotation),
                      make(QStringLiteral("Hash"), digest(asset.bytes)),
                      make(QStringLiteral("Size"), QString::number(asset.bytes.size())),
                      make(QStringLiteral("Type"), asset.type)};
    // OriginalFileName is added only for assets that set one.
    if (!asset.originalFileName.isEmpty())
        entry.children.push_back(make(QStringLiteral("OriginalFileName"), asset.originalFileName));
    return entry;
}

}  // namespace

xml::Namespaces namespacesWithDefault(const QString& defaultUri)
{
    // The given URI becomes the default namespace of the serialized document, and the others keep
    // the fixed prefixes listed here.
    return {defaultUri,
            {{ccUri, QStringLiteral("cc-cpl")},
             {xsiUri, QStringLiteral("xsi")},
             {smpteTtUri, QStringLiteral("tt")},
             {stereoscopicUri, QStringLiteral("msp-cpl")},
             {metadataUri, QStringLiteral("meta")}}};
}

bool isSigned(const Element& root)
{
    return std::any_of(root.children.begin(), root.children.end(), isSignature);
}

// Reads the file in 1 KiB blocks, so large track files are never held whole in memory.
QString hash(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read \"%1\": %2").arg(filePath, file.errorString()));
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    char block[1024];
    qint64 n;
    // read returns 0 at the end of the file and -1 on error, and the error is reported after the
    // loop.
    while ((n = file.read(block, sizeof block)) > 0)
        sha1.addData(QByteArray::fromRawData(block, int(n)));
    if (n < 0)
        fail(QStringLiteral("cannot read \"%1\": %2").arg(filePath, file.errorString()));
    // The result is base64 of the SHA-1 digest, the same form that digest gives for bytes in
    // memory.
    return QString::fromLatin1(sha1.result().toBase64());
}

QString digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toBase64());
}

QString languageCode(const QString& language)
{
    return core::resolveLanguage(language).tagOrEnglish();
}

QString subtitledTitle(const QString& title, TrackKind kind, const QString& languageCode)
{
    const bool captions = kind == TrackKind::closedCaptions;
    // Only the first subtag is used, upper-cased, so "fr-CA" gives "FR".
    const QString code = languageCode.section(QLatin1Char('-'), 0, 0).toUpper();
    static const QRegularExpression languageField(
        QStringLiteral("^([A-Za-z]{2,3})-[A-Za-z]{2,3}((?:-[A-Za-z]{2,4})?)$"));
    QStringList fields = title.split(QLatin1Char('_'));
    // The first field is the film's own title, whatever it looks like.
    for (int i = 1; i < fields.size(); ++i) {
        const QRegularExpressionMatch match = languageField.match(fields[i]);
        if (!match.hasMatch())
            continue;
        QString field = match.captured(1) + QLatin1Char('-') + code + match.captured(2);
        // A field whose third part already is "-CCAP" keeps it and gets no second one.
        if (captions && !field.endsWith(QLatin1String("-CCAP")))
            field += QStringLiteral("-CCAP");
        fields[i] = field;
        return fields.join(QLatin1Char('_'));
    }
    const QString added =
        QStringLiteral("(%1 %2)").arg(code, captions ? QStringLiteral("captions") : QStringLiteral("subtitles"));
    // With no language field, a note such as "(FR subtitles)" is appended, or it stands alone when
    // the title is empty.
    return title.isEmpty() ? added : title + QLatin1Char(' ') + added;
}

PlaylistNames playlistNames(const Plan& plan, const QString& languageCode, const QString& chosenTitle)
{
    const auto named = [&](const QString& name) {
        const Element* element = firstChild(plan.playlist.root, name);
        if (!element)
            return QString();
        // A chosen title replaces both the title and the annotation. A missing element gives "",
        // and its name is then never written.
        return chosenTitle.isEmpty() ? subtitledTitle(element->text, plan.s_or_cc, languageCode) : chosenTitle;
    };
    return {named(QStringLiteral("ContentTitleText")), named(QStringLiteral("AnnotationText"))};
}

Element subtitlePlaylist(const Plan& plan, const QString& playlistId, const QVector<ReelTrack>& tracks,
                         const QString& language, const PlaylistNames& names)
{
    // A copy of the root, so the Plan's parsed playlist stays as it was.
    Element root = plan.playlist.root;
    for (Element& child : root.children) {
        if (child.name == QLatin1String("Id")) {
            child.text = playlistId;
        } else if (child.name == QLatin1String("ContentTitleText")) {
            child.text = names.title;
        } else if (child.name == QLatin1String("AnnotationText")) {
            child.text = names.annotation;
        } else if (child.name == QLatin1String("ContentVersion")) {
            // A ContentVersion gets a fresh Id of its own.
            if (Element* id = firstChild(child, QStringLiteral("Id")))
                id->text = urn(newUuid());
        }
    }
    const QVector<Element*> reels = reelsOf(root);
    // The i-th track belongs to the i-th reel, so the three counts must match. Three reels with
    // two tracks fail here before anything is built.
    if (reels.size() != tracks.size() || reels.size() != plan.reels.size())
        fail(QStringLiteral("%1 tracks were made for the %2 reels of \"%3\"")
                 .arg(tracks.size())
                 .arg(reels.size())
                 .arg(plan.playlist.fileName));
    for (int i = 0; i < reels.size(); ++i) {
        // Every reel changes, so every reel is a new one.
        firstChild(*reels[i], QStringLiteral("Id"))->text = urn(newUuid());
        Element& assetList = *firstChild(*reels[i], QStringLiteral("AssetList"));
        Element added = plan.standard == Standard::smpte ? smpteTrack(plan.s_or_cc, plan.reels[i], tracks[i], language)
                                                         : track(plan.s_or_cc, plan.reels[i], tracks[i], language);
        // A closed caption track belongs to another namespace, which comes last in a reel's
        // assets, so it is appended. A subtitle track is placed among the main assets.
        if (plan.s_or_cc == TrackKind::closedCaptions)
            assetList.children.push_back(std::move(added));
        else
            insertSubtitleTrack(assetList, std::move(added), urisOf(plan.standard).cpl);
    }
    // This runs after the tracks are added, and the signature is dropped last, because every
    // change before it invalidates a signature.
    renewCompositionMetadata(root, plan.s_or_cc, language);
    dropSignature(root);
    return root;
}

NewTracks newTracks(const Addition& addition)
{
    // The fields, in order, are assets, tracks, the language and the playlist title chosen for the
    // addition.
    NewTracks added{{}, {}, addition.language, addition.playlistTitle};
    for (const subtitle::Subtitle& reel : addition.reels) {
        const QString subtitlePath = reel.id + QLatin1Char('/') + subtitleFileName;
        added.assets.append({urn(reel.id), subtitlePath, reel.document, subtitlePath,
                             QStringLiteral("text/xml;asdcpKind=Subtitle"), QString()});
        // The track references the subtitle document by the same Id as its asset, with the hash of
        // exactly the bytes that will be written.
        added.tracks.append({urn(reel.id), digest(reel.document)});
        // A font is added only when the reel names one. It gets a fresh Id and sits in the same
        // folder as its subtitle document.
        if (!reel.fontName.isEmpty())
            added.assets.append({urn(newUuid()), reel.id + QLatin1Char('/') + reel.fontName, reel.font, reel.fontName,
                                 QStringLiteral("application/ttf"), reel.fontName});
    }
    return added;
}

SubtitleFiles subtitleFiles(const Plan& plan, const NewTracks& added, const QString& playlistUuid,
                            const QString& playlistFileName)
{
    // The playlist is appended after the tracks' assets, so the packing list and asset map list it
    // last.
    SubtitleFiles files{added.assets, {}};
    const QString& language = added.language;
    files.names = playlistNames(plan, language, added.playlistTitle);
    // These serialized bytes are what packingListEntry hashes and what is written, so the playlist
    // must not be serialized again afterwards.
    const QByteArray playlistBytes =
        xml::prettify(subtitlePlaylist(plan, urn(playlistUuid), added.tracks, language, files.names),
                          namespacesWithDefault(urisOf(plan.standard).cpl));
    files.assets.append({urn(playlistUuid), playlistFileName, playlistBytes, files.names.title,
                         plan.standard == Standard::smpte ? QStringLiteral("text/xml")
                                                          : QStringLiteral("text/xml;asdcpKind=CPL"),
                         playlistFileName});
    return files;
}

Element packingList(const Plan& plan, const QVector<Asset>& assets, const QString& playlistTitle)
{
    Element root = plan.packingList.root;
    // The existing playlists' titles plus the new one give the annotation. "F_FTR_EN-XX_51" and
    // "F_FTR_EN-FR_51" give "F_FTR", and titles sharing no whole field remove the annotation.
    setAnnotation(root, commonTitle(plan.playlistTitles + QStringList{playlistTitle}));
    Element& assetList = *firstChild(root, QStringLiteral("AssetList"));
    // Replaced assets are dropped before the new ones are added, so a new asset never matches
    // `removedIds`.
    dropRemoved(assetList, plan.removedIds);
    for (const Asset& asset : assets)
        assetList.children.push_back(packingListEntry(asset));
    dropSignature(root);
    return root;
}

Element assetMap(const Plan& plan, const QVector<Asset>& assets, qint64 packingListSize)
{
    // The packing list is rewritten under its old file name and Id, so only its Length changes.
    // The entry is found by exact Id text, without bareId.
    const QString packingListId = firstChild(plan.packingList.root, QStringLiteral("Id"))->text;
    Element root = plan.assetMap.root;
    Element& assetList = *firstChild(root, QStringLiteral("AssetList"));
    for (Element& entry : assetList.children) {
        const Element* id = firstChild(entry, QStringLiteral("Id"));
        if (!id || id->text != packingListId)
            continue;
        for (Element& chunkList : entry.children) {
            if (chunkList.name != QLatin1String("ChunkList"))
                continue;
            for (Element& chunk : chunkList.children)
                for (Element& field : chunk.children)
                    if (field.name == QLatin1String("Length"))
                        field.text = QString::number(packingListSize);
        }
    }
    // Only the packing list's entry is updated in place; the replaced assets are then removed and
    // the new files appended.
    dropRemoved(assetList, plan.removedIds);
    for (const Asset& asset : assets)
        assetList.children.push_back(assetMapEntry(asset));
    return root;
}

Element versionPackingList(const Plan& plan, const VersionHeader& header, const QVector<Asset>& assets)
{
    const Element& original = plan.packingList.root;
    // Lists only the given assets, with none of the original packing list's entries.
    Element assetList = make(QStringLiteral("AssetList"));
    for (const Asset& asset : assets)
        assetList.children.push_back(packingListEntry(asset));
    Element root = make(QStringLiteral("PackingList"));
    root.ns = urisOf(plan.standard).pkl;
    // Issuer and Creator are copied from the original, or left empty when it has none.
    root.children = {make(QStringLiteral("Id"), header.id), make(QStringLiteral("AnnotationText"), header.annotation),
                     make(QStringLiteral("IssueDate"), header.issueDate),
                     make(QStringLiteral("Issuer"), textOf(original, QStringLiteral("Issuer"))),
                     make(QStringLiteral("Creator"), textOf(original, QStringLiteral("Creator")))};
    root.children.push_back(std::move(assetList));
    return root;
}

Element versionAssetMap(const Plan& plan, const VersionHeader& header, const Asset& packingList,
                        const QVector<Asset>& assets)
{
    const Element& original = plan.assetMap.root;
    Element assetList = make(QStringLiteral("AssetList"));
    Element packingListEntry = assetMapEntry(packingList);
    // Goes after Id, at index 1, since assetMapEntry's children are Id and then ChunkList.
    packingListEntry.children.insert(packingListEntry.children.begin() + 1,
                                     make(QStringLiteral("PackingList"), QStringLiteral("true")));
    assetList.children.push_back(std::move(packingListEntry));
    for (const Asset& asset : assets)
        assetList.children.push_back(assetMapEntry(asset));
    Element root = make(QStringLiteral("AssetMap"));
    root.ns = urisOf(plan.standard).am;
    Element creator = make(QStringLiteral("Creator"), textOf(original, QStringLiteral("Creator")));
    root.children = {make(QStringLiteral("Id"), header.id), make(QStringLiteral("AnnotationText"), header.annotation),
                     make(QStringLiteral("VolumeCount"), QStringLiteral("1")),
                     make(QStringLiteral("IssueDate"), header.issueDate),
                     make(QStringLiteral("Issuer"), textOf(original, QStringLiteral("Issuer")))};
    // An SMPTE asset map names its creator before the volume count, an Interop one after the issuer.
    if (plan.standard == Standard::smpte)
        root.children.insert(root.children.begin() + 2, std::move(creator));
    else
        root.children.push_back(std::move(creator));
    root.children.push_back(std::move(assetList));
    return root;
}

Element volumeIndex(Standard standard)
{
    Element root = make(QStringLiteral("VolumeIndex"));
    root.ns = urisOf(standard).am;
    // One volume, Index 1, matching the VolumeIndex 1 that every chunk carries.
    root.children = {make(QStringLiteral("Index"), QStringLiteral("1"))};
    return root;
}

}  // namespace dcp
