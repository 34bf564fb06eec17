#pragma once

#include "core/cueTable.h"

#include <QString>
#include <QStringList>

// The cinema subtitle inputs of a job: Interop and SMPTE documents and SMPTE
// track files, one or one a reel, or those of a package's composition.
namespace handler {

// The cues of the files, each a reel of the film in order, as one timeline
// (see cinema::joinReels): a track file's reel is as long as the file says,
// a document's ends with its last cue. The font is the one the first reel
// loads: the file beside an Interop document, or the one in a track file.
core::Reading readCinema(const QStringList& files);

// The subtitles of one composition of the package in `dcpDir` as one
// timeline (see dcp::subtitleSource for which composition and track): each
// reel as long as its playlist plays it, its cues moved back by its track's
// entry point and cut to the reel, a reel without the track an empty stretch.
// Interop documents come with the fonts beside them; SMPTE track files are
// read with their fonts. Only reads.
core::Reading readPackageSubtitles(const QString& dcpDir, const QString& playlistId);

}  // namespace handler
