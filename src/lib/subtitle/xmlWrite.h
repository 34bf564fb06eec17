#pragma once

#include "core/cueTable.h"
#include "core/timeText.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// Writes the subtitle documents, Interop (DCSubtitle) and SMPTE (SubtitleReel),
// and the subtitle folder.
namespace subtitle {

// How the document shows its cues, every value checked and as it is written.
struct Style {
    QString title;
    QString language;
    QString font;           // the font's file name, "" for none
    QString color;          // Interop colour value, eight hexadecimal digits
    QString size;           // a positive whole number
    QString position;       // vertical position of the lowest line, written verbatim
    QString upperPosition;  // of the upper line of a two-line cue
};

// A subtitle document built in memory, with its font.
struct Subtitle {
    QString id;          // the subtitle identifier, which names its folder
    QByteArray document; // the text of subtitle.xml
    QString fontName;    // "" for none
    QByteArray font;
};

// position + separation in the shortest decimal form that reads back the
// same, always with a fractional part and never with an exponent ("14.5",
// "15.0"). Throws naming the value that is not a number.
QString upperPosition(const QString& position, const QString& separation);

// Throws unless every line of a cue stands on the screen, from 0 to 100 % of
// its height: at the bottom the lower line at `position` and the upper at
// position + separation, naming the value that puts one off it and where.
// At the top the same distances count from the top edge, and in the centre
// two lines stand half a separation from the middle, so lines that stand on
// the screen at the bottom stand on it wherever markup sets them.
void checkOnScreen(const QString& position, const QString& separation);

// The text of the DCSubtitle document of these cues, by the printer's rules:
// the document of a whole film, or of the reel `reelNumber` (from 1) of a
// package, whose cue times count from the reel's start.
QByteArray subtitleText(const Style& style, const core::SubtitleTable& subtitles_Dict, const QString& subtitleId,
                        int reelNumber = 1);

// The subtitle of these cues under a new identifier, with the font's bytes.
Subtitle interop(const Style& style, const core::SubtitleTable& subtitles_Dict, const QByteArray& font,
                 int reelNumber = 1);

// The SMPTE subtitle document's namespace (ST 428-7:2010), and the ID its
// LoadFont and run Font give the loaded font.
inline const QString smpteNamespace = QStringLiteral("http://www.smpte-ra.org/schemas/428-7/2010/DCST");
inline const QString smpteFontId = QStringLiteral("theFontId");

// Frames per second as a fraction, such as 24/1 or 24000/1001.
struct EditRate {
    qint64 numerator = 24;
    qint64 denominator = 1;
    // The whole frames per second that time codes count (24 for 24000/1001).
    qint64 timeCodeRate() const { return core::timeCodeRate(numerator, denominator); }
};

// What an SMPTE document says of itself besides its cues.
struct SmpteReel {
    QString id;          // the document's Id, a UUID (the track file's ResourceID)
    int number = 1;      // ReelNumber
    QString language;    // a language code
    EditRate editRate;   // also the TimeCodeRate
    QDateTime issueDate;
    QString fontId;      // the UUID under which the track file carries the font, "" for none
};

// The frame at `rate` of a tick count: the nearest, halves to the even one. A
// frame count made into ticks at the same rate comes back exactly.
qint64 smpteFrame(qint64 ticks, const EditRate& rate);

// The time code "HH:MM:SS:EE" of a tick count at `rate`: its frame, counted at
// the rate's time code rate.
QString smpteTime(qint64 ticks, const EditRate& rate);

// The same as messages show it, the rate said: "00:00:05:12 at 24 fps".
QString smpteTimeAt(qint64 ticks, const EditRate& rate);

// The text of the SMPTE subtitle document (SubtitleReel, ST 428-7:2010) of
// these cues: the same cues, styles and places as subtitleText, in SMPTE's
// names, inside a SubtitleList, with times and fades as frame time codes.
QByteArray smpte(const Style& style, const core::SubtitleTable& subtitles_Dict, const SmpteReel& reel);

// Writes a new subtitle folder into the folder `outputDir`: the DCSubtitle
// document of these cues (subtitle.xml, printed straight into the file) and
// the copy of `font` (named by style.font), under a new identifier, which
// names the folder. Each of `reels` (a package's reels) goes into a folder of
// its own inside it, named by its identifier, with its subtitle.xml and font
// copy. Returns the subtitle, its document only when `keepDocument` asks for
// it. When a write fails, the folder is removed again and the failure names
// the file.
Subtitle writeFolder(const QString& outputDir, const Style& style, const core::SubtitleTable& subtitles_Dict,
                     const QByteArray& font, const QVector<Subtitle>& reels = {}, bool keepDocument = false);

}  // namespace subtitle
