#include "cinema/times.h"

#include <QRegularExpression>

namespace cinema {

namespace {

// The four numbers of "HH:MM:SS:NN…" or "HH:MM:SS.NNN", and which separator
// came last; none for other texts. Minutes and seconds below 60.
struct Fields {
    qint64 hours, minutes, seconds, last;
    bool fraction;  // "." before the last field
    int lastDigits;
};

std::optional<Fields> fieldsOf(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,2}):(\\d\\d):(\\d\\d)([:.])(\\d{1,3})\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const Fields fields{match.captured(1).toLongLong(), match.captured(2).toLongLong(), match.captured(3).toLongLong(),
                        match.captured(5).toLongLong(), match.captured(4) == QLatin1String("."),
                        int(match.capturedLength(5))};
    if (fields.minutes >= 60 || fields.seconds >= 60)
        return std::nullopt;
    return fields;
}

qint64 secondsOf(const Fields& fields)
{
    return (fields.hours * 60 + fields.minutes) * 60 + fields.seconds;
}

// The ticks of a fraction of a second written with `digits` digits ("5" = 500 ms).
qint64 fractionTicks(qint64 value, int digits)
{
    qint64 milliseconds = value;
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
    if (fields->last >= core::ticksPerSecond)
        return std::nullopt;
    return seconds + fields->last;
}

std::optional<qint64> interopFade(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*\\d{1,9}\\s*$"));
    if (whole.match(text).hasMatch())
        return text.trimmed().toLongLong();
    return interopTime(text);
}

std::optional<qint64> smpteFrames(const QString& text, qint64 timeCodeRate)
{
    const std::optional<Fields> fields = fieldsOf(text);
    if (!fields || fields->fraction || fields->last >= timeCodeRate)
        return std::nullopt;
    return secondsOf(*fields) * timeCodeRate + fields->last;
}

std::optional<qint64> smpteTime(const QString& text, const FrameRates& rates, qint64 start)
{
    const std::optional<Fields> fields = fieldsOf(text);
    if (fields && fields->fraction)
        return secondsOf(*fields) * core::ticksPerSecond + fractionTicks(fields->last, fields->lastDigits) -
               core::framesToTicks(start, rates.editRate);
    const std::optional<qint64> frames = smpteFrames(text, rates.timeCodeRate);
    if (!frames || *frames < start)
        return std::nullopt;
    return core::framesToTicks(*frames - start, rates.editRate);
}

}  // namespace cinema
