#pragma once
// The main window's measurement state as the acquisition benchmarks see it:
// never aborted, captions let go.

#include "core/ScanRun.h"

namespace vexa::bench {

class BenchRunWindow : public vexa::RunWindow {
public:
    void BeginMeasurement() override {}
    void EndMeasurement() override {}
    bool AbortRequested() const override { return false; }
    void SetCaption(const std::string&, const std::string&) override {}
    void SetVisible(const std::string&, bool) override {}
};

} // namespace vexa::bench
