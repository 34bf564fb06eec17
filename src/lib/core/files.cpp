#include "core/files.h"

#include "core/report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace core {

using core::fail;

namespace {

// A file is read whole into one byte array, which holds less than 2 GiB; a
// larger file would be read as nothing at all. Files read in pieces are held
// to the same limit, so that every input is refused alike.
void refuseTooLarge(const QFile& file, const QString& path)
{
    constexpr qint64 largest = std::numeric_limits<int>::max() - 64;
    if (file.size() > largest)
        fail(QStringLiteral("cannot read \"%1\": it is %2 bytes long, and at most %3 bytes can be read")
                 .arg(path)
                 .arg(file.size())
                 .arg(largest));
}

[[noreturn]] void cannotRead(const QFile& file, const QString& path)
{
    fail(QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString()));
}

void openToRead(QFile& file, const QString& path, QIODevice::OpenMode mode)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        fail(QStringLiteral("cannot read \"%1\": it is a folder, device or pipe, not a file").arg(path));
    if (!file.open(mode))
        cannotRead(file, path);
    refuseTooLarge(file, path);
}

}  // namespace

QByteArray readFile(const QString& path)
{
    return Input(path).readAll();
}

// Unbuffered: each piece is read straight into the caller's memory.
Input::Input(const QString& path) : path_(path), file_(path)
{
    openToRead(file_, path_, QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 Input::read(char* into, qint64 size)
{
    const qint64 read = file_.read(into, size);
    if (read < 0)
        cannotRead(file_, path_);
    return read;
}

QByteArray Input::readAll()
{
    QByteArray bytes = file_.readAll();
    if (file_.error() != QFileDevice::NoError)
        cannotRead(file_, path_);
    return bytes;
}

bool Input::readMore(QByteArray& bytes, int most)
{
    const int before = bytes.size();
    bytes.resize(before + most);
    const qint64 read = file_.read(bytes.data() + before, most);
    if (read < 0 || file_.error() != QFileDevice::NoError)
        cannotRead(file_, path_);
    bytes.resize(before + int(read));
    return read > 0;
}

QByteArray readFont(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the font file \"%1\"").arg(path));
    refuseTooLarge(file, path);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot read the font file \"%1\": %2").arg(path, file.errorString()));
    return bytes;
}

namespace {

// QSaveFile commits even when writing out its buffer or syncing the file to
// disk failed, so both are checked before the commit.
QString commitSynced(QSaveFile& file)
{
    if (!file.flush())
        return file.errorString();
#ifdef Q_OS_UNIX
    if (fsync(file.handle()) != 0)
        return QStringLiteral("syncing to disk failed: ") + qt_error_string(errno);
#endif
    return file.commit() ? QString() : file.errorString();
}

}  // namespace

QString saveFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return file.errorString();
    return commitSynced(file);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    AtomicFile file(path);
    file.write(bytes.constData(), bytes.size());
    file.commit();
}

AtomicFile::AtomicFile(const QString& path) : path_(path), file_(path)
{
    if (!file_.open(QIODevice::WriteOnly))
        fail(file_.errorString());
}

void AtomicFile::write(const char* bytes, qint64 size)
{
    // A failed flush must fail here: QSaveFile drops the bytes it could not
    // write, and a later flush or commit would not say so.
    if (file_.write(bytes, size) != size || !file_.flush())
        fail(file_.errorString());
#ifdef Q_OS_LINUX
    // Starts writing the new bytes out to disk, so that the sync at the
    // commit has little left to wait for.
    sync_file_range(file_.handle(), written_, size, SYNC_FILE_RANGE_WRITE);
#endif
    written_ += size;
#ifdef Q_OS_UNIX
    // Every 32 MiB, once the sync before has ended, another syncs what is
    // written so far while the rest is written.
    constexpr qint64 syncEvery = 32 << 20;
    if (sync_.valid() && sync_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        awaitSync();
    if (!sync_.valid() && written_ - syncedUpTo_ >= syncEvery) {
        const int handle = file_.handle();
        sync_ = std::async(std::launch::async, [handle] { return fsync(handle) == 0 ? 0 : errno; });
        syncedUpTo_ = written_;
    }
#endif
}

void AtomicFile::awaitSync()
{
    if (!sync_.valid())
        return;
    const int error = sync_.get();
    if (error != 0)
        fail(QStringLiteral("syncing to disk failed: ") + qt_error_string(error));
}

void AtomicFile::commit()
{
    awaitSync();
    const QString error = commitSynced(file_);
    if (!error.isEmpty())
        fail(error);
}

NewFolder::NewFolder(const QString& parent, const QString& name, const QString& what)
    : path_(QDir(parent).filePath(name))
{
    if (!QDir(parent).mkdir(name))
        core::fail(QStringLiteral("cannot create %1 \"%2\"").arg(what, path_));
}

NewFolder::~NewFolder()
{
    if (!kept_)
        QDir(path_).removeRecursively();
}

void AtomicFile::fail(const QString& error) const
{
    core::fail(QStringLiteral("cannot write \"%1\": %2").arg(path_, error));
}

std::function<qint64(char* into, qint64 size)> bytesSource(const QByteArray& bytes)
{
    return [&bytes, given = qint64(0)](char* into, qint64 size) mutable {
        const qint64 piece = std::min(size, bytes.size() - given);
        std::memcpy(into, bytes.constData() + given, std::size_t(piece));
        given += piece;
        return piece;
    };
}

}  // namespace core
