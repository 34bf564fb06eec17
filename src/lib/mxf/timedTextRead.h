#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Reads what an SMPTE timed text track file carries: its subtitle document,
// its ancillary resources (fonts) and its length.
namespace mxf {

struct TimedTextContent {
    QByteArray xml;                // the SubtitleReel document
    QVector<QByteArray> resources;  // the ancillary resources (fonts), in the file's order
    qint64 duration = 0;           // in frames of its edit rate; 0 when the file does not say
};

// The content of the track file in `file`, walked packet by packet. Throws
// naming `fileName` and the byte at fault when it is not an MXF file, a
// packet runs past its end, the essence is encrypted, or it holds no
// subtitle document.
TimedTextContent readTimedText(const QByteArray& file, const QString& fileName);

}  // namespace mxf
