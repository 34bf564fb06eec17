#pragma once

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <functional>
#include <future>

// Reading files, whole or in pieces, and replacing them atomically, whole or
// written piece by piece.
namespace core {

// The whole content of a file; throws naming the file when it cannot be read,
// is not a regular file (a pipe or device could wait or run forever), or is
// too large to be held in memory as one piece (2 GiB or more).
QByteArray readFile(const QString& path);

// Hands out `bytes` in pieces, as a file read piece by piece would: fills
// `into` with up to `size` more bytes and returns how many, 0 at the end.
// `bytes` must outlive the source.
std::function<qint64(char* into, qint64 size)> bytesSource(const QByteArray& bytes);

// A file read piece by piece, never held whole; refused as readFile refuses it.
class Input {
public:
    explicit Input(const QString& path);

    // Reads up to `size` bytes into `into` and returns how many, 0 at the
    // end; throws naming the file when it cannot be read.
    qint64 read(char* into, qint64 size);

    // The file's size.
    qint64 size() const { return file_.size(); }

    // The rest of the file.
    QByteArray readAll();

    // Appends up to `most` more bytes of the file to `bytes`; false when none
    // were left.
    bool readMore(QByteArray& bytes, int most);

private:
    const QString path_;
    QFile file_;
};

// The same for a font file, whose messages say that it is the font.
QByteArray readFont(const QString& path);

// Replaces the file at `path` with `bytes` atomically and synced to disk, and
// returns "" or what went wrong; on failure the old file (or no file) stays.
QString saveFile(const QString& path, const QByteArray& bytes);

// Replaces the file at `path` with `bytes` atomically: on failure the old file
// (or no file) stays, and the error names the file.
void writeFile(const QString& path, const QByteArray& bytes);

// A new folder `name` in `parent` for a job's files. Unless kept, it is
// removed again with all it holds, so a job that fails halfway leaves no
// half-written folder behind. A folder that cannot be created fails naming
// it as `what` ("the subtitle folder").
class NewFolder {
public:
    NewFolder(const QString& parent, const QString& name, const QString& what);
    ~NewFolder();
    NewFolder(const NewFolder&) = delete;
    NewFolder& operator=(const NewFolder&) = delete;

    const QString& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    QString path_;
    bool kept_ = false;
};

// A file written piece by piece that replaces the file at `path` atomically
// and synced to disk when committed. Until then, and when anything fails, the
// old file (or no file) stays; errors name the file. A long file is synced
// as it grows, in the background, so that the sync at the commit is short.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path);

    void write(const char* bytes, qint64 size);
    void commit();

private:
    [[noreturn]] void fail(const QString& error) const;
    // Waits for the sync in the background, if any; throws if it failed.
    void awaitSync();

    QString path_;
    QSaveFile file_;
    qint64 written_ = 0;
    qint64 syncedUpTo_ = 0;  // where the last sync started
    std::future<int> sync_;  // its errno, 0 for none; waited for before the file closes
};

}  // namespace core
