/*
 * Cuts a map measurement into slices, set up in one dialog and refined slice by slice in a second.
 * The main dialog keeps the chosen range in Info and the slices in Setup, with range and slices as
 * point indexes, while the edits show time, channels or wavelength depending on Info.Mode. Apply
 * turns the edits into indexes and spreads even slices over them; the advanced dialog then changes
 * single slices in the same Setup. AdvancedApplied records that this happened, so that showing the
 * form again or pressing OK does not replace those slices with even ones. OK finally builds the
 * sliced map and hands it to its plot window.
 */
#include "analysis/TDataSlicingDlg.h"

#include "core/TMapContainer.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
#include "widgets/DialogButtons.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>

using vexa::named;
using vexa::SliceMode;

namespace {

QString latin1(const std::string& text)
{
    return QString::fromLatin1(text.c_str());
}

// The text is cut at 255 characters, so a long unit name shortens a label instead of overrunning
// the buffer. Arguments go straight to snprintf, so strings must be passed as c_str() and each
// type must match its pattern.
template <class... Args>
QString format(const char* pattern, Args... args)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return QString::fromLatin1(text);
}

// Shows value with its limits at once: setting the value first could be
// refused by the old limits, and the limits first could move the value.
void showNumber(TFloSpEdit& edit, double value, double min, double max)
{
    edit.SetNumber(vexa::FloSpValue(edit.DecPlaces(), min, max, value), true);
}

// The owner widget deletes the edit. Decimals and increment are starting values, which the dialogs
// replace where the mode needs finer steps.
TFloSpEdit* spinEdit(QWidget* owner, const char* name, int decPlaces, double increment)
{
    auto* edit = named(new TFloSpEdit(owner), name);
    edit->SetDecPlaces(decPlaces);
    edit->SetIncrement(increment);
    return edit;
}

// The OK (default), Cancel (rejects) and Apply row of both dialogs, by the
// buttons' names.
struct ButtonRow {
    QPushButton *ok, *cancel, *apply;
};

// Only Cancel is connected here; each dialog connects OK and Apply itself, since what they do
// differs. The dialog owns the buttons and the returned struct just points to them.
ButtonRow addButtonRow(QDialog& dialog, QVBoxLayout& layout, const char* ok, const char* cancel,
                       const char* apply)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto button = [&](const char* name, const char* caption) {
        auto* b = named(new QPushButton(QString::fromLatin1(caption), &dialog), name);
        // Qt makes push buttons in a dialog auto-default, so Enter could press whichever has the
        // focus; only OK is made the default below.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    // Braced initializers are evaluated from left to right, which fixes the order on screen as OK,
    // Cancel, Apply.
    const ButtonRow buttons{button(ok, "OK"), button(cancel, "Cancel"), button(apply, "Apply")};
    buttons.ok->setDefault(true);
    layout.addLayout(row);
    QObject::connect(buttons.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return buttons;
}

// Multiplies the times in Info to give the shown unit; dividing by it leads back. It is NaN when
// the axis unit has no known factor, which numbersShown tests, and 1 in the channel and wavelength
// modes.
double timeFactor(const vexa::SourceScanInfo& info)
{
    return info.Mode == SliceMode::Time ? vexa::nsToDisplayFactor(info.XUnit) : 1.0;
}

} // namespace

// --- TDataSlicingDlg ----------------------------------------------------------

TDataSlicingDlg::TDataSlicingDlg(TPlot2DDlg& window, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DataSlicingDlg"));
    setWindowTitle(QStringLiteral("Data Slicing"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    // The dialog follows its texts, which change with the mode and range.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* summary = new QGroupBox(QStringLiteral("Measurement Summary"), this);
    auto* summaryRow = new QVBoxLayout(summary);
    lblDataSliceRange = named(new QLabel(summary), "lblDataSliceRange");
    summaryRow->addWidget(lblDataSliceRange);
    layout->addWidget(summary);

    auto* setupBox = new QGroupBox(QStringLiteral("Setup"), this);
    auto* grid = new QGridLayout(setupBox);
    lblDataSliceStartChan = named(new QLabel(setupBox), "lblDataSliceStartChan");
    lblDataSliceStopChan = named(new QLabel(setupBox), "lblDataSliceStopChan");
    lblDataSliceStartTime = named(new QLabel(setupBox), "lblDataSliceStartTime");
    lblDataSliceStopTime = named(new QLabel(setupBox), "lblDataSliceStopTime");
    flspDataSliceStartChan = spinEdit(setupBox, "flspDataSliceStartChan", 0, 1);
    flspDataSliceStopChan = spinEdit(setupBox, "flspDataSliceStopChan", 0, 1);
    flspDataSliceNumSlice = spinEdit(setupBox, "flspDataSliceNumSlice", 0, 1);
    // The bounds 1 to 100 are the ones UpdateDisplay shows and Apply clamps to.
    showNumber(*flspDataSliceNumSlice, 1, 1, 100);
    grid->addWidget(lblDataSliceStartChan, 0, 0);
    grid->addWidget(flspDataSliceStartChan, 0, 1);
    grid->addWidget(lblDataSliceStartTime, 0, 2);
    grid->addWidget(lblDataSliceStopChan, 1, 0);
    grid->addWidget(flspDataSliceStopChan, 1, 1);
    grid->addWidget(lblDataSliceStopTime, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("No. of Slices"), setupBox), 2, 0);
    grid->addWidget(flspDataSliceNumSlice, 2, 1);
    auto* current = new QGroupBox(QStringLiteral("Current Slices Setting Information"), setupBox);
    auto* currentRow = new QHBoxLayout(current);
    currentRow->addWidget(new QLabel(QStringLiteral("Mean width :"), current));
    lblDataSliceWidth2 = named(new QLabel(current), "lblDataSliceWidth2");
    currentRow->addWidget(lblDataSliceWidth2, 1);
    btnDataSliceAdvanced = named(new QPushButton(QStringLiteral("Advanced..."), current), "btnDataSliceAdvanced");
    btnDataSliceAdvanced->setAutoDefault(false);
    currentRow->addWidget(btnDataSliceAdvanced);
    grid->addWidget(current, 3, 0, 1, 3);
    layout->addWidget(setupBox);

    const ButtonRow buttons = addButtonRow(*this, *layout, "btnDataSliceOK", "btnDatasliceCancel", "btnDataSliceApply");
    btnDataSliceOK = buttons.ok;
    btnDatasliceCancel = buttons.cancel;
    btnDataSliceApply = buttons.apply;
    connect(btnDataSliceOK, &QPushButton::clicked, this, &TDataSlicingDlg::btnDataSliceOKClick);
    connect(btnDataSliceApply, &QPushButton::clicked, this, &TDataSlicingDlg::btnDataSliceApplyClick);
    connect(btnDataSliceAdvanced, &QPushButton::clicked, this, &TDataSlicingDlg::btnDataSliceAdvancedClick);

    // FormCreate
    source_ = &window.container();
    // Must come first: the default count, factor() and the switch below all read Info.
    Info = vexa::DetermineMode(*source_);
    Setup.Count = vexa::DefaultSliceCount(Info);
    // 1 stands for added slices and 2 for averaged ones, as the advanced dialog's Apply stores
    // them.
    Setup.OutputFormat = 1;
    switch (Info.Mode) {
    case SliceMode::Time:
        for (TFloSpEdit* e : {flspDataSliceStartChan, flspDataSliceStopChan}) {
            e->SetDecPlaces(3);
            // One click moves the edit by one time step, expressed in the shown unit.
            e->SetIncrement(Info.TimeStep * factor());
        }
        break;
    // Channel mode keeps the whole numbers and the increment of 1 set by spinEdit.
    case SliceMode::Channel:
        break;
    case SliceMode::Wavelength:
        for (TFloSpEdit* e : {flspDataSliceStartChan, flspDataSliceStopChan}) {
            e->SetDecPlaces(2);
            e->SetIncrement(Info.WlStep);
        }
        break;
    }
}

double TDataSlicingDlg::factor() const
{
    return timeFactor(Info);
}

// False only in time mode with a unit that has no factor. The edits are then empty, and Apply,
// Advanced and OK do nothing.
bool TDataSlicingDlg::numbersShown() const
{
    return !std::isnan(factor());
}

void TDataSlicingDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Runs on each show and again after the advanced dialog. It writes the labels and edits from Info
// and Setup without reading the edits, so entries that were not applied are lost.
void TDataSlicingDlg::FormShow()
{
    const double f = factor();
    QString summary;
    if (numbersShown()) {
        switch (Info.Mode) {
        case SliceMode::Time:
            summary = format("Scan range from %.3f to %.3f %s step %.4f %s", Info.TimeFrom * f,
                             Info.TimeTo * f, Info.XUnit.c_str(), Info.TimeStep * f, Info.XUnit.c_str());
            break;
        case SliceMode::Channel:
            // The indexes may be fractional; nearbyint rounds halves to the even number in the
            // default rounding mode, so 12.5 shows as 12 and 13.5 as 14.
            summary = format("Scan range from channel %d to channel %d",
                             static_cast<int>(std::nearbyint(Info.StartIndex)),
                             static_cast<int>(std::nearbyint(Info.StopIndex)));
            break;
        case SliceMode::Wavelength:
            summary = format("Scan range from %.2f nm to %.2f nm", Info.WlFrom, Info.WlTo);
            break;
        }
    }
    lblDataSliceRange->setText(summary);
    UpdateDisplay();
    // Even slices are laid out only while no advanced settings exist, as this would overwrite
    // them.
    if (!AdvancedApplied)
        EvenSlices();
}

void TDataSlicingDlg::showRange()
{
    if (!numbersShown()) {
        flspDataSliceStartChan->clear();
        flspDataSliceStopChan->clear();
        return;
    }
    const double f = factor();
    double from = Info.StartIndex, to = Info.StopIndex, step = 1;
    if (Info.Mode == SliceMode::Time) {
        from = Info.TimeFrom * f;
        to = Info.TimeTo * f;
        step = Info.TimeStep * f;
    } else if (Info.Mode == SliceMode::Wavelength) {
        from = Info.WlFrom;
        to = Info.WlTo;
        step = Info.WlStep;
    }
    // The start stops one step before the end and the stop begins one step after the start, so the
    // range keeps at least two points. For 400 to 500 nm at a step of 2, the start may run from
    // 400 to 498 and the stop from 402 to 500. Both limits come from the range last applied.
    showNumber(*flspDataSliceStartChan, from, from, to - step);
    showNumber(*flspDataSliceStopChan, to, from + step, to);
}

void TDataSlicingDlg::UpdateDisplay()
{
    const QString unit = latin1(Info.XUnit);
    const double f = factor();
    // At least 1, so that the mean width never divides by zero.
    const double count = std::max(Setup.Count, 1);
    QString width;
    switch (Info.Mode) {
    case SliceMode::Time:
        lblDataSliceStartChan->setText(QStringLiteral("Start time"));
        lblDataSliceStopChan->setText(QStringLiteral("Stop Time"));
        lblDataSliceStartTime->setText(unit);
        lblDataSliceStopTime->setText(unit);
        // The limits are the positions of the first and last points, so one step is added to count
        // both ends: 0 to 9.9 at a step of 0.1 in ten slices gives 1.0 each.
        if (numbersShown())
            width = format("%.4f %s", (Info.TimeTo - Info.TimeFrom + Info.TimeStep) * f / count,
                           Info.XUnit.c_str());
        break;
    case SliceMode::Channel:
        lblDataSliceStartChan->setText(QStringLiteral("Start channel"));
        lblDataSliceStopChan->setText(QStringLiteral("Stop channel"));
        lblDataSliceStartTime->clear();
        lblDataSliceStopTime->clear();
        width = format("%.2f channels", (Info.StopIndex - Info.StartIndex) / count);
        break;
    case SliceMode::Wavelength:
        lblDataSliceStartChan->setText(QStringLiteral("Start Wavelength"));
        lblDataSliceStopChan->setText(QStringLiteral("Stop Wavelength"));
        lblDataSliceStartTime->setText(QStringLiteral("nm"));
        lblDataSliceStopTime->setText(QStringLiteral("nm"));
        // Counts both end points as in time mode: 400 to 499 nm at a step of 1 in ten slices gives
        // 10 nm.
        width = format("%.2f nm", (Info.WlTo - Info.WlFrom + Info.WlStep) / count);
        break;
    }
    lblDataSliceWidth2->setText(width);
    showRange();
    showNumber(*flspDataSliceNumSlice, Setup.Count, 1, 100);
}

void TDataSlicingDlg::EvenSlices()
{
    vexa::EvenSlices(Info, Setup.Count, Setup);
}

// Takes the edits over in three stages: the shown values become point indexes, Info's limits are
// worked out again from those indexes, and the slice count is fitted to the range. Display and
// even slices follow from the result, so slices edited in the advanced dialog are replaced.
void TDataSlicingDlg::btnDataSliceApplyClick()
{
    if (!numbersShown())
        return;
    const float a = static_cast<float>(flspDataSliceStartChan->GetValue());
    const float b = static_cast<float>(flspDataSliceStopChan->GetValue());
    switch (Info.Mode) {
    case SliceMode::Time: {
        // Undoes the display factor before counting steps. With a factor of 0.001, a start of 10
        // and a step of 2, an entry of 0.05 means 50, and (50 - 10) / 2 gives index 20.
        const float f = static_cast<float>(factor());
        Info.StartIndex = (a / f - Info.TimeStart) / Info.TimeStep;
        Info.StopIndex = (b / f - Info.TimeStart) / Info.TimeStep;
        break;
    }
    case SliceMode::Channel:
        Info.StartIndex = a;
        Info.StopIndex = b;
        break;
    case SliceMode::Wavelength:
        // The same conversion without a factor: 420 nm with a start of 400 and a step of 2 is
        // index 10. The limits are then rebuilt from the indexes so that both describe one range.
        Info.StartIndex = (a - Info.WlStart) / Info.WlStep;
        Info.StopIndex = (b - Info.WlStart) / Info.WlStep;
        Info.WlFrom = Info.WlStart + Info.StartIndex * Info.WlStep;
        Info.WlTo = Info.WlStart + Info.StopIndex * Info.WlStep;
        break;
    }
    // The sliced map's axis follows the chosen range in channel mode too, so
    // that each slice stands at its own position.
    if (Info.Mode != SliceMode::Wavelength) {
        Info.TimeFrom = Info.TimeStart + Info.StartIndex * Info.TimeStep;
        Info.TimeTo = Info.TimeStart + Info.StopIndex * Info.TimeStep;
    }
    Setup.Count = std::clamp(flspDataSliceNumSlice->GetValueInt(), 1, 100);
    // Both ends count, so indexes 10 to 12 hold 3 points and a request for 5 slices is cut to 3. A
    // reversed range gives zero or fewer points and ends up with a single slice.
    const float points = Info.StopIndex - Info.StartIndex + 1;
    if (points < static_cast<float>(Setup.Count))
        Setup.Count = std::max(1, static_cast<int32_t>(points));
    // The slices are about to be even again, so OK may apply the form once more without losing
    // anything.
    AdvancedApplied = false;
    // Comes after the count is settled, so that the edit and the mean width show the count really
    // used.
    UpdateDisplay();
    EvenSlices();
}

void TDataSlicingDlg::btnDataSliceAdvancedClick()
{
    if (!numbersShown())
        return;
    // Applies the form first, so the advanced dialog opens on slices that match the range and
    // count now entered. This also resets slices edited in an earlier visit.
    btnDataSliceApplyClick();
    {
        TDataSlicingAdvDlg dialog(this, Setup, Info);
        advanced_ = &dialog;
        dialog.exec();
    }
    // Has to be set before FormShow, which would otherwise spread even slices over the edited
    // ones.
    AdvancedApplied = true;
    // Shown again: the summary and edits, keeping the edited slices.
    FormShow();
}

void TDataSlicingDlg::btnDataSliceOKClick()
{
    if (!numbersShown())
        return;
    // Applying also rebuilds even slices, so it is skipped once the advanced dialog has been used;
    // the range last applied then counts.
    if (!AdvancedApplied)
        btnDataSliceApplyClick();
    MakeSlices();
    accept();
}

void TDataSlicingDlg::MakeSlices()
{
    if (!source_)
        return;
    // The unique_ptr owns the new map until its window exists. A null result means there is
    // nothing to show.
    std::unique_ptr<TMapContainer> sliced = vexa::MakeSlices(*source_, Info, Setup);
    if (!sliced)
        return;
    sliced->CreatePlotWindow();
    sliced.release(); // the window owns it now
}

// --- TDataSlicingAdvDlg -------------------------------------------------------

TDataSlicingAdvDlg::TDataSlicingAdvDlg(QWidget* owner, vexa::TSliceSetup& setup,
                                       const vexa::SourceScanInfo& info)
    : QDialog(owner), setup_(setup), info_(info)
{
    setObjectName(QStringLiteral("DataSlicingAdvDlg"));
    setWindowTitle(QStringLiteral("Advanced Slicing Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Slice"), this));
    flspDataSliceAdvSelSlice = spinEdit(this, "flspDataSliceAdvSelSlice", 0, 1);
    top->addWidget(flspDataSliceAdvSelSlice);
    top->addStretch();
    layout->addLayout(top);

    groupSlice_ = new QGroupBox(QStringLiteral("Change setup of slice                  "), this);
    auto* grid = new QGridLayout(groupSlice_);
    lblDataSliceAdvStartChan = named(new QLabel(groupSlice_), "lblDataSliceAdvStartChan");
    flspDataSliceAdvStartChan = spinEdit(groupSlice_, "flspDataSliceAdvStartChan", 2, 0.01);
    flspDataSliceAdvWidth = spinEdit(groupSlice_, "flspDataSliceAdvWidth", 2, 0.01);
    lblDatasliceAdvTime = named(new QLabel(groupSlice_), "lblDatasliceAdvTime");
    lblDataSliceAdvInfo = named(new QLabel(groupSlice_), "lblDataSliceAdvInfo");
    grid->addWidget(lblDataSliceAdvStartChan, 0, 0);
    grid->addWidget(flspDataSliceAdvStartChan, 0, 1);
    grid->addWidget(lblDatasliceAdvTime, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Width"), groupSlice_), 1, 0);
    grid->addWidget(flspDataSliceAdvWidth, 1, 1);
    grid->addWidget(lblDataSliceAdvInfo, 2, 0, 1, 3);
    layout->addWidget(groupSlice_);

    rgDataSliceAdvOutputFormat = named(new QGroupBox(QStringLiteral("Output data format"), this),
                                       "rgDataSliceAdvOutputFormat");
    auto* formats = new QHBoxLayout(rgDataSliceAdvOutputFormat);
    auto* group = new QButtonGroup(rgDataSliceAdvOutputFormat);
    const char* captions[2] = {"Added     ", "Average"};
    for (int i = 0; i < 2; ++i) {
        formatItems_[i] = new QRadioButton(QString::fromLatin1(captions[i]), rgDataSliceAdvOutputFormat);
        group->addButton(formatItems_[i], i);
        formats->addWidget(formatItems_[i]);
    }
    formatItems_[0]->setChecked(true);
    layout->addWidget(rgDataSliceAdvOutputFormat);

    const ButtonRow buttons =
        addButtonRow(*this, *layout, "btnDataSliceAdvOK", "btnDataSliceAdvCancel", "btnDataSliceAdvApply");
    btnDataSliceAdvOK = buttons.ok;
    btnDataSliceAdvCancel = buttons.cancel;
    btnDataSliceAdvApply = buttons.apply;
    connect(btnDataSliceAdvOK, &QPushButton::clicked, this, [this] {
        btnDataSliceAdvApplyClick();
        accept();
    });
    connect(btnDataSliceAdvApply, &QPushButton::clicked, this, &TDataSlicingAdvDlg::btnDataSliceAdvApplyClick);
    connect(flspDataSliceAdvSelSlice, &TFloSpEdit::numberChanged, this,
            &TDataSlicingAdvDlg::flspDataSliceAdvSelSliceChange);
    // Leaving the edit reads it, which reports the number as changed.
    connect(flspDataSliceAdvSelSlice, &QLineEdit::editingFinished, this,
            [this] { flspDataSliceAdvSelSlice->GetValue(); });

    // FormCreate
    showNumber(*flspDataSliceAdvSelSlice, 1, 1, std::max(setup_.Count, 1));
    if (info_.Mode == SliceMode::Time) {
        for (TFloSpEdit* e : {flspDataSliceAdvStartChan, flspDataSliceAdvWidth}) {
            e->SetDecPlaces(3);
            e->SetIncrement(info_.TimeStep * factor());
        }
    } else if (info_.Mode == SliceMode::Wavelength) {
        for (TFloSpEdit* e : {flspDataSliceAdvStartChan, flspDataSliceAdvWidth})
            e->SetIncrement(info_.WlStep);
    }
    // Starts on the first slice, which showEvent then displays. The main dialog lays out the
    // slices before it opens this one, so there is an entry to read.
    SelStart = setup_.Slices[0].Start;
    SelStop = setup_.Slices[0].Stop;
}

double TDataSlicingAdvDlg::factor() const
{
    return timeFactor(info_);
}

void TDataSlicingAdvDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ShowSlice();
    helpFile_ = QCoreApplication::applicationDirPath() + QStringLiteral("/Help/Data Processing Lifetime.hlp");
}

// Shows SelStart and SelStop, which are point indexes, in the unit of the mode. The limits come
// from the slice itself: the start may move up to one step before its end and the width may only
// shrink. ReadSlice does the reverse conversion.
void TDataSlicingAdvDlg::ShowSlice()
{
    const double w = SelStop - SelStart;
    switch (info_.Mode) {
    case SliceMode::Channel:
        lblDataSliceAdvStartChan->setText(QStringLiteral("Start channel"));
        lblDatasliceAdvTime->clear();
        // A slice from 20 to 30 has a width of 10, so its start may run from 20 to 29 and its
        // width from 0 to 10.
        showNumber(*flspDataSliceAdvStartChan, SelStart, SelStart, SelStart + w - 1);
        showNumber(*flspDataSliceAdvWidth, w, 0, w);
        lblDataSliceAdvInfo->setText(format("Current setting from channel %.2f to channel %.2f",
                                            static_cast<double>(SelStart), static_cast<double>(SelStop)));
        break;
    case SliceMode::Wavelength: {
        // With a start of 400 and a step of 2, a slice from index 10 to 15 shows as 420 nm with a
        // width of 10 nm, and its start may go up to 428.
        const double q = info_.WlStart + SelStart * info_.WlStep;
        const double r = w * info_.WlStep;
        lblDataSliceAdvStartChan->setText(QStringLiteral("Start wavelength"));
        lblDatasliceAdvTime->setText(QStringLiteral("nm"));
        showNumber(*flspDataSliceAdvStartChan, q, q, q + r - info_.WlStep);
        showNumber(*flspDataSliceAdvWidth, r, 0, r);
        lblDataSliceAdvInfo->setText(format("Current setting from %.2f nm to %.2f nm.", q, q + r));
        break;
    }
    case SliceMode::Time: {
        const double f = factor();
        // The offset and the step are applied first and the display factor last; ReadSlice undoes
        // them in the opposite order.
        const double q = (info_.TimeStart + SelStart * info_.TimeStep) * f;
        const double r = w * info_.TimeStep * f;
        const char* unit = info_.XUnit.c_str();
        lblDataSliceAdvStartChan->setText(QStringLiteral("Start time"));
        lblDatasliceAdvTime->setText(latin1(info_.XUnit));
        showNumber(*flspDataSliceAdvStartChan, q, q, q + r - info_.TimeStep * f);
        showNumber(*flspDataSliceAdvWidth, r, 0, r);
        lblDataSliceAdvInfo->setText(format("Current setting from %.3f %s to %.3f %s.", q, unit, q + r, unit));
        break;
    }
    }
}

int TDataSlicingAdvDlg::selectedSlice() const
{
    // The number as last read (reading it again would report a change and
    // load the slice over the edits). A number beyond the slices (the spin
    // edit checks no range for a single slice) stays on the last one.
    return std::clamp(flspDataSliceAdvSelSlice->Number().ValueInt(), 1, std::max(setup_.Count, 1));
}

// Loads the chosen slice from the setup into the selection and the edits. Changes to the previous
// slice that were not applied are dropped.
void TDataSlicingAdvDlg::flspDataSliceAdvSelSliceChange()
{
    const int n = selectedSlice();
    const vexa::SliceWindow& slice = setup_.Slices[static_cast<size_t>(n - 1)];
    SelStart = slice.Start;
    SelStop = slice.Stop;
    ShowSlice();
}

// Turns the edits into SelStart and SelStop without touching the setup; btnDataSliceAdvApplyClick
// stores them.
void TDataSlicingAdvDlg::ReadSlice()
{
    float start = 0, width = 0;
    const float a = static_cast<float>(flspDataSliceAdvStartChan->GetValue());
    const float b = static_cast<float>(flspDataSliceAdvWidth->GetValue());
    switch (info_.Mode) {
    case SliceMode::Time: {
        const float f = static_cast<float>(factor());
        start = (a / f - info_.TimeStart) / info_.TimeStep;
        // A width is a difference, so it is scaled by factor and step but the start of the axis is
        // not subtracted.
        width = b / f / info_.TimeStep;
        break;
    }
    case SliceMode::Channel:
        // Channel mode reads both numbers as integers, so a slice entered here starts and ends on
        // whole channels.
        start = static_cast<float>(flspDataSliceAdvStartChan->GetValueInt());
        width = static_cast<float>(flspDataSliceAdvWidth->GetValueInt());
        break;
    case SliceMode::Wavelength:
        // Reverses ShowSlice: 420 nm with a start of 400 and a step of 2 gives index 10, and a
        // width of 10 nm gives 5 points, so the slice ends at 15.
        start = (a - info_.WlStart) / info_.WlStep;
        width = b / info_.WlStep;
        break;
    }
    SelStart = start;
    SelStop = start + width;
}

void TDataSlicingAdvDlg::btnDataSliceAdvApplyClick()
{
    // The edits must be read before the slice is stored, since the stored window is taken from
    // SelStart and SelStop.
    ReadSlice();
    // The output format belongs to the whole setup, not to the selected slice.
    setup_.OutputFormat = formatItems_[0]->isChecked() ? 1 : 2;
    setup_.Slices[static_cast<size_t>(selectedSlice() - 1)] = {SelStart, SelStop};
    // Shown again so that the limits and the info line follow the new window; a narrowed slice
    // therefore has narrower limits from here on.
    ShowSlice();
}
