#pragma once
// The "Confirm Close" question a plot window asks before it closes with
// unsaved data: Yes, No, "No &All" (only while the application or all
// windows are being closed and more than one window is open) and Cancel.

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

class TCloseQueryDlg : public QDialog {
    Q_OBJECT
public:
    // Answers (modal results).
    enum Answer { Yes = 6, No = 7, NoAll = 5, Cancel = 2 };

    explicit TCloseQueryDlg(QWidget* parent = nullptr);
    QLabel* Label1() const { return label1_; }
    QLabel* Label2() const { return label2_; }
    QPushButton* NoAllBtn() const { return noAllBtn_; }

    void reject() override { done(Cancel); }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QLabel* label1_;
    QLabel* label2_;
    QPushButton* noAllBtn_;
};

// Asks "Do you want to save <kind>:" / "'<name>'?" and returns the answer.
// "No &All" turns the ask-to-save flag off (other answers turn it on); Cancel
// clears the application-closing and close-all flags so that the closing
// stops at this window. Text is Latin-1.
int ShowCloseQuery(const std::string& kindText, const std::string& nameText);
