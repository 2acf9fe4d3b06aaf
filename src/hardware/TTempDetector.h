#pragma once
// The sample's temperature devices. TTempDetector is the temperature sensor
// (°C); TCryostat the cryostat (K), whose range comes from the registry.
// Both read and set the temperature and wait until a target is reached and
// has settled: every 200 ms (window messages pumped meanwhile) the reading
// is shown in the main window's temperature panel and the progress in its
// operation panel, until it settles, a reading fails or the operator aborts.

#include "hardware/HardwareKey.h"

#include <cstdint>
#include <optional>
#include <string>

class TTempDetector {
public:
    // Wait states.
    enum : int32_t { WaitSettled = 0, Waiting = 1, WaitAborted = 3, WaitReadFailed = -1 };
    static constexpr uint32_t TickMs = 200;

    explicit TTempDetector(const vexa::HardwareKey& key);
    virtual ~TTempDetector() = default;
    TTempDetector(const TTempDetector&) = delete;
    TTempDetector& operator=(const TTempDetector&) = delete;

    // Present only: the controller's reading; 0 and nothing read otherwise.
    virtual int32_t ReadTemperature(float& temperature);
    // target := value, sent to the controller.
    int32_t SetTemperature(float value);
    // 0 when RangeLo <= value <= RangeHi, else -1.
    int32_t InRange(float value) const;
    // value := Resolution x (value / Resolution rounded), when present.
    void SnapToResolution(float& value) const;

    // A typed temperature: parsed (no number keeps the old value), snapped,
    // written back with the device's decimals; accepted when not present or
    // in range, else the "<prefix> temperature out of range ..." warning and
    // -1 (value unchanged).
    int32_t CheckTemperatureText(std::string& text, const std::string& prefix, float& value) const;
    // A typed step: accepted when Resolution <= value <= maximum, else the
    // warning "<prefix> out of range ..." and -1.
    int32_t CheckStepText(std::string& text, float& value, const std::string& prefix, float maximum) const;

    // Waits until the target has settled: 0 settled, 3 aborted by the
    // operator or a reading failed (WaitState tells which). The first wait
    // after creation or EndWait waits to cool below the target and then
    // counts SettleCountdown ticks; later waits end when the reading reaches
    // the target from the side it started on (rising or falling series).
    int32_t WaitForTemperature();
    // One 200 ms tick of the wait.
    void Tick();
    virtual void ReadAndShow();
    virtual void CheckSettled();
    // Ends a series: hides the temperature panel, clears the operation
    // panel; the next wait is again a first wait.
    virtual void EndWait();

    bool Present = false;
    float RangeLo = 0.0f;
    float RangeHi = 50.0f;
    float Resolution = 0.2f;
    bool HasWaitTimer = false;
    bool FirstWait = false;
    int32_t WaitState = WaitSettled;
    int32_t SettleCountdown = 0; // ticks of 200 ms
    float Temperature = 0.0f;
    float Target = 0.0f;
    int32_t Decimals = 1;
    std::string UnitText = "\xB0" "C";

protected:
    void showReading();
    std::string targetText() const;

private:
    // Whether the current wait started below its target (decided at its
    // first check).
    std::optional<bool> rising_;
};

class TCryostat : public TTempDetector {
public:
    // The sensor's defaults, then RangeLo and RangeHi when held; unit " K ".
    explicit TCryostat(const vexa::HardwareKey& key);

    // Present and mode 0 or more: asks the controller whether the cryostat
    // is there; a non-zero answer makes it not present and is answered,
    // else EndWait. The mode is not changed.
    int32_t Initialise(int32_t mode);
    // Target and tolerance (K), stabilisation time (s); then remote control,
    // automatic PID on or off and the set point, each only after success.
    int32_t SetTarget(int32_t stabilisationSeconds, bool autoPid, float tolerance, float target);
    int32_t SetHeaterAuto();
    int32_t ReadTemperature(float& temperature) override;
    // Either limit 200 K or more: resolution 0.1 and 1 decimal; else 0.01, 2.
    void SetResolutionFor(float low, float high);
    // Two typed limits: parsed, resolution for them, snapped and written
    // back; either no number: both left as typed.
    void CheckRangeTexts(std::string& lowText, std::string& highText, float low, float high);

    void ReadAndShow() override;
    // Settles after the stabilisation time within tolerance of the target,
    // approached from either side.
    void CheckSettled() override;
    void EndWait() override;

    float Tolerance = 0.0f;
    int32_t StabilisationTicks = 0;
    bool ReadingInProgress = false;
};
