#pragma once

#include <QString>

#include <optional>

// Time: cue times in ticks, frame rates, and every conversion between them
// and the time forms that documents and messages write.
namespace core {

// Cue times count ticks of 4 ms, the unit of Interop times.
constexpr qint64 ticksPerSecond = 250;

// One past the latest Interop time (99:59:59:249): no cue reaches it.
constexpr qint64 timeLineEnd = 100LL * 3600 * ticksPerSecond;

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

// The Interop time "HH:MM:SS:TTT" of a tick count from 0 to under 100 hours.
QString interopTime(qint64 ticks);
// The same as the twelve characters from `text` on.
void interopTime(qint64 ticks, char* text);

// The time of day, in ticks, of a frame count at `timebase` frames per second
// (timebase x 1000/1001 with `ntsc`): rounded to the nearest tick, halves to
// the even one. A negative count runs back from midnight and 24 hours or more
// wrap round. Throws on a timebase that is not positive or a count beyond a
// trillion frames.
qint64 timeOfDay(qint64 frames, int timebase, bool ntsc);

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
