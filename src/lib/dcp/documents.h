#pragma once

#include "dcp/package.h"
#include "xml/printer.h"
#include "subtitle/xmlWrite.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Builds the documents that add a subtitle to a checked package: the
// subtitle playlist, and the packing list and asset map that list the new
// files; or, for a version file, its own packing list, asset map and volume
// index, which list its files alone.
namespace dcp {

// How the package documents are printed: `defaultUri` unprefixed, the closed
// caption and schema instance namespaces with their usual prefixes.
xml::Namespaces namespacesWithDefault(const QString& defaultUri);

// Whether a document carries a signature (which a changed document loses).
bool isSigned(const xml::Element& root);

// The asset hash of a file as packing lists carry it: Base64 of its SHA-1
// digest, 28 characters.
QString hash(const QString& filePath);

// The same asset hash, of bytes in memory.
QString digest(const QByteArray& bytes);

// The tag of the language a job names, as core::resolveLanguage recognises it
// ("fre" -> "fr", "Français" -> "fr", "de-ch" -> "de-CH"); "en" when empty or
// not recognised (jobs refuse such a language before their tracks are made).
QString languageCode(const QString& language);

// The name of the subtitled composition made from the package's title: a
// title that follows the Digital Cinema Naming Convention (fields separated
// by "_", after the first one a language field such as "EN-XX" or "EN-XX-OCAP")
// gets `languageCode`'s primary code, upper-case, in its subtitle slot, and
// "-CCAP" at the end of that field for closed captions ("EN-XX" -> "EN-FR",
// "EN-FR-CCAP"); any other title gets " (FR subtitles)" or " (FR captions)".
QString subtitledTitle(const QString& title, TrackKind kind, const QString& languageCode);

// The subtitled composition's ContentTitleText and AnnotationText.
struct PlaylistNames {
    QString title;
    QString annotation;  // "" when the package's playlist has none
};

// The names of the subtitle playlist: `chosenTitle` for both when it is not
// empty, otherwise each made from the package's own by subtitledTitle.
PlaylistNames playlistNames(const Plan& plan, const QString& languageCode, const QString& chosenTitle);

// A reel's new track: the id of its subtitle asset and the hash of its document.
struct ReelTrack {
    QString assetId;
    QString hash;
};

// The subtitle playlist: the package's playlist with new Ids for itself
// (`playlistId`), its content version and every reel, a track on every reel
// (`tracks` in reel order), the new names, its composition metadata renewed
// (see renewCompositionMetadata), and no signature.
xml::Element subtitlePlaylist(const Plan& plan, const QString& playlistId, const QVector<ReelTrack>& tracks,
                                  const QString& language, const PlaylistNames& names);

// A file that the update adds to the package, with its packing list entry.
struct Asset {
    QString id;                // "urn:uuid:..."
    QString path;              // inside the package folder
    QByteArray bytes;          // exactly what is written
    QString annotation;        // packing list AnnotationText
    QString type;              // packing list Type
    QString originalFileName;  // packing list OriginalFileName, "" for none
};

// What a job adds to an Interop package.
struct Addition {
    QVector<subtitle::Subtitle> reels;  // one subtitle per reel of the playlist, in reel order
    QString language;                   // the tag that labels the tracks, such as "fr" or "fr-CA"
    QString playlistTitle;              // the subtitled composition's name; "" to make it from the package's
};

// The files of new tracks in either standard, as an update or a version file
// adds them (for SMPTE track files see dcpsmpte.h).
struct NewTracks {
    QVector<Asset> assets;      // every file added besides the playlist, in packing list order
    QVector<ReelTrack> tracks;  // one per reel of the playlist, in reel order
    QString language;           // the tag that labels the tracks, such as "fr" or "fr-CA"
    QString playlistTitle;      // the subtitled composition's name; "" to make it from the package's
};

// The new tracks of an Interop addition: each reel's document and font copy
// in a folder named by its id.
NewTracks newTracks(const Addition& addition);

// The files that carry the subtitle, built in memory from the exact bytes
// that are written, in the order they are listed: the new tracks' files,
// then the subtitle playlist in the package's standard.
struct SubtitleFiles {
    QVector<Asset> assets;
    PlaylistNames names;  // of the subtitled composition
};

// The subtitle files of `added` for the checked package, the playlist named
// `playlistFileName` with the Id made from `playlistUuid`.
SubtitleFiles subtitleFiles(const Plan& plan, const NewTracks& added, const QString& playlistUuid,
                            const QString& playlistFileName);

// The packing list without the entries of the plan's removedIds, with
// `assets` appended to its asset list, no signature,
// and the title of the playlists it then lists (the package's and the new
// one, `playlistTitle`) as its AnnotationText (see commonTitle).
xml::Element packingList(const Plan& plan, const QVector<Asset>& assets, const QString& playlistTitle);

// The asset map without the entries of the plan's removedIds, with `assets`
// appended to its asset list and the chunk length
// of the packing list's own entry (found by its Id) set to `packingListSize`.
xml::Element assetMap(const Plan& plan, const QVector<Asset>& assets, qint64 packingListSize);

// How a version file's packing list or asset map names itself; Issuer and
// Creator are taken over from the package's document of the same kind.
struct VersionHeader {
    QString id;          // "urn:uuid:..."
    QString annotation;  // AnnotationText
    QString issueDate;   // IssueDate, such as "2024-03-01T10:00:00+00:00"
};

// A version file's packing list: `assets` alone, unsigned.
xml::Element versionPackingList(const Plan& plan, const VersionHeader& header, const QVector<Asset>& assets);

// A version file's asset map, one volume: its packing list `packingList`
// (marked as the packing list) and `assets`, nothing of the package's.
xml::Element versionAssetMap(const Plan& plan, const VersionHeader& header, const Asset& packingList,
                                 const QVector<Asset>& assets);

// The volume index of a package of one volume, in the standard's namespace.
xml::Element volumeIndex(Standard standard);

}  // namespace dcp
