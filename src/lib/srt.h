#pragma once

#include "xmlWrite.h"

namespace srt {

// "HH:MM:SS,mmm" to the Interop time "HH:MM:SS:TTT" in 4 ms ticks, halves to
// the even tick; 998 and 999 ms carry into the next second. Throws on a time
// that cannot be read or is out of range.
QString timeConvert(const QString& srtTime);

// The cues of an SRT text; `fileName` only names the file in messages.
// Warnings (skipped cues, dropped lines) go to standard output.
xmlWrite::SubtitleTable parse(const QString& text, const QString& fileName);

// The text of an SRT file: UTF-8 (a byte-order mark is dropped), UTF-16 with
// a byte-order mark, or else Windows-1252, which a line announces.
QString decode(const QByteArray& bytes, const QString& fileName);

// Reads job.file, writes the subtitle folder and returns the subtitle identifier.
QString main(const xmlWrite::Job& job);

}  // namespace srt
