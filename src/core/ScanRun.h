#pragma once
// What the run hooks of the fixed-wavelength and decay scans ask of the
// instrument and of the main window. The program object implements these
// interfaces over the device objects and the main window and installs them;
// the model never includes a device or a widget. Tests install small fakes.
// All on the GUI thread.
//
// Arms are numbered 0 excitation, 1 emission 1, 2 emission 2. Texts are
// Latin-1.

#include <string>

namespace vexa {

// Acquisition results of a run.
inline constexpr int RunDone = 0;
inline constexpr int RunStopped = 3;
inline constexpr int RunHardwareError = 10;

// The settings of the nanosecond flash lamp that a decay stores.
struct NanosecondLampReading {
    float ehtKv = 0;
    float frequencyKhz = 0;
    float frequencyReadBackKhz = 0; // what the lamp's last status read left
    float gap = 0;
    std::string gas;
};

// The settings of the microsecond flash lamp that a decay stores.
struct MicrosecondLampReading {
    float frequency = 0;
    bool fineFrequency = false; // the lamp takes tenths of its frequency unit
};

class RunInstrument {
public:
    virtual ~RunInstrument() = default;

    // Device steps; each answers 0 on success, otherwise the device's error.
    virtual int MoveSampleHolder(float position) = 0;
    virtual int MoveMonochromator(int arm, float wavelengthNm) = 0;
    virtual int SetPolariser(int arm, bool in, float angleDeg) = 0;
    // Answers the slit device's error field after the move.
    virtual int SetSlit(int arm, float bandpassNm) = 0;
    // Selects detector `index` of the arm through the arm's port mirrors.
    virtual int SelectDetector(int arm, int index) = 0;

    // The arm's count readout on the main window.
    virtual void ShowCountPanel(int arm) = 0;
    virtual void HideCountPanel(int arm) = 0;
    // Shows a value on the arm's count readout with `decimals` decimals.
    // Default: nothing (an instrument without readouts).
    virtual void ShowCount(int arm, int decimals, double value) {}

    // The rate channel of detector `index` (0 A, 1 B, 2 C) of the arm: 0-9
    // counted by the controller, 10-19 by the card library, 20-29 by the
    // counter library; -1 when no such detector is fitted (the default).
    virtual int DetectorChannel(int arm, int index) const { return -1; }
    // Reads detector `index` of the arm for a dwell (s), blocking for it:
    // 0 with the count, otherwise the failure, the value then holding what
    // the reading left (a negative code when a library binding is missing).
    // Default: no detector (1, value -3).
    virtual int ReadDetector(int arm, int index, float dwellS, float& value)
    {
        value = -3;
        return 1;
    }

    // A cryostat or a temperature sensor is fitted.
    virtual bool TemperatureSourcePresent() const = 0;
    // The sample temperature: from the cryostat (unit " K ") when it is
    // fitted, else from the temperature sensor (unit " \xB0""C "); answers 0,
    // or the busy result with value 0 and an empty unit when the controller
    // stayed occupied.
    virtual int ReadSampleTemperature(float& value, std::string& unit) = 0;
    // Waits for the controller's busy lock `tag` (a few attempts); answers 0
    // when free, otherwise 10 after telling the operator.
    virtual int WaitControllerFree(const std::string& tag) = 0;

    virtual NanosecondLampReading NanosecondLamp() const = 0;
    virtual MicrosecondLampReading MicrosecondLamp() const = 0;
};

class RunWindow {
public:
    virtual ~RunWindow() = default;
    // The main window's measurement state: Begin arms the abort state,
    // End releases the controls.
    virtual void BeginMeasurement() = 0;
    virtual void EndMeasurement() = 0;
    virtual bool AbortRequested() const = 0;
    // Caption of a status label or panel by object name (OperationPanel,
    // LampLabel, LabelQcCounts, ...).
    virtual void SetCaption(const std::string& control, const std::string& text) = 0;
    virtual void SetVisible(const std::string& control, bool visible) = 0;
};

// The installed services (the caller keeps ownership; nullptr uninstalls).
void installRunInstrument(RunInstrument* instrument);
void installRunWindow(RunWindow* window);
// The installed services; raise vexa::Exception when none is installed.
RunInstrument& runInstrument();
RunWindow& runWindow();

} // namespace vexa
