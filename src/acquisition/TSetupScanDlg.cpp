/*
 * Provides the base of the scan set-up dialogs: the range, dwell and repeat fields, the sample
 * position boxes and the Start, Cancel and Apply buttons. ShowModal prepares the controls through
 * the virtual FormShow and then runs the dialog. The check methods turn typed text into values. On
 * a refusal they return false and put the focus on the field to correct, so a caller can stop at
 * the first one. Limits come from the arm's monochromator if there is one, otherwise from simple
 * checks made here.
 */
#include "acquisition/TSetupScanDlg.h"

#include "hardware/DeviceTexts.h"
#include "hardware/Devices.h"
#include "platform/UiService.h"
#include "widgets/Named.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using vexa::named;

namespace {

// A number field: it takes what is typed, however long, for the check of
// Start or Apply to take or refuse as typed.
QLineEdit* edit(QWidget* parent, const char* name, const char* text)
{
    return named(new QLineEdit(QString::fromLatin1(text), parent), name);
}

void outOfRange(const char* text)
{
    vexa::messageBox(QString::fromLatin1(text), QStringLiteral("Error: Out of range"),
                     vexa::MsgIcon::Error);
}

} // namespace

// The content_ layout comes first, so whatever is added to it appears above the scan parameters.
TSetupScanDlg::TSetupScanDlg(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    content_ = new QVBoxLayout;
    layout->addLayout(content_);

    ScanGroup = named(new QGroupBox(QStringLiteral("Scan Parameters"), this), "ScanGroup");
    // addRangeRow extends this grid and relies on its columns and on the label at row 0, column 0.
    auto* grid = new QGridLayout(ScanGroup);
    StartVal = edit(ScanGroup, "StartVal", "800.00");
    StopVal = edit(ScanGroup, "StopVal", "900.00");
    StepVal = edit(ScanGroup, "StepVal", "10.00");
    DwellVal = edit(ScanGroup, "DwellVal", "00.10");
    RepeatVal = edit(ScanGroup, "RepeatVal", "1");
    grid->addWidget(new QLabel(QStringLiteral("Scan from"), ScanGroup), 0, 0);
    grid->addWidget(StartVal, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("to"), ScanGroup), 0, 2);
    grid->addWidget(StopVal, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("step"), ScanGroup), 0, 4);
    grid->addWidget(StepVal, 0, 5);
    ScanUnitLbl = named(new QLabel(QStringLiteral("nm"), ScanGroup), "ScanUnitLbl");
    grid->addWidget(ScanUnitLbl, 0, 6);
    grid->addWidget(new QLabel(QStringLiteral("Dwell Time"), ScanGroup), 1, 0);
    grid->addWidget(DwellVal, 1, 1);
    RepeatLbl = named(new QLabel(QStringLiteral("Number of Scans"), ScanGroup), "RepeatLbl");
    grid->addWidget(RepeatLbl, 1, 2, 1, 2);
    grid->addWidget(RepeatVal, 1, 4);
    layout->addWidget(ScanGroup);

    MeasureGroup = named(new QGroupBox(QStringLiteral("Measure"), this), "MeasureGroup");
    auto* measure = new QHBoxLayout(MeasureGroup);
    static const char* const measureNames[] = {"Measure1", "Measure2", "Measure3"};
    for (int i = 0; i < 3; ++i) {
        Measure[size_t(i)] = named(new QCheckBox(QString::number(i + 1), MeasureGroup), measureNames[i]);
        measure->addWidget(Measure[size_t(i)]);
    }
    layout->addWidget(MeasureGroup);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    StartBtn = named(new QPushButton(QStringLiteral("Start"), this), "StartBtn");
    CancelBtn = named(new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn");
    ApplyBtn = named(new QPushButton(QStringLiteral("Apply"), this), "ApplyBtn");
    for (QPushButton* b : {StartBtn, CancelBtn, ApplyBtn}) {
        // In a QDialog push buttons are auto-default, so Enter would press whichever has the
        // focus. With that off, Enter goes to Start, which FormShow makes the default.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    // Closes with result 2, which ShowModal returns to the caller.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });

    // The dialog can also be built before the devices exist; the program folder is then left
    // empty.
    const std::string folder = vexa::devicesCreated() ? vexa::devices().ProgramFolder : std::string();
    helpFile_ = QString::fromStdString(folder) + "/Help/Data Acquisition Spectral.hlp";
}

// Adds a second start, stop and step row and relabels the first one to tell them apart. The fields
// are returned in that order.
std::array<QLineEdit*, 3> TSetupScanDlg::addRangeRow(const char* firstLabel, const char* label,
                                                     const std::array<const char*, 3>& names)
{
    auto* grid = qobject_cast<QGridLayout*>(ScanGroup->layout());
    if (auto* first = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget()))
        first->setText(QString::fromLatin1(firstLabel));
    const std::array<QLineEdit*, 3> edits{edit(ScanGroup, names[0], "800.00"), edit(ScanGroup, names[1], "900.00"),
                                          edit(ScanGroup, names[2], "10.00")};
    // The constructor fills rows 0 and 1, so the first row added here becomes row 2.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QString::fromLatin1(label), ScanGroup), row, 0);
    grid->addWidget(edits[0], row, 1);
    grid->addWidget(new QLabel(QStringLiteral("to"), ScanGroup), row, 2);
    grid->addWidget(edits[1], row, 3);
    grid->addWidget(new QLabel(QStringLiteral("step"), ScanGroup), row, 4);
    grid->addWidget(edits[2], row, 5);
    grid->addWidget(new QLabel(QStringLiteral("nm"), ScanGroup), row, 6);
    return edits;
}

// The entry point for callers: calling exec directly would skip FormShow and show the controls as
// they were left.
int TSetupScanDlg::ShowModal()
{
    FormShow();
    return exec();
}

// Position ticks do not survive from one showing to the next; a position to be preselected has to
// be ticked after this has run. Without a sample holder there is nothing to choose, so the group
// is hidden.
void TSetupScanDlg::FormShow()
{
    StartBtn->setDefault(true);
    MeasureGroup->setVisible(sampleHolderPresent());
    for (QCheckBox* box : Measure)
        box->setChecked(false);
}

// Returns null if the devices are not created, the arm is outside 0 to 2, or the arm or its
// monochromator is missing. Callers take null as the cue for their own simpler checks.
TMonoDevice* TSetupScanDlg::mono(int arm)
{
    if (!vexa::devicesCreated() || arm < 0 || arm > 2)
        return nullptr;
    TArmDevice* a = vexa::devices().Arms[size_t(arm)].get();
    return a ? a->Mono.get() : nullptr;
}

bool TSetupScanDlg::sampleHolderPresent()
{
    return vexa::devicesCreated() && vexa::devices().SampleHolder
           && vexa::devices().SampleHolder->Present;
}

// One decimal if asked for; any other number of decimals gives two.
void TSetupScanDlg::showValue(QLineEdit* edit, float value, int decimals)
{
    edit->setText(QString::fromLatin1(decimals == 1 ? vexa::format("%.1f", double(value))
                                                    : vexa::format("%.2f", double(value))));
}

void TSetupScanDlg::FocusOnPage(QWidget* control)
{
    control->setFocus();
}

// With a monochromator its own check decides and may rewrite the text. Without one any number is
// accepted and shown with two decimals, so "500" becomes "500.00".
bool TSetupScanDlg::checkWavelength(QLineEdit* e, int arm, const std::string& label, float& value)
{
    const std::string typed = e->text().toStdString();
    std::string text = typed;
    int32_t r = 0;
    if (TMonoDevice* m = mono(arm)) {
        r = m->CheckWavelengthText(text, label, value);
    } else {
        // Starts from the present value; value itself is replaced only after the text was read as
        // a number.
        double number = value;
        if (vexa::readTypedNumber(text, label + " wavelength", number)) {
            value = float(number);
            text = vexa::format("%.2f", number);
        } else {
            r = -1;
        }
    }
    // A text refused as no number stays as typed.
    if (text != typed)
        e->setText(QString::fromStdString(text));
    if (r != 0)
        FocusOnPage(e);
    return r == 0;
}

bool TSetupScanDlg::CheckScanStart(int arm, float& start)
{
    return checkWavelength(StartVal, arm, "Scan start", start);
}

bool TSetupScanDlg::CheckScanStop(int arm, float& stop)
{
    return checkWavelength(StopVal, arm, "Scan stop", stop);
}

// Checks the order of the range before the step, because the width of the range is the largest
// step allowed: 800 to 900 allows steps up to 100.
bool TSetupScanDlg::CheckScanStep(int arm, float& step)
{
    double start = 0, stop = 0;
    // Reads both fields again without reporting errors; CheckScanStart and CheckScanStop are the
    // ones that complain about a bad text.
    vexa::parseTypedNumber(StartVal->text().toStdString(), start);
    vexa::parseTypedNumber(StopVal->text().toStdString(), stop);
    if (start >= stop) {
        outOfRange("Scan start wavelength must less than stop wavelength.");
        FocusOnPage(StartVal);
        return false;
    }
    return checkStepEdit(StepVal, arm, step, float(stop - start));
}

// The maximum is passed in, so the same check serves the step field of an additional range row.
bool TSetupScanDlg::checkStepEdit(QLineEdit* edit, int arm, float& step, float maximum)
{
    std::string text = edit->text().toStdString();
    int32_t r = 0;
    if (TMonoDevice* m = mono(arm)) {
        r = m->CheckStepText(text, step, maximum);
    } else {
        // Without a monochromator to snap to, the step must still make a grid.
        double typed = step;
        if (!vexa::readTypedNumber(text, "Step wavelength", typed)) {
            FocusOnPage(edit);
            return false;
        }
        text = vexa::format("%.2f", typed);
        // Zero and negative steps would never reach the end of the range. With a maximum of 100, a
        // step of 100 passes while 0 and 100.01 are refused, leaving step unchanged.
        if (typed > 0 && typed <= maximum) {
            step = float(typed);
        } else {
            outOfRange(vexa::format("Step wavelength out of range %.2fnm to %.2fnm", 0.0, double(maximum)).c_str());
            r = -1;
        }
    }
    edit->setText(QString::fromStdString(text));
    if (r != 0)
        FocusOnPage(edit);
    return r == 0;
}

// Accepts 0.1 to 100 seconds in whole tenths and changes dwell only on success.
bool TSetupScanDlg::CheckDwell(float& dwell)
{
    double typed = dwell;
    if (!vexa::readTypedNumber(DwellVal->text().toStdString(), "Dwell Time (s)", typed, 0.1, 100.0, 1)) {
        FocusOnPage(DwellVal);
        return false;
    }
    // The counter gates in tenths of a second: a dwell between them is
    // refused, not rounded to one.
    const double tenths = std::nearbyint(typed / 0.1);
    // The tolerance absorbs binary rounding: 0.3 / 0.1 comes out just below 3 and must pass, while
    // 0.25 gives 2.5, is 0.5 away from the nearest whole number and is refused.
    if (std::fabs(typed / 0.1 - tenths) > 1e-6) {
        vexa::messageBox(QStringLiteral("Dwell Time (s) (%1) must be a whole number of tenths of a second")
                             .arg(DwellVal->text().trimmed()),
                         QStringLiteral("Error: Out of range"), vexa::MsgIcon::Error);
        FocusOnPage(DwellVal);
        return false;
    }
    // Rebuilt from the whole number of tenths, which drops the small deviation the tolerance let
    // through.
    dwell = float(tenths * 0.1);
    showValue(DwellVal, dwell, 1);
    return true;
}

// Allows 1 to 999 scans. The field is rewritten from the number read, and repeats stays as it was
// after a refusal.
bool TSetupScanDlg::CheckRepeats(int& repeats)
{
    int value = repeats;
    if (!vexa::readTypedInteger(RepeatVal->text().toStdString(), "Number of Scans", value, 1, 999)) {
        FocusOnPage(RepeatVal);
        return false;
    }
    RepeatVal->setText(QString::number(value));
    repeats = value;
    return true;
}

// Positions count from 0, so position 0 ticks the box labelled 1; a number outside 0 to 2 is
// ignored.
void TSetupScanDlg::TickMeasurePosition(int position)
{
    if (position >= 0 && position <= 2)
        Measure[size_t(position)]->setChecked(true);
}

// Takes a copy of the ticks, since FormShow clears the boxes at the next showing but leaves these
// flags alone.
void TSetupScanDlg::ReadMeasureFlags()
{
    for (size_t i = 0; i < 3; ++i)
        measureFlags_[i] = Measure[i]->isChecked();
}
