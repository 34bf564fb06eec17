#pragma once

#include "core/cueTable.h"

#include <QString>
#include <QStringList>

// The checks that SMPTE deliveries make of a subtitle's cues, which this tool
// only warns about.
namespace subtitle {

// The rules of one cue that a common delivery profile sets: at least 15
// frames long, at least 2 frames after the cue before it, and no line of more
// than 52 characters.
bool tooShort(const core::Cue& cue, const core::EditRate& rate);
bool tooSoonAfter(const core::Cue& before, const core::Cue& cue, const core::EditRate& rate);
bool tooLong(const core::Cue& cue);

// What a common delivery profile refuses and this tool only warns about: a
// first cue before 4 s, cues shorter than 15 frames or closer than 2 frames to
// the one before, lines of more than 52 characters, and no language.
QStringList deliveryWarnings(const core::SubtitleTable& cues, const core::EditRate& rate,
                             const QString& language);

}  // namespace subtitle
