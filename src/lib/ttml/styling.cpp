/*
 * Turns the text of TTML styling attributes into Style values and decides where a region places
 * its cue. setProperty trims a value and hands it to a reader for that property: choose for the
 * keyword properties, setTextDecoration for decorations, colorValue for colours and point for
 * origin and extent. Each reports through Reading whether the value was read, ignored, unreadable
 * or partly unshown. Every accepted colour form ends as an eight-digit upper-case AARRGGBB string.
 * Style::apply layers one style over another, and screenAlignment turns a region's origin, extent
 * and display alignment into a top, center or bottom cue alignment, using the root extent to turn
 * pixels into percentages.
 */
#include "ttml/styling.h"

#include <QByteArray>

#include <initializer_list>
#include <utility>
#include <vector>

namespace ttml {

namespace {

// Strips only space, tab, line feed and carriage return from both ends; an all-blank text becomes
// empty.
std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The words of a value separated by white space.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> result;
    text = trimmed(text);
    while (!text.empty()) {
        std::size_t end = 0;
        // Each word ends at the first of the same four white-space characters, and trimming the
        // rest skips any run of them, so " a  b " gives two words and a blank text gives none.
        while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r')
            ++end;
        result.push_back(text.substr(0, end));
        text = trimmed(text.substr(end));
    }
    return result;
}

// One colour keyword, with its colour already written as AARRGGBB.
struct NamedColor {
    std::string_view name;
    const char* argb;
};

// Matched exactly and case-sensitively by anyColor; magenta and cyan share the values of fuchsia
// and aqua.
constexpr NamedColor namedColors[] = {
    {"transparent", "00000000"}, {"black", "FF000000"}, {"silver", "FFC0C0C0"}, {"gray", "FF808080"},
    {"white", "FFFFFFFF"},       {"maroon", "FF800000"}, {"red", "FFFF0000"},    {"purple", "FF800080"},
    {"fuchsia", "FFFF00FF"},     {"magenta", "FFFF00FF"}, {"green", "FF008000"}, {"lime", "FF00FF00"},
    {"olive", "FF808000"},       {"yellow", "FFFFFF00"}, {"navy", "FF000080"},   {"blue", "FF0000FF"},
    {"teal", "FF008080"},        {"aqua", "FF00FFFF"},   {"cyan", "FF00FFFF"},
};

bool isHex(std::string_view text)
{
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// "rgb(255,0,0)" or "rgba(255,0,0,128)": each component 0 to 255.
std::optional<QString> functionColor(std::string_view value)
{
    const bool alpha = value.substr(0, 5) == "rgba(";
    if (!alpha && value.substr(0, 4) != "rgb(")
        return std::nullopt;
    if (value.back() != ')')
        return std::nullopt;
    // Strips the prefix and the closing parenthesis, leaving "255,0,0,128" for
    // "rgba(255,0,0,128)".
    value = value.substr(alpha ? 5 : 4, value.size() - (alpha ? 6 : 5));
    // For rgb(), alpha stays at its opaque default.
    int components[4] = {0, 0, 0, 255};
    const int count = alpha ? 4 : 3;
    for (int i = 0; i < count; ++i) {
        const std::size_t comma = value.find(',');
        // A comma must follow every component but the last, and none may follow the last, so a
        // missing or extra component is rejected.
        if ((comma == std::string_view::npos) != (i == count - 1))
            return std::nullopt;
        const std::string_view number = trimmed(value.substr(0, comma));
        // Spaces around a number are allowed; more than three digits are refused before the value
        // is built.
        if (number.empty() || number.size() > 3)
            return std::nullopt;
        int component = 0;
        for (const char c : number) {
            if (c < '0' || c > '9')
                return std::nullopt;
            component = component * 10 + (c - '0');
        }
        if (component > 255)
            return std::nullopt;
        components[i] = component;
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
    // Written alpha first, two upper-case hex digits per component: rgba(255,0,0,128) gives
    // "80FF0000" and rgb(0,128,0) gives "FF008000".
    return QStringLiteral("%1%2%3%4")
        .arg(components[3], 2, 16, QLatin1Char('0'))
        .arg(components[0], 2, 16, QLatin1Char('0'))
        .arg(components[1], 2, 16, QLatin1Char('0'))
        .arg(components[2], 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Tries keywords, then hex, then the rgb functions; the first form that matches decides.
std::optional<QString> anyColor(std::string_view value)
{
    for (const NamedColor& named : namedColors)
        if (value == named.name)
            return QString::fromLatin1(named.argb);
    // Only #rrggbb and #rrggbbaa are accepted; a three-digit shorthand is not.
    if (!value.empty() && value.front() == '#' && (value.size() == 7 || value.size() == 9) && isHex(value.substr(1))) {
        const QString rgb = QString::fromLatin1(value.data() + 1, 6).toUpper();
        const QString alpha = value.size() == 9 ? QString::fromLatin1(value.data() + 7, 2).toUpper() : QStringLiteral("FF");
        // The alpha moves to the front: "#ff000080" becomes "80FF0000", and #rrggbb gets "FF".
        return alpha + rgb;
    }
    return functionColor(value);
}

// "10% 80%" or "100px 50px".
std::optional<Point> point(std::string_view value)
{
    const std::vector<std::string_view> parts = words(value);
    if (parts.size() != 2)
        return std::nullopt;
    Length lengths[2];
    for (int i = 0; i < 2; ++i) {
        std::string_view part = parts[std::size_t(i)];
        // Each of the two words must end in % or px; the unit decides whether the length is in
        // pixels.
        const bool percent = !part.empty() && part.back() == '%';
        // A bare "px" fails here, and a bare "%" leaves no digits, so its conversion below fails.
        const bool pixels = part.size() > 2 && part.substr(part.size() - 2) == "px";
        if (!percent && !pixels)
            return std::nullopt;
        part.remove_suffix(percent ? 1 : 2);
        const QByteArray number(part.data(), int(part.size()));
        bool ok = false;
        lengths[i] = {number.toDouble(&ok), pixels};
        // The negated range test also rejects NaN, so "-5%" and "nanpx" are unreadable, as is
        // anything past 10^9.
        if (!ok || !(lengths[i].value >= 0 && lengths[i].value <= 1e9))
            return std::nullopt;
    }
    return Point{lengths[0], lengths[1]};
}

Reading setTextDecoration(Style& style, std::string_view value)
{
    // Words apply in order, so in "underline noUnderline" the last one wins.
    Reading reading = Reading::read;
    for (const std::string_view word : words(value)) {
        // An unknown word returns at once, but underline changes from earlier words stay in the
        // style; lineThrough or overline makes the result unshown while later words still apply.
        if (word == "none" || word == "noUnderline")
            style.underlined = false;
        else if (word == "underline")
            style.underlined = true;
        else if (word == "lineThrough" || word == "overline")
            reading = Reading::unshown;
        else if (word != "noLineThrough" && word != "noOverline")
            return Reading::unreadable;
    }
    return reading;
}

// Sets `property` to the value paired with the first choice equal to `value`, compared
// case-sensitively; with no match the property is left as it was.
template <typename T>
Reading choose(std::optional<T>& property, std::string_view value,
               std::initializer_list<std::pair<std::string_view, T>> choices)
{
    for (const auto& choice : choices) {
        if (value == choice.first) {
            property = choice.second;
            return Reading::read;
        }
    }
    return Reading::unreadable;
}

// Of the region's height, in percent of the root container.
std::optional<double> percentOfHeight(const Length& length, const std::optional<Point>& rootExtent)
{
    if (!length.pixels)
        return length.value;
    // A pixel length needs the root extent's height in pixels: 540px in a 1080px root gives 50;
    // otherwise the length cannot be placed.
    if (rootExtent && rootExtent->y.pixels && rootExtent->y.value > 0)
        return 100 * length.value / rootExtent->y.value;
    return std::nullopt;
}

}  // namespace

void Style::apply(const Style& over)
{
    // A property set in `over` replaces this style's; one unset there leaves this style's value,
    // set or not.
    const auto take = [](auto& mine, const auto& theirs) {
        if (theirs)
            mine = theirs;
    };
    take(italic, over.italic);
    take(bold, over.bold);
    take(underlined, over.underlined);
    take(color, over.color);
    take(textAlign, over.textAlign);
    take(displayAlign, over.displayAlign);
    take(origin, over.origin);
    take(extent, over.extent);
}

Reading setProperty(Style& style, std::string_view name, std::string_view value)
{
    // Every reader below sees the value without surrounding white space.
    value = trimmed(value);
    using core::HAlign;
    using core::VAlign;
    if (name == "fontStyle")
        return choose(style.italic, value, {{"normal", false}, {"italic", true}, {"oblique", true}});
    if (name == "fontWeight")
        return choose(style.bold, value, {{"normal", false}, {"bold", true}});
    if (name == "textDecoration")
        return setTextDecoration(style, value);
    // start and end are taken as left and right, and justify is shown centred.
    if (name == "textAlign")
        return choose(style.textAlign, value,
                      {{"left", HAlign::left}, {"start", HAlign::left}, {"center", HAlign::center},
                       {"right", HAlign::right}, {"end", HAlign::right}, {"justify", HAlign::center}});
    if (name == "displayAlign")
        return choose(style.displayAlign, value,
                      {{"before", VAlign::top}, {"center", VAlign::center}, {"after", VAlign::bottom}});
    if (name == "color") {
        // An unreadable colour leaves the property unset rather than keeping an earlier value.
        style.color = colorValue(value);
        return style.color ? Reading::read : Reading::unreadable;
    }
    if (name == "origin" || name == "extent") {
        std::optional<Point>& property = name == "origin" ? style.origin : style.extent;
        // "auto" clears the property and counts as read; any other unreadable value also leaves it
        // unset.
        if (value == "auto") {
            property.reset();
            return Reading::read;
        }
        property = point(value);
        return property ? Reading::read : Reading::unreadable;
    }
    // Names not handled above, such as font family or size, are ignored and leave the style
    // untouched.
    return Reading::ignored;
}

std::optional<QString> colorValue(std::string_view value)
{
    std::optional<QString> color = anyColor(trimmed(value));
    // Opaque white in any form, such as "white", "#ffffff" or "rgb(255,255,255)", becomes the
    // empty string that stands for the document's own colour.
    if (color && *color == QLatin1String("FFFFFFFF"))
        return QString();
    return color;
}

core::VAlign screenAlignment(const Style& region, const std::optional<Point>& rootExtent)
{
    const core::VAlign align = region.displayAlign.value_or(core::VAlign::top);
    // With no origin the region starts at the top; a pixel origin without a usable root height
    // gives nullopt, and the display alignment is returned as it is.
    const std::optional<double> top = region.origin ? percentOfHeight(region.origin->y, rootExtent) : 0.0;
    std::optional<double> height = region.extent ? percentOfHeight(region.extent->y, rootExtent) : std::nullopt;
    if (!top)
        return align;
    // Without an extent the region reaches the bottom of the screen: an origin at 70% gives a
    // height of 30.
    if (!region.extent)
        height = 100 - *top;
    if (!height)
        return align;
    // The height on the screen, in percent, where the text sits: origin 10% 80%, extent 80% 10%
    // and after give 80 + 10 = 90, which is bottom.
    const double at = align == core::VAlign::top ? *top : align == core::VAlign::center ? *top + *height / 2 : *top + *height;
    // From 40 to 60 inclusive the result is center.
    if (at < 40)
        return core::VAlign::top;
    if (at > 60)
        return core::VAlign::bottom;
    return core::VAlign::center;
}

bool isTtmlNamespace(std::string_view ns)
{
    return ns == "http://www.w3.org/ns/ttml" || ns == "http://www.w3.org/2006/10/ttaf1" ||
           ns == "http://www.w3.org/2006/04/ttaf1";
}

namespace {

// "<a TTML namespace>#<one of the suffixes>".
bool isTtmlPart(std::string_view ns, std::initializer_list<std::string_view> suffixes)
{
    // The part before the first '#' must be a TTML namespace, and the part after it must equal one
    // of the suffixes exactly.
    const std::size_t hash = ns.find('#');
    if (hash == std::string_view::npos || !isTtmlNamespace(ns.substr(0, hash)))
        return false;
    for (const std::string_view suffix : suffixes)
        if (ns.substr(hash + 1) == suffix)
            return true;
    return false;
}

}  // namespace

bool isStylingNamespace(std::string_view ns)
{
    return isTtmlPart(ns, {"styling", "style"});
}

bool isParameterNamespace(std::string_view ns)
{
    return isTtmlPart(ns, {"parameter"});
}

}  // namespace ttml
