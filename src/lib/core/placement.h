#pragma once

#include "core/cueTable.h"

#include <optional>

// Where a text reader's cue stands when its file gives a place and not only
// an alignment (a WebVTT line or position percentage, a SubStation Alpha
// margin or {\pos}), said as a cinema document says it: per line.
namespace core {

// In percentages of the screen: `vPosition` from the edge that `vAlign`
// names to the line nearest it (for center, from the middle to the middle
// of the lines, downwards), `hPosition` from the edge that `hAlign` names
// (for center, from the middle, rightwards); none where the file gives only
// the alignment, and the job's position applies.
struct Placement {
    VAlign vAlign = VAlign::bottom;
    std::optional<double> vPosition;
    HAlign hAlign = HAlign::center;
    std::optional<double> hPosition;

    bool placed() const { return vPosition || hPosition; }
};

// The distance between two lines of a placed cue, in % of the height: the
// job's default separation, which a reader knows no other.
inline constexpr double placedLineSeparation = 5.5;

// The look of a cue of `lineCount` lines that stands where `placement` says:
// every line with its alignment and position, the lines
// placedLineSeparation apart; positions written with at most two decimals.
CueLook placedLook(const Placement& placement, int lineCount);

}  // namespace core
