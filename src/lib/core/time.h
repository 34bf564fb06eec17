#pragma once

#include <QString>

#include <optional>

// Time: cue times in ticks, frame rates, and every conversion between them
// and the time forms that documents and messages write.
namespace core {

// Cue times count ticks of 4 ms, the unit of Interop times.
constexpr qint64 ticksPerSecond = 250;

// Interop and SMPTE times have two digits of hours: no subtitle document
// holds a time from 100 hours on. The readers refuse one, naming it, with
// pastTimeLineEnd() as the reason.
constexpr qint64 timeLineEnd = 100LL * 3600 * ticksPerSecond;
QString pastTimeLineEnd();

// Far beyond any real timeline's frame count, and small enough that the
// tick arithmetic of timeOfDay cannot overflow.
constexpr qint64 maximumFrames = 1000000000000;

// Frames per second as a fraction, such as 24/1 or 24000/1001.
struct EditRate {
    qint64 numerator = 24;
    qint64 denominator = 1;

    // The whole frames per second that time codes count (24 for 24000/1001).
    qint64 timeCodeRate() const { return (numerator + denominator / 2) / denominator; }
    // "numerator denominator", as package and subtitle documents write it.
    QString text() const;
    // Whether both count the same frames per second (48 2 is 24 1).
    bool sameAs(const EditRate& other) const { return numerator * other.denominator == other.numerator * denominator; }
};

// The edit rate a package document writes, "24 1": two whole numbers from 1
// to nine digits (leading zeros aside) between spaces; none for other texts.
std::optional<EditRate> packageEditRate(const QString& text);

// The frame rate a job names: "24", "25", "30", "48", "24000/1001" and the
// like; "" for 24. Throws naming the text when it is none.
EditRate frameRate(const QString& text);

// The frame at `rate` of a tick count: the nearest, halves to the even one. A
// frame count made into ticks at the same rate comes back exactly.
qint64 smpteFrame(qint64 ticks, const EditRate& rate);

// The time code "HH:MM:SS:EE" of a tick count at `rate`: its frame, counted at
// the rate's time code rate.
QString smpteTime(qint64 ticks, const EditRate& rate);

// value x numerator / denominator (denominator > 0), to the nearest integer,
// halves to the even one. Throws when the product leaves 64 bits.
qint64 scaledNearest(qint64 value, qint64 numerator, qint64 denominator);

// The ticks of `frames` frames at a rate: the nearest tick, halves to the even one.
qint64 framesToTicks(qint64 frames, const EditRate& rate);

// The first frame whose time code an SMPTE document cannot write at `rate`:
// the hours of its time codes are "[0-2][0-9]", so they run to 29:59:59 and
// the last frame of that second.
qint64 smpteFrameEnd(const EditRate& rate);

// Why a later time is refused: "an SMPTE document holds times up to
// 29:59:59:23 at 24 fps".
QString smpteTimesHeld(const EditRate& rate);

// The Interop time "HH:MM:SS:TTT" of a tick count from 0 to under 100 hours.
QString interopTime(qint64 ticks);
// The same as the twelve characters from `text` on.
void interopTime(qint64 ticks, char* text);

// Times as messages show them, one form for each source: an input's times in
// its own form (SRT milliseconds, Final Cut Pro frames at their rate), and
// what an output decides in the output's form with its unit said.

// "HH:MM:SS,mmm", the SRT form, of a tick count of 4 ms (two or more digits
// of hours).
QString srtTimeText(qint64 ticks);

// "HH:MM:SS:FF": a frame count as a time code that counts `timeCodeRate`
// frames a second (two or more digits of hours).
QString timeCodeText(qint64 frames, qint64 timeCodeRate);

// Frames per second as people say them: "24 fps", "23.976 fps", "29.97 fps".
QString rateText(const EditRate& rate);

// "00:00:05:12 at 24 fps": a frame's time code at a rate, the rate said.
QString frameTimeText(qint64 frames, const EditRate& rate);

// The same of a tick count, at its SMPTE frame (smpteFrame).
QString smpteTimeText(qint64 ticks, const EditRate& rate);

// "00:00:05:125 in ticks of 4 ms": an Interop time, its unit said.
QString interopTimeText(qint64 ticks);

// "+00:00:10,000", "-00:00:01,500": a signed tick count in the SRT form.
QString signedTimeText(qint64 ticks);

// "3.6 s", "2 min 24 s": a length of ticks as people say it.
QString durationText(qint64 ticks);

// The time, in ticks, of a frame count at Final Cut Pro's `timebase` frames
// per second (timebase x 1000/1001 with `ntsc`, 23.976 and 29.97): rounded to
// the nearest tick, halves to the even one. Nothing wraps: 24 hours and more
// stay so. Throws on a timebase that is not positive or a count below 0 or
// beyond maximumFrames.
qint64 timebaseTicks(qint64 frames, int timebase, bool ntsc);

// Frame counts in ticks at one edit rate, rounded down. Edit rates have at
// most nine digits a side; counts too large for the time line are taken as
// its end, so that no product overflows.
class FrameClock {
public:
    explicit FrameClock(const EditRate& rate);

    qint64 ticks(qint64 frames) const;

    // frames + more, kept below the count that already reaches the time line's end.
    qint64 add(qint64 frames, qint64 more) const;

    // The first frame that starts at or after `seconds` s.
    qint64 firstFrameFrom(qint64 seconds) const;

private:
    EditRate rate_;
    qint64 framesToEnd_ = 0;
};

}  // namespace core
