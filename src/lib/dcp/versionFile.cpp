#include "dcp/versionFile.h"

#include "dcp/stage.h"
#include "core/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace dcp {

using core::fail;
using xml::Element;
using xml::firstChild;

namespace {

const QString emptyOrNew = QStringLiteral("expected a folder that does not exist yet or an empty folder");

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Whether `path` is `folder` or lies in it; both are real, absolute paths.
bool liesIn(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The version file's folder as a real, absolute path: where it exists (a
// symbolic link to a folder stands for that folder), its own; else its
// parent's and its name.
QString resolvedFolder(const QString& vfDir)
{
    const QFileInfo folder(vfDir);
    if (vfDir.isEmpty())
        fail(QStringLiteral("no folder is given for the version file; %1").arg(emptyOrNew));
    if (folder.isSymLink() && !folder.exists())
        fail(QStringLiteral("the version file's folder \"%1\" is a symbolic link to \"%2\", which does not exist; %3")
                 .arg(vfDir, folder.symLinkTarget(), emptyOrNew));
    if (folder.exists())
        return folder.canonicalFilePath();
    const QFileInfo absolute(QDir::cleanPath(folder.absoluteFilePath()));
    const QFileInfo parent(absolute.path());
    if (!parent.isDir())
        fail(QStringLiteral("the folder \"%1\" that would hold the version file \"%2\" does not exist")
                 .arg(absolute.path(), vfDir));
    return QDir(parent.canonicalFilePath()).filePath(absolute.fileName());
}

// The version file takes the place of `folder` (resolved from `vfDir`) whole.
void refuseFolder(const QString& folder, const QString& vfDir, const QString& dcpDir, const QString& outputDir)
{
    if (liesIn(folder, QFileInfo(dcpDir).canonicalFilePath()))
        fail(QStringLiteral("the version file's folder \"%1\" lies in the package \"%2\", which a version file leaves "
                            "unchanged; choose a folder outside it")
                 .arg(vfDir, dcpDir));
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir())
        fail(QStringLiteral("the version file's folder \"%1\" is a file; %2").arg(vfDir, emptyOrNew));
    if (info.exists() && !QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        fail(QStringLiteral("the version file's folder \"%1\" is not empty; %2, whose place the whole version file "
                            "takes")
                 .arg(vfDir, emptyOrNew));
    if (liesIn(QFileInfo(outputDir).canonicalFilePath(), folder))
        fail(QStringLiteral("the output folder \"%1\" lies in the version file's folder \"%2\", which must stay empty "
                            "until the version file takes its place; choose another output folder")
                 .arg(outputDir, vfDir));
    const QString parent = info.path();
    if (!QFileInfo(parent).isWritable())
        fail(QStringLiteral("the folder \"%1\" that would hold the version file \"%2\" is read-only; make it "
                            "writable or choose another folder")
                 .arg(parent, vfDir));
}

// The ids of the assets that an asset map locates.
QSet<QString> locatedIds(const Element& assetMap)
{
    QSet<QString> ids;
    for (const Element& asset : firstChild(assetMap, QStringLiteral("AssetList"))->children)
        if (const Element* id = firstChild(asset, QStringLiteral("Id")))
            ids.insert(id->text.trimmed().toLower());
    return ids;
}

// The version file names the package's track files by their ids alone,
// which ingest finds through the package's asset map; a playlist that
// already names files from elsewhere (a version file of a version file)
// plays only where those are ingested too. Markers are no file.
void warnAboutUnlocatedAssets(const Plan& plan, core::Reporter& reporter)
{
    const QSet<QString> located = locatedIds(plan.assetMap.root);
    int unlocated = 0;
    QString first;
    const QVector<const Element*> reels = reelsOf(plan.playlist.root);
    for (int i = 0; i < reels.size(); ++i) {
        for (const Element& asset : firstChild(*reels[i], QStringLiteral("AssetList"))->children) {
            const Element* id = firstChild(asset, QStringLiteral("Id"));
            if (!id || asset.name == QLatin1String("MainMarkers") || located.contains(id->text.trimmed().toLower()))
                continue;
            if (unlocated++ == 0)
                first = QStringLiteral("the %1 of reel %2, %3").arg(asset.name).arg(i + 1).arg(id->text);
        }
    }
    if (unlocated > 0)
        reporter.warning(QStringLiteral("%1 of the tracks of \"%2\" name files that its asset map \"%3\" does "
                                        "not list (the first is %4): the version file plays only where they are "
                                        "ingested too")
                             .arg(unlocated)
                             .arg(plan.playlist.fileName, plan.assetMap.fileName, first));
}

void warnAboutSignatureAndKeys(const Plan& plan, core::Reporter& reporter)
{
    if (isSigned(plan.playlist.root))
        reporter.warning(QStringLiteral("%1 is signed; the version file's playlist made from it carries no signature, "
                                        "since a signature no longer holds once the document changes")
                             .arg(plan.playlist.fileName));
    const QString encrypted = encryptedAsset(plan.playlist.root);
    if (!encrypted.isEmpty())
        reporter.warning(QStringLiteral("The package \"%1\" is encrypted (%2 has a KeyId): the version file's playlist "
                                        "is unsigned and needs a key delivery message of its own to play")
                             .arg(plan.dcpDir, encrypted));
}

// The prefix of the names of the staging folders beside the version file's folder.
QString stagingPrefix(const QString& folder)
{
    return QLatin1Char('.') + QFileInfo(folder).fileName() + QStringLiteral(".kestrane-vf-");
}

// A staging folder that a stopped job left beside the version file's folder
// is named rather than removed: a job still running may be building in it.
void warnAboutLeftovers(const QString& folder, core::Reporter& reporter)
{
    const QDir parent = QFileInfo(folder).dir();
    for (const QString& name : parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        if (name.startsWith(stagingPrefix(folder)))
            reporter.warning(QStringLiteral("\"%1\" is left by a version file job that was stopped; it can be deleted "
                                            "once no such job runs")
                                 .arg(parent.filePath(name)));
}

// A file of the version file: its path inside it and its bytes.
struct File {
    QString path;
    QByteArray bytes;
};

// The version file built in memory.
struct VersionFile {
    QVector<File> files;   // in the order they are written
    QStringList folders;   // the reels' folders
    PlaylistNames names;   // of the subtitled composition
};

// Each document is built from the exact bytes of the files it lists, before any write.
VersionFile versionFile(const Plan& plan, const NewTracks& newTracks)
{
    const Uris& uris = urisOf(plan.standard);
    const QString playlistUuid = newUuid();
    const SubtitleFiles added =
        subtitleFiles(plan, newTracks, playlistUuid, QStringLiteral("CPL_%1.xml").arg(playlistUuid));
    const QString title = added.names.title;
    const QString issueDate =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QStringLiteral("+00:00");

    const QString packingListUuid = newUuid();
    const QString packingListName = QStringLiteral("PKL_%1.xml").arg(packingListUuid);
    const QByteArray packingListBytes =
        xml::prettify(versionPackingList(plan, {urn(packingListUuid), title, issueDate}, added.assets),
                          namespacesWithDefault(uris.pkl));
    const Asset packingList{urn(packingListUuid), packingListName, packingListBytes, QString(), QString(), QString()};
    const QByteArray assetMapBytes =
        xml::prettify(versionAssetMap(plan, {urn(newUuid()), title, issueDate}, packingList, added.assets),
                          namespacesWithDefault(uris.am));

    VersionFile version{{}, foldersOf(added.assets), added.names};
    for (const Asset& asset : added.assets)
        version.files.append({asset.path, asset.bytes});
    version.files.append({packingListName, packingListBytes});
    // SMPTE names the two files with the extension, Interop without.
    const QString extension = plan.standard == Standard::smpte ? QStringLiteral(".xml") : QString();
    version.files.append({QStringLiteral("ASSETMAP") + extension, assetMapBytes});
    version.files.append({QStringLiteral("VOLINDEX") + extension,
                          xml::prettify(volumeIndex(plan.standard), namespacesWithDefault(uris.am))});
    return version;
}

// The hidden folder beside the version file's folder in which it is built,
// named anew each run so that two runs never build in one.
QString stagingFolderFor(const QString& folder)
{
    const QString random = newUuid().left(8);
    const QString name = stagingPrefix(folder) + random;
    // A name longer than a file system takes is left out.
    return QFileInfo(folder).dir().filePath(QFile::encodeName(name).size() <= 255
                                                ? name
                                                : QStringLiteral(".kestrane-vf-") + random);
}

// Writes a folder's entries to disk, so that once the version file has taken
// its place a power cut cannot leave it without its files. Returns 0 or the
// error.
int syncFolder(const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
#else
    Q_UNUSED(path);
    return 0;
#endif
}

// The staging folder, created for this run and removed again unless it has
// taken the version file's place.
class Staging {
public:
    Staging(QString path, const QString& vfDir) : path_(std::move(path))
    {
        if (!QDir().mkdir(path_))
            fail(QStringLiteral("cannot create the staging folder \"%1\" beside \"%2\"; no version file was made")
                     .arg(path_, vfDir));
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    ~Staging()
    {
        if (!moved_)
            QDir(path_).removeRecursively();
    }

    const QString& path() const { return path_; }
    void moved() { moved_ = true; }

private:
    QString path_;
    bool moved_ = false;
};

// Builds the version file in the staging folder, every file and folder synced.
void writeStaged(const Staging& staging, const QString& vfDir, const VersionFile& version)
{
    const QDir dir(staging.path());
    for (const QString& folder : version.folders)
        if (!dir.mkdir(folder))
            fail(QStringLiteral("cannot create the folder \"%1\" (prepared as \"%2\"); no version file was made")
                     .arg(QDir(vfDir).filePath(folder), dir.filePath(folder)));
    for (const File& file : version.files) {
        const QString error = core::saveFile(dir.filePath(file.path), file.bytes);
        if (!error.isEmpty())
            fail(QStringLiteral("cannot write \"%1\" (prepared as \"%2\"): %3; no version file was made")
                     .arg(QDir(vfDir).filePath(file.path), dir.filePath(file.path), error));
    }
    for (const QString& folder : version.folders + QStringList{QStringLiteral(".")})
        if (const int error = syncFolder(dir.filePath(folder)))
            fail(QStringLiteral("cannot write the folder \"%1\" to disk: %2; no version file was made")
                     .arg(QDir::cleanPath(dir.filePath(folder)), systemError(error)));
}

}  // namespace

void checkVersionFile(const Plan& plan, const QString& vfDir, const QString& outputDir, core::Reporter& reporter)
{
    const QString folder = resolvedFolder(vfDir);
    refuseFolder(folder, vfDir, plan.dcpDir, outputDir);
    warnAboutLeftovers(folder, reporter);
    warnAboutSignatureAndKeys(plan, reporter);
    warnAboutUnlocatedAssets(plan, reporter);
}

void writeVersionFile(const Plan& plan, const NewTracks& newTracks, const QString& vfDir, core::Reporter& reporter)
{
    const VersionFile version = versionFile(plan, newTracks);
    const QString folder = resolvedFolder(vfDir);
    Staging staging(stagingFolderFor(folder), vfDir);
    writeStaged(staging, vfDir, version);
    // An empty folder that the version file replaces keeps its permissions.
    if (QFileInfo(folder).isDir() && !QFile::setPermissions(staging.path(), QFile::permissions(folder)))
        fail(QStringLiteral("cannot give \"%1\" the permissions of \"%2\"; no version file was made")
                 .arg(staging.path(), vfDir));
    if (std::rename(QFile::encodeName(staging.path()).constData(), QFile::encodeName(folder).constData()) != 0) {
        const int error = errno;
        fail(QStringLiteral("cannot move the version file from \"%1\" into its place \"%2\": %3; no version file "
                            "was made")
                 .arg(staging.path(), vfDir, systemError(error)));
    }
    staging.moved();
    if (const int error = syncFolder(QFileInfo(folder).path()))
        reporter.warning(
            QStringLiteral("The version file is complete, but its move could not be written to disk yet: %1")
                .arg(systemError(error)));

    for (const File& file : version.files)
        reporter.progress(QStringLiteral("Wrote %1").arg(QDir(vfDir).filePath(file.path)));
    reporter.progress(QStringLiteral("The subtitled composition is \"%1\"").arg(version.names.title));
    reporter.progress(QStringLiteral("The version file \"%1\" adds it to the package \"%2\", which is unchanged; "
                                     "ingest both")
                          .arg(vfDir, plan.dcpDir));
}

}  // namespace dcp
