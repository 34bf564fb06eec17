#pragma once

#include "core/cueTable.h"
#include "xml/printer.h"

#include <cstddef>
#include <unordered_map>

namespace subtitle {

// The patterns of the Subtitle elements of cues with a look of their own,
// by look and layout (see SubtitleElements), so that a film of such cues is
// printed as cheaply as one in the job's style. Cues that look alike share a
// look only while they follow each other, so looks are told apart by their
// values. Past a few thousand looks, further ones get no pattern: a document
// whose every cue looks different would otherwise keep a pattern a cue.
class LookedPatterns {
public:
    // The pattern of cues of this look and layout, empty until it is made;
    // nullptr for a look beyond those kept.
    xml::Pattern* of(const core::CueLook& look, int layout);

private:
    struct LookHash {
        std::size_t operator()(const core::CueLook& look) const;
    };
    using Layouts = std::unordered_map<int, xml::Pattern>;  // whose members stay where they are

    Layouts* layoutsOf(const core::CueLook& look);

    std::unordered_map<core::CueLook, Layouts, LookHash> byLook_;
    // The look asked for last and its patterns: most cues follow one of their look.
    const core::CueLook* last_ = nullptr;
    Layouts* lastLayouts_ = nullptr;
};

}  // namespace subtitle
