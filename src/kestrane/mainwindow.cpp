#include "mainwindow.h"

#include "handler/handler.h"
#include "handler/preview.h"
#include "previewWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>

#include <unistd.h>

void clearConsole()
{
    // Clearing into a pipe or a log would only write control codes into it.
    if (!isatty(STDOUT_FILENO))
        return;
    std::fflush(stdout);
#ifdef Q_OS_WIN
    const int ignored = std::system("cls");
#else
    const int ignored = std::system("clear");
#endif
    (void)ignored;
}

namespace {

const QString programName = QStringLiteral("Kestrane");

QString warningsText(const QStringList& warnings)
{
    return QStringLiteral("Warnings:\n") + warnings.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The local path of the first file or folder in a drag, or "" when the drag
// carries none (plain text, web addresses).
QString droppedPath(const QMimeData* mime)
{
    const QList<QUrl> urls = mime->urls();
    return !urls.isEmpty() && urls.first().isLocalFile() ? urls.first().toLocalFile() : QString();
}

QLabel* makeLabel(const QString& name, const QString& text)
{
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

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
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
      moreOptions(new QGroupBox(QStringLiteral("More options"))),
      sourceRateLabel(makeLabel(QStringLiteral("sourceRateLabel"),
                                QStringLiteral("Source rate: [frame rate the subtitle was timed against, or sequence]"))),
      sourceRate(makeInput(QStringLiteral("sourceRate"))),
      offsetLabel(makeLabel(QStringLiteral("offsetLabel"),
                            QStringLiteral("Offset: [such as -00:00:10,000, +1.5s or 240f]"))),
      offset(makeInput(QStringLiteral("offset"))),
      button1(makeButton(QStringLiteral("button1"), QStringLiteral("Cancel"))),
      button2(makeButton(QStringLiteral("button2"), QStringLiteral("Enter"))),
      previewButton(makeButton(QStringLiteral("previewButton"), QStringLiteral("Preview")))
{
    box1->setObjectName(QStringLiteral("box1"));
    box1->addItem(QStringLiteral("INTEROP"));
    box1->addItem(QStringLiteral("SMPTE"));
    box2->setObjectName(QStringLiteral("box2"));
    box2->addItems({QStringLiteral("Subtitles"), QStringLiteral("Closed Captions")});
    replaceBox->setObjectName(QStringLiteral("replaceBox"));

    setWindowTitle(programName);
    setFixedSize(500, 900);
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    buildLayout();
    connectHandlers();
    orderTabs();
    box1->setFocus();
}

QLineEdit* MainWindow::makeInput(const QString& name)
{
    auto input = new QLineEdit;
    input->setObjectName(name);
    input->installEventFilter(this);
    return input;
}

// The group opens and closes with its check box: closed, it is only its title.
void MainWindow::buildMoreOptions()
{
    moreOptions->setObjectName(QStringLiteral("moreOptions"));
    moreOptions->setCheckable(true);
    moreOptions->setChecked(false);
    auto fields = new QWidget;
    fields->setObjectName(QStringLiteral("moreOptionsFields"));
    fields->setLayout(group({sourceRateLabel, sourceRate, offsetLabel, offset}));
    fields->layout()->setContentsMargins(0, 0, 0, 0);
    fields->setVisible(false);
    auto layout = new QVBoxLayout;
    layout->addWidget(fields);
    moreOptions->setLayout(layout);
    connect(moreOptions, &QGroupBox::toggled, fields, &QWidget::setVisible);
}

void MainWindow::buildLayout()
{
    buildMoreOptions();
    auto form = new QVBoxLayout;
    form->addLayout(group({box1}));
    form->addLayout(group({label1, input1, inputFileButton}));
    form->addLayout(group({label10, input10, inputFileButton4}));
    form->addLayout(group({label2, input2}));
    form->addLayout(group({label3, input3}));
    form->addLayout(group({label9, input9, inputFileButton3, box2, replaceBox}));
    form->addLayout(group({label4, input4, inputFileButton2}));
    form->addLayout(group({label5, input5}));
    form->addLayout(group({label6, input6}));
    form->addLayout(group({label7, input7}));
    form->addLayout(group({label8, input8}));
    form->addWidget(moreOptions);
    form->addLayout(group({button1, button2}));
    form->addWidget(previewButton);  // below the form's twelve groups

    auto container = new QWidget;
    container->setLayout(form);
    setCentralWidget(container);
}

void MainWindow::connectHandlers()
{
    connect(inputFileButton, &QPushButton::clicked, this, &MainWindow::onInputFileButtonClicked);
    connect(inputFileButton2, &QPushButton::clicked, this, &MainWindow::onInputFileButton2Clicked);
    connect(inputFileButton3, &QPushButton::clicked, this, &MainWindow::onDcpDirectoryButtonClicked);
    connect(inputFileButton4, &QPushButton::clicked, this, &MainWindow::onOutputButtonClicked);
    connect(button1, &QPushButton::clicked, this, &MainWindow::cancel_was_clicked);
    connect(button2, &QPushButton::clicked, this, &MainWindow::the_enter_was_clicked);
    connect(previewButton, &QPushButton::clicked, this, &MainWindow::previewClicked);
}

// Tab walks the form from top to bottom, as it is shown.
void MainWindow::orderTabs()
{
    QWidget* const order[] = {box1,   input1,     inputFileButton,  input10,  inputFileButton4, input2, input3,
                              input9, inputFileButton3, box2,   replaceBox, input4, inputFileButton2, input5,
                              input6, input7,     input8,           moreOptions, sourceRate, offset, button1, button2,
                              previewButton};
    for (auto next = std::begin(order) + 1; next != std::end(order); ++next)
        setTabOrder(*(next - 1), *next);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    auto field = qobject_cast<QLineEdit*>(watched);
    if (!field || (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return QMainWindow::eventFilter(watched, event);

    // QDragEnterEvent and QDragMoveEvent are drop events too.
    auto drop = static_cast<QDropEvent*>(event);
    const QString path = droppedPath(drop->mimeData());
    if (path.isEmpty())
        return QMainWindow::eventFilter(watched, event);
    drop->acceptProposedAction();
    if (type == QEvent::Drop)
        field->setText(path);
    return true;
}

MainWindow::~MainWindow()
{
    if (worker_) {
        cancel_->store(true);
        worker_->wait();
        delete worker_;
        QApplication::restoreOverrideCursor();
    }
}

void MainWindow::onInputFileButtonClicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open file"), QStringLiteral("."),
                                                      QStringLiteral("*"));
    if (!path.isEmpty())
        input1->setText(path);
}

void MainWindow::onInputFileButton2Clicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open file"), QStringLiteral("."),
                                                      QStringLiteral("*"));
    if (!path.isEmpty())
        input4->setText(path);
}

void MainWindow::onDcpDirectoryButtonClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this);
    if (!folder.isEmpty())
        input9->setText(folder);
}

void MainWindow::onOutputButtonClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this);
    if (!folder.isEmpty())
        input10->setText(folder);
}

void MainWindow::cancel_was_clicked()
{
    if (worker_ && waiting_) {
        cancel_->store(true);
        statusBar()->showMessage(QStringLiteral("Cancelling..."));
        return;
    }
    QCoreApplication::exit(0);
}

void MainWindow::the_enter_was_clicked()
{
    if (worker_)  // one job at a time
        return;
    echoFields();
    const std::optional<handler::InputType> type = handler::typeOf(input1->text());
    if (!type) {
        QMessageBox::warning(this, programName,
                             QStringLiteral("The type of \"%1\" is not recognised: the file name must contain \".srt\" "
                                            "(SRT) or \".xml\" (Final Cut Pro XML), in lower case.")
                                 .arg(input1->text()));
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
    CollectingReporter reporter;
    reporter.onWaiting = [](const QString&) {};
    QApplication::setOverrideCursor(Qt::BusyCursor);
    try {
        handler::Job job = jobFromFields(*type);
        job.lockWait = std::chrono::milliseconds::zero();  // the window's thread must not wait for another job
        handler::Preview preview = handler::preparePreview(job, reporter);
        QApplication::restoreOverrideCursor();
        auto window = new PreviewWindow(std::move(preview), reporter.warnings(), this);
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
    if (moreOptions->isChecked()) {
        job.sourceRate = sourceRate->text();
        job.offset = offset->text();
    }
    job.dcpDir = input9->text();
    job.standard = box1->currentText() == QLatin1String("SMPTE") ? handler::Standard::smpte : handler::Standard::interop;
    job.s_or_cc = box2->currentText() == QLatin1String("Closed Captions") ? handler::TrackKind::closedCaptions
                                                                         : handler::TrackKind::subtitles;
    job.replace = replaceBox->isChecked();
    return job;
}

// The job runs on a thread of its own, so that the window keeps drawing
// itself and answering while a long film is converted.
void MainWindow::startJob(const handler::Job& job)
{
    button2->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    auto reporter = std::make_shared<CollectingReporter>();
    auto outcome = std::make_shared<Outcome>();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    reporter->onWaiting = [this](const QString& line) {
        QMetaObject::invokeMethod(this, [this, line] { showWait(line); }, Qt::QueuedConnection);
    };
    handler::Job cancellable = job;
    cancellable.cancelled = [cancel = cancel_] { return cancel->load(); };
    worker_ = QThread::create([cancellable, reporter, outcome] {
        try {
            outcome->subtitleId = handler::main(cancellable, *reporter);
            outcome->timing = reporter->timing();
        } catch (const core::Cancelled& e) {
            outcome->error = QString::fromUtf8(e.what());
            outcome->cancelled = true;
        } catch (const std::exception& e) {
            outcome->error = QString::fromUtf8(e.what());
        }
    });
    connect(worker_, &QThread::finished, this, [this, reporter, outcome] {
        worker_->deleteLater();
        worker_ = nullptr;
        waiting_ = false;
        QApplication::restoreOverrideCursor();
        button2->setEnabled(true);
        finishJob(*outcome, reporter->warnings());
    });
    worker_->start();
}

void MainWindow::showWait(const QString& line)
{
    waiting_ = worker_ && !line.isEmpty();
    statusBar()->showMessage(line);
}

void MainWindow::finishJob(const Outcome& outcome, const QStringList& warnings)
{
    // The user asked for it: the status line says so, and the form stays for another try.
    if (outcome.cancelled) {
        statusBar()->showMessage(outcome.error.left(1).toUpper() + outcome.error.mid(1));
        return;
    }
    statusBar()->clearMessage();
    if (!outcome.error.isEmpty()) {
        std::fprintf(stderr, "kestrane: error: %s\n", qUtf8Printable(outcome.error));
        QMessageBox box(QMessageBox::Critical, programName, outcome.error, QMessageBox::Ok, this);
        if (!warnings.isEmpty())
            box.setDetailedText(warningsText(warnings));
        box.exec();
        return;
    }
    if (completionConfirmed(outcome, warnings))
        QCoreApplication::exit(0);
}

void MainWindow::echoFields() const
{
    for (const QString& line : {box1->currentText(), box2->currentText(), input1->text(), input2->text(),
                                input3->text(), input4->text(), input5->text(), input6->text(), input7->text(),
                                input8->text()})
        core::say(line);
}

bool MainWindow::completionConfirmed(const Outcome& outcome, const QStringList& warnings)
{
    QMessageBox box(this);
    box.setWindowTitle(programName);
    box.setText(QStringLiteral("XML Subtitle has been generated!"));
    box.setInformativeText(QStringLiteral("Click Show Details for more information."));
    QString details = QStringLiteral("Subtitle Output: ") + input10->text() + QLatin1Char('/') + outcome.subtitleId +
                      QLatin1Char('\n');
    for (const QString& line : outcome.timing)
        details += line + QLatin1Char('\n');
    if (!warnings.isEmpty())
        details += QLatin1Char('\n') + warningsText(warnings);
    box.setDetailedText(details);
    return box.exec() == QMessageBox::Ok;
}
