#pragma once
// TDataFitMicellarDlg ("Fit Micellar Model"): the level-2 fit of the
// micellar quenching model (MicellarFit.h). Rows in the model's parameter
// order: A (background), B (amplitude, always fitted: its start comes from
// the data), C (mean quencher term), Tau1 and Tau2 (lifetimes in the
// decay's x unit), Shift (channels of response shift; held without a
// response).

#include "analysis/MicellarFit.h"
#include "analysis/TFitLevel2Dlg.h"

class TDataFitMicellarDlg : public TFitLevel2Dlg {
    Q_OBJECT
public:
    explicit TDataFitMicellarDlg(TPlot2DDlg& window, QWidget* parent = nullptr);

    // The fit's input as the form gives it: the decay over the data range,
    // the response over its own channels, the set-up and the rows.
    vexa::MicellarFitInput FitInput(const Entry& entry) const;

protected:
    void BindParameterControls() override;
    Outcome RunModel(const Entry& entry) override;
    std::string ModelName() const override { return "Micellar"; }
    int32_t ModelKind() const override { return vexa::tMicellarModel::kMicellarKind; }
    QString ReportEquation() const override;
    // The fit itself (runMicellarFit).
    virtual vexa::MicellarFitResult Fit(const vexa::MicellarFitInput& input);
};
