#pragma once

#include "core/cueTable.h"
#include "core/report.h"
#include "handler/handler.h"
#include "preview/frame.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

// A job's cues drawn as a server projects them, before anything is written.
namespace handler {

// What a preview of a job shows.
struct Preview {
    core::SubtitleTable cues;  // read and moved as the job would write them, in order of start times
    preview::Look look;        // the job's style
    QSize frame = preview::flat2k;  // the package's picture at 2K, else 1998 x 1080
    core::EditRate rate;            // the output's
    QVector<QStringList> warnings;  // beside each cue
};

// Reads the job's input as a conversion does (the job completed and checked
// alike, the cues moved by its source rate and offset onto the output's
// rate) and writes nothing. With a package, its picture size and edit rate
// come from the composition the job subtitles, read under the package's
// shared lock. Warnings about the input go to `reporter`.
Preview preparePreview(const Job& job, core::Reporter& reporter);

// The picture size at 2K of a composition whose ScreenAspectRatio is `aspect`
// ("1.85", or "1998 1080" as SMPTE writes it): the 2048 x 1080 container's
// full height, or its full width for pictures wider than it; 1998 x 1080
// when it is none.
QSize pictureSize(const QString& aspect);

// A time of the preview as "H:MM:SS,mmm" (a full stop allowed, the
// milliseconds optional), in ticks; throws naming the text otherwise.
qint64 previewTime(const QString& text);

// The index of the first cue shown at `ticks`, -1 for none.
int cueAt(const Preview& preview, qint64 ticks);

// The frame with cue `index` on it, the empty frame for -1.
QImage frameOf(const Preview& preview, int index);

// Writes the frame shown at `ticks` as a PNG file at `path`; a time between
// cues writes the empty frame, with a warning.
void writeFrameAt(const Preview& preview, qint64 ticks, const QString& path, core::Reporter& reporter);

// Writes each cue's frame into the folder `folder`, made when missing, as
// 0001.png, 0002.png... by cue number; returns how many.
int writeEveryFrame(const Preview& preview, const QString& folder, core::Reporter& reporter);

}  // namespace handler
