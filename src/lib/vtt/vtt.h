#pragma once

#include "core/cueTable.h"

#include <QString>

// Reads WebVTT files into the cue table.
namespace vtt {

// The cues of a WebVTT text, in order of their start times, the warnings
// about what was skipped, dropped or removed, and the cue that ends latest;
// `fileName` only names the file in messages. Throws when the text does not
// start with "WEBVTT", on a timing line that cannot be read, and when no cue
// is found.
core::Reading parse(const QString& text, const QString& fileName);

// Reads the WebVTT file `file`: piece by piece while it is UTF-8, as WebVTT
// files are, else whole in `encoding` or the one detected (see core::decode).
core::Reading main(const QString& file, const QString& encoding = QString());

}  // namespace vtt
