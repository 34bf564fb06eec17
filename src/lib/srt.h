#pragma once

#include "subtitles.h"

#include <QByteArray>
#include <QString>

// Reads SRT files into the cue table.
namespace srt {

// "HH:MM:SS,mmm" to ticks of 4 ms, halves to the even tick; 998 and 999 ms
// carry into the next second. Throws on a time that cannot be read or is out
// of range.
qint64 timeConvert(const QString& srtTime);

// The cues of an SRT text and the warnings about skipped cues and dropped
// lines; `fileName` only names the file in messages.
subtitles::Reading parse(const QString& text, const QString& fileName);

// The text of an SRT file: UTF-8 (a byte-order mark is dropped), UTF-16 with
// a byte-order mark, or else Windows-1252, which a warning announces.
QString decode(const QByteArray& bytes, const QString& fileName, QStringList& warnings);

// Reads the SRT file `file` into its cues.
subtitles::Reading main(const QString& file);

}  // namespace srt
