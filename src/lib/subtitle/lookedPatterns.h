#pragma once

#include "core/cueTable.h"
#include "xml/printer.h"

#include <cstddef>
#include <unordered_map>

namespace subtitle {

// The patterns of the Subtitle elements of cues with a look of their own,
// by look and layout (see SubtitleElements), so that a film of such cues is
// printed as cheaply as one in the job's style. Readers share a look only
// among cues close to each other, so looks are told apart by their values. A document of more than a thousand looks is one whose cues each
// look their own way, where looking patterns up would cost more than they
// spare: from then on no cue has one.
class LookedPatterns {
public:
    // The pattern of cues of this look and layout, empty until it is made;
    // nullptr the first time they are met, and once too many looks are met.
    xml::Pattern* of(const core::CueLook& look, int layout);

private:
    struct LookHash {
        std::size_t operator()(const core::CueLook& look) const;
    };
    using Layouts = std::unordered_map<int, xml::Pattern>;  // whose members stay where they are

    Layouts* layoutsOf(const core::CueLook& look);

    std::unordered_map<core::CueLook, Layouts, LookHash> byLook_;
    // The look asked for last and its patterns: cues of one look often follow each other.
    const core::CueLook* last_ = nullptr;
    Layouts* lastLayouts_ = nullptr;
    bool tooMany_ = false;  // whether more looks were met than patterns pay for
};

}  // namespace subtitle
