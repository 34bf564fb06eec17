// Real faults and kills during a package update. One clean run is traced to
// list every call that changes a file or folder (its name and its count among
// the calls of that name); then each of them in turn fails (strace error
// injection), is preceded by a kill (SIGKILL on entering it), or by a removed
// folder or a folder standing where the file goes (the process is stopped
// after the call before it). A file-size limit cuts writes partway, and an
// unprivileged user meets read-only files and folders. After each run the
// package is either exactly as it was or completely updated and consistent,
// a failure names the file, and the output folder holds no half-written file.

#include "dcpmod.h"
#include "files.h"
#include "xmlTree.h"
#include "xmlWrite.h"

#include <QtTest>

#include <csignal>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString cli = QStringLiteral(KESTRANE_CLI);
const QString inputs = QStringLiteral(KESTRANE_TEST_DATA "/dcp/inputs/");
const QString usual = QStringLiteral(KESTRANE_TEST_DATA "/dcp/usual/");
const QString playlistName = QStringLiteral("CPL_7e13cc6e-0d9f-4e93-96f9-2b1a3e78b868.xml");
const QString packingListName = QStringLiteral("PKL_ac0cde2b-52dd-4346-9c50-409b178b7818.xml");
const QString stagingName = QStringLiteral(".package.kestrane-update");
const QRegularExpression uuid(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));

// Every call that changes a file or folder, traced and faulted.
const QString changingCalls = QStringLiteral(
    "openat,write,pwrite64,fdatasync,fsync,link,linkat,rename,renameat,renameat2,mkdir,mkdirat,unlink,unlinkat,rmdir,"
    "chmod,fchmod,fchmodat,chown,fchown,lchown,fchownat,utimensat,ftruncate,symlink,symlinkat");

// Makes the update fall back to writing file by file: the folder swap fails as
// on a file system that does not have it.
const QStringList noSwap = {QStringLiteral("-e"), QStringLiteral("inject=renameat2:error=EINVAL:when=1")};

// The text with the scene's root and the identifiers made in a run replaced
// (the package's own names stay).
QString normalized(QString text, const QString& root)
{
    static const QStringList kept = {QStringLiteral("7e13cc6e-0d9f-4e93-96f9-2b1a3e78b868"),
                                     QStringLiteral("ac0cde2b-52dd-4346-9c50-409b178b7818")};
    text.replace(root, QStringLiteral("<root>"));
    QString result;
    int from = 0;
    for (auto it = uuid.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(from, match.capturedStart() - from);
        result += kept.contains(match.captured()) ? match.captured() : QStringLiteral("<uuid>");
        from = match.capturedEnd();
    }
    return result + text.mid(from);
}

QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed) % 251);
    return bytes;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QString assetEntry(const QString& id, const QByteArray& bytes, const QString& type, const QString& name)
{
    return QStringLiteral(
               "    <Asset>\n      <Id>urn:uuid:%1</Id>\n      <Hash>%2</Hash>\n      <Size>%3</Size>\n"
               "      <Type>%4</Type>\n      <OriginalFileName>%5</OriginalFileName>\n    </Asset>\n")
        .arg(id, dcpmod::digest(bytes))
        .arg(bytes.size())
        .arg(type, name);
}

QString chunkEntry(const QString& id, const QString& path, int length, bool packingList = false)
{
    return QStringLiteral(
               "    <Asset>\n      <Id>urn:uuid:%1</Id>\n%2      <ChunkList>\n        <Chunk>\n"
               "          <Path>%3</Path>\n          <VolumeIndex>1</VolumeIndex>\n          <Offset>0</Offset>\n"
               "          <Length>%4</Length>\n        </Chunk>\n      </ChunkList>\n    </Asset>\n")
        .arg(id, packingList ? QStringLiteral("      <PackingList>true</PackingList>\n") : QString(), path)
        .arg(length);
}

// The usual playlist with its one reel played twice (under another reel Id),
// so that the update writes a subtitle for each of two reels.
QByteArray twoReels(QByteArray playlist)
{
    const int start = playlist.indexOf("    <Reel>");
    const int end = playlist.indexOf("</Reel>\n") + 8;
    const QByteArray second = playlist.mid(start, end - start).replace("e5f30eff-e817-44df-8793-856a0f0db560",
                                                                      "0b6e1c1a-5f0d-4c8e-9a57-3c2d1e0f9a84");
    return playlist.insert(end, second);
}

// A complete package of two reels: every asset its packing list and asset map
// name is there with the listed size and hash. The picture is read-only in a
// folder of its own, and a symbolic link points at it.
void makePackage(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/reel1"));
    const QByteArray playlist = twoReels(files::readFile(usual + playlistName));
    const QByteArray picture = pattern(48 * 1024, 1);
    const QByteArray sound = pattern(20 * 1024, 2);
    write(folder + QLatin1Char('/') + playlistName, playlist);
    write(folder + QStringLiteral("/VOLINDEX"), files::readFile(usual + QStringLiteral("VOLINDEX")));
    write(folder + QStringLiteral("/reel1/e983a43a.mxf"), picture);
    write(folder + QStringLiteral("/bf70bbc7.mxf"), sound);
    QFile::setPermissions(folder + QStringLiteral("/reel1/e983a43a.mxf"),
                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::link(QStringLiteral("reel1/e983a43a.mxf"), folder + QStringLiteral("/picture.mxf"));

    const QByteArray packingList =
        (QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<PackingList xmlns=\"http://www.digicine.com/PROTO-ASDCP-PKL-20040311#\">\n"
             "  <Id>urn:uuid:ac0cde2b-52dd-4346-9c50-409b178b7818</Id>\n  <AnnotationText>faults</AnnotationText>\n"
             "  <IssueDate>2024-03-01T10:00:00+00:00</IssueDate>\n  <Issuer>Kestrane tests</Issuer>\n"
             "  <Creator>Kestrane tests</Creator>\n  <AssetList>\n") +
         assetEntry(QStringLiteral("7e13cc6e-0d9f-4e93-96f9-2b1a3e78b868"), playlist,
                    QStringLiteral("text/xml;asdcpKind=CPL"), playlistName) +
         assetEntry(QStringLiteral("e983a43a-6919-41a6-a939-eab09a9c9e5c"), picture,
                    QStringLiteral("application/x-smpte-mxf;asdcpKind=Picture"), QStringLiteral("e983a43a.mxf")) +
         assetEntry(QStringLiteral("bf70bbc7-0d98-48f3-8856-caadf8a00b7c"), sound,
                    QStringLiteral("application/x-smpte-mxf;asdcpKind=Sound"), QStringLiteral("bf70bbc7.mxf")) +
         QStringLiteral("  </AssetList>\n</PackingList>\n"))
            .toUtf8();
    write(folder + QLatin1Char('/') + packingListName, packingList);
    const QString assetMap =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<AssetMap xmlns=\"http://www.digicine.com/PROTO-ASDCP-AM-20040311#\">\n"
            "  <Id>urn:uuid:125ab8e1-cad0-466b-8987-7562c7126a21</Id>\n  <VolumeCount>1</VolumeCount>\n"
            "  <IssueDate>2024-03-01T10:00:00+00:00</IssueDate>\n  <Issuer>Kestrane tests</Issuer>\n"
            "  <Creator>Kestrane tests</Creator>\n  <AssetList>\n") +
        chunkEntry(QStringLiteral("ac0cde2b-52dd-4346-9c50-409b178b7818"), packingListName, packingList.size(), true) +
        chunkEntry(QStringLiteral("7e13cc6e-0d9f-4e93-96f9-2b1a3e78b868"), playlistName, playlist.size()) +
        chunkEntry(QStringLiteral("e983a43a-6919-41a6-a939-eab09a9c9e5c"), QStringLiteral("reel1/e983a43a.mxf"),
                   picture.size()) +
        chunkEntry(QStringLiteral("bf70bbc7-0d98-48f3-8856-caadf8a00b7c"), QStringLiteral("bf70bbc7.mxf"),
                   sound.size()) +
        QStringLiteral("  </AssetList>\n</AssetMap>\n");
    write(folder + QStringLiteral("/ASSETMAP"), assetMap.toUtf8());
}

// Every entry below a folder, the folder itself as ".": its type and mode,
// owner, and content or link target.
using Tree = QMap<QString, QByteArray>;

QByteArray describe(const QString& path)
{
    struct stat status;
    if (lstat(QFile::encodeName(path).constData(), &status) != 0)
        return "missing";
    QByteArray text = QByteArray::number(status.st_mode, 8) + ' ' + QByteArray::number(status.st_uid) + ' ';
    if (S_ISLNK(status.st_mode))
        text += QFile::encodeName(QFile::symLinkTarget(path));
    else if (S_ISREG(status.st_mode))
        text += files::readFile(path);
    return text;
}

// The type, mode and owner of a described entry, and its content.
QByteArray header(const QByteArray& description)
{
    return description.left(description.indexOf(' ', description.indexOf(' ') + 1));
}

QByteArray content(const QByteArray& description)
{
    return description.mid(header(description).size() + 1);
}

Tree snapshot(const QString& folder)
{
    Tree tree{{QStringLiteral("."), describe(folder)}};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(folder).relativeFilePath(path), describe(path));
    }
    return tree;
}

QString text(const xmlTree::Element& parent, const QString& name)
{
    const xmlTree::Element* child = xmlTree::firstChild(parent, name);
    return child ? child->text : QString();
}

// Why the package is not consistent, or "": every asset of its asset map is
// there with the listed length, every asset of its packing list with the
// listed size and hash.
QString inconsistency(const QString& folder)
{
    const QDir package(folder);
    const xmlTree::Element assetMap =
        xmlTree::parse(files::readFile(package.filePath(QStringLiteral("ASSETMAP"))), {});
    QMap<QString, QString> pathOf;
    for (const xmlTree::Element& asset : xmlTree::firstChild(assetMap, QStringLiteral("AssetList"))->children) {
        const xmlTree::Element& chunk = xmlTree::firstChild(asset, QStringLiteral("ChunkList"))->children.front();
        const QString path = text(chunk, QStringLiteral("Path"));
        pathOf.insert(text(asset, QStringLiteral("Id")), path);
        if (QFileInfo(package.filePath(path)).size() != text(chunk, QStringLiteral("Length")).toLongLong())
            return QStringLiteral("the asset map's length of %1 is wrong").arg(path);
    }
    const xmlTree::Element packingList = xmlTree::parse(files::readFile(package.filePath(packingListName)), {});
    for (const xmlTree::Element& asset : xmlTree::firstChild(packingList, QStringLiteral("AssetList"))->children) {
        const QString path = pathOf.value(text(asset, QStringLiteral("Id")));
        if (path.isEmpty())
            return QStringLiteral("%1 is not in the asset map").arg(text(asset, QStringLiteral("Id")));
        if (!QFileInfo::exists(package.filePath(path)))
            return QStringLiteral("%1 is missing").arg(path);
        if (QFileInfo(package.filePath(path)).size() != text(asset, QStringLiteral("Size")).toLongLong() ||
            dcpmod::hash(package.filePath(path)) != text(asset, QStringLiteral("Hash")))
            return QStringLiteral("the size or hash of %1 is wrong").arg(path);
    }
    return QString();
}

// A package and an output folder in a temporary folder of their own.
struct Scene {
    QTemporaryDir dir;
    QString root = dir.path();
    QString package = root + QStringLiteral("/package");
    QString out = root + QStringLiteral("/out");
    Tree before;

    Scene()
    {
        makePackage(package);
        QDir().mkpath(out);
        before = snapshot(package);
    }

    QStringList arguments() const
    {
        return {cli,
                QStringLiteral("--output"),
                out,
                QStringLiteral("--dcp"),
                package,
                QStringLiteral("--font"),
                inputs + QStringLiteral("Title.ttf"),
                inputs + QStringLiteral("cues.srt")};
    }

    // The paths that a normalized path stands for in this run: each "<uuid>"
    // is every entry of that form there is at that place.
    QStringList actual(const QString& normalizedPath) const
    {
        QStringList paths = {root};
        for (const QString& part : QString(normalizedPath).remove(QStringLiteral("<root>/")).split(QLatin1Char('/'))) {
            QStringList longer;
            for (const QString& path : paths) {
                const QStringList names = part.contains(QStringLiteral("<uuid>"))
                                              ? QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                              : QStringList{part};
                for (const QString& name : names)
                    if (normalized(name, root) == part)
                        longer << QDir(path).filePath(name);
            }
            paths = longer;
        }
        return paths;
    }

    // "" when the package is as it was (`*updated` false) or completely
    // updated and consistent (`*updated` true); what is wrong otherwise.
    QString packageProblem(bool* updated) const
    {
        const Tree after = snapshot(package);
        *updated = after != before;
        if (!*updated)
            return QString();
        QStringList added, changed;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!after.contains(it.key()))
                return QStringLiteral("%1 is gone").arg(it.key());
            if (after[it.key()] != it.value())
                changed << it.key();
        }
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!before.contains(it.key()))
                added << normalized(it.key(), root);
        added.sort();
        QStringList expectedAdded = {QStringLiteral("CPL_SUB_<uuid>.xml")};
        for (int reel = 1; reel <= 2; ++reel)
            expectedAdded << QStringLiteral("<uuid>") << QStringLiteral("<uuid>/Title.ttf")
                          << QStringLiteral("<uuid>/subtitle.xml");
        expectedAdded.sort();
        if (added != expectedAdded)
            return QStringLiteral("half-changed: added %1").arg(added.join(QStringLiteral(", ")));
        if (changed != QStringList{QStringLiteral("ASSETMAP"), packingListName})
            return QStringLiteral("half-changed: changed %1").arg(changed.join(QStringLiteral(", ")));
        for (const QString& name : changed)
            if (header(after[name]) != header(before[name]))
                return QStringLiteral("%1 lost its mode or owner").arg(name);
        return inconsistency(package);
    }

    // "" when the output folder holds nothing new, or one subtitle folder
    // (with a folder for each reel) whose files are all complete (and a
    // subtitle.xml when `whole`).
    QString outputProblem(bool whole) const
    {
        const QStringList entries = QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (entries.isEmpty())
            return QString();
        if (entries.size() > 1)
            return QStringLiteral("the output folder holds %1").arg(entries.join(QStringLiteral(", ")));
        return folderProblem(QDir(out).filePath(entries.first()), whole);
    }

    QString folderProblem(const QDir& folder, bool whole) const
    {
        const QStringList files = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (whole && !files.contains(QStringLiteral("subtitle.xml")))
            return QStringLiteral("the subtitle folder has no subtitle.xml");
        for (const QString& name : files) {
            if (uuid.match(name).hasMatch() && QFileInfo(folder.filePath(name)).isDir()) {
                const QString problem = folderProblem(folder.filePath(name), whole);
                if (!problem.isEmpty())
                    return problem;
                continue;
            }
            const QByteArray bytes = files::readFile(folder.filePath(name));
            const bool complete =
                name == QLatin1String("subtitle.xml") ? bytes.endsWith("</DCSubtitle>\n")
                : name == QLatin1String("Title.ttf") ? bytes == files::readFile(inputs + QStringLiteral("Title.ttf"))
                : name == packingListName + ".bak"   ? bytes == content(before[packingListName])
                : name == QLatin1String("ASSETMAP.bak") ? bytes == content(before[QStringLiteral("ASSETMAP")])
                                                        : false;
            if (!complete)
                return QStringLiteral("the output holds the incomplete or unexpected file %1").arg(name);
        }
        return QString();
    }

    bool stagingLeft() const { return QFileInfo::exists(QDir(root).filePath(stagingName)); }
};

struct Result {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

QProcessEnvironment environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LeakSanitizer cannot run under a tracer.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    return environment;
}

Result finish(QProcess& process)
{
    process.waitForFinished(-1);
    return {process.exitCode(), process.exitStatus() == QProcess::CrashExit,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

Result run(const QStringList& command)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(command.first(), command.mid(1));
    return finish(process);
}

QStringList straced(const QString& log, const QStringList& options, const QStringList& command)
{
    return QStringList{QStringLiteral("strace"), QStringLiteral("-f"),
                       QStringLiteral("-qq"),    QStringLiteral("-y"),
                       QStringLiteral("-o"),     log,
                       QStringLiteral("-e"),     QStringLiteral("trace=") + changingCalls} +
           options + command;
}

// One call that changes a file or folder.
struct Event {
    QString call;
    int index = 0;    // its count among the calls of that name, from 1
    QString subject;  // the file or folder it changes, normalized
    qint64 written = 0;
    bool creates = false;  // it starts writing a new file
    QString describe() const { return QStringLiteral("%1 #%2 on %3").arg(call).arg(index).arg(subject); }
};

// The calls of the traced process that change something below `root`, in order.
QVector<Event> changes(const QString& log, const QString& root)
{
    static const QRegularExpression line(QStringLiteral("^(\\d+) +(\\w+)\\((.*)\\) += (-?\\d+)"));
    static const QRegularExpression quoted(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression fdPath(QStringLiteral("^(\\d+)<([^>]*)>"));
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(log));
    QVector<Event> events;
    QVector<int> targetOf;       // the event whose subject an unnamed file's events take
    QMap<int, int> openUnnamed;  // fd -> index in events of its O_TMPFILE open
    QMap<QString, QString> renamed;
    QHash<QString, int> count;
    QString pid;
    while (!file.atEnd()) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(file.readLine()));
        if (!match.hasMatch() || (!pid.isEmpty() && match.captured(1) != pid))
            continue;
        pid = match.captured(1);
        Event event{match.captured(2), ++count[match.captured(2)], {}, 0, false};
        const QString args = match.captured(3);
        QStringList paths;
        for (auto it = quoted.globalMatch(args); it.hasNext();)
            paths << it.next().captured(1);
        const QRegularExpressionMatch fd = fdPath.match(args);
        int unnamed = -1;
        if (event.call == QLatin1String("openat")) {
            if (!args.contains(QLatin1String("O_CREAT")) && !args.contains(QLatin1String("O_TMPFILE")) &&
                !args.contains(QLatin1String("O_WRONLY")) && !args.contains(QLatin1String("O_RDWR")))
                continue;
            event.subject = paths.value(0);
            event.creates = true;
            if (args.contains(QLatin1String("O_TMPFILE")))
                openUnnamed[match.captured(4).toInt()] = events.size();
        } else if (fd.hasMatch()) {
            event.subject = fd.captured(2);
            if (event.subject.contains(QLatin1String("/#")))
                unnamed = openUnnamed.value(fd.captured(1).toInt(), -1);
            if (event.call == QLatin1String("write"))
                event.written = match.captured(4).toLongLong();
        } else if (event.call.startsWith(QLatin1String("link")) &&
                   paths.value(0).startsWith(QLatin1String("/proc/self/fd/"))) {
            event.subject = paths.value(1);
            const int opened = openUnnamed.value(paths.value(0).mid(14).toInt(), -1);
            if (opened >= 0 && match.captured(4) == QLatin1String("0"))
                events[opened].subject = paths.value(1);
            unnamed = opened;
        } else {
            event.subject = paths.value(paths.size() > 1 ? 1 : 0);
            if (event.call.startsWith(QLatin1String("rename")) && !event.call.endsWith(QLatin1String("2")))
                renamed.insert(paths.value(0), paths.value(1));
            if (event.call.startsWith(QLatin1String("link")))
                event.creates = true;
        }
        events.append(event);
        targetOf.append(unnamed);
    }
    QVector<Event> kept;
    for (int i = 0; i < events.size(); ++i) {
        Event event = events[i];
        if (targetOf[i] >= 0)
            event.subject = events[targetOf[i]].subject;
        while (renamed.contains(event.subject))
            event.subject = renamed.value(event.subject);
        if (!event.subject.startsWith(root + QLatin1Char('/')))
            continue;
        event.subject = normalized(event.subject, root);
        kept.append(event);
    }
    return kept;
}

// The changing calls of a clean update, in a scene of their own.
QVector<Event> recordedUpdate(const QStringList& options)
{
    Scene scene;
    const QString log = scene.root + QStringLiteral("/strace.log");
    const Result result = run(straced(log, options, scene.arguments()));
    const QVector<Event> events = changes(log, scene.root);
    bool updated;
    if (result.exitCode != 0 || !scene.packageProblem(&updated).isEmpty() || !updated)
        qFatal("the traced update failed: %s", qPrintable(result.err));
    return events;
}

QByteArray traceSoFar(const QString& log)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString errorFor(const QString& call)
{
    static const QStringList creating = {QStringLiteral("openat"), QStringLiteral("write"), QStringLiteral("mkdir"),
                                         QStringLiteral("linkat"), QStringLiteral("link")};
    return creating.contains(call) ? QStringLiteral("ENOSPC") : QStringLiteral("EIO");
}

QString baseName(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

bool haveStrace()
{
    return !QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty() &&
           run({QStringLiteral("strace"), QStringLiteral("-qq"), QStringLiteral("-e"), QStringLiteral("trace=none"),
                QStringLiteral("true")})
                   .exitCode == 0;
}

#define REQUIRE_STRACE()                                                                                        \
    if (!haveStrace())                                                                                          \
    QSKIP(                                                                                                      \
        "strace is missing or cannot trace here (install it with scripts/install-deps; a container may forbid " \
        "ptrace): faults and kills are not injected")

// The events of the file-by-file update, after the forced failure of the
// folder swap and the removal of the staging folder (swept in the swap's own
// cleanup).
QVector<Event> afterSwapAttempt(const QVector<Event>& events)
{
    QVector<Event> kept;
    bool swapTried = false;
    for (const Event& event : events) {
        if (swapTried && !event.subject.startsWith(QStringLiteral("<root>/") + stagingName))
            kept.append(event);
        swapTried = swapTried || event.call == QLatin1String("renameat2");
    }
    return kept;
}

}  // namespace

class FaultsTest : public QObject {
    Q_OBJECT

private slots:
    void filesStayInPlace();
    void unsupportedFileSystems_data();
    void unsupportedFileSystems();
    void failingWrites_data();
    void failingWrites();
    void kills();
    void fileSizeLimits();
    void removedFoldersAndFoldersInTheWay();
    void readOnly_data();
    void readOnly();
};

void FaultsTest::filesStayInPlace()
{
    // The package is reached through a symbolic link, which stays a link to the
    // updated package; the picture and sound files are the same files (not
    // copies), so the update does not grow with their size.
    Scene scene;
    const QString real = scene.root + QStringLiteral("/real");
    QVERIFY(QDir().rename(scene.package, real));
    QVERIFY(QFile::link(QStringLiteral("real"), scene.package));
    scene.before = snapshot(scene.package);
    const auto inode = [&](const QString& name) {
        struct stat status;
        return stat(QFile::encodeName(QDir(real).filePath(name)).constData(), &status) == 0 ? status.st_ino : 0;
    };
    const ino_t picture = inode(QStringLiteral("reel1/e983a43a.mxf"));
    const ino_t sound = inode(QStringLiteral("bf70bbc7.mxf"));

    const Result result = run(scene.arguments());
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY(!result.out.contains(QStringLiteral("file by file")));
    QVERIFY(QFileInfo(scene.package).isSymLink());
    QCOMPARE(QFileInfo(scene.package).symLinkTarget(), real);
    bool updated;
    QCOMPARE(scene.packageProblem(&updated), QString());
    QVERIFY(updated);
    QCOMPARE(inode(QStringLiteral("reel1/e983a43a.mxf")), picture);
    QCOMPARE(inode(QStringLiteral("bf70bbc7.mxf")), sound);
    QVERIFY(!QFileInfo::exists(scene.root + QStringLiteral("/.real.kestrane-update")));
}

void FaultsTest::unsupportedFileSystems_data()
{
    QTest::addColumn<QString>("injection");
    // As on file systems such as exFAT, and on kernels or file systems without the swap.
    QTest::newRow("no hard links") << "inject=linkat:error=EPERM:when=9";
    QTest::newRow("no folder swap") << "inject=renameat2:error=EINVAL:when=1";
}

void FaultsTest::unsupportedFileSystems()
{
    QFETCH(QString, injection);
    REQUIRE_STRACE();
    Scene scene;
    const QString log = scene.root + QStringLiteral("/strace.log");
    const Result result = run(straced(log, {QStringLiteral("-e"), injection}, scene.arguments()));
    const QString trace = QString::fromUtf8(traceSoFar(log));
    // The ninth link is the first of the staging folder, after the eight files of the output.
    QVERIFY2(trace.contains(QRegularExpression(QStringLiteral("(linkat\\(.*kestrane-update|renameat2\\().*INJECTED"))),
             qPrintable(trace));
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY2(result.out.contains(
                 QStringLiteral("The package is updated file by file, since it cannot be swapped in one step")),
             qPrintable(result.out));
    bool updated;
    QCOMPARE(scene.packageProblem(&updated), QString());
    QVERIFY(updated);
    QVERIFY(!scene.stagingLeft());
}

void FaultsTest::failingWrites_data()
{
    QTest::addColumn<bool>("swap");
    QTest::newRow("folder swap") << true;
    QTest::newRow("file by file") << false;
}

void FaultsTest::failingWrites()
{
    QFETCH(bool, swap);
    REQUIRE_STRACE();
    const QVector<Event> recorded = recordedUpdate(swap ? QStringList() : noSwap);
    const QVector<Event> events = swap ? recorded : afterSwapAttempt(recorded);
    QVERIFY(!events.isEmpty());
    int failed = 0, completed = 0;
    for (const Event& event : events) {
        Scene scene;
        const QString log = scene.root + QStringLiteral("/strace.log");
        const QStringList injection = {
            QStringLiteral("-e"),
            QStringLiteral("inject=%1:error=%2:when=%3").arg(event.call, errorFor(event.call)).arg(event.index)};
        const Result result = run(straced(log, (swap ? QStringList() : noSwap) + injection, scene.arguments()));
        const QString trace = normalized(QString::fromUtf8(files::readFile(log)), scene.root);
        const QString where = event.describe() + QStringLiteral(": ") + result.err;
        QVERIFY2(trace.contains(QStringLiteral(" (INJECTED)")), qPrintable(where));
        QVERIFY2(!result.crashed, qPrintable(where));
        bool updated;
        const QString problem = scene.packageProblem(&updated);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral(" after ") + where));
        QVERIFY2(scene.outputProblem(true).isEmpty(),
                 qPrintable(scene.outputProblem(true) + QStringLiteral(" after ") + where));
        if (result.exitCode == 0) {
            QVERIFY2(updated, qPrintable(where));
            qInfo("completed despite %s", qPrintable(event.describe()));
            ++completed;
            continue;
        }
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(!updated, qPrintable(where));
        QVERIFY2(normalized(result.err, scene.root).contains(baseName(event.subject)), qPrintable(where));
        QVERIFY2(!scene.stagingLeft(), qPrintable(where));
        ++failed;
    }
    qInfo(
        "%d writes failed in turn: %d jobs failed naming the file with the package as it was, %d completed the "
        "update (a cleanup after the swap, Qt's own sync after ours, or a step Qt redoes another way failed)",
        int(events.size()), failed, completed);
}

void FaultsTest::kills()
{
    REQUIRE_STRACE();
    const QVector<Event> events = recordedUpdate({});
    int asItWas = 0, updatedCount = 0, reruns = 0;
    for (const Event& event : events) {
        Scene scene;
        const Result killed = run(straced(
            QStringLiteral("/dev/null"),
            {QStringLiteral("-e"), QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(event.call).arg(event.index)},
            scene.arguments()));
        const QString where = QStringLiteral("killed before ") + event.describe();
        QVERIFY2(killed.exitCode != 0 || killed.crashed, qPrintable(where + QStringLiteral(": it was not killed")));
        bool updated;
        const QString problem = scene.packageProblem(&updated);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral(", ") + where));
        QVERIFY2(scene.outputProblem(false).isEmpty(),
                 qPrintable(scene.outputProblem(false) + QStringLiteral(", ") + where));
        ++(updated ? updatedCount : asItWas);

        // The next run finds the package usable and removes what the killed one left beside it.
        if (!scene.stagingLeft())
            continue;
        ++reruns;
        QDir(scene.out).removeRecursively();
        QDir().mkpath(scene.out);
        const Result next = run(scene.arguments());
        QVERIFY2(!scene.stagingLeft(), qPrintable(where));
        if (updated) {
            QVERIFY2(next.err.contains(QStringLiteral("Sub exists already")), qPrintable(where + next.err));
            continue;
        }
        QVERIFY2(next.exitCode == 0, qPrintable(where + next.err));
        QVERIFY2(scene.packageProblem(&updated).isEmpty() && updated, qPrintable(where));
    }
    qInfo(
        "%d kill points: the package was as it was after %d, completely updated after %d; %d runs after a kill that "
        "left a staging folder removed it, then updated the package or found it updated",
        int(events.size()), asItWas, updatedCount, reruns);
}

void FaultsTest::fileSizeLimits()
{
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
        QSKIP("prlimit (util-linux) is missing: file-size limits are not tried");
    REQUIRE_STRACE();
    // The files the update writes, in order, with their sizes.
    QVector<QPair<QString, qint64>> files;
    for (const Event& event : recordedUpdate({})) {
        if (event.written == 0)
            continue;
        if (files.isEmpty() || files.last().first != event.subject)
            files.append({event.subject, 0});
        files.last().second += event.written;
    }
    QList<qint64> limits = {0};
    for (const auto& file : files)
        limits << file.second / 2 << file.second - 1;
    std::sort(limits.begin(), limits.end());
    limits.erase(std::unique(limits.begin(), limits.end()), limits.end());

    for (const qint64 limit : limits) {
        Scene scene;
        // Writes past the limit fail (EFBIG) instead of ending the process.
        const Result result =
            run(QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("trap '' XFSZ; exec prlimit --fsize=%1 -- \"$0\" \"$@\"").arg(limit)} +
                scene.arguments());
        QString expected;
        for (const auto& file : files)
            if (expected.isEmpty() && file.second > limit)
                expected = baseName(file.first);
        const QString where = QStringLiteral("file-size limit %1: %2").arg(limit).arg(result.err);
        bool updated;
        const QString problem = scene.packageProblem(&updated);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral(", ") + where));
        QVERIFY2(scene.outputProblem(true).isEmpty(),
                 qPrintable(scene.outputProblem(true) + QStringLiteral(", ") + where));
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(!updated, qPrintable(where));
        QVERIFY2(normalized(result.err, scene.root).contains(expected),
                 qPrintable(expected + QStringLiteral(" not named; ") + where));
    }
    qInfo(
        "%d file-size limits, each cutting a different file partway: every job failed naming it, the package as it was",
        int(limits.size()));
}

void FaultsTest::removedFoldersAndFoldersInTheWay()
{
    REQUIRE_STRACE();
    const QVector<Event> events = recordedUpdate({});
    int runs = 0;
    QSet<QString> removedBefore;  // one removal of a folder before each kind of call into it
    for (int i = 1; i < events.size(); ++i) {
        const Event& event = events[i];
        // The folder the call writes into, when the job made it: the staging
        // folder, the subtitle folder in it, or the subtitle folder in the output.
        const QString folder = event.call == QLatin1String("renameat2")
                                   ? QStringLiteral("<root>/") + stagingName
                                   : event.subject.section(QLatin1Char('/'), 0, -2);
        const bool made = folder.startsWith(QStringLiteral("<root>/") + stagingName) ||
                          folder.startsWith(QStringLiteral("<root>/out/"));
        const bool newFile = event.creates && !baseName(event.subject).startsWith(QLatin1String("CPL_SUB_")) &&
                             event.call != QLatin1String("mkdir") &&
                             std::none_of(events.begin(), events.begin() + i,
                                          [&](const Event& earlier) { return earlier.subject == event.subject; });
        for (const bool removeFolder : {true, false}) {
            if (removeFolder ? !made || removedBefore.contains(folder + event.call) : !newFile)
                continue;
            if (removeFolder)
                removedBefore.insert(folder + event.call);
            Scene scene;
            const QString log = scene.root + QStringLiteral("/strace.log");
            const Event& before = events[i - 1];
            QProcess process;
            process.setProcessEnvironment(environment());
            const QStringList command =
                straced(log,
                        {QStringLiteral("-e"),
                         QStringLiteral("inject=%1:signal=SIGSTOP:when=%2").arg(before.call).arg(before.index)},
                        scene.arguments());
            process.start(command.first(), command.mid(1));
            const QString where =
                QStringLiteral("%1 before %2")
                    .arg(removeFolder ? "removed " + folder : "a folder at " + event.subject, event.describe());
            static const QRegularExpression stopped(QStringLiteral("^(\\d+) +--- stopped by SIGSTOP ---$"),
                                                    QRegularExpression::MultilineOption);
            QRegularExpressionMatch stop;
            const QDeadlineTimer patience(60000);
            while (!(stop = stopped.match(QString::fromUtf8(traceSoFar(log)))).hasMatch())
                QVERIFY2(!process.waitForFinished(20) && !patience.hasExpired(),
                         qPrintable(where + QStringLiteral(": the process did not stop")));
            for (const QString& path : scene.actual(removeFolder ? folder : event.subject))
                QVERIFY(removeFolder ? QDir(path).removeRecursively() : QDir().mkpath(path));
            kill(pid_t(stop.captured(1).toInt()), SIGCONT);
            const Result result = finish(process);
            ++runs;

            bool updated;
            const QString problem = scene.packageProblem(&updated);
            QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral(" with ") + where));
            if (result.exitCode == 0) {
                QVERIFY2(updated, qPrintable(where));
                continue;
            }
            QCOMPARE(result.exitCode, 1);
            QVERIFY2(!updated, qPrintable(where));
            const QString error = normalized(result.err, scene.root);
            QVERIFY2(error.contains(baseName(event.subject)) || error.contains(baseName(folder)),
                     qPrintable(where + result.err));
        }
    }
    qInfo("%d runs with a folder removed or a folder put where a file goes, each just before a write", runs);
}

void FaultsTest::readOnly_data()
{
    QTest::addColumn<QString>("made");  // made read-only, below the scene's root
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("named");   // in the error or the progress lines
    QTest::addColumn<bool>("rootOwned");  // given to root instead
    QTest::newRow("package folder") << "package" << 1 << "package\" is read-only" << false;
    QTest::newRow("packing list") << "package/" + packingListName << 1 << packingListName + "\" is read-only" << false;
    QTest::newRow("asset map") << "package/ASSETMAP" << 1 << "ASSETMAP\" is read-only" << false;
    QTest::newRow("output folder") << "out" << 1 << "out/" << false;
    QTest::newRow("folder in the package") << "package/reel1" << 0 << "Rewrote" << false;
    QTest::newRow("folder holding the package") << "." << 0 << "updated file by file" << false;
    // Where the system protects hard links, a read-only file of another user cannot be linked.
    QTest::newRow("picture of another user") << "package/reel1/e983a43a.mxf" << 0 << "Rewrote" << true;
}

void FaultsTest::readOnly()
{
    QFETCH(QString, made);
    QFETCH(int, exitCode);
    QFETCH(QString, named);
    QFETCH(bool, rootOwned);
    if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("read-only files need an unprivileged user: run as root with setpriv (util-linux) to try them");
    const QStringList nobody = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                QStringLiteral("--")};
    if (run(nobody + QStringList{cli, QStringLiteral("--version")}).exitCode != 0)
        QSKIP("the user nobody (65534) cannot run kestrane-cli from the build folder: read-only files are not tried");

    Scene scene;
    QDirIterator it(scene.root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QVERIFY(lchown(QFile::encodeName(scene.root).constData(), 65534, 65534) == 0);
    while (it.hasNext())
        QVERIFY(lchown(QFile::encodeName(it.next()).constData(), 65534, 65534) == 0);
    const QString target = QDir(scene.root).filePath(made);
    QVERIFY(chmod(QFile::encodeName(target).constData(), QFileInfo(target).isDir() ? 0555 : 0444) == 0);
    if (rootOwned)
        QVERIFY(lchown(QFile::encodeName(target).constData(), 0, 0) == 0);
    scene.before = snapshot(scene.package);

    const Result result = run(nobody + scene.arguments());
    chmod(QFile::encodeName(scene.root).constData(), 0700);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2((result.out + result.err).contains(named), qPrintable(result.out + result.err));
    bool updated;
    const QString problem = scene.packageProblem(&updated);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(updated, exitCode == 0);
    if (exitCode != 0)
        QVERIFY(QDir(scene.out).isEmpty());
    QVERIFY(!scene.stagingLeft());
}

QTEST_GUILESS_MAIN(FaultsTest)
#include "tst_faults.moc"
