#pragma once

#include "core/cueTable.h"

#include <QString>

#include <optional>
#include <string_view>

// The styles of TTML documents that a cue can show: italic, bold, underline,
// colour and alignment, and where a region puts its text.
namespace ttml {

// A length of a region's origin or extent: a percentage of the root
// container, or pixels of the root's extent.
struct Length {
    double value = 0;
    bool pixels = false;
};

struct Point {
    Length x;
    Length y;
};

// The style properties of an element, each set or not; applying one style
// over another keeps what the first sets and the second does not.
struct Style {
    std::optional<bool> italic;
    std::optional<bool> bold;
    std::optional<bool> underlined;
    std::optional<QString> color;  // AARRGGBB, "" for the document's own (opaque white)
    std::optional<core::HAlign> textAlign;
    std::optional<core::VAlign> displayAlign;  // before, center, after as top, center, bottom
    std::optional<Point> origin;
    std::optional<Point> extent;

    void apply(const Style& over);
};

// What reading a styling attribute found.
enum class Reading { read, ignored, unreadable, unshown };

// Sets the property of `name` (a local name in the styling namespace) in
// `style` from its value: `read`; `ignored` for a property a cue does not
// carry (font family, size...); `unreadable` for a value that is none of
// its forms; `unshown` for a decoration a cue cannot show (line-through,
// overline), whose underline part, if any, is still read.
Reading setProperty(Style& style, std::string_view name, std::string_view value);

// A colour value ("red", "#rrggbb", "#rrggbbaa", "rgb(r,g,b)",
// "rgba(r,g,b,a)") as AARRGGBB; "" for opaque white, the document's own
// colour; nullopt for a text that is none of them.
std::optional<QString> colorValue(std::string_view value);

// Where a region puts its text on the screen, from its origin, extent and
// display alignment; the root's extent in pixels, when it has one, places
// pixel lengths. Text shows at the top edge of the region for `before` (the
// default), its middle for `center` and its bottom edge for `after`, and
// that point's height on the screen picks the cue's vertical alignment.
core::VAlign screenAlignment(const Style& region, const std::optional<Point>& rootExtent);

// Namespaces come in several forms (TTML 1 and the drafts before it): the
// styling, parameter and TTML namespaces are told by their ends.
bool isTtmlNamespace(std::string_view ns);
bool isStylingNamespace(std::string_view ns);
bool isParameterNamespace(std::string_view ns);

}  // namespace ttml
