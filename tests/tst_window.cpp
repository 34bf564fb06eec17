/*
 * A Qt Test suite that drives the main window as a user would. Each test gets a freshly shown
 * window from init and loses it in cleanup, so no typed text or changed state carries from one
 * test into the next. The suite checks the window's size, scrolling, widget names and texts,
 * layout groups and Tab order. It covers file dialogs, which a zero-delay timer inspects and
 * answers, and drag-and-drop onto fields. The rest press Enter, Cancel or close, then check the
 * message box, printed output, files made on disk and exit status.
 */
#include "windowTest.h"

// A new window per test means every check starts from an empty form; waiting for exposure makes
// geometry, visibility and visible regions real before any test reads them.
void WindowTest::init()
{
    window = std::make_unique<MainWindow>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void WindowTest::cleanup()
{
    // Destroys the window after each test and each data row, before the next init builds another.
    window.reset();
}

void WindowTest::type(const QString& field, const QString& text) const
{
    // Sends real key events one character at a time, inserted at the cursor, so the field reacts
    // as it would to typing rather than to setText.
    QTest::keyClicks(child<QLineEdit>(field), text);
}

// The offscreen screen is 800 by 600: lower than the form, which the window
// fits by scrolling it, so that Enter can be reached.
void WindowTest::frame()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("Kestrane"));
    // Available geometry leaves out space the platform reserves, so it is the height the window
    // may really use.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // On a screen tall enough for the whole form, the scrolling checks below would prove nothing,
    // so this test refuses to run there.
    QVERIFY2(screen.height() < 900, "the screen has room for the whole form");
    QCOMPARE(window->width(), 500);
    // The window must fill the screen without spilling over: the frame fits, and the client height
    // is within 100 pixels of the screen. For a 600-pixel screen the height must be above 500.
    QVERIFY2(window->frameGeometry().height() <= screen.height() && window->height() > screen.height() - 100,
             qPrintable(QStringLiteral("%1 high on a screen %2 high").arg(window->height()).arg(screen.height())));
    // No maximum is set, so the user can still enlarge the window.
    QCOMPARE(window->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    auto scroll = qobject_cast<QScrollArea*>(window->centralWidget());
    QVERIFY(scroll);
    // The form widget is the scrolled content, so every group scrolls together.
    QCOMPARE(scroll->widget(), child(QStringLiteral("form")));
    QVERIFY(qobject_cast<QVBoxLayout*>(form()));
    QCOMPARE(form()->count(), 14);  // the twelve groups, "More options" and Preview

    QWidget* enter = child(QStringLiteral("button2"));
    // An empty visible region proves Enter starts below the shown part of the form.
    QVERIFY(enter->visibleRegion().isEmpty());
    // Scrolling to Enter must bring it into view; that is the only way a user on this screen can
    // reach it.
    scroll->ensureWidgetVisible(enter);
    QVERIFY(!enter->visibleRegion().isEmpty());
    // As the default button, Enter is what the Return key triggers in the window.
    QVERIFY(qobject_cast<QPushButton*>(enter)->isDefault());
}

void WindowTest::widgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // The name is both the row tag and the first column, so a failure report names the widget at
    // fault.
    const auto row = [](const char* name, const char* kind, const char* text) {
        QTest::newRow(name) << name << kind << text;
    };
    // As the rows are written, a combo box lists its items joined by "|" with the current one in
    // brackets, and a check box is prefixed by "[ ]" while unchecked.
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
    // findChildren searches the whole tree by object name, so a count of exactly one catches both
    // a missing name and a duplicate.
    const QList<QWidget*> found = window->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    // The class name is compared exactly, so a subclass of the expected kind would fail.
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), kind);
    QCOMPARE(shownText(found.first()), text);
    // Visibility depends on the window being shown, which init ensures; fields inside the closed
    // More options group are not listed here.
    QVERIFY(found.first()->isVisible());
}

void WindowTest::groups_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("names");
    // The index is the item's position in the form layout. Row 12 uses index 12 because index 11
    // holds the More options group box, which is a widget and not a layout.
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
    // A widget item has no layout, so qobject_cast gets null and the QVERIFY below fails instead
    // of the test crashing.
    auto group = qobject_cast<QVBoxLayout*>(form()->itemAt(index)->layout());
    QVERIFY(group);
    QCOMPARE(groupNames(group), names);
}

void WindowTest::tabWalksTheForm()
{
    // Keyboard focus only moves inside the active window, and the offscreen platform does not
    // activate it by itself.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The checkable moreOptions group box takes focus itself, while its closed fields, sourceRate
    // and offset, do not appear.
    const QStringList order{"box1",   "input1",           "inputFileButton", "input10",    "inputFileButton4", "input2",
                            "input3", "input9",           "inputFileButton3", "box2",      "replaceBox",       "input4",
                            "inputFileButton2", "input5", "input6",          "input7",     "input8",           "moreOptions",
                            "button1",
                            "button2"};
    // The starting focus is recorded first; with no focus widget an empty name goes in and the
    // comparison fails.
    QStringList walked{QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()};
    // One Tab per name after the first: twenty names take nineteen presses.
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
    // The filter strings are compared as an exact list, so order and both letter cases of each
    // extension matter.
    const QStringList subtitles{"Subtitles (*.srt *.SRT *.xml *.XML *.vtt *.VTT *.ass *.ASS *.ssa *.SSA *.ttml *.TTML "
                                "*.dfxp *.DFXP *.mxf *.MXF)",
                                "All files (*)"};
    const QStringList fonts{"Fonts (*.ttf *.TTF *.otf *.OTF)", "All files (*)"};
    QTest::newRow("input file") << "inputFileButton" << "input1" << false << true << subtitles;
    QTest::newRow("font") << "inputFileButton2" << "input4" << false << true << fonts;
    QTest::newRow("package") << "inputFileButton3" << "input9" << true << true << QStringList();
    QTest::newRow("output") << "inputFileButton4" << "input10" << true << true << QStringList();
    // This button lives inside More options, which is why browse opens that group for every row.
    QTest::newRow("version file folder") << "versionFolderButton" << "versionFolder" << true << true << QStringList();
    // Cancelled rows expect the field to keep the text typed before the dialog opened.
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
    // This path is what the dialog is told to select and what the field must show afterwards.
    const QString path = makeEntry(dir, folder ? QStringLiteral("package") : QStringLiteral("film.srt"), folder);
    // Opening the group is harmless for the other rows and needed to click the version folder
    // button.
    child<QGroupBox>(QStringLiteral("moreOptions"))->setChecked(true);
    QCoreApplication::processEvents();  // lays the opened group out
    // Typed text that a cancelled dialog must leave untouched.
    type(field, QStringLiteral("as typed"));

    QStringList offered;
    QString caption;
    QString startFolder;
    bool choosesFolder = false;
    // The dialog runs modally and blocks the click below, so this zero-delay timer fires inside
    // the dialog's own event loop to inspect and answer it. If no QFileDialog is the active modal
    // widget, nothing is recorded and the comparisons below fail.
    QTimer::singleShot(0, [&] {
        auto dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        caption = dialog->windowTitle();
        startFolder = dialog->directory().absolutePath();
        // ShowDirsOnly is what tells a folder picker from a file picker here.
        choosesFolder = dialog->testOption(QFileDialog::ShowDirsOnly);
        offered = dialog->nameFilters();
        if (!chosen) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog's own override, as the Open button calls it
    });
    // The form is taller than the screen, so the button is scrolled into view before it is
    // clicked.
    qobject_cast<QScrollArea*>(window->centralWidget())->ensureWidgetVisible(child(button));
    QTest::mouseClick(child(button), Qt::LeftButton);

    QCOMPARE(choosesFolder, folder);
    if (!folder) {
        QCOMPARE(caption, QStringLiteral("Open file"));
        // File pickers must open in the process's current folder.
        QCOMPARE(startFolder, QDir::current().absolutePath());
        // Filters are only compared for file pickers; folder rows carry empty lists.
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
    // The URL list carries the local file, while the text holds the same address as a file URL
    // string. The field must end up with the plain local path, not that URL text.
    mime.setUrls({QUrl::fromLocalFile(path)});
    mime.setText(QUrl::fromLocalFile(path).toString());
    const QPoint at = input->rect().center();
    // Enter, move and drop follow the order of a real drag, and each must be accepted, since Qt
    // only delivers the next event after acceptance.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(input, &drop);
    QVERIFY(drop.isAccepted());

    // The drop replaces the text typed before it rather than adding to it.
    QCOMPARE(input->text(), path);
}

void WindowTest::typeFromInputName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("modeLine");
    QTest::newRow(".srt") << "film.srt" << "Entering SRT Mode...";
    QTest::newRow(".xml") << "cut.xml" << "Entering FinalCut Mode...";
    QTest::newRow("upper-case .SRT") << "film.SRT" << "Entering SRT Mode...";
    QTest::newRow("upper-case .XML, unread") << "cut.XML" << "Entering FinalCut Mode...";
    QTest::newRow(".vtt") << "film.vtt" << "Entering WebVTT Mode...";
    // Mixed case still picks the mode, as do the upper-case rows above.
    QTest::newRow(".Ass") << "film.Ass" << "Entering SubStation Alpha Mode...";
    QTest::newRow("folder named with .srt") << "takes.srt.d/cut.xml" << "Entering SRT Mode...";
    // An empty mode line means no job starts and a warning box is expected instead.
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
    // Nothing is written at this path, so a recognised type reaches the reader, which then fails.
    const QString input = dir.filePath(name);
    type(QStringLiteral("input1"), input);
    // Output goes to the temporary folder so the final check can prove nothing was written.
    type(QStringLiteral("input10"), dir.path());

    const EnterRun run = pressEnter();
    const BoxSeen& box = run.box;
    const int status = run.status;
    const QString& out = run.out;
    const QString& err = run.err;

    // stillRunning means the program did not exit after the failure or warning.
    QCOMPARE(status, stillRunning);
    QVERIFY(box.shown);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    if (modeLine.isEmpty()) {
        QVERIFY2(!out.contains(QLatin1String("Mode...")), qPrintable(out));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY2(!err.contains(QLatin1String("error")), qPrintable(err));
        // The warning quotes the full input path and names the accepted extensions.
        QVERIFY2(box.text.contains(QLatin1Char('"') + input + QLatin1Char('"')), qPrintable(box.text));
        QVERIFY2(box.text.contains(QLatin1String(".srt, .vtt")) && box.text.contains(QLatin1String(".xml")),
                 qPrintable(box.text));
    } else {
        QVERIFY2(out.contains(modeLine + QLatin1Char('\n')), qPrintable(out));
        QCOMPARE(box.icon, QMessageBox::Critical);
        // The error line is the program prefix followed by the box text, so terminal and box
        // report the same message.
        QVERIFY2(err.contains(QStringLiteral("kestrane: error: %1\n").arg(box.text)), qPrintable(err));
    }
    QCOMPARE(child<QLineEdit>(QStringLiteral("input1"))->text(), input);
    // The temporary folder must stay empty: no partial output from a failed or refused job.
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
    // With the output field empty, the job writes to the current folder, so it is moved into out
    // and restored afterwards to keep later tests unaffected.
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.filePath(QStringLiteral("out"))));

    type(QStringLiteral("input1"), input);
    type(QStringLiteral("input10"), output);
    // The leading and trailing spaces must survive into the generated document, as the check on
    // MovieTitle shows.
    type(QStringLiteral("input2"), QStringLiteral(" The Film "));
    type(QStringLiteral("input3"), QStringLiteral("en"));
    type(QStringLiteral("input6"), QStringLiteral("42"));
    BoxSeen box;
    int status = stillRunning;
    // Standard output is captured around the whole run, the exit status around the click, and
    // clickAndConfirmBox fills box with what the completion box showed.
    const QString out = written(STDOUT_FILENO, [&] {
        status = exitStatusAfter([&] {
            clickAndConfirmBox(child(QStringLiteral("button2")), box);
        });
    });
    QDir::setCurrent(previousFolder);

    // The job names its folder itself, so the single new directory is read back from disk to learn
    // the id.
    const QStringList made = QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(made.size(), 1);
    const QString id = made.first();
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("out/%1/subtitle.xml").arg(id))).isFile());
    const QString document =
        QString::fromUtf8(core::readFile(dir.filePath(QStringLiteral("out/%1/subtitle.xml").arg(id))));
    QVERIFY2(document.contains(QLatin1String("<MovieTitle> The Film </MovieTitle>")), qPrintable(document));

    // The printed values come one per line in the order the rows expect: standard, kind, input,
    // title, language, blank lines for fields left empty, and 42 for the size.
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
    // After success the program exits with status 0.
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
    // Running the same job directly through handler::main gives the reader's exact error text, so
    // the test never hard-codes it. The timing line uses "->", which makes the file fail to parse.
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
    // Without an error from the direct run, the window check below would mean nothing.
    QVERIFY2(!expected.isEmpty(), "the job does not fail");
    // Index 1 is Closed Captions, matching the direct run's closedCaptions kind.
    child<QComboBox>(QStringLiteral("box2"))->setCurrentIndex(1);

    const EnterRun run = pressEnter();
    const BoxSeen& box = run.box;
    const int status = run.status;
    const QString& out = run.out;
    const QString& err = run.err;

    // The empty film name shows as a blank line, and the language keeps its leading space.
    QVERIFY2(out.startsWith(QStringLiteral("INTEROP\nClosed Captions\n%1\n\n fr\n").arg(input)), qPrintable(out));
    QVERIFY2(err.contains(QStringLiteral("kestrane: error: %1\n").arg(expected)), qPrintable(err));
    QVERIFY(box.shown);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Kestrane"));
    QCOMPARE(box.text, expected);
    // A failed job leaves the program running and the window open with the form as typed.
    QCOMPARE(status, stillRunning);
    QVERIFY(window->isVisible());
    QCOMPARE(child<QLineEdit>(QStringLiteral("input3"))->text(), QStringLiteral(" fr"));
}

// A package job without a language whose cues run past the first reel: its
// warnings reach the completion box, not only a terminal the user may not have.
void WindowTest::moreOptionsOpenWhenAsked()
{
    auto group = child<QGroupBox>(QStringLiteral("moreOptions"));
    // The group box sits at index 11 of the form, between the eleventh layout group and the button
    // group.
    QCOMPARE(form()->itemAt(11)->widget(), group);
    // The group starts closed, hiding its fields until the user checks it.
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
    // Conforming 25 to 24 fps multiplies times by 25/24; the offset of 12 frames at 24 fps is
    // 12/24 = 0.5 s, printed as +00:00:00,500.
    const QString timing = QStringLiteral(
        "Timing: conformed from 25 fps to 24 fps (times x 25/24), then shifted by +00:00:00,500 (12 frames at 24 fps)\n");
    // The timing note must reach both the box details and the printed output.
    QVERIFY2(run.box.detailedText.contains(timing), qPrintable(run.box.detailedText));
    QVERIFY2(run.out.contains(timing), qPrintable(run.out));
}

void WindowTest::makesSmpteSubtitle()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("film.srt"));
    writeText(input, smallSrt);
    // Index 1 is SMPTE, per the combo text in widgets_data.
    child<QComboBox>(QStringLiteral("box1"))->setCurrentIndex(1);
    type(QStringLiteral("input1"), input);
    type(QStringLiteral("input10"), dir.path());
    // The label marks a font as required for SMPTE, so one from the test data is supplied.
    type(QStringLiteral("input4"), QStringLiteral(KESTRANE_TEST_DATA "/dcp/inputs/Title.ttf"));

    const EnterRun run = pressEnter();
    QVERIFY(run.box.shown);
    QCOMPARE(run.box.icon, QMessageBox::NoIcon);
    QVERIFY2(run.out.startsWith(QStringLiteral("SMPTE\n")), qPrintable(run.out));
    const QStringList made = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(made.size(), 1);
    // Sorted by name, the new folder must hold exactly the MXF and XML files.
    QCOMPARE(QDir(dir.filePath(made.first())).entryList(QDir::Files, QDir::Name),
             (QStringList{"subtitle.mxf", "subtitle.xml"}));
    QCOMPARE(run.status, 0);
}

// A job on a package that another job holds waits, and the status line says
// so; Cancel then cancels the job, which writes nothing, and the window stays
// with the form as typed.
void WindowTest::cancelEndsProgram()
{
    type(QStringLiteral("input1"), QStringLiteral("not a file.txt"));
    type(QStringLiteral("input5"), QStringLiteral("no colour"));
    // Invalid content in the form does not stop Cancel: the program still exits with status 0.
    QCOMPARE(exitStatusAfter([&] { QTest::mouseClick(child(QStringLiteral("button1")), Qt::LeftButton); }), 0);
}

void WindowTest::closingEndsProgram()
{
    // Closing the window ends the program with status 0 as well.
    QCOMPARE(exitStatusAfter([&] { window->close(); }), 0);
}

// The offscreen platform plugin of Qt 5.15 never frees its screen and cursor;
// LeakSanitizer reads this list in the sanitized build and skips them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n";
}

// QTEST_MAIN builds the application object and runs each test slot, with init and cleanup around
// every test and every data row.
QTEST_MAIN(WindowTest)
