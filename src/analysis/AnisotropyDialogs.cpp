/*
 * Three dialogs take polarised data from the source container, combine it with a G factor and
 * deliver the resulting anisotropy curve through the base dialog's result calls. The lifetime and
 * excitation dialogs read the factor as a number from an edit field, the emission dialog takes a
 * selected spectrum. The lifetime dialog can also work on a temporary container: showEvent puts it
 * in place of SourceContainer, and AddResultScan steers an added curve back to the plain one.
 */
#include "analysis/AnisotropyDialogs.h"

#include "analysis/AnisotropyProcessing.h"
#include "core/TAnisoContainer.h"
#include "core/TSingleMeas.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"
#include "widgets/Named.h"
#include "widgets/TFloSpEdit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using vexa::named;

namespace {

QString latin1(const std::string& text)
{
    return QString::fromLatin1(text.c_str());
}

QString quoted(const TMeasurement* item, const char* missing)
{
    return item ? QStringLiteral("'") + latin1(item->GetDescription()) + QStringLiteral("'")
                : QString::fromLatin1(missing);
}

// The G-factor controls below the dialog's other controls.
vexa::GFactorControls addGFactorControls(QWidget* owner, QVBoxLayout& body)
{
    vexa::GFactorControls c;
    auto* row = new QHBoxLayout;
    c.Label1 = named(new QLabel(QStringLiteral("GFactor:"), owner), "Label1");
    c.EditGFactor = named(new TFloSpEdit(owner), "EditGFactor");
    c.EditGFactor->SetDecPlaces(4);
    // This 1.0 stays in the field when showEvent has no factor to offer, for example when the
    // excitation dialog opens on a TAnisoContainer that is not a TAnisoExContainer.
    c.EditGFactor->SetValue(1.0);
    c.Label1->setBuddy(c.EditGFactor);
    row->addWidget(c.Label1);
    row->addWidget(c.EditGFactor);
    row->addStretch();
    body.addLayout(row);
    c.Label2 = named(new QLabel(QStringLiteral("Calculate Anisotropy Curve from:"), owner), "Label2");
    c.LabelMeasVV = named(new QLabel(owner), "LabelMeasVV");
    c.LabelMeasVH = named(new QLabel(owner), "LabelMeasVH");
    body.addWidget(c.Label2);
    body.addWidget(c.LabelMeasVV);
    body.addWidget(c.LabelMeasVH);
    return c;
}

// r (and, for the emission set, the G-factor copy before it) through the
// result protocol; a new container takes r's type name when the run gives
// one. False when there was no curve.
bool deliver(TDataTransformDlg& dialog, vexa::AnisotropyResult r)
{
    // Leaving before BeginResults means a calculation without a curve starts no result at all.
    if (r.result.scans.empty())
        return false;
    dialog.BeginResults();
    // Scans are added in the order the calculation gave them, and through the virtual
    // AddResultScan, so the lifetime dialog can redirect them.
    for (auto& scan : r.result.scans)
        dialog.AddResultScan(std::move(scan));
    // The type name is set between adding the scans and EndResults, and only in mode 1, so adding
    // to an existing container (mode 0) never changes that container's type here.
    if (!r.resultTypeName.empty() && dialog.ResultMode == 1 && dialog.ResultContainer)
        dialog.ResultContainer->SetTypeName(r.resultTypeName);
    dialog.EndResults(false, r.result.name);
    return true;
}

vexa::ResultMode modeOf(const TDataTransformDlg& dialog)
{
    // Any ResultMode other than 0 counts as a new window.
    return dialog.ResultMode == 0 ? vexa::ResultMode::AddToSource : vexa::ResultMode::NewWindow;
}

} // namespace

// --- Lifetime anisotropy ---------------------------------------------------------

TDataLTAnisotropyDlg::TDataLTAnisotropyDlg(TPlot2DDlg& window, QWidget* parent)
    : TDataTransformDlg(window, parent)
{
    setObjectName(QStringLiteral("DataLTAnisotropyDlg"));
    setWindowTitle(QStringLiteral("Lifetime Anisotropy"));
    c_ = addGFactorControls(Bevel1, *body());
    connectRun([this] {
        OKBtnClick();
        return true;
    });
}

TDataLTAnisotropyDlg::~TDataLTAnisotropyDlg() = default;

void TDataLTAnisotropyDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    // This set-up succeeds once: later shows find Usable set and skip it, which keeps a typed G
    // factor. After an unsuitable container Usable is still false, so another show tries again.
    if (!TempContainer && !Usable) {
        if (dynamic_cast<TAnisoTimeContainer*>(SourceContainer)) {
            Usable = true;
        } else if (SourceContainer) {
            // The plain container is remembered before the swap below, because AddResultScan needs
            // it to deliver an added curve.
            PlainContainer = SourceContainer;
            TempContainer = vexa::BuildOnTheFly(*PlainContainer);
            OnTheFly = Usable = TempContainer != nullptr;
        }
        if (!Usable) {
            OKBtn->setEnabled(false);
            ButtonApply->setEnabled(false);
            CancelBtn->setFocus();
            rgResult->setEnabled(false);
            c_.Label2->setText(QStringLiteral("*** Unsuitable data container ***"));
            c_.LabelMeasVV->clear();
            c_.LabelMeasVH->clear();
            return;
        }
        // The swap must come before ShowGFactor, which casts SourceContainer to
        // TAnisoTimeContainer; with the plain container the cast would fail and the field would
        // keep its 1.0.
        if (TempContainer)
            SourceContainer = TempContainer.get();
        ShowGFactor();
    }
    // A show takes the window's container again; the gathered decays stand
    // in for it while the dialog lives.
    if (TempContainer)
        SourceContainer = TempContainer.get();
    if (auto* c = dynamic_cast<TAnisoTimeContainer*>(SourceContainer)) {
        c_.LabelMeasVV->setText(quoted(c->FindDecay("VV"), "* VV Not Found *"));
        c_.LabelMeasVH->setText(quoted(c->FindDecay("VH"), "* VH Not Found *"));
    }
    // The G factor may have told the operator about missing decays before
    // the dialog was laid out: its size is taken again now.
    adjustSize();
}

void TDataLTAnisotropyDlg::ShowGFactor()
{
    if (auto* c = dynamic_cast<TAnisoTimeContainer*>(SourceContainer))
        c_.EditGFactor->SetValue(vexa::OfferedGFactor(*c));
}

void TDataLTAnisotropyDlg::OKBtnClick()
{
    auto* c = dynamic_cast<TAnisoTimeContainer*>(SourceContainer);
    const auto g = static_cast<float>(c_.EditGFactor->GetValue());
    if (!Usable || !c)
        return;
    deliver(*this, vexa::LifetimeAnisotropy(*c, g, OnTheFly, modeOf(*this)));
}

void TDataLTAnisotropyDlg::AddResultScan(std::unique_ptr<TMeasurement> scan)
{
    // TempContainer is freed with the dialog, so a curve added to it would be lost. Only an
    // on-the-fly run in mode 0 is redirected; with ResultMode 1 even gathered decays take the base
    // path.
    if (!(OnTheFly && ResultMode == 0 && PlainContainer)) {
        TDataTransformDlg::AddResultScan(std::move(scan));
        return;
    }
    PlainContainer->AddScan(std::move(scan));
    // The direct AddScan bypasses the base method, so the container is marked as unsaved here.
    PlainContainer->Saved = false;
}

// --- Excitation anisotropy ---------------------------------------------------------

TDataExAnisotropyDlg::TDataExAnisotropyDlg(TPlot2DDlg& window, QWidget* parent)
    : TDataTransformDlg(window, parent)
{
    setObjectName(QStringLiteral("DataExAnisotropyDlg"));
    setWindowTitle(QStringLiteral("Excitation Anisotropy"));
    c_ = addGFactorControls(Bevel1, *body());
    connectRun([this] {
        OKBtnClick();
        return true;
    });
}

void TDataExAnisotropyDlg::showEvent(QShowEvent* event)
{
    TDataTransformDlg::showEvent(event);
    // Each show writes the container's factor again, so a typed value does not survive hiding and
    // reshowing, unlike in the lifetime dialog.
    if (auto* ex = dynamic_cast<TAnisoExContainer*>(SourceContainer))
        c_.EditGFactor->SetValue(ex->GetGFactor());
    if (auto* c = dynamic_cast<TAnisoContainer*>(SourceContainer)) {
        c_.LabelMeasVV->setText(quoted(c->FindPolarisedScan("VV"), "* VV Not Found *"));
        c_.LabelMeasVH->setText(quoted(c->FindPolarisedScan("VH"), "* VH Not Found *"));
    }
}

void TDataExAnisotropyDlg::OKBtnClick()
{
    auto* c = dynamic_cast<TAnisoContainer*>(SourceContainer);
    const auto g = static_cast<float>(c_.EditGFactor->GetValue());
    if (!c)
        return;
    deliver(*this, vexa::ExcitationAnisotropy(*c, g));
}

// --- Emission anisotropy -----------------------------------------------------------

TDataEmAnisotropyDlg::TDataEmAnisotropyDlg(TPlot2DDlg& window, QWidget* parent)
    : TDataSubtractDlg(window, parent)
{
    setObjectName(QStringLiteral("DataEmAnisotropyDlg"));
    setTexts("Emission Anisotropy", "G Factor:", "Calculate Emission Anisotropy curve from:");
    LabelMeasVH = named(new QLabel(Bevel1), "LabelMeasVH");
    // Index 1 places the VH label directly after the first item of the body that the base
    // constructor has already filled.
    body()->insertWidget(1, LabelMeasVH);
}

QString TDataEmAnisotropyDlg::ActiveWindowText() const
{
    auto* c = dynamic_cast<TAnisoContainer*>(SourceContainer);
    return quoted(c ? c->FindPolarisedScan("VV") : nullptr, "* VV Not Found *");
}

void TDataEmAnisotropyDlg::showEvent(QShowEvent* event)
{
    TDataSubtractDlg::showEvent(event);
    auto* c = dynamic_cast<TAnisoContainer*>(SourceContainer);
    LabelMeasVH->setText(quoted(c ? c->FindPolarisedScan("VH") : nullptr, "* VH Not Found *"));
    // Wide enough for the descriptions just shown.
    adjustSize();
}

bool TDataEmAnisotropyDlg::Calculate(TMeasurement* gFactorScan)
{
    // The run needs a TAnisoEmContainer, while the labels accept any TAnisoContainer, so both
    // scans can be named and the run still return false.
    auto* c = dynamic_cast<TAnisoEmContainer*>(SourceContainer);
    if (!c || !gFactorScan)
        return false;
    // The name is set before delivery and only for a TSingleMeas that has a container; otherwise
    // the earlier OperandSourceName stays.
    if (auto* single = dynamic_cast<TSingleMeas*>(gFactorScan); single && single->GetContainer())
        OperandSourceName = single->GetContainer()->GetDescription();
    return deliver(*this, vexa::EmissionAnisotropy(*c, gFactorScan, modeOf(*this)));
}

bool TDataEmAnisotropyDlg::OKBtnClick(bool fromOk)
{
    TMeasurement* selected = SelectedItem();
    // Calculate stands first so that it runs for both buttons; the operand's container is listed
    // only after an Apply that delivered a result. With nothing selected Calculate returns false
    // and the listing is skipped.
    if (Calculate(selected) && !fromOk)
        listOperandContainer(selected);
    return true;
}
