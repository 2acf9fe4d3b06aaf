#pragma once
// TDataSubtractDlg and its family: every scan of the source container
// combined with one operand scan picked in a two-level list (the open plot
// windows, then the scans of one container). Subtract, Add, Multiply and
// Divide differ only in the operation; Normalise takes a peak value from
// the list; Append joins an operand spectrum at a wavelength.
//
// The list: at the top level a window whose container holds fewer than two
// scans is listed by its first scan, any other by its container; a double
// click on a container lists its scans, "Up One Level" goes back. An item's
// caption can be edited in place: the scan (or container) takes the new
// description and its window shows it.

#include "analysis/ScanCombine.h"
#include "analysis/TDataTransformDlg.h"

#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class TFloSpEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TDataSubtractDlg : public TDataTransformDlg {
    Q_OBJECT
public:
    explicit TDataSubtractDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

    // The handler of OK (fromOk) and Apply; the answer is whether OK
    // closes the dialog.
    virtual bool OKBtnClick(bool fromOk);

    // The top level; then one container's scans (nothing selected when
    // select is false).
    void ListTopLevel();
    void ListContainer(TMeasContainer& container, bool select = true);
    virtual void ListViewMeasDblClick();
    virtual void SpeedButtonBackUpClick();
    void OpenBtnClick();

    // The selected items in list order, and the first of them (nullptr:
    // none).
    std::vector<TMeasurement*> SelectedItems() const;
    TMeasurement* SelectedItem() const;
    // The container whose scans are listed (nullptr at the top level).
    TMeasContainer* ListedContainer() const { return listed_; }
    // Every listed item in list order, and whether each is selected.
    const std::vector<TMeasurement*>& ListItems() const { return rows_; }
    std::vector<bool> SelectedRows() const;

    std::string SourceName;
    std::string OperandSourceName;

protected:
    void showEvent(QShowEvent* event) override;
    virtual vexa::CombineOp Operation() const { return vexa::CombineOp::Subtract; }
    // Subtract, Add and Append close on OK only when the operation ran.
    virtual bool ClosesOnlyWhenRun() const { return true; }
    // A click on an item (the selection changed).
    virtual void ListViewMeasClick() {}
    // What LabelActiveWindow shows whenever the top level is listed: the
    // source container's description in single quotes.
    virtual QString ActiveWindowText() const;
    void setTexts(const char* caption, const char* operandLabel, const char* sourceLabel);
    // After an Apply: the operand's container listed again.
    void listOperandContainer(TMeasurement* operand);
    // A run's results delivered (OperandSourceName noted first); after an
    // Apply that ran, the operand's container is listed. Whether it ran.
    bool deliverRun(vexa::ProcessingResult result, TMeasurement* operand, bool fromOk);

    QLabel* Label1 = nullptr;
    QLabel* LabelFirst = nullptr;
    QLabel* LabelActiveWindow = nullptr;
    QLabel* PanelContainer = nullptr;
    QTreeWidget* ListViewMeas = nullptr;
    QToolButton* OpenBtn = nullptr;
    QToolButton* SpeedButtonBackUp = nullptr;

private:
    void addListItem(TMeasurement& item);
    void ListViewMeasEdited(QTreeWidgetItem* item, int column);

    std::vector<TMeasurement*> rows_;
    TMeasContainer* listed_ = nullptr;
    bool filling_ = false;
};

class TDataAddDlg : public TDataSubtractDlg {
    Q_OBJECT
public:
    explicit TDataAddDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

protected:
    vexa::CombineOp Operation() const override { return vexa::CombineOp::Add; }
};

class TDataMultiplyDlg : public TDataSubtractDlg {
    Q_OBJECT
public:
    explicit TDataMultiplyDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

protected:
    vexa::CombineOp Operation() const override { return vexa::CombineOp::Multiply; }
    bool ClosesOnlyWhenRun() const override { return false; }
};

class TDataDivideDlg : public TDataSubtractDlg {
    Q_OBJECT
public:
    explicit TDataDivideDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

protected:
    vexa::CombineOp Operation() const override { return vexa::CombineOp::Divide; }
    bool ClosesOnlyWhenRun() const override { return false; }
};

// "Normalise Data to Peak Value": a click puts the item's largest value in
// EditNormValue ("Peak Value"), as showing it does with the item the list
// opens highlighted; every source scan is scaled to it.
class TDataNormaliseDlg : public TDataSubtractDlg {
    Q_OBJECT
public:
    explicit TDataNormaliseDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    bool OKBtnClick(bool fromOk) override;

protected:
    void showEvent(QShowEvent* event) override;
    void ListViewMeasClick() override;

private:
    TFloSpEdit* EditNormValue = nullptr;
};

// "Append Data": a click measures the operand's overlap with the source and
// offers its middle as the join.
class TDataAppendDlg : public TDataSubtractDlg {
    Q_OBJECT
public:
    explicit TDataAppendDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    bool OKBtnClick(bool fromOk) override;

protected:
    void showEvent(QShowEvent* event) override;
    void ListViewMeasClick() override;

private:
    void enableJoin(bool on);

    QLabel* Label2 = nullptr;
    QLabel* LabelOverlapRange = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* AppendWavelength = nullptr;
    QCheckBox* MatchAmplitudes = nullptr;
    vexa::AppendOverlap overlap_;
};
