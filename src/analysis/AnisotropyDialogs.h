#pragma once
// The anisotropy dialogs (AnisotropyProcessing.h does the work):
// - TDataLTAnisotropyDlg "Lifetime Anisotropy": r(t) from the VV and VH
//   decays and a G factor, from an anisotropy container or from the
//   polarised decays of a plain container gathered on the fly (an
//   "Add to existing window" result then joins the plain container);
// - TDataExAnisotropyDlg "Excitation Anisotropy": r(lambda) of an
//   excitation anisotropy container with one G value;
// - TDataEmAnisotropyDlg "Emission Anisotropy": r(lambda) of an emission
//   anisotropy container with a G-factor spectrum picked in the operand
//   list; its run (Calculate) also serves the emission anisotropy
//   measurement.
// The container calculations tell the operator what is missing; then no
// result is delivered. GUI thread only; each dialog is made for one use.

#include "analysis/TDataSubtractDlg.h"
#include "analysis/TDataTransformDlg.h"

#include <memory>

class QLabel;
class QLineEdit;
class TFloSpEdit;
class TAnisoTimeContainer;

namespace vexa {

// The G-factor row and the two decay labels of the lifetime and excitation
// dialogs: Label1 "GFactor:", EditGFactor, Label2 "Calculate Anisotropy
// Curve from:", LabelMeasVV, LabelMeasVH.
struct GFactorControls {
    QLabel* Label1 = nullptr;
    TFloSpEdit* EditGFactor = nullptr; // four decimals
    QLabel* Label2 = nullptr;
    QLabel* LabelMeasVV = nullptr;
    QLabel* LabelMeasVH = nullptr;
};

} // namespace vexa

class TDataLTAnisotropyDlg : public TDataTransformDlg {
    Q_OBJECT
public:
    explicit TDataLTAnisotropyDlg(TPlot2DDlg& window, QWidget* parent = nullptr);
    ~TDataLTAnisotropyDlg() override;

    // OK and Apply: r(t) with the typed G factor (not a number: nothing).
    void OKBtnClick();
    // With an on-the-fly container and "Add to existing window", r joins
    // the plain container the window shows.
    void AddResultScan(std::unique_ptr<TMeasurement> scan) override;

    bool OnTheFly = false;
    bool Usable = false;
    // The window's own container while TempContainer stands in for it.
    TMeasContainer* PlainContainer = nullptr;
    std::unique_ptr<TAnisoTimeContainer> TempContainer;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowGFactor();

    vexa::GFactorControls c_;
};

class TDataExAnisotropyDlg : public TDataTransformDlg {
    Q_OBJECT
public:
    explicit TDataExAnisotropyDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

    // OK and Apply: r with the typed G value (not a number: nothing).
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    vexa::GFactorControls c_;
};

class TDataEmAnisotropyDlg : public TDataSubtractDlg {
    Q_OBJECT
public:
    explicit TDataEmAnisotropyDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

    // The selected item as the G-factor spectrum; OK closes in every case.
    bool OKBtnClick(bool fromOk) override;
    // r of the source container with that G-factor spectrum, delivered with
    // a copy of it; false when nothing was delivered (a container, another
    // kind of scan, a scan that is no G factor, or a refused calculation).
    bool Calculate(TMeasurement* gFactorScan);

protected:
    void showEvent(QShowEvent* event) override;
    bool ClosesOnlyWhenRun() const override { return false; }
    // The VV scan's description, or "* VV Not Found *".
    QString ActiveWindowText() const override;

private:
    QLabel* LabelMeasVH = nullptr;
};
