/*
 * Maps an element's local name to its Name through a 64-slot table built at compile time, then
 * tells the XML stream what to take of that element. Each known name sits in the slot slotOf
 * computes for it, stored as its Name value (its index plus one, with 0 marking an empty slot).
 * The static_asserts prove that every Name is listed and that no two names share a slot. A lookup
 * reads one slot and compares the name with the single candidate there.
 */
#include "fcp/names.h"

#include <iterator>

namespace fcp {

namespace {

// In the order of Name, which follows `other`.
constexpr std::string_view knownNames[] = {
    "alignment", "clipitem", "effect", "effectid", "enabled", "end", "filter", "generatoritem", "in", "media",
    "name", "ntsc", "parameter", "parameterid", "rate", "sequence", "start", "timebase", "track", "transitionitem",
    "value", "video", "xmeml",
};
// Name::xmeml is last and `other` is 0, so its value equals the count of known names.
static_assert(std::size(knownNames) == std::size_t(Name::xmeml), "a name for every Name");

// Names are looked up for every element: by a slot computed from their
// length and first and last letters, which no two known names share.
constexpr std::size_t slotCount = 64;

constexpr std::size_t slotOf(std::string_view name)
{
    // For "in": 2 + 6 x 105 + 110 = 742, and 742 % 64 = 38.
    return (name.size() + 6 * static_cast<unsigned char>(name.front()) + static_cast<unsigned char>(name.back())) % slotCount;
}

struct SlotTable {
    unsigned char names[slotCount] = {};  // Name by slot; `other` where none
};

constexpr SlotTable slotTable()
{
    SlotTable table;
    for (std::size_t i = 0; i < std::size(knownNames); ++i)
        table.names[slotOf(knownNames[i])] = static_cast<unsigned char>(i + 1);
    return table;
}
constexpr SlotTable knownSlots = slotTable();

constexpr bool slotsApart()
{
    std::size_t taken = 0;
    for (const unsigned char name : knownSlots.names)
        taken += name != 0;
    return taken == std::size(knownNames);
}
static_assert(slotsApart(), "two known names share a slot");

Name nameOf(std::string_view name)
{
    // front() and back() need at least one character.
    if (name.empty())
        return Name::other;
    const unsigned char index = knownSlots.names[slotOf(name)];
    if (index == 0)
        return Name::other;
    const std::string_view known = knownNames[index - 1];
    // An unknown name can land in a known name's slot, so the text itself is compared.
    if (known.size() != name.size())
        return Name::other;
    for (std::size_t i = 0; i < known.size(); ++i)  // too short to be worth a call to memcmp
        if (known[i] != name[i])
            return Name::other;
    return Name(index);
}

}  // namespace

QLatin1String spelling(Name name)
{
    const std::string_view text = knownNames[std::size_t(name) - 1];
    return QLatin1String(text.data(), int(text.size()));
}

bool holdsText(Name name)
{
    switch (name) {
    case Name::alignment:
    case Name::effectid:
    case Name::enabled:
    case Name::end:
    case Name::in:
    case Name::name:
    case Name::ntsc:
    case Name::parameterid:
    case Name::start:
    case Name::timebase:
    case Name::value:
        return true;
    default:
        return false;
    }
}

bool hasId(Name name)
{
    return name == Name::sequence || name == Name::generatoritem || name == Name::clipitem;
}

xml::Stream::Choice choice(std::string_view localName, std::string_view)
{
    const Name name = nameOf(localName);
    return {name != Name::other, holdsText(name), static_cast<unsigned char>(name), hasId(name)};
}

}  // namespace fcp
