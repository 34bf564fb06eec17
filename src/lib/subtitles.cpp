#include "subtitles.h"

#include <algorithm>
#include <limits>

namespace subtitles {

Line plainLine(const QString& text)
{
    Span span;
    span.text = text;
    return {span};
}

QString textOf(const Line& line)
{
    QString text;
    for (const Span& span : line)
        text += span.text;
    return text;
}

QStringList textsOf(const QVector<Line>& lines)
{
    QStringList texts;
    for (const Line& line : lines)
        texts << textOf(line);
    return texts;
}

bool sortByStart(SubtitleTable& cues)
{
    const auto earlier = [](const Cue& a, const Cue& b) { return a.TimeIn < b.TimeIn; };
    if (std::is_sorted(cues.begin(), cues.end(), earlier))
        return false;
    std::stable_sort(cues.begin(), cues.end(), earlier);
    return true;
}

int firstOverlap(const SubtitleTable& cues)
{
    qint64 latestEnd = std::numeric_limits<qint64>::min();
    for (int i = 0; i < cues.size(); ++i) {
        if (cues[i].TimeIn < latestEnd)
            return i;
        latestEnd = std::max(latestEnd, cues[i].TimeOut);
    }
    return -1;
}

QString interopTime(qint64 ticks)
{
    // Written by hand: a film's worth of QString::arg calls shows in profiles.
    const qint64 seconds = ticks / ticksPerSecond;
    QString text(12, QLatin1Char(':'));
    QChar* p = text.data();
    const auto put = [](QChar* at, qint64 value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            at[i] = QLatin1Char(char('0' + value % 10));
    };
    put(p, seconds / 3600, 2);
    put(p + 3, seconds / 60 % 60, 2);
    put(p + 6, seconds % 60, 2);
    put(p + 9, ticks % ticksPerSecond, 3);
    return text;
}

}  // namespace subtitles
