#pragma once
// The card port over the card library's binding: every call goes to the
// entry point of the same purpose, and TDynamicDLL::Check turns a non-zero
// result into EDLLException. A sweep call on a library without the sweep
// entry points (CountsSweeps false) raises EDLLGetProcException.

#include "acquisition/CardPort.h"

class TLifetimeDLL;

namespace vexa {

class LifetimeCardPort : public CardPort {
public:
    // The binding must outlive the port.
    explicit LifetimeCardPort(TLifetimeDLL& card) : card_(card) {}

    void SetAcquisitionMode(int32_t mode) override;
    void SetGeometry(int32_t geometry) override;
    void SelectParamSet(int32_t index) override;
    TLifetimeSetupParams SetupParams() override;
    void Start() override;
    void Stop() override;
    bool Acquiring() override;
    void ReadHistograms(uint32_t** pages) override;
    TLifetimeAcqStatus AcqStatus() override;
    bool CountsSweeps() const override;
    void LoadSweepOffset() override;
    bool SweepEnded() override;

private:
    TLifetimeDLL& card_;
};

} // namespace vexa
