#pragma once

#include "dcp/package.h"
#include "dcp/documents.h"
#include "subtitle/smpteSubtitle.h"
#include "core/cueTable.h"
#include "subtitle/xmlWrite.h"

#include <QString>
#include <QVector>

// What adding a subtitle to an SMPTE package needs beyond what Interop does:
// one timed text track file per reel, each holding its reel's document (times
// from the reel's start, the reel's edit rate, the reel's duration) with the
// font inside, and the track files as the package lists them.
namespace dcp {

// The track files of the checked SMPTE package's reels, in reel order: reel
// i gets `cues[i]` (times from its start, as cuesByReel cuts them) at its
// edit rate, and runs exactly the reel's Duration. Throws naming the reel
// when it is too short or its edit rate too large for a track file.
QVector<subtitle::TrackFile> smpteTracks(const Plan& plan, const subtitle::Style& style,
                                            const QVector<core::SubtitleTable>& cues,
                                            const QString& languageCode, const QByteArray& font);

// Writes the subtitle folder of the track files into `outputDir` and returns
// its path: for one reel the folder of its track file (subtitle.xml and
// subtitle.mxf), as without a package; for several a folder named by a new
// identifier that holds each reel's folder. A failed write removes it again.
QString writeSmpteFolder(const QString& outputDir, const QVector<subtitle::TrackFile>& tracks);

// The name of a reel's track file in the package folder: "SUB_<asset id>.mxf".
QString smpteTrackFileName(const subtitle::TrackFile& track);

// The track files as new tracks of an SMPTE package (for dcp::main or a
// version file): each as smpteTrackFileName at the top of the package,
// listed as "application/mxf", with a subtitle (or closed caption) track on
// its reel in the new playlist.
NewTracks newTracks(const QVector<subtitle::TrackFile>& tracks, const QString& language,
                    const QString& playlistTitle);

}  // namespace dcp
