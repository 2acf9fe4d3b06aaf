#include "acquisition/RunContainer.h"

#include "core/DecayPlot.h"
#include "core/PlotWindow.h"
#include "core/TMeasContainer.h"
#include "core/TScan.h"
#include "platform/UiService.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <vector>

namespace vexa {

namespace {

// The guards that exist, on the GUI thread.
std::vector<const RunContainer*>& guards()
{
    static std::vector<const RunContainer*> all;
    return all;
}

unsigned long nextSerial = 0;
// The guards lost before they were freed (a run may free a map's guard
// before it tells why it ended): the highest serial plus one, 0 for none.
unsigned long goneLostEnd = 0;

} // namespace

RunContainer::RunContainer(std::unique_ptr<TMeasContainer> container)
    : serial_(nextSerial++), container_(container.get()), unshown_(std::move(container))
{
    guards().push_back(this);
}

RunContainer::~RunContainer()
{
    if (Lost() && !closedByRun_)
        goneLostEnd = std::max(goneLostEnd, serial_ + 1);
    auto& all = guards();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

unsigned long RunContainer::Next()
{
    return nextSerial;
}

bool RunContainer::LostSince(unsigned long n)
{
    if (goneLostEnd > n)
        return true;
    const auto& all = guards();
    return std::any_of(all.begin(), all.end(), [n](const RunContainer* g) { return g->serial_ >= n && g->Lost() && !g->closedByRun_; });
}

bool RunContainer::TellLostSince(unsigned long n, const QString& caption)
{
    if (!LostSince(n))
        return false;
    messageBox(QString::fromLatin1(WindowClosedText), caption, MsgIcon::Information);
    return true;
}

namespace {

// A scan added for an acquisition that never began holds fewer values than
// its points.
bool uncounted(const TMeasurement& m)
{
    const auto* scan = dynamic_cast<const TScan*>(&m);
    return scan && scan->Data().size() < static_cast<size_t>(std::max(scan->GetPointCount(), 0));
}

bool addedUncounted(const std::vector<const TMeasurement*>& added, const TMeasurement& scan)
{
    return uncounted(scan) && std::find(added.begin(), added.end(), &scan) != added.end();
}

} // namespace

bool RunContainer::HoldsUncounted() const
{
    const TMeasContainer* container = Get();
    for (int k = 0; container && k < container->ScanCount(); ++k) {
        if (addedUncounted(added_, container->GetScan(k)))
            return true;
    }
    return false;
}

void RunContainer::DropUncountedSince(unsigned long n)
{
    for (const RunContainer* guard : std::vector<const RunContainer*>(guards())) {
        TMeasContainer* container = guard->serial_ >= n ? guard->Get() : nullptr;
        if (!container)
            continue;
        bool dropped = false;
        for (int k = container->ScanCount() - 1; k >= 0; --k) {
            if (addedUncounted(guard->added_, container->GetScan(k))) {
                container->DeleteScan(k);
                dropped = true;
            }
        }
        if (PlotWindow* window = dropped ? container->GetPlotWindow() : nullptr)
            window->ReloadTraces();
    }
}

TMeasurement* RunContainer::Add(std::unique_ptr<TMeasurement> scan)
{
    TMeasContainer* container = Get();
    if (!container || !scan)
        return nullptr;
    TMeasurement* added = scan.get();
    added_.push_back(added);
    container->AddScanAndShow(std::move(scan));
    if (!opened_) {
        if (PlotWindow* window = container->GetPlotWindow()) {
            // From now on the window owns the container.
            opened_ = true;
            unshown_.release();
            window_ = dynamic_cast<QObject*>(window);
        }
    }
    return Holds(added) ? added : nullptr;
}

bool RunContainer::Lost() const
{
    // A closed window lives on until Qt's deferred delete reaches it, which
    // a later acquisition's message pumping may do at any moment: it is
    // lost as soon as its close is accepted.
    if (!opened_)
        return false;
    if (window_.isNull())
        return true;
    const PlotWindow* window = dynamic_cast<const PlotWindow*>(window_.data());
    return !window || window->Closed();
}

TMeasContainer* RunContainer::Get() const
{
    return Lost() ? nullptr : container_;
}

PlotWindow* RunContainer::Window() const
{
    TMeasContainer* container = Get();
    return container ? container->GetPlotWindow() : nullptr;
}

DecayPlot* RunContainer::Plot() const
{
    return decayPlotOf(Window());
}

void RunContainer::GoLive() const
{
    if (PlotWindow* window = Window())
        window->SetLiveMode();
}

bool RunContainer::Holds(const TMeasurement* scan) const
{
    TMeasContainer* container = Get();
    if (!container || !scan)
        return false;
    for (int i = 0; i < container->ScanCount(); ++i)
        if (&container->GetScan(i) == scan)
            return true;
    return false;
}

} // namespace vexa
