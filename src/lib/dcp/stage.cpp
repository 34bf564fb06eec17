#include "dcp/stage.h"

#include "core/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

#if defined(Q_OS_LINUX) && defined(RENAME_EXCHANGE)
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dcp {

using core::fail;

SwapUnavailable::SwapUnavailable(const QString& reason) : std::runtime_error(reason.toStdString()), reason_(reason) {}

QStringList foldersOf(const QVector<Asset>& assets)
{
    QStringList folders;
    for (const Asset& asset : assets) {
        const int slash = asset.path.indexOf(QLatin1Char('/'));
        if (slash > 0 && !folders.contains(asset.path.left(slash)))
            folders << asset.path.left(slash);
    }
    return folders;
}

#if defined(Q_OS_LINUX) && defined(RENAME_EXCHANGE)

namespace {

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

// Throws the reason to update file by file when `code` means that; otherwise
// the job fails with `what` (which names the file) and the error.
[[noreturn]] void unsupportedOrFail(int code, const QString& what)
{
    if (meansUnsupported(code))
        throw SwapUnavailable(what + QStringLiteral(": ") + systemError(code));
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

void syncFolder(const QByteArray& folder)
{
    const int fd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        unsupportedOrFail(errno, QStringLiteral("cannot open the folder \"%1\"").arg(shown(folder)));
    const int synced = fsync(fd);
    const int error = errno;
    close(fd);
    if (synced != 0)
        fail(QStringLiteral("cannot write the folder \"%1\" to disk: %2; the package is left as it was")
                 .arg(shown(folder), systemError(error)));
}

// Gives a folder of the staging tree the owner and mode of the package's
// folder it stands for, and its times when `withTimes` (an untouched folder).
void takeOver(const QByteArray& folder, const struct stat& original, bool withTimes)
{
    syncFolder(folder);
    if (chown(folder.constData(), original.st_uid, original.st_gid) != 0)
        unsupportedOrFail(
            errno, QStringLiteral("cannot give \"%1\" the owner of the package's folder").arg(shown(folder)));
    if (chmod(folder.constData(), original.st_mode & 07777) != 0)
        unsupportedOrFail(
            errno, QStringLiteral("cannot give \"%1\" the permissions of the package's folder").arg(shown(folder)));
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    if (withTimes && utimensat(AT_FDCWD, folder.constData(), times, 0) != 0)
        unsupportedOrFail(
            errno, QStringLiteral("cannot give \"%1\" the times of the package's folder").arg(shown(folder)));
}

// Fills `to` with hard links to every entry of `from` except those whose
// paths below `top` are `leftOut`, and recreates its folders. Throws
// SwapUnavailable when that is not possible here.
void mirror(const QByteArray& from, const QByteArray& to, const QList<QByteArray>& leftOut, const QByteArray& top)
{
    int error;
    const QList<QByteArray> names = entriesOf(from, &error);
    if (error != 0)
        unsupportedOrFail(error, QStringLiteral("cannot read the folder \"%1\"").arg(shown(from)));
    for (const QByteArray& name : names) {
        const QByteArray relative = top.isEmpty() ? name : top + '/' + name;
        if (leftOut.contains(relative))
            continue;
        const QByteArray source = from + '/' + name;
        const QByteArray target = to + '/' + name;
        struct stat status;
        if (lstat(source.constData(), &status) != 0)
            unsupportedOrFail(errno, QStringLiteral("cannot read \"%1\"").arg(shown(source)));
        if (!S_ISDIR(status.st_mode)) {
            if (linkat(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), 0) != 0)
                unsupportedOrFail(
                    errno, QStringLiteral("cannot link \"%1\" as \"%2\"").arg(shown(source), shown(target)));
        } else if (mkdir(target.constData(), S_IRWXU) != 0) {
            unsupportedOrFail(errno, QStringLiteral("cannot create the folder \"%1\"").arg(shown(target)));
        } else {
            mirror(source, target, leftOut, relative);
            // A folder that lost files to a replaced playlist gets new times.
            const bool untouched = std::none_of(leftOut.begin(), leftOut.end(), [&](const QByteArray& path) {
                return path.startsWith(relative + '/');
            });
            takeOver(target, status, untouched);
        }
    }
}

// Writes a new file of the staging tree; the failure names the package file
// it stands for.
void writeStaged(const QByteArray& staging, const QString& packagePath, const QString& name, const QByteArray& bytes)
{
    const QString path = shown(staging) + QLatin1Char('/') + name;
    const QString error = core::saveFile(path, bytes);
    if (!error.isEmpty())
        fail(QStringLiteral("cannot write \"%1\" (prepared as \"%2\"): %3; the package is left as it was")
                 .arg(QDir(packagePath).filePath(name), path, error));
}

// Writes a rewritten package document and gives it the original's owner and mode.
void writeReplacement(const QByteArray& package, const QByteArray& staging, const Document& document,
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
        unsupportedOrFail(
            errno, QStringLiteral("cannot give \"%1\" the owner of \"%2\"").arg(shown(path), shown(originalPath)));
    if (chmod(path.constData(), original.st_mode & 07777) != 0)
        unsupportedOrFail(
            errno,
            QStringLiteral("cannot give \"%1\" the permissions of \"%2\"").arg(shown(path), shown(originalPath)));
}

// The new files and documents in the staging tree.
void writeNewFiles(const Plan& plan, const Update& update, const QByteArray& package, const QByteArray& staging)
{
    QList<QByteArray> folders;
    for (const QString& name : foldersOf(update.assets)) {
        folders << staging + '/' + native(name);
        if (mkdir(folders.last().constData(), 0777) != 0)
            unsupportedOrFail(errno, QStringLiteral("cannot create the folder \"%1\"").arg(shown(folders.last())));
    }
    for (const Asset& asset : update.assets)
        writeStaged(staging, shown(package), asset.path, asset.bytes);
    for (const QByteArray& folder : folders)
        syncFolder(folder);
    writeReplacement(package, staging, plan.packingList, update.packingListBytes);
    writeReplacement(package, staging, plan.assetMap, update.assetMapBytes);
}

// The start of the names of the hidden folders beside the package in which
// updates build its new state; a name longer than a file system takes starts
// with a digest of the package's name instead.
QByteArray stagingPrefix(const QFileInfo& package)
{
    const QByteArray prefix = native(QLatin1Char('.') + package.fileName() + QStringLiteral(".kestrane-update-"));
    constexpr int longestJob = 30;  // a process id, "-" and the random part
    if (prefix.size() + longestJob <= 255)
        return prefix;
    return ".kestrane-update-" +
           QCryptographicHash::hash(native(package.fileName()), QCryptographicHash::Sha1).toHex().left(16) + '-';
}

// The staging folder of this job: named by its process id and a random part,
// so that two jobs never build in one, even where the package cannot be locked.
QByteArray newStagingFolder(const QFileInfo& package)
{
    const QByteArray job = QByteArray::number(qint64(getpid())) + '-' +
                           QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
    return native(package.path()) + '/' + stagingPrefix(package) + job;
}

// The staging folders that jobs left beside the package.
QList<QByteArray> stagingFoldersBeside(const QFileInfo& package)
{
    static const QRegularExpression job(QStringLiteral("^[0-9]+-[0-9a-f]{8}$"));
    const QByteArray parent = native(package.path());
    const QByteArray prefix = stagingPrefix(package);
    int error;
    QList<QByteArray> folders;
    for (const QByteArray& name : entriesOf(parent, &error)) {
        struct stat status;
        const QByteArray path = parent + '/' + name;
        if (name.startsWith(prefix) && job.match(QString::fromLatin1(name.mid(prefix.size()))).hasMatch() &&
            lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode))
            folders << path;
    }
    return folders;
}

// A file that an asset map lists: its path in the package, and its length
// (-1 where the asset map gives none).
struct Listed {
    QString path;
    qint64 length = -1;
};

QVector<Listed> listedFiles(const QByteArray& assetMap)
{
    using xml::Element;
    using xml::firstChild;
    QVector<Listed> listed;
    const Element root = xml::parse(assetMap, QString());
    const Element* assets = firstChild(root, QStringLiteral("AssetList"));
    for (const Element& asset : assets ? assets->children : std::vector<Element>()) {
        const Element* chunks = firstChild(asset, QStringLiteral("ChunkList"));
        for (const Element& chunk : chunks ? chunks->children : std::vector<Element>()) {
            const Element* path = firstChild(chunk, QStringLiteral("Path"));
            const Element* length = firstChild(chunk, QStringLiteral("Length"));
            bool ok = false;
            const qint64 size = length ? length->text.trimmed().toLongLong(&ok) : -1;
            if (path)
                listed.append({path->text.trimmed(), ok ? size : -1});
        }
    }
    return listed;
}

// A file that the updated package's asset map lists and the package lacks
// (or holds with another size than listed, and not as the same file as
// before), while its previous state in `previous` still holds it: removing
// that state would delete the file's last link. "" when there is none.
QString lostFile(const QByteArray& package, const QByteArray& previous, const QVector<Listed>& listed)
{
    for (const auto& [path, length] : listed) {
        struct stat now, before;
        if (stat((previous + '/' + native(path)).constData(), &before) != 0)
            continue;
        const bool present = stat((package + '/' + native(path)).constData(), &now) == 0;
        const bool same = present && now.st_dev == before.st_dev && now.st_ino == before.st_ino;
        if (!present || (!same && length >= 0 && now.st_size != length))
            return path;
    }
    return QString();
}

// Removes the staging folder whatever it holds: a half-built state, or after
// the swap the package's previous state, unless the package lacks a file
// that only that state still holds.
struct StagingGuard {
    QByteArray path;
    QByteArray package;
    QVector<Listed> listed;  // by the updated package's asset map
    core::Reporter& reporter;
    bool swapped = false;
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;
    ~StagingGuard()
    {
        const QString lost = swapped ? lostFile(package, path, listed) : QString();
        if (!lost.isEmpty())
            reporter.warning(QStringLiteral("The package's previous state is kept in \"%1\": the updated package "
                                            "lacks \"%2\", which its asset map lists and only that state holds; "
                                            "something else changed the package during the update")
                                 .arg(shown(path), lost));
        else if (!removeTree(path) && swapped)
            reporter.warning(QStringLiteral(
                    "The package's previous state in \"%1\" could not be removed completely; it is no longer "
                    "used and can be deleted")
                    .arg(shown(path)));
    }
};

}  // namespace

void updateBySwap(const Plan& plan, const Update& update, core::Reporter& reporter,
                  const std::function<bool()>& cancelled)
{
    // The real folder is swapped, so a symbolic link to the package keeps
    // pointing at the updated package.
    const QFileInfo packageInfo(QFileInfo(plan.dcpDir).canonicalFilePath());
    const QByteArray package = native(packageInfo.filePath());
    const QByteArray staging = newStagingFolder(packageInfo);
    struct stat original;
    if (stat(package.constData(), &original) != 0)
        fail(QStringLiteral("cannot read the package folder \"%1\": %2").arg(plan.dcpDir, systemError(errno)));
    if (mkdir(staging.constData(), S_IRWXU) != 0)
        unsupportedOrFail(errno, QStringLiteral("cannot create the staging folder \"%1\"").arg(shown(staging)));
    StagingGuard guard{staging, package, listedFiles(update.assetMapBytes), reporter};

    QList<QByteArray> leftOut = {native(plan.packingList.fileName), native(plan.assetMap.fileName)};
    for (const QString& path : plan.removedPaths)
        leftOut << native(path);
    reporter.step(QStringLiteral("Building the updated package"), 0, 0);
    mirror(package, staging, leftOut, QByteArray());
    writeNewFiles(plan, update, package, staging);
    takeOver(staging, original, false);
    core::stopIfCancelled(cancelled, QStringLiteral("before the package was swapped"));
    reporter.step(QStringLiteral("Swapping the package"), 0, 0);
    if (renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, package.constData(), RENAME_EXCHANGE) != 0)
        unsupportedOrFail(errno, QStringLiteral("cannot swap the package folder \"%1\" with its new state in \"%2\"")
                                     .arg(shown(package), shown(staging)));
    guard.swapped = true;
    const int parent = open(native(packageInfo.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0 || fsync(parent) != 0)
        reporter.warning(QStringLiteral("The package is updated, but the swap could not be written to disk yet: %1")
                             .arg(systemError(errno)));
    if (parent >= 0)
        close(parent);
}

void clearInterruptedUpdates(const QString& dcpDir, const dcp::Lock& lock, core::Reporter& reporter)
{
    for (const QByteArray& staging : stagingFoldersBeside(QFileInfo(QFileInfo(dcpDir).canonicalFilePath()))) {
        if (!lock.exclusive())
            reporter.warning(QStringLiteral("\"%1\" is left by an update that was stopped, or belongs to one that "
                                            "still runs; it can be deleted once no job works on the package")
                                 .arg(shown(staging)));
        else if (removeTree(staging))
            reporter.progress(QStringLiteral("Removed \"%1\", left by an interrupted update").arg(shown(staging)));
    }
}

#else

void updateBySwap(const Plan&, const Update&, core::Reporter&, const std::function<bool()>&)
{
    throw SwapUnavailable(QStringLiteral("this system cannot swap two folders in one step"));
}

void clearInterruptedUpdates(const QString&, const dcp::Lock&, core::Reporter&) {}

#endif

}  // namespace dcp
