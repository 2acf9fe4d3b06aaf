#pragma once
// Fakes of the parts the program installs for the plot windows: the other
// folders' dialog factories, the peak search and the view factory. Each
// installs itself for its lifetime and records what the windows asked of
// it.

#include "plots/PlotActions.h"
#include "plots/WindowView.h"
#include "plots/TPlot2DDlg.h"
#include "platform/UiService.h"
#include "platform/Exceptions.h"

#include <QDialog>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace vexa::test {

// One dialog a window asked for, whichever folder makes it.
using AskedDialog = std::variant<AnalysisDialog, PropertyDialog, ExportDialog>;

inline std::ostream& operator<<(std::ostream& out, const AskedDialog& d)
{
    static const char* const folders[] = {"analysis", "properties", "export"};
    return out << folders[d.index()] << " dialog "
               << std::visit([](auto v) { return static_cast<int>(v); }, d);
}

class FakeDialogs : public AnalysisDialogFactory,
                    public PropertyDialogFactory,
                    public ExportDialogFactory,
                    public PeakSearch {
public:
    FakeDialogs()
    {
        installAnalysisDialogFactory(this);
        installPropertyDialogFactory(this);
        installExportDialogFactory(this);
        installPeakSearch(this);
    }
    ~FakeDialogs() override
    {
        installPeakSearch(nullptr);
        installExportDialogFactory(nullptr);
        installPropertyDialogFactory(nullptr);
        installAnalysisDialogFactory(nullptr);
    }
    FakeDialogs(const FakeDialogs&) = delete;
    FakeDialogs& operator=(const FakeDialogs&) = delete;

    std::unique_ptr<QDialog> CreateAnalysisDialog(AnalysisDialog d, TPlot2DDlg&, QWidget* parent) override
    {
        return make(d, parent);
    }
    std::unique_ptr<QDialog> CreatePropertyDialog(PropertyDialog d, TPlot2DDlg&, QWidget* parent) override
    {
        return make(d, parent);
    }
    std::unique_ptr<QDialog> CreateExportDialog(ExportDialog d, TPlot2DDlg&, QWidget* parent) override
    {
        return make(d, parent);
    }
    void FindPeaks(TPlot2DDlg& window) override
    {
        ++searches;
        if (onFindPeaks)
            onFindPeaks(window);
    }

    std::vector<AskedDialog> asked;
    // The modal results of the next dialogs made (MrOk or MrCancel), each a
    // dialog that closes itself so once shown; with none left, no dialog is
    // made.
    std::deque<int> results;
    int searches = 0;
    std::function<void(TPlot2DDlg&)> onFindPeaks;

private:
    std::unique_ptr<QDialog> make(AskedDialog d, QWidget* parent)
    {
        asked.push_back(d);
        if (results.empty())
            return nullptr;
        auto dialog = std::make_unique<QDialog>(parent);
        const bool accept = results.front() == MrOk;
        results.pop_front();
        QDialog* raw = dialog.get();
        QTimer::singleShot(0, raw, [raw, accept] { accept ? raw->accept() : raw->reject(); });
        return dialog;
    }
};

// A view factory offering the given modes; its views record the commands
// passed to them in calls ("cursor", "grid", "normalise", "zoom out",
// "print"), as the factory records "view <mode>" and "choose scan". The
// record is shared with the views, which the windows may free after the
// factory (at the fixture's tear-down).
class FakeViews : public WindowViewFactory {
    struct Record {
        std::vector<std::string> calls;
        int liveViews = 0;
    };

public:
    explicit FakeViews(std::set<uint8_t> offered) : offered_(std::move(offered))
    {
        installWindowViewFactory(this);
    }
    ~FakeViews() override { installWindowViewFactory(nullptr); }
    FakeViews(const FakeViews&) = delete;
    FakeViews& operator=(const FakeViews&) = delete;

    bool Offers(uint8_t mode) const override { return offered_.count(mode) != 0; }
    std::unique_ptr<WindowView> CreateView(uint8_t mode, TPlot2DDlg&) override
    {
        calls.push_back("view " + std::to_string(mode));
        if (failing)
            throw Exception("no GL");
        return std::make_unique<View>(record_);
    }
    void ChooseTextViewScan(TPlot2DDlg& window) override
    {
        calls.push_back("choose scan");
        if (onChooseScan)
            onChooseScan(window);
    }

private:
    std::shared_ptr<Record> record_ = std::make_shared<Record>();

public:
    std::vector<std::string>& calls = record_->calls;
    // The views made and not yet freed.
    const int& liveViews = record_->liveViews;
    bool failing = false;
    std::function<void(TPlot2DDlg&)> onChooseScan;

private:
    class View : public WindowView {
    public:
        explicit View(std::shared_ptr<Record> record) : record_(std::move(record)) { ++record_->liveViews; }
        ~View() override { --record_->liveViews; }
        void CursorToggled() override { record_->calls.push_back("cursor"); }
        void GridToggled() override { record_->calls.push_back("grid"); }
        void NormaliseToggled() override { record_->calls.push_back("normalise"); }
        void ZoomedOut() override { record_->calls.push_back("zoom out"); }
        void Print(QPrinter&) override { record_->calls.push_back("print"); }

    private:
        std::shared_ptr<Record> record_;
    };
    std::set<uint8_t> offered_;
};

} // namespace vexa::test
