#include "support.h"

#include <atomic>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>

namespace support {

QString testData(const QString& name)
{
    return QStringLiteral(KESTRANE_TEST_DATA "/") + name;
}

QString fixtures(const QString& name)
{
    return QStringLiteral(KESTRANE_FIXTURES "/") + name;
}

QString cli()
{
    return QStringLiteral(KESTRANE_CLI);
}

Run finish(QProcess& process)
{
    Run run;
    if (!process.waitForFinished(hangMilliseconds) && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        run.hung = true;
    }
    run.exitCode = process.exitCode();
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    if (process.error() == QProcess::FailedToStart)
        run.err += QStringLiteral("cannot start %1: %2").arg(process.program(), process.errorString());
    return run;
}

void start(QProcess& process, const QStringList& command, const QString& folder,
           const QProcessEnvironment& environment)
{
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(command.first(), command.mid(1));
}

Run run(const QStringList& command, const QString& folder, const QProcessEnvironment& environment)
{
    QProcess process;
    start(process, command, folder, environment);
    return finish(process);
}

Run runCli(const QStringList& arguments, const QString& folder)
{
    return run(QStringList{cli()} + arguments, folder);
}

QString merged(const Run& run)
{
    const QString ending = run.hung ? QStringLiteral("(it hung and was killed)\n")
                           : run.crashed ? QStringLiteral("(it crashed)\n")
                                         : QString();
    return run.out + run.err + ending;
}

const QString changingCalls = QStringLiteral(
    "openat,write,pwrite64,fdatasync,fsync,link,linkat,rename,renameat,renameat2,mkdir,mkdirat,unlink,unlinkat,rmdir,"
    "chmod,fchmod,fchmodat,chown,fchown,lchown,fchownat,utimensat,ftruncate,symlink,symlinkat");

bool straceCanTrace()
{
    return run({QStringLiteral("strace"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                QStringLiteral("true")})
                   .exitCode == 0;
}

QStringList straced(const QString& log, const QStringList& options, const QStringList& command)
{
    return QStringList{QStringLiteral("strace"), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-y"),
                       QStringLiteral("-o"),     log, QStringLiteral("-e"), QStringLiteral("trace=") + changingCalls} +
           options + command;
}

QProcessEnvironment tracedEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    return environment;
}

QString jobFailureProblem(const Run& run, const QString& named)
{
    if (run.hung || run.crashed)
        return QStringLiteral("kestrane-cli %1: %2").arg(run.hung ? "hung" : "crashed", run.err.right(2000));
    if (run.exitCode != 1)
        return QStringLiteral("exit status %1 instead of 1: %2").arg(run.exitCode).arg(run.err.left(2000));
    if (!run.err.startsWith(QLatin1String("kestrane-cli: error: ")) || !run.err.endsWith(QLatin1Char('\n')) ||
        run.err.count(QLatin1Char('\n')) != 1)
        return QStringLiteral("not one error line: ") + run.err.left(2000);
    if (!run.err.contains(named))
        return QStringLiteral("the error does not name \"%1\": %2").arg(named, run.err.left(2000));
    return QString();
}

bool Entry::operator==(const Entry& other) const
{
    return type == other.type && mode == other.mode && owner == other.owner && bytes == other.bytes;
}

namespace {

Entry entryAt(const QString& path)
{
    Entry entry;
    struct stat status;
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return entry;
    entry.mode = status.st_mode & 07777;
    entry.owner = status.st_uid;
    if (S_ISREG(status.st_mode)) {
        entry.type = Entry::File;
        QFile file(path);
        entry.bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    } else if (S_ISDIR(status.st_mode)) {
        entry.type = Entry::Folder;
    } else if (S_ISLNK(status.st_mode)) {
        entry.type = Entry::Link;
        entry.bytes = QFile::encodeName(QFile::symLinkTarget(path));
    }
    return entry;
}

QString whatChanged(const Entry& before, const Entry& after)
{
    QStringList what;
    if (before.type != after.type)
        what << QStringLiteral("type");
    if (before.mode != after.mode)
        what << QStringLiteral("mode %1 to %2").arg(before.mode, 0, 8).arg(after.mode, 0, 8);
    if (before.owner != after.owner)
        what << QStringLiteral("owner %1 to %2").arg(before.owner).arg(after.owner);
    if (before.bytes != after.bytes)
        what << QStringLiteral("bytes");
    return what.join(QStringLiteral(", "));
}

}  // namespace

Snapshot snapshot(const QString& folder)
{
    Snapshot entries{{QStringLiteral("."), entryAt(folder)}};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.insert(QDir(folder).relativeFilePath(path), entryAt(path));
    }
    return entries;
}

QString differences(const Snapshot& before, const Snapshot& after)
{
    QStringList found;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            found << QStringLiteral("removed ") + it.key();
        else if (after[it.key()] != it.value())
            found << QStringLiteral("changed %1 (%2)").arg(it.key(), whatChanged(it.value(), after[it.key()]));
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            found << QStringLiteral("added ") + it.key();
    return found.join(QStringLiteral("; "));
}

QStringList files(const Snapshot& snapshot)
{
    QStringList paths;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
        if (it.value().type == Entry::File)
            paths << it.key();
    return paths;
}

void copyFolder(const QString& from, const QString& to, bool keepModes)
{
    QDir().mkpath(to);
    const Snapshot source = snapshot(from);
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        const QString path = QDir(to).filePath(it.key());
        if (it.value().type == Entry::Folder)
            QDir().mkpath(path);
        else if (it.value().type == Entry::Link)
            QFile::link(QFile::decodeName(it.value().bytes), path);
        else if (it.value().type == Entry::File &&
                 (!writeBytes(path, it.value().bytes) ||
                  (keepModes && chmod(QFile::encodeName(path).constData(), it.value().mode) != 0)))
            qFatal("cannot copy %s to %s", qPrintable(it.key()), qPrintable(to));
    }
}

PackageScene::PackageScene(const QString& source, bool keepModes)
    : root(QFileInfo(dir.path()).canonicalFilePath()),
      package(root + QStringLiteral("/package")),
      out(root + QStringLiteral("/out"))
{
    if (!dir.isValid())
        qFatal("cannot make a temporary folder: %s", qPrintable(dir.errorString()));
    if (!source.isEmpty())
        copyFolder(source, package, keepModes);
    QDir().mkpath(out);
}

QString PackageScene::path(const QString& name) const
{
    return root + QLatin1Char('/') + name;
}

QString PackageScene::input(const QString& name, const QByteArray& bytes) const
{
    if (!writeBytes(path(name), bytes))
        qFatal("cannot write the input %s", qPrintable(name));
    return path(name);
}

std::function<QString()> countedIds()
{
    const auto count = std::make_shared<std::atomic<quint64>>(0);
    return [count] { return QStringLiteral("00000000-0000-4000-8000-%1").arg(++*count, 12, 10, QLatin1Char('0')); };
}

QString onlyFileMatching(const QString& folder, const QString& pattern)
{
    const QStringList names = QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden);
    return names.size() == 1 ? names.first() : QString();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString schemaProblem(const QString& file, const QString& schema)
{
    const Run result = run({QStringLiteral("xmllint"), QStringLiteral("--nonet"), QStringLiteral("--noout"),
                            QStringLiteral("--schema"), fixtures(QStringLiteral("xsd/")) + schema, file});
    return result.exitCode == 0 && !result.crashed && !result.hung ? QString() : merged(result);
}

QString sharedMissing(const QString& path, const QString& what)
{
    if (QFileInfo::exists(path))
        return QString();
    return QStringLiteral("missing %1: %2 does not exist (the shared fixtures belong in ../shared beside the clone)")
        .arg(what, QDir::cleanPath(path));
}

QString programMissing(const QString& program, const QString& what)
{
    if (!QStandardPaths::findExecutable(program).isEmpty())
        return QString();
    return QStringLiteral("missing %1, %2: it is not installed").arg(program, what);
}

bool sharedRequired()
{
    return qEnvironmentVariable("KESTRANE_REQUIRE_SHARED") == QLatin1String("1");
}

}  // namespace support
