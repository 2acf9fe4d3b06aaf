#pragma once
// The steady-state runs through the whole program on the emulated
// instrument: the shipped configuration (xenon lamp on excitation port 2,
// the photon counter on port 1 of emission arm 2, counted by the counter
// library on channel 20; the reference detector on the controller's
// channel 0), the manual clock stepping on each read so that dwells and
// moves pass, and the program started. What sample 1 must give is written
// out here from the emulated world's definition: emission bands at 420 nm
// (sd 25 nm, 2 ns, amplitude 0.7 at 450 nm) and 520 nm (sd 40 nm, 8 ns,
// 0.3), an absorption band at 350 nm (sd 30 nm), detectors whose response
// falls linearly from 1 at 300 nm to 0.2 at 850 nm.

#include "ScriptedUi.h"
#include "TestSupport.h"
#include "core/TMeasContainer.h"
#include "core/TSpectralScan.h"
#include "hardware/Devices.h"
#include "instrument/World.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "plots/TPlot2dSpectralDlg.h"
#include "shell/TQAZAppForm.h"
#include "shell/VexaProgram.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace vexa::test {

inline double gauss(double nm, double centre, double sd)
{
    const double d = (nm - centre) / sd;
    return std::exp(-0.5 * d * d);
}

inline double detectorResponse(double nm)
{
    return nm <= 300 ? 1.0 : std::max(0.2, 1.0 - 0.8 * (nm - 300.0) / 550.0);
}

// Sample 1's emission (amplitude x lifetime of both bands) at a wavelength.
inline double sample1Emission(double nm)
{
    return 0.7 * gauss(nm, 420, 25) / gauss(450, 420, 25) * 2.0
           + 0.3 * gauss(nm, 520, 40) / gauss(450, 520, 40) * 8.0;
}

// Index of the largest value among points [from, to) of a curve.
inline size_t peakIndex(const std::vector<double>& v, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < to && i < v.size(); ++i)
        if (v[i] > v[best])
            best = i;
    return best;
}

// Types a text into an edit.
inline void type(QLineEdit* edit, const char* text)
{
    edit->setText(QString::fromLatin1(text));
}

// Writes a correction file: one spectral scan over start..stop with the
// given values.
inline void writeCorrectionFile(const std::string& path, float start, float stop, float step,
                                const std::function<float(float nm)>& value)
{
    TMeasContainer container("Corr", 1000, "Multiple Scans");
    auto curve = std::make_unique<TSpectralScan>("Corr", 100, "Spectral Scan");
    curve->SetScanParameters(start, stop, step, 0.1f, 1);
    curve->Data().resize(size_t(curve->GetPointCount()));
    for (size_t i = 0; i < curve->Data().size(); ++i)
        curve->Data()[i] = value(start + float(i) * step);
    container.AddScan(std::move(curve));
    container.SaveAs(path);
}

class SteadyStateProgram : public ::testing::Test {
protected:
    // standardLamp: the emission arms see the emulated 3000 K standard lamp
    // in place of the sample. sampleInBath: the sample in the water bath,
    // with the bath's temperature sensor fitted, so that its lifetimes stay
    // as set while a scan runs; else the instrument as shipped.
    explicit SteadyStateProgram(bool standardLamp = false, bool sampleInBath = true)
    {
        Registry& reg = Registry::instance();
        reg.deleteKey(Hive::CurrentUser, "\\Software");
        reg.deleteKey(Hive::LocalMachine, "\\Software");
        reg.importRegFile(fixturePath("../../data/Vexa.reg"));
        if (standardLamp)
            reg.writeDWord(Hive::LocalMachine, instrument::InstrumentKey, "StandardLamp", 1);
        if (sampleInBath) {
            reg.writeDWord(Hive::LocalMachine, instrument::InstrumentKey, "SampleInBath", 1);
            reg.writeDWord(Hive::LocalMachine, "\\Software\\Qorv\\Vexa\\6.10\\Vorb\\6.00\\Sample\\TempSensor",
                           "Present", 1);
        }
        instrument::World::instance().reset();
        ui.setAutoAnswerMessages(true);
        main = &program.Start({});
        ui.setAutoAnswerMessages(false);
        ui.clear();
    }
    ~SteadyStateProgram() override
    {
        ui.setAutoAnswerMessages(true);
        program.Close();
    }

    // A new container showing an emission or excitation scan in a live
    // spectral window.
    TPlot2dSpectralDlg* showScan(std::unique_ptr<TExEmSpectralScan> scan, TExEmSpectralScan*& held)
    {
        held = scan.get();
        auto* container = new TMeasContainer("", 1000, "Emission Scan");
        container->AddScanAndShow(std::move(scan));
        return dynamic_cast<TPlot2dSpectralDlg*>(container->GetPlotWindow());
    }

    static std::vector<double> values(const TScan& scan)
    {
        return std::vector<double>(scan.Data().begin(), scan.Data().end());
    }

    TPlot2dSpectralDlg* activeSpectralWindow() const
    {
        QMdiSubWindow* sub = main->mdiArea()->activeSubWindow();
        return sub ? qobject_cast<TPlot2dSpectralDlg*>(sub->widget()) : nullptr;
    }

    // File > Save of a run's window (its container has no file yet: the
    // file dialog is answered with `path`), the window closed through its
    // title bar, then File > Open of the file: the window showing what the
    // file holds (nullptr when the save failed).
    TPlot2dSpectralDlg* saveCloseAndReopen(TPlot2dSpectralDlg* plot, const QString& path)
    {
        ui.answerFile(path);
        plot->item("SaveItem")->trigger();
        if (!plot->container().Saved)
            return nullptr;
        plot->close();
        windowCount();
        ui.answerFiles(QStringList{path});
        main->Item("OpenItem")->trigger();
        TPlot2dSpectralDlg* reopened = activeSpectralWindow();
        return reopened && reopened->container().GetFileName() == path.toStdString() ? reopened : nullptr;
    }

    // The value of a scan's range row as its window's annotation lists it
    // ("Stop ", "Repeats ", ...); empty when it has none.
    static std::string rangeRow(const TScan& scan, const std::string& name)
    {
        std::vector<std::string> names, rows;
        scan.AddRangeRows(names, rows);
        for (size_t i = 0; i < names.size() && i < rows.size(); ++i)
            if (names[i] == name)
                return rows[i];
        return {};
    }

    // The main window's child windows, once closed windows (and then their
    // frames) are gone.
    int windowCount() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(main->mdiArea()->subWindowList().size());
    }

    ManualClock clock{0, 1};
    ScopedClock clockScope{clock};
    ScriptedUi ui;
    VexaProgram program;
    TQAZAppForm* main = nullptr;
};

} // namespace vexa::test
