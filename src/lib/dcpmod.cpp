#include "dcpmod.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#if defined(Q_OS_LINUX) && defined(RENAME_EXCHANGE)
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dcpmod {

using xmlTree::Element;
using xmlTree::firstChild;
using xmlTree::make;
using xmlWrite::fail;
using xmlWrite::say;

namespace {

const QString subtitleFileName = QStringLiteral("subtitle.xml");
const QString playlistKind = QStringLiteral("playlist");
const QString packingListKind = QStringLiteral("packing list");
const QString assetMapKind = QStringLiteral("asset map");

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString urn(const QString& uuid)
{
    return QStringLiteral("urn:uuid:") + uuid;
}

xmlWrite::Namespaces namespacesWithDefault(const QString& defaultUri)
{
    return {defaultUri, {{ccUri, QStringLiteral("cc-cpl")}, {xsiUri, QStringLiteral("xsi")}}};
}

QString trackName(const QString& s_or_cc)
{
    return s_or_cc == QLatin1String("cc") ? QStringLiteral("MainClosedCaption") : QStringLiteral("MainSubtitle");
}

// Works for a const and a changeable tree alike.
template <typename E>
E* firstReelOf(E& playlist)
{
    E* reelList = firstChild(playlist, QStringLiteral("ReelList"));
    return reelList ? firstChild(*reelList, QStringLiteral("Reel")) : nullptr;
}

bool isWholeNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    return digits.match(text).hasMatch();
}

// An entry named like a package document that is no regular file (a folder,
// a link to nothing, a device or pipe) is named rather than passed over.
void refuseNonFile(const QString& dcpDir, const QString& kind)
{
    const QDir package(dcpDir);
    for (const QString& name : package.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (documentKind(name) != kind)
            continue;
        const QFileInfo entry(package.filePath(name));
        const QString what = entry.isDir()       ? QStringLiteral("a folder")
                             : entry.exists()    ? QStringLiteral("not a regular file")
                                                 : QStringLiteral("a symbolic link to \"%1\", which does not exist")
                                                    .arg(entry.symLinkTarget());
        fail(QStringLiteral("\"%1\" is %2; expected the package's %3, a file").arg(entry.filePath(), what, kind));
    }
}

// The packing list and asset map are replaced in place, and a replacement
// writes through a symbolic link: one that leads out of the package would
// change a file elsewhere. A link within the package, like any link to the
// playlist, which is only read, is followed.
void refuseLinkOutOfPackage(const QString& dcpDir, const QString& name, const QString& kind)
{
    const QFileInfo file(QDir(dcpDir).filePath(name));
    if (!file.isSymLink())
        return;
    const QString package = QFileInfo(dcpDir).canonicalFilePath() + QLatin1Char('/');
    if (!file.canonicalFilePath().startsWith(package))
        fail(QStringLiteral("\"%1\" is a symbolic link to \"%2\", outside the package; the %3 is rewritten, which "
                            "would change that file: replace the link with a copy of the file")
                 .arg(file.filePath(), file.symLinkTarget(), kind));
}

// The one file of `kind` among `names`; fails naming what was found otherwise.
QString documentName(const QString& dcpDir, const QStringList& names, const QString& kind, const QString& nameTest)
{
    QStringList found;
    for (const QString& name : names)
        if (documentKind(name) == kind)
            found << name;
    if (found.isEmpty())
        refuseNonFile(dcpDir, kind);
    if (found.isEmpty())
        fail(QStringLiteral("the package folder \"%1\" holds no %2 (%3)").arg(dcpDir, kind, nameTest));
    if (found.size() > 1)
        fail(QStringLiteral("the package folder \"%1\" holds %2 files that look like its %3 (%4); expected exactly one")
                 .arg(dcpDir)
                 .arg(found.size())
                 .arg(kind, found.join(QStringLiteral(", "))));
    return found.first();
}

Document parsed(Document document, const QString& dcpDir, const QString& kind, const QString& rootName,
                const QString& uri)
{
    const QString path = QDir(dcpDir).filePath(document.fileName);
    document.root = xmlTree::parse(document.bytes, path);
    if (document.root.name != rootName || document.root.ns != uri)
        fail(QStringLiteral("\"%1\" is not an Interop %2: its root element is %3 in the namespace \"%4\"; expected %5 "
                            "in \"%6\"")
                 .arg(path, kind, document.root.name, document.root.ns, rootName, uri));
    return document;
}

void requireChild(const Element& parent, const QString& name, const QString& path)
{
    if (!firstChild(parent, name))
        fail(QStringLiteral("\"%1\" has no %2 in its %3").arg(path, name, parent.name));
}

void refuseEarlierRun(const QString& dcpDir, const QStringList& names)
{
    for (const QString& name : names) {
        if (isEarlierRun(name)) {
            say(QStringLiteral("Sub exists already"));
            fail(QStringLiteral("Sub exists already: the package \"%1\" holds the subtitle playlist \"%2\" of an earlier "
                                "run; add a subtitle to a copy of the package as it was before that run")
                     .arg(dcpDir, name));
        }
    }
}

const Element& checkedFirstReel(const Document& playlist, const QString& path)
{
    const Element* reel = firstReelOf(playlist.root);
    if (!reel)
        fail(QStringLiteral("\"%1\" has no reel (a ReelList with a Reel); the track goes on the first reel").arg(path));
    if (!firstChild(*reel, QStringLiteral("Id")))
        fail(QStringLiteral("the first reel in \"%1\" has no Id").arg(path));
    return *reel;
}

// The asset map's entry for the packing list is found by the packing list's Id,
// whatever the file is called; its length is rewritten later.
void refuseUnlocatedPackingList(const Plan& plan)
{
    const QString packingListId = firstChild(plan.packingList.root, QStringLiteral("Id"))->text;
    for (const Element& asset : firstChild(plan.assetMap.root, QStringLiteral("AssetList"))->children) {
        const Element* id = firstChild(asset, QStringLiteral("Id"));
        if (id && id->text == packingListId)
            return;
    }
    fail(QStringLiteral("\"%1\" lists no asset with the Id \"%2\" of the packing list \"%3\"; expected the asset map "
                        "to locate its packing list")
             .arg(QDir(plan.dcpDir).filePath(plan.assetMap.fileName), packingListId, plan.packingList.fileName));
}

// A package kept read-only is left alone, even where the update could go
// around it by swapping folders.
void refuseReadOnly(const Plan& plan)
{
    const QDir package(plan.dcpDir);
    const QVector<QPair<QString, QString>> written = {{QStringLiteral("package folder"), plan.dcpDir},
                                                     {packingListKind, package.filePath(plan.packingList.fileName)},
                                                     {assetMapKind, package.filePath(plan.assetMap.fileName)}};
    for (const auto& [kind, path] : written)
        if (!QFileInfo(path).isWritable())
            fail(QStringLiteral("the %1 \"%2\" is read-only; make it writable to add the subtitle to the package")
                     .arg(kind, path));
}

// A reel carries at most one track of each kind (a second is invalid).
void refuseSecondTrack(const Element& firstReel, const QString& s_or_cc, const QString& path)
{
    const QString name = trackName(s_or_cc);
    if (firstChild(*firstChild(firstReel, QStringLiteral("AssetList")), name))
        fail(QStringLiteral("the first reel in \"%1\" already has a %2, and a reel carries one at most%3")
                 .arg(path, name,
                      s_or_cc == QLatin1String("cc") ? QString()
                                                     : QStringLiteral("; a closed caption track can still be added")));
}

void warnAboutLateCues(const Timing& timing, const xmlWrite::SubtitleTable& subtitles_Dict)
{
    const int late = cuesPastReel(timing, subtitles_Dict);
    if (late > 0)
        say(QStringLiteral("Warning: %1 of %2 cues end after the package's first reel (%3 frames at the edit rate %4), "
                           "so they will not be shown")
                .arg(late)
                .arg(subtitles_Dict.size())
                .arg(timing.duration, timing.editRate));
}

Element track(const Plan& plan, const QString& subtitleAssetId, const QString& subtitleHash, const QString& language)
{
    const bool closedCaption = plan.s_or_cc == QLatin1String("cc");
    Element element = make(trackName(plan.s_or_cc));
    if (closedCaption)
        element.ns = ccUri;
    element.children = {make(QStringLiteral("Id"), subtitleAssetId),
                        make(QStringLiteral("EditRate"), plan.timing.editRate),
                        make(QStringLiteral("IntrinsicDuration"), plan.timing.intrinsicDuration),
                        make(QStringLiteral("EntryPoint"), QStringLiteral("0")),
                        make(QStringLiteral("Duration"), plan.timing.duration),
                        closedCaption ? make(QStringLiteral("Hash"), subtitleHash)
                                      : make(QStringLiteral("Language"), language)};
    return element;
}

// A reel's assets run picture, sound, subtitle, projector data, then elements
// of other namespaces (such as a closed caption track).
void insertSubtitleTrack(Element& assetList, Element track)
{
    auto at = assetList.children.begin();
    while (at != assetList.children.end() && (at->ns.isEmpty() || at->ns == cplUri) &&
           at->name != QLatin1String("ProjectorData"))
        ++at;
    assetList.children.insert(at, std::move(track));
}

// A signature no longer holds once the document changes, so it is dropped.
void dropSignature(Element& root, const QString& fileName, const QString& result)
{
    auto& children = root.children;
    const auto signature = [](const Element& e) {
        return e.name == QLatin1String("Signer") || e.name == QLatin1String("Signature");
    };
    const auto end = std::remove_if(children.begin(), children.end(), signature);
    if (end == children.end())
        return;
    children.erase(end, children.end());
    say(QStringLiteral("%1 is signed; %2 carries no signature, since a signature no longer holds once the document "
                       "changes")
            .arg(fileName, result));
}

Element assetMapEntry(const Asset& asset)
{
    Element chunk = make(QStringLiteral("Chunk"));
    chunk.children = {make(QStringLiteral("Path"), asset.path), make(QStringLiteral("VolumeIndex"), QStringLiteral("1")),
                      make(QStringLiteral("Offset"), QStringLiteral("0")),
                      make(QStringLiteral("Length"), QString::number(asset.bytes.size()))};
    Element chunkList = make(QStringLiteral("ChunkList"));
    chunkList.children.push_back(std::move(chunk));
    Element entry = make(QStringLiteral("Asset"));
    entry.children = {make(QStringLiteral("Id"), asset.id)};
    entry.children.push_back(std::move(chunkList));
    return entry;
}

Element packingListEntry(const Asset& asset)
{
    Element entry = make(QStringLiteral("Asset"));
    entry.children = {make(QStringLiteral("Id"), asset.id), make(QStringLiteral("AnnotationText"), asset.annotation),
                      make(QStringLiteral("Hash"), digest(asset.bytes)),
                      make(QStringLiteral("Size"), QString::number(asset.bytes.size())),
                      make(QStringLiteral("Type"), asset.type)};
    if (!asset.originalFileName.isEmpty())
        entry.children.push_back(make(QStringLiteral("OriginalFileName"), asset.originalFileName));
    return entry;
}

// Writes without throwing, for putting a file back while a failure unwinds.
bool writeQuietly(const QString& path, const QByteArray& bytes)
{
    return xmlWrite::saveFile(path, bytes).isEmpty();
}

// Puts the package back as it was unless the update completed: removes what
// the job added and writes back what it replaced. It runs while a failure
// unwinds, so it reports instead of throwing.
class Rollback {
public:
    Rollback(QString dcpDir, QString subtitleFolder)
        : dcpDir_(std::move(dcpDir)), subtitleFolder_(std::move(subtitleFolder))
    {
    }
    Rollback(const Rollback&) = delete;
    Rollback& operator=(const Rollback&) = delete;

    ~Rollback()
    {
        if (done_ || (added_.isEmpty() && replaced_.isEmpty()))
            return;
        bool restored = true;
        for (const auto& [fileName, bytes] : replaced_) {
            if (!writeQuietly(QDir(dcpDir_).filePath(fileName), bytes)) {
                restored = false;
                say(QStringLiteral("Could not put back \"%1\"; its original is \"%2\"")
                        .arg(QDir(dcpDir_).filePath(fileName), QDir(subtitleFolder_).filePath(fileName + QStringLiteral(".bak"))));
            }
        }
        for (auto it = added_.crbegin(); it != added_.crend(); ++it) {
            const bool removed = QFileInfo(*it).isDir() ? QDir(*it).removeRecursively() : QFile::remove(*it);
            if (!removed) {
                restored = false;
                say(QStringLiteral("Could not remove \"%1\"").arg(*it));
            }
        }
        say(restored ? QStringLiteral("The package \"%1\" is as it was before the job.").arg(dcpDir_)
                     : QStringLiteral("The package \"%1\" could not be put back completely.").arg(dcpDir_));
    }

    void added(const QString& path) { added_.append(path); }
    void replaced(const QString& fileName, const QByteArray& original) { replaced_.append({fileName, original}); }
    void complete() { done_ = true; }

private:
    QString dcpDir_;
    QString subtitleFolder_;
    QStringList added_;
    QVector<QPair<QString, QByteArray>> replaced_;
    bool done_ = false;
};

void backUp(const Document& document, const QString& subtitleFolder)
{
    const QString backup = QDir(subtitleFolder).filePath(document.fileName + QStringLiteral(".bak"));
    xmlWrite::writeFile(backup, document.bytes);
    say(QStringLiteral("Backed up %1 to %2").arg(document.fileName, backup));
}

void replace(const Plan& plan, const Document& document, const QByteArray& bytes, Rollback& rollback)
{
    const QString path = QDir(plan.dcpDir).filePath(document.fileName);
    const QFile::Permissions permissions = QFile::permissions(path);
    xmlWrite::writeFile(path, bytes);
    rollback.replaced(document.fileName, document.bytes);
    // QSaveFile gives the new file the old one's permissions, but does not say when that failed.
    if (QFile::permissions(path) != permissions && !QFile::setPermissions(path, permissions))
        fail(QStringLiteral("cannot give the rewritten \"%1\" its permissions back").arg(path));
    say(QStringLiteral("Rewrote %1").arg(path));
}

// What an update writes into the package, built before its first write.
struct Update {
    QString subtitleId;
    QVector<Asset> assets;  // the added files
    QByteArray packingListBytes;
    QByteArray assetMapBytes;
};

// Writes the files one by one into the package folder, and puts the package
// back as it was when a write fails.
void updateInPlace(const Plan& plan, const Update& update, const QString& subtitleFolder)
{
    Rollback rollback(plan.dcpDir, subtitleFolder);
    const QDir package(plan.dcpDir);
    if (!package.mkdir(update.subtitleId))
        fail(QStringLiteral("cannot create the folder \"%1\" in the package: it exists already or the package folder "
                            "cannot be written")
                 .arg(package.filePath(update.subtitleId)));
    rollback.added(package.filePath(update.subtitleId));
    for (const Asset& asset : update.assets) {
        const QString path = package.filePath(asset.path);
        xmlWrite::writeFile(path, asset.bytes);
        rollback.added(path);
        say(QStringLiteral("Added %1").arg(path));
    }
    replace(plan, plan.packingList, update.packingListBytes, rollback);
    replace(plan, plan.assetMap, update.assetMapBytes, rollback);
    rollback.complete();
}

void reportChanges(const Plan& plan, const Update& update)
{
    const QDir package(plan.dcpDir);
    for (const Asset& asset : update.assets)
        say(QStringLiteral("Added %1").arg(package.filePath(asset.path)));
    say(QStringLiteral("Rewrote %1").arg(package.filePath(plan.packingList.fileName)));
    say(QStringLiteral("Rewrote %1").arg(package.filePath(plan.assetMap.fileName)));
}

#if defined(Q_OS_LINUX) && defined(RENAME_EXCHANGE)

// The update through a staging folder. The whole new state of the package is
// built in a hidden folder beside it, on the same file system: hard links to
// every file the package keeps (so the time does not grow with the picture and
// sound files), its folders recreated with their owner, mode and times, the new
// files, and the rewritten packing list and asset map. One renameat2 with
// RENAME_EXCHANGE then swaps the two folders, so whenever the process stops the
// package is either as it was or completely updated. The old state, now under
// the staging name, is removed last; a staging folder that a killed run left
// lies outside the package and is removed when the next run checks it.

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString shown(const QByteArray& path)
{
    return QFile::decodeName(path);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Errors that say the folders cannot be linked or swapped on this file system
// or by this user (the update then goes file by file), rather than that a write
// failed.
bool meansUnsupported(int code)
{
    switch (code) {
    case EPERM:
    case EACCES:
    case EXDEV:
    case EMLINK:
    case ENOTSUP:
    case ENOSYS:
    case EINVAL:
    case EBUSY:
    case EEXIST:
    case ENAMETOOLONG:
        return true;
    default:
        return false;
    }
}

// The reason to update file by file when `code` means that; otherwise the job
// fails with `what` (which names the file) and the error.
QString unsupportedOrFail(int code, const QString& what)
{
    if (meansUnsupported(code))
        return what + QStringLiteral(": ") + systemError(code);
    fail(QStringLiteral("%1: %2; the package is left as it was").arg(what, systemError(code)));
}

// The names in a folder as stored, whatever their encoding.
QList<QByteArray> entriesOf(const QByteArray& folder, int* error)
{
    QList<QByteArray> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.constData()), closedir);
    *error = dir ? 0 : errno;
    if (!dir)
        return names;
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    *error = errno;
    return names;
}

// Removes a tree without following symbolic links. Only folders are made
// writable on the way, never files: the files may be links to the package's.
bool removeTree(const QByteArray& path)
{
    struct stat status;
    if (lstat(path.constData(), &status) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return unlink(path.constData()) == 0;
    if ((status.st_mode & S_IRWXU) != S_IRWXU)
        chmod(path.constData(), status.st_mode | S_IRWXU);
    int error;
    bool removed = true;
    for (const QByteArray& name : entriesOf(path, &error))
        removed = removeTree(path + '/' + name) && removed;
    return rmdir(path.constData()) == 0 && removed && error == 0;
}

QString syncFolder(const QByteArray& folder)
{
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return unsupportedOrFail(errno, QStringLiteral("cannot open the folder \"%1\"").arg(shown(folder)));
    const int synced = fsync(fd);
    const int error = errno;
    close(fd);
    if (synced != 0)
        fail(QStringLiteral("cannot write the folder \"%1\" to disk: %2; the package is left as it was")
                 .arg(shown(folder), systemError(error)));
    return QString();
}

// Gives a folder of the staging tree the owner and mode of the package's
// folder it stands for, and its times when `withTimes` (an untouched folder).
QString takeOver(const QByteArray& folder, const struct stat& original, bool withTimes)
{
    const QString synced = syncFolder(folder);
    if (!synced.isEmpty())
        return synced;
    if (chown(folder.constData(), original.st_uid, original.st_gid) != 0)
        return unsupportedOrFail(
            errno, QStringLiteral("cannot give \"%1\" the owner of the package's folder").arg(shown(folder)));
    if (chmod(folder.constData(), original.st_mode & 07777) != 0)
        return unsupportedOrFail(
            errno, QStringLiteral("cannot give \"%1\" the permissions of the package's folder").arg(shown(folder)));
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    if (withTimes && utimensat(AT_FDCWD, folder.constData(), times, 0) != 0)
        return unsupportedOrFail(
            errno, QStringLiteral("cannot give \"%1\" the times of the package's folder").arg(shown(folder)));
    return QString();
}

// Fills `to` with hard links to every entry of `from` except `leftOut`, and
// recreates its folders. Returns why that is not possible here, or "".
QString mirror(const QByteArray& from, const QByteArray& to, const QList<QByteArray>& leftOut)
{
    int error;
    const QList<QByteArray> names = entriesOf(from, &error);
    if (error != 0)
        return unsupportedOrFail(error, QStringLiteral("cannot read the folder \"%1\"").arg(shown(from)));
    for (const QByteArray& name : names) {
        if (leftOut.contains(name))
            continue;
        const QByteArray source = from + '/' + name;
        const QByteArray target = to + '/' + name;
        struct stat status;
        if (lstat(source.constData(), &status) != 0)
            return unsupportedOrFail(errno, QStringLiteral("cannot read \"%1\"").arg(shown(source)));
        QString reason;
        if (!S_ISDIR(status.st_mode)) {
            if (linkat(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), 0) != 0)
                reason = unsupportedOrFail(
                    errno, QStringLiteral("cannot link \"%1\" as \"%2\"").arg(shown(source), shown(target)));
        } else if (mkdir(target.constData(), S_IRWXU) != 0) {
            reason = unsupportedOrFail(errno, QStringLiteral("cannot create the folder \"%1\"").arg(shown(target)));
        } else {
            reason = mirror(source, target, {});
            if (reason.isEmpty())
                reason = takeOver(target, status, true);
        }
        if (!reason.isEmpty())
            return reason;
    }
    return QString();
}

// Writes a new file of the staging tree; the failure names the package file
// it stands for.
void writeStaged(const QByteArray& staging, const QString& packagePath, const QString& name, const QByteArray& bytes)
{
    const QString path = shown(staging) + QLatin1Char('/') + name;
    const QString error = xmlWrite::saveFile(path, bytes);
    if (!error.isEmpty())
        fail(QStringLiteral("cannot write \"%1\" (prepared as \"%2\"): %3; the package is left as it was")
                 .arg(QDir(packagePath).filePath(name), path, error));
}

// Writes a rewritten package document and gives it the original's owner and mode.
QString writeReplacement(const QByteArray& package, const QByteArray& staging, const Document& document,
                         const QByteArray& bytes)
{
    struct stat original;
    const QByteArray originalPath = package + '/' + native(document.fileName);
    if (stat(originalPath.constData(), &original) != 0)
        fail(QStringLiteral("cannot read \"%1\": %2; the package is left as it was")
                 .arg(shown(originalPath), systemError(errno)));
    writeStaged(staging, shown(package), document.fileName, bytes);
    const QByteArray path = staging + '/' + native(document.fileName);
    if (chown(path.constData(), original.st_uid, original.st_gid) != 0)
        return unsupportedOrFail(
            errno, QStringLiteral("cannot give \"%1\" the owner of \"%2\"").arg(shown(path), shown(originalPath)));
    if (chmod(path.constData(), original.st_mode & 07777) != 0)
        return unsupportedOrFail(
            errno,
            QStringLiteral("cannot give \"%1\" the permissions of \"%2\"").arg(shown(path), shown(originalPath)));
    return QString();
}

// The new files and documents in the staging tree.
QString writeNewFiles(const Plan& plan, const Update& update, const QByteArray& package, const QByteArray& staging)
{
    const QByteArray subtitleFolder = staging + '/' + native(update.subtitleId);
    if (mkdir(subtitleFolder.constData(), 0777) != 0)
        return unsupportedOrFail(errno, QStringLiteral("cannot create the folder \"%1\"").arg(shown(subtitleFolder)));
    for (const Asset& asset : update.assets)
        writeStaged(staging, shown(package), asset.path, asset.bytes);
    QString reason = syncFolder(subtitleFolder);
    if (reason.isEmpty())
        reason = writeReplacement(package, staging, plan.packingList, update.packingListBytes);
    if (reason.isEmpty())
        reason = writeReplacement(package, staging, plan.assetMap, update.assetMapBytes);
    return reason;
}

// The hidden folder beside the package in which its new state is built.
QByteArray stagingFolderOf(const QFileInfo& package)
{
    const QByteArray name = native(QLatin1Char('.') + package.fileName() + QStringLiteral(".kestrane-update"));
    // A name longer than a file system takes is shortened to a digest of the package's name.
    const QByteArray shortName =
        ".kestrane-update-" +
        QCryptographicHash::hash(native(package.fileName()), QCryptographicHash::Sha1).toHex().left(16);
    return native(package.path()) + '/' + (name.size() <= 255 ? name : shortName);
}

// Removes the staging folder whatever it holds: a half-built state, or after
// the swap the package's previous state.
struct StagingGuard {
    QByteArray path;
    bool swapped = false;
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;
    ~StagingGuard()
    {
        if (!removeTree(path) && swapped)
            say(QStringLiteral(
                    "The package's previous state in \"%1\" could not be removed completely; it is no longer "
                    "used and can be deleted")
                    .arg(shown(path)));
    }
};

// Updates the package through a staging folder swapped in one step; returns
// why that cannot be done here ("" when done). Failed writes throw, leaving the
// package as it was.
QString updateBySwap(const Plan& plan, const Update& update)
{
    // The real folder is swapped, so a symbolic link to the package keeps
    // pointing at the updated package.
    const QFileInfo packageInfo(QFileInfo(plan.dcpDir).canonicalFilePath());
    const QByteArray package = native(packageInfo.filePath());
    const QByteArray staging = stagingFolderOf(packageInfo);
    struct stat original;
    if (stat(package.constData(), &original) != 0)
        fail(QStringLiteral("cannot read the package folder \"%1\": %2").arg(plan.dcpDir, systemError(errno)));
    if (!removeTree(staging))
        return QStringLiteral("\"%1\", left by an interrupted update, cannot be removed").arg(shown(staging));
    if (mkdir(staging.constData(), S_IRWXU) != 0)
        return unsupportedOrFail(errno, QStringLiteral("cannot create the staging folder \"%1\"").arg(shown(staging)));
    StagingGuard guard{staging};

    QString reason = mirror(package, staging, {native(plan.packingList.fileName), native(plan.assetMap.fileName)});
    if (reason.isEmpty())
        reason = writeNewFiles(plan, update, package, staging);
    if (reason.isEmpty())
        reason = takeOver(staging, original, false);
    if (!reason.isEmpty())
        return reason;
    if (renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, package.constData(), RENAME_EXCHANGE) != 0)
        return unsupportedOrFail(errno,
                                 QStringLiteral("cannot swap the package folder \"%1\" with its new state in \"%2\"")
                                     .arg(shown(package), shown(staging)));
    guard.swapped = true;
    const int parent = open(native(packageInfo.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0 || fsync(parent) != 0)
        say(QStringLiteral("The package is updated, but the swap could not be written to disk yet: %1")
                .arg(systemError(errno)));
    if (parent >= 0)
        close(parent);
    return QString();
}

// A staging folder left by an update that was killed lies outside the
// package: before the swap it holds a half-built state, after it the previous
// one. Neither is needed.
void removeInterruptedUpdate(const QString& dcpDir)
{
    const QByteArray staging = stagingFolderOf(QFileInfo(QFileInfo(dcpDir).canonicalFilePath()));
    struct stat status;
    if (lstat(staging.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return;
    if (removeTree(staging))
        say(QStringLiteral("Removed \"%1\", left by an interrupted update").arg(shown(staging)));
}

#else

QString updateBySwap(const Plan&, const Update&)
{
    return QStringLiteral("this system cannot swap two folders in one step");
}

void removeInterruptedUpdate(const QString&) {}

#endif

}  // namespace

QString hash(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read \"%1\": %2").arg(filePath, file.errorString()));
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    char block[1024];
    qint64 n;
    while ((n = file.read(block, sizeof block)) > 0)
        sha1.addData(block, int(n));
    if (n < 0)
        fail(QStringLiteral("cannot read \"%1\": %2").arg(filePath, file.errorString()));
    return QString::fromLatin1(sha1.result().toBase64());
}

QString digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toBase64());
}

QString documentKind(const QString& fileName)
{
    const QString name = fileName.toLower();
    const bool xml = name.endsWith(QLatin1String(".xml"));
    if (name.contains(QLatin1String(".bak")))
        return QString();
    if (name.contains(QLatin1String("assetmap")) && (xml || !name.contains(QLatin1Char('.'))))
        return assetMapKind;
    if (name.contains(QLatin1String("pkl")) && xml)
        return packingListKind;
    if (name.contains(QLatin1String("cpl")) && xml)
        return playlistKind;
    return QString();
}

bool isEarlierRun(const QString& fileName)
{
    // Only the names this program writes: a title may well begin with "Sub".
    static const QRegularExpression subtitlePlaylist(
        QStringLiteral("^cpl_sub_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.xml"),
        QRegularExpression::CaseInsensitiveOption);
    return subtitlePlaylist.match(fileName).hasMatch();
}

QString packagePath(const QString& dcpDir)
{
    const QString path = QDir::fromNativeSeparators(dcpDir);
    QStringList kept;
    for (const QString& part : path.split(QLatin1Char('/')))
        if (!part.isEmpty() && part != QLatin1String("."))
            kept << part;
    const QString joined = kept.join(QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        return QLatin1Char('/') + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString languageCode(const QString& language)
{
    const QString typed = language.trimmed();
    static const QRegularExpression code(QStringLiteral("^([A-Za-z]{2,3})((-[A-Za-z0-9]{1,8})*)$"));
    const QRegularExpressionMatch match = code.match(typed);
    if (match.hasMatch()) {
        const QString primary = match.captured(1).toLower();
        if (QLocale(primary).language() != QLocale::C)
            return primary + match.captured(2);
    }
    for (int value = QLocale::AnyLanguage + 1; value <= QLocale::LastLanguage; ++value) {
        const auto candidate = QLocale::Language(value);
        if (QLocale::languageToString(candidate).compare(typed, Qt::CaseInsensitive) != 0)
            continue;
        const QString name = QLocale(candidate).name().section(QLatin1Char('_'), 0, 0);
        if (name != QLatin1String("C"))
            return name;
    }
    return QStringLiteral("en");
}

Timing timingOf(const Element& firstReel, const QString& fileName)
{
    const Element* assets = firstChild(firstReel, QStringLiteral("AssetList"));
    if (!assets || assets->children.empty())
        fail(QStringLiteral("the first reel in \"%1\" has no asset list (an AssetList with an asset) to take the "
                            "track's timing from")
                 .arg(fileName));
    const Element* picture = firstChild(*assets, QStringLiteral("MainPicture"));
    if (!picture)
        picture = &assets->children.front();

    const auto field = [&](const QString& name, bool required) {
        const Element* child = firstChild(*picture, name);
        if (!child && required)
            fail(QStringLiteral("the %1 of the first reel in \"%2\" has no %3").arg(picture->name, fileName, name));
        return child ? child->text : QString();
    };
    const auto wholeNumber = [&](const QString& name, const QString& text) {
        if (!isWholeNumber(text))
            fail(QStringLiteral("the %1 of the first reel in \"%2\" has the %3 \"%4\"; expected a whole number of frames")
                     .arg(picture->name, fileName, name, text));
        return text.toLongLong();
    };

    Timing timing;
    timing.editRate = field(QStringLiteral("EditRate"), true);
    static const QRegularExpression rational(QStringLiteral("^\\s*0*[1-9][0-9]{0,8}\\s+0*[1-9][0-9]{0,8}\\s*$"));
    if (!rational.match(timing.editRate).hasMatch())
        fail(QStringLiteral("the %1 of the first reel in \"%2\" has the EditRate \"%3\"; expected two whole numbers "
                            "such as \"24 1\"")
                 .arg(picture->name, fileName, timing.editRate));
    timing.intrinsicDuration = field(QStringLiteral("IntrinsicDuration"), true);
    const qint64 intrinsic = wholeNumber(QStringLiteral("IntrinsicDuration"), timing.intrinsicDuration);
    timing.duration = field(QStringLiteral("Duration"), false);
    if (!timing.duration.isEmpty()) {
        wholeNumber(QStringLiteral("Duration"), timing.duration);
        return timing;
    }
    const QString entryPoint = field(QStringLiteral("EntryPoint"), false);
    const qint64 entry = entryPoint.isEmpty() ? 0 : wholeNumber(QStringLiteral("EntryPoint"), entryPoint);
    if (entry > intrinsic)
        fail(QStringLiteral("the %1 of the first reel in \"%2\" has the EntryPoint %3 beyond its IntrinsicDuration %4")
                 .arg(picture->name, fileName, entryPoint, timing.intrinsicDuration));
    timing.duration = QString::number(intrinsic - entry);
    return timing;
}

int cuesPastReel(const Timing& timing, const xmlWrite::SubtitleTable& subtitles_Dict)
{
    const QStringList rate = timing.editRate.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qint64 numerator = rate.value(0).toLongLong();
    const qint64 denominator = rate.value(1).toLongLong();
    const qint64 frames = timing.duration.toLongLong();
    // Ticks are 1/250 s: a cue ends late when ticks / 250 > frames * denominator / numerator,
    // compared as ticks * numerator > frames * denominator * 250. The left side stays below
    // 10^17 (Interop times, edit rates of at most nine digits); a right side that would
    // overflow belongs to a reel longer than any Interop time.
    const qint64 scale = denominator * 250;
    const qint64 longest = std::numeric_limits<qint64>::max();
    const qint64 reelEnd = scale > 0 && frames > longest / scale ? longest : frames * scale;
    static const QRegularExpression interopTime(QStringLiteral("^(\\d{2}):(\\d{2}):(\\d{2}):(\\d{3})$"));
    int late = 0;
    for (const xmlWrite::Cue& cue : subtitles_Dict) {
        const QRegularExpressionMatch time = interopTime.match(cue.TimeOut);
        if (!time.hasMatch())
            continue;
        const qint64 ticks =
            ((time.captured(1).toLongLong() * 60 + time.captured(2).toLongLong()) * 60 + time.captured(3).toLongLong()) *
                250 +
            time.captured(4).toLongLong();
        if (ticks * numerator > reelEnd)
            ++late;
    }
    return late;
}

Plan check(const QString& s_or_cc, const QString& dcpDir, const QString& outputDir,
           const xmlWrite::SubtitleTable& subtitles_Dict)
{
    if (s_or_cc != QLatin1String("sub") && s_or_cc != QLatin1String("cc"))
        fail(QStringLiteral("the kind \"%1\" is neither \"sub\" nor \"cc\"").arg(s_or_cc));
    const QFileInfo folder(dcpDir);
    if (dcpDir.isEmpty() || !folder.isDir())
        fail(QStringLiteral("the package folder \"%1\" does not exist").arg(dcpDir));
    if (folder.canonicalFilePath() == QFileInfo(outputDir).canonicalFilePath())
        fail(QStringLiteral("the output folder \"%1\" is the package folder; choose another output folder, where the "
                            "subtitle folder keeps the backups of the packing list and asset map")
                 .arg(outputDir));

    removeInterruptedUpdate(dcpDir);
    const QStringList names = QDir(dcpDir).entryList(QDir::Files, QDir::Name);
    refuseEarlierRun(dcpDir, names);
    const QString playlistName =
        documentName(dcpDir, names, playlistKind, QStringLiteral("an .xml file whose name contains \"cpl\""));
    const QString packingListName =
        documentName(dcpDir, names, packingListKind, QStringLiteral("an .xml file whose name contains \"pkl\""));
    const QString assetMapName =
        documentName(dcpDir, names, assetMapKind, QStringLiteral("a file named ASSETMAP or ASSETMAP.xml"));
    refuseLinkOutOfPackage(dcpDir, packingListName, packingListKind);
    refuseLinkOutOfPackage(dcpDir, assetMapName, assetMapKind);

    const auto read = [&](const QString& name) {
        return Document{name, xmlWrite::readFile(QDir(dcpDir).filePath(name)), {}};
    };
    const Plan plan = checkDocuments(s_or_cc, dcpDir, read(playlistName), read(packingListName), read(assetMapName));
    refuseReadOnly(plan);
    warnAboutLateCues(plan.timing, subtitles_Dict);
    return plan;
}

Plan checkDocuments(const QString& s_or_cc, const QString& dcpDir, Document playlist, Document packingList,
                    Document assetMap)
{
    Plan plan;
    plan.s_or_cc = s_or_cc;
    plan.dcpDir = dcpDir;
    plan.playlist = parsed(std::move(playlist), dcpDir, playlistKind, QStringLiteral("CompositionPlaylist"), cplUri);
    plan.packingList = parsed(std::move(packingList), dcpDir, packingListKind, QStringLiteral("PackingList"), pklUri);
    plan.assetMap = parsed(std::move(assetMap), dcpDir, assetMapKind, QStringLiteral("AssetMap"), amUri);

    const QString playlistPath = QDir(dcpDir).filePath(plan.playlist.fileName);
    const Element& reel = checkedFirstReel(plan.playlist, playlistPath);
    plan.timing = timingOf(reel, playlistPath);
    refuseSecondTrack(reel, s_or_cc, playlistPath);

    const QString packingListPath = QDir(dcpDir).filePath(plan.packingList.fileName);
    requireChild(plan.packingList.root, QStringLiteral("Id"), packingListPath);
    requireChild(plan.packingList.root, QStringLiteral("AssetList"), packingListPath);
    requireChild(plan.assetMap.root, QStringLiteral("AssetList"), QDir(dcpDir).filePath(plan.assetMap.fileName));
    refuseUnlocatedPackingList(plan);
    return plan;
}

Element subtitlePlaylist(const Plan& plan, const QString& playlistId, const QString& subtitleAssetId,
                         const QString& subtitleHash, const QString& language)
{
    Element root = plan.playlist.root;
    for (Element& child : root.children) {
        if (child.name == QLatin1String("Id")) {
            child.text = playlistId;
        } else if (child.name == QLatin1String("ContentVersion")) {
            if (Element* id = firstChild(child, QStringLiteral("Id")))
                id->text = urn(newUuid());
        }
    }
    Element& reel = *firstReelOf(root);
    firstChild(reel, QStringLiteral("Id"))->text = urn(newUuid());
    Element& assetList = *firstChild(reel, QStringLiteral("AssetList"));
    Element added = track(plan, subtitleAssetId, subtitleHash, language);
    if (plan.s_or_cc == QLatin1String("cc"))
        assetList.children.push_back(std::move(added));
    else
        insertSubtitleTrack(assetList, std::move(added));
    dropSignature(root, plan.playlist.fileName, QStringLiteral("the subtitle playlist made from it"));
    return root;
}

Element packingList(const Plan& plan, const QVector<Asset>& assets)
{
    Element root = plan.packingList.root;
    Element& assetList = *firstChild(root, QStringLiteral("AssetList"));
    for (const Asset& asset : assets)
        assetList.children.push_back(packingListEntry(asset));
    dropSignature(root, plan.packingList.fileName, QStringLiteral("its rewritten form"));
    return root;
}

Element assetMap(const Plan& plan, const QVector<Asset>& assets, qint64 packingListSize)
{
    const QString packingListId = firstChild(plan.packingList.root, QStringLiteral("Id"))->text;
    Element root = plan.assetMap.root;
    Element& assetList = *firstChild(root, QStringLiteral("AssetList"));
    for (Element& entry : assetList.children) {
        const Element* id = firstChild(entry, QStringLiteral("Id"));
        if (!id || id->text != packingListId)
            continue;
        for (Element& chunkList : entry.children) {
            if (chunkList.name != QLatin1String("ChunkList"))
                continue;
            for (Element& chunk : chunkList.children)
                for (Element& field : chunk.children)
                    if (field.name == QLatin1String("Length"))
                        field.text = QString::number(packingListSize);
        }
    }
    for (const Asset& asset : assets)
        assetList.children.push_back(assetMapEntry(asset));
    return root;
}

void main(const Plan& plan, const QString& subtitleFolder, const QString& language, const QString& font)
{
    const QString subtitleId = QDir(subtitleFolder).dirName();
    const QString subtitlePath = subtitleId + QLatin1Char('/') + subtitleFileName;
    QVector<Asset> assets;
    assets.append({urn(subtitleId), subtitlePath, xmlWrite::readFile(QDir(subtitleFolder).filePath(subtitleFileName)),
                   subtitlePath, QStringLiteral("text/xml;asdcpKind=Subtitle"), QString()});
    if (!font.isEmpty())
        assets.append({urn(newUuid()), subtitleId + QLatin1Char('/') + font,
                       xmlWrite::readFile(QDir(subtitleFolder).filePath(font)), font, QStringLiteral("application/ttf"),
                       font});

    // Each document needs the sizes and hashes of the one before it, so all are
    // built in memory, from the exact bytes that will be written, before any write.
    const QString playlistUuid = newUuid();
    const QString playlistFileName = QStringLiteral("CPL_SUB_%1.xml").arg(playlistUuid);
    const QByteArray playlistBytes = xmlWrite::prettify(
        subtitlePlaylist(plan, urn(playlistUuid), assets.first().id, digest(assets.first().bytes), languageCode(language)),
        namespacesWithDefault(cplUri));
    assets.append({urn(playlistUuid), playlistFileName, playlistBytes, packagePath(plan.dcpDir),
                   QStringLiteral("text/xml;asdcpKind=CPL"), playlistFileName});
    const QByteArray packingListBytes =
        xmlWrite::prettify(packingList(plan, assets), namespacesWithDefault(pklUri));
    const QByteArray assetMapBytes =
        xmlWrite::prettify(assetMap(plan, assets, packingListBytes.size()), namespacesWithDefault(amUri));

    backUp(plan.packingList, subtitleFolder);
    backUp(plan.assetMap, subtitleFolder);

    const Update update{subtitleId, assets, packingListBytes, assetMapBytes};
    const QString noSwap = updateBySwap(plan, update);
    if (noSwap.isEmpty()) {
        reportChanges(plan, update);
        return;
    }
    say(QStringLiteral("The package is updated file by file, since it cannot be swapped in one step here (%1): a failed "
                       "write is undone, but a forced stop or a power cut can leave it half-changed")
            .arg(noSwap));
    updateInPlace(plan, update, subtitleFolder);
}

}  // namespace dcpmod
