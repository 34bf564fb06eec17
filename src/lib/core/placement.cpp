#include "core/placement.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

QString percentText(double value)
{
    const double rounded = std::round(value * 100) / 100;
    QString text = QString::number(rounded == 0 ? 0.0 : rounded, 'f', 2);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString vAlignText(VAlign v)
{
    return v == VAlign::top ? QStringLiteral("top") : v == VAlign::center ? QStringLiteral("center") : QStringLiteral("bottom");
}

QString hAlignText(HAlign h)
{
    return h == HAlign::left ? QStringLiteral("left") : h == HAlign::center ? QStringLiteral("center") : QStringLiteral("right");
}

// How far line `i` of `count` stands from the line nearest the edge, in
// lines: at the bottom the lines above the last, at the top those below the
// first, in the centre around the middle.
double linesFromAnchor(VAlign v, int i, int count)
{
    switch (v) {
    case VAlign::bottom:
        return count - 1 - i;
    case VAlign::top:
        return i;
    case VAlign::center:
        break;
    }
    return i - (count - 1) / 2.0;
}

}  // namespace

CueLook placedLook(const Placement& placement, int lineCount)
{
    const bool centred = placement.hAlign == HAlign::center;
    CueLook look;
    for (int i = 0; i < lineCount; ++i) {
        LineLook line;
        if (placement.vPosition) {
            const double bound = placement.vAlign == VAlign::center ? 50 : 100;
            const double position =
                *placement.vPosition + linesFromAnchor(placement.vAlign, i, lineCount) * placedLineSeparation;
            line.vAlign = vAlignText(placement.vAlign);
            line.vPosition = percentText(std::clamp(position, placement.vAlign == VAlign::center ? -bound : 0.0, bound));
        }
        // The look stands instead of the cue's alignment, so it carries a side alignment even without a position.
        if (placement.hPosition || !centred)
            line.hAlign = hAlignText(placement.hAlign);
        if (placement.hPosition)
            line.hPosition = percentText(std::clamp(*placement.hPosition, centred ? -50.0 : 0.0, centred ? 50.0 : 100.0));
        look.lines << line;
    }
    return look;
}

}  // namespace core
