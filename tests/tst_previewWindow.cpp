// The preview from the main window: the Preview button opens it on the
// form's job, the keys step through the cues, and "Save image…" writes the
// frame shown at its full size.

#include "support.h"

#include "mainwindow.h"
#include "previewWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

// Drives the preview as a user would: it fills the main window's input and font fields, clicks its
// preview button and inspects the PreviewWindow that the window then owns. It checks the cue
// list's columns, key navigation through the cues and saving the shown frame. The save dialog is
// bypassed by replacing askSavePath with a lambda that returns a fixed path, so the save button
// writes without any interaction. A second slot checks only the focus chain and never shows the
// window.
class PreviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensStepsAndSaves();
    void followsEnterInTabOrder();
};

void PreviewWindowTest::opensStepsAndSaves()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("cues.srt"));
    QVERIFY(support::writeBytes(input, "1\n00:00:05,000 --> 00:00:07,000\nFirst\n\n"
                                       "2\n00:00:08,000 --> 00:00:08,200\nSecond, <i>short</i>\n\n"
                                       "3\n00:00:09,000 --> 00:00:11,000\n{\\an8}Third, at the top\n"));
    MainWindow window;
    window.show();
    window.findChild<QLineEdit*>(QStringLiteral("input1"))->setText(input);
    window.findChild<QLineEdit*>(QStringLiteral("input4"))
        ->setText(support::testData(QStringLiteral("preview/DejaVuSans-Latin.ttf")));
    window.findChild<QPushButton*>(QStringLiteral("previewButton"))->click();

    auto preview = window.findChild<PreviewWindow*>();
    QVERIFY(preview);
    QVERIFY(preview->isVisible());
    auto cues = preview->findChild<QTreeWidget*>(QStringLiteral("previewCues"));
    QCOMPARE(cues->topLevelItemCount(), 3);
    // Column 1 holds a cue's start and column 4 its warning; cue 2 runs only 200 ms, while cue 1's
    // two seconds leave that column empty.
    QCOMPARE(cues->topLevelItem(1)->text(1), QStringLiteral("00:00:08,000"));
    QCOMPARE(cues->topLevelItem(1)->text(4), QStringLiteral("shorter than 15 frames"));
    QCOMPARE(cues->topLevelItem(0)->text(4), QString());
    QCOMPARE(preview->shownCue(), 0);
    const QImage first = preview->frame();

    // Each pair is a key and the cue index expected after it, starting from cue 0: PageDown
    // reaches the last cue, PageUp the first.
    const QVector<QPair<int, int>> steps{{Qt::Key_Down, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_Up, 1}, {Qt::Key_PageUp, 0}};
    for (const auto& step : steps) {
        QTest::keyClick(cues, Qt::Key(step.first));
        QCOMPARE(preview->shownCue(), step.second);
    }
    // The loop ends on cue 0, so this step shows cue 1, whose frame must differ from the one
    // captured for cue 0.
    QTest::keyClick(cues, Qt::Key_Down);
    QVERIFY(preview->frame() != first);

    const QString saved = dir.filePath(QStringLiteral("saved.png"));
    preview->askSavePath = [&] { return saved; };
    preview->findChild<QPushButton*>(QStringLiteral("saveImage"))->click();
    const QImage image(saved);
    QCOMPARE(image.size(), QSize(1998, 1080));
    // The loaded PNG is converted to RGB32 first, so that only pixels and size are compared with
    // the frame that is shown.
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), preview->frame());
    // The preview writes nothing but the image asked for.
    QCOMPARE(support::entries(dir.path()), (QStringList{QStringLiteral("cues.srt"), QStringLiteral("saved.png")}));
}

void PreviewWindowTest::followsEnterInTabOrder()
{
    MainWindow window;
    const auto enter = window.findChild<QPushButton*>(QStringLiteral("button2"));
    // Tab from button2 must land on the preview button next.
    QCOMPARE(enter->nextInFocusChain(), window.findChild<QPushButton*>(QStringLiteral("previewButton")));
}

QTEST_MAIN(PreviewWindowTest)
#include "tst_previewWindow.moc"
