#include "dcp/lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dcp {

using core::fail;

namespace {

// How often a waiting job looks again whether the package is free.
constexpr std::chrono::milliseconds poll{50};

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// "5 minutes", "30 seconds", "200 ms".
QString shown(std::chrono::milliseconds duration)
{
    const qint64 ms = duration.count();
    if (ms % 60000 == 0)
        return QStringLiteral("%1 minute%2").arg(ms / 60000).arg(ms == 60000 ? QString() : QStringLiteral("s"));
    if (ms % 1000 == 0)
        return QStringLiteral("%1 second%2").arg(ms / 1000).arg(ms == 1000 ? QString() : QStringLiteral("s"));
    return QStringLiteral("%1 ms").arg(ms);
}

// Errors that say this user may not create the lock file there.
bool meansNotAllowed(int code)
{
    return code == EACCES || code == EPERM || code == EROFS;
}

// The file or folder to lock, opened.
struct Target {
    int fd = -1;
    QByteArray path;
    bool ownFile = false;
};

// Opens the package's lock file, creating it; one that exists may be taken
// even where it cannot be written. Where neither can be done for lack of
// rights, the package folder itself: no lock file can be made beside it, so
// no job of this user can swap it either.
Target openTarget(const QString& package, const QString& dcpDir)
{
    const QByteArray file = QFile::encodeName(lockFileOf(package));
    // A link in the lock file's place is not followed out of the folder.
    int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0)
        return {fd, file, true};
    const int error = errno;
    if (!meansNotAllowed(error))
        fail(QStringLiteral("cannot create the lock file \"%1\" of the package \"%2\": %3; nothing was written")
                 .arg(QFile::decodeName(file), dcpDir, systemError(error)));
    fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return {fd, file, false};
    const QByteArray folder = QFile::encodeName(package);
    fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("cannot open the package folder \"%1\" to lock it: %2").arg(dcpDir, systemError(errno)));
    return {fd, folder, false};
}

// Whether the path still names the file that `fd` locks: the last job to
// hold a lock file removes it, so one that waited for it may hold a file
// that no longer is the package's lock.
bool stillNamed(const Target& target)
{
    struct stat opened, named;
    return fstat(target.fd, &opened) == 0 && lstat(target.path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Waits while another job holds the lock, until `deadline`; returns 0 once
// it is taken, or the error that says this file system cannot lock.
int lockWhenFree(const Target& target, LockMode mode, const LockWait& waiting,
                 std::chrono::steady_clock::time_point deadline, const QString& dcpDir, core::Reporter& reporter)
{
    const int operation = (mode == LockMode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (flock(target.fd, operation) == 0)
        return 0;
    if (errno != EWOULDBLOCK)
        return errno;
    if (waiting.limit <= std::chrono::milliseconds::zero())
        fail(QStringLiteral("another job is working on the package \"%1\"; try again when it has ended").arg(dcpDir));
    reporter.waiting(QStringLiteral("waiting for another job on %1").arg(dcpDir));
    int result;
    while ((result = flock(target.fd, operation) == 0 ? 0 : errno) == EWOULDBLOCK) {
        if (waiting.cancelled && waiting.cancelled()) {
            reporter.waiting(QString());
            throw core::Cancelled(core::oneLine(QStringLiteral("cancelled while waiting for another job on the "
                                                                   "package \"%1\"; nothing was written")
                                                        .arg(dcpDir))
                                        .toStdString());
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            reporter.waiting(QString());
            fail(QStringLiteral("another job kept the package \"%1\" for more than %2; try again when it has ended")
                     .arg(dcpDir, shown(waiting.limit)));
        }
        std::this_thread::sleep_for(poll);
    }
    reporter.waiting(QString());
    return result;
}

}  // namespace

Lock::Lock(Lock&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), ownFile_(other.ownFile_), held_(other.held_), mode_(other.mode_)
{
    other.fd_ = -1;
}

Lock& Lock::operator=(Lock&& other) noexcept
{
    if (this != &other) {
        release();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        ownFile_ = other.ownFile_;
        held_ = other.held_;
        mode_ = other.mode_;
        other.fd_ = -1;
    }
    return *this;
}

Lock::~Lock()
{
    release();
}

// The lock file goes with the last job that holds it, so that nothing stays
// beside the package: an exclusive holder is the only one, and a shared one
// is the last when it can take the lock exclusively. A job that waited for
// the removed file finds it gone and takes the one there now.
void Lock::release()
{
    if (fd_ < 0)
        return;
    if (ownFile_ && held_ && (mode_ == LockMode::exclusive || flock(fd_, LOCK_EX | LOCK_NB) == 0))
        unlink(path_.constData());
    close(fd_);
    fd_ = -1;
}

QString lockFileOf(const QString& dcpDir)
{
    const QFileInfo package(dcpDir);
    const QString name = QLatin1Char('.') + package.fileName() + QStringLiteral(".kestrane-lock");
    // A name longer than a file system takes is shortened to a digest of the package's name.
    if (QFile::encodeName(name).size() <= 255)
        return package.dir().filePath(name);
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(package.fileName()), QCryptographicHash::Sha1).toHex().left(16);
    return package.dir().filePath(QStringLiteral(".kestrane-lock-") + QString::fromLatin1(digest));
}

Lock lockPackage(const QString& dcpDir, LockMode mode, const LockWait& waiting, core::Reporter& reporter)
{
    const QFileInfo folder(dcpDir);
    Lock lock;
    if (dcpDir.isEmpty() || !folder.isDir())
        return lock;
    // Every path to the package, through links or not, meets at its real folder.
    const QString package = folder.canonicalFilePath();
    lock.mode_ = mode;
    const auto deadline = std::chrono::steady_clock::now() + waiting.limit;
    // Each retry follows a job that ended and removed the lock file; a file
    // system on which a file does not keep its identity would retry forever.
    constexpr int attempts = 100;
    for (int attempt = 1;; ++attempt) {
        const Target target = openTarget(package, dcpDir);
        lock.release();
        lock.fd_ = target.fd;
        lock.path_ = target.path;
        lock.ownFile_ = target.ownFile;
        const int error =
            attempt <= attempts ? lockWhenFree(target, mode, waiting, deadline, dcpDir, reporter) : ENOLCK;
        if (error != 0) {
            // The lock file serves nothing where no job can lock it.
            if (target.ownFile)
                unlink(target.path.constData());
            lock.release();
            reporter.warning(QStringLiteral("The package \"%1\" cannot be locked on its file system (%2): make sure "
                                            "that no other job works on it at the same time")
                                 .arg(dcpDir, systemError(error)));
            return lock;
        }
        lock.held_ = true;
        if (stillNamed(target))
            return lock;
        lock.held_ = false;
    }
}

}  // namespace dcp
