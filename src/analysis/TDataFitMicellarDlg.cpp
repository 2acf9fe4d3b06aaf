/*
 * Sets up the entry rows of a micellar decay fit and carries the set-up to the fitting library and
 * its answer back. The constructor creates the rows before it fills in their starting texts.
 * RunModel then builds the input from the decay, the optional response and the entered starts,
 * runs the fit and repackages the result as an Outcome for the base dialog.
 */
#include "analysis/TDataFitMicellarDlg.h"

#include "core/TTimeScan.h"

#include <QLineEdit>

#include <algorithm>

TDataFitMicellarDlg::TDataFitMicellarDlg(TPlot2DDlg& window, QWidget* parent) : TFitLevel2Dlg(window, parent)
{
    setObjectName(QStringLiteral("DataFitMicellarDlg"));
    setWindowTitle(QStringLiteral("Fit Micellar Model"));
    BindParameterControls();
    const char* defaults[] = {"0.2", "", "1.5", "11", "1.3", "0"};
    for (size_t i = 0; i < rows_.size(); ++i)
        rows_[i].value->setText(QString::fromLatin1(defaults[i]));
    // B starts empty and takes no typing; its row is also the one bound without a fix box.
    rows_[vexa::tMicellarModel::B].value->setEnabled(false);
}

void TDataFitMicellarDlg::BindParameterControls()
{
    // The order matters: the constructor's default texts go by position, and B's row is found by
    // its tMicellarModel index.
    rows_ = {
        AddParameterRow("A", "ebA", "ebSDA", "cbFixA"),
        AddParameterRow("B", "ebB", "ebSDB", nullptr),
        AddParameterRow("C", "ebC", "ebSDC", "cbFixC"),
        AddParameterRow("Tau1", "ebTau1", "ebSDTau1", "cbFixTau1"),
        AddParameterRow("Tau2", "ebTau2", "ebSDTau2", "cbFixTau2"),
        AddParameterRow("Shift (ch)", "ebShift", "ebSDShift", "cbFixShift"),
    };
}

QString TDataFitMicellarDlg::ReportEquation() const
{
    // At t = 0 the exponent is 0 and the curve is A+B; long after Tau2 it falls as B exp(-C)
    // exp(-t/Tau1) towards A.
    return QStringLiteral("A+B exp(-t/\u03C41-C(1-exp(-t/\u03C42)))");
}

vexa::MicellarFitInput TDataFitMicellarDlg::FitInput(const Entry& entry) const
{
    vexa::MicellarFitInput in;
    // The decay's values over the data range (the response's channels when
    // there is one), at their own channels.
    const auto& data = decay_->Data();
    const int32_t stored =
        static_cast<int32_t>(std::clamp<int64_t>(decay_->GetPointCount(), 0, int64_t(data.size())));
    const int32_t first = std::max(setup_.dataFirst, decayFirst_);
    // The last stored channel also bounds the range: 100 values from channel 10 end at 109,
    // whatever dataLast says.
    const int32_t last = std::min({setup_.dataLast, decayLast_, decayFirst_ + stored - 1});
    in.decayFirst = first;
    if (last >= first) {
        in.decay = {data.data() + (first - decayFirst_), size_t(last - first + 1)};
        if (setup_.weighting == vexa::L2Weighting::Variances) {
            const auto& variances = decay_->SecondData();
            const int64_t from = first - decayFirst_;
            // Variances may be fewer than the decay's values. With 3 of them and from = 5, count
            // becomes 0 and the start is held at the end, so nothing past the array is addressed.
            const int64_t count = std::clamp<int64_t>(int64_t(variances.size()) - from, 0, last - first + 1);
            in.variances = {variances.data() + std::min<int64_t>(from, int64_t(variances.size())), size_t(count)};
        }
    } else {
        in.decayFirst = decayFirst_;
    }
    in.weighting = setup_.weighting;
    if (setup_.responsePresent && response_) {
        const auto& r = response_->Data();
        in.response = {r.data(), size_t(std::clamp<int64_t>(response_->GetPointCount(), 0, int64_t(r.size())))};
        in.responseFirst = responseFirst_;
        in.responseBackground = setup_.responseBackground;
    }
    in.lo = setup_.fitFirst;
    in.hi = setup_.fitLast;
    in.channelWidth = setup_.channelWidth;
    in.maxShiftCh = setup_.maxShift;
    for (size_t k = 0; k < in.starts.size() && k < entry.starts.size(); ++k) {
        in.starts[k] = entry.starts[k];
        in.held[k] = entry.held[k];
    }
    return in;
}

vexa::MicellarFitResult TDataFitMicellarDlg::Fit(const vexa::MicellarFitInput& input)
{
    return vexa::runMicellarFit(input);
}

TFitLevel2Dlg::Outcome TDataFitMicellarDlg::RunModel(const Entry& entry)
{
    // A failed fit takes the same path: code and reason are handed on unjudged.
    const vexa::MicellarFitResult r = Fit(FitInput(entry));
    Outcome out;
    out.code = r.code;
    out.values.assign(r.values.begin(), r.values.end());
    out.deviations.assign(r.deviations.begin(), r.deviations.end());
    out.held.assign(r.held.begin(), r.held.end());
    out.chiSquare = r.chiSquare;
    out.reason = r.reason;
    out.fitted = r.fitted;
    out.residuals = r.residuals;
    out.impulse = r.impulse;
    return out;
}
