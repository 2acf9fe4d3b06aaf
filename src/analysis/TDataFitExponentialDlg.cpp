/*
 * Runs exponential fits on the decay the base dialog found and puts the fitted curve and its
 * residuals into a container as new scans. Apply checks the typed numbers, lets the dialog's own
 * PrepareFit read the set-up into eqn, ctrl, lo and hi, and then BaseApply runs the fit, shows the
 * values and builds the scans. Lifetimes are typed and shown in the display unit but are held in
 * eqn.tau in channels from RunFit on, so the estimates must be read again before each run. A fit
 * that fails leaves its start values on screen without amplitudes or deviations. The tail and
 * anisotropy dialogs at the end differ in how they prepare the set-up.
 */
#include "analysis/TDataFitExponentialDlg.h"

#include "analysis/FitValueText.h"

#include "analysis/AnalysisExceptions.h"
#include "analysis/AnalysisText.h"
#include "core/MeasurementFiles.h"
#include "core/NumberFormat.h"
#include "plots/PlotPrinter.h"
#include "core/TFitScan.h"
#include "widgets/TFloSpEdit.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2dLifetimeDlg.h"
#include "core/TTimeScan.h"
#include "core/TimeUnits.h"
#include "core/TypedValueError.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// On false the callers ignore value, or use 0 in its place, so no partly parsed number reaches the
// set-up.
bool toNumber(const QLineEdit* edit, double& value)
{
    return vexa::parseFloSpText(edit->text(), value);
}

// The labels of the fit range's fields, which their refusals name.
constexpr const char* kRangeFrom = "Fitting Range From";
constexpr const char* kRangeTo = "To";

// A refusal of what a field holds, naming the field as its window shows it.
QString named(const QLineEdit* edit, const QString& message)
{
    const QString name = vexa::FieldLabel(edit);
    return name.isEmpty() ? message : name + QStringLiteral(": ") + message;
}

// Nothing entered, or a number the parser accepts.
bool acceptableNumber(const QLineEdit* edit)
{
    double v = 0;
    return edit->text().trimmed().isEmpty() || toNumber(edit, v);
}

// The power of ten of a display unit ("s" 0 ... "ps" 12).
int unitPower(const std::string& unit)
{
    if (unit == "s")
        return 0;
    if (unit == "ms")
        return 3;
    if (unit == vexa::kMicroSeconds)
        return 6;
    if (unit == "ps")
        return 12;
    // Any unit not listed above, nanoseconds among them, gives 9.
    return 9;
}

// x as a 64-bit integer, held to the type's range.
int64_t clampToInt64(long double x)
{
    // Casting a value outside the type's range is undefined, so both ends are tested first. Where
    // long double is no wider than double the literal rounds up to 2^63, and >= still catches that
    // value.
    if (x >= 9223372036854775807.0L)
        return std::numeric_limits<int64_t>::max();
    if (x <= -9223372036854775808.0L)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(x);
}

void showSetupError(const vexa::Exception& e, const char* caption)
{
    vexa::messageBox(vexa::shownMessage(e), QString::fromLatin1(caption), vexa::MsgIcon::Error);
}

} // namespace

TDataFitExponentialDlg::TDataFitExponentialDlg(TPlot2DDlg& window, QWidget* parent)
    : TDataFitDlg(window, parent)
{
    setObjectName(QStringLiteral("DataFitExponentialDlg"));
    resultItems_[0]->setText(QStringLiteral("Add to existing window        "));
    // Must be set before InitFitSetup, which uses it to tell whether the window's visible limits
    // are channels or times.
    channelAxis_ = window.XScaleOption() == 1;

    details_ = new QWidget(Bevel1);
    auto* details = new QVBoxLayout(details_);
    details->setContentsMargins(0, 0, 0, 0);
    body()->addWidget(details_);

    // The widgets start as children of the dialog and move to the panel whose layout takes them
    // in. Hiding details_ therefore hides the whole table at roll-up.
    auto lineEdit = [this](const QString& name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(readOnly);
        return e;
    };
    auto label = [this](const QString& text, const QString& name = {}) {
        auto* l = new QLabel(text, this);
        if (!name.isEmpty())
            l->setObjectName(name);
        return l;
    };

    // The lifetimes with their "Fix" boxes, amplitudes and deviations.
    auto* grid = new QGridLayout;
    const QString unitText; // set once the step's unit is known
    grid->addWidget(label(QStringLiteral("Lifetime")), 0, 1);
    grid->addWidget(label(unitText, QStringLiteral("LbUnitsT1")), 0, 2);
    grid->addWidget(label(QStringLiteral("Std. Dev.")), 0, 3);
    grid->addWidget(label(unitText, QStringLiteral("LbUnitsUT1")), 0, 4);
    grid->addWidget(label(QStringLiteral("Rel %")), 0, 7);
    // The object names differ in case and lookup by name is case-sensitive, so they have to be
    // spelled exactly like this.
    const char* tauNames[4] = {"EditTau1", "Edittau2", "Edittau3", "Edittau4"};
    for (int k = 0; k < 4; ++k) {
        const QString n = QString::number(k + 1);
        const int row = k + 1;
        grid->addWidget(label(QStringLiteral("\u03C4") + n), row, 0);
        tauEdits_[k] = lineEdit(QString::fromLatin1(tauNames[k]), false);
        grid->addWidget(tauEdits_[k], row, 1);
        tauFix_[k] = new QCheckBox(QStringLiteral("Fix"), this);
        tauFix_[k]->setObjectName(QStringLiteral("CheckBoxtau") + n);
        grid->addWidget(tauFix_[k], row, 2);
        sdTau_[k] = lineEdit(QStringLiteral("SDTau") + n, true);
        grid->addWidget(sdTau_[k], row, 3);
        grid->addWidget(label(QStringLiteral("B") + n), row, 4);
        bEdits_[k] = lineEdit(QStringLiteral("EditB") + n, true);
        grid->addWidget(bEdits_[k], row, 5);
        sdB_[k] = lineEdit(QStringLiteral("SDB") + n, true);
        grid->addWidget(sdB_[k], row, 6);
        relB_[k] = lineEdit(QStringLiteral("RelB") + n, true);
        grid->addWidget(relB_[k], row, 7);
        connect(tauEdits_[k], &QLineEdit::editingFinished, this, [this, k] { checkLifetimeField(k); });
        // clicked is not emitted by setChecked, so CompactLifetimes can move the marks between
        // rows without fixClicked running in the middle of its loop.
        connect(tauFix_[k], &QCheckBox::clicked, this, [this] { fixClicked(); });
    }
    grid->addWidget(label(QStringLiteral("A")), 5, 0);
    EditA = lineEdit(QStringLiteral("EditA"), false);
    grid->addWidget(EditA, 5, 1);
    CheckBoxA = new QCheckBox(QStringLiteral("Fix"), this);
    CheckBoxA->setObjectName(QStringLiteral("CheckBoxA"));
    grid->addWidget(CheckBoxA, 5, 2);
    connect(EditA, &QLineEdit::editingFinished, this, [this] { CheckNumberField(EditA); });
    connect(CheckBoxA, &QCheckBox::clicked, this, [this] { fixClicked(); });
    details->addLayout(grid);

    auto* chi = new QHBoxLayout;
    chi->addWidget(label(QStringLiteral("Chi-squared:")));
    LbValueChisq = label(QString(), QStringLiteral("LbValueChisq"));
    chi->addWidget(LbValueChisq);
    chi->addStretch();
    details->addLayout(chi);

    // Lies inside details_, so whatever is added here is hidden with the table when the dialog is
    // rolled up.
    extra_ = new QVBoxLayout;
    details->addLayout(extra_);

    fitRange_ = new QGroupBox(QStringLiteral("Fit Range "), this);
    auto* range = new QHBoxLayout(fitRange_);
    range->addWidget(label(QString::fromLatin1(kRangeFrom)));
    LoChannel = lineEdit(QStringLiteral("LoChannel"), false);
    range->addWidget(LoChannel);
    range->addWidget(label(QString::fromLatin1(kRangeTo)));
    HiChannel = lineEdit(QStringLiteral("HiChannel"), false);
    range->addWidget(HiChannel);
    range->addWidget(label(QStringLiteral("Channel")));
    body()->addWidget(fitRange_);

    // The compact view of a rolled-up dialog.
    tauPanel = new QWidget(Bevel1);
    tauPanel->setObjectName(QStringLiteral("tauPanel"));
    auto* compact = new QGridLayout(tauPanel);
    // Rows 0 to 3 show the lifetimes and row 4 the chi-square; ShowResults and BaseApply write to
    // tauPanelLabels_ by these indexes.
    for (int k = 0; k < 5; ++k) {
        compact->addWidget(label(k < 4 ? QStringLiteral("\u03C4") + QString::number(k + 1)
                                       : QStringLiteral("Chi-squared")),
                           k, 0);
        tauPanelLabels_[k] = label(QStringLiteral(": "));
        compact->addWidget(tauPanelLabels_[k], k, 1);
    }
    tauPanel->hide();
    body()->addWidget(tauPanel);
    // Under the chi-square in both views.
    body()->addWidget(MakeKeptFitNote(Bevel1));

    auto* tools = new QHBoxLayout;
    PrintBtn = new QPushButton(QStringLiteral("Print..."), this);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    BitBtnRollUp = new QPushButton(QStringLiteral("Roll Up"), this);
    BitBtnRollUp->setObjectName(QStringLiteral("BitBtnRollUp"));
    BitBtnRollDown = new QPushButton(QStringLiteral("Roll Down"), this);
    BitBtnRollDown->setObjectName(QStringLiteral("BitBtnRollDown"));
    BitBtnRollDown->hide();
    for (QPushButton* b : {PrintBtn, BitBtnRollUp, BitBtnRollDown}) {
        // With autoDefault on, Enter typed in a field of a dialog could press one of these
        // buttons.
        b->setAutoDefault(false);
        tools->addWidget(b);
    }
    tools->addStretch();
    body()->addLayout(tools);
    connect(PrintBtn, &QPushButton::clicked, this, &TDataFitExponentialDlg::PrintBtnClick);
    connect(BitBtnRollUp, &QPushButton::clicked, this, &TDataFitExponentialDlg::BitBtnRollUpClick);
    connect(BitBtnRollDown, &QPushButton::clicked, this, &TDataFitExponentialDlg::BitBtnRollDownClick);
    connect(ButtonApply, &QPushButton::clicked, this, &TDataFitExponentialDlg::ButtonApplyClick);

    // InitFitSetup needs a decay and finds the unit the labels below show. Without a decay the
    // dialog still opens, but Apply stays off.
    if (decay_) {
        InitFitSetup();
    } else {
        ButtonApply->setEnabled(false);
    }
    const QString units = channelAxis_ ? QStringLiteral("Ch") : vexa::latin1(unit_);
    findChild<QLabel*>(QStringLiteral("LbUnitsT1"))->setText(units);
    findChild<QLabel*>(QStringLiteral("LbUnitsUT1"))->setText(units);
}

TDataFitExponentialDlg::~TDataFitExponentialDlg() = default;

// Derives the step, its display unit and the first proposal for the fit range. The range starts
// one channel after the first usable one: with a step of 0.5, XMin -5 and XMax 100 the first
// channel is -10, held to 0, so lo becomes 1 and hi 200.
void TDataFitExponentialDlg::InitFitSetup()
{
    step_ = decay_->GetStep();
    ScaleNsToUnit(step_, scaledStep_, unit_);
    unitPower_ = unitPower(unit_);
    eqn.shift = 1.0f;
    // Channels before time 0 are not fitted (CurveOf).
    const int32_t first = std::max(vexa::roundToInt(decay_->GetXMin() / static_cast<long double>(step_)), 0);
    TPlot2DDlg* w = SourceWindow();
    if (w && w->zoomed()) {
        // On a channel axis the visible limits are already channels, so they are divided by 1; on
        // a time axis they are divided by the step.
        const long double d = channelAxis_ ? 1.0L : static_cast<long double>(step_);
        hi = vexa::roundToInt(w->visibleXMax() / d);
        lo = std::max(vexa::roundToInt(w->visibleXMin() / d), first);
        // A window zoomed out to the left end gets the same start as one that is not zoomed, one
        // channel after the first.
        if (lo == first)
            lo = first + 1;
    } else {
        hi = vexa::roundToInt(decay_->GetXMax() / static_cast<long double>(step_));
        lo = first + 1;
    }
    ctrl.max_shift = 10.0f;
    // In fit_A and fit_T 1 means fitted and 0 held. Starting with 1 matches the Fix boxes, which
    // start unticked.
    ctrl.fit_A = 1;
    for (int32_t& f : ctrl.fit_T)
        f = 1;
}

void TDataFitExponentialDlg::showEvent(QShowEvent* event)
{
    TDataFitDlg::showEvent(event);
    // The fields are filled here and not in the constructor, so a range that a derived constructor
    // changed is the one shown. Typing that was never applied is replaced by lo and hi at the next
    // show.
    LoChannel->setText(QString::number(lo));
    HiChannel->setText(QString::number(hi));
    tauEdits_[0]->setFocus();
}

void TDataFitExponentialDlg::hideEvent(QHideEvent* event)
{
    FormHide();
    TDataFitDlg::hideEvent(event);
}

// Rolls the dialog down as it is hidden, so that it next opens with the full table and the fit
// range.
void TDataFitExponentialDlg::FormHide()
{
    BitBtnRollDownClick();
}

int32_t TDataFitExponentialDlg::FindPeak(const float* data, int32_t first, int32_t count,
                                         int64_t& total)
{
    // Finds the channel of the highest value and the sum of the values. Of equal maxima the first
    // wins, and without a value above 0 the answer is first. For first 10 and the data 3, 9, 9, 2
    // the peak is channel 11 and the total 23.
    int32_t peak = first;
    float best = 0;
    // Summed wide and held to the 64-bit range: counts of an imported curve
    // may be any float.
    long double sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (data[i] > best) {
            best = data[i];
            peak = first + i;
        }
        // Infinite and NaN values are left out, so the sum stays a number that clampToInt64 can
        // order. Fractions are cut value by value: 2.7 and 2.7 add 4, not 5.
        if (std::isfinite(data[i]))
            sum += std::trunc(static_cast<long double>(data[i]));
    }
    total = clampToInt64(sum);
    return peak;
}

// --- edits -------------------------------------------------------------------

bool TDataFitExponentialDlg::refuseTyping(QLineEdit* edit, const QString& message, const QString& caption,
                                          vexa::MsgIcon icon)
{
    // The typing stays for the operator to mend. Told once for each text:
    // the same text refused again (Enter, then the button it presses; the
    // focus the box takes) only beeps.
    QString& told = toldText_[edit];
    if (told == edit->text()) {
        vexa::messageBeep(vexa::BeepType::Default);
        return false;
    }
    // Stored before the box opens, because the box takes the focus from the field and
    // editingFinished then brings the same text back here.
    told = edit->text();
    vexa::messageBox(named(edit, message), caption, icon);
    return false;
}

// An empty field is accepted; the set-up later reads it as 0.
bool TDataFitExponentialDlg::CheckNumberField(QLineEdit* edit)
{
    if (acceptableNumber(edit)) {
        // Forgets the refused text, so the same mistake made again after a good entry is explained
        // again and does not just beep.
        toldText_.erase(edit);
        return true;
    }
    return refuseTyping(edit, vexa::typedValueMessage(edit->text(), "floating point value"),
                        QStringLiteral("Invalid Fit Setup"), vexa::MsgIcon::Error);
}

// Accepts only what toInt can hold, so 12.5 is refused, and so is a whole number too large for an
// int. An empty field passes here and is refused by rangeEdit at Apply, with the message of its
// own boundary.
bool TDataFitExponentialDlg::checkRangeField(QLineEdit* edit)
{
    const QString text = edit->text().trimmed();
    bool whole = false;
    text.toInt(&whole);
    if (text.isEmpty() || whole) {
        toldText_.erase(edit);
        return true;
    }
    return refuseTyping(edit, vexa::typedValueMessage(text, "integer value"), QStringLiteral("Invalid Fit Setup"),
                        vexa::MsgIcon::Error);
}

// Zero passes as an empty field does: ReadLifetimeEstimates counts neither as a component, so it
// simply leaves the row unused.
bool TDataFitExponentialDlg::checkLifetimeField(int k)
{
    QLineEdit* e = tauEdits_[k];
    if (!CheckNumberField(e))
        return false;
    double v = 0;
    if (toNumber(e, v) && v < 0)
        return refuseTyping(e, QStringLiteral("Lifetime estimates must be greater than 0"), QStringLiteral("Fit Error"),
                            vexa::MsgIcon::Warning);
    return true;
}

// Stops at the first refused field, so one Apply gives one message. Only the form of the range
// numbers is checked here; CheckFitRange compares them with the decay.
bool TDataFitExponentialDlg::CheckEnteredNumbers()
{
    for (int k = 0; k < 4; ++k)
        if (!checkLifetimeField(k))
            return false;
    return CheckNumberField(EditA) && checkRangeField(LoChannel) && checkRangeField(HiChannel);
}

// Reads all the boxes again whichever was clicked, so ctrl agrees with the screen after each
// click.
void TDataFitExponentialDlg::fixClicked()
{
    for (int k = 0; k < 4; ++k)
        ctrl.fit_T[k] = tauFix_[k]->isChecked() ? 0 : 1;
    ctrl.fit_A = CheckBoxA->isChecked() ? 0 : 1;
}

// --- set-up ------------------------------------------------------------------

void TDataFitExponentialDlg::ReadLifetimeEstimates()
{
    // Takes the estimates in the display unit; RunFit converts them in place. The rows may have
    // gaps at this point, and noexp only counts the positive ones.
    ctrl.noexp = 0;
    for (int k = 0; k < 4; ++k) {
        double v = 0;
        eqn.tau[k] = toNumber(tauEdits_[k], v) ? static_cast<float>(v) : 0.0f;
        // A ticked Fix box in an unused row holds nothing, so the row goes back to fitted.
        if (eqn.tau[k] == 0)
            ctrl.fit_T[k] = 1;
        if (eqn.tau[k] > 0)
            ++ctrl.noexp;
    }
}

// Moves the used lifetimes to the front with their Fix marks, because FitInput reads only the
// first noexp slots. Lifetimes 0, 2.5, 0, 8 with the last one held become 2.5, 8, 0, 0 with the
// second one held, and noexp is 2.
void TDataFitExponentialDlg::CompactLifetimes()
{
    float tau[4] = {};
    int32_t fit[4] = {1, 1, 1, 1};
    int n = 0;
    for (int k = 0; k < 4; ++k) {
        if (eqn.tau[k] == 0)
            continue;
        tau[n] = eqn.tau[k];
        fit[n] = ctrl.fit_T[k];
        ++n;
    }
    ctrl.noexp = n;
    for (int k = 0; k < 4; ++k) {
        eqn.tau[k] = tau[k];
        ctrl.fit_T[k] = fit[k];
        tauFix_[k]->setChecked(fit[k] == 0);
    }
}

// Both refusals throw EInvalidFitSetUp, which ButtonApplyClick shows. Empty text gets the caller's
// message; text that is no integer gets one that names the field.
int32_t TDataFitExponentialDlg::rangeEdit(QLineEdit* edit, const char* field, const char* emptyMessage) const
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        throw EInvalidFitSetUp(emptyMessage);
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        throw vexa::TypedValueError<EInvalidFitSetUp>(text, "integer value", field);
    return v;
}

// Reads the two range fields into lo and hi and refuses what the decay cannot give. For channels
// -3 to 199 first becomes 0, so lo may be 0 to 198 and hi 1 to 199. A value is stored before it is
// tested, so a refused one stays in the member until the next Apply.
void TDataFitExponentialDlg::CheckFitRange()
{
    int32_t first = 0, last = 0;
    GetChannelRange(*decay_, first, last);
    // The whole decay from time 0 on goes into the library's work curves.
    first = std::max(first, 0);
    // Throws EInvalidParameter rather than EInvalidFitSetUp, so this refusal appears under the
    // other caption in ButtonApplyClick.
    CheckChannels(first, last);
    lo = rangeEdit(LoChannel, kRangeFrom, "Low Boundary out of range");
    if (lo < first || lo >= last)
        throw EInvalidFitSetUp("Low Boundary out of range");
    hi = rangeEdit(HiChannel, kRangeTo, "High Boundary out of range");
    if (hi <= first || hi > last)
        throw EInvalidFitSetUp("High boundary out of range.");
    if (lo >= hi)
        throw EInvalidFitSetUp("High boundary is lower than low boundary.");
    // Both ends belong to the range: with lo 50 the smallest hi accepted is 70, which makes 21
    // channels.
    if (hi < lo + 20)
        throw EInvalidFitSetUp("Wider (>20) channel range required.");
}

// --- the fit -----------------------------------------------------------------

namespace {

// The excitation's repetition period in channels, from the nanosecond
// lamp's frequency stored with the decay; 0 when none is stored.
float pulsePeriodChannels(const TTimeScan& decay)
{
    if (decay.GetLampKind() != vexa::LampNanosecond)
        return 0;
    const double kHz = decay.GetLampBlock().Frequency;
    const double stepNs = decay.GetStep();
    // Written as "not greater than 0" so that a NaN is refused together with zero and negative
    // values.
    if (!(kHz > 0) || !(stepNs > 0))
        return 0;
    // 1e6 divided by a frequency in kHz is the period in nanoseconds, and dividing by the step
    // gives channels: 40 kHz and a step of 0.5 ns give 25000 ns, or 50000 channels.
    const double period = 1e6 / kHz / stepNs;
    // The limit keeps the value within the range of a float; a longer period counts as none
    // stored.
    return std::isfinite(period) && period < 1e30 ? float(period) : 0.0f;
}

} // namespace

// Gathers eqn and ctrl into the input of the fit. RunFit must have compacted the lifetimes, turned
// them into channels and copied lo and hi into ctrl first. The decay's spans point into the scan,
// so decay_ must stay alive and unchanged until the fit has returned.
vexa::ExponentialFitInput TDataFitExponentialDlg::FitInput() const
{
    vexa::ExponentialFitInput in;
    in.decay = CurveOf(*decay_);
    in.response = ResponseCurve();
    in.responseBackground = ctrl.pbkgnd;
    in.lo = ctrl.lo;
    in.hi = ctrl.hi;
    // The clamp keeps the loop within the four slots of eqn.tau and ctrl.fit_T, whatever noexp
    // holds.
    for (int k = 0; k < std::clamp(ctrl.noexp, 0, 4); ++k)
        in.lifetimes.push_back({eqn.tau[k], ctrl.fit_T[k] == 0});
    in.background = eqn.A;
    in.backgroundHeld = ctrl.fit_A == 0;
    // A shift_flag of 0 means no shift and 1 a fitted one; any other value holds the shift at
    // eqn.shift.
    in.shift = ctrl.shift_flag == 0   ? vexa::ShiftMode::None
               : ctrl.shift_flag == 1 ? vexa::ShiftMode::Fitted
                                      : vexa::ShiftMode::Held;
    in.shiftCh = eqn.shift;
    in.maxShiftCh = ctrl.max_shift;
    in.pulsePeriodCh = pulsePeriodChannels(*decay_);
    return in;
}

// Runs one fit and sorts its outcome into the members: values and curves when it converged,
// failure_ when it did not, and keepable_ when the operator may still accept it. The code returned
// is what BaseApply branches on.
int TDataFitExponentialDlg::RunFit()
{
    CompactLifetimes();
    // From the display unit to channels, in place: with 0.5 units to a channel a lifetime of 5
    // becomes 10. A second run without reading the estimates again would divide twice.
    for (float& t : eqn.tau)
        t = static_cast<float>(t / lifetimeUnitCh());
    ctrl.lo = lo;
    ctrl.hi = hi;
    const vexa::ExponentialFitInput input = FitInput();

    vexa::ExponentialFitResult result;
    {
        setEnabled(false);
        // Enables the dialog again at the end of this block, also when the fit throws, so it can
        // never stay disabled.
        const auto enable = qScopeGuard([this] { setEnabled(true); });
        result = vexa::runExponentialFit(input);
    }
    failure_.clear();
    keepable_.reset();
    fitWarning_ = QString::fromStdString(result.warning);
    if (result.converged())
        takeResults(result);
    else
        clearResults();
    // Set aside only. The values on screen remain those of a failed fit until BaseApply has asked
    // the operator and calls takeResults.
    if (result.keepable())
        keepable_ = result;
    // A fit that got as far as a curve also reports the chi-square it reached; one that ended
    // earlier has only its reason.
    if (!result.converged() && !result.fitted.empty())
        failure_ = QString::fromStdString(result.reason) + QStringLiteral("\r\nReduced chi-square reached: ") +
                   numberText(result.chiSquare, "%.3f");
    else if (!result.converged())
        failure_ = QString::fromStdString(result.reason);
    // Comes last so that the fault's own text replaces the general reason set above.
    if (result.code == vexa::kFitFault)
        failure_ = QString::fromLatin1(result.fault.c_str());
    return result.code;
}

// The records of a converged fit, as the library writes them back.
void TDataFitExponentialDlg::takeResults(const vexa::ExponentialFitResult& r)
{
    for (size_t k = 0; k < 4; ++k) {
        // The fit returned fewer components than there are slots. The amplitude entries of such a
        // slot can stay as they are, since ShowResults and MakeFitScan read them only below noexp.
        if (k >= r.components.size()) {
            stats.relB[k] = 0;
            continue;
        }
        const vexa::FitComponent& c = r.components[k];
        eqn.B[k] = c.amplitude;
        stats.uB[k] = c.amplitudeSd;
        eqn.tau[k] = c.tauCh;
        // -1 marks a held lifetime, which has no deviation. scaleDeviations passes over the mark
        // and ShowResults turns it into 0.
        stats.utau[k] = c.held ? -1.0f : c.tauSdCh;
        stats.relB[k] = c.relativePercent;
    }
    eqn.A = r.background;
    if (ctrl.fit_A != 0)
        stats.uA = r.backgroundSd;
    eqn.shift = r.shiftCh;
    if (ctrl.shift_flag == 1)
        stats.ushift = r.shiftSdCh;
    stats.chisq = r.chiSquare;
    stats.N_free = r.freeDegrees;
    fitted_ = r.fitted;
    residuals_ = r.residuals;
    haveResults_ = true;
}

// The deviations of a fit kept above the chi-square counts allow: scaled by
// the factor AskToKeepFit gave (a held lifetime's mark stays).
void TDataFitExponentialDlg::scaleDeviations(float factor)
{
    // Multiplies in place, so it has to follow a fresh takeResults and run once for each kept fit.
    // A chi-square of 4 gives the factor 2, and a deviation of 0.05 becomes 0.1.
    for (size_t k = 0; k < 4; ++k) {
        stats.uB[k] *= factor;
        if (stats.utau[k] > 0)
            stats.utau[k] *= factor;
    }
    stats.uA *= factor;
    stats.ushift *= factor;
}

// A failed fit has no amplitudes or deviations: those of an earlier fit
// must not stand beside the new start values, on screen or in the report.
void TDataFitExponentialDlg::clearResults()
{
    // eqn.tau and eqn.A are left alone: they hold the start values, which the operator can change
    // and try again.
    for (size_t k = 0; k < 4; ++k) {
        eqn.B[k] = 0;
        stats.uB[k] = 0;
        stats.utau[k] = 0;
        stats.relB[k] = 0;
    }
    stats.uA = 0;
    stats.ushift = 0;
    stats.chisq = 0;
    fitted_.clear();
    residuals_ = {};
    // Makes ShowResults leave the amplitude fields blank and show the background without a
    // deviation.
    haveResults_ = false;
}

QString TDataFitExponentialDlg::numberText(double v, const char* format) const
{
    return QString::fromLatin1(vexa::Format(format, v));
}

// Writes eqn and stats to both views, the table and the rolled-up panel. It also settles
// stats.utau, which MakeFitScan reads later.
void TDataFitExponentialDlg::ShowResults()
{
    const int n = ctrl.noexp;
    for (int k = 0; k < 4; ++k) {
        // Has to come before the conversion below, or the -1 of a held lifetime would be shown as
        // a deviation.
        if (k >= n || ctrl.fit_T[k] == 0)
            stats.utau[k] = 0;
        // Each value with the digits its deviation needs.
        const double tau = eqn.tau[k] * lifetimeUnitCh();
        const double tauSd = stats.utau[k] * lifetimeUnitCh();
        const QString text = eqn.tau[k] == 0 ? QString() : QString::fromStdString(vexa::fixedValueText(tau, tauSd, 4));
        // The fitted lifetime replaces the estimate, so the next Apply starts from it unless the
        // operator types another. After a failed fit the start values come back here, moved up to
        // the first rows.
        tauEdits_[k]->setText(text);
        tauPanelLabels_[k]->setText(QStringLiteral(": ") + text);
        const double bSd = k < n ? stats.uB[k] : 0.0;
        bEdits_[k]->setText(k < n && haveResults_ ? QString::fromStdString(vexa::fixedValueText(eqn.B[k], bSd, 3))
                                                  : QString());
        sdTau_[k]->setText(QString::fromStdString(vexa::fixedDeviationText(tauSd)));
        sdB_[k]->setText(QString::fromStdString(vexa::fixedDeviationText(bSd)));
        relB_[k]->setText(k < n && stats.relB[k] != 0 ? numberText(stats.relB[k], "%.2f") : QString());
    }
    EditA->setText(QString::fromStdString(vexa::fixedValueText(eqn.A, haveResults_ ? stats.uA : 0.0, 3)));
    const QString chi = numberText(stats.chisq, "%.3f");
    LbValueChisq->setText(chi);
    tauPanelLabels_[4]->setText(QStringLiteral(": ") + chi);
}

// Builds the fitted curve as a scan of its own. Assign comes first, and what is set after it
// replaces what the decay brought along. With two lifetimes the description gets "F2" at its end.
std::unique_ptr<TFitExponentialScan> TDataFitExponentialDlg::MakeFitScan()
{
    auto fit = std::make_unique<TFitExponentialScan>("", 6100, "Exponential Fit Time Scan");
    fit->Assign(*decay_);
    const int n = ctrl.noexp;
    fit->SetDescription(decay_->GetDescription() + "F" + std::to_string(n));
    fit->SetTypeCode(6100);
    fit->SetTypeName("Exponential Fit Time Scan");
    // The scan covers just the fit range: a step of 0.5 with channels 20 to 200 gives 10 to 100.
    fit->SetXMin(static_cast<float>(step_ * static_cast<double>(lo)));
    fit->SetXMax(static_cast<float>(step_ * static_cast<double>(hi)));
    fit->UpdatePointCount();
    fit->Data().assign(fitted_.begin(), fitted_.end());
    // Makes the data as long as the point count, which must have been updated from the new limits
    // before: missing values become 0 and surplus ones are cut. The Y range is taken afterwards,
    // from the final data.
    fit->Data().resize(static_cast<size_t>(std::max(fit->GetPointCount(), 0)), 0.0f);
    fit->UpdateYRange();
    fit->SetParamA(stats.N_free);
    fit->SetParamB(stats.chisq);
    fit->SetExponentialCount(n);
    for (int k = 0; k < n; ++k) {
        // The leading 0 is the held mark, which an amplitude never has: the dialog offers no Fix
        // box for it.
        fit->Amplitudes()[size_t(k)] = {0, eqn.B[k], stats.uB[k]};
        const bool held = ctrl.fit_T[k] == 0;
        // Stored in channels, as the fit returned it, and not in the unit the dialog shows.
        fit->Lifetimes()[size_t(k)] = {uint8_t(held ? 1 : 0), eqn.tau[k], held ? 0.0f : stats.utau[k]};
    }
    const bool heldA = ctrl.fit_A == 0;
    fit->Background = {uint8_t(heldA ? 1 : 0), eqn.A, heldA ? 0.0f : stats.uA};
    if (ctrl.shift_flag != 0)
        fit->SetShift(true, {uint8_t(ctrl.shift_flag == 2 ? 1 : 0), eqn.shift, stats.ushift});
    return fit;
}

// The new container gets a copy of the decay, so the source container keeps its own scan.
void TDataFitExponentialDlg::AddCopiesToNewContainer(TMeasContainer& container)
{
    container.AddScan(CopyScan(*decay_));
}

// Nothing of the last fit is touched until the typed numbers and PrepareFit have passed, so a
// refused set-up leaves the earlier result on screen.
void TDataFitExponentialDlg::ButtonApplyClick()
{
    if (!decay_)
        return;
    if (!CheckEnteredNumbers())
        return;
    double background = 0;
    // Read here and not in PrepareFit, so each kind of fit gets the background the same way; an
    // empty field gives 0.
    eqn.A = toNumber(EditA, background) ? static_cast<float>(background) : 0.0f;
    try {
        PrepareFit();
    } catch (const EInvalidFitSetUp& e) {
        showSetupError(e, "Invalid Fit Setup");
        return;
    } catch (const EInvalidParameter& e) {
        showSetupError(e, "Error in entered parameters");
        return;
    }
    BaseApply();
    // Runs after a failed fit as well, since BaseApply reports its failures and returns normally.
    AfterApply();
}

void TDataFitExponentialDlg::BaseApply()
{
    int result = -2;
    try {
        result = RunFit();
    } catch (const EInvalidParameter& e) {
        showSetupError(e, "Error in entered parameters");
        return;
    }
    // Notes and reasons of the fit before must not reach this fit's screen or report.
    chiSquareNote_.clear();
    reportFailure_.clear();
    // A fit of counts, or of values with their variances, that converged
    // and fails only the chi-square test: the set-up is likely wrong, and
    // the operator decides.
    if (result == vexa::kFitRejected && keepable_) {
        // Only a positive factor keeps the fit. On 0 AskToKeepFit has already put the reason into
        // reportFailure_, which ends this method further down.
        const double factor = AskToKeepFit(keepable_->chiSquare, keepable_->freeDegrees,
                                           QString::fromStdString(keepable_->reason), keepable_->spread);
        if (factor > 0) {
            // RunFit cleared the values of the rejected fit, so they are put back before they are
            // scaled. Setting result to 0 then lets a kept fit take the same path as a converged
            // one.
            takeResults(*keepable_);
            scaleDeviations(static_cast<float>(factor));
            result = 0;
        }
        keepable_.reset();
    }
    // Both notes must be settled before ShowKeptFitNote, which shows them or hides the label.
    smoothingNote_ = result == 0 ? SmoothingNote() : QString();
    ShowKeptFitNote();
    ShowResults();
    if (result != 0) {
        // A failure shows no chi-square as if it were a fit's: the message
        // says what the fit reached and why it is none.
        LbValueChisq->clear();
        tauPanelLabels_[4]->clear();
    }
    if (result != 0 && !reportFailure_.isEmpty())
        return; // the operator has just been told
    const QString reached = failure_.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + failure_;
    // Gives the message box and the report the same text, with what the fit reached under it.
    auto fail = [&](const QString& why, const char* caption, vexa::MsgIcon icon) {
        reportFailure_ = why + reached;
        vexa::messageBox(why + reached, QString::fromLatin1(caption), icon);
    };
    if (result == FIT_NOT_CONVERGED) {
        fail(QStringLiteral("A suitable fit was not found within 50 interactions"), "Information",
             vexa::MsgIcon::Information);
        return;
    }
    if (result == FIT_STUCK) {
        // Stopped before its 50 updates: the text of the level-2 fit's
        // stuck result, and what the fit reached says why.
        fail(QStringLiteral("Fitting algorithm stuck in local minimum"), "Information", vexa::MsgIcon::Information);
        return;
    }
    if (result == FIT_SINGULAR) {
        fail(QStringLiteral("A matrix singularity occured during fitting"), "Information",
             vexa::MsgIcon::Information);
        return;
    }
    if (result == vexa::kFitRejected) {
        fail(QStringLiteral("The fit failed: no fit that describes the data was found."), "Fit Failed",
             vexa::MsgIcon::Warning);
        return;
    }
    if (result == vexa::kFitFault) {
        // One box, with the reason: a general "check input values" after it
        // would only bury what went wrong.
        reportFailure_ = QStringLiteral("Error occurred during fitting procedure") + reached;
        vexa::messageBox(QStringLiteral("Error occurred during fitting procedure\n") + failure_,
                         QStringLiteral("Fit Error"), vexa::MsgIcon::Error);
        return;
    }
    // Catches the codes not named above, so that only a result of 0 goes on to build scans.
    if (result != 0) {
        reportFailure_ = QStringLiteral("Failed to fit.");
        vexa::messageBox(QStringLiteral("Failed to fit.\r\n\r\nCheck input values."), QStringLiteral("Error"),
                         vexa::MsgIcon::Error);
        return;
    }

    if (!fitWarning_.isEmpty())
        vexa::messageBox(fitWarning_, QStringLiteral("Warning"), vexa::MsgIcon::Warning);

    std::unique_ptr<TFitExponentialScan> fit = MakeFitScan();
    // Set before MakeResidualsScan, which builds its scan from this fit. The pointer does not own
    // it: fit does, until AddScan takes it over.
    FitScan = fit.get();
    // The fit's own residuals: the decay against the fitted curve, as
    // CalcResiduals computes them from the two scans.
    SetResiduals(residuals_);
    std::unique_ptr<TFitResidualsScan> residuals = MakeResidualsScan();
    TPlot2DDlg* shown = nullptr;
    // Taken before the move below, which empties fit. The scan then belongs to a container, and
    // the pointer is good only while that container keeps it.
    lastFit_ = fit.get();
    // Item 1 puts the results into a new container; any other choice adds them to the source
    // container.
    if (ResultItemIndex() == 1) {
        auto c = std::make_unique<TMeasContainer>("Multi Time Scan", 1500, "Exponential Fit Time Scan");
        AddCopiesToNewContainer(*c);
        c->AddScan(std::move(fit));
        c->AddScan(std::move(residuals));
        c->CreatePlotWindow();
        // release() lets the container live on after this method; from here it is reached through
        // its plot window.
        shown = dynamic_cast<TPlot2DDlg*>(c.release()->GetPlotWindow());
    } else {
        SourceContainer->AddScan(std::move(fit));
        SourceContainer->AddScan(std::move(residuals));
        // The container now holds scans that have not been written to its file.
        SourceContainer->Saved = false;
        shown = SourceWindow();
        if (shown) {
            shown->As2FPlot1Click();
            // The traces are loaded again before the redraw, so that the two new scans are drawn
            // with the others.
            shown->ReloadTraces();
            shown->Redraw();
            shown->raise();
        }
    }
    // After a fit the dialog shrinks to lifetimes and chi-square. The failure paths return earlier
    // and leave the full table open for changes.
    BitBtnRollUpClick();
    ZoomToFitRange(shown, lo, hi);
}

// --- roll-up -------------------------------------------------------------------

void TDataFitExponentialDlg::BitBtnRollUpClick()
{
    fitRange_->hide();
    details_->hide();
    tauPanel->show();
    BitBtnRollUp->hide();
    BitBtnRollDown->show();
    // Called after the panels are switched, because the size follows from the widgets that are
    // visible then.
    adjustSize();
}

// The reverse of rolling up. It may be called when the dialog is already down, as FormHide does at
// each hide.
void TDataFitExponentialDlg::BitBtnRollDownClick()
{
    tauPanel->hide();
    details_->show();
    fitRange_->show();
    BitBtnRollDown->hide();
    BitBtnRollUp->show();
    adjustSize();
}

// --- tail fits -----------------------------------------------------------------

TDataFitTailDlg::TDataFitTailDlg(TPlot2DDlg& window, QWidget* parent)
    : TDataFitExponentialDlg(window, parent)
{
    setObjectName(QStringLiteral("DataFitTailDlg"));
    // The base constructor has already switched Apply off, and there is no curve to search for a
    // peak.
    if (!decay_)
        return;
    setWindowTitle(vexa::latin1(decay_->GetDescription() + "   Fit"));
    int64_t total = 0;
    // The count is the smaller of the scan's point count and the values it really holds, so
    // FindPeak does not read past the data.
    const int32_t peak = FindPeak(decay_->Data().data(), vexa::roundToInt(decay_->GetXMin() / static_cast<long double>(step_)),
                                  std::min<int32_t>(decay_->GetPointCount(), int32_t(decay_->Data().size())), total);
    // Moves the proposed start behind the peak: with the peak at channel 40 a start of 1 becomes
    // 41. The field shows it when the dialog opens.
    if (lo < peak)
        lo = peak + 1;
}

void TDataFitTailDlg::PrepareFit()
{
    ReadLifetimeEstimates();
    int32_t first = 0, last = 0;
    GetChannelRange(*decay_, first, last);
    // The peak is searched again at each Apply, and the search also fills totalCount_.
    const int32_t peak = FindPeak(decay_->Data().data(), first,
                                  std::min<int32_t>(decay_->GetPointCount(), int32_t(decay_->Data().size())),
                                  totalCount_);
    if (ctrl.noexp == 0)
        throw EInvalidFitSetUp("Lifetime parameter required");
    // Reads lo and hi from the fields, so the comparison with the peak has to follow it.
    CheckFitRange();
    if (lo < peak)
        throw EInvalidFitSetUp("Low Boundary must be greater than Peak Channel (" +
                               std::to_string(peak) + ")  ");
    ctrl.convolve = 0;
}

TDataFitAnisoDlg::TDataFitAnisoDlg(TPlot2DDlg& window, QWidget* parent)
    : TDataFitExponentialDlg(window, parent)
{
    setObjectName(QStringLiteral("DataFitAnisoDlg"));
    setWindowTitle(QStringLiteral("Anisotropy Tail Fit"));
    if (decay_)
        setWindowTitle(vexa::latin1(decay_->GetDescription() + "   Fit"));
}

// Unlike the tail fit this one looks for no peak: the low boundary has to satisfy only
// CheckFitRange, and totalCount_ is not filled.
void TDataFitAnisoDlg::PrepareFit()
{
    ReadLifetimeEstimates();
    if (ctrl.noexp == 0)
        throw EInvalidFitSetUp("Lifetime parameter required");
    CheckFitRange();
    ctrl.convolve = 0;
}
