#pragma once
// The light path a sample names, set up before a run measures on it: the
// excitation arm's mirrors turned to the sample's lamp, each emission arm
// the sample measures on turned to its detector, the polarisers of those
// arms turned to the angles the sample stores, and the lamp lit. A run never relies on what the previous run (a spectral
// anisotropy scan stopped at its horizontal half, say), or the signal-rate
// monitor, left.
//
// The nanosecond flash lamp is switched by the operator in its own dialog:
// the light path turns the mirrors to it but leaves it as the operator set
// it. Every other lamp is switched on (its shutter opened).
//
// Without devices (tests of the layers above) there is nothing to set up.
// GUI thread.

#include <string>
#include <utility>
#include <vector>

class TBaseLamp;
class TSigRateParams;

namespace vexa {

// The lamp a stored sample names: the one on its port, or where that port
// has none the one the signal-rate monitor takes in its place; nullptr
// without devices or without any lamp.
TBaseLamp* SampleLamp(const TSigRateParams& sample);

// Who sets the polarisers of a run: the sample's stored settings, or the
// run itself (an anisotropy run turns them for each decay it measures).
enum class RunPolarisers { FromSample, SetByRun };

// Sets up the sample's light path (its mode names the emission arms: 0 arm
// 1, 1 arm 2, 2 both). 0 when done; otherwise the operator has been told
// which step failed and the answer is 10, a hardware error.
int SetUpLightPath(const TSigRateParams& sample, RunPolarisers polarisers = RunPolarisers::FromSample);

// What in the sample's light path cannot give a decay, one line each (no
// line: nothing found): a lamp that does not pulse (or none), the
// nanosecond flash lamp switched off (the card's start rate is then 0 Hz),
// an emission arm the sample measures on whose detector the TCSPC card does
// not read (its router channel outside 10-19). Nothing without devices.
std::vector<std::string> DecayLightPathFaults(const TSigRateParams& sample);

// Before a run of decays: the faults of the numbered samples' light paths
// (number 1-3, sample), told in one question that lets the operator go on
// anyway. True when nothing was found or the operator chose to go on.
bool ConfirmDecayLightPaths(const std::vector<std::pair<int, const TSigRateParams*>>& samples);

// What in a correction scan's light path cannot give light, one line each
// (no line: nothing found). The excitation arm (0) reads its lamp with the
// reference detector: no lamp, or one not fitted. An emission arm reads the
// source the operator put in front of it: none named (the run does not
// light one). Either: the chosen detector (0 or 1) is not fitted, or no
// count rate can be read from it (the card's second stop input). Nothing
// without devices.
std::vector<std::string> CorrectionLightPathFaults(int arm, const TBaseLamp* lamp,
                                                   const std::string& lampSource, int detector);

// Before a correction scan, its faults told in the question the decay runs
// ask; true when nothing was found or the operator chose to go on.
bool ConfirmCorrectionLightPath(int arm, const TBaseLamp* lamp, const std::string& lampSource, int detector);

} // namespace vexa
