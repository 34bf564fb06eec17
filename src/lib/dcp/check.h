#pragma once

#include "core/report.h"
#include "core/cueTable.h"
#include "xml/tree.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The check of an Interop or SMPTE package before a subtitle is added to it:
// which files are its playlist, packing list and asset map, and whether they
// can take the subtitle.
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

// The digital cinema standard of a package.
enum class Standard { interop, smpte };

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

// A reel's timing as its new track takes it over, texts as written.
struct Timing {
    QString editRate;           // "numerator denominator", such as "24 1"
    QString intrinsicDuration;  // frames
    QString duration;           // frames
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

// Which package document a file name in the package folder stands for:
// "playlist", "packing list", "asset map", or "" for none. Playlists and
// packing lists are .xml files (media files may carry "CPL" in their names);
// backups (".bak") are none.
QString documentKind(const QString& fileName);

// Whether a file name in the package folder is a subtitle playlist that an
// earlier run added (CPL_SUB_<uuid>.xml in any case).
bool isEarlierRun(const QString& fileName);

// The track timing of reel `number` (from 1): its MainPicture's (else its
// first asset's) EditRate, IntrinsicDuration and Duration (IntrinsicDuration
// minus EntryPoint when Duration is absent). Throws naming `fileName` when the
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

// Checks the package folder completely before anything is written: it exists
// and is not the output folder, it holds one asset map whose namespace tells
// the package's standard, which must be the chosen one, the chosen original
// composition's playlist (or only one; see subtitled.h for what is original)
// and the packing list that lists it; all pass checkDocuments. An update is
// refused ("Sub exists already") when a subtitled playlist of an earlier run
// of that original, language and kind is there, unless the job replaces it:
// the plan then names it and what leaves with it. For an update of the package itself, the package folder,
// packing list and asset map are writable and the latter two do not link out
// of it; for a version file, which only reads the package, the output folder
// does not lie inside it either. The plan's playlistTitles are those of all
// the package's playlists that the packing list lists.
Plan inspect(TrackKind kind, const QString& dcpDir, const QString& outputDir, core::Reporter& reporter,
             const Choice& choice = {}, Target target = Target::package);

// The checks of `inspect` that concern the documents themselves, on their
// bytes in memory: each parses (into its `root`) as the document of its kind
// of the standard the asset map's namespace tells (Interop when it is none);
// the playlist has a title and reels, each with an Id and a timing, all at
// one edit rate, none with a track of the kind added, and none encrypted
// unless the subtitle goes into a version file; the packing list has an Id
// and an asset list, and the asset map has an asset list that locates the
// packing list. Failures name the document's file in `dcpDir`. The plan's
// playlistTitles hold the playlist's title when the packing list lists it.
Plan checkDocuments(TrackKind kind, const QString& dcpDir, Document playlist, Document packingList, Document assetMap,
                    Target target = Target::package);

}  // namespace dcp
