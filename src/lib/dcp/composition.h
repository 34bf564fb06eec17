#pragma once

#include "dcp/package.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The part of the package check that finds the composition to add the
// subtitle to: the package's standard, and which playlist and packing list
// among several (an SMPTE package may hold several compositions).
namespace dcp {

// A subtitle of one standard cannot play in a composition of the other:
// fails naming both when they differ.
void refuseOtherStandard(Standard package, Standard subtitle, const QString& dcpDir, const QString& assetMapName);

// The playlists and packing lists of an SMPTE package, told apart by their
// root elements: a name such as "CPL_..._MultiPKL.xml" says both.
struct SmpteDocuments {
    QVector<Document> playlists;
    QVector<Document> packingLists;
};

// Reads and parses the files among `names` that look like playlists or
// packing lists; fails on one that is neither.
SmpteDocuments smpteDocuments(const QString& dcpDir, const QStringList& names);

// The playlist whose Id is `playlistId` ("urn:uuid:X" or "X", any case), or
// the only one when none is chosen; fails listing them otherwise.
Document chosenPlaylist(const QString& dcpDir, const QVector<Document>& playlists, const QString& playlistId);

// The one packing list among `packingLists` that lists the playlist.
Document packingListOf(const QString& dcpDir, const QVector<Document>& packingLists, const Document& playlist);

// An Interop package holds one composition, which a chosen Id must name.
void refuseOtherComposition(const Plan& plan, const QString& playlistId);

}  // namespace dcp
