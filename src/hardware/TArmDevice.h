#pragma once
// An optical arm: monochromator, controlled slit, port-mirror pair,
// polariser and three detectors, built from their keys whether or not they
// are fitted (a missing key gives a device that is not present), and the
// arm's count readout on the main window.

#include "core/TArmSettings.h"
#include "hardware/TDetector.h"
#include "hardware/TMirrorDevice.h"
#include "hardware/TMonoDevice.h"
#include "hardware/TPolariserDevice.h"
#include "hardware/TSlitDevice.h"

#include <array>
#include <memory>

// The keys of one arm's devices.
struct TArmKeys {
    std::string Mono;
    std::string Polariser;
    std::array<std::string, 3> Detectors;
    std::string Slit;
};

class TArmDevice {
public:
    // The keys of an arm of the hardware root (0 excitation: "QC Detector"
    // and its subkeys "Qc2", "Qc3"; 1 and 2: "Detector1" to "Detector3").
    static TArmKeys KeysOf(int arm);

    // In this order: monochromator, mirror pair (with the monochromator's
    // type, loaded), polariser, detectors 0 to 2, slit (with the grooves of
    // the monochromator's grating).
    explicit TArmDevice(const TArmKeys& keys);
    TArmDevice(const TArmDevice&) = delete;
    TArmDevice& operator=(const TArmDevice&) = delete;

    // Monochromator, mirror pair, polariser, slit. After a device fails the
    // others of the arm are still initialised, offline (mode -1), so that
    // each takes its initial position; answers the first failure, else 0.
    int32_t Initialise(int32_t& mode);

    // The detector on a port: 0, 1 or 2 for the first present detector
    // there, else 0.
    int DetectorOnPort(int port) const;
    // Whether a present detector sits on the port.
    bool HasDetectorOnPort(int port) const;
    // The arm's settings: detector on the mirrors' current port (its name,
    // or "None" when no detector is there), wavelength, polariser, bandpass.
    void GetSettings(TWaveArmSettings& settings) const;

    // The count readout of this arm (excitation "PanelQcCount", emission
    // "PanelEm1Count", "PanelEm2Count").
    void ShowCountPanel() const;
    void HideCountPanel() const;
    void ShowCount(int decimals, double value) const;

    int ArmIndex() const { return Mono->ArmIndex(); }

    std::unique_ptr<TMonoDevice> Mono;
    std::unique_ptr<TSlitDevice> Slit;
    std::unique_ptr<TDualMirrorDevice> Mirrors;
    std::unique_ptr<TPolariserDevice> Polariser;
    std::array<std::unique_ptr<TMuxDetector>, 3> Detectors;
};
