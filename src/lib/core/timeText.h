#pragma once

#include <QString>

// Times as messages show them, one form for each source: an input's times in
// its own form (SRT milliseconds, Final Cut Pro frames at their rate), and
// what an output decides in the output's form with its unit said.
namespace core {

// "HH:MM:SS,mmm", the SRT form, of a tick count of 4 ms (two or more digits
// of hours).
QString srtTimeText(qint64 ticks);

// "HH:MM:SS:FF": a frame count as a time code that counts `timeCodeRate`
// frames a second (two or more digits of hours).
QString timeCodeText(qint64 frames, qint64 timeCodeRate);

// The whole frames per second that time codes count at a rate: the nearest
// (24 for 24000/1001).
qint64 timeCodeRate(qint64 numerator, qint64 denominator);

// Frames per second as people say them: "24 fps", "23.976 fps", "29.97 fps".
QString rateText(qint64 numerator, qint64 denominator);

// "00:00:05:12 at 24 fps": a frame's time code at a rate, the rate said.
QString frameTimeText(qint64 frames, qint64 numerator, qint64 denominator);

// "00:00:05:125 in ticks of 4 ms": an Interop time, its unit said.
QString interopTimeText(qint64 ticks);

}  // namespace core
