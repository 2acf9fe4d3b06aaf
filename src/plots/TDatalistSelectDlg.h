#pragma once
// "Scan Select": the text view's choice of one scan of a container. The
// first scan is chosen when the form shows (no list selection); a click
// chooses the selected entry's scan, or none. OK with no scan chosen acts
// as Cancel.

#include <QDialog>

class QListWidget;
class TMeasContainer;
class TMeasurement;

class TDatalistSelectDlg : public QDialog {
    Q_OBJECT
public:
    TDatalistSelectDlg(QWidget* parent, const TMeasContainer& container);

    bool accepted() const { return accepted_; }
    TMeasurement* chosenScan() const { return chosen_; }

    void ListMeasClick();
    void Button1Click();
    void Button2Click();

private:
    const TMeasContainer& container_;
    QListWidget* list_ = nullptr;
    TMeasurement* chosen_ = nullptr;
    bool accepted_ = false;
};
