// What the test suites share: running kestrane-cli and other programs,
// pictures of folders to tell what a run changed, the checks of a failed job,
// and the skips for what lies outside this repository (../shared, xmllint).
// Nothing here calls into the library; each suite keeps its own calls.

#pragma once

#include <QtTest>

#include <functional>

namespace support {

// Where the suites find their inputs: this repository's tests/data, and the
// shared fixtures beside the clone (../shared/fixtures), which may be absent.
QString testData(const QString& name);
QString fixtures(const QString& name);
QString cli();

// How a program ended and what it printed.
struct Run {
    int exitCode = -1;
    bool crashed = false;  // ended by a signal
    bool hung = false;     // still running after the time allowed, then killed
    QString out;
    QString err;
};

// Longer than any of our runs takes, even under the sanitizers; only a hang lasts this long.
constexpr int hangMilliseconds = 600000;

// Starts `command` (the program first) in `folder` (the current folder when
// empty) with `environment`, for a test that watches it while it runs; finish() ends it.
void start(QProcess& process, const QStringList& command, const QString& folder = QString(),
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Runs `command` (the program first) in `folder` (the current folder when
// empty) with `environment`, and waits for it to end.
Run run(const QStringList& command, const QString& folder = QString(),
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// Waits for a started program to end; kills it when it runs longer than a hang.
Run finish(QProcess& process);

// Runs kestrane-cli with `arguments` in `folder`.
Run runCli(const QStringList& arguments, const QString& folder = QString());

// A program's standard output and error as one text, or why it did not end as
// a program does: it hung or crashed.
QString merged(const Run& run);

// Every call that changes a file or folder, as strace names them, for
// strace's "-e trace=": what the fault tests fail or kill in turn.
extern const QString changingCalls;

// Whether the installed strace may trace here (a container may forbid ptrace).
bool straceCanTrace();

// The command line that runs `command` under strace with `options`, tracing
// the changingCalls of it and its children into `log`, file descriptors
// shown with their paths.
QStringList straced(const QString& log, const QStringList& options, const QStringList& command);

// The environment of a run under strace: LeakSanitizer cannot run under a tracer.
QProcessEnvironment tracedEnvironment();

// What is wrong with `run` as a failed job, or "" when it failed as one
// should: status 1, and one line "kestrane-cli: error: ..." on standard error
// that holds `named`.
QString jobFailureProblem(const Run& run, const QString& named);

// One entry of a folder: its type, permission bits, owner, and a file's bytes
// or a link's target.
struct Entry {
    enum Type { File, Folder, Link, Other } type = Other;
    uint mode = 0;
    uint owner = 0;
    QByteArray bytes;
    bool operator==(const Entry& other) const;
    bool operator!=(const Entry& other) const { return !(*this == other); }
};

// Every entry below a folder by its path relative to it, the folder itself as ".".
using Snapshot = QMap<QString, Entry>;

Snapshot snapshot(const QString& folder);

// What changed from `before` to `after` ("added a/b; changed c (bytes)"), or "" when nothing did.
QString differences(const Snapshot& before, const Snapshot& after);

// The paths of a snapshot's files, without folders and links.
QStringList files(const Snapshot& snapshot);

// Copies a folder's files, folders and links into `to`, which is made; the
// copied files are writable, or keep their permission bits with keepModes.
void copyFolder(const QString& from, const QString& to, bool keepModes = false);

// Where a job on a package runs: a temporary folder of its own holding
// "package", a copy of a test package (none when `source` is empty; copies of
// the read-only shared fixtures stay read-only with keepModes), and "out", an
// empty output folder; the inputs go beside them. The paths are canonical, as
// the update names the package by its canonical path.
struct PackageScene {
    explicit PackageScene(const QString& source = QString(), bool keepModes = false);

    QTemporaryDir dir;
    const QString root;
    const QString package;
    const QString out;

    // The path of `name` in the scene's folder.
    QString path(const QString& name) const;
    // Writes the input `name` with `bytes` into the scene's folder; returns its path.
    QString input(const QString& name, const QByteArray& bytes) const;
};

// The identifiers the library makes while a test installs them (with
// core::setIdSourceForTests): 00000000-0000-4000-8000-000000000001, then
// ...0002 and on, so that whole documents compare byte for byte.
std::function<QString()> countedIds();

// The name of the one file in `folder` that matches `pattern`, or "" when none or several do.
QString onlyFileMatching(const QString& folder, const QString& pattern);

// The entries of a folder by name, hidden ones included.
QStringList entries(const QString& folder);

// The message of the failure that `run` throws, or "" when it throws none.
QString errorOf(const std::function<void()>& run);

QByteArray readBytes(const QString& path);
bool writeBytes(const QString& path, const QByteArray& bytes);

// xmllint's complaint about `file` against the schema of that name in the
// shared fixtures (xsd/), or "" when it is valid.
QString schemaProblem(const QString& file, const QString& schema);

// Why a test cannot run here, or "" when it can: `path` of the shared
// fixtures is absent, or `program` is not installed.
QString sharedMissing(const QString& path, const QString& what);
QString programMissing(const QString& program, const QString& what);

// Whether such a test fails instead of skipping (KESTRANE_REQUIRE_SHARED=1, as CI sets it).
bool sharedRequired();

}  // namespace support

// Skips the test with `reason`, or fails it when KESTRANE_REQUIRE_SHARED=1;
// does nothing when `reason` is empty.
#define SKIP_OR_FAIL_FOR(reason)                                                                   \
    do {                                                                                           \
        const QString why_ = (reason);                                                             \
        if (why_.isEmpty())                                                                        \
            break;                                                                                 \
        if (support::sharedRequired())                                                             \
            QFAIL(qPrintable(why_ + QStringLiteral(" (a failure, as KESTRANE_REQUIRE_SHARED=1)"))); \
        QSKIP(qPrintable(why_));                                                                   \
    } while (false)

// The test needs `path` of the shared fixtures; `what` says what it is for.
#define REQUIRE_SHARED(path, what) SKIP_OR_FAIL_FOR(support::sharedMissing((path), (what)))

// The test validates documents with xmllint against the shared schemas.
#define REQUIRE_SCHEMAS()                                                                               \
    do {                                                                                                \
        REQUIRE_SHARED(support::fixtures(QStringLiteral("xsd")),                                        \
                       QStringLiteral("the Interop schemas, against which the written documents are validated")); \
        SKIP_OR_FAIL_FOR(support::programMissing(QStringLiteral("xmllint"),                             \
                                                 QStringLiteral("which validates the written documents " \
                                                                "(Debian package libxml2-utils)")));     \
    } while (false)

// The test injects faults and kills through strace: a missing strace counts
// as a missing fixture; one that cannot trace here (a container may forbid
// ptrace) skips.
#define REQUIRE_STRACE()                                                                                     \
    do {                                                                                                     \
        SKIP_OR_FAIL_FOR(support::programMissing(QStringLiteral("strace"),                                   \
                                                 QStringLiteral("which injects faults and kills (install "   \
                                                                "it with scripts/install-deps)")));          \
        if (!support::straceCanTrace())                                                                      \
            QSKIP("strace cannot trace here (a container may forbid ptrace): faults and kills are not injected"); \
    } while (false)
