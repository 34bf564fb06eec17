#include "dcp/dcpmod.h"

#include "dcp/stage.h"
#include "core/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace dcp {

using core::fail;

namespace {

// Writes without throwing, for putting a file back while a failure unwinds.
bool writeQuietly(const QString& path, const QByteArray& bytes)
{
    return core::saveFile(path, bytes).isEmpty();
}

// Puts the package back as it was unless the update completed: removes what
// the job added and writes back what it replaced. It runs while a failure
// unwinds, so it reports instead of throwing.
class Rollback {
public:
    Rollback(QString dcpDir, QString subtitleFolder, core::Reporter& reporter)
        : dcpDir_(std::move(dcpDir)), subtitleFolder_(std::move(subtitleFolder)), reporter_(reporter)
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
                reporter_.warning(QStringLiteral("Could not put back \"%1\"; its original is \"%2\"")
                        .arg(QDir(dcpDir_).filePath(fileName), QDir(subtitleFolder_).filePath(fileName + QStringLiteral(".bak"))));
            }
        }
        for (auto it = added_.crbegin(); it != added_.crend(); ++it) {
            const bool removed = QFileInfo(*it).isDir() ? QDir(*it).removeRecursively() : QFile::remove(*it);
            if (!removed) {
                restored = false;
                reporter_.warning(QStringLiteral("Could not remove \"%1\"").arg(*it));
            }
        }
        reporter_.warning(restored ? QStringLiteral("The package \"%1\" is as it was before the job.").arg(dcpDir_)
                     : QStringLiteral("The package \"%1\" could not be put back completely.").arg(dcpDir_));
    }

    void added(const QString& path) { added_.append(path); }
    void replaced(const QString& fileName, const QByteArray& original) { replaced_.append({fileName, original}); }
    void complete() { done_ = true; }

private:
    QString dcpDir_;
    QString subtitleFolder_;
    core::Reporter& reporter_;
    QStringList added_;
    QVector<QPair<QString, QByteArray>> replaced_;
    bool done_ = false;
};

void backUp(const Document& document, const QString& subtitleFolder, core::Reporter& reporter)
{
    const QString backup = QDir(subtitleFolder).filePath(document.fileName + QStringLiteral(".bak"));
    core::writeFile(backup, document.bytes);
    reporter.progress(QStringLiteral("Backed up %1 to %2").arg(document.fileName, backup));
}

void replace(const Plan& plan, const Document& document, const QByteArray& bytes, Rollback& rollback,
             core::Reporter& reporter)
{
    const QString path = QDir(plan.dcpDir).filePath(document.fileName);
    const QFile::Permissions permissions = QFile::permissions(path);
    core::writeFile(path, bytes);
    rollback.replaced(document.fileName, document.bytes);
    // QSaveFile gives the new file the old one's permissions, but does not say when that failed.
    if (QFile::permissions(path) != permissions && !QFile::setPermissions(path, permissions))
        fail(QStringLiteral("cannot give the rewritten \"%1\" its permissions back").arg(path));
    reporter.progress(QStringLiteral("Rewrote %1").arg(path));
}

// Writes the files one by one into the package folder, and puts the package
// back as it was when a write fails.
void updateInPlace(const Plan& plan, const Update& update, const QString& subtitleFolder, core::Reporter& reporter,
                   const std::function<bool()>& cancelled)
{
    core::stopIfCancelled(cancelled, QStringLiteral("before the package was changed"));
    reporter.step(QStringLiteral("Writing into the package"), 0, 0);
    Rollback rollback(plan.dcpDir, subtitleFolder, reporter);
    const QDir package(plan.dcpDir);
    for (const QString& folder : foldersOf(update.assets)) {
        if (!package.mkdir(folder))
            fail(QStringLiteral("cannot create the folder \"%1\" in the package: it exists already or the package "
                                "folder cannot be written")
                     .arg(package.filePath(folder)));
        rollback.added(package.filePath(folder));
    }
    for (const Asset& asset : update.assets) {
        const QString path = package.filePath(asset.path);
        core::writeFile(path, asset.bytes);
        rollback.added(path);
        reporter.progress(QStringLiteral("Added %1").arg(path));
    }
    replace(plan, plan.packingList, update.packingListBytes, rollback, reporter);
    replace(plan, plan.assetMap, update.assetMapBytes, rollback, reporter);
    rollback.complete();
}

void reportChanges(const Plan& plan, const Update& update, core::Reporter& reporter)
{
    const QDir package(plan.dcpDir);
    for (const QString& path : plan.removedPaths)
        reporter.progress(QStringLiteral("Removed %1").arg(package.filePath(path)));
    for (const Asset& asset : update.assets)
        reporter.progress(QStringLiteral("Added %1").arg(package.filePath(asset.path)));
    reporter.progress(QStringLiteral("Rewrote %1").arg(package.filePath(plan.packingList.fileName)));
    reporter.progress(QStringLiteral("Rewrote %1").arg(package.filePath(plan.assetMap.fileName)));
}

// Files removed one by one could not all be put back when a later step
// fails, so a replacing job changes the package only in one swap.
void refuseReplacingFileByFile(const Plan& plan, const SwapUnavailable& unavailable)
{
    if (!plan.replacedPlaylist.isEmpty())
        fail(QStringLiteral("cannot replace the subtitle playlist \"%1\" in the package \"%2\": the package cannot be "
                            "swapped in one step here (%3), and files removed one by one could not be put back safely "
                            "if a later step failed; the package is left as it was. Replace it where the package's "
                            "folder and the folder that holds it can be written, on a file system with hard links")
                 .arg(plan.replacedPlaylist, plan.dcpDir, unavailable.reason()));
}

// A signature no longer holds once the document changes: the rewritten
// documents carry none, which the user is told before they are written.
void warnAboutSignatures(const Plan& plan, core::Reporter& reporter)
{
    const auto warn = [&](const Document& document, const QString& result) {
        if (isSigned(document.root))
            reporter.warning(QStringLiteral("%1 is signed; %2 carries no signature, since a signature no longer holds "
                                            "once the document changes")
                                 .arg(document.fileName, result));
    };
    warn(plan.playlist, QStringLiteral("the subtitle playlist made from it"));
    warn(plan.packingList, QStringLiteral("its rewritten form"));
}

}  // namespace

void main(const Plan& plan, const NewTracks& newTracks, const QString& subtitleFolder, core::Reporter& reporter,
          const std::function<bool()>& cancelled)
{
    // Each document needs the sizes and hashes of the one before it, so all are
    // built in memory, from the exact bytes that will be written, before any write.
    warnAboutSignatures(plan, reporter);
    const Uris& uris = urisOf(plan.standard);
    const QString playlistUuid = newUuid();
    const SubtitleFiles added =
        subtitleFiles(plan, newTracks, playlistUuid, QStringLiteral("CPL_SUB_%1.xml").arg(playlistUuid));
    const QVector<Asset>& assets = added.assets;
    const QByteArray packingListBytes =
        xml::prettify(packingList(plan, assets, added.names.title), namespacesWithDefault(uris.pkl));
    const QByteArray assetMapBytes =
        xml::prettify(assetMap(plan, assets, packingListBytes.size()), namespacesWithDefault(uris.am));

    backUp(plan.packingList, subtitleFolder, reporter);
    backUp(plan.assetMap, subtitleFolder, reporter);

    const Update update{assets, packingListBytes, assetMapBytes};
    try {
        updateBySwap(plan, update, reporter, cancelled);
        reportChanges(plan, update, reporter);
    } catch (const SwapUnavailable& unavailable) {
        refuseReplacingFileByFile(plan, unavailable);
        reporter.warning(QStringLiteral("The package is updated file by file, since it cannot be swapped in one step "
                                        "here (%1): a failed write is undone, but a forced stop or a power cut can "
                                        "leave it half-changed")
                             .arg(unavailable.reason()));
        updateInPlace(plan, update, subtitleFolder, reporter, cancelled);
    }
    reporter.progress(QStringLiteral("The subtitled composition is \"%1\"").arg(added.names.title));
}

}  // namespace dcp
