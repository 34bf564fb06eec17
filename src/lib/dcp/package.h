#pragma once

#include "core/standard.h"
#include "core/time.h"
#include "xml/tree.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The package as read: its standard and namespaces, its documents, and each
// reel's timing, which the check, the cut by reels and the writers share.
namespace dcp {

using core::TrackKind;

// Namespace URIs of the Interop package documents.
inline const QString cplUri = QStringLiteral("http://www.digicine.com/PROTO-ASDCP-CPL-20040511#");
inline const QString ccUri = QStringLiteral("http://www.digicine.com/PROTO-ASDCP-CC-CPL-20070926#");
inline const QString pklUri = QStringLiteral("http://www.digicine.com/PROTO-ASDCP-PKL-20040311#");
inline const QString amUri = QStringLiteral("http://www.digicine.com/PROTO-ASDCP-AM-20040311#");
inline const QString xsiUri = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// Namespace URIs of the SMPTE package documents (ST 429-7 playlist, 429-8
// packing list, 429-9 asset map and volume index), and of the playlist
// extension that holds closed caption tracks (ST 429-12).
inline const QString smpteCplUri = QStringLiteral("http://www.smpte-ra.org/schemas/429-7/2006/CPL");
inline const QString smptePklUri = QStringLiteral("http://www.smpte-ra.org/schemas/429-8/2007/PKL");
inline const QString smpteAmUri = QStringLiteral("http://www.smpte-ra.org/schemas/429-9/2007/AM");
inline const QString smpteTtUri = QStringLiteral("http://www.smpte-ra.org/schemas/429-12/2008/TT");

using core::Standard;

// The namespaces of one standard's package documents.
struct Uris {
    QString name;  // "Interop" or "SMPTE", as messages name the standard
    QString cpl;
    QString pkl;
    QString am;
    QString closedCaption;  // of the closed caption track element
};

const Uris& urisOf(Standard standard);

// One package document as found: its name in the package folder, its bytes
// and their tree.
struct Document {
    QString fileName;
    QByteArray bytes;
    xml::Element root;
};

// A reel's timing as read from its playlist, which its new track takes over.
struct Timing {
    core::EditRate editRate;
    qint64 intrinsicDuration = 0;  // frames
    qint64 duration = 0;           // frames played, from the entry point on
};

// A package that passed every check, with what the update needs from it.
struct Plan {
    TrackKind s_or_cc = TrackKind::subtitles;
    Standard standard = Standard::interop;  // told by the asset map's namespace
    QString dcpDir;  // the package folder as entered
    Document playlist;
    Document packingList;
    Document assetMap;
    QVector<Timing> reels;  // every reel's, in playlist order; all at one edit rate
    // The ContentTitleText of each of the package's playlists that the packing list lists.
    QStringList playlistTitles;
    // With a replacing job, the subtitled playlist of an earlier run that leaves the
    // package in the update ("" for none), and its entries and files that leave with it.
    QString replacedPlaylist;
    QStringList removedIds;    // bare asset Ids, its own included
    QStringList removedPaths;  // files, and folders they empty, in the package
};

// Where the subtitle goes: into the package itself, or into a version file
// beside it that leaves the package as it is and is only read from.
enum class Target { package, versionFile };

// The element name of a track of this kind in a reel's asset list.
QString trackName(TrackKind kind, Standard standard = Standard::interop);

// The kind of track that an element of a reel's asset list is, by its name
// in either standard; none for a picture, a sound or another asset.
std::optional<TrackKind> trackKind(const xml::Element& asset);

// The reels of a playlist in order; for a const and a changeable tree alike.
template <typename E>
QVector<E*> reelsOf(E& playlist)
{
    QVector<E*> reels;
    if (E* reelList = xml::firstChild(playlist, QStringLiteral("ReelList")))
        for (auto& child : reelList->children)
            if (child.name == QLatin1String("Reel"))
                reels.append(&child);
    return reels;
}

// A new random identifier in canonical lower-case form, and its urn form, as
// the package documents write ids.
QString newUuid();
QString urn(const QString& uuid);

// The kinds of package document, as messages name them.
inline const QString playlistKind = QStringLiteral("playlist");
inline const QString packingListKind = QStringLiteral("packing list");
inline const QString assetMapKind = QStringLiteral("asset map");

// Which package document a file name in the package folder stands for:
// "playlist", "packing list", "asset map", or "" for none. Playlists and
// packing lists are .xml files (media files may carry "CPL" in their names);
// backups (".bak") are none.
QString documentKind(const QString& fileName);

// The names among a package folder's `names` of the documents of `kind`.
QStringList documentNames(const QStringList& names, const QString& kind);

// An entry named like a package document of `kind` ("playlist", "packing
// list", "asset map") that is no regular file (a folder, a link to nothing, a
// device or pipe) is named rather than passed over: fails naming the first.
void refuseNonFile(const QString& dcpDir, const QString& kind);

// The one file of `kind` among the package folder's `names` (`nameTest` says
// what such a name looks like); fails naming what was found otherwise.
QString documentName(const QString& dcpDir, const QStringList& names, const QString& kind, const QString& nameTest);

// A document of the package folder, read but not yet parsed.
Document readDocument(const QString& dcpDir, const QString& name);

// Whether a file name in the package folder is a subtitle playlist that an
// earlier run added (CPL_SUB_<uuid>.xml in any case).
bool isEarlierRun(const QString& fileName);

// The track timing of reel `number` (from 1): its MainPicture's (else its
// first asset's) EditRate, IntrinsicDuration and Duration (IntrinsicDuration
// minus EntryPoint when Duration is absent), as numbers. Throws naming `fileName` when the
// reel has no asset list or these are missing or not numbers.
Timing timingOf(const xml::Element& reel, int number, const QString& fileName);

// What a job asks of the package besides the kind of track.
struct Choice {
    Standard standard = Standard::interop;  // of the subtitle, which the package's must match
    QString playlistId;                     // the original composition to subtitle, "" for the only one
    QString language;                       // the tag of the new track, such as "fr"
    bool replace = false;                   // an earlier subtitle of this original, language and kind leaves
};

// The first asset of a playlist's reels that is encrypted (has a KeyId), as
// "the MainPicture of reel 3"; "" when none is.
QString encryptedAsset(const xml::Element& playlist);

}  // namespace dcp
