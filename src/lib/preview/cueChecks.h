#pragma once

#include "core/cueTable.h"
#include "preview/frame.h"

#include <QSize>
#include <QStringList>

// What a preview says beside each cue.
namespace preview {

// The warnings of cue `i` of the table (in order of start times), each a few
// words: overlapping the cue before it, shorter than 15 frames or closer than
// 2 frames to the cue before at `rate`, a line of more than 52 characters (the
// limits of the delivery checks), and ink off a frame of `size`.
QStringList cueWarnings(const core::SubtitleTable& cues, int i, const core::EditRate& rate, const Look& look,
                        const QSize& size);

}  // namespace preview
