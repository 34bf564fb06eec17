/*
 * Sorts a package's playlists into originals and the subtitled playlists that earlier runs made,
 * and works out what replacing one of those would remove. classify pairs each earlier-run playlist
 * with the first original whose reels it repeats, and records the track it adds and that track's
 * language, read through the asset map's paths. earlierSubtitle then looks up such a playlist by
 * original, kind and language. removal takes the asset map and the same compositions, and yields
 * the Ids and package paths that leave with the replaced one.
 */
#include "dcp/subtitled.h"

#include "dcp/composition.h"
#include "core/files.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace dcp {

using xml::Element;
using xml::firstChild;

namespace {

// The assets of a reel, by their bare Ids.
QVector<const Element*> assetsOf(const Element& reel)
{
    QVector<const Element*> assets;
    if (const Element* list = firstChild(reel, QStringLiteral("AssetList")))
        for (const Element& asset : list->children)
            if (firstChild(asset, QStringLiteral("Id")))
                assets << &asset;
    return assets;
}

// The bare Ids of a reel's assets, so Ids written with or without "urn:uuid:" compare equal.
QSet<QString> idsOf(const Element& reel)
{
    QSet<QString> ids;
    for (const Element* asset : assetsOf(reel))
        ids.insert(bareId(xml::childText(*asset, QStringLiteral("Id"))));
    return ids;
}

// Whether `subtitled` repeats the reels of `original`, each with every asset of the original's reel.
bool repeats(const Element& subtitled, const Element& original)
{
    const QVector<const Element*> ours = reelsOf(subtitled);
    const QVector<const Element*> theirs = reelsOf(original);
    // A playlist without reels never counts as repeating, so subtitlingOf can take the original's
    // first reel unchecked.
    if (ours.isEmpty() || ours.size() != theirs.size())
        return false;
    for (int i = 0; i < ours.size(); ++i)
        if (!idsOf(*ours[i]).contains(idsOf(*theirs[i])))
            return false;
    return true;
}

// A package document read for what it says, or nothing when it cannot be read.
std::optional<Element> readQuietly(const QString& path)
{
    try {
        return xml::parse(core::readFile(path), path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The language of a track: its own Language, else that of the subtitle
// document it names, where a job without a language left it empty and
// labelled the track "en".
QString languageOf(const Element& track, const QString& dcpDir, const QHash<QString, QString>& paths)
{
    const QString own = xml::childText(track, QStringLiteral("Language"));
    if (!own.isEmpty())
        return own;
    // No path (an asset map that was unreadable, or lacks the Id) or an unreadable document gives
    // "", not "en".
    const QString path = paths.value(bareId(xml::childText(track, QStringLiteral("Id"))));
    const std::optional<Element> document =
        path.isEmpty() ? std::nullopt : readQuietly(QDir(dcpDir).filePath(path));
    if (!document)
        return QString();
    const QString language = xml::childText(*document, QStringLiteral("Language"));
    return language.isEmpty() ? QStringLiteral("en") : language;
}

// What a subtitled playlist adds to its original: the caption or subtitle
// track of its first reel that the original's first reel lacks.
Subtitling subtitlingOf(const Document& subtitled, const Document* original, const QString& dcpDir,
                        const QHash<QString, QString>& paths)
{
    Subtitling subtitling;
    const QVector<const Element*> reels = reelsOf(subtitled.root);
    if (reels.isEmpty())
        return subtitling;
    // Without an original, nothing is known, so the first subtitle or caption track of the first
    // reel counts as added; original is then "".
    const QSet<QString> known = original ? idsOf(*reelsOf(original->root).first()) : QSet<QString>();
    subtitling.original = original ? original->fileName : QString();
    for (const Element* asset : assetsOf(*reels.first())) {
        const std::optional<TrackKind> kind = trackKind(*asset);
        if (kind && !known.contains(bareId(xml::childText(*asset, QStringLiteral("Id"))))) {
            subtitling.kind = *kind;
            subtitling.language = languageOf(*asset, dcpDir, paths);
            break;
        }
    }
    return subtitling;
}

// The files that the fonts of an Interop subtitle document are in, by their paths in the package.
QStringList fontPaths(const QString& dcpDir, const QString& documentPath)
{
    QStringList fonts;
    const std::optional<Element> document = readQuietly(QDir(dcpDir).filePath(documentPath));
    // Only Interop documents (root DCSubtitle) name fonts by LoadFont; any other root gives no
    // fonts.
    if (!document || document->name != QLatin1String("DCSubtitle"))
        return fonts;
    const QString folder = documentPath.contains(QLatin1Char('/')) ? documentPath.section(QLatin1Char('/'), 0, -2)
                                                                   : QString();
    for (const Element& child : document->children)
        if (child.name == QLatin1String("LoadFont"))
            for (const xml::Attribute& attribute : child.attributes)
                if (attribute.name == QLatin1String("URI") && !attribute.value.contains(QLatin1Char(':')))
                    fonts << QDir::cleanPath(folder.isEmpty() ? attribute.value : folder + QLatin1Char('/') + attribute.value);
    return fonts;
}

QString folderOf(const QString& path)
{
    return path.contains(QLatin1Char('/')) ? path.section(QLatin1Char('/'), 0, -2) : QString();
}

// Adds the folders that `paths` empty in the package, in place of their files.
QStringList withEmptiedFolders(const QString& dcpDir, const QStringList& paths)
{
    QStringList result;
    QStringList folders;
    for (const QString& path : paths) {
        const QString folder = folderOf(path);
        if (folder.isEmpty() || folders.contains(folder))
            continue;
        const QStringList entries = QDir(QDir(dcpDir).filePath(folder))
                                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // A folder that is already empty is not counted. Hidden and system entries count, so a
        // stray file keeps the folder and its files stay listed one by one.
        bool emptied = !entries.isEmpty();
        for (const QString& entry : entries)
            emptied = emptied && paths.contains(folder + QLatin1Char('/') + entry);
        if (emptied)
            folders << folder;
    }
    for (const QString& path : paths)
        if (!folders.contains(folderOf(path)))
            result << path;
    // The files outside emptied folders come first, then each emptied folder once. For example,
    // {"s/a.xml", "s/f.ttf"}, when s holds just those, becomes {"s"}.
    return result + folders;
}

}  // namespace

QVector<Composition> classify(const QString& dcpDir, const QVector<Document>& playlists, const QByteArray& assetMap)
{
    // An unparsable asset map is tolerated: the paths stay empty, and only languages that the
    // playlist gives itself are found.
    const std::optional<Element> map = [&]() -> std::optional<Element> {
        try {
            return xml::parse(assetMap, QString());
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }();
    const QHash<QString, QString> paths = map ? assetPaths(*map) : QHash<QString, QString>();
    QVector<Composition> compositions;
    for (const Document& playlist : playlists) {
        if (!isEarlierRun(playlist.fileName)) {
            compositions.append({playlist, std::nullopt});
            continue;
        }
        const Document* original = nullptr;
        for (const Document& other : playlists)
            if (!isEarlierRun(other.fileName) && repeats(playlist.root, other.root)) {
                original = &other;
                break;
            }
        compositions.append({playlist, subtitlingOf(playlist, original, dcpDir, paths)});
    }
    return compositions;
}

// The playlists that no earlier run made, in their order.
QVector<Document> originals(const QVector<Composition>& compositions)
{
    QVector<Document> found;
    for (const Composition& composition : compositions)
        if (!composition.subtitling)
            found << composition.playlist;
    return found;
}

QString kindName(TrackKind kind)
{
    return kind == TrackKind::closedCaptions ? QStringLiteral("closed captions") : QStringLiteral("subtitles");
}

// The first earlier-run composition built on `originalFile` with that kind and a language equal
// but for case, or null. The pointer is into `compositions` and lasts as long as it is unchanged.
const Composition* earlierSubtitle(const QVector<Composition>& compositions, const QString& originalFile,
                                   TrackKind kind, const QString& language)
{
    for (const Composition& composition : compositions) {
        const std::optional<Subtitling>& subtitling = composition.subtitling;
        if (subtitling && subtitling->original == originalFile && subtitling->kind == kind &&
            subtitling->language.compare(language, Qt::CaseInsensitive) == 0)
            return &composition;
    }
    return nullptr;
}

Removal removal(const QString& dcpDir, const Composition& replaced, const QVector<Composition>& compositions,
                const Element& assetMap)
{
    QSet<QString> kept;
    // `replaced` is matched by address, so it must be an element of `compositions`. Assets that
    // any other composition uses are kept.
    for (const Composition& composition : compositions)
        if (&composition != &replaced)
            for (const Element* reel : reelsOf(composition.playlist.root))
                kept += idsOf(*reel);
    const QHash<QString, QString> paths = assetPaths(assetMap);
    // The playlist's own Id comes first, then each of its assets that no other composition uses,
    // each once.
    QStringList ids = {bareId(xml::childText(replaced.playlist.root, QStringLiteral("Id")))};
    for (const Element* reel : reelsOf(replaced.playlist.root))
        for (const QString& id : idsOf(*reel))
            if (!kept.contains(id) && !ids.contains(id))
                ids << id;

    QSet<QString> keptFolders;
    for (const QString& id : kept)
        if (paths.contains(id))
            keptFolders.insert(folderOf(paths.value(id)));
    QStringList files;
    for (const QString& id : ids)
        if (paths.contains(id))
            files << paths.value(id);
    // The playlist file is removed even when the asset map does not list it.
    if (!files.contains(replaced.playlist.fileName))
        files << replaced.playlist.fileName;
    // Iterates over a copy, since fonts are appended to `files` inside the loop. A font is removed
    // only when the asset map lists it by exactly the resolved path and its Id is not already
    // counted.
    for (const QString& document : QStringList(files))
        if (document.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) && !keptFolders.contains(folderOf(document)))
            for (const QString& font : fontPaths(dcpDir, document))
                for (auto it = paths.cbegin(); it != paths.cend(); ++it)
                    if (it.value() == font && !ids.contains(it.key())) {
                        ids << it.key();
                        files << font;
                    }
    return {ids, withEmptiedFolders(dcpDir, files)};
}

}  // namespace dcp
