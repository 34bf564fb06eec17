// Jobs on one package at the same time: two real kestrane-cli processes
// started at different offsets, one of them killed at a random point in some
// rounds. After every round the package is as it was, or holds complete new
// playlists with every listed file there at its listed size; every job that
// exited 0 has its playlist in the package; nothing inside the package is
// left that its asset map does not name. Also: a job that may not wait, one
// that waits and goes on, a file system without locks, and an update that
// finds the package changed under it.

#include "dcp/lock.h"
#include "support.h"
#include "xml/tree.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <array>
#include <csignal>

namespace {

using support::Run;
using xml::Element;
using xml::firstChild;

const QString font = support::testData(QStringLiteral("dcp/inputs/Title.ttf"));

// A package to update and the two jobs run on it, as the user of the issue
// ran them: subtitles in one language and captions in another.
struct Kind {
    QString source;    // in tests/data
    QStringList made;  // track files to add, as "name:size", of the sizes the asset map lists
    QStringList common;
    QStringList first;
    QStringList second;
};

const Kind interop{QStringLiteral("dcp/two-reels"),
                   {"856d1d6f.mxf:1000", "dc29cfea.mxf:1001", "b41e3cc8.mxf:1002", "17db45ce.mxf:1003"},
                   {"--font", font, support::testData(QStringLiteral("dcp/inputs/cues.srt"))},
                   {"-l", "fr"},
                   {"--cc", "-l", "en"}};
const Kind smpte{QStringLiteral("dcp-smpte/three-reels"),
                 {},
                 {"--standard", "smpte", "--font", font, support::testData(QStringLiteral("dcp-smpte/cues.srt"))},
                 {"-l", "de"},
                 {"--cc", "-l", "fr"}};

QString text(const Element& parent, const QString& name)
{
    const Element* child = firstChild(parent, name);
    return child ? child->text.trimmed() : QString();
}

const std::vector<Element>& childrenOf(const Element& parent, const QString& name)
{
    static const std::vector<Element> none;
    const Element* child = firstChild(parent, name);
    return child ? child->children : none;
}

// A package and a folder for each job's output, in a temporary folder.
struct Scene : support::PackageScene {
    const Kind& kind;
    support::Snapshot before;

    explicit Scene(const Kind& kind) : PackageScene(support::testData(kind.source)), kind(kind)
    {
        for (const QString& made : kind.made)
            support::writeBytes(QDir(package).filePath(made.section(QLatin1Char(':'), 0, 0)),
                                QByteArray(made.section(QLatin1Char(':'), 1).toInt(), 'p'));
        before = support::snapshot(package);
    }

    // The command line of job 0 or 1, or of another one (2) that runs after them.
    QStringList job(int which, const QStringList& extra = {}) const
    {
        const QString out = root + QStringLiteral("/out%1").arg(which);
        QDir().mkpath(out);
        return QStringList{support::cli(), QStringLiteral("--output"), out, QStringLiteral("--dcp"), package} +
               (which == 1 ? kind.second : kind.first) + extra + kind.common;
    }

    // What the package's asset map lists, by path: the asset's id and the length.
    QMap<QString, QPair<QString, qint64>> listed() const
    {
        QMap<QString, QPair<QString, qint64>> files;
        const QString name = QFileInfo::exists(package + QStringLiteral("/ASSETMAP")) ? QStringLiteral("ASSETMAP")
                                                                                      : QStringLiteral("ASSETMAP.xml");
        const Element assetMap = xml::parse(support::readBytes(QDir(package).filePath(name)), name);
        for (const Element& asset : childrenOf(assetMap, QStringLiteral("AssetList")))
            for (const Element& chunk : childrenOf(asset, QStringLiteral("ChunkList")))
                files.insert(text(chunk, QStringLiteral("Path")),
                             {text(asset, QStringLiteral("Id")), text(chunk, QStringLiteral("Length")).toLongLong()});
        return files;
    }

    // "" when the package is as it was or complete, with `*titles` the names
    // of its new compositions; what is wrong otherwise.
    QString packageProblem(QStringList* titles) const
    {
        titles->clear();
        if (support::snapshot(package) == before)
            return QString();
        const auto files = listed();
        QSet<QString> ids;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            ids.insert(it.value().first);
            if (QFileInfo(QDir(package).filePath(it.key())).size() != it.value().second)
                return QStringLiteral("%1 is missing or not of its listed size").arg(it.key());
        }
        QDirIterator entries(package, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = QDir(package).relativeFilePath(entries.next());
            const bool named = entries.fileInfo().isDir()
                                   ? std::any_of(files.keyBegin(), files.keyEnd(),
                                                 [&](const QString& file) { return file.startsWith(path + '/'); })
                                   : files.contains(path) || path.startsWith(QLatin1String("ASSETMAP")) ||
                                         path.startsWith(QLatin1String("VOLINDEX"));
            if (!named)
                return QStringLiteral("%1 is in the package, named by nothing").arg(path);
        }
        // The package's own playlist may name files from elsewhere; every track a new playlist adds is listed.
        QSet<QString> named;
        QStringList playlists = QDir(package).entryList({QStringLiteral("CPL_*.xml")}, QDir::Files);
        std::stable_partition(playlists.begin(), playlists.end(),
                              [](const QString& name) { return !name.startsWith(QLatin1String("CPL_SUB_")); });
        for (const QString& name : playlists) {
            const Element playlist = xml::parse(support::readBytes(QDir(package).filePath(name)), name);
            const bool added = name.startsWith(QLatin1String("CPL_SUB_"));
            if (added)
                *titles << text(playlist, QStringLiteral("ContentTitleText"));
            for (const Element& reel : childrenOf(playlist, QStringLiteral("ReelList")))
                for (const Element& asset : childrenOf(reel, QStringLiteral("AssetList"))) {
                    const QString id = text(asset, QStringLiteral("Id"));
                    if (!added)
                        named.insert(id);
                    else if (!named.contains(id) && !ids.contains(id))
                        return QStringLiteral("%1 names the %2 %3, which the asset map does not list")
                            .arg(name, asset.name, id);
                }
        }
        return titles->isEmpty() ? QStringLiteral("the package changed, with no new playlist") : QString();
    }

    // The entries that jobs left beside the package: staging folders and the lock file.
    QStringList leftBeside() const
    {
        return QDir(root).entryList({QStringLiteral(".package.*")}, QDir::AllEntries | QDir::Hidden);
    }
};

// The name of the composition that a job's progress lines say it added, or "".
QString composition(const Run& run)
{
    static const QRegularExpression line(QStringLiteral("The subtitled composition is \"(.*)\"\n"));
    return line.match(run.out).captured(1);
}

Run traced(const QStringList& command)
{
    return support::run(command, QString(), support::tracedEnvironment());
}

// The progress line that a job prints just before it starts to write into the package.
const QString updateStarts = QStringLiteral("Backed up ASSETMAP");

// Spans of the order of one job's run here, and of its update of the
// package (not a measure of them), over which start offsets and kills are
// spread: in µs.
struct Spans {
    int whole = 0;
    int update = 0;
};

Spans spansOf(const Scene& scene)
{
    QProcess job;
    QElapsedTimer clock;
    const QStringList command = scene.job(0);
    clock.start();
    support::start(job, command);
    QString out;
    while (!out.contains(updateStarts) && job.state() != QProcess::NotRunning) {
        job.waitForReadyRead(support::hangMilliseconds);
        out += QString::fromUtf8(job.readAllStandardOutput());
    }
    const qint64 updateStarted = clock.nsecsElapsed() / 1000;
    job.waitForFinished(support::hangMilliseconds);
    const qint64 ended = clock.nsecsElapsed() / 1000;
    return {int(ended), int(ended - updateStarted) + 1};
}

// When a round starts its second job, and which job it kills when.
struct Timing {
    int offset = 0;              // µs from the first job's start to the second's
    int victim = -1;             // the job killed, or -1
    bool whileUpdating = false;  // the job that updates the package is killed, `delay` after it starts to
    int delay = 0;               // µs after the victim's start, or after it starts to update the package

    QString describe(int round) const
    {
        const QString kill = victim < 0      ? QStringLiteral("no kill")
                             : !whileUpdating ? QStringLiteral("job %1 killed %2 µs after its start").arg(victim).arg(delay)
                                              : QStringLiteral("the job that updates killed %1 µs into the update").arg(delay);
        return QStringLiteral("round %1: second job %2 µs after the first, %3").arg(round).arg(offset).arg(kill);
    }
};

// Runs a round's two jobs on the scene's package; returns how they ended.
std::array<Run, 2> runRound(const Scene& scene, const Timing& timing)
{
    QProcess jobs[2];
    QString seen[2];  // standard output read while the jobs ran
    QElapsedTimer clock;
    const auto sleepFor = [&](qint64 microseconds) {
        const qint64 left = microseconds - clock.nsecsElapsed() / 1000;
        if (left > 0)
            QThread::usleep(left);
    };
    const auto start = [&](int which) {
        const QStringList command = scene.job(which);
        support::start(jobs[which], command);
    };
    // The job that holds the package and updates it.
    const auto updating = [&] {
        for (int which = 0;; which = 1 - which) {
            if (seen[which].contains(updateStarts))
                return which;
            if (jobs[0].state() == QProcess::NotRunning && jobs[1].state() == QProcess::NotRunning)
                return -1;
            jobs[which].waitForReadyRead(1);
            seen[which] += QString::fromUtf8(jobs[which].readAllStandardOutput());
        }
    };
    clock.start();
    start(0);
    const bool early = timing.victim == 0 && !timing.whileUpdating && timing.delay < timing.offset;
    if (early) {
        sleepFor(timing.delay);
        jobs[0].kill();
    }
    sleepFor(timing.offset);
    start(1);
    const int victim = timing.victim < 0 || early ? -1 : timing.whileUpdating ? updating() : timing.victim;
    if (victim >= 0) {
        if (timing.whileUpdating || victim == 1)
            clock.restart();
        sleepFor(timing.delay);
        jobs[victim].kill();
    }
    std::array<Run, 2> runs;
    for (int which = 0; which < 2; ++which) {
        runs[which] = support::finish(jobs[which]);
        runs[which].out.prepend(seen[which]);
    }
    return runs;
}

// What the rounds did, for the summary.
struct Tally {
    int rounds = 0, unchanged = 0, onePlaylist = 0, bothPlaylists = 0, waited = 0, killed = 0,
        leftoversRemoved = 0;
};

}  // namespace

class ConcurrentTest : public QObject {
    Q_OBJECT
private slots:
    void twoJobsOnOnePackage_data();
    void twoJobsOnOnePackage();
    void noWaitFailsAtOnce();
    void waitingJobGoesOn();
    void fileSystemWithoutLocks();
    void previousStateKeptWhenItHoldsAListedFile();
};

void ConcurrentTest::twoJobsOnOnePackage_data()
{
    QTest::addColumn<bool>("isSmpte");
    QTest::addColumn<int>("rounds");
    QTest::newRow("Interop, two reels") << false << 30;
    QTest::newRow("SMPTE, three reels") << true << 9;
}

void ConcurrentTest::twoJobsOnOnePackage()
{
    QFETCH(bool, isSmpte);
    QFETCH(int, rounds);
    const Kind& kind = isSmpte ? smpte : interop;
    const Spans spans = spansOf(Scene(kind));
    QRandomGenerator random(20);  // the same rounds every run
    Tally tally;
    for (int round = 0; round < rounds; ++round) {
        Scene scene(kind);
        // One round in three kills one of the jobs at any point, one in three
        // the one that updates the package while it does.
        Timing timing{random.bounded(spans.whole), round % 3 == 0 ? -1 : random.bounded(2), round % 3 == 2, 0};
        timing.delay = random.bounded(timing.whileUpdating ? spans.update : spans.whole);
        const QString where = timing.describe(round);
        std::array<Run, 2> runs = runRound(scene, timing);
        bool anyKilled = false;
        for (const Run& run : runs) {
            QVERIFY2(!run.hung, qPrintable(where));
            tally.waited += run.out.contains(QStringLiteral("waiting for another job on ") + scene.package);
            if (run.crashed) {
                anyKilled = true;
                continue;
            }
            QVERIFY2(run.exitCode == 0 || support::jobFailureProblem(run, QString()).isEmpty(),
                     qPrintable(where + QStringLiteral(": ") + run.err));
        }
        QStringList titles;
        const QString problem = scene.packageProblem(&titles);
        QVERIFY2(problem.isEmpty(), qPrintable(problem + QStringLiteral(" after ") + where));
        for (const Run& run : runs)
            QVERIFY2(run.exitCode != 0 || run.crashed || titles.contains(composition(run)),
                     qPrintable(where + QStringLiteral(": a job succeeded, but its playlist is not in the package")));
        ++tally.rounds;
        tally.killed += anyKilled;
        ++(titles.isEmpty() ? tally.unchanged : titles.size() == 1 ? tally.onePlaylist : tally.bothPlaylists);
        if (!anyKilled) {
            QVERIFY2(scene.leftBeside().isEmpty(), qPrintable(scene.leftBeside().join(' ') + QStringLiteral(" after ") + where));
            continue;
        }
        // Whatever the kill left beside the package, the next job removes it and finds the package usable.
        const Run next = support::run(scene.job(2));
        for (const Run& run : {runs[0], runs[1], next})
            tally.leftoversRemoved += run.out.count(QStringLiteral(", left by an interrupted update"));
        QVERIFY2(next.exitCode == 0 || next.err.contains(QStringLiteral("Sub exists already")),
                 qPrintable(where + QStringLiteral(", then: ") + next.err));
        QCOMPARE(scene.packageProblem(&titles), QString());
        QVERIFY2(scene.leftBeside().isEmpty(), qPrintable(scene.leftBeside().join(' ') + QStringLiteral(" after ") + where));
    }
    qInfo("%d rounds of two jobs (%d with one of them killed): the package was as it was after %d, held one new "
          "playlist after %d and both after %d; %d jobs waited for the other; %d staging folders of killed jobs were "
          "removed by the job after them, and a job run after each kill found the package usable and nothing left "
          "beside it",
          tally.rounds, tally.killed, tally.unchanged, tally.onePlaylist, tally.bothPlaylists, tally.waited,
          tally.leftoversRemoved);
}

// A job that may not wait fails at once on a package that another job
// holds, naming the package, with nothing written.
void ConcurrentTest::noWaitFailsAtOnce()
{
    Scene scene(interop);
    core::Console console;
    const dcp::Lock holder =
        dcp::lockPackage(scene.package, dcp::LockMode::exclusive, {}, console);
    const QStringList command = scene.job(0, {QStringLiteral("--no-wait")});
    const support::Snapshot before = support::snapshot(scene.root);
    const Run run = support::run(command);
    QCOMPARE(support::jobFailureProblem(run, QStringLiteral("another job is working on the package \"%1\"")
                                                 .arg(scene.package)),
             QString());
    QCOMPARE(support::differences(before, support::snapshot(scene.root)), QString());
}

// A job that finds the package held says so, and goes on once the other job has ended.
void ConcurrentTest::waitingJobGoesOn()
{
    Scene scene(interop);
    core::Console console;
    auto holder = std::make_unique<dcp::Lock>(
        dcp::lockPackage(scene.package, dcp::LockMode::exclusive, {}, console));
    QProcess job;
    const QStringList command = scene.job(0);
    support::start(job, command);
    QString out;
    const QString waiting = QStringLiteral("waiting for another job on ") + scene.package + QLatin1Char('\n');
    while (!out.contains(waiting) && job.state() != QProcess::NotRunning)
        if (job.waitForReadyRead(support::hangMilliseconds))
            out += QString::fromUtf8(job.readAllStandardOutput());
    QVERIFY2(out.contains(waiting), qPrintable(out));
    QCOMPARE(job.state(), QProcess::Running);
    holder.reset();
    const Run run = support::finish(job);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QStringList titles;
    QCOMPARE(scene.packageProblem(&titles), QString());
    QCOMPARE(titles, QStringList{composition(run)});
}

// Where the file system cannot lock, the job says so and goes on; it leaves
// the staging folders it finds, which a job still running may be using.
void ConcurrentTest::fileSystemWithoutLocks()
{
    REQUIRE_STRACE();
    Scene scene(interop);
    const QString found = scene.root + QStringLiteral("/.package.kestrane-update-4242-0123abcd");
    QVERIFY(QDir().mkpath(found));
    const Run run = traced(support::straced(
        QStringLiteral("/dev/null"),
        {QStringLiteral("-e"), QStringLiteral("trace=flock"), QStringLiteral("-e"), QStringLiteral("inject=flock:error=ENOLCK")},
        scene.job(0)));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("The package \"%1\" cannot be locked on its file system").arg(scene.package)),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("\"%1\" is left by an update that was stopped").arg(found)),
             qPrintable(run.out));
    QStringList titles;
    QCOMPARE(scene.packageProblem(&titles), QString());
    QCOMPARE(titles.size(), 1);
    QCOMPARE(scene.leftBeside(), QStringList{QFileInfo(found).fileName()});
}

// Something other than a job (by hand, a program that takes no lock) removes
// a track file from the new state just before the swap: the previous state,
// which still holds the file's last link, is kept, and a warning says where.
void ConcurrentTest::previousStateKeptWhenItHoldsAListedFile()
{
    REQUIRE_STRACE();
    // The last change before the swap gives the staging folder the package
    // folder's mode; a clean run tells its count among the job's chmod calls,
    // after which the job is stopped.
    int chmods = 0;
    {
        Scene recorded(interop);
        const QString log = recorded.root + QStringLiteral("/strace.log");
        const QStringList strace = {QStringLiteral("strace"), QStringLiteral("-qq"), QStringLiteral("-o"), log,
                                    QStringLiteral("-e"), QStringLiteral("trace=chmod,renameat2")};
        QVERIFY(traced(strace + recorded.job(0)).exitCode == 0);
        const QString calls = QString::fromUtf8(support::readBytes(log));
        chmods = calls.left(calls.indexOf(QLatin1String("renameat2("))).count(QLatin1String("chmod("));
    }
    Scene scene(interop);
    const QString log = scene.root + QStringLiteral("/strace.log");
    QProcess job;
    const QStringList command = support::straced(
        log, {QStringLiteral("-e"), QStringLiteral("inject=chmod:signal=SIGSTOP:when=%1").arg(chmods)}, scene.job(0));
    support::start(job, command, QString(), support::tracedEnvironment());
    static const QRegularExpression stopped(QStringLiteral("^(\\d+) +--- stopped by SIGSTOP ---$"),
                                            QRegularExpression::MultilineOption);
    QRegularExpressionMatch stop;
    while (!(stop = stopped.match(QString::fromUtf8(support::readBytes(log)))).hasMatch())
        QVERIFY2(!job.waitForFinished(20), qPrintable(QString::fromUtf8(job.readAllStandardError())));
    const QStringList staging = QDir(scene.root).entryList({QStringLiteral(".package.kestrane-update-*")},
                                                           QDir::Dirs | QDir::Hidden);
    QCOMPARE(staging.size(), 1);
    const QString previous = scene.root + QLatin1Char('/') + staging.first();
    QVERIFY(QFile::remove(previous + QStringLiteral("/856d1d6f.mxf")));
    kill(pid_t(stop.captured(1).toInt()), SIGCONT);
    const Run run = support::finish(job);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.out.contains(QStringLiteral("The package's previous state is kept in \"%1\": the updated package "
                                             "lacks \"856d1d6f.mxf\"")
                                  .arg(previous)),
             qPrintable(run.out));
    QCOMPARE(support::readBytes(previous + QStringLiteral("/856d1d6f.mxf")), QByteArray(1000, 'p'));
}

QTEST_GUILESS_MAIN(ConcurrentTest)
#include "tst_concurrent.moc"
