#pragma once

#include "core/cueTable.h"
#include "subtitle/style.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

// Writes the Interop subtitle document (DCSubtitle) and the subtitle folder.
namespace subtitle {

// A subtitle document built in memory, with its font.
struct Subtitle {
    QString id;          // the subtitle identifier, which names its folder
    QByteArray document; // the text of subtitle.xml
    QString fontName;    // "" for none
    QByteArray font;
};

// The text of the DCSubtitle document of these cues, by the printer's rules:
// the document of a whole film, or of the reel `reelNumber` (from 1) of a
// package, whose cue times count from the reel's start.
QByteArray subtitleText(const Style& style, const core::SubtitleTable& subtitles_Dict, const QString& subtitleId,
                        int reelNumber = 1);

// The subtitle of these cues under a new identifier, with the font's bytes.
Subtitle interop(const Style& style, const core::SubtitleTable& subtitles_Dict, const QByteArray& font,
                 int reelNumber = 1);

// Writes a new subtitle folder into the folder `outputDir`: the DCSubtitle
// document of these cues (subtitle.xml, printed straight into the file) and
// the copy of `font` (named by style.font), under a new identifier, which
// names the folder. Each of `reels` (a package's reels) goes into a folder of
// its own inside it, named by its identifier, with its subtitle.xml and font
// copy. Returns the subtitle, its document only when `keepDocument` asks for
// it. `beforeReel` is called before each reel's folder is written, with its
// number and the number of reels. When a write fails, or `beforeReel` throws,
// the folder is removed again; a failed write names the file.
Subtitle writeFolder(const QString& outputDir, const Style& style, const core::SubtitleTable& subtitles_Dict,
                     const QByteArray& font, const QVector<Subtitle>& reels = {}, bool keepDocument = false,
                     const std::function<void(int reel, int reels)>& beforeReel = {});

}  // namespace subtitle
