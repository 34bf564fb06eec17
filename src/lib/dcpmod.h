#pragma once

#include "xmlTree.h"
#include "xmlWrite.h"

#include <QByteArray>
#include <QString>

// Adds a written subtitle folder to an existing Interop package: the subtitle
// and font copies, a subtitle playlist (the package's playlist plus a track on
// its first reel), and the packing list and asset map that list them.
namespace dcpmod {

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
    QString s_or_cc;  // "sub" or "cc"
    QString dcpDir;   // the package folder as entered
    Document playlist;
    Document packingList;
    Document assetMap;
    Timing timing;
};

// The asset hash of a file as packing lists carry it: Base64 of its SHA-1
// digest, 28 characters.
QString hash(const QString& filePath);

// The same asset hash, of bytes in memory.
QString digest(const QByteArray& bytes);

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

// The code of the language a job names, as a code ("fr", "de-CH") or by its
// English name ("French" -> "fr"); "en" when empty or not recognised.
QString languageCode(const QString& language);

// The first reel's track timing: the MainPicture's (else the first asset's)
// EditRate, IntrinsicDuration and Duration (IntrinsicDuration minus EntryPoint
// when Duration is absent). Throws naming `fileName` when the reel has no
// asset list or these are missing or not numbers.
Timing timingOf(const xmlTree::Element& firstReel, const QString& fileName);

// How many cues end after the reel of this timing (as timingOf returns it) has ended.
int cuesPastReel(const Timing& timing, const xmlWrite::SubtitleTable& subtitles_Dict);

// Checks the package completely before anything is written: the folder exists
// and is not the output folder, it holds no earlier subtitle playlist ("Sub
// exists already"), exactly one playlist, packing list and asset map that parse
// as Interop documents, and a first reel with a timing and without a track of
// the kind `s_or_cc` adds; the package folder, packing list and asset map are
// writable. Warns about cues that end after the first reel. A staging folder
// that a killed update left beside the package is removed first.
Plan check(const QString& s_or_cc, const QString& dcpDir, const QString& outputDir,
           const xmlWrite::SubtitleTable& subtitles_Dict);

// The checks of `check` that concern the documents themselves, on their bytes
// in memory: each parses (into its `root`) as the Interop document of its
// kind, the playlist has a first reel with a timing and without a track of the
// kind `s_or_cc` adds, the packing list has an Id and an asset list, and the
// asset map has an asset list that locates the packing list. Failures name the
// document's file in `dcpDir`.
Plan checkDocuments(const QString& s_or_cc, const QString& dcpDir, Document playlist, Document packingList,
                    Document assetMap);

// The subtitle playlist: the package's playlist with new Ids for itself
// (`playlistId`), its content version and first reel, the track added to the
// first reel, and no signature.
xmlTree::Element subtitlePlaylist(const Plan& plan, const QString& playlistId, const QString& subtitleAssetId,
                                  const QString& subtitleHash, const QString& language);

// A file that the update adds to the package, with its packing list entry.
struct Asset {
    QString id;                // "urn:uuid:..."
    QString path;              // inside the package folder
    QByteArray bytes;          // exactly what is written
    QString annotation;        // packing list AnnotationText
    QString type;              // packing list Type
    QString originalFileName;  // packing list OriginalFileName, "" for none
};

// The packing list with `assets` appended to its asset list and no signature.
xmlTree::Element packingList(const Plan& plan, const QVector<Asset>& assets);

// The asset map with `assets` appended to its asset list and the chunk length
// of the packing list's own entry (found by its Id) set to `packingListSize`.
xmlTree::Element assetMap(const Plan& plan, const QVector<Asset>& assets, qint64 packingListSize);

// Adds the subtitle folder `subtitleFolder` (subtitle.xml and the font copy
// named `font`, if any) to the checked package: backs up the packing list and
// asset map into `subtitleFolder`, then adds the subtitle and font copies and
// the subtitle playlist and replaces the packing list and asset map. Every
// document is built before the first write. On Linux the new state of the
// package is built in a hidden folder beside it (hard links to the files it
// keeps) and swapped with the package folder in one step, so a failure or a
// kill at any point leaves the package either as it was or completely updated.
// Where that cannot be done (file systems without hard links or the swap,
// other systems), a line says so and the files are written one by one; when a
// write fails, the package is put back as it was. A failure names the file.
void main(const Plan& plan, const QString& subtitleFolder, const QString& language, const QString& font);

}  // namespace dcpmod
