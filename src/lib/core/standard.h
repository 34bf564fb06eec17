#pragma once

#include <QString>

// The words every stage shares for what a job makes: the digital cinema
// standard and the kind of track.
namespace core {

// The digital cinema standard of a subtitle or a package.
enum class Standard { interop, smpte };

// What a subtitle is added to a package as: a subtitle track or a closed
// caption track.
enum class TrackKind { subtitles, closedCaptions };

// "Interop" or "SMPTE", as messages name the standard.
QString standardName(Standard standard);

}  // namespace core
