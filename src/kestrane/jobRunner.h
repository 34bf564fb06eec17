#pragma once

#include "handler/handler.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;

// Clears the console the window was started from, when standard output is one.
void clearConsole();

// How a job ended, with what the window tells about it.
struct JobOutcome {
    QString subtitleId;          // "" when the job failed
    QString error;               // the failure's message, or the cancellation's
    bool cancelled = false;      // the job stopped at a safe point, nothing changed
    bool cancelAsked = false;    // Cancel was pressed while it ran, whatever it then did
    QString outputFolder;        // absolute: the folder that received the subtitle folder
    QString composition;         // the subtitled composition's name, after a package update or version file
    QStringList timing;          // how the job moved the input's times
    QStringList warnings;
};

Q_DECLARE_METATYPE(JobOutcome)

// Runs one job at a time on a thread of its own, so that the window keeps
// drawing itself and answering while a long film is converted. What the job
// tells its reporter comes out as signals, emitted on the job's thread:
// connected as usual they reach the window through its event loop.
class JobRunner : public QObject {
    Q_OBJECT

public:
    explicit JobRunner(QObject* parent = nullptr);
    // Cancels a running job and waits for it: stopping it halfway could leave
    // a package half-changed, and it stops at its next safe point.
    ~JobRunner() override;

    bool running() const { return worker_ != nullptr; }
    bool cancelAsked() const { return cancel_ && cancel_->load(); }
    // The running job, or the last one, as the window gave it.
    const handler::Job& job() const { return job_; }
    void start(const handler::Job& job);
    // Asks the running job to stop at its next safe point.
    void cancel();

signals:
    // Every progress line, echoed on standard output as a terminal shows it.
    void progressed(const QString& line);
    // Where the job is (see core::Reporter::step).
    void stepped(const QString& what, int done, int total);
    // What the job waits for, "" when the wait is over.
    void waiting(const QString& line);
    // Emitted on the window's thread once the job's thread has ended.
    void finished(const JobOutcome& outcome);

private:
    class Reporter;

    handler::Job job_;
    QThread* worker_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel_;
};
