#include "preview/cueChecks.h"

#include "subtitle/deliveryChecks.h"

namespace preview {

QStringList cueWarnings(const core::SubtitleTable& cues, int i, const core::EditRate& rate, const Look& look,
                        const QSize& size)
{
    const core::Cue& cue = cues[i];
    QStringList warnings;
    if (i > 0 && cue.TimeIn < cues[i - 1].TimeOut)
        warnings << QStringLiteral("overlaps the cue before");
    else if (i > 0 && subtitle::tooSoonAfter(cues[i - 1], cue, rate))
        warnings << QStringLiteral("less than 2 frames after the cue before");
    if (subtitle::tooShort(cue, rate))
        warnings << QStringLiteral("shorter than 15 frames");
    if (subtitle::tooLong(cue))
        warnings << QStringLiteral("a line of more than 52 characters");
    if (offScreen(cue, look, size))
        warnings << QStringLiteral("off the screen");
    return warnings;
}

}  // namespace preview
