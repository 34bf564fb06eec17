#pragma once

// The window test: its fixture and helpers, its slots defined in
// tst_window.cpp (the form) and tst_windowJobs.cpp (jobs, Cancel, results,
// More options).

#include "core/files.h"
#include "handler/handler.h"
#include "jobRunner.h"
#include "jobTexts.h"
#include "mainwindow.h"
#include "dcp/lock.h"
#include "support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

// What the window suites share, at the top level of a test-only header.

// What the program's event loop returns when nothing asked it to end.
constexpr int stillRunning = -100;

// Runs `action` inside QApplication::exec(), the loop whose result kestrane's
// main() returns as its exit status, and returns that result, or `stillRunning`
// when nothing asked the program to end. QCoreApplication::exit() ends every
// running loop, so a probe loop that still runs once the events `action` posted
// are handled (such as the quit that follows closing the last window) tells
// that the program goes on.
inline int exitStatusAfter(const std::function<void()>& action)
{
    QTimer::singleShot(0, [&action] {
        QEventLoop probe;
        bool goesOn = false;
        QMetaObject::invokeMethod(&probe, [&] {
            action();
            QMetaObject::invokeMethod(&probe, [&] {
                goesOn = probe.isRunning();
                probe.exit();
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
        probe.exec();
        if (goesOn)
            QCoreApplication::exit(stillRunning);
    });
    return QApplication::exec();
}

// What `action` writes to the standard stream `fd` (STDOUT_FILENO or STDERR_FILENO).
inline QString written(int fd, const std::function<void()>& action)
{
    QTemporaryFile file;
    if (!file.open())
        return QStringLiteral("(cannot capture: %1)").arg(file.errorString());
    std::fflush(nullptr);
    const int saved = dup(fd);
    dup2(file.handle(), fd);
    action();
    std::fflush(nullptr);
    dup2(saved, fd);
    close(saved);
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}

// A message box as the user met it.
struct BoxSeen {
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString informativeText;
    QString detailedText;
    QMessageBox::StandardButtons buttons;
};

// Records the modal message box that is open, if any, in `seen` and
// confirms it with its OK button.
inline void confirmOpenBox(BoxSeen& seen)
{
    auto box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return;
    seen = {true,
                box->icon(),
                box->windowTitle(),
                box->text(),
                box->informativeText(),
                box->detailedText(),
            box->standardButtons()};
    box->button(QMessageBox::Ok)->click();
}

// Does `start` and waits for the job it starts, which runs on a thread of its
// own, until a message box shows its outcome, or `ended` (if given) says the
// job ended without one; records and confirms that box in `seen`, or the one
// that opens at once (no job).
inline void startAndConfirmBox(const std::function<void()>& start, BoxSeen& seen,
                        const std::function<bool()>& ended = {})
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&seen] { confirmOpenBox(seen); });
    poll.start(5);
    start();
    if (!QTest::qWaitFor([&] { return seen.shown || (ended && ended()); }, 60000))
        qWarning("no message box within a minute");
}

// The same for the job that a click on `button` starts.
inline void clickAndConfirmBox(QWidget* button, BoxSeen& seen)
{
    startAndConfirmBox([button] { QTest::mouseClick(button, Qt::LeftButton); }, seen);
}

inline QStringList groupNames(const QLayout* group)
{
    QStringList names;
    for (int i = 0; i < group->count(); ++i)
        names << (group->itemAt(i)->widget() ? group->itemAt(i)->widget()->objectName() : QStringLiteral("(not a widget)"));
    return names;
}

inline QString shownText(const QWidget* widget)
{
    if (auto label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto input = qobject_cast<const QLineEdit*>(widget))
        return input->text();
    if (auto button = qobject_cast<const QPushButton*>(widget))
        return button->text();
    if (auto box = qobject_cast<const QCheckBox*>(widget))
        return (box->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + box->text();
    if (auto box = qobject_cast<const QComboBox*>(widget)) {
        QStringList entries;
        for (int i = 0; i < box->count(); ++i)
            entries << (i == box->currentIndex() ? QStringLiteral("[%1]").arg(box->itemText(i)) : box->itemText(i));
        return entries.join(QLatin1Char('|'));
    }
    return QStringLiteral("(unknown widget)");
}

inline void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(text) == text.size(), qPrintable(path));
}

// The name of the subtitled composition that a job's standard output gives, or "".
inline QString compositionNamed(const QString& out)
{
    static const QRegularExpression line(QStringLiteral("The subtitled composition is \"([^\"]*)\"\n"));
    return line.match(out).captured(1);
}

inline const QByteArray smallSrt = "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\nlines\n";

// A folder, or a small SRT file, named `name` in `dir`; returns its path.
inline QString makeEntry(const QTemporaryDir& dir, const QString& name, bool folder)
{
    const QString path = dir.filePath(name);
    if (folder)
        QDir(dir.path()).mkdir(name);
    else
        writeText(path, smallSrt);
    return path;
}


class WindowTest : public QObject {
    Q_OBJECT
public:
    // Runs before the application exists. Qt keeps runtime files in
    // /tmp/runtime-<user>, and the file dialog its history (where it opens
    // next) in the user's settings; a temporary folder of the test's own takes
    // both, so that the test neither reads nor changes the machine's.
    static void initMain()
    {
        static QTemporaryDir home;
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
            QDir(home.path()).mkdir(QString::fromLatin1(name));
            qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    }

private slots:
    void init();
    void cleanup();

    void frame();
    void widgets_data();
    void widgets();
    void groups_data();
    void groups();
    void tabWalksTheForm();
    void browse_data();
    void browse();
    void dropPutsLocalPath_data();
    void dropPutsLocalPath();
    void typeFromInputName_data();
    void typeFromInputName();
    void enterConverts_data();
    void enterConverts();
    void failingJobIsShown();
    void warningsAreShown();
    void moreOptionsOpenWhenAsked();
    void makesSmpteSubtitle();
    void waitIsShownAndCancelled();
    void returnStartsJob();
    void cancelStopsAtSafePoint_data();
    void cancelStopsAtSafePoint();
    void completionTellsResult();
    void moreOptionsReachJob_data();
    void moreOptionsReachJob();
    void packageSummaryShown_data();
    void packageSummaryShown();
    void detectedEncodingShown_data();
    void detectedEncodingShown();
    void messagesNameFields_data();
    void messagesNameFields();
    void cancelEndsProgram();
    void closingEndsProgram();

private:
    template <typename T = QWidget>
    T* child(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    void type(const QString& field, const QString& text) const;

    // What one click on Enter led to: the box it showed (confirmed), the exit
    // status asked for, and what went to standard output and error.
    struct EnterRun {
        BoxSeen box;
        int status = 0;
        QString out;
        QString err;
    };
    EnterRun pressEnter() const
    {
        return runJob([this] { QTest::mouseClick(child(QStringLiteral("button2")), Qt::LeftButton); });
    }
    // The same for a job that `start` starts, and that may end without a box when `ended` says so.
    EnterRun runJob(const std::function<void()>& start, const std::function<bool()>& ended = {}) const
    {
        EnterRun run;
        run.err = written(STDERR_FILENO, [&] {
            run.out = written(STDOUT_FILENO, [&] {
                run.status = exitStatusAfter([&] { startAndConfirmBox(start, run.box, ended); });
            });
        });
        return run;
    }
    QLayout* form() const { return child(QStringLiteral("form"))->layout(); }
    QString status() const { return child<QStatusBar>(QStringLiteral("statusBar"))->currentMessage(); }
    JobRunner* runner() const { return child<JobRunner>(QStringLiteral("jobRunner")); }
    // Fills the fields of a job on `input` into the scene's output folder, and on its package when it has one.
    void typeJob(const support::PackageScene& scene, const QString& input) const
    {
        type(QStringLiteral("input1"), input);
        type(QStringLiteral("input10"), scene.out);
        if (QFileInfo(scene.package).isDir())
            type(QStringLiteral("input9"), scene.package);
    }

    std::unique_ptr<MainWindow> window;
};
