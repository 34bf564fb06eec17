/*
 * Reads the job's source rate and offset into a Retiming and applies it to the cues once the
 * output's rate is known. readRetiming only parses the texts, failing on bad ones; retime then
 * either conforms the cues from one given rate or from each Final Cut Pro title's own
 * ("sequence"), or with neither only warns about drift, and afterwards shifts them by the offset.
 * A frame offset stays in frames until retime knows the output's rate. The new latest time is then
 * checked against the time line's end.
 */
#include "handler/timing.h"

#include "core/conform.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <stdexcept>

namespace handler {

using core::fail;
using core::EditRate;

namespace {

// "23.976", "29.97": a 1000/1001 rate as people write it; any other decimal
// as the fraction it is ("12.5" is 25/2).
std::optional<EditRate> decimalRate(const QString& text)
{
    // Up to six digits before the point and three after; "25" and "24000/1001" do not match and go
    // to core::frameRate.
    static const QRegularExpression decimal(QStringLiteral("^([0-9]{1,6})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch match = decimal.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int places = match.captured(2).size();
    qint64 scale = 1;
    for (int i = 0; i < places; ++i)
        scale *= 10;
    const qint64 value = match.captured(1).toLongLong() * scale + match.captured(2).toLongLong();
    // The whole rate whose 1000/1001 form the decimal is: for "23.976" (scale 1000, value 23976),
    // 23976 x 1001 / 1000000 rounds to 24, and 24000 x 1000 / 1001 rounds back to 23976, so it
    // means 24000/1001.
    const qint64 whole = core::scaledNearest(value, 1001, 1000 * scale);
    if (whole > 0 && core::scaledNearest(whole * 1000, scale, 1001) == value)
        return EditRate{whole * 1000, 1001};
    // Otherwise the exact fraction: "12.5" is 125/10, its 13 does not round back to 125, and
    // dividing by the gcd 5 gives 25/2.
    const qint64 common = std::gcd(value, scale);
    // A zero value yields no rate here, leaving "0.0" to core::frameRate.
    if (value == 0)
        return std::nullopt;
    return EditRate{value / common, scale / common};
}

EditRate readSourceRate(const QString& text)
{
    if (const std::optional<EditRate> rate = decimalRate(text))
        return *rate;
    // core::frameRate's error is replaced by one that names the text and every accepted form.
    try {
        const core::EditRate rate = core::frameRate(text);
        return {rate.numerator, rate.denominator};
    } catch (const std::runtime_error&) {
        fail(QStringLiteral("the source rate \"%1\" is not a number of frames per second such as 25, 23.976 or "
                            "24000/1001, nor \"sequence\"")
                 .arg(text));
    }
}

[[noreturn]] void badOffset(const QString& text)
{
    fail(QStringLiteral("the offset \"%1\" is not a signed time such as -00:00:10,000, +1.5s or 240f (frames at the "
                        "output's rate)")
             .arg(text));
}

// Milliseconds of up to three digits after the point, as ticks of 4 ms.
qint64 millisecondTicks(qint64 seconds, const QString& fraction)
{
    // Fraction digits are padded on the right: "1.5s" is 1500 ms, which rounds to 375 ticks of 4
    // ms.
    const qint64 milliseconds = seconds * 1000 + fraction.leftJustified(3, QLatin1Char('0')).toLongLong();
    return core::scaledNearest(milliseconds, 1, 4);
}

void readOffset(const QString& text, Retiming& retiming)
{
    // An optional sign (1), then a clock time (2 to 5), seconds ending in "s" (6 and 7) or frames
    // ending in "f" (8).
    static const QRegularExpression form(QStringLiteral(
        "^([+-]?)(?:([0-9]{1,6}):([0-9]{1,2}):([0-9]{1,2})(?:[,.]([0-9]{1,3}))?|([0-9]{1,9})(?:\\.([0-9]{1,3}))?s|"
        "([0-9]{1,12})f)$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        badOffset(text);
    const qint64 sign = match.captured(1) == QLatin1String("-") ? -1 : 1;
    if (!match.captured(8).isEmpty()) {
        // Kept as a frame count, since the output's rate that turns it into ticks is only known in
        // retime.
        retiming.offset = sign * match.captured(8).toLongLong();
        retiming.offsetInFrames = true;
    } else if (!match.captured(6).isEmpty()) {
        retiming.offset = sign * millisecondTicks(match.captured(6).toLongLong(), match.captured(7));
    } else {
        const qint64 minutes = match.captured(3).toLongLong();
        const qint64 seconds = match.captured(4).toLongLong();
        // The pattern lets minutes and seconds take two digits, so 60 to 99 are refused here by
        // name.
        if (minutes > 59 || seconds > 59)
            fail(QStringLiteral("the offset \"%1\" has %2 past 59").arg(text, minutes > 59 ? "minutes" : "seconds"));
        // "-00:00:10,000" is 10 s, 10000 ms, so an offset of -2500 ticks.
        const qint64 total = (match.captured(2).toLongLong() * 60 + minutes) * 60 + seconds;
        retiming.offset = sign * millisecondTicks(total, match.captured(5));
    }
    // A non-empty offsetText is what makes retime apply the offset.
    retiming.offsetText = text.trimmed();
}

void checkNearSpeed(const EditRate& source, const EditRate& output, const QString& whose)
{
    if (core::nearSpeed(source.numerator, source.denominator, output.numerator, output.denominator))
        return;
    fail(QStringLiteral("%1 %2 and the output's %3 are not a speed change of each other by less than 5 %, so "
                        "it is likely a mistake: give the rate the subtitle was timed against, or none")
             .arg(whose, core::rateText(source), core::rateText(output)));
}

// Whether frames at `rate` played at `output` run at another speed that a
// conform could correct; rates further apart are not the same frames played
// faster or slower.
bool drifts(const EditRate& rate, const EditRate& output)
{
    // Equal rates need no conform, and rates too far apart for nearSpeed are not one speed of
    // another, so neither drifts.
    return !rate.sameAs(output) &&
           core::nearSpeed(rate.numerator, rate.denominator, output.numerator, output.denominator);
}

// The drift of Final Cut Pro titles timed at another speed of the output's
// rate, shown at the input's clock times: at the end of the one that ends
// latest.
void warnAboutDrift(const core::Reading& reading, const EditRate& output, const QString& fileName,
                    core::Reporter& reporter)
{
    // Only the drifting title that ends last is measured, as drift grows with time; with no
    // per-cue rates nothing is warned about.
    int latest = -1;
    for (int i = 0; i < reading.rates.size(); ++i)
        if (drifts(reading.rates[i], output) &&
            (latest < 0 || reading.cues[i].TimeOut > reading.cues[latest].TimeOut))
            latest = i;
    if (latest < 0)
        return;
    const EditRate& rate = reading.rates[latest];
    const qint64 end = reading.cues[latest].TimeOut;
    // Where conforming would put the end, minus where it is, in ticks; a drift that rounds to zero
    // gives no warning.
    const qint64 drift = core::conformed(end, rate.numerator, rate.denominator, output.numerator, output.denominator) - end;
    if (drift == 0)
        return;
    reporter.warning(QStringLiteral("%1: titles are timed at %2 and the output plays %3: by the end of the last "
                                    "(%4) they come %5 %6 against their frames; the source rate \"sequence\" "
                                    "(--source-rate sequence) keeps each title on its frames")
                         .arg(fileName, core::rateText(rate), core::rateText(output), core::srtTimeText(end),
                              core::durationText(drift), drift < 0 ? QStringLiteral("late") : QStringLiteral("early")));
}

// "25/24": source / output, in lowest terms.
QString factorText(const EditRate& source, const EditRate& output)
{
    // Source 25 to output 24 gives 25/24; 24000/1001 to 24 gives 24000/24024, reduced to
    // 1000/1001.
    const qint64 numerator = source.numerator * output.denominator;
    const qint64 denominator = source.denominator * output.numerator;
    const qint64 common = std::gcd(numerator, denominator);
    return QStringLiteral("%1/%2").arg(numerator / common).arg(denominator / common);
}

// Scales every cue by its source rate; returns what it did, "" for nothing.
QString conform(core::Reading& reading, const Retiming& retiming, const EditRate& output)
{
    // "sequence" takes each title's rate from reading.rates, which must still line up with the
    // cues by index.
    const bool perTitle = retiming.source == Retiming::Source::sequence;
    for (int i = 0; i < reading.cues.size(); ++i) {
        const EditRate& source = perTitle ? reading.rates[i] : retiming.sourceRate;
        // Checked cue by cue, so the first title whose rate is too far from the output's fails the
        // job.
        checkNearSpeed(source, output, perTitle ? QStringLiteral("the titles' rate") : QStringLiteral("the source rate"));
        // Per title the cue keeps its frame numbers at the new rate; with one source rate its
        // times are scaled by the speed factor.
        const auto move = perTitle ? core::reframed : core::conformed;
        core::Cue& cue = reading.cues[i];
        cue.TimeIn = move(cue.TimeIn, source.numerator, source.denominator, output.numerator, output.denominator);
        cue.TimeOut = move(cue.TimeOut, source.numerator, source.denominator, output.numerator, output.denominator);
    }
    if (perTitle)
        return QStringLiteral("each title conformed from its own rate to %1, on the same frame numbers").arg(core::rateText(output));
    if (retiming.sourceRate.sameAs(output))
        return QStringLiteral("the source rate %1 is the output's, times kept").arg(core::rateText(output));
    return QStringLiteral("conformed from %1 to %2 (times x %3)")
        .arg(core::rateText(retiming.sourceRate), core::rateText(output), factorText(retiming.sourceRate, output));
}

// Shifts every cue by the offset; returns what it did.
QString applyOffset(core::Reading& reading, const Retiming& retiming, const EditRate& output, const QString& fileName,
                    core::Reporter& reporter)
{
    // A frame offset becomes ticks here, at the output's rate.
    const qint64 ticks = retiming.offsetInFrames
                             ? core::framesToTicks(retiming.offset, output)
                             : retiming.offset;
    const int before = reading.cues.size();
    // Cues pushed before zero are cut or dropped, and counted in `loss`.
    const core::ShiftLoss loss = core::shift(reading.cues, ticks);
    if (reading.cues.isEmpty())
        fail(QStringLiteral("the offset \"%1\" puts every cue of %2 before the start of the film; nothing is left to "
                            "write")
                 .arg(retiming.offsetText, fileName));
    if (loss.cut + loss.dropped > 0)
        reporter.warning(QStringLiteral("the offset \"%1\" moves %2 of %3 cues before the start of the film: %4 cut "
                                        "to start at 00:00:00,000, %5 dropped")
                             .arg(retiming.offsetText)
                             .arg(loss.cut + loss.dropped)
                             .arg(before)
                             .arg(loss.cut)
                             .arg(loss.dropped));
    const QString frames = retiming.offsetInFrames
                               ? QStringLiteral(" (%1 frames at %2)").arg(retiming.offset).arg(core::rateText(output))
                               : QString();
    return QStringLiteral("shifted by %1%2").arg(core::signedTimeText(ticks), frames);
}

// Keeps the latest time that the cues reach, for the checks of what a
// document holds, and refuses one past every document's.
void updateLatest(core::Reading& reading)
{
    qint64 latest = 0;
    for (const core::Cue& cue : reading.cues)
        latest = std::max({latest, cue.TimeIn, cue.TimeOut});
    // An unchanged latest time adds nothing to the description and needs no new check.
    if (latest == reading.latest.ticks)
        return;
    reading.latest.ticks = latest;
    // The description grows so that the failure below tells how the cues got that far.
    reading.latest.what += QStringLiteral(", and with the source rate and offset the cues reach %1")
                               .arg(core::srtTimeText(latest));
    if (latest >= core::timeLineEnd)
        fail(reading.latest.what + QStringLiteral("; ") + core::pastTimeLineEnd());
}

}  // namespace

Retiming readRetiming(const QString& sourceRate, const QString& offset, bool finalCutPro)
{
    Retiming retiming;
    const QString rate = sourceRate.trimmed();
    if (rate.compare(QLatin1String("sequence"), Qt::CaseInsensitive) == 0) {
        // Only Final Cut Pro titles carry their own rates, so "sequence" is refused for other
        // inputs.
        if (!finalCutPro)
            fail(QStringLiteral("the source rate \"%1\" takes the rate of each Final Cut Pro title, and an SRT file "
                                "has none: give the rate the subtitle was timed against, such as 25 or 23.976")
                     .arg(sourceRate));
        retiming.source = Retiming::Source::sequence;
    } else if (!rate.isEmpty()) {
        retiming.source = Retiming::Source::rate;
        retiming.sourceRate = readSourceRate(rate);
    }
    // A blank offset leaves offsetText empty, so retime shifts nothing.
    if (!offset.trimmed().isEmpty())
        readOffset(offset, retiming);
    return retiming;
}

void retime(core::Reading& reading, const Retiming& retiming, const EditRate& output, const QString& fileName,
            core::Reporter& reporter)
{
    QStringList done;
    // With no source rate given the times stay as read, and only drift is warned about.
    if (retiming.source == Retiming::Source::clock)
        warnAboutDrift(reading, output, fileName, reporter);
    else
        done << conform(reading, retiming, output);
    // Cleared before the offset, since the shift can drop cues and per-cue rates would no longer
    // line up with them.
    reading.rates.clear();  // the cues are now timed at the output's rate
    if (!retiming.offsetText.isEmpty())
        done << applyOffset(reading, retiming, output, fileName, reporter);
    // Neither a conform nor an offset: the latest time stands and no timing line is reported.
    if (done.isEmpty())
        return;
    updateLatest(reading);
    reporter.timing(QStringLiteral("Timing: ") + done.join(QStringLiteral(", then ")));
}

}  // namespace handler
