#pragma once
// The excitation-emission map of the contour and 3-D tests: two Gaussian
// peaks, f = 1000 exp(-((ex-340)/25)^2/2 - ((em-450)/40)^2/2)
//         + 600 exp(-((ex-480)/30)^2/2 - ((em-620)/50)^2/2),
// excitation 250..550 nm on the map axis (one trace per excitation),
// emission 300..800 nm along each trace.

#include "core/TMapContainer.h"
#include "core/TSpectralScan.h"
#include "plots/TPlotData.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace vexa::test {

inline double eemValue(double ex, double em)
{
    const auto g = [](double u) { return std::exp(-0.5 * u * u); };
    return 1000 * g((ex - 340) / 25) * g((em - 450) / 40) + 600 * g((ex - 480) / 30) * g((em - 620) / 50);
}

struct EemMap {
    double exStart = 250, exEnd = 550;
    double emStart = 300, emEnd = 800;
    int rows = 101, points = 501;
    std::vector<TPlotData> traces;

    double exStep() const { return (exEnd - exStart) / (rows - 1); }
    double emStep() const { return (emEnd - emStart) / (points - 1); }
    std::vector<const TPlotData*> pointers() const
    {
        std::vector<const TPlotData*> p;
        for (const auto& t : traces)
            p.push_back(&t);
        return p;
    }
};

inline EemMap makeEemMap(int rows = 101, int points = 501)
{
    EemMap m;
    m.rows = rows;
    m.points = points;
    for (int r = 0; r < rows; ++r) {
        TPlotData t;
        t.Index = r;
        t.Count = points;
        t.XStart = float(m.emStart);
        t.Step = float(m.emStep());
        t.XEnd = float(m.emEnd);
        t.Visible = 1;
        t.Data.resize(size_t(points));
        const double ex = m.exStart + r * m.exStep();
        for (int i = 0; i < points; ++i)
            t.Data[size_t(i)] = float(eemValue(ex, m.emStart + i * m.emStep()));
        m.traces.push_back(std::move(t));
    }
    return m;
}

// The same map as a measurement: an excitation-emission map container
// (type code 1300) of emission scans, one per excitation wavelength, the
// map axis over the excitation range.
inline std::unique_ptr<TMapContainer> makeEemContainer(int rows = 101, int points = 501)
{
    const EemMap m = makeEemMap(rows, points);
    auto c = std::make_unique<TMapContainer>("EEM", 1300, "Excitation Emission Map");
    for (int r = 0; r < rows; ++r) {
        char name[32];
        std::snprintf(name, sizeof name, "Ex %.0f nm", m.exStart + r * m.exStep());
        auto s = std::make_unique<TExEmSpectralScan>(name, 200, "Emission Scan");
        s->SetRange(float(m.emStart), float(m.emEnd), float(m.emStep()));
        s->SetAxisTitles("Wavelength", "nm", "Intensity");
        s->Data() = m.traces[size_t(r)].Data;
        s->UpdateYRange();
        c->AddScan(std::move(s));
    }
    c->SetMapAxis(float(m.exStart), float(m.exEnd), float(m.exStep()));
    c->SetMapAxisTitles("Excitation Wavelength", "nm");
    c->UpdateYRange();
    return c;
}

} // namespace vexa::test
