/*
 * Runs two dialogs that apply correction files to scans, from listing the files that are set to
 * handing over the corrected data. Both fill their controls in showEvent rather than in the
 * constructor, and both do their work in the function given to connectRun. The first corrects a
 * whole container from three boxes, whose state goes through boxes() and the file rules and back.
 * The second corrects one chosen scan: list rows, ScanKinds and container indices stay in step,
 * and DetectorIndex picks the emission detector from detectors_. Results are stored before
 * EndResults is called.
 */
#include "analysis/CorrectionDialogs.h"

#include "core/FilePath.h"
#include "core/TCorrFiles.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "platform/UiService.h"
#include "plots/MainWindowPort.h"
#include "widgets/Named.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using vexa::named;

namespace {

// Reads each byte as one Latin-1 character, so bytes above 127 in core strings do not get decoded
// as UTF-8.
QString latin1(const std::string& text)
{
    return QString::fromLatin1(text.c_str());
}

// The owner is the Qt parent and deletes the box, so callers keep plain pointers.
QCheckBox* checkBox(QWidget* owner, const char* name, const char* caption)
{
    return named(new QCheckBox(QString::fromLatin1(caption), owner), name);
}

// setChecked does not emit clicked, so setting a box from code never triggers the click handlers
// that uncheck its neighbour. A box can be left checked and disabled at once.
void setBox(QCheckBox& box, const vexa::CheckBoxState& state)
{
    box.setEnabled(state.enabled);
    box.setChecked(state.checked);
}

vexa::CheckBoxState stateOf(const QCheckBox& box)
{
    return {box.isEnabled(), box.isChecked()};
}

} // namespace

// --- TDataCorrectionDlg --------------------------------------------------------

TDataCorrectionDlg::TDataCorrectionDlg(TPlot2DDlg& window, QWidget* parent) : TDataTransformDlg(window, parent)
{
    setObjectName(QStringLiteral("DataCorrectionDlg"));
    setWindowTitle(QStringLiteral("Correction "));
    Label1 = named(new QLabel(QStringLiteral("Correction Files"), Bevel1), "Label1");
    body()->addWidget(Label1);
    CorrFileNames = named(new QTreeWidget(Bevel1), "CorrFileNames");
    CorrFileNames->setRootIsDecorated(false);
    CorrFileNames->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Type")});
    body()->addWidget(CorrFileNames);
    ModiCorr = named(new QPushButton(QStringLiteral("Modify..."), Bevel1), "ModiCorr");
    // An auto-default button becomes the dialog's default while it has the focus, so Enter would
    // then open the files form instead of pressing OK.
    ModiCorr->setAutoDefault(false);
    auto* modify = new QHBoxLayout;
    modify->addStretch();
    modify->addWidget(ModiCorr);
    body()->addLayout(modify);
    CorrectionGroup = named(new QGroupBox(QStringLiteral("Correction"), Bevel1), "CorrectionGroup");
    auto* boxes = new QHBoxLayout(CorrectionGroup);
    ExCorrection = checkBox(CorrectionGroup, "ExCorrection", "Ex Correction ");
    Em1Correction = checkBox(CorrectionGroup, "Em1Correction", "Em1 Correction ");
    Em2Correction = checkBox(CorrectionGroup, "Em2Correction", "Em2 Correction ");
    // Only a starting point: ShowFiles passes these checks through the file rules when the dialog
    // is shown.
    for (QCheckBox* b : {ExCorrection, Em1Correction, Em2Correction}) {
        b->setChecked(true);
        boxes->addWidget(b);
    }
    body()->addWidget(CorrectionGroup);
    // Index 0 is the choice that ButtonApplyClick maps to AddToSource, which here means correcting
    // the scans in place.
    resultItems_[0]->setText(QStringLiteral("Overwrite existing window"));
    ButtonApply->setEnabled(false);
    // OK is the default here: Apply is off.
    ButtonApply->setDefault(false);
    OKBtn->setDefault(true);

    connect(Em1Correction, &QCheckBox::clicked, this, &TDataCorrectionDlg::Em1CorrectionClick);
    connect(Em2Correction, &QCheckBox::clicked, this, &TDataCorrectionDlg::Em2CorrectionClick);
    connect(ModiCorr, &QPushButton::clicked, this, &TDataCorrectionDlg::ModiCorrClick);
    // True is returned in every case, also when ButtonApplyClick left early without a result.
    connectRun([this] {
        ButtonApplyClick();
        return true;
    });
}

void TDataCorrectionDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    // Comes after the base class has handled the event, and fills the list and the boxes for this
    // showing.
    ShowFiles();
}

// Safe to repeat, as the list is rebuilt from empty each time; showEvent and ModiCorrClick both
// rely on that. The boxes are not reset: their present state is the input of the rules, so what
// the operator checked is taken into account.
void TDataCorrectionDlg::ShowFiles()
{
    const TCorrFiles& files = CorrFiles();
    CorrFileNames->clear();
    const struct {
        int index;
        const char* type;
    } rows[] = {{TCorrFiles::Excitation, "Ex"},
                {TCorrFiles::Em1A, "Em Arm1A"},
                {TCorrFiles::Em1B, "Em Arm1B"},
                {TCorrFiles::Em2A, "Em Arm2A"},
                {TCorrFiles::Em2B, "Em Arm2B"}};
    // A file that is not set still gets its row, with both columns blank, so the list has five
    // rows in a fixed order.
    for (const auto& row : rows) {
        const std::string& path = files.File(row.index).GetFileName();
        // The item adds itself to the tree given as its parent, which also owns it; no pointer
        // needs keeping.
        new QTreeWidgetItem(CorrFileNames,
                            {vexa::pathToQString(path), path.empty() ? QString() : QString::fromLatin1(row.type)});
    }
    // The rules get a snapshot of the boxes with both detector flags and return the complete new
    // state. All five values have to be written back, since boxes() collects them again for the
    // run.
    const vexa::CorrectionBoxes b = vexa::ApplyCorrectionFileRules(boxes(), files);
    setBox(*ExCorrection, b.ex);
    setBox(*Em1Correction, b.em1);
    setBox(*Em2Correction, b.em2);
    Em1DetectorB = b.em1DetectorB;
    Em2DetectorB = b.em2DetectorB;
}

vexa::CorrectionBoxes TDataCorrectionDlg::boxes() const
{
    vexa::CorrectionBoxes b;
    b.ex = stateOf(*ExCorrection);
    b.em1 = stateOf(*Em1Correction);
    b.em2 = stateOf(*Em2Correction);
    b.em1DetectorB = Em1DetectorB;
    b.em2DetectorB = Em2DetectorB;
    return b;
}

// Reacts only to a box being switched on. Switching one off leaves the other alone, so neither
// emission correction need be chosen.
void TDataCorrectionDlg::Em1CorrectionClick()
{
    if (Em1Correction->isChecked())
        Em2Correction->setChecked(false);
}

void TDataCorrectionDlg::Em2CorrectionClick()
{
    if (Em2Correction->isChecked())
        Em1Correction->setChecked(false);
}

void TDataCorrectionDlg::ModiCorrClick()
{
    // The list is read again after RunItem returns, so that files changed in the form show up here
    // and the boxes follow them.
    MainWindow().RunItem(vexa::MainItem::CorrectionFiles);
    ShowFiles();
}

void TDataCorrectionDlg::ButtonApplyClick()
{
    if (!SourceContainer)
        return;
    // The unqualified ResultMode is the dialog's own number, not the enum in vexa: 0 adds to the
    // source, any other value opens a new window.
    const vexa::ResultMode mode = ResultMode == 0 ? vexa::ResultMode::AddToSource : vexa::ResultMode::NewWindow;
    vexa::CorrectionRun run = vexa::CorrectContainer(*SourceContainer, vexa::ChoiceFromBoxes(boxes()),
                                                     vexa::CorrectionUpdateMode, mode);
    // Without a run nothing is delivered: ResultContainer keeps what it had and EndResults is not
    // reached.
    if (!run.ran)
        return;
    ResultContainer = std::move(run.container);
    EndResults(false, run.name);
}

// --- TDataDoCorrectionDlg -------------------------------------------------------

TDataDoCorrectionDlg::TDataDoCorrectionDlg(TPlot2DDlg& window, QWidget* parent,
                                           std::array<std::string, 4> detectorNames)
    : TDataTransformDlg(window, parent), detectorNames_(std::move(detectorNames))
{
    setObjectName(QStringLiteral("DataDoCorrectionDlg"));
    setWindowTitle(QStringLiteral("Manual Correction"));
    Bevel1->setFrameShape(QFrame::NoFrame);
    Label1 = named(new QLabel(QStringLiteral("Correct..."), Bevel1), "Label1");
    body()->addWidget(Label1);
    lbScanList = named(new QListWidget(Bevel1), "lbScanList");
    body()->addWidget(lbScanList);
    // The order is a contract with ScanKinds: kind 0 is excitation, 1 emission and 2 synchronous,
    // and lbScanListClick uses the kind as index into groups_. A row moved here would enable the
    // wrong group.
    const struct {
        const char *group, *caption, *ex, *em, *list;
    } names[] = {
        {"gbSpEx", "Spectral Excitation Scan Correction", "cbSpExExCorr", "cbSpExEm1Corr", "ComboBox1"},
        {"gbSpEm", "Spectral Emission Scan Correction", "cbSpEmExCorr", "cbSpEmEm1Corr", "ComboBox2"},
        {"gbSpSy", "Spectral Synchronous Scan Correction", "cbSpSyExCorr", "cbSpSyEm1Corr", "ComboBox3"},
    };
    for (size_t k = 0; k < groups_.size(); ++k) {
        Group& g = groups_[k];
        g.box = named(new QGroupBox(QString::fromLatin1(names[k].caption), Bevel1), names[k].group);
        auto* grid = new QGridLayout(g.box);
        g.ex = checkBox(g.box, names[k].ex, "Exc Correction");
        g.em = checkBox(g.box, names[k].em, "Emission Correction");
        g.detectors = named(new QComboBox(g.box), names[k].list);
        g.detectors->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        grid->addWidget(g.ex, 0, 0);
        grid->addWidget(g.em, 1, 0);
        grid->addWidget(g.detectors, 1, 1);
        body()->addWidget(g.box);
        // The lambda captures the pointer b by value, so each box reports itself although both
        // share one handler.
        for (QCheckBox* b : {g.ex, g.em})
            connect(b, &QCheckBox::clicked, this, [this, b] { CheckBoxClick(b); });
        // The activated signal comes from the operator's choice only. Filling the lists in code
        // does not send it, which is why showEvent sets DetectorIndex itself.
        connect(g.detectors, &QComboBox::activated, this, &TDataDoCorrectionDlg::ComboBoxChange);
    }
    ButtonApply->setEnabled(false);
    connect(lbScanList, &QListWidget::currentRowChanged, this, [this] { lbScanListClick(); });
    connectRun([this] {
        OKBtnClick();
        return true;
    });
}

// Disables the controls inside the groups but keeps their checks, so a group shows its earlier
// choice when it is enabled again. The casts give the list a single element type.
void TDataDoCorrectionDlg::disableGroups()
{
    for (Group& g : groups_)
        for (QWidget* w : {static_cast<QWidget*>(g.ex), static_cast<QWidget*>(g.em),
                           static_cast<QWidget*>(g.detectors)})
            w->setEnabled(false);
}

void TDataDoCorrectionDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    // Matches the first entry, which each detector list is set to further down.
    DetectorIndex = 0;
    disableGroups();
    ListedContainer = SourceContainer;
    if (!ListedContainer)
        return;
    setWindowTitle(QStringLiteral("Manual Correction of ") + latin1(ListedContainer->GetDescription()) +
                   QStringLiteral(" : ") + latin1(ListedContainer->GetTypeName()));

    const TCorrFiles& files = CorrFiles();
    HasExFile = !files.File(TCorrFiles::Excitation).GetFileName().empty();
    detectors_.clear();
    QStringList items;
    // In the order of detectorNames_: arm 1 A and B, then arm 2 A and B. The same index i
    // therefore finds both the file and the name.
    const int emission[] = {TCorrFiles::Em1A, TCorrFiles::Em1B, TCorrFiles::Em2A, TCorrFiles::Em2B};
    for (int i = 0; i < 4; ++i) {
        if (files.File(emission[i]).GetFileName().empty())
            continue;
        // Arm and detector follow from the position: i = 1 gives arm 1, detector 1, and i = 2
        // gives arm 2, detector 0.
        const vexa::TDetector d{i < 2 ? 1 : 2, i % 2};
        const std::string text = "Emission Arm " + std::to_string(d.Arm) + ", Detector " +
                                 detectorNames_[static_cast<size_t>(i)];
        items << latin1(text.substr(0, 45));
        // Grows together with items, so a list position is also an index into detectors_. With no
        // file for Em1A but one for Em1B, entry 0 is arm 1, detector 1.
        detectors_.push_back(d);
    }
    HasEmFile = !detectors_.empty();
    for (Group& g : groups_) {
        g.detectors->clear();
        g.detectors->addItems(items);
        // Index -1 means no selection, for when no emission file is set.
        g.detectors->setCurrentIndex(items.isEmpty() ? -1 : 0);
    }

    ScanKinds.clear();
    // Clearing, adding and selecting rows can each change the current row. Blocked signals keep
    // lbScanListClick from running on a half-filled list; it is called once by hand after the
    // block is lifted.
    lbScanList->blockSignals(true);
    lbScanList->clear();
    for (int i = 0; i < ListedContainer->ScanCount(); ++i) {
        const TMeasurement& scan = ListedContainer->GetScan(i);
        const int kind = vexa::ScanKindOf(scan);
        // A scan of unknown kind is reported but still listed with its -1. Leaving it out would
        // shift the rows against the container's scan indices, which OKBtnClick relies on.
        if (kind < 0)
            vexa::messageBox(QStringLiteral("We had a problem getting the scan type for: - ") +
                                 latin1(scan.GetDescription()),
                             QStringLiteral("Information"), vexa::MsgIcon::Information);
        ScanKinds.push_back(kind);
        lbScanList->addItem(latin1(scan.GetDescription()));
    }
    if (lbScanList->count() > 0)
        lbScanList->setCurrentRow(0);
    lbScanList->blockSignals(false);
    lbScanListClick();
    // Wide enough for the detector names just listed.
    adjustSize();
}

void TDataDoCorrectionDlg::lbScanListClick()
{
    // Starting from all groups disabled means that at most the selected scan's group is live
    // afterwards. With no row or an unknown kind it stays that way.
    disableGroups();
    const int row = lbScanList->currentRow();
    if (row < 0 || row >= static_cast<int>(ScanKinds.size()) || ScanKinds[static_cast<size_t>(row)] < 0)
        return;
    Group& g = groups_[static_cast<size_t>(ScanKinds[static_cast<size_t>(row)])];
    // The group's present checks are passed in along with the available files, because whether the
    // detector list and Apply are enabled can depend on both.
    const vexa::ManualGroupState s =
        vexa::ManualGroupEnabling(HasExFile, HasEmFile, g.ex->isChecked(), g.em->isChecked());
    g.ex->setEnabled(s.exEnabled);
    g.em->setEnabled(s.emEnabled);
    g.detectors->setEnabled(s.detectorListEnabled);
    ButtonApply->setEnabled(s.applyEnabled);
}

void TDataDoCorrectionDlg::CheckBoxClick(QCheckBox* box)
{
    ButtonApply->setEnabled(box->isChecked());
    // The box is matched to its group by pointer; the detector list is of use only while that
    // group's emission box is both enabled and checked.
    for (Group& g : groups_)
        if (g.ex == box || g.em == box)
            g.detectors->setEnabled(g.em->isEnabled() && g.em->isChecked());
}

void TDataDoCorrectionDlg::ComboBoxChange(int index)
{
    DetectorIndex = index;
}

// One helper for both columns: excitation picks the box of each group, and onlyEnabled leaves out
// checks that remain in disabled groups.
bool TDataDoCorrectionDlg::anyChecked(bool onlyEnabled, bool excitation) const
{
    for (const Group& g : groups_) {
        const QCheckBox* b = excitation ? g.ex : g.em;
        if (b->isChecked() && (!onlyEnabled || b->isEnabled()))
            return true;
    }
    return false;
}

void TDataDoCorrectionDlg::OKBtnClick()
{
    // This first test counts checks in disabled groups as well; the flags below count enabled
    // boxes only, which are those of the selected scan's group.
    if (!ListedContainer || !(anyChecked(false, true) || anyChecked(false, false)))
        return;
    const int row = lbScanList->currentRow();
    TScan* selected = nullptr;
    // The row serves directly as scan index. If it is out of range or the measurement is not a
    // TScan, selected stays null and is passed on as such.
    if (row >= 0 && row < ListedContainer->ScanCount())
        selected = dynamic_cast<TScan*>(&ListedContainer->GetScan(row));
    const bool exOn = anyChecked(true, true);
    const bool emOn = anyChecked(true, false);
    vexa::TDetector detector;
    // The range check covers an empty detector list; without emission correction the detector
    // keeps its default value.
    if (emOn && DetectorIndex >= 0 && DetectorIndex < static_cast<int>(detectors_.size()))
        detector = detectors_[static_cast<size_t>(DetectorIndex)];
    const vexa::ResultMode mode = ResultMode == 0 ? vexa::ResultMode::AddToSource : vexa::ResultMode::NewWindow;
    vexa::ManualCorrectionResult result =
        vexa::CorrectSelected(*ListedContainer, selected, exOn, emOn, detector, mode);
    // CorrectSelected delivers a scan, a container or neither; with neither, nothing is stored and
    // the dialog stays as it is.
    if (!result.scan && !result.container)
        return;
    // The container goes in before the scan is added, and is assigned even when null, so one from
    // an earlier Apply is not carried along.
    ResultContainer = std::move(result.container);
    if (result.scan)
        AddResultScan(std::move(result.scan));
    EndResults(false, result.description);
    // Reached only once a result has been delivered; the early returns above keep the old caption.
    CancelBtn->setText(QStringLiteral("Close"));
}
