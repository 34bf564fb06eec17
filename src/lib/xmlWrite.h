#pragma once

#include "subtitles.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// Writes the Interop subtitle document (DCSubtitle) and the subtitle folder.
namespace xmlWrite {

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

// The text of the DCSubtitle document of these cues, by the printer's rules:
// the document of a whole film, or of the reel `reelNumber` (from 1) of a
// package, whose cue times count from the reel's start.
QByteArray subtitleText(const Style& style, const subtitles::SubtitleTable& subtitles_Dict, const QString& subtitleId,
                        int reelNumber = 1);

// The subtitle of these cues under a new identifier, with the font's bytes.
Subtitle interop(const Style& style, const subtitles::SubtitleTable& subtitles_Dict, const QByteArray& font,
                 int reelNumber = 1);

// Writes the subtitle folder (subtitle.xml and the font copy) into the folder
// `outputDir` and returns its path. Each of `reels` (a package's reels) goes
// into a folder of its own inside it, named by its identifier, with its
// subtitle.xml and font copy. When a write fails, the folder is removed again
// and the failure names the file.
QString writeFolder(const QString& outputDir, const Subtitle& subtitle, const QVector<Subtitle>& reels = {});

}  // namespace xmlWrite
