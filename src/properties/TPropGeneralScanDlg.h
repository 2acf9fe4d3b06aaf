#pragma once
// TPropGeneralScanDlg: the base of every "Properties" dialog of a scan: the
// type, description, comment and range fields, "Edit values", Apply / OK /
// Cancel with validation, the clipboard text and the printed report. The
// descendants add their fields, their checks (Apply), their write-back
// (ApplyDescription), their clipboard lines and their report rows.
//
// Protocol: construct for a plot window (the container is the window's, the
// scan its first member), optionally SetContainer / SetScan, exec(). Results:
// 1 OK, 2 Cancel, 4 the entries did not pass (the caller shows the same
// dialog again; the fields keep what the operator typed). The dialog owns
// neither the container nor the scan.

#include "properties/PropertiesReport.h"

#include <QDialog>
#include <QLabel> // ReadHeaderEntries reads a label's text

#include <functional>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TMeasContainer;
class TMeasurement;
class TPlot2DDlg;

namespace vexa {
QString latin1Text(const std::string& text);
std::string latin1String(const QString& text);
// An edit's text as Latin-1, and back.
std::string editText(const QLineEdit* edit);
void setEditText(QLineEdit* edit, const std::string& text);
} // namespace vexa

class TPropGeneralScanDlg : public QDialog {
    Q_OBJECT
public:
    TPropGeneralScanDlg(TPlot2DDlg* window, QWidget* parent = nullptr);
    ~TPropGeneralScanDlg() override;

    void SetContainer(TMeasContainer* container) { FContainer = container; }
    void SetScan(TMeasurement* scan) { FScan = scan; }
    TMeasurement* Scan() const { return FScan; }
    // Ticks "Edit values" before the dialog is shown.
    void SetEditMode(bool on);

    // The handlers, callable by tests as the buttons call them.
    virtual void btnGenScanApplyClick() = 0;
    virtual void btnGenScanCancelClick();
    virtual void btnGenScanOKClick();
    virtual void chkGenScanEditValuesClick();
    void btnGenScanClipboardClick();
    void btnGenScanPrintClick();

    // The text and the report as they would be copied and printed now.
    std::vector<std::string> ClipboardLines();
    std::vector<vexa::ReportRow> ReportRows();
    bool ValuesValid() const { return FValuesValid; }

protected:
    virtual void FormShow();
    // The write-back after a valid Apply: description and comment.
    virtual void ApplyDescription();
    // Appends the class's lines after the base lines 0-6.
    virtual void BuildClipboardText(std::vector<std::string>& lines) = 0;
    virtual void PrintReport(std::vector<vexa::ReportRow>& rows) = 0;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // Runs a check; shows its EBadValues or conversion error under "Fault in
    // entering parameter" and answers false then. Other errors pass on.
    bool validate(const std::function<void()>& check);
    // The characters of a typed text that a measurement cannot store (those
    // beyond Latin-1), each once, in the order typed.
    static QString unstorableCharacters(const QString& text);
    // True when the text of the field `name` can be stored; otherwise the
    // operator is told which of its characters cannot be.
    static bool storable(const QString& text, const QString& name);
    // The text fields (description, comment and those a descendant names
    // with storedText) storable; otherwise the field with what cannot be
    // stored takes the focus, keeping what was typed.
    bool textsStorable();
    // Apply on a dialog's entries: runs the check, puts the entries back
    // into the fields as it left them (also when it refused, so that what
    // it rewrote stays rewritten) and answers whether they passed.
    template <class Entries, class Check, class Show>
    bool checkEntries(Entries& e, Check check, Show show)
    {
        const bool ok = validate([&] {
            try {
                check(e);
            } catch (...) {
                show(e);
                throw;
            }
        });
        if (ok)
            show(e);
        return ok;
    }
    // The instrument-response mark: the scan's type name changes at once,
    // and the container has to be saved again for it to last.
    void SetTypeNameAtOnce(TMeasurement& scan, const std::string& type);

    // The header group's entries as shown (type, description, comment,
    // range caption, start and stop) into a dialog's entries record.
    template <class Entries>
    void ReadHeaderEntries(Entries& e) const
    {
        e.type = vexa::editText(edtGenScanType);
        e.description = vexa::editText(edtGenScanDesc);
        e.comment = vexa::editText(edtGenScanComment);
        e.rangeCaption = vexa::latin1String(lblGenScanUnitRange->text());
        e.start = vexa::editText(edtGenScanUnitStart);
        e.stop = vexa::editText(edtGenScanUnitStop);
    }

    void SetEditable(QLineEdit* edit, bool on);
    // Every edit outside the header group read-only, and the step too.
    void LockAllButHeaderEdits();
    void ShowCommentInPlot(const std::string& text);
    void SetPlotTraceLabel(int index, const std::string& text);
    // An edit that "Edit values" leaves read-only.
    void keepReadOnly(QLineEdit* edit) { FFixedEdits.insert(edit); }
    // A free-text field kept with the measurement as Latin-1: OK and Apply
    // refuse what it cannot store, naming the field.
    void storedText(QLineEdit* edit, const char* name) { FStoredTexts.emplace_back(edit, name); }
    QLineEdit* addEdit(QGridLayout* grid, int row, int column, const char* label, const char* name,
                       const char* labelName = nullptr);
    TPlot2DDlg* plotWindow() const;
    // The label whose buddy is the edit (addEdit's), and an edit shown or
    // hidden with it.
    static QLabel* labelOf(QLineEdit* edit);
    static void setRowVisible(QLineEdit* edit, bool on);

    TMeasContainer* FContainer = nullptr;
    TMeasurement* FScan = nullptr;
    bool FEditStarted = false;
    bool FValuesValid = false;
    bool FPrinting = false;
    bool FShownBefore = false;

    QGroupBox* gbGenScanHeaders;
    QGridLayout* headerGrid;
    QLineEdit* edtGenScanType;
    QLineEdit* edtGenScanDesc;
    QLineEdit* edtGenScanComment;
    QLabel* lblGenScanUnitRange;
    QLineEdit* edtGenScanUnitStart;
    QLineEdit* edtGenScanUnitStop;
    QLineEdit* edtGenScanUnitStep;
    QLabel* lblGenScanUnitRangeTo;
    QLabel* lblGenScanUnitRangeStep;
    QCheckBox* chkGenScanEditValues;
    QPushButton* btnGenScanApply;
    QPushButton* btnGenScanOK;
    QPushButton* btnGenScanCancel;
    QPushButton* btnGenScanClipboard;
    QPushButton* btnGenScanPrint;
    // Where the descendants put their groups, above the buttons.
    QVBoxLayout* body;

private:
    std::set<QLineEdit*> FFixedEdits;
    std::vector<std::pair<QLineEdit*, const char*>> FStoredTexts;
};
