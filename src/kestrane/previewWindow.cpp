/*
 * Builds a top-level window from a handler::Preview: a scaled picture of the current cue's frame
 * above the list of cues, with notes and a save button below. Selecting a row passes that cue's
 * index to handler::frameOf, keeps the full-size result in frame_ and scales a copy into the
 * label. Resizing rescales the same frame. Saving encodes frame_ as PNG in memory and hands the
 * bytes to core::saveFile, whose message, if any, is shown in a warning box.
 */
#include "previewWindow.h"

#include "core/files.h"

#include <QBuffer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// Column indices in header order; the loop over number..timeOut relies on this order.
enum Column { number, timeIn, timeOut, text, warnings };

// Joins a cue's lines into one row: lines "Hello" and "there" give "Hello / there".
QString cueText(const core::Cue& cue)
{
    return core::textsOf(cue.lines).join(QStringLiteral(" / "));
}

}  // namespace

PreviewWindow::PreviewWindow(handler::Preview preview, const QStringList& notes, QWidget* parent)
    : QWidget(parent, Qt::Window),
      preview_(std::move(preview)),
      picture_(new QLabel),
      cues_(new QTreeWidget),
      notes_(new QLabel(notes.join(QLatin1Char('\n')))),
      save_(new QPushButton(QStringLiteral("Save image…")))
{
    setObjectName(QStringLiteral("previewWindow"));
    setWindowTitle(QStringLiteral("Kestrane preview (%1 x %2)").arg(preview_.frame.width()).arg(preview_.frame.height()));
    picture_->setObjectName(QStringLiteral("previewFrame"));
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setMinimumSize(320, 173);
    // The Ignored policy lets the label shrink below the pixmap it holds, so the window can get
    // smaller and the frame is scaled down.
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    cues_->setObjectName(QStringLiteral("previewCues"));
    cues_->setHeaderLabels({QStringLiteral("#"), QStringLiteral("In"), QStringLiteral("Out"), QStringLiteral("Text"),
                            QStringLiteral("Warning")});
    cues_->setRootIsDecorated(false);
    cues_->setUniformRowHeights(true);
    notes_->setObjectName(QStringLiteral("previewNotes"));
    notes_->setWordWrap(true);
    notes_->setVisible(!notes.isEmpty());
    save_->setObjectName(QStringLiteral("saveImage"));
    askSavePath = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save image"), QString(),
                                            QStringLiteral("PNG images (*.png);;All files (*)"));
    };

    auto layout = new QVBoxLayout(this);
    // Stretch 3 to 2: extra height goes three fifths to the picture and two fifths to the list.
    layout->addWidget(picture_, 3);
    layout->addWidget(cues_, 2);
    layout->addWidget(notes_);
    layout->addWidget(save_);
    resize(1000, 800);

    fillList();
    connect(cues_, &QTreeWidget::currentItemChanged, this, &PreviewWindow::showCue);
    connect(save_, &QPushButton::clicked, this, &PreviewWindow::saveClicked);
    cues_->setFocus();
    // Selecting the first row emits currentItemChanged, which draws its frame. With no cues,
    // showCue is called directly and gets index -1.
    if (cues_->topLevelItemCount() > 0)
        cues_->setCurrentItem(cues_->topLevelItem(0));
    else
        showCue();
}

void PreviewWindow::fillList()
{
    for (int i = 0; i < preview_.cues.size(); ++i) {
        const core::Cue& cue = preview_.cues[i];
        // warnings is indexed like cues, so it needs at least as many entries. The shown number is
        // 1-based and the stored index 0-based.
        auto item = new QTreeWidgetItem(QStringList{QString::number(i + 1), core::srtTimeText(cue.TimeIn),
                                                    core::srtTimeText(cue.TimeOut), cueText(cue),
                                                    preview_.warnings[i].join(QStringLiteral("; "))});
        // shownCue reads this 0-based index back, not the shown number text.
        item->setData(number, Qt::UserRole, i);
        if (!preview_.warnings[i].isEmpty())
            item->setForeground(warnings, QColor(0xb0, 0x50, 0x00));
        cues_->addTopLevelItem(item);
    }
    for (int column = number; column <= timeOut; ++column)
        cues_->resizeColumnToContents(column);
    cues_->setColumnWidth(text, 480);
}

int PreviewWindow::shownCue() const
{
    const QTreeWidgetItem* item = cues_->currentItem();
    // With no current item the result is -1.
    return item ? item->data(number, Qt::UserRole).toInt() : -1;
}

void PreviewWindow::showCue()
{
    frame_ = handler::frameOf(preview_, shownCue());
    showScaled();
}

void PreviewWindow::showScaled()
{
    // Scales from the full-size frame_ each time, so repeated resizes do not blur it further.
    picture_->setPixmap(QPixmap::fromImage(frame_).scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void PreviewWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rescales on every resize of the window, not only when the cue changes.
    showScaled();
}

QString PreviewWindow::saveFrame(const QString& path) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes into memory first; core::saveFile writes the bytes and returns "" or a message.
    frame_.save(&buffer, "PNG");
    return core::saveFile(path, bytes);
}

void PreviewWindow::saveClicked()
{
    const QString path = askSavePath();
    // An empty path means the user cancelled, and nothing is written.
    if (path.isEmpty())
        return;
    const QString problem = saveFrame(path);
    if (!problem.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Kestrane"), problem);
}
