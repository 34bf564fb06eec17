#pragma once

#include "core/cueTable.h"
#include "subtitle/style.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The SMPTE subtitle document (SubtitleReel, ST 428-7:2010).
namespace subtitle {

// The SMPTE subtitle document's namespace (ST 428-7:2010), and the ID its
// LoadFont and run Font give the loaded font.
inline const QString smpteNamespace = QStringLiteral("http://www.smpte-ra.org/schemas/428-7/2010/DCST");
inline const QString smpteFontId = QStringLiteral("theFontId");

// What an SMPTE document says of itself besides its cues.
struct SmpteReel {
    QString id;          // the document's Id, a UUID (the track file's ResourceID)
    int number = 1;      // ReelNumber
    QString language;    // a language code
    core::EditRate editRate;  // also the TimeCodeRate
    QDateTime issueDate;
    QString fontId;      // the UUID under which the track file carries the font, "" for none
};

// The text of the SMPTE subtitle document (SubtitleReel, ST 428-7:2010) of
// these cues: the same cues, styles and places as subtitleText, in SMPTE's
// names, inside a SubtitleList, with times and fades as frame time codes.
QByteArray smpte(const Style& style, const core::SubtitleTable& subtitles_Dict, const SmpteReel& reel);

}  // namespace subtitle
