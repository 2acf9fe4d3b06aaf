#pragma once
// Small stand-ins for the windows and dialogs that later subsystems bring.

#include "shell/ShellServices.h"
#include "shell/TCloseQueryDlg.h"
#include "shell/THistoryList.h"

#include <QMenu>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vexa::test {

// A plot window among the MDI children, recording what the shell asks.
class FakePlotWindow : public QWidget, public ShellPlotWindow {
public:
    FakePlotWindow()
    {
        fileMenu.setTitle("&File");
        fileMenu.setProperty("groupIndex", 0);
        windowMenu.setTitle("&Window");
        windowMenu.setProperty("groupIndex", 8);
    }
    QList<QMenu*> MergedMenus() override { return {&fileMenu, &windowMenu}; }
    THistoryList* HistoryList() override { return history; }
    // Unsaved data: asks the close question like a plot window does.
    bool CloseQuery() override
    {
        if (!unsaved || !shellFlags().askToSave)
            return true;
        const int answer = ShowCloseQuery("TMeasContainer", name);
        saved = answer == 6;
        return answer != 2;
    }
    void CopyMainMenuState() override { ++copies; }
    void CreateChildWindowItems() override { ++windowMenuRebuilds; }
    void PlotCommand(PlotButton c, bool checked) override { commands.emplace_back(c, checked); }
    int LogarithmicState() const override { return logState; }
    void SuppressSavePrompt() override { suppressed = true; }

    QMenu fileMenu, windowMenu;
    THistoryList* history = nullptr;
    int copies = 0;
    int windowMenuRebuilds = 0;
    int logState = 0;
    bool suppressed = false;
    bool unsaved = false;
    bool saved = false;
    std::string name = "decay.fl";
    std::vector<std::pair<PlotButton, bool>> commands;
};

// A set-up dialog that answers from scripts.
class FakeSetupDialog : public SetupDialog {
public:
    std::vector<int> modalResults; // consumed in order; 2 once empty
    std::vector<int> runResults;   // consumed in order; 0 once empty
    std::function<void()> onShow;
    std::function<void()> onRun;
    bool errorFlag = false;
    int* shows = nullptr;

    int ShowModal() override
    {
        if (shows)
            ++*shows;
        if (onShow)
            onShow();
        return take(modalResults, 2);
    }
    int Run() override
    {
        if (onRun)
            onRun();
        return take(runResults, 0);
    }
    bool ErrorFlag() const override { return errorFlag; }

private:
    static int take(std::vector<int>& v, int fallback)
    {
        if (v.empty())
            return fallback;
        const int r = v.front();
        v.erase(v.begin());
        return r;
    }
};

class FakeManualWindow : public ManualWindow {
public:
    explicit FakeManualWindow(bool cardError) : cardError_(cardError) {}
    QWidget* Widget() override { return &widget; }
    void SetMode(int m) override { mode = m; }
    bool CardError() const override { return cardError_; }

    QWidget widget;
    int mode = -1;

private:
    bool cardError_;
};

} // namespace vexa::test
