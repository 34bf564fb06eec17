#pragma once

#include "dcp/package.h"
#include "dcp/subtitled.h"

#include <QString>
#include <QVector>

#include <optional>

// What a package holds, as a front end shows it: its standard and its
// compositions, each subtitled one with its language and kind. Only reads.
namespace dcp {

struct CompositionSummary {
    QString id;        // as the playlist gives it, such as "urn:uuid:..."
    QString title;     // ContentTitleText
    QString fileName;  // of the playlist in the package folder
    int reels = 0;
    qint64 duration = 0;  // frames of all reels together
    core::EditRate editRate;  // of its first reel
    QString aspectRatio;      // its first picture's ScreenAspectRatio as written ("1.85", "1998 1080"), "" for none
    bool encrypted = false;
    std::optional<Subtitling> subtitling;  // of a subtitled composition of an earlier run
    QString originalId;                    // its original's Id, "" when there is none
};

struct Summary {
    Standard standard = Standard::interop;
    QVector<CompositionSummary> compositions;  // in the order of their file names
};

// Reads the package in `dcpDir`: its asset map tells the standard, and every
// playlist (see packageDocuments) a composition. Fails naming the folder or
// the file when there is no package or a playlist cannot be read.
Summary summarize(const QString& dcpDir);

// An edit rate as people write it: "24" for 24 1, "24000/1001" otherwise.
QString frameRateText(const core::EditRate& editRate);

}  // namespace dcp
