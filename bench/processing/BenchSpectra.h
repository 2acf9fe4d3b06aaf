#pragma once
// The spectra of the processing benchmarks: 4096 points from 300 nm by
// 0.1 nm, a tall peak that moves with the index over a small one and a
// flat base.

#include "core/TSpectralScan.h"

#include <cmath>
#include <memory>
#include <string>

namespace vexa::bench {

constexpr int kSpectrumPoints = 4096;

inline std::unique_ptr<TExEmSpectralScan> benchSpectrum(int index)
{
    auto s = std::make_unique<TExEmSpectralScan>("S" + std::to_string(index), 200, "Emission Scan");
    s->SetRange(300, 300 + 0.1f * (kSpectrumPoints - 1), 0.1f);
    auto& d = s->Data();
    d.resize(kSpectrumPoints);
    for (int i = 0; i < kSpectrumPoints; ++i) {
        const double x = (i - 2048.0 - index) / 80.0;
        d[static_cast<size_t>(i)] = static_cast<float>(1000 * std::exp(-0.5 * x * x) +
                                                       50 * std::exp(-0.5 * std::pow((i - 600) / 30.0, 2)) + 5);
    }
    s->UpdateYRange();
    return s;
}

} // namespace vexa::bench
