#pragma once

#include "handler/handler.h"

#include <QMainWindow>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QThread;
class QLabel;
class QLineEdit;
class QPushButton;

// The form that collects one conversion job, hands it to handler::main on a
// worker thread and shows the outcome with the job's warnings. The status
// line shows when the job waits for another job on its package; Cancel then
// cancels the job, and otherwise, like confirming the completion box, ends
// the program.
// Clears the console the window was started from, when standard output is one.
void clearConsole();

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Waits for a running job (cancelling it while it waits for another job):
    // stopping it halfway could leave a package half-changed.
    ~MainWindow() override;

protected:
    // Puts the local path of a file or folder dropped onto a text field into it.
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    void buildLayout();
    void buildMoreOptions();
    void connectHandlers();
    void orderTabs();
    void echoFields() const;

    // Echoes a job's lines on standard output, as a terminal shows them,
    // keeps its warnings for the box that ends the job, and hands on its
    // waits.
    class CollectingReporter : public core::Console {
    public:
        // Called on the job's thread with the wait's line, "" when it is over.
        std::function<void(const QString&)> onWaiting;

        void waiting(const QString& line) override
        {
            core::Console::waiting(line);
            onWaiting(line);
        }
        void warning(const QString& line) override
        {
            core::Console::warning(line);
            const QMutexLocker lock(&mutex_);
            warnings_ << line;
        }
        void clear() override { clearConsole(); }
        // Echoed too, and kept for the completion box.
        void timing(const QString& line) override
        {
            core::Console::timing(line);
            const QMutexLocker lock(&mutex_);
            timing_ << line;
        }
        QStringList warnings() const
        {
            const QMutexLocker lock(&mutex_);
            return warnings_;
        }
        QStringList timing() const
        {
            const QMutexLocker lock(&mutex_);
            return timing_;
        }

    private:
        mutable QMutex mutex_;
        QStringList warnings_;
        QStringList timing_;
    };

    // How a job ended: its subtitle identifier, or the failure's message.
    struct Outcome {
        QString subtitleId;
        QString error;
        bool cancelled = false;
        QStringList timing;  // how the job moved the input's times
    };

    handler::Job jobFromFields(handler::InputType type) const;
    void startJob(const handler::Job& job);
    void finishJob(const Outcome& outcome, const QStringList& warnings);
    bool completionConfirmed(const Outcome& outcome, const QStringList& warnings);
    void showWait(const QString& line);

    QThread* worker_ = nullptr;  // the running job's thread, or none
    std::shared_ptr<std::atomic<bool>> cancel_;  // the running job's: set to cancel it
    bool waiting_ = false;                       // the running job waits for another job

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
    // Options most jobs leave alone, shown when the group is opened and taken only then.
    QGroupBox* moreOptions;
    QLabel* sourceRateLabel;
    QLineEdit* sourceRate;
    QLabel* offsetLabel;
    QLineEdit* offset;
    QPushButton* button1;
    QPushButton* button2;
    QPushButton* previewButton;  // opens the preview of the job as the fields give it
};
