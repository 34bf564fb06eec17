/*
 * Builds the collapsible "More options" group: a checkable box whose fields sit in one inner
 * widget that is visible only while the box is checked, and whose values go into a job only then.
 * Each combo entry carries its job value as item data, so the shown text can change (a detected
 * encoding name, a composition title) without changing what the job gets. The first entry of each
 * combo carries an empty value. Callers pass a package summary to offerCompositions and a detected
 * name to showDetectedEncoding, then read the choices back through fill and tabOrder.
 */
#include "moreOptions.h"

#include "dcp/subtitled.h"
#include "core/decode.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same widget, so creating and naming fit in one initializer
// expression.
template <typename Widget>
Widget* named(Widget* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// Wrapped, so that the form keeps the window's width.
QLabel* label(const QString& name, const QString& text)
{
    auto label = named(new QLabel(text), name);
    label->setWordWrap(true);
    return label;
}

QLineEdit* field(const QString& name)
{
    return named(new QLineEdit, name);
}

// Text of the first encoding entry; showDetectedEncoding appends the detected name to it.
const QString detected = QStringLiteral("Detected");
// Text of the placeholder composition entry when the package has fewer than two compositions.
const QString onlyComposition = QStringLiteral("The package's only composition");

}  // namespace

MoreOptions::MoreOptions(QWidget* parent)
    : QGroupBox(QStringLiteral("More options"), parent),
      sourceRateLabel(label(QStringLiteral("sourceRateLabel"),
                            QStringLiteral("Source rate: [frame rate the subtitle was timed against, or sequence]"))),
      sourceRate(field(QStringLiteral("sourceRate"))),
      offsetLabel(label(QStringLiteral("offsetLabel"), QStringLiteral("Offset: [such as -00:00:10,000, +1.5s or 240f]"))),
      offset(field(QStringLiteral("offset"))),
      frameRateLabel(label(QStringLiteral("frameRateLabel"),
                           QStringLiteral("Frame rate: [SMPTE without a DCP, such as 25 or 24000/1001; Default: 24]"))),
      frameRate(field(QStringLiteral("frameRate"))),
      encodingLabel(label(QStringLiteral("encodingLabel"), QStringLiteral("Encoding: [of an SRT file]"))),
      encoding(named(new QComboBox, QStringLiteral("encoding"))),
      compositionLabel(label(QStringLiteral("compositionLabel"),
                             QStringLiteral("Composition: [of the DCP, when it holds several]"))),
      composition(named(new QComboBox, QStringLiteral("composition"))),
      versionFolderLabel(label(QStringLiteral("versionFolderLabel"),
                               QStringLiteral("Version file folder: [leaves the DCP unchanged]"))),
      versionFolder(field(QStringLiteral("versionFolder"))),
      versionFolderButton(named(new QPushButton(QStringLiteral("Browse")), QStringLiteral("versionFolderButton")))
{
    setObjectName(QStringLiteral("moreOptions"));
    // Checkable and unchecked, the group starts closed, and fill ignores its fields until the user
    // ticks it.
    setCheckable(true);
    setChecked(false);
    // Their entries are long (an encoding's names, a composition's title and Id): the form keeps its width.
    for (QComboBox* box : {encoding, composition}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(16);
    }
    // The first entry's empty data means that no encoding is chosen, so reading is left to
    // detection.
    encoding->addItem(detected, QString());
    for (const QString& line : core::encodingNames())
        encoding->addItem(line, line.section(QLatin1Char(' '), 0, 0));
    // Gives the composition box its single placeholder entry before any package is known.
    offerCompositions(nullptr);

    // Closed, the group is only its title.
    auto fields = new QWidget;
    fields->setObjectName(QStringLiteral("moreOptionsFields"));
    auto layout = new QVBoxLayout(fields);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             sourceRateLabel, sourceRate, offsetLabel, offset, frameRateLabel, frameRate, encodingLabel, encoding,
             compositionLabel, composition, versionFolderLabel, versionFolder, versionFolderButton})
        layout->addWidget(widget);
    // Hidden to match the unchecked box; the toggled connection below keeps the two in step
    // afterwards.
    fields->setVisible(false);
    auto outer = new QVBoxLayout(this);
    outer->addWidget(fields);
    connect(this, &QGroupBox::toggled, fields, &QWidget::setVisible);
    connect(versionFolderButton, &QPushButton::clicked, this, &MoreOptions::chooseVersionFolder);
}

void MoreOptions::fill(handler::Job& job) const
{
    // Closed, the group leaves every job field as the caller set it.
    if (!isChecked())
        return;
    job.sourceRate = sourceRate->text();
    job.offset = offset->text();
    job.frameRate = frameRate->text();
    // Item data, not text: the "Detected" entry and the composition placeholder both give an empty
    // string.
    job.encoding = encoding->currentData().toString();
    job.cpl = composition->currentData().toString();
    job.vfDir = versionFolder->text();
}

void MoreOptions::offerCompositions(const dcp::Summary* summary)
{
    composition->clear();
    // A null summary counts as zero compositions.
    const int count = summary ? summary->compositions.size() : 0;
    // Three compositions give "Choose one of 3" with empty data, followed by three entries. One
    // composition gives only the placeholder, so the job's cpl stays empty.
    composition->addItem(count > 1 ? QStringLiteral("Choose one of %1").arg(count) : onlyComposition, QString());
    if (count < 2)
        return;
    for (const dcp::CompositionSummary& held : summary->compositions) {
        const QString subtitled = held.subtitling ? QStringLiteral(", subtitled in \"%1\"").arg(held.subtitling->language)
                                                  : QString();
        // Shows "title, subtitled in "language" (id)" and keeps the id as data, which fill copies
        // into job.cpl.
        composition->addItem(QStringLiteral("%1%2 (%3)").arg(held.title, subtitled, held.id), held.id);
    }
}

void MoreOptions::showDetectedEncoding(const QString& name)
{
    // Only the text of entry 0 changes; its data stays empty, so a job still leaves the encoding
    // to detection.
    encoding->setItemText(0, name.isEmpty() ? detected : detected + QStringLiteral(": ") + name);
}

QList<QWidget*> MoreOptions::tabOrder() const
{
    // The labels are left out because they take no focus from Tab.
    return {sourceRate, offset, frameRate, encoding, composition, versionFolder, versionFolderButton};
}

void MoreOptions::chooseVersionFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(window());
    // A cancelled dialog returns an empty string, which leaves the field as it was.
    if (!folder.isEmpty())
        versionFolder->setText(folder);
}
