#pragma once

#include "core/cueTable.h"

#include <QString>
#include <QStringList>

// The cinema subtitle inputs of a job: Interop and SMPTE documents and SMPTE
// track files, one or one a reel.
namespace handler {

// The cues of the files, each a reel of the film in order, as one timeline
// (see cinema::joinReels): a track file's reel is as long as the file says,
// a document's ends with its last cue. The font is the one the first reel
// loads: the file beside an Interop document, or the one in a track file.
core::Reading readCinema(const QStringList& files);

}  // namespace handler
