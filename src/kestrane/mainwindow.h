#pragma once

#include "handler/handler.h"
#include "jobRunner.h"

#include <QMainWindow>

class MoreOptions;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The form that collects one conversion job, hands it to handler::main on a
// worker thread and shows the outcome with the job's warnings. The form
// scrolls where the screen is too small for it. While a job runs, a progress
// bar and the status line below the form tell where it is; Cancel, or
// closing the window, asks it to stop at its next safe point. Otherwise
// Cancel, like confirming the completion box, ends the program.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

protected:
    // Puts the local path of a file or folder dropped onto a text field into it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // While a job runs, asks it to stop, and closes once it has.
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onInputFileButtonClicked();
    void onInputFileButton2Clicked();
    void onDcpDirectoryButtonClicked();
    void onOutputButtonClicked();
    void cancel_was_clicked();
    void the_enter_was_clicked();
    void previewClicked();

private:
    QLineEdit* makeInput(const QString& name);
    void fitToScreen();
    void buildLayout();
    void connectHandlers();
    void orderTabs();
    void echoFields() const;
    // The one-line summary of the package named in its field, and its compositions.
    void showPackage();
    // The encoding that the input named in its field would be read in.
    void showDetectedEncoding();

    handler::Job jobFromFields(handler::InputType type) const;
    void startJob(const handler::Job& job);
    void askToCancel();
    void showStep(const QString& what, int done, int total);
    void showWait(const QString& line);
    void finishJob(const JobOutcome& outcome);
    bool completionConfirmed(const JobOutcome& outcome);

    JobRunner* runner_;
    bool closeAfterJob_ = false;  // the window was closed while the job ran

    QComboBox* box1;
    QLabel* label1;
    QLineEdit* input1;
    QPushButton* inputFileButton;
    QLabel* label10;
    QLineEdit* input10;
    QPushButton* inputFileButton4;
    QLabel* label2;
    QLineEdit* input2;
    QLabel* label3;
    QLineEdit* input3;
    QLabel* label9;
    QLineEdit* input9;
    QPushButton* inputFileButton3;
    QComboBox* box2;
    QCheckBox* replaceBox;  // the job replaces an earlier subtitle of its language and kind
    QLabel* label4;
    QLineEdit* input4;
    QPushButton* inputFileButton2;
    QLabel* label5;
    QLineEdit* input5;
    QLabel* label6;
    QLineEdit* input6;
    QLabel* label7;
    QLineEdit* input7;
    QLabel* label8;
    QLineEdit* input8;
    QLabel* packageSummary;  // one line on the chosen package
    MoreOptions* moreOptions;
    QPushButton* button1;
    QPushButton* button2;
    QPushButton* previewButton;  // opens the preview of the job as the fields give it
    QProgressBar* progressBar;
};
