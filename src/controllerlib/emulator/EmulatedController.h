#pragma once
// The emulated accessory controller: the far end of the controller's
// serial line. It answers "letter,device,params" commands (NUL-ended) with
// "letter,device,value", keeps every device's position in steps and moves
// the instrument's bench with it.
//
// Stepper devices (monochromators, polarisers, iris, sample holder, slits)
// move only after their stepper block has been downloaded ("P,d" followed
// by the 14- or 22-byte big-endian block) and accepted by "I,d,checksum";
// the checksum is the 16-bit (micro-stepper: 32-bit) sum of the block's
// fields. A move runs at StepFreq x 10 steps per second (times the
// instrument's TimeScale) and is answered when it ends; a target outside
// StepLo..StepHi is refused with a reply that carries no value. Port
// mirrors and shutters take SwitchMs to switch. How a step count maps to
// the bench (nm, degrees, %, sample position, slit units) comes from the
// instrument's configuration (each device key's Resolution; for a slit the
// selected grating's grooves), as the instrument was built to it.
//
// While it runs, the instrument's world is attached.

#include "controllerlib/emulator/ControllerSettings.h"
#include "controllerlib/emulator/PtyEndpoint.h"
#include "instrument/Random.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace vexa::vorb {

class EmulatedController : public PtyEndpoint {
public:
    explicit EmulatedController(const ControllerSettings& settings);
    ~EmulatedController() override;

    // The running emulator, nullptr when none.
    static EmulatedController* running();

    // Fault switches and settings, changed while it runs (tests). A value
    // set here holds until the registry's value changes.
    void setSetting(ControllerSetting s, double v);
    int32_t position(int device) const;
    // Stepper blocks received so far.
    int downloads() const;
    // Command lines received so far, answered or not.
    int commands() const { return commands_.load(); }

private:
    struct Block {
        uint32_t freq = 0, lo = 0, hi = 0, zero = 0, init = 0;
        int32_t mult = 1;
        uint32_t sum = 0;
    };
    struct Device {
        int32_t steps = 0;
        int32_t calib = 100;
        // A micro-stepper monochromator's record per grating: datum offset,
        // linearisation, grooves/mm, as the controller keeps them.
        std::array<std::string, 3> gratingCalib{"0,1,1200", "0,1,1200", "0,1,1200"};
        std::optional<Block> block;
        bool initialised = false;
    };

    void received(const char* bytes, size_t count) override;
    void command(const std::string& line, size_t lineBytes);
    void block(const std::string& bytes);
    std::string answer(char letter, int device, const std::string& params);
    // A move, step or zeroing to target, answered under the command's letter.
    std::string move(char letter, int device, int32_t target);
    void apply(int device);
    void powerOn();
    // Takes the registry's settings that changed since they were last read.
    void followRegistry();
    double resolution(int device) const;
    double setting(ControllerSetting s) const;

    mutable std::mutex mutex_;
    ControllerSettings settings_;
    // The registry's settings as last read.
    ControllerSettings registry_;
    std::array<Device, 57> devices_{};
    std::string input_;
    int blockDevice_ = -1;
    size_t blockSize_ = 0;
    int downloads_ = 0;
    std::atomic<int> commands_{0};
    // The counting noise of rate readings: one stream from the instrument's
    // seed, drawn in the order the readings arrive, so that a run repeats
    // its readings exactly whatever the threads' timing.
    std::optional<vexa::instrument::RandomStream> rateNoise_;
};

} // namespace vexa::vorb
