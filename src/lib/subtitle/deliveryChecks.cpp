#include "subtitle/deliveryChecks.h"



#include <algorithm>

namespace subtitle {


namespace {

QString timeOf(const core::Cue& cue, const core::EditRate& rate)
{
    return core::smpteTimeText(cue.TimeIn, rate);
}

// "N of M cues ...; the first at ..." for the cues that `breaks` the rule.
template <typename Breaks>
QString ruleWarning(const core::SubtitleTable& cues, const core::EditRate& rate, const QString& rule,
                    Breaks breaks)
{
    int count = 0;
    int first = -1;
    for (int i = 0; i < cues.size(); ++i) {
        if (breaks(i)) {
            if (first < 0)
                first = i;
            ++count;
        }
    }
    if (count == 0)
        return QString();
    return QStringLiteral("%1 of %2 cues %3 (the first at %4), which SMPTE deliveries often refuse")
        .arg(count)
        .arg(cues.size())
        .arg(rule, timeOf(cues[first], rate));
}

}  // namespace

bool tooShort(const core::Cue& cue, const core::EditRate& rate)
{
    return core::smpteFrame(cue.TimeOut, rate) - core::smpteFrame(cue.TimeIn, rate) < 15;
}

bool tooSoonAfter(const core::Cue& before, const core::Cue& cue, const core::EditRate& rate)
{
    return core::smpteFrame(cue.TimeIn, rate) - core::smpteFrame(before.TimeOut, rate) < 2;
}

bool tooLong(const core::Cue& cue)
{
    const QStringList lines = core::textsOf(cue.lines);
    return std::any_of(lines.begin(), lines.end(), [](const QString& line) { return line.size() > 52; });
}

QStringList deliveryWarnings(const core::SubtitleTable& cues, const core::EditRate& rate,
                             const QString& language)
{
    QStringList warnings;
    if (!cues.isEmpty() &&
        core::smpteFrame(cues.first().TimeIn, rate) < core::smpteFrame(4 * core::ticksPerSecond, rate))
        warnings << QStringLiteral("the first cue starts at %1, before 4 s into the reel, which SMPTE "
                                   "deliveries often refuse")
                        .arg(timeOf(cues.first(), rate));
    warnings << ruleWarning(cues, rate, QStringLiteral("last less than 15 frames"),
                            [&](int i) { return tooShort(cues[i], rate); });
    warnings << ruleWarning(cues, rate, QStringLiteral("start less than 2 frames after the cue before"),
                            [&](int i) { return i > 0 && tooSoonAfter(cues[i - 1], cues[i], rate); });
    warnings << ruleWarning(cues, rate, QStringLiteral("have a line of more than 52 characters"),
                            [&](int i) { return tooLong(cues[i]); });
    if (language.trimmed().isEmpty())
        warnings << QStringLiteral("no language given; the document says \"en\", and SMPTE deliveries "
                                   "require the language of the subtitles");
    warnings.removeAll(QString());
    return warnings;
}

}  // namespace subtitle
