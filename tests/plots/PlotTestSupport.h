#pragma once
// Shared pieces of the plot-window tests: a scan class with a settable
// family (decay, fit curve, residuals) that saves and loads under a
// test-only type code, and a fixture that opens containers in real plot
// windows through the factory and sees which dialog a command shows.

#include "core/MeasurementClasses.h"
#include "plots/MainWindowPort.h"
#include "plots/Plot2DWindowFactory.h"
#include "ScriptedUi.h"
#include "core/TMeasContainer.h"
#include "plots/TPlot2DDlg.h"
#include "core/TScan.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexa::test {

// Test scan (type code 9200): the TScan record, record version 7, the
// family byte, then the data.
class TPlotTestScan : public TScan {
public:
    static constexpr int32_t kCode = 9200;
    TPlotTestScan(const std::string& name, int32_t typeCode, const std::string& typeName)
        : TScan(name, typeCode, typeName, 2)
    {
    }
    std::unique_ptr<TMeasurement> NewInstance() const override
    {
        return std::make_unique<TPlotTestScan>("", 0, "");
    }
    void AssignTo(TMeasurement& dest) const override
    {
        if (auto* d = dynamic_cast<TPlotTestScan*>(&dest))
            d->family_ = family_;
        TScan::AssignTo(dest);
    }
    void WriteToFile(NativeWriter& file) override
    {
        FHeaderSize = TScan::HeaderSize() + 5;
        TScan::WriteToFile(file);
        file.writeInt32(7);
        file.writeByte(static_cast<uint8_t>(family_));
        WriteData(file);
    }
    void ReadFromFile(NativeReader& file)
    {
        TScan::ReadFromFile(file);
        file.readInt32();
        family_ = static_cast<ScanFamily>(file.readByte());
        ReadData(file);
    }
    ScanFamily Family() const override { return family_; }

    // A scan of values from start by step, with axis titles.
    static std::unique_ptr<TPlotTestScan> make(const std::string& name, float start, float step,
                                               std::vector<float> data,
                                               ScanFamily family = ScanFamily::TimeScan,
                                               const std::string& typeName = "Time Scan")
    {
        auto s = std::make_unique<TPlotTestScan>(name, kCode, typeName);
        s->SetRange(start, start + step * static_cast<float>(data.size() - 1), step);
        s->Data() = std::move(data);
        s->family_ = family;
        s->SetAxisTitles("Time", "ns", family == ScanFamily::FitResiduals ? "Residuals" : "Counts");
        s->UpdateYRange();
        return s;
    }

private:
    ScanFamily family_ = ScanFamily::Other;
};

// The main window as a plot window sees it, standing alone: windows are
// sized 800 x 600 instead of being put on an MDI area, the close question
// is the UI service's message box, and what the windows ask of the main
// window is recorded.
class FakeMainWindow : public MainWindowPort {
public:
    void RunItem(MainItem item) override
    {
        runs.push_back(item);
        if (onRun)
            onRun(item);
    }
    std::optional<MainItemState> ItemState(MainItem item) const override
    {
        auto it = items.find(item);
        return it != items.end() ? std::optional<MainItemState>(it->second) : std::nullopt;
    }
    bool ShowAllMeasurements() const override { return showAll; }
    void EnableButton(PlotButton button, bool on) override { enabled[button] = on; }
    void SetButtonDown(PlotButton button, bool isDown, const QString& hint) override
    {
        down[button] = isDown;
        if (!hint.isEmpty())
            hints[button] = hint;
    }
    // Every button but Normalise, as the main window does.
    void EnableDataButtons(bool on) override;
    void UpdateScaleButtons() override { ++scaleUpdates; }
    void AbortMeasurement() override { ++aborts; }
    void ShowWindow(QWidget* window) override { window->resize(800, 600); }
    void SetApplicationTitle(const QString& t) override { title = t; }
    void WindowListChanged() override {}
    QRect ClientArea() const override { return clientArea; }
    void ShowFileBrowser() override {}
    QImage Logo() const override { return logo; }
    void AddRecentFile(const std::string& path) override { recentFiles.push_back(path); }
    QString DataFolder() const override { return dataFolder; }
    void SetDataFolder(const QString& folder) override { dataFolder = folder; }
    int CloseQuery(const std::string& kind, const std::string& name) override;
    bool AskToSave() const override { return askToSave; }
    void SetAskToSave(bool on) override { askToSave = on; }
    void SetCloseAll(bool on) override { closeAll = on; }

    std::vector<MainItem> runs;
    std::function<void(MainItem)> onRun;
    std::map<MainItem, MainItemState> items;
    bool showAll = false;
    std::map<PlotButton, bool> enabled;
    std::map<PlotButton, bool> down;
    std::map<PlotButton, QString> hints;
    std::vector<bool> dataButtons;
    int scaleUpdates = 0;
    int aborts = 0;
    QString title;
    QRect clientArea;
    QImage logo;
    std::vector<std::string> recentFiles;
    QString dataFolder;
    bool askToSave = true;
    bool closeAll = false;
};

// A decay of n channels of 0.05 ns: rise to `peak` at channel 100, then
// exp(-t / 2.5 ns) over a background of 10.
std::vector<float> decayCounts(int n, float peak);

// What is wrong with the axes the window shows, grabbed as the operator
// sees it: a frame missing on the plot's left edge, fewer than two labelled
// x or y ticks, x ticks on one column or labels that repeat, no x title.
// Empty when the axes can be read.
std::string unreadableAxes(TPlot2DDlg& window);

// One trace of a window as it is drawn: its label, whether it is drawn at
// all, and the values of its points.
struct DrawnTrace {
    std::string label;
    bool visible = false;
    std::vector<float> values;
    bool operator==(const DrawnTrace&) const = default;
};
std::vector<DrawnTrace> drawnTraces(const TPlot2DDlg& window);
void PrintTo(const DrawnTrace& trace, std::ostream* out);

// The window draws what its container holds now: one trace per scan, in the
// container's order, drawn, labelled with the scan's description and
// holding the scan's values; and the picture on the screen is the one those
// traces give (no earlier picture stays on it).
void expectDrawsItsContainer(TPlot2DDlg& window);

// Installs a factory whose windows live in a FakeMainWindow; closes every
// window it opened when it ends.
class PlotWindowFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the container in its plot window (the window owns it).
    template <class W = TPlot2DDlg>
    W* open(std::unique_ptr<TMeasContainer> c)
    {
        TMeasContainer* raw = c.release();
        raw->CreatePlotWindow();
        auto* w = dynamic_cast<W*>(raw->GetPlotWindow());
        EXPECT_NE(w, nullptr);
        windows_.push_back(dynamic_cast<TPlot2DDlg*>(raw->GetPlotWindow()));
        return w;
    }
    // Every open window, those the commands created included.
    void closeAll();
    // Saves the image when VEXA_PLOT_PNG_DIR is set.
    static void savePicture(const QImage& image, const char* name);
    // The window's view printed to a PDF file at `path`; answers the
    // file's page count (pdfinfo), -1 when it cannot be read.
    static int printViewToPdf(TPlot2DDlg& window, const QString& path);

    // Runs `command`; the modal dialog it shows gets `drive` (and is
    // rejected afterwards when still shown). The dialog's class name, or
    // empty when none was shown.
    static QString withModal(const std::function<void()>& command,
                             const std::function<void(QDialog&)>& drive = {})
    {
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            shown = QString::fromLatin1(d->metaObject()->className());
            if (drive)
                drive(*d);
            if (d->isVisible())
                d->reject();
        });
        command();
        return shown;
    }

    ScriptedUi ui;
    FakeMainWindow main;
    Plot2DWindowFactory factory{main};
    std::vector<QPointer<TPlot2DDlg>> windows_;
};

} // namespace vexa::test
