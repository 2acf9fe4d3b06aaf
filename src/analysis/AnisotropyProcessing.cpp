/*
 * Turns polarised measurements into anisotropy curves packed with the name and type the caller
 * needs to deliver them. A plain container first goes through BuildOnTheFly, which picks decays by
 * the letters of their polariser settings and hands back a container of copies; the calculations
 * then run on that container or on a ready-made one. The lifetime and excitation paths share
 * singleResult, while the emission path first checks the chosen G-factor scan and returns it
 * beside the curve.
 */
#include "analysis/AnisotropyProcessing.h"

#include "core/MeasurementFiles.h"
#include "core/TAnisoContainer.h"
#include "core/TSpectralScan.h"
#include "core/TTimeScan.h"

namespace vexa {

namespace {

// The comparison is exact, so an arm at 89.9 degrees gives a blank, just as one with its polariser
// out does.
char letter(const TArmSettings& arm)
{
    if (arm.PolIn && arm.PolAngle == 0.0f)
        return 'V';
    if (arm.PolIn && arm.PolAngle == 90.0f)
        return 'H';
    return ' ';
}

bool polarised(char c)
{
    return c == 'V' || c == 'H';
}

} // namespace

std::string PolarisationLetters(const TTimeScan& decay)
{
    return {letter(decay.GetExArmSettings()), letter(decay.GetEmArmSettings())};
}

std::unique_ptr<TAnisoTimeContainer> BuildOnTheFly(const TMeasContainer& plain)
{
    std::unique_ptr<TAnisoTimeContainer> temp;
    for (int i = 0; i < plain.ScanCount(); ++i) {
        const auto* decay = dynamic_cast<const TTimeScan*>(&plain.GetScan(i));
        // Results of an earlier anisotropy run can pass the first cast too, so they are dropped
        // here by their own type.
        if (!decay || dynamic_cast<const TTimeAnisoScan*>(decay))
            continue;
        const std::string letters = PolarisationLetters(*decay);
        if (!polarised(letters[0]) || !polarised(letters[1]))
            continue;
        // Made only when the first polarised decay turns up, so temp stays null for a container
        // that has none.
        if (!temp) {
            temp = std::make_unique<TAnisoTimeContainer>("AnisoTimeScan - on fly ", 1510,
                                                         "Time Scan");
            temp->SetGFactor(1.0f);
        }
        auto copy = std::make_unique<TTimeScan>("", 5000, "Time Scan");
        copy->Assign(*decay);
        copy->SetTypeName(letters + " " + decay->GetTypeName());
        copy->SetDescription(decay->GetDescription() + " - " + letters);
        temp->AddScan(std::move(copy));
    }
    if (!temp || temp->ScanCount() < 2)
        return nullptr;
    return temp;
}

float OfferedGFactor(TAnisoTimeContainer& container)
{
    // The first match in scan order wins, even when a later result holds another value;
    // CalcGFactor runs only when there is no match.
    for (int i = 0; i < container.ScanCount(); ++i) {
        auto* scan = dynamic_cast<TTimeAnisoScan*>(&container.GetScan(i));
        if (scan && scan->GetTypeName().find("Aniso") != std::string::npos)
            return scan->GetGFactor();
    }
    return container.CalcGFactor();
}

// r as the one result of a run, named after itself.
template <class Scan>
AnisotropyResult singleResult(std::unique_ptr<Scan> r, bool takeTypeName)
{
    AnisotropyResult out;
    // Set before the null test: a calculation that gave nothing still counts as run, with an empty
    // scan list. EmissionAnisotropy differs and leaves ran false in that case.
    out.result.ran = true;
    if (!r)
        return out;
    r->UpdateYRange();
    // Description and type name have to be read before the move below, which leaves r null.
    out.result.name = r->GetDescription();
    if (takeTypeName)
        out.resultTypeName = r->GetTypeName();
    out.result.scans.push_back(std::move(r));
    return out;
}

AnisotropyResult LifetimeAnisotropy(TAnisoTimeContainer& container, float gFactor, bool onTheFly,
                                    ResultMode mode)
{
    return singleResult(container.CalcAnisotropy(gFactor),
                        mode == ResultMode::NewWindow && !onTheFly);
}

AnisotropyResult ExcitationAnisotropy(TAnisoContainer& container, float gFactor)
{
    return singleResult(container.CalcAnisotropy(gFactor), true);
}

AnisotropyResult EmissionAnisotropy(TAnisoEmContainer& container, TMeasurement* selected,
                                    ResultMode mode)
{
    AnisotropyResult out;
    if (!selected)
        return out;
    auto* g = dynamic_cast<TExEmSpectralScan*>(selected);
    if (!g) {
        showError("Cannot use a measurement container", "Error");
        return out;
    }
    if (g->GetTypeName().find("G Factor") == std::string::npos) {
        showError("G Factor measurement required.", "Error");
        return out;
    }
    auto r = container.CalcAnisotropy(g);
    // Up to here every return leaves ran false, so the caller can tell a refusal or an empty
    // calculation from a finished run.
    if (!r)
        return out;
    out.result.ran = true;
    // Each scan stays in exactly one container: the G-factor scan joins the
    // results as a copy, and not at all when it is already the source's.
    if (!(mode == ResultMode::AddToSource && g->GetContainer() == &container)) {
        auto copy = CopyScan(*g);
        static_cast<TScan&>(*copy).UpdateYRange();
        out.result.scans.push_back(std::move(copy));
    }
    r->UpdateYRange();
    out.result.name = r->GetDescription();
    out.resultTypeName = r->GetTypeName();
    out.result.scans.push_back(std::move(r));
    return out;
}

} // namespace vexa
