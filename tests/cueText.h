#pragma once

#include "core/cueTable.h"

#include <QString>
#include <QStringList>

// Cues written as short texts, for the suites that compare what readers give.
namespace cueText {

// A span as "<flags>text</>": i, b, u and #colour.
QString tagged(const core::Span& span);

// Spans as text, a styled one tagged.
QString styled(const core::Line& line);

// Every cue as "in-out|line|line", times in ticks, italic spans in brackets.
QStringList bracketed(const core::SubtitleTable& cues);

}  // namespace cueText
