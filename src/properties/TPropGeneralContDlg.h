#pragma once
// The container "Properties" dialogs: TPropGeneralContDlg (type,
// description, comment, range and the member list, whose cells rename the
// members at once) and its four descendants for time and spectral
// containers and their maps. The member button opens the member's own
// dialog (ScanPropertiesCode) and shows it again while it answers 4, so
// that refused entries are never lost.

#include "plots/PlotActions.h"
#include "properties/ScanPropertiesCode.h"
#include "properties/TPropGeneralScanDlg.h"

#include <memory>

class QTableWidget;

namespace vexa {
// The dialog of a member kind for the window's container, not yet shown;
// nullptr for a kind without a dialog.
std::unique_ptr<TPropGeneralScanDlg> CreateScanDialog(ScanDialog kind, TPlot2DDlg* window, QWidget* parent);
} // namespace vexa

class TPropGeneralContDlg : public TPropGeneralScanDlg {
    Q_OBJECT
public:
    TPropGeneralContDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

    void btnGenScanApplyClick() override {}
    void btnGenScanOKClick() override;
    void btnGenScanCancelClick() override;
    // Opens the selected member's dialog (the descendant's choice), then
    // brings the list and the range up to date.
    void btnPropGenContListClick();
    // Selects the member of a row.
    void SelectRow(int row);
    QTableWidget* grid() const { return sgPropGenContList; }
    // A one-member container shows its member's dialog directly: exec()
    // then runs the member button without showing this dialog and answers
    // Accepted when the member's dialog ended with OK.
    void SetSingleMember(bool on) { FSingleMember = on; }
    int exec() override;

protected:
    void FormShow() override;
    void BuildClipboardText(std::vector<std::string>&) override {}
    void PrintReport(std::vector<vexa::ReportRow>&) override {}
    // The member's dialog and whether it is shown again while it answers 4.
    virtual vexa::MemberChoice ChooseMemberDialog(const TMeasurement& member) const = 0;
    void cellChanged(int row);

    int FMemberResult = 0;
    bool FSavedHasFile = false;
    bool FSavedSaved = false;
    std::vector<std::string> FDescriptions;
    bool FFillingGrid = false;
    bool FSingleMember = false;
    TPlot2DDlg* FWindow = nullptr;

    QGroupBox* gbPropGenContList;
    QTableWidget* sgPropGenContList;
    QPushButton* btnPropGenContList;
};

class TPropTimeContDlg : public TPropGeneralContDlg {
    Q_OBJECT
public:
    TPropTimeContDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

protected:
    vexa::MemberChoice ChooseMemberDialog(const TMeasurement& member) const override;
};

class TPropTimeMapContDlg : public TPropTimeContDlg {
    Q_OBJECT
public:
    TPropTimeMapContDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

protected:
    void FormShow() override;
    QLineEdit* edtPropTimeMapContStart;
    QLineEdit* edtPropTimeMapContStop;
    QLineEdit* edtPropTimeMapContStep;
    QLabel* lblPropTimeMapContMap;
    QLabel* lblPropTimeMapContMapUnits;
    QLineEdit* edtPropTimeMapContBand;
    QLineEdit* edtPropTimeMapContPeriod;
};

class TPropSpecContDlg : public TPropGeneralContDlg {
    Q_OBJECT
public:
    TPropSpecContDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

protected:
    void FormShow() override;
    vexa::MemberChoice ChooseMemberDialog(const TMeasurement& member) const override;
    QLabel* lblPropContSpecGFactor;
    QLineEdit* edtPropContSpecGFactor;
};

class TPropSpecMapContDlg : public TPropSpecContDlg {
    Q_OBJECT
public:
    TPropSpecMapContDlg(TPlot2DDlg* window, QWidget* parent = nullptr);

protected:
    void FormShow() override;
    QLineEdit* edtPropMapContSpecStart;
    QLineEdit* edtPropMapContSpecStop;
    QLineEdit* edtPropMapContSpecStep;
    QLabel* lblPropMapContSpecMap;
    QLabel* lblPropMapContSpecMapUnits;
    QLineEdit* edtPropMapContSpecBand;
    QLineEdit* edtPropMapContSpecPeriod;
};

namespace vexa {
// The property dialogs as the plot windows open them; the program installs
// one (installPropertyDialogFactory).
class PropertyDialogs : public PropertyDialogFactory {
public:
    std::unique_ptr<QDialog> CreatePropertyDialog(PropertyDialog dialog, TPlot2DDlg& window,
                                                  QWidget* parent) override;
};
} // namespace vexa
