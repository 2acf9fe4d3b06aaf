/*
 * Edits the peak search settings and, in a second class, runs the search that uses them. The
 * dialog loads settings_ on construction, copies it into the controls when shown, and on Apply or
 * OK copies the controls back, stores them and asks a spectral window to search again.
 * WindowPeakSearch::FindPeaks takes the stored settings, not the dialog's, so storing must come
 * before the repeated search. Its marks end up in the scans themselves.
 */
#include "analysis/TPeakSearchParamsDlg.h"

#include "analysis/TypingTaken.h"

#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "plots/Plot2DEngine.h"
#include "plots/TPlot2dSpectralDlg.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

using vexa::named;

// A field of whole numbers, named by its row's label.
TFloSpEdit* wholeNumberEdit(QWidget* owner, const char* name)
{
    // No decimals are shown because apply() reads these fields as integers.
    auto* edit = named(new TFloSpEdit(owner), name);
    edit->SetDecPlaces(0);
    return edit;
}

} // namespace

TPeakSearchParamsDlg::TPeakSearchParamsDlg(TPlot2DDlg& window, QWidget* parent)
    : QDialog(parent), window_(&window)
{
    setObjectName(QStringLiteral("PeakSearchParamsDlg"));
    setWindowTitle(QStringLiteral("Peak  Parameters"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);

    auto* standard = new QGroupBox(QStringLiteral("Standard Setting"), this);
    auto* standardRows = new QFormLayout(standard);
    EditYLevel = wholeNumberEdit(standard, "EditYLevel");
    standardRows->addRow(QStringLiteral("Shoulder Y Level:"), EditYLevel);
    smoothpntsbox = named(new QComboBox(standard), "smoothpntsbox");
    smoothpntsbox->addItems({QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("9")});
    standardRows->addRow(QStringLiteral("Number of Points:"), smoothpntsbox);
    layout->addWidget(standard);

    auto* additional = new QGroupBox(QStringLiteral("Additional Setting"), this);
    auto* additionalRows = new QFormLayout(additional);
    EditSensitivity = wholeNumberEdit(additional, "EditSensitivity");
    additionalRows->addRow(QStringLiteral("Sensitivity:"), EditSensitivity);
    layout->addWidget(additional);

    auto* display = new QGroupBox(QStringLiteral("Display"), this);
    auto* displayRows = new QHBoxLayout(display);
    ChkShowPeak = named(new QCheckBox(QStringLiteral("Peak "), display), "ChkShowPeak");
    ChkShowPeak->setChecked(true);
    ChkShowTrough = named(new QCheckBox(QStringLiteral("Trough"), display), "ChkShowTrough");
    // The two axis buttons share the group box as parent, which makes them exclusive: checking one
    // unchecks the other.
    ShowYLabel = named(new QRadioButton(QStringLiteral("Y Axis"), display), "ShowYLabel");
    ShowXLabel = named(new QRadioButton(QStringLiteral("X Axis"), display), "ShowXLabel");
    // The casts give the braced list a single element type; with mixed pointer types the loop's
    // list could not be deduced.
    for (QWidget* w : {static_cast<QWidget*>(ChkShowPeak), static_cast<QWidget*>(ChkShowTrough),
                       static_cast<QWidget*>(ShowYLabel), static_cast<QWidget*>(ShowXLabel)})
        displayRows->addWidget(w);
    layout->addWidget(display);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption) {
        auto* b = named(new QPushButton(QString::fromLatin1(caption), this), name);
        // In a dialog, a focused auto-default button would take over the Enter key. Turning that
        // off for each button leaves Enter with Apply, which stores the settings without closing.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    DefaultBtn = button("DefaultBtn", "Set Default");
    buttons->addStretch();
    OKBtn = button("OKBtn", "OK");
    CancelBtn = button("CancelBtn", "Cancel");
    ApplyBtn = button("ApplyBtn", "Apply");
    ApplyBtn->setDefault(true);
    layout->addLayout(buttons);
    connect(DefaultBtn, &QPushButton::clicked, this, &TPeakSearchParamsDlg::DefaultBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TPeakSearchParamsDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ApplyBtn, &QPushButton::clicked, this, &TPeakSearchParamsDlg::ApplyBtnClick);

    // The settings are read once per dialog object; showing the same object again displays what
    // settings_ holds in memory.
    settings_.LoadParams();
    settings_.LoadMarks();
}

void TPeakSearchParamsDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    helpFile_ = QCoreApplication::applicationDirPath() + QStringLiteral("/Help/Data Processing.hlp");
    showSettings();
}

void TPeakSearchParamsDlg::showSettings()
{
    EditYLevel->SetValue(settings_.ShoulderYLevel);
    EditSensitivity->SetValue(settings_.Sensi);
    // A stored index the list does not have selects nothing.
    smoothpntsbox->setCurrentIndex(settings_.SmoothPoints >= 0 && settings_.SmoothPoints < smoothpntsbox->count()
                                       ? settings_.SmoothPoints
                                       : -1);
    ChkShowPeak->setChecked(settings_.ShowPeaks != 0);
    ChkShowTrough->setChecked(settings_.ShowTroughes != 0);
    // Order matters for exclusive buttons. Going from Y to X, the checked Y button ignores
    // setChecked(false) and is released only when X is checked on the next line; if both flags are
    // set, X wins.
    ShowYLabel->setChecked(settings_.ShowYLabel != 0);
    ShowXLabel->setChecked(settings_.ShowXLabel != 0);
}

void TPeakSearchParamsDlg::DefaultBtnClick()
{
    // Replaces the settings in memory as well as the display, so showing this dialog object again
    // still presents the defaults even if they were not stored.
    settings_ = vexa::PeakSearchSettings::Defaults();
    showSettings();
}

void TPeakSearchParamsDlg::ApplyBtnClick()
{
    // When the typing is not taken, settings_, the stored values and the window's marks all stay
    // as they were.
    if (vexa::TypingTaken(*this, ApplyBtn))
        apply();
}

void TPeakSearchParamsDlg::apply()
{
    if (smoothpntsbox->currentIndex() < 0)
        smoothpntsbox->setCurrentIndex(settings_.SmoothPoints);
    // The smoothing choice is passed as a list index, not as a number of points: picking "7"
    // passes 2. The two whole numbers go over as text, so 15 is passed as "15".
    settings_.SetFromDialog(std::to_string(EditYLevel->GetValueInt()), smoothpntsbox->currentIndex(),
                            std::to_string(EditSensitivity->GetValueInt()));
    settings_.ShowPeaks = ChkShowPeak->isChecked() ? 1 : 0;
    settings_.ShowTroughes = ChkShowTrough->isChecked() ? 1 : 0;
    settings_.ShowYLabel = ShowYLabel->isChecked() ? 1 : 0;
    settings_.ShowXLabel = ShowXLabel->isChecked() ? 1 : 0;
    // Must precede the repeated search, since FindPeaks builds its search from the stored settings
    // and would otherwise work with the previous ones.
    settings_.Save();
    // window_ becomes null when its window is destroyed, and the cast of null is null, so the
    // settings are still stored but no search follows. A window of another kind is passed over in
    // the same way.
    if (auto* spectral = qobject_cast<TPlot2dSpectralDlg*>(window_.data()))
        spectral->RedoPeakSearch();
}

void TPeakSearchParamsDlg::OKBtnClick()
{
    // Returning here keeps the dialog open for the operator to correct the field.
    if (!vexa::TypingTaken(*this, OKBtn))
        return;
    apply();
    accept();
}

namespace vexa {

void WindowPeakSearch::FindPeaks(TPlot2DDlg& window)
{
    TMeasContainer& container = window.container();
    const TPeakContaints search(TPeakContaints::StoredSettings());
    // The result is matched to the container by position: list i belongs to scan i.
    std::vector<std::vector<int32_t>> marks = search.FindPeaks(container);
    // The window draws the kinds of mark this search filtered, labelled
    // as it chose: peaks left unfiltered (Peak off) are not drawn.
    const PeakSearchSettings& s = search.settings();
    window.engine().peakDisplay = {s.ShowPeaks != 0, s.ShowTroughes != 0, s.ShowYLabel != 0};
    // Both counts bound the loop, so a shorter result cannot be overrun: with 4 scans and 3 lists,
    // the last scan keeps its earlier marks. An entry that is not a TScan is skipped without
    // shifting the others. Each list is moved out, so marks must not be read after this loop.
    for (int i = 0; i < container.ScanCount() && static_cast<size_t>(i) < marks.size(); ++i)
        if (auto* scan = dynamic_cast<TScan*>(&container.GetScan(i)))
            scan->PeakMarks() = std::move(marks[static_cast<size_t>(i)]);
    // The marks and display flags are set for a window of any kind; only a spectral one is told to
    // update, after both are in place.
    if (auto* spectral = qobject_cast<TPlot2dSpectralDlg*>(&window))
        spectral->UpdatePeakMarks();
}

} // namespace vexa
