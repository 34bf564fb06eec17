#pragma once

#include "core/report.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

// One job per package at a time. A job takes the package's lock before it
// reads the package and holds it until it ends: exclusive to update the
// package, shared to only read it (a version file), so that several readers
// may work at once, but never beside an update. The lock is an flock, which
// the kernel releases when the process ends, however it ends.
//
// It is taken on a lock file beside the package (".NAME.kestrane-lock"), not
// on the package folder: the update swaps the package folder with its new
// state, so a lock on the folder would stay with the old state. The last job
// to hold the lock file removes it. Where the folder that holds the package
// cannot be written (so no lock file can be made, and the package cannot be
// swapped either), the lock is taken on the package folder itself.
namespace dcp {

enum class LockMode { shared, exclusive };

// How long a job waits for another one, and what ends the wait early.
struct LockWait {
    std::chrono::milliseconds limit{0};  // 0: the job fails at once when another holds the package
    std::function<bool()> cancelled;     // asked while waiting; true cancels the job (none: never)
};

// A lock taken on a package, released when it goes.
class Lock {
public:
    Lock() = default;  // holds nothing
    Lock(Lock&& other) noexcept;
    Lock& operator=(Lock&& other) noexcept;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock();

    // Whether no other job can change the package while this lock is held.
    bool exclusive() const { return held_ && mode_ == LockMode::exclusive; }

private:
    friend Lock lockPackage(const QString& dcpDir, LockMode mode, const LockWait& waiting, core::Reporter& reporter);
    void release();

    int fd_ = -1;
    QByteArray path_;        // of the lock file, or the package folder
    bool ownFile_ = false;   // a lock file this job could create, and so may remove
    bool held_ = false;      // false where the file system cannot lock
    LockMode mode_ = LockMode::shared;
};

// Takes the lock of the package folder `dcpDir` in `mode`. While another job
// holds it, a progress line says "waiting for another job on PKG" through
// `reporter.waiting`, and the job waits up to `waiting.limit`, after which it
// fails naming the package; it is cancelled (core::Cancelled) when
// `waiting.cancelled` says so. Where the file system cannot lock, a warning
// says so and the job goes on without the lock. A folder that does not exist
// is not locked: the package check names it. Fails, before anything is
// written, when the lock file cannot be created.
Lock lockPackage(const QString& dcpDir, LockMode mode, const LockWait& waiting, core::Reporter& reporter);

// The path of the lock file of the package folder `dcpDir` (a real, absolute path).
QString lockFileOf(const QString& dcpDir);

}  // namespace dcp
