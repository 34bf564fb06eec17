/*
 * Converts TTML time expressions into nanoseconds, using the document's timing parameters for
 * frames, sub-frames and ticks. TimeParameters::set should be called for the root's parameter
 * attributes before nanoseconds reads any time, because the frame and tick units are computed from
 * them on each call. nanoseconds parses a clock time when the text holds a colon and an offset
 * time otherwise. Both read digits into 128-bit Number values and turn them into nanoseconds as
 * exact fractions, rounding once to the nearest value with halves going to the even one. clockText
 * goes the other way and formats a tick count for messages.
 */
#include "ttml/timeExpression.h"

#include "core/time.h"

#include <cctype>

namespace ttml {

namespace {

// Wide enough for a mantissa below 10^18 times a unit factor below 10^18.
__extension__ typedef __int128 Wide;  // products of a count and a unit

// One million hours in nanoseconds, 3.6 * 10^18, which is below the qint64 maximum; nanoseconds
// refuses times at or past it.
constexpr qint64 maximumNanoseconds = 1000000LL * 3600 * nanosecondsPerSecond;

// No rate a document could mean reaches this.
constexpr qint64 maximumRate = 1000000000;

// A unit as a fraction of nanoseconds.
struct Unit {
    Wide numerator;
    Wide denominator;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number, its digits after the point kept as a fraction.
struct Number {
    Wide mantissa = 0;
    Wide scale = 1;  // 10 to the number of digits after the point
    // Digits read so far, counting the integer and fraction parts together.
    int digits = 0;
};

// Reads digits at `at` into `number`; false when there is none, or more
// than 18 in all.
bool readDigits(std::string_view text, std::size_t& at, Number& number, bool fraction)
{
    const std::size_t start = at;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        // The limit of 18 covers both the integer and the fraction digits of one Number, which
        // keeps the mantissa under 10^18.
        if (++number.digits > 18)
            return false;
        number.mantissa = number.mantissa * 10 + (text[at] - '0');
        if (fraction)
            number.scale *= 10;
    }
    // True only if at least one digit was read here; `at` stops at the first non-digit.
    return at > start;
}

// A number with an optional fraction: "12", "2.5".
bool readNumber(std::string_view text, std::size_t& at, Number& number)
{
    if (!readDigits(text, at, number, false))
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        // A point must be followed by at least one digit, so "2." is refused.
        return readDigits(text, at, number, true);
    }
    return true;
}

Wide nearest(Wide numerator, Wide denominator)
{
    const Wide quotient = numerator / denominator, rest = numerator % denominator;
    const Wide twice = 2 * rest;
    // Rounds to the nearest whole number, halves to the even one: 5/2 gives 2 and 7/2 gives 4.
    if (twice > denominator || (twice == denominator && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

Unit frameUnit(const TimeParameters& p)
{
    // Nanoseconds per frame are 10^9 * multiplierDenominator / (frameRate * multiplierNumerator):
    // at 30 frames with "1000 1001" that is 10^9 * 1001 / 30000, about 33,366,667.
    return {Wide(nanosecondsPerSecond) * p.multiplierDenominator, Wide(p.frameRate) * p.multiplierNumerator};
}

Unit subFrameUnit(const TimeParameters& p)
{
    const Unit frame = frameUnit(p);
    // A sub-frame is one frame divided by the sub-frame rate.
    return {frame.numerator, frame.denominator * p.subFrameRate};
}

Unit tickUnit(const TimeParameters& p)
{
    qint64 rate = p.tickRate;
    // Without a tick rate, ticks run at frameRate * subFrameRate when a frame rate was given, and
    // at one per second otherwise.
    if (rate == 0)
        rate = p.frameRateGiven ? p.frameRate * p.subFrameRate : 1;
    return {nanosecondsPerSecond, rate};
}

std::optional<Unit> metricUnit(std::string_view metric, const TimeParameters& p)
{
    if (metric == "h")
        return Unit{Wide(3600) * nanosecondsPerSecond, 1};
    if (metric == "m")
        return Unit{Wide(60) * nanosecondsPerSecond, 1};
    if (metric == "s")
        return Unit{nanosecondsPerSecond, 1};
    if (metric == "ms")
        return Unit{1000000, 1};
    if (metric == "f")
        return frameUnit(p);
    if (metric == "t")
        return tickUnit(p);
    return std::nullopt;
}

// Every factor stays below 10^18, so that no product leaves 128 bits.
Wide scaled(const Number& number, const Unit& unit)
{
    return nearest(number.mantissa * unit.numerator, number.scale * unit.denominator);
}

// "12.5s", "90m", "1001t".
std::optional<Wide> offsetTime(std::string_view text, const TimeParameters& p)
{
    std::size_t at = 0;
    Number number;
    if (!readNumber(text, at, number))
        return std::nullopt;
    // The metric must follow the number directly and be the whole rest of the text, so "12.5 s"
    // and "3sec" are refused.
    const std::optional<Unit> unit = metricUnit(text.substr(at), p);
    if (!unit)
        return std::nullopt;
    // For "1001t" with a tick rate of 10,000,000 this gives 1001 * 10^9 / 10^7 = 100,100 ns.
    return scaled(number, *unit);
}

// Exactly two digits, below `limit`.
bool twoDigits(std::string_view text, std::size_t& at, int limit, Wide& value)
{
    if (at + 2 > text.size() || !isDigit(text[at]) || !isDigit(text[at + 1]))
        return false;
    value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    at += 2;
    // The digits are consumed even when the value reaches the limit, but the false result ends the
    // parse.
    return value < limit;
}

// "HH:MM:SS", then ".fraction" or ":frames" and ".sub-frames".
std::optional<Wide> clockTime(std::string_view text, const TimeParameters& p)
{
    std::size_t at = 0;
    Number hours;
    Wide minutes = 0, seconds = 0;
    // Hours need two or more digits, since `at` started at 0; minutes go to 59 and seconds to 60,
    // which allows a leap second.
    if (!readDigits(text, at, hours, false) || at < 2 || at >= text.size() || text[at++] != ':' ||
        !twoDigits(text, at, 60, minutes) || at >= text.size() || text[at++] != ':' || !twoDigits(text, at, 61, seconds))
        return std::nullopt;
    Wide time = ((hours.mantissa * 60 + minutes) * 60 + seconds) * nanosecondsPerSecond;
    if (at == text.size())
        return time;
    if (text[at] == '.') {
        Number fraction;
        ++at;
        if (!readDigits(text, at, fraction, true) || at != text.size())
            return std::nullopt;
        // "01:02:03.5" gives 3723 s plus 5 * 10^9 / 10, half a second.
        return time + nearest(fraction.mantissa * nanosecondsPerSecond, fraction.scale);
    }
    Number frames, subFrames;
    // Otherwise a third colon must start a frame count, which is not checked against the frame
    // rate.
    if (text[at++] != ':' || !readDigits(text, at, frames, false))
        return std::nullopt;
    time += scaled(frames, frameUnit(p));
    // Sub-frames, if any, follow a point and count whole sub-frames, so ".1" is one sub-frame;
    // with none, subFrames stays 0 and adds nothing.
    if (at < text.size() && (text[at++] != '.' || !readDigits(text, at, subFrames, false)))
        return std::nullopt;
    if (at != text.size())
        return std::nullopt;
    return time + scaled(subFrames, subFrameUnit(p));
}

std::optional<qint64> positiveNumber(std::string_view text)
{
    qint64 value = 0;
    if (text.empty())
        return std::nullopt;
    for (const char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the value stops near 10^9 and never overflows.
        if (value > maximumRate)
            return std::nullopt;
    }
    // Zero is refused as a rate, so no unit built from these numbers divides by zero.
    return value > 0 ? std::optional<qint64>(value) : std::nullopt;
}

std::string_view trimmed(std::string_view text)
{
    // Unlike the styling trimmer, this one counts every character std::isspace accepts as blank.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

}  // namespace

QString TimeParameters::set(std::string_view name, std::string_view value)
{
    value = trimmed(value);
    const QString range = QStringLiteral("expected a whole number from 1 to %1").arg(maximumRate);
    if (name == "frameRate" || name == "subFrameRate" || name == "tickRate") {
        const std::optional<qint64> rate = positiveNumber(value);
        if (!rate)
            return range;
        (name == "frameRate" ? frameRate : name == "subFrameRate" ? subFrameRate : tickRate) = *rate;
        // Records that a frame rate was set, which tickUnit needs; setting another rate never
        // clears it.
        frameRateGiven = frameRateGiven || name == "frameRate";
    } else if (name == "frameRateMultiplier") {
        // The two numbers are split at the first space, and extra spaces before the second are
        // trimmed; a lone number has no denominator and is refused.
        const std::size_t space = value.find(' ');
        const std::optional<qint64> numerator = positiveNumber(value.substr(0, space));
        const std::optional<qint64> denominator =
            space == std::string_view::npos ? std::nullopt : positiveNumber(trimmed(value.substr(space)));
        if (!numerator || !denominator)
            return QStringLiteral("expected two whole numbers from 1 to %1, such as \"1000 1001\"").arg(maximumRate);
        multiplierNumerator = *numerator;
        multiplierDenominator = *denominator;
    }
    // Other names are accepted without any change.
    return QString();
}

std::optional<qint64> nanoseconds(std::string_view expression, const TimeParameters& parameters, QString& why)
{
    expression = trimmed(expression);
    // Any colon means a clock time, because offset times never contain one.
    const bool clock = expression.find(':') != std::string_view::npos;
    const std::optional<Wide> time = clock ? clockTime(expression, parameters) : offsetTime(expression, parameters);
    if (!time) {
        why = QStringLiteral("expected a clock time such as 01:02:03.040 or 01:02:03:01, or an offset such as 2.5s, "
                             "90m, 12f or 1001t");
        return std::nullopt;
    }
    // Checked on the 128-bit value before narrowing, so the cast below stays in range.
    if (*time >= maximumNanoseconds) {
        why = QStringLiteral("it is 1,000,000 hours or later");
        return std::nullopt;
    }
    return qint64(*time);
}

QString clockText(qint64 ticks)
{
    // Truncated to whole milliseconds; the hours take as many digits as they need beyond two.
    const qint64 ms = ticks * 1000 / core::ticksPerSecond;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

}  // namespace ttml
