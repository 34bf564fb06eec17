// Real faults and kills during a package update. One clean run is traced to
// list every call that changes a file or folder: its kind, the file it
// changes, and its count among the calls of its kind, which tells strace
// where to strike. Then each of them in turn fails (strace error injection),
// is preceded by a kill (SIGKILL on entering it), or by a removed folder or a
// folder standing where the file goes (the process is stopped after the call
// before it); the trace of each run shows that the fault hit the call meant.
// A file-size limit cuts writes partway, and read-only files and folders meet
// a user who cannot write them. After each run the package is either exactly
// as it was or completely updated and consistent, and the output folder holds
// no half-written file. A failed write fails the job, naming the file, with
// the package as it was, unless it is one of the few faults listed below that
// the update may absorb.

#include "dcp/dcpmod.h"
#include "core/files.h"
#include "support.h"
#include "xml/tree.h"
#include "subtitle/xmlWrite.h"

#include <csignal>
#include <functional>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using support::changingCalls;
using support::straced;
using support::Run;
using support::Snapshot;

const QString inputs = support::testData(QStringLiteral("dcp/inputs/"));
const QString usual = support::testData(QStringLiteral("dcp/usual/"));
const QString playlistName = QStringLiteral("CPL_7e13cc6e-0d9f-4e93-96f9-2b1a3e78b868.xml");
const QString packingListName = QStringLiteral("PKL_ac0cde2b-52dd-4346-9c50-409b178b7818.xml");
// The staging folder, as the traces are normalized: its name carries the job's process id and a random part.
const QString stagingName = QStringLiteral(".package.kestrane-update-<job>");
const QRegularExpression stagingJob(QStringLiteral("(\\.kestrane-update-)[0-9]+-[0-9a-f]{8}"));
const QRegularExpression uuid(QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"));

// Makes the update fall back to writing file by file: every renameat2 fails,
// as on a kernel or file system without it.
const QStringList noSwap = {QStringLiteral("-e"), QStringLiteral("inject=renameat2:error=EINVAL")};

// The user who meets read-only files when the tests run as root: any user
// other than root will do, and a number needs no entry in /etc/passwd.
constexpr uid_t unprivileged = 65534;

// The text with the scene's root and the identifiers made in a run replaced
// (the package's own names stay), and the job in a staging folder's name.
QString normalized(QString text, const QString& root)
{
    static const QStringList kept = {QStringLiteral("7e13cc6e-0d9f-4e93-96f9-2b1a3e78b868"),
                                     QStringLiteral("ac0cde2b-52dd-4346-9c50-409b178b7818")};
    text.replace(root, QStringLiteral("<root>")).replace(stagingJob, QStringLiteral("\\1<job>"));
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
        .arg(id, dcp::digest(bytes))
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
    const QByteArray playlist = twoReels(core::readFile(usual + playlistName));
    const QByteArray picture = pattern(48 * 1024, 1);
    const QByteArray sound = pattern(20 * 1024, 2);
    write(folder + QLatin1Char('/') + playlistName, playlist);
    write(folder + QStringLiteral("/VOLINDEX"), core::readFile(usual + QStringLiteral("VOLINDEX")));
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

QString text(const xml::Element& parent, const QString& name)
{
    const xml::Element* child = xml::firstChild(parent, name);
    return child ? child->text : QString();
}

// Why the package is not consistent, or "": every asset of its asset map is
// there with the listed length, every asset of its packing list with the
// listed size and hash.
QString inconsistency(const QString& folder)
{
    const QDir package(folder);
    const xml::Element assetMap =
        xml::parse(core::readFile(package.filePath(QStringLiteral("ASSETMAP"))), {});
    QMap<QString, QString> pathOf;
    for (const xml::Element& asset : xml::firstChild(assetMap, QStringLiteral("AssetList"))->children) {
        const xml::Element& chunk = xml::firstChild(asset, QStringLiteral("ChunkList"))->children.front();
        const QString path = text(chunk, QStringLiteral("Path"));
        pathOf.insert(text(asset, QStringLiteral("Id")), path);
        if (QFileInfo(package.filePath(path)).size() != text(chunk, QStringLiteral("Length")).toLongLong())
            return QStringLiteral("the asset map's length of %1 is wrong").arg(path);
    }
    const xml::Element packingList = xml::parse(core::readFile(package.filePath(packingListName)), {});
    for (const xml::Element& asset : xml::firstChild(packingList, QStringLiteral("AssetList"))->children) {
        const QString path = pathOf.value(text(asset, QStringLiteral("Id")));
        if (path.isEmpty())
            return QStringLiteral("%1 is not in the asset map").arg(text(asset, QStringLiteral("Id")));
        if (!QFileInfo::exists(package.filePath(path)))
            return QStringLiteral("%1 is missing").arg(path);
        if (QFileInfo(package.filePath(path)).size() != text(asset, QStringLiteral("Size")).toLongLong() ||
            dcp::hash(package.filePath(path)) != text(asset, QStringLiteral("Hash")))
            return QStringLiteral("the size or hash of %1 is wrong").arg(path);
    }
    return QString();
}

// A package made here and an output folder in a temporary folder of their own.
struct Scene : support::PackageScene {
    QString program = support::cli();
    QString inputFolder = inputs;
    Snapshot before;

    Scene()
    {
        makePackage(package);
        before = support::snapshot(package);
    }

    QStringList arguments() const
    {
        return {program,
                QStringLiteral("--output"),
                out,
                QStringLiteral("--dcp"),
                package,
                QStringLiteral("--font"),
                inputFolder + QStringLiteral("Title.ttf"),
                inputFolder + QStringLiteral("cues.srt")};
    }

    // Runs kestrane-cli and the inputs from copies in the scene, for a user
    // who may not be allowed into the build and source folders.
    bool useOwnCopies()
    {
        program = root + QStringLiteral("/bin/kestrane-cli");
        inputFolder = root + QStringLiteral("/inputs/");
        return QDir().mkpath(root + QStringLiteral("/bin")) && QDir().mkpath(inputFolder) &&
               QFile::copy(support::cli(), program) &&
               QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ExeGroup |
                                                  QFile::ExeOther | QFile::ReadOther) &&
               QFile::copy(inputs + QStringLiteral("Title.ttf"), inputFolder + QStringLiteral("Title.ttf")) &&
               QFile::copy(inputs + QStringLiteral("cues.srt"), inputFolder + QStringLiteral("cues.srt"));
    }

    // The paths that a normalized path stands for in this run: each "<uuid>"
    // or "<job>" is every entry of that form there is at that place.
    QStringList actual(const QString& normalizedPath) const
    {
        QStringList paths = {root};
        for (const QString& part : QString(normalizedPath).remove(QStringLiteral("<root>/")).split(QLatin1Char('/'))) {
            QStringList longer;
            for (const QString& path : paths) {
                const QStringList names =
                    part.contains(QStringLiteral("<uuid>")) || part.contains(QStringLiteral("<job>"))
                        ? QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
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
        const Snapshot after = support::snapshot(package);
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
            if (after[name].mode != before[name].mode || after[name].owner != before[name].owner)
                return QStringLiteral("%1 lost its mode or owner").arg(name);
        return inconsistency(package);
    }

    // "" when the output folder holds nothing new, or one subtitle folder
    // (with a folder for each reel) whose files are all complete (and a
    // subtitle.xml when `whole`).
    QString outputProblem(bool whole) const
    {
        const QStringList entries = support::entries(out);
        if (entries.isEmpty())
            return QString();
        if (entries.size() > 1)
            return QStringLiteral("the output folder holds %1").arg(entries.join(QStringLiteral(", ")));
        return folderProblem(QDir(out).filePath(entries.first()), whole);
    }

    QString folderProblem(const QString& folder, bool whole) const
    {
        const QStringList files = support::entries(folder);
        if (whole && !files.contains(QStringLiteral("subtitle.xml")))
            return QStringLiteral("the subtitle folder has no subtitle.xml");
        for (const QString& name : files) {
            if (uuid.match(name).hasMatch() && QFileInfo(QDir(folder).filePath(name)).isDir()) {
                const QString problem = folderProblem(QDir(folder).filePath(name), whole);
                if (!problem.isEmpty())
                    return problem;
                continue;
            }
            const QByteArray bytes = support::readBytes(QDir(folder).filePath(name));
            const bool complete =
                name == QLatin1String("subtitle.xml") ? bytes.endsWith("</DCSubtitle>\n")
                : name == QLatin1String("Title.ttf") ? bytes == support::readBytes(inputs + QStringLiteral("Title.ttf"))
                : name == packingListName + ".bak"   ? bytes == before[packingListName].bytes
                : name == QLatin1String("ASSETMAP.bak") ? bytes == before[QStringLiteral("ASSETMAP")].bytes
                                                        : false;
            if (!complete)
                return QStringLiteral("the output holds the incomplete or unexpected file %1").arg(name);
        }
        return QString();
    }

    bool stagingLeft() const
    {
        return !QDir(root).entryList({QStringLiteral(".package.kestrane-update-*")}, QDir::Dirs | QDir::Hidden).isEmpty();
    }
};

Run run(const QStringList& command)
{
    return support::run(command, QString(), support::tracedEnvironment());
}

// One line of a trace: a call with its arguments and result ("?" when the
// process ended in it), or, with no call, the note that a signal killed or
// stopped the process.
struct Traced {
    QString pid;
    QString call;
    QString args;
    QString result;
    bool injected = false;  // strace made it fail
    bool endsOrStops = false;
};

QVector<Traced> readTrace(const QString& log)
{
    static const QRegularExpression callLine(QStringLiteral("^(\\d+) +(\\w+)\\((.*)\\) += (-?\\d+|\\?)"));
    static const QRegularExpression signalLine(QStringLiteral("^(\\d+) +(\\+\\+\\+ killed by|--- stopped by) "));
    QVector<Traced> lines;
    for (const QByteArray& bytes : support::readBytes(log).split('\n')) {
        const QString line = QString::fromUtf8(bytes);
        const QRegularExpressionMatch call = callLine.match(line);
        const QRegularExpressionMatch signal = signalLine.match(line);
        if (call.hasMatch())
            lines.append({call.captured(1), call.captured(2), call.captured(3), call.captured(4),
                          line.endsWith(QLatin1String(" (INJECTED)")), false});
        else if (signal.hasMatch())
            lines.append({signal.captured(1), {}, {}, {}, false, true});
    }
    return lines;
}

QStringList quotedPaths(const QString& args)
{
    static const QRegularExpression quoted(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QStringList paths;
    for (auto it = quoted.globalMatch(args); it.hasNext();)
        paths << it.next().captured(1);
    return paths;
}

// A call's file as the trace names it: the path it takes, or the file its
// descriptor stands for (a new file not yet named is its folder with "#").
QString tracedSubject(const Traced& line)
{
    static const QRegularExpression fdPath(QStringLiteral("^\\d+<([^>]*)>"));
    const QStringList paths = quotedPaths(line.args);
    const QRegularExpressionMatch fd = fdPath.match(line.args);
    if (line.call == QLatin1String("openat"))
        return paths.value(0);
    if (fd.hasMatch())
        return fd.captured(1);
    return paths.value(paths.size() > 1 ? 1 : 0);
}

// A traced call and its file, normalized; the random parts of a new file's
// name (its number while unnamed, the six characters of Qt's temporary name)
// as "#" and ".XXXXXX".
QString shown(const Traced& line, const QString& root)
{
    static const QRegularExpression inode(QStringLiteral("#\\d+"));
    static const QRegularExpression temporaryName(QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    return line.call + QStringLiteral(" on ") +
           normalized(tracedSubject(line), root)
               .replace(inode, QStringLiteral("#"))
               .replace(temporaryName, QStringLiteral(".XXXXXX"));
}

// The call a fault hit in a traced run, shown as above: the last one strace
// made fail, or the last one before a signal killed or stopped the process;
// "" for none.
QString hitCall(const QString& log, const QString& root)
{
    QString last, failed;
    for (const Traced& line : readTrace(log)) {
        if (line.endsOrStops)
            return last;
        last = shown(line, root);
        if (line.injected)
            failed = last;
    }
    return failed;
}

// One call that changes a file or folder.
struct Event {
    QString call;
    int index = 0;    // its count among the calls of its kind, from 1, as strace counts for "when"
    QString subject;  // the file or folder it changes, normalized
    QString traced;   // the call and its file as the trace shows them
    qint64 written = 0;
    bool creates = false;  // it starts writing a new file
    bool failed = false;   // it fails in a clean run too
    bool swap = false;     // the swap of the package folder with its new state
    QString describe() const { return QStringLiteral("%1 #%2 on %3").arg(call).arg(index).arg(subject); }
};

// The calls of the traced process that change something below `root` (or
// `root` itself), in order.
QVector<Event> changes(const QString& log, const QString& root)
{
    static const QRegularExpression fdNumber(QStringLiteral("^(\\d+)<[^>]*>"));
    QVector<Event> events;
    QVector<int> targetOf;       // the event whose subject an unnamed file's events take
    QMap<int, int> openUnnamed;  // fd -> index in events of its O_TMPFILE open
    QMap<QString, QString> renamed;
    QHash<QString, int> count;
    QString pid;
    for (const Traced& line : readTrace(log)) {
        if (line.call.isEmpty() || (!pid.isEmpty() && line.pid != pid))
            continue;
        pid = line.pid;
        Event event;
        event.call = line.call;
        event.index = ++count[line.call];
        event.traced = shown(line, root);
        event.failed = line.result.startsWith(QLatin1Char('-'));
        event.swap = line.call == QLatin1String("renameat2") && line.args.contains(QLatin1String("RENAME_EXCHANGE"));
        const QString& args = line.args;
        const QStringList paths = quotedPaths(args);
        const QRegularExpressionMatch fd = fdNumber.match(args);
        int unnamed = -1;
        if (event.call == QLatin1String("openat")) {
            if (!args.contains(QLatin1String("O_CREAT")) && !args.contains(QLatin1String("O_TMPFILE")) &&
                !args.contains(QLatin1String("O_WRONLY")) && !args.contains(QLatin1String("O_RDWR")))
                continue;
            event.subject = paths.value(0);
            event.creates = true;
            if (args.contains(QLatin1String("O_TMPFILE")))
                openUnnamed[line.result.toInt()] = events.size();
        } else if (fd.hasMatch()) {
            event.subject = tracedSubject(line);
            if (event.subject.contains(QLatin1String("/#")))
                unnamed = openUnnamed.value(fd.captured(1).toInt(), -1);
            if (event.call == QLatin1String("write"))
                event.written = line.result.toLongLong();
        } else if (event.call.startsWith(QLatin1String("link")) &&
                   paths.value(0).startsWith(QLatin1String("/proc/self/fd/"))) {
            event.subject = paths.value(1);
            const int opened = openUnnamed.value(paths.value(0).mid(14).toInt(), -1);
            if (opened >= 0 && line.result == QLatin1String("0"))
                events[opened].subject = paths.value(1);
            unnamed = opened;
        } else {
            event.subject = tracedSubject(line);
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
        if (event.subject != root && !event.subject.startsWith(root + QLatin1Char('/')))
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
    const Run result = run(straced(log, options, scene.arguments()));
    const QVector<Event> events = changes(log, scene.root);
    bool updated;
    if (result.exitCode != 0 || !scene.packageProblem(&updated).isEmpty() || !updated)
        qFatal("the traced update failed: %s", qPrintable(result.err));
    return events;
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

// The position of the folder swap among the events, or -1.
int swapAt(const QVector<Event>& events)
{
    for (int i = 0; i < events.size(); ++i)
        if (events[i].swap)
            return i;
    return -1;
}

// A fault that the update may absorb, completing the job, and why.
struct Absorbable {
    const char* why;
    std::function<bool(const QVector<Event>& events, int at)> covers;
};

// The faults the update may absorb. Any other failed call must fail the job,
// naming the file, with the package exactly as it was.
const QVector<Absorbable> absorbable = {
    {"Qt's own sync of a file already synced: QSaveFile::commit calls fdatasync after our fsync and ignores it",
     [](const QVector<Event>& events, int at) {
         return events[at].call == QLatin1String("fdatasync") &&
                std::any_of(events.begin(), events.begin() + at, [&](const Event& earlier) {
                    return earlier.call == QLatin1String("fsync") && !earlier.failed &&
                           earlier.subject == events[at].subject;
                });
     }},
    {"removing the package's previous state, after the swap has put the new state in its place",
     [](const QVector<Event>& events, int at) {
         const int swap = swapAt(events);
         return swap >= 0 && at > swap && !events[swap].failed &&
                events[at].subject.startsWith(QStringLiteral("<root>/") + stagingName);
     }},
    {"syncing the folder that holds the package, after the swap: the package is complete, and a line says the swap "
     "may not be on disk yet",
     [](const QVector<Event>& events, int at) {
         const int swap = swapAt(events);
         return swap >= 0 && at > swap && !events[swap].failed && events[at].call == QLatin1String("fsync") &&
                events[at].subject == QLatin1String("<root>");
     }},
    {"Qt linking a rewritten document under a temporary name, to rename it over the old one: when that fails, "
     "Qt tries again under another name",
     [](const QVector<Event>& events, int at) {
         return events[at].call == QLatin1String("linkat") && events[at].traced.endsWith(QLatin1String(".XXXXXX"));
     }},
    {"removing the package's lock file as the job ends: a lock file left beside the package is taken again by the next "
     "job",
     [](const QVector<Event>& events, int at) {
         return events[at].call == QLatin1String("unlink") &&
                events[at].subject == QLatin1String("<root>/.package.kestrane-lock");
     }},
    {"QSaveFile giving a rewritten document the permissions of the old one: Qt ignores a failed fchmod, and the "
     "update then sets them with chmod",
     [](const QVector<Event>& events, int at) {
         const QString& subject = events[at].subject;
         return events[at].call == QLatin1String("fchmod") &&
                (subject == QStringLiteral("<root>/package/") + packingListName ||
                 subject == QLatin1String("<root>/package/ASSETMAP"));
     }},
};

// Why the update may absorb a fault in the call events[at], or "" when it must fail.
QString absorbedBecause(const QVector<Event>& events, int at)
{
    for (const Absorbable& fault : absorbable)
        if (fault.covers(events, at))
            return QString::fromUtf8(fault.why);
    return QString();
}

// The positions of the events of the file-by-file update, after the forced
// failure of the folder swap and the removal of the staging folder (swept in
// the swap's own cleanup).
QVector<int> afterSwapAttempt(const QVector<Event>& events)
{
    QVector<int> kept;
    const int swap = swapAt(events);
    for (int i = swap + 1; swap >= 0 && i < events.size(); ++i)
        if (!events[i].subject.startsWith(QStringLiteral("<root>/") + stagingName))
            kept.append(i);
    return kept;
}

// Sets a file's or folder's permission bits; returns whether it could.
bool setMode(const QString& path, mode_t mode)
{
    return chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Makes a file or folder that a test made read-only writable again when it
// goes, so that its temporary folder can be removed by a user other than root.
struct WritableAgain {
    QString path;
    bool folder;
    ~WritableAgain() { setMode(path, folder ? 0755 : 0644); }
};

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
    scene.before = support::snapshot(scene.package);
    const auto inode = [&](const QString& name) {
        struct stat status;
        return stat(QFile::encodeName(QDir(real).filePath(name)).constData(), &status) == 0 ? status.st_ino : 0;
    };
    const ino_t picture = inode(QStringLiteral("reel1/e983a43a.mxf"));
    const ino_t sound = inode(QStringLiteral("bf70bbc7.mxf"));

    const Run result = run(scene.arguments());
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QVERIFY(!result.out.contains(QStringLiteral("file by file")));
    QVERIFY(QFileInfo(scene.package).isSymLink());
    QCOMPARE(QFileInfo(scene.package).symLinkTarget(), real);
    bool updated;
    QCOMPARE(scene.packageProblem(&updated), QString());
    QVERIFY(updated);
    QCOMPARE(inode(QStringLiteral("reel1/e983a43a.mxf")), picture);
    QCOMPARE(inode(QStringLiteral("bf70bbc7.mxf")), sound);
    // Neither the staging folder nor the lock file stays beside the package.
    QCOMPARE(support::entries(scene.root), (QStringList{"out", "package", "real"}));
}

void FaultsTest::unsupportedFileSystems_data()
{
    QTest::addColumn<bool>("links");  // hard links fail, else the folder swap does
    QTest::addColumn<QString>("hit");
    // As on file systems such as exFAT, and on kernels or file systems without the swap.
    QTest::newRow("no hard links") << true << QStringLiteral("linkat on <root>/") + stagingName + QLatin1Char('/');
    QTest::newRow("no folder swap") << false << QStringLiteral("renameat2 on <root>/package");
}

void FaultsTest::unsupportedFileSystems()
{
    QFETCH(bool, links);
    QFETCH(QString, hit);
    REQUIRE_STRACE();
    QStringList options = noSwap;
    if (links) {
        // The first link of a kept package file into the staging folder fails; a clean run tells its count.
        const QVector<Event> events = recordedUpdate({});
        const auto first = std::find_if(events.begin(), events.end(), [](const Event& event) {
            return event.call == QLatin1String("linkat") &&
                   event.subject.startsWith(QStringLiteral("<root>/") + stagingName + QLatin1Char('/'));
        });
        QVERIFY(first != events.end());
        options = QStringList{QStringLiteral("-e"), QStringLiteral("inject=linkat:error=EPERM:when=%1").arg(first->index)};
    }
    Scene scene;
    const QString log = scene.root + QStringLiteral("/strace.log");
    const Run result = run(straced(log, options, scene.arguments()));
    QVERIFY2(hitCall(log, scene.root).startsWith(hit), qPrintable(QString::fromUtf8(support::readBytes(log))));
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
    const QStringList options = swap ? QStringList() : noSwap;
    const QVector<Event> events = recordedUpdate(options);
    QVector<int> swept = afterSwapAttempt(events);
    if (swap) {
        swept.clear();
        for (int i = 0; i < events.size(); ++i)
            swept.append(i);
    }
    QVERIFY(!swept.isEmpty());
    int failed = 0;
    QMap<QString, int> absorbed;
    for (const int at : swept) {
        const Event& event = events[at];
        Scene scene;
        const QString log = scene.root + QStringLiteral("/strace.log");
        const QStringList injection = {
            QStringLiteral("-e"),
            QStringLiteral("inject=%1:error=%2:when=%3").arg(event.call, errorFor(event.call)).arg(event.index)};
        Run result = run(straced(log, options + injection, scene.arguments()));
        result.err = normalized(result.err, scene.root);
        const QString where = event.describe() + QStringLiteral(": ") + result.err;
        QCOMPARE(hitCall(log, scene.root), event.traced);
        QVERIFY2(!result.crashed && !result.hung, qPrintable(where));
        bool updated;
        const QString problem = scene.packageProblem(&updated);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral(" after ") + where));
        QVERIFY2(scene.outputProblem(true).isEmpty(),
                 qPrintable(scene.outputProblem(true) + QStringLiteral(" after ") + where));
        if (result.exitCode == 0) {
            const QString why = absorbedBecause(events, at);
            QVERIFY2(!why.isEmpty(), qPrintable(QStringLiteral("the job completed despite a failed ") + event.describe() +
                                                QStringLiteral(", which is not among the faults it may absorb")));
            QVERIFY2(updated, qPrintable(where));
            ++absorbed[why];
            continue;
        }
        QVERIFY2(!updated, qPrintable(QStringLiteral("the job failed, but the package changed: ") + where));
        QCOMPARE(support::jobFailureProblem(result, baseName(event.subject)), QString());
        QVERIFY2(!scene.stagingLeft(), qPrintable(where));
        ++failed;
    }
    qInfo("%d writes failed in turn: %d jobs failed naming the file with the package as it was, %d completed the update",
          int(swept.size()), failed, int(swept.size()) - failed);
    for (auto it = absorbed.cbegin(); it != absorbed.cend(); ++it)
        qInfo("%d absorbed: %s", it.value(), qPrintable(it.key()));
}

void FaultsTest::kills()
{
    REQUIRE_STRACE();
    const QVector<Event> events = recordedUpdate({});
    int asItWas = 0, updatedCount = 0, reruns = 0;
    for (const Event& event : events) {
        Scene scene;
        const QString log = scene.root + QStringLiteral("/strace.log");
        const Run killed = run(straced(
            log, {QStringLiteral("-e"), QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(event.call).arg(event.index)},
            scene.arguments()));
        const QString where = QStringLiteral("killed before ") + event.describe();
        QCOMPARE(hitCall(log, scene.root), event.traced);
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
        const Run next = run(scene.arguments());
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
        Run result =
            run(QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("trap '' XFSZ; exec prlimit --fsize=%1 -- \"$0\" \"$@\"").arg(limit)} +
                scene.arguments());
        result.err = normalized(result.err, scene.root);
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
        QVERIFY2(!updated, qPrintable(where));
        QCOMPARE(support::jobFailureProblem(result, expected), QString());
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
            support::start(process,
                           straced(log,
                                   {QStringLiteral("-e"),
                                    QStringLiteral("inject=%1:signal=SIGSTOP:when=%2").arg(before.call).arg(before.index)},
                                   scene.arguments()),
                           QString(), support::tracedEnvironment());
            const QString where =
                QStringLiteral("%1 before %2")
                    .arg(removeFolder ? "removed " + folder : "a folder at " + event.subject, event.describe());
            static const QRegularExpression stopped(QStringLiteral("^(\\d+) +--- stopped by SIGSTOP ---$"),
                                                    QRegularExpression::MultilineOption);
            QRegularExpressionMatch stop;
            const QDeadlineTimer patience(support::hangMilliseconds);
            while (!(stop = stopped.match(QString::fromUtf8(support::readBytes(log)))).hasMatch())
                QVERIFY2(!process.waitForFinished(20) && !patience.hasExpired(),
                         qPrintable(where + QStringLiteral(": the process did not stop")));
            QCOMPARE(hitCall(log, scene.root), before.traced);
            for (const QString& path : scene.actual(removeFolder ? folder : event.subject))
                QVERIFY(removeFolder ? QDir(path).removeRecursively() : QDir().mkpath(path));
            kill(pid_t(stop.captured(1).toInt()), SIGCONT);
            Run result = support::finish(process);
            result.err = normalized(result.err, scene.root);
            ++runs;

            bool updated;
            const QString problem = scene.packageProblem(&updated);
            QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral(" with ") + where));
            if (result.exitCode == 0) {
                QVERIFY2(updated, qPrintable(where));
                continue;
            }
            QVERIFY2(!updated, qPrintable(where));
            const QString named = result.err.contains(baseName(event.subject)) ? baseName(event.subject) : baseName(folder);
            QCOMPARE(support::jobFailureProblem(result, named), QString());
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

// Root may write anything, so as root the job runs as an unprivileged user
// (by number, with setpriv) on a scene that user owns, with its own copies of
// kestrane-cli and the inputs; as anyone else it runs as that user.
void FaultsTest::readOnly()
{
    QFETCH(QString, made);
    QFETCH(int, exitCode);
    QFETCH(QString, named);
    QFETCH(bool, rootOwned);
    const bool asRoot = geteuid() == 0;
    if (rootOwned && !asRoot)
        QSKIP("a file of another user needs root to make: run as root to try it");
    if (asRoot && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv (util-linux) is missing: read-only files are not tried as root");

    Scene scene;
    QStringList as;
    if (asRoot) {
        QVERIFY(scene.useOwnCopies());
        as = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(unprivileged),
                         QStringLiteral("--regid=%1").arg(unprivileged), QStringLiteral("--clear-groups"),
                         QStringLiteral("--")};
        QVERIFY(lchown(QFile::encodeName(scene.root).constData(), unprivileged, unprivileged) == 0);
        QDirIterator it(scene.root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            QVERIFY(lchown(QFile::encodeName(it.next()).constData(), unprivileged, unprivileged) == 0);
        const Run probe = run(as + QStringList{scene.program, QStringLiteral("--version")});
        if (probe.exitCode != 0)
            QSKIP(qPrintable(QStringLiteral("user %1 cannot enter the temporary folder %2 (%3): read-only files are "
                                            "not tried; set TMPDIR to a folder every user can enter")
                                 .arg(unprivileged)
                                 .arg(QDir::tempPath(), probe.err.trimmed())));
    }
    const QString target = QDir(scene.root).filePath(made);
    const WritableAgain guard{target, QFileInfo(target).isDir()};
    QVERIFY(setMode(target, guard.folder ? 0555 : 0444));
    if (rootOwned)
        QVERIFY(lchown(QFile::encodeName(target).constData(), 0, 0) == 0);
    scene.before = support::snapshot(scene.package);

    const Run result = run(as + scene.arguments());
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2((result.out + result.err).contains(named), qPrintable(result.out + result.err));
    bool updated;
    const QString problem = scene.packageProblem(&updated);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(updated, exitCode == 0);
    if (exitCode != 0)
        QCOMPARE(support::entries(scene.out), QStringList());
    QVERIFY(!scene.stagingLeft());
}

QTEST_GUILESS_MAIN(FaultsTest)
#include "tst_faults.moc"
