#pragma once

#include "dcp/summary.h"
#include "handler/handler.h"

#include <QGroupBox>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The options most jobs leave alone, below the form: closed until opened, and
// taken into a job only while open. Source rate and offset of the input, the
// frame rate of an SMPTE subtitle without a package, the encoding of an SRT
// input (detected unless chosen), the package's composition to subtitle, and
// the folder of a version file.
class MoreOptions : public QGroupBox {
    Q_OBJECT

public:
    explicit MoreOptions(QWidget* parent = nullptr);

    // Puts the open group's choices into `job`.
    void fill(handler::Job& job) const;
    // Offers the compositions of the chosen package, or none when there is none.
    void offerCompositions(const dcp::Summary* summary);
    // Shows the encoding that an input would be read in, "" when none is known.
    void showDetectedEncoding(const QString& name);
    // Its fields in the order that Tab walks them, after the group's own box.
    QList<QWidget*> tabOrder() const;

private:
    void chooseVersionFolder();

    QLabel* sourceRateLabel;
    QLineEdit* sourceRate;
    QLabel* offsetLabel;
    QLineEdit* offset;
    QLabel* frameRateLabel;
    QLineEdit* frameRate;
    QLabel* encodingLabel;
    QComboBox* encoding;
    QLabel* compositionLabel;
    QComboBox* composition;
    QLabel* versionFolderLabel;
    QLineEdit* versionFolder;
    QPushButton* versionFolderButton;
};
