#pragma once

#include "core/cueTable.h"
#include "core/decode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads SRT files into the cue table.
namespace srt {

// "H:M:S,mmm" (one or more digits of hours, one or two of minutes and of
// seconds, a full stop or a comma before one to three digits of milliseconds,
// or no milliseconds) to ticks of 4 ms, halves to the even tick; 998 and 999
// ms carry into the next second. Throws on a time that cannot be read, or
// whose minutes or seconds are past 59, saying which.
qint64 timeConvert(const QString& srtTime);

// The cues of an SRT text, in order of their start times, the warnings
// about what was skipped, dropped, removed or reordered, and the cue that ends
// latest; `fileName` only names the file in messages. Throws when no cue is
// found, and naming its line on a cue that ends at 100 hours or later.
core::Reading parse(const QString& text, const QString& fileName);

// Reads the SRT file `file` into its cues; `encoding` as for `decode`. A
// file without a chosen encoding is read piece by piece while it is UTF-8,
// and whole, in its encoding, once it shows not to be.
core::Reading main(const QString& file, const QString& encoding = QString());

}  // namespace srt
