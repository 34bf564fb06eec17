#pragma once

#include "handler/preview.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

// Shows a job's cues as a server projects them: the frame of the chosen cue
// scaled to fit, beside the list of cues with their times and warnings. The
// arrow and page keys step through the list; "Save image…" writes the shown
// frame at its full size as PNG.
class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    // `notes`: the warnings of reading the job's input, shown under the frame.
    explicit PreviewWindow(handler::Preview preview, const QStringList& notes = {}, QWidget* parent = nullptr);

    // The cue shown, -1 for none.
    int shownCue() const;
    // The frame shown, at its full size.
    const QImage& frame() const { return frame_; }
    // Asks where to save the frame; "" when the user cancels. A file dialog
    // unless replaced (tests answer it themselves).
    std::function<QString()> askSavePath;
    // Writes the shown frame as PNG at `path`; "" or what went wrong.
    QString saveFrame(const QString& path) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void showCue();
    void saveClicked();

private:
    void fillList();
    void showScaled();

    handler::Preview preview_;
    QImage frame_;
    QLabel* picture_;
    QTreeWidget* cues_;
    QLabel* notes_;
    QPushButton* save_;
};
