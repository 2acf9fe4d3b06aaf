#pragma once
// TSetupScanDlg: the base of the steady-state set-up dialogs: the scan
// range box (start, stop, step, dwell, number of scans), the Measure boxes
// of the sample positions, Start / Cancel / Apply, and the checks of the
// range values.
//
// Checks: each parses its edit (a text that is no number keeps the old
// value), writes the accepted form back and stores the value; a value that
// fails shows its message, moves the focus to the edit and is not stored.
// Each answers whether it passed, and callers test that answer.
//
// The dialog is created for one use, shown with ShowModal (FormShow, then
// the modal loop) and freed by its opener. GUI thread.

#include <QDialog>

#include <array>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TMonoDevice;

class TSetupScanDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSetupScanDlg(QWidget* parent = nullptr);

    // FormShow, then the modal loop; the modal result (1 Start, 2 Cancel).
    int ShowModal();
    // Start is the default button; the Measure group shows only with a
    // sample holder; all Measure boxes unchecked.
    virtual void FormShow();

    // Scan range checks on the monochromator of `arm` (0 excitation, 1 and
    // 2 emission); "Scan start" / "Scan stop" label the range message.
    bool CheckScanStart(int arm, float& start);
    bool CheckScanStop(int arm, float& stop);
    // The step, 0 < resolution <= step <= stop - start of the texts shown;
    // start >= stop fails at StartVal.
    bool CheckScanStep(int arm, float& step);
    // Rounded to 0.1 s (at least 0.1), at most 100 s.
    bool CheckDwell(float& dwell);
    // 0 or less becomes 1; at most 999.
    bool CheckRepeats(int& repeats);
    void TickMeasurePosition(int position);
    void ReadMeasureFlags();
    bool MeasureFlag(int position) const { return measureFlags_.at(size_t(position)); }

    QString HelpFile() const { return helpFile_; }

    QGroupBox* ScanGroup;
    QLineEdit* StartVal;
    QLineEdit* StopVal;
    QLineEdit* StepVal;
    QLineEdit* DwellVal;
    QLineEdit* RepeatVal;
    QLabel* ScanUnitLbl;
    QLabel* RepeatLbl;
    QGroupBox* MeasureGroup;
    std::array<QCheckBox*, 3> Measure{};
    QPushButton* StartBtn;
    QPushButton* CancelBtn;
    QPushButton* ApplyBtn;

protected:
    // The monochromator of an arm (nullptr while no devices exist).
    static TMonoDevice* mono(int arm);
    static bool sampleHolderPresent();
    // Writes a value into an edit as "%.2f" (decimals 1: "%.1f").
    static void showValue(QLineEdit* edit, float value, int decimals = 2);
    // Moves the focus to a control after a failed check (descendants first
    // show the control's page).
    virtual void FocusOnPage(QWidget* control);
    // A wavelength edit on the arm's monochromator (label names it in the
    // range message) and a step edit against a maximum, as the range checks
    // above run them on their own edits.
    bool checkWavelength(QLineEdit* edit, int arm, const std::string& label, float& value);
    bool checkStepEdit(QLineEdit* edit, int arm, float& step, float maximum);
    // A second range row in the scan group below the first, "<label>" from
    // "to" "step" "nm", its edits named as given (start, stop, step) with
    // the first row's defaults and lengths; the first row's label becomes
    // firstLabel.
    std::array<QLineEdit*, 3> addRangeRow(const char* firstLabel, const char* label,
                                          const std::array<const char*, 3>& names);

    void setHelpFile(const QString& path) { helpFile_ = path; }

    // Where descendants put their own controls, above the scan range box.
    QVBoxLayout* content_;
    std::string setupKey_;

private:
    std::array<bool, 3> measureFlags_{};
    QString helpFile_;
};
