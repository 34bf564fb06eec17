/*
 * Reads the time texts of cinema subtitle documents into ticks or frames. fieldsOf uses a Scanner
 * to split "H:MM:SS:N" or "H:MM:SS.N" into four numbers. The public functions then read those
 * fields by their standard's rules, taking the last field as ticks, milliseconds or frames. A text
 * that does not fit gives none rather than throwing, and the caller writes the message.
 */
#include "cinema/times.h"

#include <QStringView>

namespace cinema {

namespace {

// The four numbers of "HH:MM:SS:NN…" or "HH:MM:SS.NNN", and which separator
// came last; none for other texts. Minutes and seconds below 60.
struct Fields {
    qint64 hours, minutes, seconds, last;
    bool fraction;  // "." before the last field
    // Kept so that the fraction scales by how it was written: "5" and "500" are the same time.
    int lastDigits;
};

// ASCII white space and digits; a document's times are written in ASCII.
bool isSpace(QChar c)
{
    // '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads text as "HH:MM:SS:NN…" or "HH:MM:SS.NNN" would be read, character by character.
class Scanner {
public:
    explicit Scanner(QStringView text) : text_(text) {}

    void skipSpaces()
    {
        while (i_ < text_.size() && isSpace(text_[i_]))
            ++i_;
    }

    // A number of `least` to `most` digits; none for fewer.
    std::optional<qint64> number(int least, int most, int* count = nullptr)
    {
        qint64 value = 0;
        int digits = 0;
        // Reading stops after `most` digits and leaves any further digit unread. The next take or
        // atEnd then fails on it, so "123" in a two-digit field is refused.
        for (; digits < most && i_ < text_.size() && isDigit(text_[i_]); ++digits, ++i_)
            value = value * 10 + (text_[i_].unicode() - '0');
        if (count)
            *count = digits;
        return digits >= least ? std::optional<qint64>(value) : std::nullopt;
    }

    bool take(QChar c)
    {
        if (i_ >= text_.size() || text_[i_] != c)
            return false;
        ++i_;
        return true;
    }

    bool atEnd() const { return i_ == text_.size(); }

private:
    QStringView text_;
    int i_ = 0;
};

std::optional<Fields> fieldsOf(QStringView text)
{
    Scanner scan(text);
    scan.skipSpaces();
    // Hours take one or two digits, so at most 99.
    const std::optional<qint64> hours = scan.number(1, 2);
    if (!hours || !scan.take(QLatin1Char(':')))
        return std::nullopt;
    const std::optional<qint64> minutes = scan.number(2, 2);
    if (!minutes || !scan.take(QLatin1Char(':')))
        return std::nullopt;
    const std::optional<qint64> seconds = scan.number(2, 2);
    if (!seconds)
        return std::nullopt;
    // A '.' makes the last field a fraction of a second; otherwise a ':' must follow.
    const bool fraction = scan.take(QLatin1Char('.'));
    if (!fraction && !scan.take(QLatin1Char(':')))
        return std::nullopt;
    int lastDigits = 0;
    const std::optional<qint64> last = scan.number(1, 3, &lastDigits);
    scan.skipSpaces();
    // Spaces may trail the time, but nothing else may. Minutes or seconds of 60 or more are
    // refused.
    if (!last || !scan.atEnd() || *minutes >= 60 || *seconds >= 60)
        return std::nullopt;
    return Fields{*hours, *minutes, *seconds, *last, fraction, lastDigits};
}

qint64 secondsOf(const Fields& fields)
{
    // "1:02:03" gives (1 * 60 + 2) * 60 + 3 = 3723 seconds.
    return (fields.hours * 60 + fields.minutes) * 60 + fields.seconds;
}

// The ticks of a fraction of a second written with `digits` digits ("5" = 500 ms).
qint64 fractionTicks(qint64 value, int digits)
{
    qint64 milliseconds = value;
    // The fraction is padded to milliseconds: "5" gives 500, "05" gives 50 and "005" gives 5.
    // scaledNearest then turns milliseconds into ticks.
    for (int d = digits; d < 3; ++d)
        milliseconds *= 10;
    return core::scaledNearest(milliseconds, core::ticksPerSecond, 1000);
}

}  // namespace

std::optional<qint64> interopTime(const QString& text)
{
    const std::optional<Fields> fields = fieldsOf(text);
    if (!fields)
        return std::nullopt;
    const qint64 seconds = secondsOf(*fields) * core::ticksPerSecond;
    if (fields->fraction)
        return seconds + fractionTicks(fields->last, fields->lastDigits);
    // After ':' the field already counts ticks and must be less than one second of them.
    if (fields->last >= core::ticksPerSecond)
        return std::nullopt;
    return seconds + fields->last;
}

std::optional<qint64> interopFade(const QString& text)
{
    Scanner scan(text);
    scan.skipSpaces();
    // A bare count of up to 9 digits, with spaces around it, is read as ticks. Any other text is
    // read as a time.
    const std::optional<qint64> ticks = scan.number(1, 9);
    scan.skipSpaces();
    if (ticks && scan.atEnd())
        return ticks;
    return interopTime(text);
}

std::optional<qint64> smpteFrames(const QString& text, qint64 timeCodeRate)
{
    const std::optional<Fields> fields = fieldsOf(text);
    // SMPTE time codes take no '.' form, and the frame field must be below the rate. At 24,
    // "0:00:01:23" gives 24 + 23 = 47 frames, and "0:00:01:24" gives none.
    if (!fields || fields->fraction || fields->last >= timeCodeRate)
        return std::nullopt;
    return secondsOf(*fields) * timeCodeRate + fields->last;
}

std::optional<qint64> smpteTime(const QString& text, const FrameRates& rates, qint64 start)
{
    const std::optional<Fields> fields = fieldsOf(text);
    // A clock time with a fraction has the StartTime taken off it. The result can fall below 0,
    // which timeOf then refuses.
    if (fields && fields->fraction)
        return secondsOf(*fields) * core::ticksPerSecond + fractionTicks(fields->last, fields->lastDigits) -
               core::framesToTicks(start, rates.editRate);
    const std::optional<qint64> frames = smpteFrames(text, rates.timeCodeRate);
    // With a StartTime of 01:00:00:00 at 24 frames (86400) and "01:00:00:12" (86412), 12 frames
    // remain. A time code before the StartTime gives none.
    if (!frames || *frames < start)
        return std::nullopt;
    return core::framesToTicks(*frames - start, rates.editRate);
}

}  // namespace cinema
