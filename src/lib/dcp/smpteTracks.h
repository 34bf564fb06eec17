#pragma once

#include "dcp/package.h"
#include "dcp/documents.h"
#include "core/cueTable.h"
#include "subtitle/xmlWrite.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

// What adding a subtitle to an SMPTE package needs beyond what Interop does:
// one timed text track file per reel, each holding its reel's document (times
// from the reel's start, the reel's edit rate, the reel's duration) with the
// font inside, and the track files as the package lists them.
namespace dcp {

// An SMPTE subtitle built in memory.
struct TrackFile {
    QString id;           // the asset id of the track file, which names the subtitle folder
    QByteArray document;  // subtitle.xml
    QByteArray mxf;       // subtitle.mxf: the document and the font
};

// The document and track file, with the font (required) inside, of the cues
// of reel `number`, which lasts `duration` frames; a duration of 0 runs to the
// last cue's end (the whole input as one reel). Throws naming the reel and the
// cue when a cue reaches core::smpteFrameEnd.
TrackFile buildTrackFile(const subtitle::Style& style, const core::SubtitleTable& cues, const core::EditRate& rate,
                         const QString& languageCode, const QByteArray& font, int number = 1, qint64 duration = 0);

// Writes the subtitle folder (subtitle.xml and subtitle.mxf) into `outputDir`
// and returns its path; a failed write removes the folder again.
QString writeTrackFolder(const QString& outputDir, const TrackFile& trackFile);

// The track files of the checked SMPTE package's reels, in reel order: reel
// i gets `cues[i]` (times from its start, as cuesByReel cuts them) at its
// edit rate, and runs exactly the reel's Duration. Throws naming the reel
// when it is too short or its edit rate too large for a track file.
QVector<TrackFile> smpteTracks(const Plan& plan, const subtitle::Style& style, const QVector<core::SubtitleTable>& cues,
                               const QString& languageCode, const QByteArray& font);

// Writes the subtitle folder of the track files into `outputDir` and returns
// its path: for one reel the folder of its track file (subtitle.xml and
// subtitle.mxf), as without a package; for several a folder named by a new
// identifier that holds each reel's folder. `beforeReel` is called before
// each reel's folder is written, with its number and the number of reels. A
// failed write, or `beforeReel` throwing, removes the folder again.
QString writeSmpteFolder(const QString& outputDir, const QVector<TrackFile>& tracks,
                         const std::function<void(int reel, int reels)>& beforeReel = {});

// The name of a reel's track file in the package folder: "SUB_<asset id>.mxf".
QString smpteTrackFileName(const TrackFile& track);

// The track files as new tracks of an SMPTE package (for dcp::main or a
// version file): each as smpteTrackFileName at the top of the package,
// listed as "application/mxf", with a subtitle (or closed caption) track on
// its reel in the new playlist.
NewTracks newTracks(const QVector<TrackFile>& tracks, const QString& language,
                    const QString& playlistTitle);

}  // namespace dcp
