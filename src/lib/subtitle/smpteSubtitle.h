#pragma once

#include "core/report.h"
#include "core/cueTable.h"
#include "subtitle/xmlWrite.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The SMPTE subtitle of a job: the ST 428-7 document and the ST 429-5 track
// file that carries it with its font, and the checks a delivery makes of them.
namespace subtitle {

// An SMPTE subtitle built in memory.
struct TrackFile {
    QString id;           // the asset id of the track file, which names the subtitle folder
    QByteArray document;  // subtitle.xml
    QByteArray mxf;       // subtitle.mxf: the document and the font
};

// The frame rate a job names: "24", "25", "30", "48", "24000/1001" and the
// like; "" for 24. Throws naming the text when it is none.
subtitle::EditRate frameRate(const QString& text);

// The first frame whose time code an SMPTE document cannot write at `rate`:
// the hours of its time codes are "[0-2][0-9]", so they run to 29:59:59 and
// the last frame of that second.
qint64 frameEnd(const subtitle::EditRate& rate);

// Why a later time is refused: "an SMPTE document holds times up to
// 29:59:59:23 at 24 fps".
QString timesHeld(const subtitle::EditRate& rate);

// What a common delivery profile refuses and this tool only warns about: a
// first cue before 4 s, cues shorter than 15 frames or closer than 2 frames to
// the one before, lines of more than 52 characters, and no language.
QStringList deliveryWarnings(const core::SubtitleTable& cues, const subtitle::EditRate& rate,
                             const QString& language);

// The document and track file, with the font (required) inside, of the cues
// of reel `number`, which lasts `duration` frames; a duration of 0 runs to the
// last cue's end (the whole input as one reel). Throws naming the reel and the
// cue when a cue reaches frameEnd.
TrackFile build(const subtitle::Style& style, const core::SubtitleTable& cues, const subtitle::EditRate& rate,
                const QString& languageCode, const QByteArray& font, int number = 1, qint64 duration = 0);

// Writes the subtitle folder (subtitle.xml and subtitle.mxf) into `outputDir`
// and returns its path; a failed write removes the folder again.
QString writeFolder(const QString& outputDir, const TrackFile& trackFile);

}  // namespace subtitle
