/*
 * Collects start values, a channel range and an optional instrument response, runs a level-2 fit
 * on the decay and delivers the fit, its residuals and, if wanted, an impulse scan. The members of
 * setup_ carry the state between the steps: readDecay and UseResponse fill it, ProposeRange
 * derives the permitted channels, and SetupModel adds the typed range just before RunModel.
 * ButtonApplyClick drives one run and decides by the outcome code whether deliver is reached. The
 * parameter fields serve both ways, as starts for a run and as the display of its result.
 */
#include "analysis/TFitLevel2Dlg.h"

#include "analysis/AnalysisExceptions.h"
#include "analysis/AnalysisText.h"
#include "analysis/Level2Utilities.h"
#include "analysis/MicellarFit.h"
#include "analysis/TL2AdvOptionsDlg.h"
#include "analysis/TSelResponseDlg.h"
#include "core/CoreExceptions.h"
#include "core/MeasurementFiles.h"
#include "core/NumberFormat.h"
#include "core/TFitL2Scan.h"
#include "core/TFitScan.h"
#include "core/TMeasContainer.h"
#include "core/TTimeScan.h"
#include "core/TypedValueError.h"
#include "platform/Registry.h"
#include "platform/UiService.h"
#include "plots/PlotRegistry.h"
#include "plots/TPlot2DDlg.h"
#include "widgets/TFloSpEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kOptionsKey = "\\Software\\Qorv\\Vexa\\6.10\\Level2Options";
// Goes into setup_.maxShift; ProposeRange keeps this many channels, and one more, free at the end
// of the decay.
constexpr int32_t kMaxShiftCh = 10;

void showError(const vexa::Exception& e, const char* caption)
{
    vexa::messageBox(vexa::shownMessage(e), QString::fromLatin1(caption), vexa::MsgIcon::Error);
}

// The stored values of a scan (at most its point count).
std::span<const float> valuesOf(const TScan& scan)
{
    // The span views the scan's own storage, so it must not be used after that data is resized or
    // the scan is gone. A negative point count gives an empty span, and a count of 500 with 300
    // stored values gives 300.
    const auto& data = scan.Data();
    const int64_t n = std::clamp<int64_t>(scan.GetPointCount(), 0, static_cast<int64_t>(data.size()));
    return {data.data(), static_cast<size_t>(n)};
}

// The fit range's fields, as their group names them.
constexpr const char* kFitRange = "Fit Range";

// An entered start: empty counts as 0. A refusal names the field (a
// literal: the error keeps it).
double startValue(const QLineEdit* edit, const char* field)
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return 0;
    double v = 0;
    if (!vexa::parseFloSpText(text, v))
        throw vexa::TypedValueError<EConvertError>(text, "floating point value", field);
    return v;
}

// Unlike startValue, this refuses an empty field, since toInt fails on empty text: a fit range has
// no default to fall back on.
int32_t channelValue(const QLineEdit* edit, const char* field)
{
    const QString text = edit->text().trimmed();
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw vexa::TypedValueError<EConvertError>(text, "integer value", field);
    return v;
}

} // namespace

TFitLevel2Dlg::TFitLevel2Dlg(TPlot2DDlg& window, QWidget* parent) : TDataFitDlg(window, parent)
{
    setObjectName(QStringLiteral("FitLevel2Dlg"));
    setWindowTitle(QStringLiteral("Generic Level2 Dialog"));

    parameters_ = new QGridLayout;
    body()->addLayout(parameters_);

    auto* chi = new QHBoxLayout;
    chi->addWidget(new QLabel(QStringLiteral("Chi-squared :"), Bevel1));
    lbChiSq = new QLabel(Bevel1);
    lbChiSq->setObjectName(QStringLiteral("lbChiSq"));
    chi->addWidget(lbChiSq, 1);
    body()->addLayout(chi);
    body()->addWidget(MakeKeptFitNote(Bevel1));

    auto* range = new QGroupBox(QString::fromLatin1(kFitRange) + QLatin1Char(' '), Bevel1);
    auto* r = new QHBoxLayout(range);
    ebLoChannel = new QLineEdit(range);
    ebLoChannel->setObjectName(QStringLiteral("ebLoChannel"));
    ebHiChannel = new QLineEdit(range);
    ebHiChannel->setObjectName(QStringLiteral("ebHiChannel"));
    r->addWidget(ebLoChannel);
    r->addWidget(ebHiChannel);
    body()->addWidget(range);

    auto* response = new QGroupBox(QStringLiteral("Instrument Response"), Bevel1);
    auto* g = new QHBoxLayout(response);
    g->addWidget(new QLabel(QStringLiteral("Use Measurement  : "), response));
    lbResponse = new QLabel(QStringLiteral("None"), response);
    lbResponse->setObjectName(QStringLiteral("lbResponse"));
    g->addWidget(lbResponse, 1);
    btnChangeLamp = new QPushButton(QStringLiteral("Change..."), response);
    btnChangeLamp->setObjectName(QStringLiteral("btnChangeLamp"));
    // Not an auto-default button, so that Enter in one of the dialog's fields does not press it;
    // the same holds for the two buttons below.
    btnChangeLamp->setAutoDefault(false);
    g->addWidget(btnChangeLamp);
    body()->addWidget(response);

    auto* buttons = new QHBoxLayout;
    btnAdvanced = new QPushButton(QStringLiteral("Advanced..."), Bevel1);
    btnAdvanced->setObjectName(QStringLiteral("btnAdvanced"));
    btnAdvanced->setAutoDefault(false);
    btnPrint = new QPushButton(QStringLiteral("Print"), Bevel1);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setAutoDefault(false);
    buttons->addWidget(btnAdvanced);
    buttons->addStretch();
    buttons->addWidget(btnPrint);
    body()->addLayout(buttons);

    // The third Results choice of the level-2 fits.
    replaceItem_ = new QRadioButton(QStringLiteral("Replace in existing window"), rgResult);
    // Joins the button group that ties the two base choices together, under its own id. rgResult
    // must already hold that group, as the pointer is used without a test.
    rgResult->findChild<QButtonGroup*>()->addButton(replaceItem_, ReplaceInExisting);
    rgResult->layout()->addWidget(replaceItem_);

    connect(ButtonApply, &QPushButton::clicked, this, &TFitLevel2Dlg::ButtonApplyClick);
    connect(btnChangeLamp, &QPushButton::clicked, this, &TFitLevel2Dlg::btnChangeLampClick);
    connect(btnAdvanced, &QPushButton::clicked, this, &TFitLevel2Dlg::btnAdvancedClick);
    connect(btnPrint, &QPushButton::clicked, this, &TFitLevel2Dlg::btnPrintClick);

    addModel_ = vexa::PlotRegistryKey(kOptionsKey).readBool("AddModel", false);
    // Has to come after the range fields are made, because ProposeRange writes the proposed
    // channels into them.
    PrepareFitData();
    if (!decay_)
        ButtonApply->setEnabled(false);
}

TFitLevel2Dlg::~TFitLevel2Dlg()
{
    // A destructor must not let an exception out, or the program ends; hence the catch around the
    // registry write.
    try {
        vexa::PlotRegistryKey(kOptionsKey).writeBool("AddModel", addModel_);
    } catch (const vexa::Exception&) {
        // A registry that cannot be written keeps the option it had.
    }
}

// Appends one line to the parameter grid and returns its widgets without adding them to rows_; the
// caller has to store the row, with the response shift last, as RowHeld and SetupModel expect. The
// label pointer itself is kept for error texts, so it must be a literal or live as long. A null
// fixName makes a row without a check box.
TFitLevel2Dlg::Row TFitLevel2Dlg::AddParameterRow(const char* label, const char* valueName,
                                                  const char* deviationName, const char* fixName)
{
    const int line = parameters_->rowCount();
    Row row;
    row.name = label;
    row.label = QString::fromLatin1(label);
    parameters_->addWidget(new QLabel(QString::fromLatin1(label), Bevel1), line, 0);
    row.value = new QLineEdit(Bevel1);
    row.value->setObjectName(QString::fromLatin1(valueName));
    parameters_->addWidget(row.value, line, 1);
    row.deviation = new QLineEdit(Bevel1);
    row.deviation->setObjectName(QString::fromLatin1(deviationName));
    row.deviation->setReadOnly(true);
    parameters_->addWidget(row.deviation, line, 2);
    if (fixName) {
        row.fix = new QCheckBox(QStringLiteral("Fix"), Bevel1);
        row.fix->setObjectName(QString::fromLatin1(fixName));
        parameters_->addWidget(row.fix, line, 3);
    }
    return row;
}

// --- set-up -------------------------------------------------------------------

void TFitLevel2Dlg::readDecay()
{
    // Without a decay the members keep their values, and the constructor disables Apply.
    if (!decay_)
        return;
    decayPoints_ = decay_->GetPointCount();
    step_ = decay_->GetStep();
    GetChannelRange(*decay_, decayFirst_, decayLast_);
    const std::span<const float> values = valuesOf(*decay_);
    // The peak is found as an index into the stored values and turned into a channel by adding the
    // first channel: index 40 in a decay that starts at channel 1 gives 41. A scan without values
    // puts the peak at its first channel.
    peak_ = decayFirst_ + (values.empty() ? 0 : vexa::PeakIndex(values, 0, int32_t(values.size()) - 1));
    setup_.weighting = WeightingOf(*decay_);
    setup_.channelWidth = step_;
}

vexa::L2Weighting TFitLevel2Dlg::WeightingOf(const TTimeScan& decay)
{
    switch (decay.GetStatistics()) {
    case 1: return vexa::L2Weighting::Gaussian;
    case 2: return vexa::L2Weighting::Variances;
    // Every statistics code other than 1 and 2 is treated as Poisson.
    default: return vexa::L2Weighting::Poisson;
    }
}

// Puts the set-up into its state without a response. The decay is read first because the data
// range is copied from it, and the range is proposed last because that needs maxShift and
// responsePresent.
void TFitLevel2Dlg::PrepareFitData()
{
    readDecay();
    setup_.dataFirst = decayFirst_;
    setup_.dataLast = decayLast_;
    setup_.responsePresent = false;
    setup_.maxShift = kMaxShiftCh;
    setup_.responseBackground = 0;
    setup_.responseFirst = 0;
    ProposeRange();
}

// Computes the permitted channels and writes them into both fields, replacing what was typed
// there; SetupModel later checks the entries against the same two limits. Call it again whenever
// the response or its range changes.
void TFitLevel2Dlg::ProposeRange()
{
    lower_ = 1;
    // With 1024 points and a maxShift of 10 this gives 1013; a decay whose last channel is 1000
    // then lowers it to 1000 below.
    upper_ = decayPoints_ - setup_.maxShift - 1;
    if (setup_.responsePresent) {
        // With a response the fit may start before the peak, but only at channels that both the
        // response and the decay cover: first channels 5 and 1 give 5.
        lower_ = std::max({1, responseFirst_, decayFirst_});
        upper_ = std::min(upper_, responseLast_);
    } else {
        // Without a response the fit starts just past the peak: a peak at channel 41 gives 42.
        lower_ = peak_ + 1;
    }
    upper_ = std::min(upper_, decayLast_);
    ebLoChannel->setText(QString::number(lower_));
    ebHiChannel->setText(QString::number(upper_));
}

bool TFitLevel2Dlg::RowHeld(size_t i) const
{
    const Row& row = rows_[i];
    // The last row is the response shift: nothing to shift without one.
    return (row.fix && row.fix->isChecked()) || (i + 1 == rows_.size() && !setup_.responsePresent);
}

// Turns the fields into starts and held flags in row order and stores the fit range in setup_. Bad
// text throws EConvertError and a range outside the limits throws EInvalidParameter;
// ButtonApplyClick shows either one and runs no fit. The new range is stored only after both
// checks, so a refused entry leaves the former fitFirst and fitLast in place.
TFitLevel2Dlg::Entry TFitLevel2Dlg::SetupModel()
{
    Entry entry;
    const size_t n = rows_.size();
    entry.starts.resize(n);
    entry.held.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Row& row = rows_[i];
        entry.held[i] = RowHeld(i);
        entry.starts[i] = startValue(row.value, row.name);
    }
    // A free shift starts from 0 on each run, whatever its field shows, while a held one keeps the
    // entered value.
    if (n > 0 && !entry.held[n - 1])
        entry.starts[n - 1] = 0;
    setup_.maxShift = kMaxShiftCh;
    const int32_t lo = channelValue(ebLoChannel, kFitRange);
    const int32_t hi = channelValue(ebHiChannel, kFitRange);
    if (lo < lower_) {
        // The field gets the limit back before the throw, so the next Apply can go ahead with a
        // permitted channel.
        ebLoChannel->setText(QString::number(lower_));
        throw EInvalidParameter("Lower channel out of range");
    }
    if (hi > upper_) {
        ebHiChannel->setText(QString::number(upper_));
        throw EInvalidParameter("Upper channel out of range");
    }
    setup_.fitFirst = lo;
    setup_.fitLast = hi;
    return entry;
}

// --- response and options ---------------------------------------------------

void TFitLevel2Dlg::UseResponse(TMeasurement& chosen)
{
    // Anything that is not a TScan is ignored, and the response in use stays.
    auto* scan = dynamic_cast<TScan*>(&chosen);
    if (!scan)
        return;
    // The dialog owns this copy, so the fit does not depend on the chosen scan staying alive. The
    // cast relies on the copy being a TScan like the scan it was made from.
    std::unique_ptr<TMeasurement> copy = CopyScan(chosen);
    response_.reset(static_cast<TScan*>(copy.release()));
    // A response of another window joins the container as a copy too; the
    // dialog fits with its own, under the label the joined copy got.
    if (scan->GetContainer() != SourceContainer)
        response_->SetDescription(JoinResponse(chosen)->GetDescription());
    lbResponse->setText(vexa::latin1(response_->GetDescription()));
    GetChannelRange(*response_, responseFirst_, responseLast_);
    setup_.responsePresent = true;
    setup_.responseFirst = responseFirst_;
    // Comes after responsePresent and the response range are set, since both decide the limits.
    ProposeRange();
    // From here on the data range follows the response's channels instead of the decay's, until
    // ClearResponse hands it back.
    setup_.dataFirst = responseFirst_;
    setup_.dataLast = responseLast_;
    const std::span<const float> values = valuesOf(*response_);
    // Each newly chosen response brings its own estimate, which replaces a background entered in
    // the advanced options. A response without values counts as 0.
    setup_.responseBackground =
        values.empty() ? 0.0f
                       : static_cast<float>(vexa::EstimateBackground(values, 0, int32_t(values.size()) - 1));
}

void TFitLevel2Dlg::ClearResponse()
{
    response_.reset();
    lbResponse->setText(QStringLiteral("None"));
    setup_.responsePresent = false;
    setup_.responseFirst = 0;
    setup_.responseBackground = 0;
    // Without a response the weights are taken over the decay again.
    setup_.dataFirst = decayFirst_;
    setup_.dataLast = decayLast_;
    // With responsePresent already false, the lower limit returns to the channel after the peak
    // and the last channel of the former response no longer counts.
    ProposeRange();
}

void TFitLevel2Dlg::btnChangeLampClick()
{
    TSelL2ResponseDlg chooser(MainWindow(), this);
    const int result = chooser.exec();
    // The answer No means fitting without a response; any other answer but OK keeps the present
    // one.
    if (result == vexa::MrNo) {
        ClearResponse();
        return;
    }
    if (result != vexa::MrOk || !chooser.ResponseChosen() || !chooser.Response())
        return;
    try {
        UseResponse(*chooser.Response());
    } catch (const vexa::Exception& e) {
        showError(e, "Error in entered parameters");
    }
}

void TFitLevel2Dlg::btnAdvancedClick()
{
    TL2AdvOptionsDlg options(this);
    options.SetOptions(setup_.responsePresent, setup_.responseBackground, setup_.weighting, addModel_);
    // Leaving the options any other way than by accepting them changes nothing.
    if (options.exec() == QDialog::Accepted)
        TakeAdvancedOptions(options.AddModel(), options.Weighting(), options.Background());
}

void TFitLevel2Dlg::TakeAdvancedOptions(bool addModel, vexa::L2Weighting weighting, double background)
{
    addModel_ = addModel;
    setup_.weighting = weighting;
    // The background belongs to the response, so without one the entered number is dropped and
    // setup_ keeps its 0.
    if (setup_.responsePresent)
        setup_.responseBackground = static_cast<float>(background);
}

TFitLevel2Dlg::ResultChoice TFitLevel2Dlg::Results() const
{
    // Asked first, because the base class knows only its own two choices and its index cannot
    // stand for this third one.
    if (replaceItem_->isChecked())
        return ReplaceInExisting;
    return ResultItemIndex() == 0 ? AddToExisting : CreateNew;
}

void TFitLevel2Dlg::SetResults(ResultChoice choice)
{
    if (choice == ReplaceInExisting)
        replaceItem_->setChecked(true);
    else
        SetResultItemIndex(choice == AddToExisting ? 0 : 1);
}

// --- the fit -------------------------------------------------------------------

void TFitLevel2Dlg::ButtonApplyClick()
{
    if (!decay_)
        return;
    Outcome outcome;
    try {
        // SetupModel runs to its end before RunModel is called, so a refused entry never reaches
        // the fit.
        outcome = RunModel(SetupModel());
    } catch (const EConvertError& e) {
        showError(e, "Error in parameters");
        return;
    } catch (const EInvalidParameter& e) {
        showError(e, "Error in entered parameters");
        return;
    }
    // The numbers are shown for every outcome, also for a fit that failed or is then turned down.
    showOutcome(outcome);
    // The notes of the previous run go before the outcome is judged, so none of them stays beside
    // a new result.
    reportFailure_.clear();
    chiSquareNote_.clear();
    smoothingNote_.clear();
    ShowKeptFitNote();
    if (outcome.code == vexa::kL2Rejected) {
        // Counts that the fit converged on far above the chi-square they
        // allow: the set-up is likely wrong, and the operator decides.
        const auto freeCount = static_cast<int32_t>(std::count(outcome.held.begin(), outcome.held.end(), false));
        // The second argument is the number of fitted channels less the free parameters: channels
        // 42 to 1000 are 959, and with 4 parameters free that makes 955.
        const double factor = AskToKeepFit(outcome.chiSquare, setup_.fitLast - setup_.fitFirst + 1 - freeCount,
                                           QString::fromStdString(outcome.reason));
        // A factor of 0 or less means the fit is not kept: no scans are made, though its numbers
        // stay in the fields.
        if (factor <= 0)
            return;
        // Only the deviations are scaled; the values, the chi-square and the curves go on as the
        // fit gave them. A factor of 3 turns a deviation of 0.02 into 0.06. They are then shown
        // again, so that the dialog and the delivered scan agree.
        Outcome kept = outcome;
        for (double& d : kept.deviations)
            d *= factor;
        showOutcome(kept);
        smoothingNote_ = SmoothingNote();
        ShowKeptFitNote();
        deliver(kept);
        return;
    }
    // Any other code ends the run with a message and without scans; the text stays in
    // reportFailure_ after the box is closed.
    if (outcome.code != vexa::kL2Converged) {
        reportFailure_ = QString::fromLatin1(vexa::level2ResultMessage(outcome.code));
        if (!outcome.reason.empty())
            reportFailure_ += QStringLiteral("\r\n\r\n") + QString::fromStdString(outcome.reason);
        vexa::messageBox(reportFailure_, QStringLiteral("Information"), vexa::MsgIcon::Information);
        return;
    }
    smoothingNote_ = SmoothingNote();
    ShowKeptFitNote();
    deliver(outcome);
}

// Writes the results over the starts, so the next Apply sets out from the fitted values, rounded
// to the 5 digits GeneralText keeps. Rows for which the outcome has no entry keep their text.
void TFitLevel2Dlg::showOutcome(const Outcome& outcome)
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (i < outcome.values.size())
            rows_[i].value->setText(GeneralText(outcome.values[i]));
        if (i < outcome.deviations.size())
            rows_[i].deviation->setText(GeneralText(outcome.deviations[i]));
    }
    lbChiSq->setText(QString::fromStdString(vexa::Format("%.3f", double(outcome.chiSquare))));
}

// Builds the scans first and only then chooses where they go, so that replacing old fits cannot
// touch the new ones. It does not use the base class's three result steps, and therefore marks the
// container unsaved and refreshes the window itself.
void TFitLevel2Dlg::deliver(const Outcome& outcome)
{
    std::unique_ptr<TFitL2Scan> fit = MakeFitScan(outcome);
    // A borrowed pointer for the steps up to the reset below; the unique_ptr still owns the scan.
    FitScan = fit.get();
    // The engine's own weighted residuals; the level-2 fit computes no
    // residual statistics, so they stay 0.
    vexa::FitResiduals weighted;
    weighted.weighted = outcome.residuals;
    SetResiduals(weighted);
    std::unique_ptr<TFitResidualsScan> residuals = MakeResidualsScan();
    std::unique_ptr<TFitL2Scan> impulse;
    // Has to be built while fit still holds the scan, because fit is moved into a container
    // further down. Without a response there is no impulse scan, even with the option on.
    if (setup_.responsePresent && addModel_)
        impulse = MakeImpulseScan(*fit, outcome);
    FitScan = nullptr; // the container owns it from here on

    if (Results() == CreateNew) {
        auto c = std::make_unique<TMeasContainer>("Multi Time Scan", 1500, "Time Scan");
        // Copies go into the new container, since the decay stays where it is and the dialog needs
        // its own response for the next Apply.
        c->AddScan(CopyScan(*decay_));
        if (response_)
            c->AddScan(CopyScan(*response_));
        c->AddScan(std::move(fit));
        c->AddScan(std::move(residuals));
        if (impulse)
            c->AddScan(std::move(impulse));
        c->CreatePlotWindow();
        c.release(); // owned by its window
        return;
    }
    if (Results() == ReplaceInExisting) {
        // Every earlier fit, residuals and autocorrelation scan goes.
        for (int i = SourceContainer->ScanCount() - 1; i >= 0; --i)
            if (dynamic_cast<const TFitScan*>(&SourceContainer->GetScan(i)))
                SourceContainer->DeleteScan(i);
    }
    SourceContainer->AddScan(std::move(fit));
    SourceContainer->AddScan(std::move(residuals));
    if (impulse)
        SourceContainer->AddScan(std::move(impulse));
    SourceContainer->Saved = false;
    // The window may have been closed meanwhile; the scans are then in the container, but there is
    // nothing to redraw.
    if (TPlot2DDlg* w = SourceWindow()) {
        w->As2FPlot1Click();
        w->ReloadTraces();
        w->Redraw();
        w->raise();
    }
}

std::unique_ptr<TFitL2Scan> TFitLevel2Dlg::MakeFitScan(const Outcome& outcome)
{
    const std::string typeName = ModelName() + " Level2 Fit Time Scan";
    auto f = std::make_unique<TFitL2Scan>(decay_->GetDescription() + " Fit", 6200, typeName);
    f->Assign(*decay_);
    // Description, type code and type name are set after Assign, so that nothing taken over from
    // the decay stands in their place.
    f->SetDescription(decay_->GetDescription() + " Fit");
    f->SetTypeCode(6200);
    f->SetTypeName(typeName);
    // Channels become X values through the step: with a step of 0.5, channels 42 to 1000 give 21
    // to 500. The product is formed in double and narrowed once.
    f->SetXMin(static_cast<float>(double(step_) * setup_.fitFirst));
    f->SetXMax(static_cast<float>(double(step_) * setup_.fitLast));
    const int32_t n = std::max(f->UpdatePointCount(), 0);
    f->Data().assign(outcome.fitted.begin(), outcome.fitted.end());
    // The data must match the point count of the new X range: a shorter curve is filled up with
    // zeros, a longer one is cut. The Y range is taken after that.
    f->Data().resize(size_t(n), 0.0f);
    f->UpdateYRange();
    f->SetParamB(outcome.chiSquare);
    f->SetModelKind(ModelKind());
    const int32_t count = static_cast<int32_t>(rows_.size());
    f->SetParameterCount(count);
    for (int32_t i = 0; i < count; ++i) {
        const auto k = size_t(i);
        // Parameters the outcome says nothing about are stored as free, with value and deviation
        // 0.
        f->SetParameter(i, k < outcome.held.size() && outcome.held[k],
                        k < outcome.deviations.size() ? float(outcome.deviations[k]) : 0.0f,
                        k < outcome.values.size() ? float(outcome.values[k]) : 0.0f);
    }
    return f;
}

std::unique_ptr<TFitL2Scan> TFitLevel2Dlg::MakeImpulseScan(const TFitL2Scan& fit, const Outcome& outcome)
{
    const std::string typeName = ModelName() + " Level2 Fit Time Scan Imp";
    auto s = std::make_unique<TFitL2Scan>("Delta Impulse", 6200, typeName);
    s->Assign(fit);
    s->SetXMin(step_);
    // The impulse has an X axis of its own that begins at one step, not at the fit range: a fit of
    // 959 points with a step of 0.5 gives 0.5 to 480. The count is read from the fit, as this
    // scan's own has yet to be updated.
    s->SetXMax(static_cast<float>(double(step_) * (fit.GetPointCount() + 1)));
    const int32_t n = std::max(s->UpdatePointCount(), 0);
    s->SetDescription("Delta Impulse");
    s->SetTypeName(typeName);
    s->Data().assign(outcome.impulse.begin(), outcome.impulse.end());
    s->Data().resize(size_t(n), 0.0f);
    s->UpdateYRange();
    return s;
}

// Formats a number with 5 significant digits and no trailing zeros, in plain notation where it
// fits and with an exponent otherwise: 2.5 stays "2.5", 123456 becomes "1.2346E5".
QString TFitLevel2Dlg::GeneralText(double x)
{
    constexpr int kDigits = 5;
    // NaN and infinities are dealt with first because their printed form has no exponent to read
    // below. Zero is separate too: being under 1e-5, it would come out as "0E0".
    if (std::isnan(x))
        return QStringLiteral("NAN");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (x == 0)
        return QStringLiteral("0");
    // The digits and exponent of x rounded to 5 significant digits.
    const std::string e = vexa::Format("%.*e", kDigits - 1, x);
    const size_t ePos = e.find('e');
    // Taken from the rounded text, not from x, so that rounding up counts: 99999.6 prints as
    // 1.0000e+05, has exponent 5 and becomes "1E5".
    const int exponent = std::stoi(e.substr(ePos + 1));
    std::string text;
    if (exponent >= kDigits || std::fabs(x) < 1e-5) {
        std::string mantissa = e.substr(0, ePos);
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (mantissa.back() == '.')
            mantissa.pop_back();
        text = mantissa + "E" + std::to_string(exponent);
    } else {
        // The decimals fill up to 5 significant digits: 0.00012 has exponent -4, is printed with 8
        // decimals as 0.00012000 and is trimmed to 0.00012.
        text = vexa::Format("%.*f", std::max(kDigits - 1 - exponent, 0), x);
        // Zeros are cut only behind a decimal point; without this test 12340 would shrink to 1234.
        if (text.find('.') != std::string::npos) {
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.')
                text.pop_back();
        }
    }
    return QString::fromStdString(text);
}
