#pragma once

#include "dcpcheck.h"
#include "xmlPrint.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Builds the documents that add a subtitle to a checked Interop package: the
// subtitle playlist, and the packing list and asset map that list the new files.
namespace dcpmod {

// A new random identifier in canonical lower-case form, and its urn form.
QString newUuid();
QString urn(const QString& uuid);

// How the package documents are printed: `defaultUri` unprefixed, the closed
// caption and schema instance namespaces with their usual prefixes.
xmlTree::Namespaces namespacesWithDefault(const QString& defaultUri);

// Whether a document carries a signature (which a changed document loses).
bool isSigned(const xmlTree::Element& root);

// The asset hash of a file as packing lists carry it: Base64 of its SHA-1
// digest, 28 characters.
QString hash(const QString& filePath);

// The same asset hash, of bytes in memory.
QString digest(const QByteArray& bytes);

// The code of the language a job names, as a code ("fr", "de-CH") or by its
// English name ("French" -> "fr"); "en" when empty or not recognised.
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
// (`tracks` in reel order), the new names, and no signature.
xmlTree::Element subtitlePlaylist(const Plan& plan, const QString& playlistId, const QVector<ReelTrack>& tracks,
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

// The packing list with `assets` appended to its asset list and no signature.
xmlTree::Element packingList(const Plan& plan, const QVector<Asset>& assets);

// The asset map with `assets` appended to its asset list and the chunk length
// of the packing list's own entry (found by its Id) set to `packingListSize`.
xmlTree::Element assetMap(const Plan& plan, const QVector<Asset>& assets, qint64 packingListSize);

}  // namespace dcpmod
