#pragma once

#include "dcp/package.h"
#include "xml/tree.h"

#include <QString>
#include <QStringList>

// What names a subtitled composition beyond its tracks: the composition
// metadata of an SMPTE playlist, and the title of a packing list that lists
// several playlists.
namespace dcp {

// The namespace of an SMPTE playlist's composition metadata (ST 429-16).
inline const QString metadataUri = QStringLiteral("http://www.smpte-ra.org/schemas/429-16/2014/CPL-Metadata");

// Makes the playlist's composition metadata (each CompositionMetadataAsset,
// in whichever reel) that of the subtitled composition: a new Id (one new Id
// for each old one, so that an asset that several reels carry stays one),
// and for subtitles `languageCode` first in its MainSubtitleLanguageList,
// which is made where there is none: the naming convention lists the
// composition's subtitle languages there, the primary one first. Closed
// captions, which it names by their tracks alone, leave the list as it is.
void renewCompositionMetadata(xml::Element& playlist, TrackKind kind, const QString& languageCode);

// The title of a packing list that lists playlists of these titles: the
// longest beginning they share, cut back to the end of a field, that is to
// its last "_" or space, unless every title ends there or goes on with one;
// "" when they share no whole field. One title is its own.
// ("F_FTR_EN-XX_51", "F_FTR_EN-FR_51" -> "F_FTR"; "Film", "Film (FR subtitles)" -> "Film".)
QString commonTitle(const QStringList& titles);

// Sets the AnnotationText of a package document's root (added after its Id
// where it has none); "" removes it, since an empty one names nothing.
void setAnnotation(xml::Element& root, const QString& annotation);

}  // namespace dcp
