#pragma once

#include "core/cueTable.h"
#include "core/report.h"

#include <QString>

// How a job moves the input's times onto the picture of its output: the
// conform from the rate the subtitle was timed against, then the offset.
namespace handler {

// A job's source rate and offset, read from their texts.
struct Retiming {
    enum class Source { clock, rate, sequence };
    Source source = Source::clock;  // clock: the input's times stay as they are
    core::EditRate sourceRate;     // with Source::rate
    qint64 offset = 0;              // ticks, or frames at the output's rate
    bool offsetInFrames = false;
    QString offsetText;             // as typed, "" for none
};

// Reads the source rate ("" for none, "sequence", "25", "24000/1001",
// "23.976") and the offset ("-00:00:10,000", "+1.5s", "240f"); throws naming
// the text that is neither. `finalCutPro`: only a Final Cut Pro input has
// titles whose own rates "sequence" can take.
Retiming readRetiming(const QString& sourceRate, const QString& offset, bool finalCutPro);

// Moves the cues of `reading` onto an output at `output` fps: scaled by
// source / output when the rates differ (each title by its own rate for
// "sequence"), then shifted by the offset, cues before 0 cut there or
// dropped, with one warning. Refuses rates that are not a speed change of the
// output's by less than 5 %, and a table that the offset leaves empty or
// moves past what a document holds. Without a source rate it warns when
// Final Cut Pro titles are timed at another rate, saying how far they drift.
// Reports what it did as the job's timing. `fileName` names the input.
void retime(core::Reading& reading, const Retiming& retiming, const core::EditRate& output,
            const QString& fileName, core::Reporter& reporter);

}  // namespace handler
