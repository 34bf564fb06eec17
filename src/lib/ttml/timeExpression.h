#pragma once

#include <QString>

#include <optional>
#include <string_view>

// The time expressions of TTML documents.
namespace ttml {

// The document's timing parameters (ttp:frameRate, ttp:frameRateMultiplier,
// ttp:subFrameRate, ttp:tickRate on its root), as TTML defaults them.
struct TimeParameters {
    qint64 frameRate = 30;
    qint64 multiplierNumerator = 1;
    qint64 multiplierDenominator = 1;
    qint64 subFrameRate = 1;
    qint64 tickRate = 0;  // 0: not given, the frame rate times the sub-frame rate if that is given, else 1

    bool frameRateGiven = false;

    // Sets the parameter of this local name from its text; an empty result
    // when it was read, else why not. Other names are left alone.
    QString set(std::string_view name, std::string_view value);
};

// Nanoseconds, the unit in which times are added up: fine enough that every
// expression is rounded once, to well under a tick.
constexpr qint64 nanosecondsPerSecond = 1000000000;

// A time expression in nanoseconds: a clock time ("01:02:03.5",
// "01:02:03:12" with frames, "01:02:03:12.1" with sub-frames) or an offset
// time ("2.5s", "90m", "12f", "1001t", in h, m, s, ms, f or t). nullopt with
// the reason in `why` for a text that is none, or one at or past 1,000,000
// hours.
std::optional<qint64> nanoseconds(std::string_view expression, const TimeParameters& parameters, QString& why);

// "HH:MM:SS.mmm" of a tick count, as messages name the times of a TTML document.
QString clockText(qint64 ticks);

}  // namespace ttml
