#pragma once

#include "report.h"
#include "subtitles.h"
#include "xmlTree.h"

#include <QByteArray>
#include <QString>

// The check of an Interop package before a subtitle is added to it: which
// files are its playlist, packing list and asset map, and whether they can
// take the subtitle.
namespace dcpmod {

using subtitles::TrackKind;

// Namespace URIs of the Interop package documents.
inline const QString cplUri = QStringLiteral("http://www.digicine.com/PROTO-ASDCP-CPL-20040511#");
inline const QString ccUri = QStringLiteral("http://www.digicine.com/PROTO-ASDCP-CC-CPL-20070926#");
inline const QString pklUri = QStringLiteral("http://www.digicine.com/PROTO-ASDCP-PKL-20040311#");
inline const QString amUri = QStringLiteral("http://www.digicine.com/PROTO-ASDCP-AM-20040311#");
inline const QString xsiUri = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// One package document as found: its name in the package folder, its bytes
// and their tree.
struct Document {
    QString fileName;
    QByteArray bytes;
    xmlTree::Element root;
};

// The first reel's timing as the new track takes it over, texts as written.
struct Timing {
    QString editRate;           // "numerator denominator", such as "24 1"
    QString intrinsicDuration;  // frames
    QString duration;           // frames
};

// A package that passed every check, with what the update needs from it.
struct Plan {
    TrackKind s_or_cc = TrackKind::subtitles;
    QString dcpDir;  // the package folder as entered
    Document playlist;
    Document packingList;
    Document assetMap;
    Timing timing;
};

// The element name of a track of this kind in a reel's asset list.
QString trackName(TrackKind kind);

// The first reel of a playlist, or nullptr; for a const and a changeable tree alike.
template <typename E>
E* firstReel(E& playlist)
{
    E* reelList = xmlTree::firstChild(playlist, QStringLiteral("ReelList"));
    return reelList ? xmlTree::firstChild(*reelList, QStringLiteral("Reel")) : nullptr;
}

// Which package document a file name in the package folder stands for:
// "playlist", "packing list", "asset map", or "" for none. Playlists and
// packing lists are .xml files (media files may carry "CPL" in their names);
// backups (".bak") are none.
QString documentKind(const QString& fileName);

// Whether a file name in the package folder is a subtitle playlist that an
// earlier run added ("cpl_sub" in any case).
bool isEarlierRun(const QString& fileName);

// The package folder's path as entered, without repeated separators, "."
// components or a trailing separator ("pkg//a/./" -> "pkg/a").
QString packagePath(const QString& dcpDir);

// The first reel's track timing: the MainPicture's (else the first asset's)
// EditRate, IntrinsicDuration and Duration (IntrinsicDuration minus EntryPoint
// when Duration is absent). Throws naming `fileName` when the reel has no
// asset list or these are missing or not numbers.
Timing timingOf(const xmlTree::Element& firstReel, const QString& fileName);

// How many cues end after the reel of this timing (as timingOf returns it) has ended.
int cuesPastReel(const Timing& timing, const subtitles::SubtitleTable& subtitles_Dict);

// Checks the package folder completely before anything is written: it exists
// and is not the output folder, it holds no earlier subtitle playlist ("Sub
// exists already"), exactly one playlist, packing list and asset map that
// pass checkDocuments; the package folder, packing list and asset map are
// writable. Warns about cues that end after the first reel.
Plan inspect(TrackKind kind, const QString& dcpDir, const QString& outputDir,
             const subtitles::SubtitleTable& subtitles_Dict, report::Reporter& reporter);

// The checks of `inspect` that concern the documents themselves, on their
// bytes in memory: each parses (into its `root`) as the Interop document of
// its kind, the playlist has a first reel with a timing and without a track of
// the kind added, the packing list has an Id and an asset list, and the asset
// map has an asset list that locates the packing list. Failures name the
// document's file in `dcpDir`.
Plan checkDocuments(TrackKind kind, const QString& dcpDir, Document playlist, Document packingList, Document assetMap);

}  // namespace dcpmod
