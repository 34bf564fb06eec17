/*
 * Locates the subtitle or closed caption track files of a package's composition so they can be
 * read back as a subtitle source. subtitleSource reads the asset map to tell the standard, then
 * picks the playlist: the one chosen by Id, or else the only subtitled one. It prefers subtitles
 * over closed captions and walks the reels in order. Each reel records its timing and, where it
 * holds a track of that kind, the file the asset map locates and the track's entry point. Every
 * problem fails with a message naming the package, playlist or reel.
 */
#include "dcp/source.h"

#include "dcp/composition.h"
#include "core/report.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace dcp {

using core::fail;
using xml::Element;
using xml::firstChild;

namespace {

// The first track of `kind` in a reel's asset list, or nullptr.
const Element* trackOf(const Element& reel, TrackKind kind)
{
    // Only the first AssetList is searched, and the first asset of the kind wins when a reel holds
    // several.
    if (const Element* assets = firstChild(reel, QStringLiteral("AssetList")))
        for (const Element& asset : assets->children)
            if (trackKind(asset) == kind)
                return &asset;
    return nullptr;
}

bool hasTrack(const Element& playlist, TrackKind kind)
{
    for (const Element* reel : reelsOf(playlist))
        if (trackOf(*reel, kind))
            return true;
    return false;
}

// The playlists with subtitles or closed captions.
QVector<Document> subtitled(const QVector<Document>& playlists)
{
    QVector<Document> found;
    for (const Document& playlist : playlists)
        if (hasTrack(playlist.root, TrackKind::subtitles) || hasTrack(playlist.root, TrackKind::closedCaptions))
            found << playlist;
    return found;
}

// The chosen composition, or the only subtitled one.
Document chosen(const QString& dcpDir, const QVector<Document>& playlists, const QString& playlistId)
{
    // A given Id, or a package with no playlists at all, is left to chosenPlaylist. Only without
    // an Id must exactly one subtitled composition exist.
    if (!playlistId.isEmpty() || playlists.isEmpty())
        return chosenPlaylist(dcpDir, playlists, playlistId);
    const QVector<Document> candidates = subtitled(playlists);
    if (candidates.isEmpty())
        fail(QStringLiteral("the package \"%1\" holds no composition with subtitles or closed captions; it holds %2")
                 .arg(dcpDir, compositionList(playlists)));
    // Several candidates fail with their list rather than picking one.
    if (candidates.size() > 1)
        fail(QStringLiteral("the package \"%1\" holds %2 compositions with subtitles or closed captions: %3; choose "
                            "one by its Id (--cpl ID, or --from-cpl ID beside --dcp)")
                 .arg(dcpDir)
                 .arg(candidates.size())
                 .arg(compositionList(candidates)));
    return candidates.first();
}

// The file of a reel's track, in the package: one the asset map locates
// within the package folder, which is there and not encrypted.
QString trackFile(const QString& dcpDir, const Element& track, int reel, const QHash<QString, QString>& paths,
                  const QString& playlistPath)
{
    const QString id = xml::childText(track, QStringLiteral("Id"));
    // The asset map's paths are keyed by bare ids, so the playlist's Id, which may carry a urn
    // prefix, goes through bareId first.
    const QString path = paths.value(bareId(id));
    if (path.isEmpty())
        fail(QStringLiteral("the asset map of the package \"%1\" does not locate the %2 \"%3\" of reel %4 in \"%5\"")
                 .arg(dcpDir, track.name, id)
                 .arg(reel)
                 .arg(playlistPath));
    const QString file = QDir::cleanPath(QDir(dcpDir).filePath(path));
    // Absolute paths and paths that begin by climbing out of the package folder are refused; the
    // test looks at the path as the asset map writes it, not at the cleaned file.
    if (QDir::isAbsolutePath(path) || path.startsWith(QLatin1String("../")) || path == QLatin1String(".."))
        fail(QStringLiteral("the asset map of the package \"%1\" locates the %2 of reel %3 at \"%4\", outside the "
                            "package")
                 .arg(dcpDir, track.name)
                 .arg(reel)
                 .arg(path));
    // Encryption is tested before existence, so an encrypted track is refused for its key even
    // when its file is also missing.
    if (firstChild(track, QStringLiteral("KeyId")))
        fail(QStringLiteral("the %1 of reel %2 in \"%3\" is encrypted (it has a KeyId): \"%4\" cannot be read "
                            "without its key; use an unencrypted version of the package")
                 .arg(track.name)
                 .arg(reel)
                 .arg(playlistPath, file));
    // isFile is false for a folder as well as for a missing path.
    if (!QFileInfo(file).isFile())
        fail(QStringLiteral("the %1 of reel %2 in \"%3\" is the file \"%4\", which is not there")
                 .arg(track.name)
                 .arg(reel)
                 .arg(playlistPath, file));
    return file;
}

qint64 entryPointOf(const Element& track)
{
    const QString text = xml::childText(track, QStringLiteral("EntryPoint"));
    bool number = false;
    const qint64 frames = text.toLongLong(&number);
    // A missing, non-numeric, zero or negative EntryPoint counts as 0: "48" gives 48, while "-5"
    // or "" gives 0.
    return number && frames > 0 ? frames : 0;
}

}  // namespace

Source subtitleSource(const QString& dcpDir, const QString& playlistId)
{
    if (dcpDir.isEmpty() || !QFileInfo(dcpDir).isDir())
        fail(QStringLiteral("the package folder \"%1\" does not exist").arg(dcpDir));
    // Only regular files, sorted by name, are offered to documentName and packageDocuments.
    const QStringList names = QDir(dcpDir).entryList(QDir::Files, QDir::Name);
    const QString assetMapName =
        documentName(dcpDir, names, assetMapKind, QStringLiteral("a file named ASSETMAP or ASSETMAP.xml"));
    const Element assetMap = xml::parse(readDocument(dcpDir, assetMapName).bytes, QDir(dcpDir).filePath(assetMapName));

    Source source;
    // Only the SMPTE asset map namespace selects SMPTE; any other namespace, Interop's included,
    // is read as Interop.
    source.standard = assetMap.ns == smpteAmUri ? Standard::smpte : Standard::interop;
    const Document playlist = chosen(dcpDir, packageDocuments(dcpDir, names, source.standard).playlists, playlistId);
    source.playlist = playlist.fileName;
    const QString playlistPath = QDir(dcpDir).filePath(playlist.fileName);
    // A composition holding both kinds yields its subtitles. The check that follows catches a
    // playlist chosen by Id that holds neither kind.
    source.kind = hasTrack(playlist.root, TrackKind::subtitles) ? TrackKind::subtitles : TrackKind::closedCaptions;
    if (!hasTrack(playlist.root, source.kind))
        fail(QStringLiteral("the composition \"%1\" of the package \"%2\" (%3) has no subtitles or closed captions")
                 .arg(xml::childText(playlist.root, QStringLiteral("Id")), dcpDir, playlist.fileName));

    const QHash<QString, QString> paths = assetPaths(assetMap);
    const QVector<const Element*> reels = reelsOf(playlist.root);
    for (int i = 0; i < reels.size(); ++i) {
        SourceReel reel;
        // Timing is read for every reel, even one without a track, so timingOf throws on any
        // malformed reel.
        reel.timing = timingOf(*reels[i], i + 1, playlistPath);
        if (const Element* track = trackOf(*reels[i], source.kind)) {
            reel.file = trackFile(dcpDir, *track, i + 1, paths, playlistPath);
            reel.entryPoint = entryPointOf(*track);
        }
        // Every reel is appended in playlist order; one without a track keeps an empty file and
        // the default entry point.
        source.reels << reel;
    }
    return source;
}

}  // namespace dcp
