/*
 * Tests of the main window's jobs: each slot fills the form with `type` or `typeJob` on a
 * `support::PackageScene` of temporary folders, starts a job with `pressEnter` or `runJob`, then
 * checks the confirmed message box, the status bar, the captured standard output and the exit
 * status that `exitStatusAfter` reports. Those helpers run the job inside `QApplication::exec()`,
 * poll for the box every 5 ms and capture stdout and stderr around the whole run. Data-driven
 * slots read their rows with QFETCH, and later checks read the job the form built back through
 * `runner()->job()`.
 */
#include "windowTest.h"

void WindowTest::warningsAreShown()
{
    const support::PackageScene scene(QStringLiteral(KESTRANE_TEST_DATA "/dcp/usual"));
    // The "usual" package folder exists, so `typeJob` fills the package field as well as the input
    // and output fields.
    typeJob(scene, scene.input(QStringLiteral("film.srt"), smallSrt));

    const EnterRun run = pressEnter();
    QVERIFY(run.box.shown);
    QCOMPARE(run.box.icon, QMessageBox::NoIcon);
    // No language is typed, hence the first warning. For the second, `smallSrt`'s cues end at 2.5
    // s and 4 s, and the reel ends at 2 s (48 frames at 24 fps), so both cues end after it and the
    // last ends 2 s later.
    const QStringList warnings{
        QStringLiteral("no language given; the track added to the package is labelled \"en\""),
        QStringLiteral("2 of 2 cues end after the package's first reel, which ends at 00:00:02:00 at 24 fps (the last "
                       "ends 2 s after it), so they will not be shown")};
    // The warnings form their own section of the details, after a blank line, one per line with a
    // final newline.
    QVERIFY2(run.box.detailedText.contains(QStringLiteral("\n\nWarnings:\n") + warnings.join(QLatin1Char('\n')) +
                                           QLatin1Char('\n')),
             qPrintable(run.box.detailedText));
    // The same warnings reach standard output, each prefixed "Warning: " on a line of its own.
    for (const QString& warning : warnings)
        QVERIFY2(run.out.contains(QStringLiteral("Warning: ") + warning + QLatin1Char('\n')), qPrintable(run.out));
    // The loop was asked to end with 0, so the program did not go on (`stillRunning`) after the
    // box was confirmed.
    QCOMPARE(run.status, 0);

    // The box tells what standard output does: the package changed, its new composition, the backups.
    const QString title = compositionNamed(run.out);
    QVERIFY2(!title.isEmpty(), qPrintable(run.out));
    QCOMPARE(run.box.informativeText,
             QStringLiteral("Click Show Details for more information.\n\n2 warnings: see the details.\nThe package "
                            "\"%1\" was updated; its new composition is \"%2\".")
                 .arg(scene.package, title));
    // The output folder is expected to hold one entry, the subtitle folder; `value(0)` gives ""
    // when it is empty, and the path is then the output folder itself.
    const QString subtitleFolder = QDir(scene.out).filePath(support::entries(scene.out).value(0));
    QVERIFY2(run.box.detailedText.startsWith(
                 QStringLiteral("Subtitle Output: %1\nBackups of the packing list and asset map: %1\n").arg(subtitleFolder)),
             qPrintable(run.box.detailedText));
    // The backups named in the details lie in the subtitle folder, so the asset map's backup is
    // looked for there.
    QVERIFY(QFileInfo(QDir(subtitleFolder).filePath(QStringLiteral("ASSETMAP.bak"))).isFile());
}

// Below the form, closed until opened: its fields are hidden, Tab passes them
// by, and the job's timing reaches the completion box.
void WindowTest::waitIsShownAndCancelled()
{
    const support::PackageScene scene(QStringLiteral(KESTRANE_TEST_DATA "/dcp/usual"));
    const QString& package = scene.package;
    typeJob(scene, scene.input(QStringLiteral("film.srt"), smallSrt));
    core::Console quiet;
    // Holding an exclusive lock on the package for the whole test makes the job wait for it; the
    // lock is released only when `otherJob` goes out of scope.
    const dcp::Lock otherJob = dcp::lockPackage(package, dcp::LockMode::exclusive, {}, quiet);
    const auto status = [&] { return this->status(); };

    int exitStatus = 0;
    // The clicks run inside the application's loop, so that the exit status tells whether
    // cancelling ended the program.
    const QString out = written(STDOUT_FILENO, [&] {
        exitStatus = exitStatusAfter([&] {
            QTest::mouseClick(child(QStringLiteral("button2")), Qt::LeftButton);
            // The job waits on its own thread, so the status bar is polled, for up to a minute,
            // until the wait is reported.
            QVERIFY(QTest::qWaitFor([&] { return status().startsWith(QLatin1String("waiting")); }, 60000));
            QCOMPARE(status(), QStringLiteral("waiting for another job on ") + package);
            // `button1` is Cancel; clicking it while waiting must stop the job before it writes
            // anything.
            QTest::mouseClick(child(QStringLiteral("button1")), Qt::LeftButton);
            // Enter (`button2`) becomes enabled again only once the job has ended.
            QVERIFY(QTest::qWaitFor([&] { return child(QStringLiteral("button2"))->isEnabled(); }, 60000));
        });
    });
    QVERIFY2(out.contains(QStringLiteral("waiting for another job on %1\n").arg(package)), qPrintable(out));
    QCOMPARE(status(), QStringLiteral("Cancelled while waiting for another job on the package \"%1\"; nothing was "
                                      "written")
                           .arg(package));
    // Cancelling a wait leaves the program running, with the window open, no modal box, the
    // package field kept and the output folder empty.
    QCOMPARE(exitStatus, stillRunning);
    QVERIFY(window->isVisible());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(child<QLineEdit>(QStringLiteral("input9"))->text(), package);
    QCOMPARE(support::entries(scene.out), QStringList());
}

void WindowTest::returnStartsJob()
{
    // With no package, the temporary folder serves both as the input file's folder and as the
    // output folder.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("film.srt"));
    writeText(input, smallSrt);
    type(QStringLiteral("input1"), input);
    type(QStringLiteral("input10"), dir.path());
    // Return pressed in the output field must start the job just as Enter does.
    const EnterRun run = runJob([this] { QTest::keyClick(child(QStringLiteral("input10")), Qt::Key_Return); });
    QVERIFY(run.box.shown);
    QCOMPARE(run.box.text, QStringLiteral("XML Subtitle has been generated!"));
    // `film.srt` plus the one entry the job wrote.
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
    // An empty package column gives a scene without a package, so only the subtitle is written.
    QTest::newRow("no package, at the first line") << "" << "INTEROP" << "Entering SRT Mode..." << false << beforeWriting;
    QTest::newRow("window closed at the first line") << "three-reels" << "INTEROP" << "Entering SRT Mode..." << true
                                                     << beforeWriting;
    QTest::newRow("between reels") << "three-reels" << "INTEROP" << "Writing reel 2 of 3" << false << betweenReels;
    // Cancel after the last reel, but before the package is touched, must remove the written
    // subtitle folder again.
    QTest::newRow("after the last reel: the subtitle folder is taken back")
        << "three-reels" << "INTEROP" << "Writing reel 3 of 3" << false
        << "Cancelled before the package was changed; nothing was changed";
    QTest::newRow("before the swap") << "three-reels" << "INTEROP" << "Building the updated package" << false
                                     << beforeSwap;
    QTest::newRow("window closed before the swap")
        << "three-reels" << "INTEROP" << "Building the updated package" << true << beforeSwap;
    // An empty expected status marks the one row where Cancel comes too late and the job runs to
    // its end.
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
    // An empty package column makes the scene without a package folder.
    const support::PackageScene scene(package.isEmpty() ? QString() : QStringLiteral(KESTRANE_TEST_DATA "/dcp/") + package);
    typeJob(scene, scene.input(QStringLiteral("film.srt"), smallSrt));
    child<QComboBox>(QStringLiteral("box1"))->setCurrentText(standard);
    type(QStringLiteral("input4"), QStringLiteral(KESTRANE_TEST_DATA "/dcp/inputs/Title.ttf"));
    // The whole scene (package and output) is snapshotted so that a stopped job can be shown to
    // have changed nothing.
    const support::Snapshot before = support::snapshot(scene.root);

    QString statusWhileCancelling;
    bool visibleWhileCancelling = false;
    // `cancelAtLine` runs on the job's thread, so the flag is atomic; `exchange` lets only the
    // first matching line cancel.
    std::atomic<bool> cancelled{false};
    const auto cancelAtLine = [&](const QString& line) {
        if (!line.startsWith(cancelAt) || cancelled.exchange(true))
            return;
        // `BlockingQueuedConnection` holds the job's thread at that line until the GUI thread has
        // clicked Cancel or closed the window, so the cancel lands at the same point on any
        // machine. The status and visibility are read at that moment, while the cancel is still
        // pending.
        QMetaObject::invokeMethod(window.get(), [&] {
            if (closeWindow)
                window->close();
            else
                QTest::mouseClick(child(QStringLiteral("button1")), Qt::LeftButton);
            statusWhileCancelling = status();
            visibleWhileCancelling = window->isVisible();
        }, Qt::BlockingQueuedConnection);
    };
    // `lines` is the connections' context: both connections end with it when the test function
    // returns.
    QObject lines;
    // Both the job's progress lines and its step names can trigger the cancel, since `cancelAt`
    // may be either kind.
    connect(runner(), &JobRunner::progressed, &lines, cancelAtLine, Qt::DirectConnection);
    connect(runner(), &JobRunner::stepped, &lines, [&](const QString& what) { cancelAtLine(what); },
            Qt::DirectConnection);

    // When the job is expected to stop, no box opens, so the wait ends once the runner is no
    // longer running.
    const EnterRun run = runJob([this] { QTest::mouseClick(child(QStringLiteral("button2")), Qt::LeftButton); },
                                [&] { return !stopped.isEmpty() && !runner()->running(); });
    // Without this check, a row whose line was never emitted would pass without Cancel ever being
    // clicked.
    QVERIFY2(cancelled, qPrintable(run.out));
    QCOMPARE(statusWhileCancelling, QStringLiteral("Cancelling…"));
    // Even when the window is closed, it stays visible while the job is being cancelled.
    QVERIFY(visibleWhileCancelling);
    if (stopped.isEmpty()) {
        QVERIFY(run.box.shown);
        QVERIFY2(run.box.informativeText.endsWith(
                     QStringLiteral("The package \"%1\" was updated; its new composition is \"%2\".\nCancel came after "
                                    "the package was updated: the job went on to its end.")
                         .arg(scene.package, compositionNamed(run.out))),
                 qPrintable(run.box.informativeText));
        // After the swap, the package has changed, and the box says that Cancel came too late.
        QVERIFY(!support::differences(before, support::snapshot(scene.root)).isEmpty());
        return;
    }
    QVERIFY2(!run.box.shown, qPrintable(run.box.text));
    QCOMPARE(support::differences(before, support::snapshot(scene.root)), QString());
    if (closeWindow) {
        // Closing the window ends the program with status 0 once the job has stopped at its safe
        // point, and the window is then hidden.
        QCOMPARE(run.status, 0);
        QVERIFY(!window->isVisible());
        return;
    }
    // A Cancel click leaves the program running and the form ready for another job: Enter is
    // enabled and the progress bar is hidden.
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
    // With a language given, only the reel warning remains, hence "1 warning".
    type(QStringLiteral("input3"), QStringLiteral("fr"));
    // The version folder field is inside More options, which must be open for it to count.
    child<QGroupBox>(QStringLiteral("moreOptions"))->setChecked(true);
    type(QStringLiteral("versionFolder"), scene.path(QStringLiteral("vf")));
    const EnterRun run = pressEnter();
    QVERIFY(run.box.shown);
    QCOMPARE(run.box.informativeText,
             QStringLiteral("Click Show Details for more information.\n\n1 warning: see the details.\nThe version file in \"%1\" adds "
                            "the composition \"%2\" to the package \"%3\", which is unchanged.")
                 .arg(scene.path(QStringLiteral("vf")), compositionNamed(run.out), scene.package));
    // A version file leaves the package unchanged, so no backups are made or reported.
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
    // An empty encoding selects entry 0, the detected one, and an empty version folder leaves that
    // field untyped.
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
    // The group is opened so its fields can be filled, then set to `open` at the end; the closed
    // row thus checks that filled fields are dropped from the job when the group is closed.
    child<QGroupBox>(QStringLiteral("moreOptions"))->setChecked(true);
    type(QStringLiteral("frameRate"), frameRate);
    auto encodings = child<QComboBox>(QStringLiteral("encoding"));
    // Encodings are found by their item data; `findData` returns -1 for an unknown name, which the
    // next check rejects.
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
    // A closed group passes "" for every field, whatever was typed in it.
    QCOMPARE(job.frameRate, open ? frameRate : QString());
    QCOMPARE(job.encoding, open ? encoding : QString());
    QCOMPARE(job.vfDir, open && !versionFolder.isEmpty() ? scene.path(versionFolder) : QString());
    QCOMPARE(job.sourceRate, open ? QStringLiteral("25") : QString());
    QCOMPARE(job.offset, open ? QStringLiteral("+1s") : QString());
    // No composition was chosen and the scene has no package, so `cpl` stays empty.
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
    // With no package, the summary is expected to name the empty folder instead of a fixed line.
    QTest::newRow("no package") << "" << false << "";
}

void WindowTest::packageSummaryShown()
{
    QFETCH(QString, package);
    QFETCH(bool, subtitledFirst);
    QFETCH(QString, line);
    const support::PackageScene scene(package.isEmpty() ? QString() : QStringLiteral(KESTRANE_TEST_DATA "/dcp/") + package);
    const QString input = scene.input(QStringLiteral("film.srt"), smallSrt);
    // An earlier French subtitle is made by calling the handler directly, with its standard output
    // captured to keep the test's output quiet.
    if (subtitledFirst) {
        handler::Job job;
        job.file = input;
        job.output = scene.out;
        job.language = QStringLiteral("fr");
        job.dcpDir = scene.package;
        core::Console console;
        written(STDOUT_FILENO, [&] { handler::main(job, console); });
    }
    // The empty folder is named in the package field of the no-package row.
    QVERIFY(QDir().mkpath(scene.path(QStringLiteral("empty"))));
    type(QStringLiteral("input9"), package.isEmpty() ? scene.path(QStringLiteral("empty")) : scene.package);
    // Emitting `editingFinished` makes the window read the package, as when the user leaves the
    // field.
    QVERIFY(QMetaObject::invokeMethod(child(QStringLiteral("input9")), "editingFinished"));

    auto shown = child<QLabel>(QStringLiteral("packageSummary"));
    QVERIFY(shown->isVisible());
    if (line.isEmpty())
        QVERIFY2(shown->text().contains(scene.path(QStringLiteral("empty"))), qPrintable(shown->text()));
    else
        QCOMPARE(shown->text(), line);
    auto compositions = child<QComboBox>(QStringLiteral("composition"));
    // Three entries once the package has been subtitled, one otherwise, including when there is no
    // package.
    QCOMPARE(compositions->count(), subtitledFirst ? 3 : 1);
    if (!subtitledFirst)
        return;
    // An entry's item data is the composition's Id, and that Id, not the shown text, reaches the
    // job.
    compositions->setCurrentIndex(1);
    child<QGroupBox>(QStringLiteral("moreOptions"))->setChecked(true);
    type(QStringLiteral("input1"), input);
    type(QStringLiteral("input10"), scene.out);
    pressEnter();
    QCOMPARE(runner()->job().cpl, compositions->itemData(1).toString());
    QVERIFY(runner()->job().cpl.startsWith(QLatin1String("urn:uuid:")));

    // A path that does not exist hides the summary and leaves the composition list with one entry.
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
    // The length is given explicitly because the bytes hold a NUL, which would otherwise end the
    // literal.
    QTest::newRow("UTF-16") << "film.srt" << QByteArray("\xFF\xFE" "1\0", 4) << "Detected: UTF-16LE";
    QTest::newRow("Windows-1252") << "film.srt" << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nCaf\xE9\n")
                                  << "Detected: Windows-1252";
    // A Final Cut Pro XML file has no encoding to detect, so entry 0 reads just "Detected".
    QTest::newRow("Final Cut Pro XML: none") << "cut.xml" << QByteArray("<xmeml/>") << "Detected";
}

void WindowTest::detectedEncodingShown()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const support::PackageScene scene;
    type(QStringLiteral("input1"), scene.input(name, bytes));
    // Detection runs when the input field's editing is finished, and its result becomes the text
    // of the encoding list's first entry.
    QVERIFY(QMetaObject::invokeMethod(child(QStringLiteral("input1")), "editingFinished"));
    QCOMPARE(child<QComboBox>(QStringLiteral("encoding"))->itemText(0), shown);
}

void WindowTest::messagesNameFields_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // Each row maps a message that names a command-line option to the same message naming the
    // window's field; a message with no option passes through unchanged.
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

