#pragma once

#include "core/cueTable.h"

#include <QString>
#include <QStringList>

// The checks that SMPTE deliveries make of a subtitle's cues, which this tool
// only warns about.
namespace subtitle {

// What a common delivery profile refuses and this tool only warns about: a
// first cue before 4 s, cues shorter than 15 frames or closer than 2 frames to
// the one before, lines of more than 52 characters, and no language.
QStringList deliveryWarnings(const core::SubtitleTable& cues, const core::EditRate& rate,
                             const QString& language);

}  // namespace subtitle
