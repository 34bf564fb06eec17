#pragma once

#include "dcp/package.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The subtitled compositions that earlier runs added to a package, told apart
// from its original ones. A playlist is such a composition when its file has
// the name this program gives it (CPL_SUB_<uuid>.xml, see isEarlierRun). Its
// original is the other playlist whose reels it repeats: as many reels, each
// holding every asset Id of the original's reel. What it adds is the subtitle
// or caption track whose Id the original's first reel lacks; its language is
// the track's Language, or for an Interop caption track, which carries none,
// that of the document it names.
namespace dcp {

// What a subtitled composition of an earlier run adds to its original.
struct Subtitling {
    QString original;  // the file name of its original's playlist, "" when the package holds none
    TrackKind kind = TrackKind::subtitles;
    QString language;  // the tag of its added track, "" when none is found
};

// A playlist of the package and, for a subtitled composition of an earlier
// run, what that adds.
struct Composition {
    Document playlist;
    std::optional<Subtitling> subtitling;
};

// Tells the package's playlists apart; `assetMap` (its bytes, "" for none)
// locates the documents of Interop caption tracks. Reads nothing else and
// fails on nothing: a playlist without reels is an original.
QVector<Composition> classify(const QString& dcpDir, const QVector<Document>& playlists, const QByteArray& assetMap);

// The playlists among `compositions` that are no subtitled composition of an earlier run.
QVector<Document> originals(const QVector<Composition>& compositions);

// "subtitles" or "closed captions".
QString kindName(TrackKind kind);

// The subtitled composition of an earlier run of `originalFile` with this
// kind and language (tags compared in any letter case), or nullptr.
const Composition* earlierSubtitle(const QVector<Composition>& compositions, const QString& originalFile,
                                   TrackKind kind, const QString& language);

// What leaves the package when `replaced` is replaced: its playlist, and the
// files that only it uses, by the assets of its reels that no other playlist
// names; with an Interop document, the files its fonts are in, unless the
// document's folder holds a file that stays. A folder that the files emptied
// leaves as a whole.
struct Removal {
    QStringList ids;    // the asset map's and packing list's entries that leave
    QStringList paths;  // the files and folders in the package that leave
};

Removal removal(const QString& dcpDir, const Composition& replaced, const QVector<Composition>& compositions,
                const xml::Element& assetMap);

}  // namespace dcp
