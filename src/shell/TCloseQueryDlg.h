#pragma once
// The "Confirm Close" question a plot window asks before it closes with
// unsaved data: Yes, No, "No &All" (only while the application or all
// windows are being closed and more than one window is open) and Cancel.

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace vexa {

// The flags the close question shares with the windows that close, plain
// booleans on the GUI thread; the main window owns them.
struct ClosingFlags {
    bool applicationClosing = false; // Exit / main-window close in progress
    bool closeAll = false;           // the plot windows' Close All in progress
    bool askToSave = true;           // false: plot windows close without asking
};

} // namespace vexa

class TCloseQueryDlg : public QDialog {
    Q_OBJECT
public:
    // Answers (modal results).
    enum Answer { Yes = 6, No = 7, NoAll = 5, Cancel = 2 };

    // flags: read for the "No &All" button; openWindows: the main window's
    // MDI children.
    TCloseQueryDlg(const vexa::ClosingFlags& flags, int openWindows, QWidget* parent = nullptr);
    QLabel* Label1() const { return label1_; }
    QLabel* Label2() const { return label2_; }
    QPushButton* NoAllBtn() const { return noAllBtn_; }

    void reject() override { done(Cancel); }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    const vexa::ClosingFlags& flags_;
    int openWindows_;
    QLabel* label1_;
    QLabel* label2_;
    QPushButton* noAllBtn_;
};

// Asks "Do you want to save <kind>:" / "'<name>'?" and returns the answer.
// "No &All" (offered while the application or all windows close and more
// than one window is open) turns the ask-to-save flag off, other answers
// turn it on; Cancel clears the application-closing and close-all flags so
// that the closing stops at this window. Text is Latin-1.
int ShowCloseQuery(vexa::ClosingFlags& flags, int openWindows, const std::string& kindText,
                   const std::string& nameText);
