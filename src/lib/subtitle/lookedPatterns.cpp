#include "subtitle/lookedPatterns.h"

namespace subtitle {

namespace {

// Enough for the looks of any real film; each keeps a few short patterns.
constexpr std::size_t maximumLooks = 4096;

void combine(std::size_t& hash, std::size_t value)
{
    hash = hash * 31 + value;
}

void combine(std::size_t& hash, const QString& value)
{
    combine(hash, std::size_t(qHash(value)));
}

}  // namespace

std::size_t LookedPatterns::LookHash::operator()(const core::CueLook& look) const
{
    std::size_t hash = std::size_t(look.fadeUp) * 31 + std::size_t(look.fadeDown);
    for (const core::LineLook& line : look.lines) {
        for (const QString* value : {&line.vAlign, &line.vPosition, &line.hAlign, &line.hPosition, &line.direction,
                                     &line.size, &line.color, &line.effect, &line.effectColor, &line.script})
            combine(hash, *value);
        combine(hash, 1);  // ends the line, so that values do not slide into the next one
    }
    return hash;
}

xml::Pattern* LookedPatterns::of(const core::CueLook& look, int layout)
{
    if (&look != last_) {
        last_ = &look;
        lastLayouts_ = layoutsOf(look);
    }
    return lastLayouts_ ? &(*lastLayouts_)[layout] : nullptr;
}

LookedPatterns::Layouts* LookedPatterns::layoutsOf(const core::CueLook& look)
{
    const auto kept = byLook_.find(look);
    if (kept != byLook_.end())
        return &kept->second;
    if (byLook_.size() >= maximumLooks)
        return nullptr;
    return &byLook_[look];
}

}  // namespace subtitle
