#pragma once

#include "core/cueTable.h"

#include <QString>

#include <optional>

// Moving a cue table onto the picture it is shown with: a conform from the
// rate the subtitle was timed against to the output's rate, and a shift by an
// offset. Exact integer arithmetic on ticks of 4 ms and on rates given as
// fractions of frames per second (numerator / denominator).
namespace core {

// Whether two rates are a speed change of each other by less than 5 % of the
// second (25 and 24, 24000/1001 and 24 are; 30 and 24 are not).
bool nearSpeed(qint64 numerator, qint64 denominator, qint64 otherNumerator, qint64 otherDenominator);

// Ticks timed against frames at the source rate, moved so that each frame
// keeps its number at the output rate: ticks x source / output, the nearest
// tick, halves to the even one.
qint64 conformed(qint64 ticks, qint64 sourceNumerator, qint64 sourceDenominator, qint64 outputNumerator,
                 qint64 outputDenominator);

// The ticks of the same frame number at the output rate, for ticks that stand
// on a frame at the source rate (a Final Cut Pro title's, rounded to ticks):
// the nearest frame at the source rate, then its nearest tick at the output's.
qint64 reframed(qint64 ticks, qint64 sourceNumerator, qint64 sourceDenominator, qint64 outputNumerator,
                qint64 outputDenominator);

// What a shift left before the film's start.
struct ShiftLoss {
    int cut = 0;      // cues that started before 0, now starting at 0
    int dropped = 0;  // cues that ended at or before 0, now gone
};

// Adds `ticks` (signed) to every cue's times; a cue that then starts before 0
// is cut to start at 0, and one that ends at or before 0 is dropped.
ShiftLoss shift(SubtitleTable& cues, qint64 ticks);

// The source rate that would pull cues ending `overrun` ticks after the end
// of a film `length` ticks long, at the output rate, onto it: a common rate
// when the overrun is close to the 0.1 % of a 1000/1001 rate or the 4 % of 24
// against 25 fps; none when it is not close to either.
std::optional<EditRate> conformFor(qint64 overrun, qint64 length, qint64 outputNumerator, qint64 outputDenominator);

}  // namespace core
