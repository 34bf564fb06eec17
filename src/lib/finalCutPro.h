#pragma once

#include "xmlWrite.h"

namespace finalCutPro {

// The Interop time "HH:MM:SS:TTT" of a frame count: TTT counts 4 ms ticks
// (0 to 249), rounded to the nearest tick, halves to the even one, carrying
// into the next second. `timebase` is the nominal frames per second; with
// `ntsc` the rate is timebase x 1000/1001 (23.976, 29.97). The result is a
// time of day: a negative count runs back from midnight and 24 hours or more
// wrap round. Throws on a timebase that is not positive or a count beyond
// a trillion frames.
QString timeConvert(qint64 frames, int timebase, bool ntsc = false);

// The titles of a Final Cut Pro XML export: one cue per text generator item
// on a video track, in document order. `fileName` only names the file in
// messages; skipped items are reported on standard output. No DTD or external
// entity is loaded, and a document that declares entities is refused.
xmlWrite::SubtitleTable parse(const QByteArray& document, const QString& fileName);

// Reads the Final Cut Pro XML export job.file, writes the subtitle folder and
// returns the subtitle identifier.
QString finalCut(const xmlWrite::Job& job);

}  // namespace finalCutPro
