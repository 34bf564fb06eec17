#pragma once

#include "dcp/package.h"

#include <QString>
#include <QVector>

// A package as the input of a job: where the subtitle (or closed caption)
// files of one of its compositions are, reel by reel. Only reads.
namespace dcp {

// One reel of the composition: its timing as the playlist gives it, and the
// path of its track's file, "" for a reel without such a track.
struct SourceReel {
    Timing timing;
    QString file;
    qint64 entryPoint = 0;  // frames of the track's own that the reel skips
};

struct Source {
    Standard standard = Standard::interop;  // told by the asset map's namespace
    TrackKind kind = TrackKind::subtitles;  // closed captions only when it has no subtitles
    QString playlist;                       // the chosen playlist's file name
    QVector<SourceReel> reels;              // in playlist order
};

// The subtitle tracks of the composition `playlistId` ("urn:uuid:X" or "X",
// any case) of the package in `dcpDir`, or of its only composition that has
// subtitles or closed captions when none is chosen: its main subtitles, or its
// closed captions when it has none. Fails naming the package or the file when
// there is no package, no such composition, several to choose from (listing
// them), a track is encrypted, or the asset map does not locate its file.
Source subtitleSource(const QString& dcpDir, const QString& playlistId);

}  // namespace dcp
