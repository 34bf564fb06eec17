#pragma once

#include "dcpcheck.h"
#include "dcpdocs.h"
#include "dcpreels.h"
#include "report.h"
#include "subtitles.h"
#include "xmlWrite.h"

#include <QString>
#include <QVector>

// Adds written subtitles to an existing package: for Interop one document per
// reel, each in a folder of its own with its font copy (for SMPTE one track
// file per reel: see dcpsmpte.h), a subtitle playlist (the package's playlist
// plus a track on every reel), and the packing list and asset map that list
// them.
namespace dcpmod {

// Checks the package completely before anything is written (see inspect),
// after removing what an interrupted earlier update left beside it.
Plan check(TrackKind kind, const QString& dcpDir, const QString& outputDir, report::Reporter& reporter,
           const Choice& choice = {});

// What a job adds to a package.
struct Addition {
    QVector<xmlWrite::Subtitle> reels;  // one subtitle per reel of the playlist, in reel order
    QString language;                   // the job's language, as typed
    QString playlistTitle;              // the subtitled composition's name; "" to make it from the package's
};

// Adds `addition` to the checked Interop package through addTracks: backs up the packing list and asset
// map into `subtitleFolder` (the job's output subtitle folder), then adds each
// reel's subtitle and font copy in a folder named by its id and the subtitle
// playlist, and replaces the packing list and asset map. Every document is
// built before the first write. The new state is swapped in one step where
// this system allows it; where it cannot be (file systems without hard links
// or the swap, other systems), a warning says so and the files are written
// one by one, and when a write fails the package is put back as it was. A
// failure names the file.
void main(const Plan& plan, const Addition& addition, const QString& subtitleFolder, report::Reporter& reporter);

// The files of new tracks in either standard, as an update adds them.
struct NewTracks {
    QVector<Asset> assets;      // every file added besides the playlist, in packing list order
    QVector<ReelTrack> tracks;  // one per reel of the playlist, in reel order
    QString language;           // the job's language, as typed
    QString playlistTitle;      // the subtitled composition's name; "" to make it from the package's
};

// The update that main describes, for files built in either standard: the
// subtitle playlist in the package's standard, the packing list and asset
// map, the backups, and the swap or the file-by-file update with rollback.
void addTracks(const Plan& plan, const NewTracks& added, const QString& subtitleFolder, report::Reporter& reporter);

}  // namespace dcpmod
