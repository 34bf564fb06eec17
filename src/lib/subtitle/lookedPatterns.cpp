#include "subtitle/lookedPatterns.h"

namespace subtitle {

namespace {

// More than the looks of a real film, which are a few places and styles.
constexpr std::size_t maximumLooks = 1024;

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
    if (!lastLayouts_)
        return nullptr;
    // A pattern costs more to make than the cue it is made of costs to print
    // whole, so it is made only for a look and layout met before.
    const auto [slot, first] = lastLayouts_->try_emplace(layout);
    return first ? nullptr : &slot->second;
}

LookedPatterns::Layouts* LookedPatterns::layoutsOf(const core::CueLook& look)
{
    if (tooMany_)
        return nullptr;
    const auto kept = byLook_.find(look);
    if (kept != byLook_.end())
        return &kept->second;
    if (byLook_.size() == maximumLooks) {
        tooMany_ = true;
        byLook_.clear();
        return nullptr;
    }
    return &byLook_[look];
}

}  // namespace subtitle
