#pragma once
// The main window as the benchmarks' plot windows see it: no main window
// on screen; a new window takes the given size and is shown on its own when
// asked to be; every other request is let go.

#include "plots/MainWindowPort.h"

#include <QDir>
#include <QWidget>

#include <cstdlib>

namespace vexa::bench {

// Before the QApplication: the offscreen platform unless one is named, and
// a registry of the benchmarks' own in the temporary folder.
inline void useBenchEnvironment()
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const QByteArray registry = (QDir::tempPath() + "/vexa-bench-registry").toLocal8Bit();
    setenv("VEXA_REGISTRY_DIR", registry.constData(), 1);
}

class BenchMainWindow : public MainWindowPort {
public:
    BenchMainWindow(QSize size, bool show) : size_(size), show_(show) {}

    void RunItem(MainItem) override {}
    std::optional<MainItemState> ItemState(MainItem) const override { return std::nullopt; }
    bool ShowAllMeasurements() const override { return false; }
    void EnableButton(PlotButton, bool) override {}
    void SetButtonDown(PlotButton, bool, const QString&) override {}
    void EnableDataButtons(bool) override {}
    void UpdateScaleButtons() override {}
    void AbortMeasurement() override {}
    void ShowWindow(QWidget* window) override
    {
        window->resize(size_);
        if (show_)
            window->show();
    }
    void SetApplicationTitle(const QString&) override {}
    void WindowListChanged() override {}
    QRect ClientArea() const override { return QRect(QPoint(0, 0), size_); }
    void ShowFileBrowser() override {}
    QImage Logo() const override { return {}; }
    void AddRecentFile(const std::string&) override {}
    QString DataFolder() const override { return {}; }
    void SetDataFolder(const QString&) override {}
    int CloseQuery(const std::string&, const std::string&) override { return 7; } // No
    bool AskToSave() const override { return false; }
    void SetAskToSave(bool) override {}
    void SetCloseAll(bool) override {}

private:
    QSize size_;
    bool show_;
};

} // namespace vexa::bench
