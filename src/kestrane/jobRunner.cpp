/*
 * Runs a handler job on a QThread made for each start and passes what the job reports on as the
 * runner's signals. start copies the job and adds a cancelled callback that reads a shared atomic
 * flag. It hands a shared Reporter and JobOutcome to the thread, which records the subtitle Id or
 * the exception's message and then copies the reporter's composition, timing and warnings into the
 * outcome. The finished handler runs on the runner's thread, clears worker_ so a new start is
 * accepted, and notes whether cancel was asked before emitting finished.
 */
#include "jobRunner.h"

#include <QDir>
#include <QMutex>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <unistd.h>

void clearConsole()
{
    // Clearing into a pipe or a log would only write control codes into it.
    if (!isatty(STDOUT_FILENO))
        return;
    // Flushes first so text already written is not left buffered and printed after the clear.
    std::fflush(stdout);
#ifdef Q_OS_WIN
    const int ignored = std::system("cls");
#else
    const int ignored = std::system("clear");
#endif
    (void)ignored;
}

namespace {

// The line with which a package update or a version file names its new composition.
const QString compositionLine = QStringLiteral("The subtitled composition is \"");

}  // namespace

// Echoes a job's lines on standard output, as a terminal shows them, hands
// them on as the runner's signals, and keeps what the outcome tells.
class JobRunner::Reporter : public core::Console {
public:
    explicit Reporter(JobRunner& runner) : runner_(runner) {}

    void progress(const QString& line) override
    {
        core::Console::progress(line);
        // Needs both the prefix and the closing quote, so a line cut short sets nothing; for a
        // line ending in Main" the kept name is Main.
        if (line.startsWith(compositionLine) && line.endsWith(QLatin1Char('"')))
            keep([&] { composition_ = line.mid(compositionLine.size()).chopped(1); });
        // Emitted on the job's thread, so a receiver on the window's thread gets it queued.
        emit runner_.progressed(line);
    }
    void step(const QString& what, int done, int total) override { emit runner_.stepped(what, done, total); }
    void waiting(const QString& line) override
    {
        core::Console::waiting(line);
        emit runner_.waiting(line);
    }
    void warning(const QString& line) override
    {
        core::Console::warning(line);
        // keep takes the same mutex that fill takes.
        keep([&] { warnings_ << line; });
    }
    void timing(const QString& line) override
    {
        core::Console::timing(line);
        keep([&] { timing_ << line; });
    }
    void clear() override { clearConsole(); }

    // What the job told, once it has ended.
    void fill(JobOutcome& outcome) const
    {
        const QMutexLocker lock(&mutex_);
        outcome.composition = composition_;
        outcome.timing = timing_;
        outcome.warnings = warnings_;
    }

private:
    template <typename Change>
    void keep(Change change)
    {
        const QMutexLocker lock(&mutex_);
        change();
    }

    JobRunner& runner_;
    // Mutable so the const fill can lock it.
    mutable QMutex mutex_;
    QString composition_;
    QStringList timing_;
    QStringList warnings_;
};

JobRunner::JobRunner(QObject* parent) : QObject(parent)
{
    // Lets JobOutcome travel through queued connections, which is how finished reaches receivers
    // on other threads.
    qRegisterMetaType<JobOutcome>();
}

JobRunner::~JobRunner()
{
    if (!worker_)
        return;
    // A QThread must not be destroyed while running, so the job is asked to stop and then awaited
    // before the delete.
    cancel();
    worker_->wait();
    delete worker_;
}

void JobRunner::start(const handler::Job& job)
{
    // A second start while a job runs is ignored.
    if (worker_)
        return;
    job_ = job;
    // A new flag for each job, so a cancel from an earlier job does not carry over; the callback
    // holds its own share of it.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    auto reporter = std::make_shared<Reporter>(*this);
    auto outcome = std::make_shared<JobOutcome>();
    // Resolved now, against the current folder, with an empty output meaning ".".
    outcome->outputFolder = QDir(job.output.isEmpty() ? QStringLiteral(".") : job.output).absolutePath();
    handler::Job cancellable = job;
    cancellable.cancelled = [cancel = cancel_] { return cancel->load(); };
    worker_ = QThread::create([cancellable, reporter, outcome] {
        try {
            outcome->subtitleId = handler::main(cancellable, *reporter);
        } catch (const core::Cancelled& e) {
            outcome->error = QString::fromUtf8(e.what());
            outcome->cancelled = true;
        } catch (const std::exception& e) {
            outcome->error = QString::fromUtf8(e.what());
        }
        // Runs after success and failure alike.
        reporter->fill(*outcome);
    });
    connect(worker_, &QThread::finished, this, [this, outcome] {
        // deleteLater because the thread object is the one emitting this signal.
        worker_->deleteLater();
        worker_ = nullptr;
        // Read only when the thread has ended, so a Cancel pressed at any time during the run is
        // recorded.
        outcome->cancelAsked = cancel_->load();
        emit finished(*outcome);
    });
    worker_->start();
}

void JobRunner::cancel()
{
    // Does nothing before the first start.
    if (cancel_)
        cancel_->store(true);
}
