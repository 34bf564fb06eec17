#pragma once

#include "core/time.h"

#include <QString>

#include <optional>

// The time forms of cinema subtitle documents, read into ticks.
namespace cinema {

// An Interop time: "HH:MM:SS:TTT" (ticks of 4 ms, 0 to 249) or "HH:MM:SS.sss"
// (milliseconds, to the nearest tick); none for any other text.
std::optional<qint64> interopTime(const QString& text);

// An Interop fade: a whole number of ticks, or a time as above.
std::optional<qint64> interopFade(const QString& text);

// The frame rates of an SMPTE document's times: frames a second that its
// time codes count, and the edit rate that those frames play at.
struct FrameRates {
    qint64 timeCodeRate = 24;
    core::EditRate editRate;
};

// An SMPTE time code "HH:MM:SS:EE" (EE frames below the time code rate) in
// ticks at the edit rate, to the nearest tick; an "HH:MM:SS.sss" time is
// taken too. Counted from `start` frames, the document's StartTime. None for
// other texts or a time before the start.
std::optional<qint64> smpteTime(const QString& text, const FrameRates& rates, qint64 start = 0);

// The frame count of an SMPTE time code; none for other texts.
std::optional<qint64> smpteFrames(const QString& text, qint64 timeCodeRate);

}  // namespace cinema
