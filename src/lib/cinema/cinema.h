#pragma once

#include "core/cueTable.h"

#include <QString>
#include <QVector>

// Cinema subtitle documents as files: one document with the font beside it,
// and the reels of a film as one timeline.
namespace cinema {

// The Interop or SMPTE document in the file at `path` (see readDocument),
// with the font file that an Interop document loads when it lies where its
// LoadFont's URI says, beside the document; a warning when it does not.
core::Reading readFile(const QString& path);

// One reel's cues, and its length in ticks: 0 when it is not known, and
// taken as the end of its last cue.
struct Reel {
    core::Reading reading;
    qint64 length = 0;
    QString name;  // the file it came from, for messages
};

// The reels as one timeline: each reel's cues moved by the lengths of the
// reels before it, its warnings and font kept (the first reel's font that
// has one). A warning names each reel whose length is its last cue's end.
core::Reading joinReels(QVector<Reel> reels);

}  // namespace cinema
