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

namespace {

// What the program's event loop returns when nothing asked it to end.
constexpr int stillRunning = -100;

// Runs `action` inside QApplication::exec(), the loop whose result kestrane's
// main() returns as its exit status, and returns that result, or `stillRunning`
// when nothing asked the program to end. QCoreApplication::exit() ends every
// running loop, so a probe loop that still runs once the events `action` posted
// are handled (such as the quit that follows closing the last window) tells
// that the program goes on.
int exitStatusAfter(const std::function<void()>& action)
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
QString written(int fd, const std::function<void()>& action)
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
void confirmOpenBox(BoxSeen& seen)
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
void startAndConfirmBox(const std::function<void()>& start, BoxSeen& seen,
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
void clickAndConfirmBox(QWidget* button, BoxSeen& seen)
{
    startAndConfirmBox([button] { QTest::mouseClick(button, Qt::LeftButton); }, seen);
}

QStringList groupNames(const QLayout* group)
{
    QStringList names;
    for (int i = 0; i < group->count(); ++i)
        names << (group->itemAt(i)->widget() ? group->itemAt(i)->widget()->objectName() : QStringLiteral("(not a widget)"));
    return names;
}

QString shownText(const QWidget* widget)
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

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(text) == text.size(), qPrintable(path));
}

// The name of the subtitled composition that a job's standard output gives, or "".
QString compositionNamed(const QString& out)
{
    static const QRegularExpression line(QStringLiteral("The subtitled composition is \"([^\"]*)\"\n"));
    return line.match(out).captured(1);
}

const QByteArray smallSrt = "1\n00:00:01,000 --> 00:00:02,500\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\nlines\n";

// A folder, or a small SRT file, named `name` in `dir`; returns its path.
QString makeEntry(const QTemporaryDir& dir, const QString& name, bool folder)
{
    const QString path = dir.filePath(name);
    if (folder)
        QDir(dir.path()).mkdir(name);
    else
        writeText(path, smallSrt);
    return path;
}

}  // namespace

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

void WindowTest::init()
{
    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void WindowTest::cleanup()
{
    window.reset();
}

void WindowTest::type(const QString& field, const QString& text) const
{
    QTest::keyClicks(child<QLineEdit>(field), text);
}

// The offscreen screen is 800 by 600: lower than the form, which the window
// fits by scrolling it, so that Enter can be reached.
void WindowTest::frame()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("Kestrane"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(screen.height() < 900, "the screen has room for the whole form");
    QCOMPARE(window->width(), 500);
    QVERIFY2(window->frameGeometry().height() <= screen.height() && window->height() > screen.height() - 100,
             qPrintable(QStringLiteral("%1 high on a screen %2 high").arg(window->height()).arg(screen.height())));
    QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    auto scroll = qobject_cast<QScrollArea*>(window->centralWidget());
    QVERIFY(scroll);
    QCOMPARE(scroll->widget(), child(QStringLiteral("form")));
    QVERIFY(qobject_cast<QVBoxLayout*>(form()));
    QCOMPARE(form()->count(), 13);

    QWidget* enter = child(QStringLiteral("button2"));
    QVERIFY(enter->visibleRegion().isEmpty());
    scroll->ensureWidgetVisible(enter);
    QVERIFY(!enter->visibleRegion().isEmpty());
    QVERIFY(qobject_cast<QPushButton*>(enter)->isDefault());
}

void WindowTest::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const char* kind, const char* text) {
        QTest::newRow(name) << name << kind << text;
    };
    row("box1", "QComboBox", "[INTEROP]|SMPTE");
    row("label1", "QLabel", "Filename: ");
    row("input1", "QLineEdit", "");
    row("inputFileButton", "QPushButton", "Browse");
    row("label10", "QLabel", "Output location: ");
    row("input10", "QLineEdit", "");
    row("inputFileButton4", "QPushButton", "Browse");
    row("label2", "QLabel", "Film name: ");
    row("input2", "QLineEdit", "");
    row("label3", "QLabel", "Language: ");
    row("input3", "QLineEdit", "");
    row("label9", "QLabel", "Select a DCP to add the subtitles to: [Optional]");
    row("input9", "QLineEdit", "");
    row("inputFileButton3", "QPushButton", "Browse");
    row("box2", "QComboBox", "[Subtitles]|Closed Captions");
    row("replaceBox", "QCheckBox", "[ ] Replace an earlier subtitle of this language");
    row("label4", "QLabel", "Font: [Optional for INTEROP / Required for SMPTE]");
    row("input4", "QLineEdit", "");
    row("inputFileButton2", "QPushButton", "Browse");
    row("label5", "QLabel", "Color: [Default: White]");
    row("input5", "QLineEdit", "");
    row("label6", "QLabel", "Size: [Default: 40]");
    row("input6", "QLineEdit", "");
    row("label7", "QLabel", "Position: [Default: 9]");
    row("input7", "QLineEdit", "");
    row("label8", "QLabel", "Separation: [Default: 5.5]");
    row("input8", "QLineEdit", "");
    row("button1", "QPushButton", "Cancel");
    row("button2", "QPushButton", "Enter");
}

void WindowTest::widgets()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    const QList<QWidget*> found = window->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), kind);
    QCOMPARE(shownText(found.first()), text);
    QVERIFY(found.first()->isVisible());
}

void WindowTest::groups_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("1") << 0 << QStringList{"box1"};
    QTest::newRow("2") << 1 << QStringList{"label1", "input1", "inputFileButton"};
    QTest::newRow("3") << 2 << QStringList{"label10", "input10", "inputFileButton4"};
    QTest::newRow("4") << 3 << QStringList{"label2", "input2"};
    QTest::newRow("5") << 4 << QStringList{"label3", "input3"};
    QTest::newRow("6") << 5 << QStringList{"label9", "input9", "packageSummary", "inputFileButton3", "box2",
                                           "replaceBox"};
    QTest::newRow("7") << 6 << QStringList{"label4", "input4", "inputFileButton2"};
    QTest::newRow("8") << 7 << QStringList{"label5", "input5"};
    QTest::newRow("9") << 8 << QStringList{"label6", "input6"};
    QTest::newRow("10") << 9 << QStringList{"label7", "input7"};
    QTest::newRow("11") << 10 << QStringList{"label8", "input8"};
    QTest::newRow("12") << 12 << QStringList{"button1", "button2"};
}

void WindowTest::groups()
{
    QFETCH(int, index);
    QFETCH(QStringList, names);
    auto group = qobject_cast<QVBoxLayout*>(form()->itemAt(index)->layout());
    QVERIFY(group);
    QCOMPARE(groupNames(group), names);
}

void WindowTest::tabWalksTheForm()
{
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const QStringList order{"box1",   "input1",           "inputFileButton", "input10",    "inputFileButton4", "input2",
                            "input3", "input9",           "inputFileButton3", "box2",      "replaceBox",       "input4",
                            "inputFileButton2", "input5", "input6",          "input7",     "input8",           "moreOptions",
                            "button1",
                            "button2"};
    QStringList walked{QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, order);
}

void WindowTest::browse_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QStringList>("filters");
    const QStringList subtitles{"Subtitles (*.srt *.SRT *.xml *.XML *.vtt *.VTT *.ass *.ASS *.ssa *.SSA *.ttml *.TTML "
                                "*.dfxp *.DFXP *.mxf *.MXF)",
                                "All files (*)"};
    const QStringList fonts{"Fonts (*.ttf *.TTF *.otf *.OTF)", "All files (*)"};
    QTest::newRow("input file") << "inputFileButton" << "input1" << false << true << subtitles;
    QTest::newRow("font") << "inputFileButton2" << "input4" << false << true << fonts;
    QTest::newRow("package") << "inputFileButton3" << "input9" << true << true << QStringList();
    QTest::newRow("output") << "inputFileButton4" << "input10" << true << true << QStringList();
    QTest::newRow("version file folder") << "versionFolderButton" << "versionFolder" << true << true << QStringList();
    QTest::newRow("file dialog cancelled") << "inputFileButton" << "input1" << false << false << subtitles;
    QTest::newRow("folder dialog cancelled") << "inputFileButton4" << "input10" << true << false << QStringList();
}

void WindowTest::browse()
{
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(bool, folder);
    QFETCH(bool, chosen);
    QFETCH(QStringList, filters);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = makeEntry(dir, folder ? QStringLiteral("package") : QStringLiteral("film.srt"), folder);
    child<QGroupBox>(QStringLiteral("moreOptions"))->setChecked(true);
    QCoreApplication::processEvents();  // lays the opened group out
    type(field, QStringLiteral("as typed"));

    QStringList offered;
    QString caption;
    QString startFolder;
    bool choosesFolder = false;
    QTimer::singleShot(0, [&] {
        auto dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        caption = dialog->windowTitle();
        startFolder = dialog->directory().absolutePath();
        choosesFolder = dialog->testOption(QFileDialog::ShowDirsOnly);
        offered = dialog->nameFilters();
        if (!chosen) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own override, as the Open button calls it
    });
    qobject_cast<QScrollArea*>(window->centralWidget())->ensureWidgetVisible(child(button));
    QTest::mouseClick(child(button), Qt::LeftButton);

    QCOMPARE(choosesFolder, folder);
    if (!folder) {
        QCOMPARE(caption, QStringLiteral("Open file"));
        QCOMPARE(startFolder, QDir::current().absolutePath());
        QCOMPARE(offered, filters);
    }
    QCOMPARE(child<QLineEdit>(field)->text(), chosen ? path : QStringLiteral("as typed"));
}

void WindowTest::dropPutsLocalPath_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("folder");
    QTest::newRow("file onto input1") << "input1" << false;
    QTest::newRow("file onto input4") << "input4" << false;
    QTest::newRow("folder onto input9") << "input9" << true;
    QTest::newRow("folder onto input10") << "input10" << true;
}

void WindowTest::dropPutsLocalPath()
{
    QFETCH(QString, field);
    QFETCH(bool, folder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = makeEntry(dir, folder ? QStringLiteral("a folder") : QStringLiteral("a film.srt"), folder);
    auto input = child<QLineEdit>(field);
    type(field, QStringLiteral("typed before"));

    // File managers offer the address as a URL list and as plain text.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    mime.setText(QUrl::fromLocalFile(path).toString());
    const QPoint at = input->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input, &drop);
    QVERIFY(drop.isAccepted());

    QCOMPARE(input->text(), path);
}

void WindowTest::typeFromInputName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("modeLine");
    QTest::newRow(".srt") << "film.srt" << "Entering SRT Mode...";
    QTest::newRow(".xml") << "cut.xml" << "Entering FinalCut Mode...";
    QTest::newRow("upper-case .SRT") << "film.SRT" << "";
    QTest::newRow("upper-case .XML") << "cut.XML" << "";
    QTest::newRow("folder named with .srt") << "takes.srt.d/cut.xml" << "Entering SRT Mode...";
    QTest::newRow("neither") << "film.txt" << "";
}

// The inputs do not exist: a recognised type starts the job, whose reader
// then fails; an unrecognised one starts nothing.
void WindowTest::typeFromInputName()
{
    QFETCH(QString, name);
    QFETCH(QString, modeLine);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(name);
    type(QStringLiteral("input1"), input);
    type(QStringLiteral("input10"), dir.path());

    const EnterRun run = pressEnter();
    const BoxSeen& box = run.box;
    const int status = run.status;
    const QString& out = run.out;
    const QString& err = run.err;

    QCOMPARE(status, stillRunning);
    QVERIFY(box.shown);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    if (modeLine.isEmpty()) {
        QVERIFY2(!out.contains(QLatin1String("Mode...")), qPrintable(out));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY2(!err.contains(QLatin1String("error")), qPrintable(err));
        QVERIFY2(box.text.contains(QLatin1Char('"') + input + QLatin1Char('"')), qPrintable(box.text));
        QVERIFY2(box.text.contains(QLatin1String("\".srt\"")) && box.text.contains(QLatin1String("\".xml\"")),
                 qPrintable(box.text));
    } else {
        QVERIFY2(out.contains(modeLine + QLatin1Char('\n')), qPrintable(out));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(err.contains(QStringLiteral("kestrane: error: %1\n").arg(box.text)), qPrintable(err));
    }
    QCOMPARE(child<QLineEdit>(QStringLiteral("input1"))->text(), input);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void WindowTest::enterConverts_data()
{
    QTest::addColumn<bool>("outputTyped");
    QTest::newRow("output folder typed") << true;
    QTest::newRow("output folder empty: current folder") << false;
}

void WindowTest::enterConverts()
{
    QFETCH(bool, outputTyped);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("film.srt"));
    writeText(input, smallSrt);
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString output = outputTyped ? dir.filePath(QStringLiteral("out")) : QString();
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.filePath(QStringLiteral("out"))));

    type(QStringLiteral("input1"), input);
    type(QStringLiteral("input10"), output);
    type(QStringLiteral("input2"), QStringLiteral(" The Film "));
    type(QStringLiteral("input3"), QStringLiteral("en"));
    type(QStringLiteral("input6"), QStringLiteral("42"));
    BoxSeen box;
    int status = stillRunning;
    const QString out = written(STDOUT_FILENO, [&] {
        status = exitStatusAfter([&] {
            clickAndConfirmBox(child(QStringLiteral("button2")), box);
        });
    });
    QDir::setCurrent(previousFolder);

    const QStringList made = QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(made.size(), 1);
    const QString id = made.first();
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("out/%1/subtitle.xml").arg(id))).isFile());
    const QString document =
        QString::fromUtf8(core::readFile(dir.filePath(QStringLiteral("out/%1/subtitle.xml").arg(id))));
    QVERIFY2(document.contains(QLatin1String("<MovieTitle> The Film </MovieTitle>")), qPrintable(document));

    QVERIFY2(out.startsWith(QStringLiteral("INTEROP\nSubtitles\n%1\n The Film \nen\n\n\n42\n\n\n").arg(input)),
             qPrintable(out));
    QVERIFY(box.shown);
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(box.text, QStringLiteral("XML Subtitle has been generated!"));
    QCOMPARE(box.informativeText, QStringLiteral("Click Show Details for more information.\n\nNo warnings."));
    // An empty output field is the current folder, named in full.
    QCOMPARE(box.detailedText,
             QStringLiteral("Subtitle Output: %1/%2\n").arg(QFileInfo(dir.filePath(QStringLiteral("out"))).absoluteFilePath(), id));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(status, 0);
}

void WindowTest::failingJobIsShown()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("broken.srt"));
    writeText(input, "1\n00:00:01,000 -> 00:00:02,000\nHello\n");
    type(QStringLiteral("input1"), input);
    type(QStringLiteral("input10"), dir.path());
    type(QStringLiteral("input3"), QStringLiteral(" fr"));
    QString expected;
    written(STDOUT_FILENO, [&] {
        try {
            handler::Job job;
            job.file = input;
            job.output = dir.path();
            job.language = QStringLiteral(" fr");
            job.s_or_cc = handler::TrackKind::closedCaptions;
            core::Console console;
            handler::main(job, console);
        } catch (const std::runtime_error& e) {
            expected = QString::fromUtf8(e.what());
        }
    });
    QVERIFY2(!expected.isEmpty(), "the job does not fail");
    child<QComboBox>(QStringLiteral("box2"))->setCurrentIndex(1);

    const EnterRun run = pressEnter();
    const BoxSeen& box = run.box;
    const int status = run.status;
    const QString& out = run.out;
    const QString& err = run.err;

    QVERIFY2(out.startsWith(QStringLiteral("INTEROP\nClosed Captions\n%1\n\n fr\n").arg(input)), qPrintable(out));
    QVERIFY2(err.contains(QStringLiteral("kestrane: error: %1\n").arg(expected)), qPrintable(err));
    QVERIFY(box.shown);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Kestrane"));
    QCOMPARE(box.text, expected);
    QCOMPARE(status, stillRunning);
    QVERIFY(window->isVisible());
    QCOMPARE(child<QLineEdit>(QStringLiteral("input3"))->text(), QStringLiteral(" fr"));
}

// A package job without a language whose cues run past the first reel: its
// warnings reach the completion box, not only a terminal the user may not have.
void WindowTest::warningsAreShown()
{
    const support::PackageScene scene(QStringLiteral(KESTRANE_TEST_DATA "/dcp/usual"));
    typeJob(scene, scene.input(QStringLiteral("film.srt"), smallSrt));

    const EnterRun run = pressEnter();
    QVERIFY(run.box.shown);
    QCOMPARE(run.box.icon, QMessageBox::NoIcon);
    const QStringList warnings{
        QStringLiteral("no language given; the track added to the package is labelled \"en\""),
        QStringLiteral("2 of 2 cues end after the package's first reel, which ends at 00:00:02:00 at 24 fps (the last "
                       "ends 2 s after it), so they will not be shown")};
    QVERIFY2(run.box.detailedText.contains(QStringLiteral("\n\nWarnings:\n") + warnings.join(QLatin1Char('\n')) +
                                           QLatin1Char('\n')),
             qPrintable(run.box.detailedText));
    for (const QString& warning : warnings)
        QVERIFY2(run.out.contains(QStringLiteral("Warning: ") + warning + QLatin1Char('\n')), qPrintable(run.out));
    QCOMPARE(run.status, 0);

    // The box tells what standard output does: the package changed, its new composition, the backups.
    const QString title = compositionNamed(run.out);
    QVERIFY2(!title.isEmpty(), qPrintable(run.out));
    QCOMPARE(run.box.informativeText,
             QStringLiteral("Click Show Details for more information.\n\n2 warnings: see the details.\nThe package "
                            "\"%1\" was updated; its new composition is \"%2\".")
                 .arg(scene.package, title));
    const QString subtitleFolder = QDir(scene.out).filePath(support::entries(scene.out).value(0));
    QVERIFY2(run.box.detailedText.startsWith(
                 QStringLiteral("Subtitle Output: %1\nBackups of the packing list and asset map: %1\n").arg(subtitleFolder)),
             qPrintable(run.box.detailedText));
    QVERIFY(QFileInfo(QDir(subtitleFolder).filePath(QStringLiteral("ASSETMAP.bak"))).isFile());
}

// Below the form, closed until opened: its fields are hidden, Tab passes them
// by, and the job's timing reaches the completion box.
void WindowTest::moreOptionsOpenWhenAsked()
{
    auto group = child<QGroupBox>(QStringLiteral("moreOptions"));
    QCOMPARE(form()->itemAt(11)->widget(), group);
    QVERIFY(group->isCheckable() && !group->isChecked());
    QVERIFY(!child(QStringLiteral("sourceRate"))->isVisible() && !child(QStringLiteral("offset"))->isVisible());
    group->setChecked(true);
    QVERIFY(child(QStringLiteral("sourceRate"))->isVisible() && child(QStringLiteral("offset"))->isVisible());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("film.srt"));
    writeText(input, smallSrt);
    type(QStringLiteral("input1"), input);
    type(QStringLiteral("input10"), dir.path());
    type(QStringLiteral("sourceRate"), QStringLiteral("25"));
    type(QStringLiteral("offset"), QStringLiteral("+12f"));
    const EnterRun run = pressEnter();
    QVERIFY(run.box.shown);
    const QString timing = QStringLiteral(
        "Timing: conformed from 25 fps to 24 fps (times x 25/24), then shifted by +00:00:00,500 (12 frames at 24 fps)\n");
    QVERIFY2(run.box.detailedText.contains(timing), qPrintable(run.box.detailedText));
    QVERIFY2(run.out.contains(timing), qPrintable(run.out));
}

void WindowTest::makesSmpteSubtitle()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("film.srt"));
    writeText(input, smallSrt);
    child<QComboBox>(QStringLiteral("box1"))->setCurrentIndex(1);
    type(QStringLiteral("input1"), input);
    type(QStringLiteral("input10"), dir.path());
    type(QStringLiteral("input4"), QStringLiteral(KESTRANE_TEST_DATA "/dcp/inputs/Title.ttf"));

    const EnterRun run = pressEnter();
    QVERIFY(run.box.shown);
    QCOMPARE(run.box.icon, QMessageBox::NoIcon);
    QVERIFY2(run.out.startsWith(QStringLiteral("SMPTE\n")), qPrintable(run.out));
    const QStringList made = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(made.size(), 1);
    QCOMPARE(QDir(dir.filePath(made.first())).entryList(QDir::Files, QDir::Name),
             (QStringList{"subtitle.mxf", "subtitle.xml"}));
    QCOMPARE(run.status, 0);
}

// A job on a package that another job holds waits, and the status line says
// so; Cancel then cancels the job, which writes nothing, and the window stays
// with the form as typed.
void WindowTest::waitIsShownAndCancelled()
{
    const support::PackageScene scene(QStringLiteral(KESTRANE_TEST_DATA "/dcp/usual"));
    const QString& package = scene.package;
    typeJob(scene, scene.input(QStringLiteral("film.srt"), smallSrt));
    core::Console quiet;
    const dcp::Lock otherJob = dcp::lockPackage(package, dcp::LockMode::exclusive, {}, quiet);
    const auto status = [&] { return this->status(); };

    int exitStatus = 0;
    const QString out = written(STDOUT_FILENO, [&] {
        exitStatus = exitStatusAfter([&] {
            QTest::mouseClick(child(QStringLiteral("button2")), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return status().startsWith(QLatin1String("waiting")); }, 60000));
            QCOMPARE(status(), QStringLiteral("waiting for another job on ") + package);
            QTest::mouseClick(child(QStringLiteral("button1")), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return child(QStringLiteral("button2"))->isEnabled(); }, 60000));
        });
    });
    QVERIFY2(out.contains(QStringLiteral("waiting for another job on %1\n").arg(package)), qPrintable(out));
    QCOMPARE(status(), QStringLiteral("Cancelled while waiting for another job on the package \"%1\"; nothing was "
                                      "written")
                           .arg(package));
    QCOMPARE(exitStatus, stillRunning);
    QVERIFY(window->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(child<QLineEdit>(QStringLiteral("input9"))->text(), package);
    QCOMPARE(support::entries(scene.out), QStringList());
}

void WindowTest::returnStartsJob()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("film.srt"));
    writeText(input, smallSrt);
    type(QStringLiteral("input1"), input);
    type(QStringLiteral("input10"), dir.path());
    const EnterRun run = runJob([this] { QTest::keyClick(child(QStringLiteral("input10")), Qt::Key_Return); });
    QVERIFY(run.box.shown);
    QCOMPARE(run.box.text, QStringLiteral("XML Subtitle has been generated!"));
    QCOMPARE(support::entries(dir.path()).size(), 2);
}

// Cancel is clicked (or the window closed) while the job's thread waits at
// one of its lines, so that it comes at that point whatever the machine's
// speed: before the first write, between reels, before the swap, the job
// stops with the output folder and package as they were; after the swap it
// ends, and the box says that the package was updated.
void WindowTest::cancelStopsAtSafePoint_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("standard");
    QTest::addColumn<QString>("cancelAt");
    QTest::addColumn<bool>("closeWindow");
    QTest::addColumn<QString>("stopped");  // the status line, "" when the job ends as it would have
    const QString beforeWriting = QStringLiteral("Cancelled before the subtitle was written; nothing was changed");
    const QString betweenReels = QStringLiteral("Cancelled between the reels' subtitles; nothing was changed");
    const QString beforeSwap = QStringLiteral("Cancelled before the package was swapped; nothing was changed");
    QTest::newRow("no package, at the first line") << "" << "INTEROP" << "Entering SRT Mode..." << false << beforeWriting;
    QTest::newRow("window closed at the first line") << "three-reels" << "INTEROP" << "Entering SRT Mode..." << true
                                                     << beforeWriting;
    QTest::newRow("between reels") << "three-reels" << "INTEROP" << "Writing reel 2 of 3" << false << betweenReels;
    QTest::newRow("after the last reel: the subtitle folder is taken back")
        << "three-reels" << "INTEROP" << "Writing reel 3 of 3" << false
        << "Cancelled before the package was changed; nothing was changed";
    QTest::newRow("before the swap") << "three-reels" << "INTEROP" << "Building the updated package" << false
                                     << beforeSwap;
    QTest::newRow("window closed before the swap")
        << "three-reels" << "INTEROP" << "Building the updated package" << true << beforeSwap;
    QTest::newRow("after the swap") << "three-reels" << "INTEROP" << "The subtitled composition is" << false << "";
    QTest::newRow("SMPTE, no package, at the first line") << "" << "SMPTE" << "Entering SRT Mode..." << false
                                                          << beforeWriting;
}

void WindowTest::cancelStopsAtSafePoint()
{
    QFETCH(QString, package);
    QFETCH(QString, standard);
    QFETCH(QString, cancelAt);
    QFETCH(bool, closeWindow);
    QFETCH(QString, stopped);
    const support::PackageScene scene(package.isEmpty() ? QString() : QStringLiteral(KESTRANE_TEST_DATA "/dcp/") + package);
    typeJob(scene, scene.input(QStringLiteral("film.srt"), smallSrt));
    child<QComboBox>(QStringLiteral("box1"))->setCurrentText(standard);
    type(QStringLiteral("input4"), QStringLiteral(KESTRANE_TEST_DATA "/dcp/inputs/Title.ttf"));
    const support::Snapshot before = support::snapshot(scene.root);

    QString statusWhileCancelling;
    bool visibleWhileCancelling = false;
    std::atomic<bool> cancelled{false};
    const auto cancelAtLine = [&](const QString& line) {
        if (!line.startsWith(cancelAt) || cancelled.exchange(true))
            return;
        QMetaObject::invokeMethod(window.get(), [&] {
            if (closeWindow)
                window->close();
            else
                QTest::mouseClick(child(QStringLiteral("button1")), Qt::LeftButton);
            statusWhileCancelling = status();
            visibleWhileCancelling = window->isVisible();
        }, Qt::BlockingQueuedConnection);
    };
    QObject lines;
    connect(runner(), &JobRunner::progressed, &lines, cancelAtLine, Qt::DirectConnection);
    connect(runner(), &JobRunner::stepped, &lines, [&](const QString& what) { cancelAtLine(what); },
            Qt::DirectConnection);

    const EnterRun run = runJob([this] { QTest::mouseClick(child(QStringLiteral("button2")), Qt::LeftButton); },
                                [&] { return !stopped.isEmpty() && !runner()->running(); });
    QVERIFY2(cancelled, qPrintable(run.out));
    QCOMPARE(statusWhileCancelling, QStringLiteral("Cancelling…"));
    QVERIFY(visibleWhileCancelling);
    if (stopped.isEmpty()) {
        QVERIFY(run.box.shown);
        QVERIFY2(run.box.informativeText.endsWith(
                     QStringLiteral("The package \"%1\" was updated; its new composition is \"%2\".\nCancel came after "
                                    "the package was updated: the job went on to its end.")
                         .arg(scene.package, compositionNamed(run.out))),
                 qPrintable(run.box.informativeText));
        QVERIFY(!support::differences(before, support::snapshot(scene.root)).isEmpty());
        return;
    }
    QVERIFY2(!run.box.shown, qPrintable(run.box.text));
    QCOMPARE(support::differences(before, support::snapshot(scene.root)), QString());
    if (closeWindow) {
        QCOMPARE(run.status, 0);
        QVERIFY(!window->isVisible());
        return;
    }
    QCOMPARE(run.status, stillRunning);
    QCOMPARE(status(), stopped);
    QVERIFY(child(QStringLiteral("button2"))->isEnabled());
    QVERIFY(!child(QStringLiteral("progressBar"))->isVisible());
}

// A version file: the box names the new composition and the version file's folder.
void WindowTest::completionTellsResult()
{
    const support::PackageScene scene(QStringLiteral(KESTRANE_TEST_DATA "/dcp/usual"));
    typeJob(scene, scene.input(QStringLiteral("film.srt"), smallSrt));
    type(QStringLiteral("input3"), QStringLiteral("fr"));
    child<QGroupBox>(QStringLiteral("moreOptions"))->setChecked(true);
    type(QStringLiteral("versionFolder"), scene.path(QStringLiteral("vf")));
    const EnterRun run = pressEnter();
    QVERIFY(run.box.shown);
    QCOMPARE(run.box.informativeText,
             QStringLiteral("Click Show Details for more information.\n\n1 warning: see the details.\nThe version file in \"%1\" adds "
                            "the composition \"%2\" to the package \"%3\", which is unchanged.")
                 .arg(scene.path(QStringLiteral("vf")), compositionNamed(run.out), scene.package));
    QVERIFY2(!run.box.detailedText.contains(QLatin1String("Backups")), qPrintable(run.box.detailedText));
}

// Each field of the open group reaches the job; closed, the group gives none.
void WindowTest::moreOptionsReachJob_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("versionFolder");
    QTest::newRow("open") << true << "25" << "ISO-8859-15" << "vf";
    QTest::newRow("open, encoding detected") << true << "24000/1001" << "" << "";
    QTest::newRow("closed") << false << "25" << "ISO-8859-15" << "vf";
}

void WindowTest::moreOptionsReachJob()
{
    QFETCH(bool, open);
    QFETCH(QString, frameRate);
    QFETCH(QString, encoding);
    QFETCH(QString, versionFolder);
    const support::PackageScene scene;
    type(QStringLiteral("input1"), scene.input(QStringLiteral("film.srt"), smallSrt));
    type(QStringLiteral("input10"), scene.out);
    child<QGroupBox>(QStringLiteral("moreOptions"))->setChecked(true);
    type(QStringLiteral("frameRate"), frameRate);
    auto encodings = child<QComboBox>(QStringLiteral("encoding"));
    const int chosen = encoding.isEmpty() ? 0 : encodings->findData(encoding);
    QVERIFY(chosen >= 0);
    encodings->setCurrentIndex(chosen);
    if (!versionFolder.isEmpty())
        type(QStringLiteral("versionFolder"), scene.path(versionFolder));
    type(QStringLiteral("sourceRate"), QStringLiteral("25"));
    type(QStringLiteral("offset"), QStringLiteral("+1s"));
    child<QGroupBox>(QStringLiteral("moreOptions"))->setChecked(open);

    pressEnter();
    const handler::Job& job = runner()->job();
    QCOMPARE(job.frameRate, open ? frameRate : QString());
    QCOMPARE(job.encoding, open ? encoding : QString());
    QCOMPARE(job.vfDir, open && !versionFolder.isEmpty() ? scene.path(versionFolder) : QString());
    QCOMPARE(job.sourceRate, open ? QStringLiteral("25") : QString());
    QCOMPARE(job.offset, open ? QStringLiteral("+1s") : QString());
    QCOMPARE(job.cpl, QString());
}

// Once a package is named, a line under its field says what it holds, and the
// composition field offers its compositions, the chosen one reaching the job.
void WindowTest::packageSummaryShown_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<bool>("subtitledFirst");
    QTest::addColumn<QString>("line");
    QTest::newRow("one composition") << "usual" << false
                                     << "Interop package: \"usual\", 1 reel, 0:00:02, not encrypted; no subtitles yet";
    QTest::newRow("three reels") << "three-reels" << false
                                 << "Interop package: \"ThreeReels_FTR-1_F_EN-XX_UK-U_51_2K_DI_20240301_KST_IOP_OV\", "
                                    "3 reels, 0:00:04, not encrypted; no subtitles yet";
    QTest::newRow("subtitled by an earlier job") << "usual" << true
                                                 << "Interop package: \"usual\", 1 reel, 0:00:02, not encrypted; "
                                                    "subtitles present: fr";
    QTest::newRow("no package") << "" << false << "";
}

void WindowTest::packageSummaryShown()
{
    QFETCH(QString, package);
    QFETCH(bool, subtitledFirst);
    QFETCH(QString, line);
    const support::PackageScene scene(package.isEmpty() ? QString() : QStringLiteral(KESTRANE_TEST_DATA "/dcp/") + package);
    const QString input = scene.input(QStringLiteral("film.srt"), smallSrt);
    if (subtitledFirst) {
        handler::Job job;
        job.file = input;
        job.output = scene.out;
        job.language = QStringLiteral("fr");
        job.dcpDir = scene.package;
        core::Console console;
        written(STDOUT_FILENO, [&] { handler::main(job, console); });
    }
    QVERIFY(QDir().mkpath(scene.path(QStringLiteral("empty"))));
    type(QStringLiteral("input9"), package.isEmpty() ? scene.path(QStringLiteral("empty")) : scene.package);
    QVERIFY(QMetaObject::invokeMethod(child(QStringLiteral("input9")), "editingFinished"));

    auto shown = child<QLabel>(QStringLiteral("packageSummary"));
    QVERIFY(shown->isVisible());
    if (line.isEmpty())
        QVERIFY2(shown->text().contains(scene.path(QStringLiteral("empty"))), qPrintable(shown->text()));
    else
        QCOMPARE(shown->text(), line);
    auto compositions = child<QComboBox>(QStringLiteral("composition"));
    QCOMPARE(compositions->count(), subtitledFirst ? 3 : 1);
    if (!subtitledFirst)
        return;
    compositions->setCurrentIndex(1);
    child<QGroupBox>(QStringLiteral("moreOptions"))->setChecked(true);
    type(QStringLiteral("input1"), input);
    type(QStringLiteral("input10"), scene.out);
    pressEnter();
    QCOMPARE(runner()->job().cpl, compositions->itemData(1).toString());
    QVERIFY(runner()->job().cpl.startsWith(QLatin1String("urn:uuid:")));

    type(QStringLiteral("input9"), QStringLiteral("/gone"));
    QVERIFY(QMetaObject::invokeMethod(child(QStringLiteral("input9")), "editingFinished"));
    QVERIFY(!shown->isVisible());
    QCOMPARE(compositions->count(), 1);
}

void WindowTest::detectedEncodingShown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("UTF-8") << "film.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nCaf\xC3\xA9\n") << "Detected: UTF-8";
    QTest::newRow("UTF-16") << "film.srt" << QByteArray("\xFF\xFE" "1\0", 4) << "Detected: UTF-16LE";
    QTest::newRow("Windows-1252") << "film.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nCaf\xE9\n")
                                  << "Detected: Windows-1252";
    QTest::newRow("Final Cut Pro XML: none") << "cut.xml" << QByteArray("<xmeml/>") << "Detected";
}

void WindowTest::detectedEncodingShown()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const support::PackageScene scene;
    type(QStringLiteral("input1"), scene.input(name, bytes));
    QVERIFY(QMetaObject::invokeMethod(child(QStringLiteral("input1")), "editingFinished"));
    QCOMPARE(child<QComboBox>(QStringLiteral("encoding"))->itemText(0), shown);
}

void WindowTest::messagesNameFields_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("composition") << "the package \"p\" holds 2 compositions: a, b; choose one by its Id (--cpl ID)"
                                 << "the package \"p\" holds 2 compositions: a, b; choose one in the \"Composition\" "
                                    "field under More options";
    QTest::newRow("standard") << "write an Interop subtitle (--standard interop) or choose an SMPTE package"
                              << "write an Interop subtitle (\"INTEROP\" in the standard list at the top) or choose "
                                 "an SMPTE package";
    QTest::newRow("source rate") << "the source rate \"25\" (--source-rate 25) conforms it"
                                 << "the source rate \"25\" (\"25\" in the \"Source rate\" field under More options) "
                                    "conforms it";
    QTest::newRow("replace") << "to replace it, run the job with --replace (window: \"Replace an earlier subtitle of "
                                "this language\")"
                             << "to replace it, tick \"Replace an earlier subtitle of this language\"";
    QTest::newRow("version file") << "or make a version file of it (kestrane-cli --vf)"
                                  << "or make a version file of it (the \"Version file folder\" field under More "
                                     "options)";
    QTest::newRow("no option") << "the colour \"x\" is not recognised" << "the colour \"x\" is not recognised";
}

void WindowTest::messagesNameFields()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(jobTexts::inWindowTerms(message), shown);
}

void WindowTest::cancelEndsProgram()
{
    type(QStringLiteral("input1"), QStringLiteral("not a file.txt"));
    type(QStringLiteral("input5"), QStringLiteral("no colour"));
    QCOMPARE(exitStatusAfter([&] { QTest::mouseClick(child(QStringLiteral("button1")), Qt::LeftButton); }), 0);
}

void WindowTest::closingEndsProgram()
{
    QCOMPARE(exitStatusAfter([&] { window->close(); }), 0);
}

// The offscreen platform plugin of Qt 5.15 never frees its screen and cursor;
// LeakSanitizer reads this list in the sanitized build and skips them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
