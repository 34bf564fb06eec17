#pragma once

#include "dcp/package.h"

#include <QHash>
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

// The playlists and packing lists of a package, told apart by their root
// elements: a name such as "CPL_..._MultiPKL.xml" says both.
struct PackageDocuments {
    QVector<Document> playlists;
    QVector<Document> packingLists;
};

// Reads and parses the files among `names` that look like playlists or
// packing lists. An SMPTE package fails on one whose root is neither; in an
// Interop package its name says which it is, and the check of the chosen
// documents names what is wrong with it. Fails naming what looks like a
// playlist or packing list and is no file when there is none of the kind.
PackageDocuments packageDocuments(const QString& dcpDir, const QStringList& names, Standard standard);

// "urn:uuid:X" and "X" name the same composition, in any case.
QString bareId(const QString& id);

// The paths that an asset map's chunks give, by bare asset Id.
QHash<QString, QString> assetPaths(const xml::Element& assetMap);

// A playlist's Id, title and file name, as messages list compositions:
// "urn:uuid:... ("title") in CPL_x.xml".
QString compositionList(const QVector<Document>& playlists);

// The playlist whose Id is `playlistId` ("urn:uuid:X" or "X", any case), or
// the only one when none is chosen; fails listing them otherwise.
Document chosenPlaylist(const QString& dcpDir, const QVector<Document>& playlists, const QString& playlistId);

// The one packing list among `packingLists` that lists the playlist; the
// only one of an Interop package whatever it lists.
Document packingListOf(const QString& dcpDir, const QVector<Document>& packingLists, const Document& playlist,
                       Standard standard);

}  // namespace dcp
