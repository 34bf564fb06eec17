#pragma once

#include "core/time.h"
#include "core/version.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVector>

#include <functional>

namespace mxf {

// A font the subtitle XML loads: `id` is the urn:uuid inside its `LoadFont`.
struct Font {
    QUuid id;
    QByteArray bytes;
};

// What makes two track files of the same content differ: by default random
// ids and the current UTC time; tests fix them to get the same bytes each time.
struct Stamp {
    QDateTime time;                   // invalid: the current time
    std::function<QUuid()> newId;     // empty: QUuid::createUuid
    QString version = core::version;  // Kestrane's, as the file names its writer
};

// The fonts of one track file may weigh this much together, in bytes (10 MB).
constexpr qint64 fontLimit = 10 * 1024 * 1024;

// The bytes of an SMPTE timed text track file (ST 429-5, OP-Atom) holding
// `xml`, an ST 428-7 SubtitleReel, and each font its `LoadFont` elements name,
// in their order, as ancillary resources. The XML's `Id` becomes the
// descriptor's ResourceID; `assetId` (the id the playlist, packing list and
// asset map use) names the source package. `duration` is the reel's length in
// frames. Throws std::runtime_error before building anything when the XML is
// not an SMPTE SubtitleReel with a urn:uuid `Id`, its `EditRate` differs from
// `editRate`, `assetId` is null or the XML's `Id`, `duration` is below one, a
// `LoadFont` has no font or a font no `LoadFont`, or the fonts weigh more than
// fontLimit together.
// The whole file is built in memory, for the caller to save atomically.
QByteArray timedText(const QByteArray& xml, const QVector<Font>& fonts, const core::EditRate& editRate, qint64 duration,
                     const QUuid& assetId, const Stamp& stamp = {});

}  // namespace mxf
