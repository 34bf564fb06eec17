#pragma once

#include "core/cueTable.h"
#include "core/standard.h"

#include <QByteArray>
#include <QString>

// Reads the cinema subtitle documents of both standards: an Interop
// DCSubtitle and an SMPTE SubtitleReel, into the cue table.
namespace cinema {

// What a cinema subtitle document holds: its cues with their own looks, and
// where the font it loads is.
struct Document {
    core::Reading reading;
    core::Standard standard = core::Standard::interop;
    QString fontUri;  // an Interop LoadFont's URI, relative to the document; "" for none
    QString fontId;   // what an SMPTE LoadFont names, "urn:uuid:…"; "" for none
    core::EditRate editRate;  // an SMPTE document's; 24 1 for Interop
};

// The document in `bytes`: each Subtitle's times (Interop ticks or
// milliseconds; SMPTE frames at its time code and edit rates, from its
// StartTime), fades, and each Text as a line with its place and the font
// attributes that the Font elements around it give (inner ones over outer
// ones), its spans italic, bold, underlined or coloured as they say. Cues come
// in order of their start. Throws naming `fileName` and the Subtitle at fault
// for a time that is none, a cue that ends before it starts, an image
// subtitle, or a root that is neither document; and naming the line for a
// document that is not well-formed, or breaks the guards of xml::Stream, or
// whose EditRate, TimeCodeRate or StartTime comes after its SubtitleList.
// The document is read as it streams past, never held as a tree.
Document readDocument(const QByteArray& bytes, const QString& fileName);

// The same for the document in the file at `path`, read piece by piece.
Document readDocumentFile(const QString& path);

}  // namespace cinema
