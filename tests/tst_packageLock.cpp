// The package lock: which jobs may work on one package at once, how a job
// waits for another and how the wait ends, the lock file that goes with the
// last job, and the staging folders that only a job holding the package
// removes.

#include "handler/handler.h"
#include "dcp/lock.h"
#include "support.h"

#include <QMutex>
#include <QThread>

#include <memory>

namespace {

using dcp::LockMode;

// Records what a job reports, from whichever thread it runs on.
class Recorder : public core::Reporter {
public:
    void progress(const QString& line) override { add(line); }
    void warning(const QString& line) override { add(line); }
    void waiting(const QString& line) override { add(QStringLiteral("waiting: ") + line); }
    QStringList lines() const
    {
        const QMutexLocker locker(&mutex_);
        return lines_;
    }

private:
    void add(const QString& line)
    {
        const QMutexLocker locker(&mutex_);
        lines_ << line;
    }
    mutable QMutex mutex_;
    QStringList lines_;
};

// A package that an update can take, and an output folder, in a temporary folder.
struct Scene {
    QTemporaryDir dir;
    QString package = dir.filePath(QStringLiteral("package"));
    QString out = dir.filePath(QStringLiteral("out"));

    Scene()
    {
        support::copyFolder(support::testData(QStringLiteral("dcp/usual")), package);
        QDir().mkpath(out);
    }

    handler::Job job() const
    {
        handler::Job job;
        job.file = support::testData(QStringLiteral("dcp/inputs/cues.srt"));
        job.output = out;
        job.dcpDir = package;
        return job;
    }
};

const dcp::LockWait noWait{};

dcp::Lock take(const QString& package, LockMode mode, const dcp::LockWait& waiting = noWait)
{
    Recorder ignored;
    return dcp::lockPackage(package, mode, waiting, ignored);
}

QString lockFile(const QString& package)
{
    return dcp::lockFileOf(QFileInfo(package).canonicalFilePath());
}

}  // namespace

Q_DECLARE_METATYPE(dcp::LockMode)

class PackageLockTest : public QObject {
    Q_OBJECT
private slots:
    void modes_data();
    void modes();
    void waitEnds_data();
    void waitEnds();
    void waiterTakesTheLockFileThere();
    void lockFileGoesWithTheLastJob();
    void jobOnABusyPackageWritesNothing();
    void leftoversRemovedUnderTheLock_data();
    void leftoversRemovedUnderTheLock();
};

void PackageLockTest::modes_data()
{
    QTest::addColumn<LockMode>("held");
    QTest::addColumn<LockMode>("wanted");
    QTest::addColumn<bool>("taken");
    QTest::newRow("two version files") << LockMode::shared << LockMode::shared << true;
    QTest::newRow("an update while a version file is made") << LockMode::shared << LockMode::exclusive << false;
    QTest::newRow("a version file while an update runs") << LockMode::exclusive << LockMode::shared << false;
    QTest::newRow("two updates") << LockMode::exclusive << LockMode::exclusive << false;
}

// A job that finds the package held fails at once when it may not wait,
// naming the package; so does one that reaches it through a symbolic link.
void PackageLockTest::modes()
{
    QFETCH(LockMode, held);
    QFETCH(LockMode, wanted);
    QFETCH(bool, taken);
    Scene scene;
    const QString link = scene.dir.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(scene.package, link));
    const dcp::Lock first = take(scene.package, held);
    const QString error = support::errorOf([&] { take(link, wanted); });
    QCOMPARE(error.isEmpty(), taken);
    if (!taken)
        QCOMPARE(error, QStringLiteral("another job is working on the package \"%1\"; try again when it has ended")
                            .arg(link));
}

void PackageLockTest::waitEnds_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("error");  // PKG stands for the package
    QTest::newRow("waited too long")
        << false << "another job kept the package \"PKG\" for more than 200 ms; try again when it has ended";
    QTest::newRow("cancelled") << true
                               << "cancelled while waiting for another job on the package \"PKG\"; nothing was written";
}

// A wait ends in a failure that names the package: after the job's limit,
// or at once when the job is cancelled, as its own kind of failure.
void PackageLockTest::waitEnds()
{
    QFETCH(bool, cancel);
    QFETCH(QString, error);
    Scene scene;
    const dcp::Lock holder = take(scene.package, LockMode::exclusive);
    dcp::LockWait waiting{std::chrono::milliseconds(cancel ? 600000 : 200), {}};
    if (cancel)
        waiting.cancelled = [] { return true; };
    Recorder recorder;
    bool cancelled = false;
    QString message;
    try {
        dcp::lockPackage(scene.package, LockMode::exclusive, waiting, recorder);
    } catch (const core::Cancelled& e) {
        cancelled = true;
        message = QString::fromUtf8(e.what());
    } catch (const std::runtime_error& e) {
        message = QString::fromUtf8(e.what());
    }
    QCOMPARE(message, QString(error).replace(QLatin1String("PKG"), scene.package));
    QCOMPARE(cancelled, cancel);
    QCOMPARE(recorder.lines(), (QStringList{"waiting: waiting for another job on " + scene.package, "waiting: "}));
}

// A job that waited takes the lock once the other job ends. That job removed
// the lock file it held, so the waiter holds a lock that no longer counts: it
// takes the lock file there now, and a third job finds the package held.
void PackageLockTest::waiterTakesTheLockFileThere()
{
    Scene scene;
    auto holder = std::make_unique<dcp::Lock>(take(scene.package, LockMode::exclusive));
    Recorder recorder;
    dcp::Lock waiter;
    QString error;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        error = support::errorOf([&] {
            waiter = dcp::lockPackage(scene.package, LockMode::exclusive, {std::chrono::minutes(10), {}}, recorder);
        });
    }));
    thread->start();
    QVERIFY(QTest::qWaitFor([&] { return !recorder.lines().isEmpty(); }, 60000));
    QCOMPARE(recorder.lines().first(), QStringLiteral("waiting: waiting for another job on ") + scene.package);
    holder.reset();
    QVERIFY(thread->wait(60000));
    QCOMPARE(error, QString());
    QVERIFY(QFileInfo::exists(lockFile(scene.package)));
    QVERIFY(!support::errorOf([&] { take(scene.package, LockMode::shared); }).isEmpty());
}

// Nothing stays beside the package once its last job has ended: the last of
// several version files removes the lock file.
void PackageLockTest::lockFileGoesWithTheLastJob()
{
    Scene scene;
    const QStringList before = support::entries(scene.dir.path());
    auto first = std::make_unique<dcp::Lock>(take(scene.package, LockMode::shared));
    auto second = std::make_unique<dcp::Lock>(take(scene.package, LockMode::shared));
    QVERIFY(QFileInfo::exists(lockFile(scene.package)));
    first.reset();
    QVERIFY(QFileInfo::exists(lockFile(scene.package)));
    second.reset();
    QCOMPARE(support::entries(scene.dir.path()), before);
}

// A job on a package that another job holds fails before it writes
// anything: no subtitle folder, the package as it was.
void PackageLockTest::jobOnABusyPackageWritesNothing()
{
    Scene scene;
    const dcp::Lock holder = take(scene.package, LockMode::exclusive);
    const support::Snapshot before = support::snapshot(scene.dir.path());
    handler::Job job = scene.job();
    job.lockWait = std::chrono::milliseconds::zero();
    Recorder recorder;
    const QString error = support::errorOf([&] { handler::main(job, recorder); });
    QVERIFY2(error.contains(QStringLiteral("\"%1\"").arg(scene.package)), qPrintable(error));
    QCOMPARE(support::differences(before, support::snapshot(scene.dir.path())), QString());
}

void PackageLockTest::leftoversRemovedUnderTheLock_data()
{
    QTest::addColumn<QString>("name");  // beside the package
    QTest::addColumn<bool>("versionFile");
    QTest::addColumn<bool>("removed");
    QTest::newRow("an update's") << ".package.kestrane-update-4242-0123abcd" << false << true;
    QTest::newRow("by a version file, which only reads the package")
        << ".package.kestrane-update-4242-0123abcd" << true << false;
    QTest::newRow("another package's") << ".package2.kestrane-update-4242-0123abcd" << false << false;
    QTest::newRow("not named as a job's") << ".package.kestrane-update-backup" << false << false;
}

// An update holds the package alone, so the staging folders of updates that
// it finds beside it were left by jobs that ended: it removes them, and
// nothing else.
void PackageLockTest::leftoversRemovedUnderTheLock()
{
    QFETCH(QString, name);
    QFETCH(bool, versionFile);
    QFETCH(bool, removed);
    Scene scene;
    const QString leftover = QDir(QFileInfo(scene.dir.path()).canonicalFilePath()).filePath(name);
    QVERIFY(QDir().mkpath(leftover + QStringLiteral("/reel")));
    QVERIFY(support::writeBytes(leftover + QStringLiteral("/reel/picture.mxf"), "half-built"));
    handler::Job job = scene.job();
    if (versionFile)
        job.vfDir = scene.dir.filePath(QStringLiteral("vf"));
    Recorder recorder;
    QCOMPARE(support::errorOf([&] { handler::main(job, recorder); }), QString());
    QCOMPARE(!QFileInfo::exists(leftover), removed);
    QCOMPARE(recorder.lines().contains(QStringLiteral("Removed \"%1\", left by an interrupted update").arg(leftover)),
             removed);
}

QTEST_GUILESS_MAIN(PackageLockTest)
#include "tst_packageLock.moc"
