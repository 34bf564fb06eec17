#pragma once

#include "core/cueTable.h"

#include <QByteArray>
#include <QString>

// Reads TTML documents (TTML 1, DFXP, the IMSC 1 text profiles) into the cue
// table.
namespace ttml {

// The cues of a TTML document (root <tt>): one for each paragraph (<p>) in
// the body, or one for each stretch of its time in which the same texts show
// when its spans have times of their own, in order of their start times.
// Times count from the parent's begin, as TTML times them; a paragraph shows
// until its parent ends when neither it nor its ancestors say otherwise.
// Spans keep italic, bold, underline and colour; a paragraph's text
// alignment and its region place the cue. Warnings tell what was dropped or
// left out; a time that cannot be read, or a cue that reaches 100 hours,
// ends the job naming the line. `fileName` only names the file in messages.
core::Reading parse(const QByteArray& document, const QString& fileName);

// Reads the TTML document `file` into its cues, piece by piece: the file is
// never held whole.
core::Reading main(const QString& file);

}  // namespace ttml
