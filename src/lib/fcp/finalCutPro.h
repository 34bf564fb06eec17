#pragma once

#include "core/cueTable.h"

#include <QByteArray>
#include <QString>

// Reads the titles of Final Cut Pro XML exports into the cue table.
namespace fcp {

// The time, in ticks of 4 ms, of a frame count: rounded to the nearest tick,
// halves to the even one. `timebase` is the nominal frames per second; with
// `ntsc` the rate is timebase x 1000/1001 (23.976, 29.97). Nothing wraps: 24
// hours and more stay so. Throws on a timebase that is not positive or a
// count below 0 or beyond a trillion frames.
qint64 timeConvert(qint64 frames, int timebase, bool ntsc = false);

// The titles of a Final Cut Pro XML export (root <xmeml>): one cue per text
// generator item on the video tracks of its sequences, nested sequences
// placed where their clips show them, in order of their start times. Items
// and tracks the editor switched off are left out. Warnings tell what was
// skipped, dropped or left out, and about titles that overlap. A value is
// checked where it is used: one that a title needs and that cannot be read
// ends the job, as does a title that reaches 100 hours. `fileName`
// only names the file in messages. No DTD or external entity is loaded, and a
// document that declares entities is refused.
core::Reading parse(const QByteArray& document, const QString& fileName);

// Reads the Final Cut Pro XML export `file` into its cues, piece by piece:
// the file is never held whole.
core::Reading finalCut(const QString& file);

}  // namespace fcp
