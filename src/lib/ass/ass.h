#pragma once

#include "core/cueTable.h"

#include <QString>

// Reads SubStation Alpha scripts (.ass, v4+, and .ssa, v4) into the cue table.
namespace ass {

// The cues of a script's text, in order of their start times, the warnings
// about what was skipped, dropped or removed, and the cue that ends latest;
// `fileName` only names the file in messages. Throws on an event line that
// cannot be read, naming it, and when no cue is found.
core::Reading parse(const QString& text, const QString& fileName);

// Reads the script file `file`: piece by piece while it is UTF-8, else whole
// in `encoding` or the one detected (see core::decode).
core::Reading main(const QString& file, const QString& encoding = QString());

}  // namespace ass
