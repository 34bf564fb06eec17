#pragma once

#include "dcp/package.h"
#include "dcp/documents.h"
#include "dcp/lock.h"
#include "core/report.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <stdexcept>

// The update of a package through a staging folder. The whole new state of
// the package is built in a hidden folder beside it, on the same file system:
// hard links to every file the package keeps (so the time does not grow with
// the picture and sound files), its folders recreated with their owner, mode
// and times, the new files, and the rewritten packing list and asset map; the
// files of a replaced subtitle playlist (the plan's removedPaths) are left
// out, so they leave the package in the same step. One
// renameat2 with RENAME_EXCHANGE then swaps the two folders, so whenever the
// process stops the package is either as it was or completely updated. The
// old state, now under the staging name, is removed last, once the package is
// seen to hold every file its asset map lists. The staging folder is named by
// the job's process id and a random part, so that two jobs never share one; a
// staging folder that a killed job left lies outside the package and is
// removed by the next job that holds the package's lock.
namespace dcp {

// What an update writes into the package, built before its first write.
struct Update {
    QVector<Asset> assets;  // the added files, in the package folder or one folder down
    QByteArray packingListBytes;
    QByteArray assetMapBytes;
};

// The folders that the added files go into, each once, in the order of the files.
QStringList foldersOf(const QVector<Asset>& assets);

// The package cannot be swapped on this system, file system or for this user;
// the update can still go file by file.
class SwapUnavailable : public std::runtime_error {
public:
    explicit SwapUnavailable(const QString& reason);
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// Updates the checked package through a staging folder swapped in one step.
// Throws SwapUnavailable, with the package as it was, where that cannot be
// done; other failures name the file and also leave the package as it was.
// `cancelled` (none: never) is asked once the new state is built, just
// before the swap: it cancels the job (core::Cancelled), the package as it was.
void updateBySwap(const Plan& plan, const Update& update, core::Reporter& reporter,
                  const std::function<bool()>& cancelled = {});

// The staging folders that updates killed before they ended left beside the
// package folder `dcpDir`: before the swap one holds a half-built state,
// after it the previous one; neither is needed. They are removed while `lock`
// holds the package exclusively, since no update can then be running; else,
// one might be, and a warning names them.
void clearInterruptedUpdates(const QString& dcpDir, const dcp::Lock& lock, core::Reporter& reporter);

}  // namespace dcp
