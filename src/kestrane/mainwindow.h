#pragma once

#include <QMainWindow>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The form that collects one conversion job, hands it to handler::main and
// shows the outcome. Cancel, or confirming the completion box, ends the program.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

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

private:
    QLineEdit* makeInput(const QString& name);
    void buildLayout();
    void connectHandlers();
    void orderTabs();
    void echoFields() const;
    bool completionConfirmed(const QString& subtitleId);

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
    QPushButton* button1;
    QPushButton* button2;
};
