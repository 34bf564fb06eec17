/*
 * Builds the form, turns its fields into a handler::Job, and then runs it through the JobRunner or
 * shows a preview of it. Line edits accept dropped files and folders through the event filter and
 * start the job on Return. Editing the package folder shows its summary line and offers its
 * compositions to MoreOptions, and editing the input shows an SRT file's detected encoding. While
 * a job runs, the window disables Enter, shows a busy cursor and a progress bar, and updates the
 * status line from the runner's signals until finishJob undoes them. Closing or Cancel during a
 * job only asks for cancellation, and closeAfterJob_ closes the window once the job has finished.
 */
#include "mainwindow.h"

#include "core/decode.h"
#include "core/inputKind.h"
#include "handler/handler.h"
#include "handler/preview.h"
#include "previewWindow.h"
#include "jobTexts.h"
#include "moreOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace {

const QString programName = QStringLiteral("Kestrane");

// Echoes the preview's lines as a terminal shows them, and keeps its warnings
// to show under its frame.
class PreviewReporter : public core::Console {
public:
    void warning(const QString& line) override
    {
        core::Console::warning(line);
        // Kept here so the preview window can show them under its frame.
        warnings << line;
    }
    QStringList warnings;
};

// What the browse dialogs look for, with every file as the second choice.
// Qt matches patterns case by case, so each spelling is listed.
QString filterOf(const QString& what, const QStringList& suffixes)
{
    QStringList patterns;
    // Only all-lower and all-upper spellings are listed: "srt" gives "*.srt *.SRT", and a mixed
    // spelling such as "Srt" is not matched.
    for (const QString& suffix : suffixes)
        patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
    // QFileDialog separates filters with ";;", so "All files" becomes the second choice.
    return QStringLiteral("%1 (%2);;All files (*)").arg(what, patterns.join(QLatin1Char(' ')));
}

const QString subtitleFilter =
    filterOf(QStringLiteral("Subtitles"), {"srt", "xml", "vtt", "ass", "ssa", "ttml", "dfxp", "mxf"});
const QString fontFilter = filterOf(QStringLiteral("Fonts"), {"ttf", "otf"});

// Larger inputs are not read to show their encoding: an SRT file is far smaller.
constexpr qint64 largestEncodingSample = 64 * 1024 * 1024;

// The local path of the first file or folder in a drag, or "" when the drag
// carries none (plain text, web addresses).
QString droppedPath(const QMimeData* mime)
{
    const QList<QUrl> urls = mime->urls();
    // Only the first URL counts, and a URL that is not a local file gives "".
    return !urls.isEmpty() && urls.first().isLocalFile() ? urls.first().toLocalFile() : QString();
}

QLabel* makeLabel(const QString& name, const QString& text)
{
    // Made without a parent; it is reparented once the layout holding it is set on a widget.
    auto label = new QLabel(text);
    label->setObjectName(name);
    return label;
}

QPushButton* makeButton(const QString& name, const QString& text)
{
    auto button = new QPushButton(text);
    button->setObjectName(name);
    return button;
}

QVBoxLayout* group(std::initializer_list<QWidget*> widgets)
{
    auto layout = new QVBoxLayout;
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return layout;
}

}  // namespace

// The widgets are made parentless here and reparented under the window by buildLayout; runner_ has
// the window as parent, so its destructor, which waits for a running job, runs with the window's.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      runner_(new JobRunner(this)),
      box1(new QComboBox),
      label1(makeLabel(QStringLiteral("label1"), QStringLiteral("Filename: "))),
      input1(makeInput(QStringLiteral("input1"))),
      inputFileButton(makeButton(QStringLiteral("inputFileButton"), QStringLiteral("Browse"))),
      label10(makeLabel(QStringLiteral("label10"), QStringLiteral("Output location: "))),
      input10(makeInput(QStringLiteral("input10"))),
      inputFileButton4(makeButton(QStringLiteral("inputFileButton4"), QStringLiteral("Browse"))),
      label2(makeLabel(QStringLiteral("label2"), QStringLiteral("Film name: "))),
      input2(makeInput(QStringLiteral("input2"))),
      label3(makeLabel(QStringLiteral("label3"), QStringLiteral("Language: "))),
      input3(makeInput(QStringLiteral("input3"))),
      label9(makeLabel(QStringLiteral("label9"), QStringLiteral("Select a DCP to add the subtitles to: [Optional]"))),
      input9(makeInput(QStringLiteral("input9"))),
      inputFileButton3(makeButton(QStringLiteral("inputFileButton3"), QStringLiteral("Browse"))),
      box2(new QComboBox),
      replaceBox(new QCheckBox(QStringLiteral("Replace an earlier subtitle of this language"))),
      label4(makeLabel(QStringLiteral("label4"), QStringLiteral("Font: [Optional for INTEROP / Required for SMPTE]"))),
      input4(makeInput(QStringLiteral("input4"))),
      inputFileButton2(makeButton(QStringLiteral("inputFileButton2"), QStringLiteral("Browse"))),
      label5(makeLabel(QStringLiteral("label5"), QStringLiteral("Color: [Default: White]"))),
      input5(makeInput(QStringLiteral("input5"))),
      label6(makeLabel(QStringLiteral("label6"), QStringLiteral("Size: [Default: 40]"))),
      input6(makeInput(QStringLiteral("input6"))),
      label7(makeLabel(QStringLiteral("label7"), QStringLiteral("Position: [Default: 9]"))),
      input7(makeInput(QStringLiteral("input7"))),
      label8(makeLabel(QStringLiteral("label8"), QStringLiteral("Separation: [Default: 5.5]"))),
      input8(makeInput(QStringLiteral("input8"))),
      packageSummary(makeLabel(QStringLiteral("packageSummary"), QString())),
      moreOptions(new MoreOptions),
      button1(makeButton(QStringLiteral("button1"), QStringLiteral("Cancel"))),
      button2(makeButton(QStringLiteral("button2"), QStringLiteral("Enter"))),
      previewButton(makeButton(QStringLiteral("previewButton"), QStringLiteral("Preview"))),
      progressBar(new QProgressBar)
{
    box1->setObjectName(QStringLiteral("box1"));
    box1->addItem(QStringLiteral("INTEROP"));
    box1->addItem(QStringLiteral("SMPTE"));
    box2->setObjectName(QStringLiteral("box2"));
    box2->addItems({QStringLiteral("Subtitles"), QStringLiteral("Closed Captions")});
    replaceBox->setObjectName(QStringLiteral("replaceBox"));

    // Long titles are cut at the window's edge rather than widen the form; the tooltip holds the whole line.
    packageSummary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    packageSummary->setVisible(false);
    // The More options fields get the same drop handling that makeInput gives the form's own
    // fields.
    for (QLineEdit* field : moreOptions->findChildren<QLineEdit*>())
        field->installEventFilter(this);
    button2->setDefault(true);
    runner_->setObjectName(QStringLiteral("jobRunner"));

    setWindowTitle(programName);
    // The window is sized before the layout is built.
    fitToScreen();
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // Hidden until a job starts; as a permanent widget it is not covered by status messages.
    progressBar->setVisible(false);
    statusBar()->addPermanentWidget(progressBar);
    // The order matters: connectHandlers finds the line edits among the window's children and
    // orderTabs needs the widgets in one window, and both hold only after buildLayout has put them
    // under the central widget.
    buildLayout();
    connectHandlers();
    orderTabs();
    box1->setFocus();
}

QLineEdit* MainWindow::makeInput(const QString& name)
{
    auto input = new QLineEdit;
    input->setObjectName(name);
    // Lets eventFilter turn a dropped file or folder into this field's text.
    input->installEventFilter(this);
    return input;
}

// 500 by 900 where the screen has room, else as high as it allows with the
// window manager's title bar and borders, which are not known before the
// window is shown; the form scrolls in what is left.
void MainWindow::fitToScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The title bar's height plus 16 pixels for the borders; with 1040 pixels available and a
    // 24-pixel title bar, room is 1000 and the height is capped at 900, and with 600 available it
    // is 560. Without a screen the height is 900, and it never goes below 200.
    const int frame = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 16;
    const int room = screen ? screen->availableGeometry().height() - frame : 900;
    resize(500, qBound(200, room, 900));
}

void MainWindow::buildLayout()
{
    auto form = new QVBoxLayout;
    form->addLayout(group({box1}));
    form->addLayout(group({label1, input1, inputFileButton}));
    form->addLayout(group({label10, input10, inputFileButton4}));
    form->addLayout(group({label2, input2}));
    form->addLayout(group({label3, input3}));
    form->addLayout(group({label9, input9, packageSummary, inputFileButton3, box2, replaceBox}));
    form->addLayout(group({label4, input4, inputFileButton2}));
    form->addLayout(group({label5, input5}));
    form->addLayout(group({label6, input6}));
    form->addLayout(group({label7, input7}));
    form->addLayout(group({label8, input8}));
    form->addWidget(moreOptions);
    form->addLayout(group({button1, button2}));
    form->addWidget(previewButton);  // below the form's twelve groups

    auto container = new QWidget;
    container->setObjectName(QStringLiteral("form"));
    container->setLayout(form);
    auto scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("formScroll"));
    // The form follows the viewport's width and has no horizontal scroll bar, so it narrows rather
    // than scrolls sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(container);
    setCentralWidget(scroll);
}

void MainWindow::connectHandlers()
{
    connect(inputFileButton, &QPushButton::clicked, this, &MainWindow::onInputFileButtonClicked);
    connect(inputFileButton2, &QPushButton::clicked, this, &MainWindow::onInputFileButton2Clicked);
    connect(inputFileButton3, &QPushButton::clicked, this, &MainWindow::onDcpDirectoryButtonClicked);
    connect(inputFileButton4, &QPushButton::clicked, this, &MainWindow::onOutputButtonClicked);
    connect(button1, &QPushButton::clicked, this, &MainWindow::cancel_was_clicked);
    connect(button2, &QPushButton::clicked, this, &MainWindow::the_enter_was_clicked);
    // Return in a field starts the job, as the default button would in a dialog.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::returnPressed, button2, &QPushButton::click);
    // editingFinished comes on Return or when the field loses focus, not on setText.
    connect(input9, &QLineEdit::editingFinished, this, &MainWindow::showPackage);
    connect(input1, &QLineEdit::editingFinished, this, &MainWindow::showDetectedEncoding);
    // These signals are emitted on the job's thread, so the automatic connection queues them to
    // the window's thread, where widgets may be touched.
    connect(runner_, &JobRunner::stepped, this, &MainWindow::showStep);
    connect(runner_, &JobRunner::waiting, this, &MainWindow::showWait);
    connect(runner_, &JobRunner::finished, this, &MainWindow::finishJob);
    connect(previewButton, &QPushButton::clicked, this, &MainWindow::previewClicked);
}

// Tab walks the form from top to bottom, as it is shown.
void MainWindow::orderTabs()
{
    // moreOptions is followed by its own inner widgets, then the buttons.
    QList<QWidget*> order = {box1,   input1, inputFileButton,  input10, inputFileButton4, input2, input3,
                             input9, inputFileButton3, box2, replaceBox, input4, inputFileButton2, input5,
                             input6, input7, input8, moreOptions};
    order << moreOptions->tabOrder();
    order << QList<QWidget*>{button1, button2, previewButton};
    // Chains each widget to the one after it.
    for (auto next = order.begin() + 1; next != order.end(); ++next)
        setTabOrder(*(next - 1), *next);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    auto field = qobject_cast<QLineEdit*>(watched);
    // Only line edits and the three drag events are handled here; everything else goes to the base
    // class.
    if (!field || (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return QMainWindow::eventFilter(watched, event);

    // QDragEnterEvent and QDragMoveEvent are drop events too.
    auto drop = static_cast<QDropEvent*>(event);
    const QString path = droppedPath(drop->mimeData());
    // A drag with no local path is left to the base class and to the field's own handling.
    if (path.isEmpty())
        return QMainWindow::eventFilter(watched, event);
    // Accepted on enter and move so the cursor shows that a drop is allowed; the text is set only
    // on the drop itself. Returning true keeps the field from also inserting the dragged data as
    // text.
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        field->setText(path);
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // With no job running, the window closes as usual.
    if (!runner_->running()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The close is refused for now; finishJob calls close again once the job has ended and runner_
    // no longer reports it as running.
    closeAfterJob_ = true;
    askToCancel();
    event->ignore();
}

void MainWindow::onInputFileButtonClicked()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open file"), QStringLiteral("."), subtitleFilter);
    // An empty path means the dialog was cancelled, and the field is left as it was.
    if (path.isEmpty())
        return;
    input1->setText(path);
    // Called directly because setText does not emit editingFinished.
    showDetectedEncoding();
}

void MainWindow::onInputFileButton2Clicked()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open file"), QStringLiteral("."), fontFilter);
    if (!path.isEmpty())
        input4->setText(path);
}

void MainWindow::onDcpDirectoryButtonClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this);
    if (folder.isEmpty())
        return;
    input9->setText(folder);
    // Called directly because setText does not emit editingFinished.
    showPackage();
}

void MainWindow::onOutputButtonClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this);
    if (!folder.isEmpty())
        input10->setText(folder);
}

void MainWindow::cancel_was_clicked()
{
    if (runner_->running()) {
        askToCancel();
        return;
    }
    // Without a running job, Cancel quits the program.
    QCoreApplication::exit(0);
}

// The job stops at its next safe point; the window answers at once.
void MainWindow::askToCancel()
{
    // Only sets the runner's flag; the status line keeps "Cancelling…" because showStep and
    // showWait stop overwriting it.
    runner_->cancel();
    statusBar()->showMessage(QStringLiteral("Cancelling…"));
}

void MainWindow::the_enter_was_clicked()
{
    if (runner_->running())  // one job at a time
        return;
    // Prints the fields before the input's type is checked, so they are printed even when the
    // input is refused.
    echoFields();
    const std::optional<handler::InputType> type = handler::typeOf(input1->text());
    if (!type) {
        QString message = core::unrecognisedInput(input1->text()) + QLatin1Char('.');
        // Capitalises the first character; the appended full stop means the message is never
        // empty.
        message[0] = message[0].toUpper();
        QMessageBox::warning(this, programName, message);
        return;
    }
    startJob(jobFromFields(*type));
}

// The preview reads the input as the job would, and draws on this thread,
// where text can be drawn; it writes nothing.
void MainWindow::previewClicked()
{
    const std::optional<handler::InputType> type = handler::typeOf(input1->text());
    if (!type) {
        QMessageBox::warning(this, programName,
                             QStringLiteral("The type of \"%1\" is not recognised: the file name must contain \".srt\" "
                                            "(SRT) or \".xml\" (Final Cut Pro XML), in lower case.")
                                 .arg(input1->text()));
        return;
    }
    PreviewReporter reporter;
    // The preview runs to its end on this thread, so the cursor is restored on both the success
    // and the failure path.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    try {
        handler::Job job = jobFromFields(*type);
        job.lockWait = std::chrono::milliseconds::zero();  // the window's thread must not wait for another job
        handler::Preview preview = handler::preparePreview(job, reporter);
        QApplication::restoreOverrideCursor();
        // The preview window takes over the preview and deletes itself when closed.
        auto window = new PreviewWindow(std::move(preview), reporter.warnings, this);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        QMessageBox::warning(this, programName, QString::fromUtf8(e.what()));
    }
}

handler::Job MainWindow::jobFromFields(handler::InputType type) const
{
    handler::Job job;
    job.file = input1->text();
    job.type = type;
    job.output = input10->text();
    job.title = input2->text();
    job.language = input3->text();
    job.font = input4->text();
    job.color = input5->text();
    job.size = input6->text();
    job.position = input7->text();
    job.separation = input8->text();
    job.dcpDir = input9->text();
    // Any text other than "SMPTE" gives INTEROP.
    job.standard = box1->currentText() == QLatin1String("SMPTE") ? handler::Standard::smpte : handler::Standard::interop;
    job.s_or_cc = box2->currentText() == QLatin1String("Closed Captions") ? handler::TrackKind::closedCaptions
                                                                         : handler::TrackKind::subtitles;
    job.replace = replaceBox->isChecked();
    // The More options fields are filled in last, after the form's own fields.
    moreOptions->fill(job);
    return job;
}

void MainWindow::startJob(const handler::Job& job)
{
    button2->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // A range of 0 to 0 shows a busy indicator until the first step arrives.
    progressBar->setRange(0, 0);
    progressBar->setVisible(true);
    statusBar()->clearMessage();
    runner_->start(job);
}

void MainWindow::showStep(const QString& what, int done, int total)
{
    // A total of 0 goes back to the busy indicator; with 3 done of 10 the bar shows 30%.
    progressBar->setRange(0, total);
    progressBar->setValue(done);
    // Once Cancel has been asked, the status line keeps saying "Cancelling…".
    if (!runner_->cancelAsked())
        statusBar()->showMessage(what);
}

void MainWindow::showWait(const QString& line)
{
    if (!runner_->cancelAsked())
        statusBar()->showMessage(line);
}

void MainWindow::showPackage()
{
    const QString folder = input9->text();
    // An empty path or one that is not a folder hides the line and withdraws the composition
    // choices.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        packageSummary->clear();
        // Long titles are cut at the window's edge rather than widen the form; the tooltip holds the whole line.
    packageSummary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    packageSummary->setVisible(false);
        moreOptions->offerCompositions(nullptr);
        return;
    }
    // The reading is reported to this local console, not to the runner's signals.
    core::Console quiet;
    QString line;
    try {
        // Read at once, or not at all while another job changes the package.
        const dcp::Summary summary = handler::packageSummary(folder, std::chrono::milliseconds::zero(), quiet);
        line = jobTexts::packageLine(summary);
        moreOptions->offerCompositions(&summary);
    } catch (const std::exception& e) {
        // A package that cannot be read shows its error on the same line, in the window's terms.
        line = jobTexts::inWindowTerms(QString::fromUtf8(e.what()));
        moreOptions->offerCompositions(nullptr);
    }
    packageSummary->setText(line);
    // The tooltip holds the whole line when the label cuts it at the window's edge.
    packageSummary->setToolTip(line);
    packageSummary->setVisible(true);
}

void MainWindow::showDetectedEncoding()
{
    const QString file = input1->text();
    const QFileInfo info(file);
    // Only an existing SRT file of at most 64 MiB is read; any other input clears the shown
    // encoding.
    if (handler::typeOf(file) != handler::InputType::srt || !info.isFile() || info.size() > largestEncodingSample) {
        moreOptions->showDetectedEncoding(QString());
        return;
    }
    QFile input(file);
    // A file that cannot be opened clears the shown encoding.
    moreOptions->showDetectedEncoding(input.open(QIODevice::ReadOnly) ? core::detectedEncoding(input.readAll())
                                                                      : QString());
}

void MainWindow::finishJob(const JobOutcome& outcome)
{
    // Undoes what startJob set, whatever way the job ended.
    QApplication::restoreOverrideCursor();
    button2->setEnabled(true);
    progressBar->setVisible(false);
    // The user asked for it: the status line says so, and the form stays for another try.
    if (outcome.cancelled) {
        // Shows the cancellation's message with its first letter capitalised.
        statusBar()->showMessage(outcome.error.left(1).toUpper() + outcome.error.mid(1));
        // closeEvent now finds no running job, because the runner cleared its thread before
        // emitting finished, so the window closes.
        if (closeAfterJob_)
            close();
        return;
    }
    statusBar()->clearMessage();
    if (!outcome.error.isEmpty()) {
        const QString error = jobTexts::inWindowTerms(outcome.error);
        // The error is also written to standard error, in the window's terms.
        std::fprintf(stderr, "kestrane: error: %s\n", qUtf8Printable(error));
        QMessageBox box(QMessageBox::Critical, programName, error, QMessageBox::Ok, this);
        if (!outcome.warnings.isEmpty())
            box.setDetailedText(jobTexts::warningsText(outcome.warnings));
        box.exec();
        if (closeAfterJob_)
            close();
        return;
    }
    // The job succeeded although Cancel was asked, which the status line tells.
    if (outcome.cancelAsked)
        statusBar()->showMessage(QStringLiteral("Cancel came too late: the job had ended as it would have"));
    // The program quits when the completion box is confirmed with Ok or when a close was asked
    // during the job; otherwise the form stays for another job.
    if (completionConfirmed(outcome) || closeAfterJob_)
        QCoreApplication::exit(0);
}

void MainWindow::echoFields() const
{
    // Printed in this fixed order: both lists, then the input fields.
    for (const QString& line : {box1->currentText(), box2->currentText(), input1->text(), input2->text(),
                                input3->text(), input4->text(), input5->text(), input6->text(), input7->text(),
                                input8->text()})
        core::say(line);
}

bool MainWindow::completionConfirmed(const JobOutcome& outcome)
{
    QMessageBox box(this);
    box.setWindowTitle(programName);
    box.setText(QStringLiteral("XML Subtitle has been generated!"));
    box.setInformativeText(jobTexts::informativeText(runner_->job(), outcome));
    box.setDetailedText(jobTexts::detailedText(runner_->job(), outcome));
    // Only Ok counts as confirming; any other way of closing the box keeps the window open.
    return box.exec() == QMessageBox::Ok;
}
