#pragma once

#include "core/report.h"
#include "dcp/package.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The check of an Interop or SMPTE package before a subtitle is added to it:
// which files are its playlist, packing list and asset map, and whether they
// can take the subtitle.
namespace dcp {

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
