#include "controllerlib/emulator/EmulatedController.h"

#include "controllerlib/Pause.h"
#include "controllerlib/VorbProtocol.h"
#include "controllerlib/VorbRegistry.h"
#include "instrument/Random.h"
#include "instrument/World.h"
#include "platform/Registry.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexa::vorb {

namespace {

using vexa::instrument::World;

std::atomic<EmulatedController*> g_running{nullptr};

// Serves both as the reply to a read of device 55 and as the word that picks the stepper keys
// here, so the two agree.
constexpr int HwConfigWord = 15;
constexpr const char* ArmKeys[3] = {"\\Excitation", "\\Emission1", "\\Emission2"};

bool isStepper(int d)
{
    return !stepperKeyOf(d, HwConfigWord).empty();
}

// Decides how many bytes follow a P command, 22 instead of 14. A sender using the other size would
// put received out of step with the stream.
bool isMicroStepper(int d)
{
    return d >= 48 && d <= 52;
}

// Devices that take one fixed time for a change of position, not a time per step: the two port
// mirrors of each arm and the two shutters.
bool isSwitch(int d)
{
    return (d >= 5 && d <= 7) || (d >= 29 && d <= 31) || d == 25 || d == 26;
}

std::optional<double> configDouble(const std::string& key, const char* name)
{
    // Looks below the hardware key alone, without the second root that the VorbRegistry readers
    // try. The number is stored as its raw eight bytes, so any other length is refused.
    const auto v = Registry::instance().readValue(Hive::LocalMachine, std::string(HardwareKey) + key, name);
    if (!v || v->type != RegType::Binary || v->data.size() != sizeof(double))
        return std::nullopt;
    double d = 0;
    std::memcpy(&d, v->data.data(), sizeof d);
    return d;
}

// Bandpass per slit step: the slit's step times the monochromator's
// reciprocal linear dispersion, nm x grooves/mm.
constexpr double SlitNmGroovesPerStep = 16.2;

// Grooves per mm of an arm's selected grating (1200 when the configuration
// names none).
double grooves(int arm)
{
    Registry& reg = Registry::instance();
    const std::string mono = std::string(HardwareKey) + ArmKeys[arm] + "\\Mono";
    const auto selected = reg.readValue(Hive::LocalMachine, mono + "\\MonoInfo", "SelectedGrating");
    // A missing selection counts as grating 1, whose own density still applies; 1200 is used only
    // when that density is missing or zero.
    const int g = selected && selected->type == RegType::DWord ? int(selected->dword) : 1;
    const auto density = reg.readValue(Hive::LocalMachine, mono + "\\Grating" + std::to_string(g),
                                       "GrooveDensity");
    return density && density->type == RegType::DWord && density->dword > 0 ? double(density->dword)
                                                                           : 1200.0;
}

// Position of mirror 1 at which mirror 2 decides the port, 1 when none is configured.
int mirrorPairing(int arm)
{
    const auto v = Registry::instance().readValue(
        Hive::LocalMachine, std::string(HardwareKey) + ArmKeys[arm] + "\\Mono\\Mirror2", "MonoPort");
    return v && v->type == RegType::DWord ? int(v->dword) : 1;
}

uint32_t big16(const std::string& b, size_t at)
{
    // Each byte passes through uint8_t because a signed char of 0x80 or more would fill the upper
    // bits with ones. The bytes 0x01 0x2C give 300.
    return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]);
}

uint32_t big32(const std::string& b, size_t at)
{
    return big16(b, at) << 16 | big16(b, at + 2);
}

// Faced port of an arm from its two mirrors, as the mirrors are mounted:
// mirror 2 sits behind mirror 1's position `pairing`.
int facedPort(int m1, int m2, int pairing)
{
    // With pairing 1, mirror 1 at 0 faces port 0; at 1, mirror 2 chooses port 1 when it is
    // non-zero and port 2 when it is 0. With pairing 0, ports 0 and 1 change places.
    if (m1 != pairing)
        return pairing == 1 ? 0 : 1;
    return m2 != 0 ? pairing : 2;
}

} // namespace

EmulatedController::EmulatedController(const ControllerSettings& settings)
    : settings_(settings), registry_(ControllerSettings::fromRegistry())
{
    powerOn();
    World::instance().setAttached(true);
    g_running = this;
    // Last, so that the positions are filled in and the world is attached before the emulator
    // starts.
    start();
}

EmulatedController::~EmulatedController()
{
    stop();
    // Another emulator started after this one stays the running one.
    EmulatedController* self = this;
    g_running.compare_exchange_strong(self, nullptr);
    World::instance().setAttached(false);
}

EmulatedController* EmulatedController::running()
{
    return g_running.load();
}

void EmulatedController::setSetting(ControllerSetting s, double v)
{
    std::lock_guard lock(mutex_);
    settings_.set(s, v);
}

double EmulatedController::setting(ControllerSetting s) const
{
    std::lock_guard lock(mutex_);
    return settings_.get(s);
}

int32_t EmulatedController::position(int device) const
{
    std::lock_guard lock(mutex_);
    return device >= 0 && device < 57 ? devices_[size_t(device)].steps : 0;
}

int EmulatedController::downloads() const
{
    std::lock_guard lock(mutex_);
    return downloads_;
}

double EmulatedController::resolution(int device) const
{
    // A missing, zero or negative resolution counts as 1, because powerOn divides by it.
    const double r = configDouble(stepperKeyOf(device, HwConfigWord), "Resolution").value_or(1.0);
    return r > 0 ? r : 1.0;
}

// Power-on positions are where the bench stands, so that a controller and
// a world started together agree.
void EmulatedController::powerOn()
{
    const vexa::instrument::Bench b = World::instance().bench();
    // Turns a value in the bench's unit into whole steps; apply multiplies back. At a resolution
    // of 0.1, 500 nm becomes 5000 steps.
    auto steps = [&](int d, double value) {
        devices_[size_t(d)].steps = int32_t(std::lround(value / resolution(d)));
    };
    for (int arm = 0; arm < 3; ++arm) {
        // Two device numbers drive each arm's wavelength, so both start at the bench's value, each
        // counted in its own steps.
        steps(1 + arm, b.wavelengthNm[size_t(arm)]);
        steps(48 + arm, b.wavelengthNm[size_t(arm)]);
        steps(9 + arm, b.polariserDeg[size_t(arm)]);
        Device& slit = devices_[size_t(38 + arm)];
        slit.calib = 1;
        // The calibration offset is taken off here and added again in apply. For 2 nm at 1200
        // grooves, 2 * 1200 / 16.2 rounds to 148, stored as 147; apply gives (147 + 1) * 16.2 /
        // 1200 = 1.998 nm.
        slit.steps = int32_t(std::lround(b.bandpassNm[size_t(arm)] * grooves(arm) / SlitNmGroovesPerStep))
                   - slit.calib;
        const int pairing = mirrorPairing(arm);
        const int port = b.facedPort[size_t(arm)];
        // The inverse of facedPort: port 2 and the paired port both need mirror 1 at the pairing
        // position, and the remaining port needs it at the other one. With pairing 1, port 0 gives
        // mirror 1 at 0.
        int m1 = port == pairing ? pairing : (port == 2 ? pairing : 1 - pairing);
        int m2 = port == 2 ? 0 : 1;
        devices_[size_t(5 + arm)].steps = m1;
        devices_[size_t(29 + arm)].steps = m2;
    }
    steps(13, b.irisPercent);
    steps(14, b.sample);
    // Device 21 counts hundredths and device 22 thousandths, so 40 kHz is held as 40000; apply
    // divides by the same factors.
    devices_[21].steps = int32_t(std::lround(b.nsLampEht * 100));
    devices_[22].steps = int32_t(std::lround(b.nsLampFrequencyKHz * 1000));
    devices_[25].steps = b.usShutterOpen ? 1 : 0;
    devices_[26].steps = b.xenonShutterOpen ? 1 : 0;
}

void EmulatedController::received(const char* bytes, size_t count)
{
    input_.append(bytes, count);
    // Bytes may come in any pieces. Every complete message is handled in turn, and an unfinished
    // rest stays in input_ for the next call.
    for (;;) {
        // Tested before the search for a terminator, because a block may contain zero bytes and is
        // therefore taken by length.
        if (blockDevice_ >= 0) {
            if (input_.size() < blockSize_)
                return;
            const std::string b = input_.substr(0, blockSize_);
            input_.erase(0, blockSize_);
            block(b);
            continue;
        }
        const size_t end = input_.find('\0');
        if (end == std::string::npos)
            return;
        const std::string line = input_.substr(0, end);
        input_.erase(0, end + 1);
        command(line, end + 1);
    }
}

void EmulatedController::followRegistry()
{
    const ControllerSettings now = ControllerSettings::fromRegistry();
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < size_t(ControllerSetting::Count); ++i) {
        const auto s = ControllerSetting(i);
        // Compared with the last registry reading, not with the settings in force. A value given
        // to the constructor or to setSetting thus lasts until the registry's own value changes:
        // NoReply set to 1 by setSetting stays while the registry keeps 0.
        if (now.get(s) != registry_.get(s))
            settings_.set(s, now.get(s));
    }
    registry_ = now;
}

void EmulatedController::command(const std::string& line, size_t lineBytes)
{
    // A fault switch set or cleared meanwhile acts on this command, as a
    // cable pulled or plugged in would.
    followRegistry();
    ++commands_;
    if (const double busy = setting(ControllerSetting::BusyMs); busy > 0)
        pauseMs(uint32_t(busy));
    char letter = line.empty() ? 0 : line[0];
    int device = -1;
    int consumed = 0;
    // consumed stays 0 when no number follows the letter, and device then stays -1. For "M,26,1"
    // it becomes 4, the place of the second comma, and the parameters are "1".
    std::sscanf(line.c_str(), "%*c,%d%n", &device, &consumed);
    std::string params;
    if (consumed > 0 && size_t(consumed) < line.size() && line[size_t(consumed)] == ',')
        params = line.substr(size_t(consumed) + 1);
    if (letter == 'P' && device >= 0 && device < 57) {
        // The block follows; the reply waits for it.
        blockDevice_ = device;
        blockSize_ = isMicroStepper(device) ? MicroStepperBlockSize : StepperBlockSize;
        return;
    }
    // answer uses the number as an index into devices_, so one outside 0..56 must not reach it.
    std::string reply = device >= 0 && device < 57 ? answer(letter, device, params)
                                                  : std::string(1, letter) + ",?";
    // The command has been carried out by now: with NoReply set, a move still changes the position
    // and only its answer is missing.
    if (reply.empty() || setting(ControllerSetting::NoReply) != 0)
        return;
    if (setting(ControllerSetting::GarbledReply) != 0)
        for (char& c : reply)
            if (c == ',')
                c = '\x7f';
    send(reply + '\0', lineBytes, setting(ControllerSetting::PaceLine) != 0);
}

void EmulatedController::block(const std::string& bytes)
{
    const int d = blockDevice_;
    // Cleared first, so that received reads the next bytes as a command line again.
    blockDevice_ = -1;
    Block b;
    if (bytes.size() == MicroStepperBlockSize) {
        b.freq = big16(bytes, 2);
        b.lo = big32(bytes, 4);
        b.hi = big32(bytes, 8);
        b.mult = int16_t(big16(bytes, 12));
        b.zero = big32(bytes, 14);
        b.init = big32(bytes, 18);
        // The first two bytes count singly, the other fields as whole numbers, and the sum wraps
        // at 32 bits. A multiplier of -1 is added as 0xFFFFFFFF and so lowers the sum by one.
        b.sum = uint32_t(uint8_t(bytes[0])) + uint8_t(bytes[1]) + b.freq + b.lo + b.hi
              + uint32_t(b.mult) + b.zero + b.init;
    } else {
        b.freq = big16(bytes, 2);
        b.lo = big16(bytes, 4);
        b.hi = big16(bytes, 6);
        b.mult = int16_t(big16(bytes, 8));
        b.zero = big16(bytes, 10);
        b.init = big16(bytes, 12);
        // The same sum kept to 16 bits. The fields 1, 2, 100, 0, 5000, -1, 10 and 20 add up to
        // 70668, with -1 taken as 65535, and the mask leaves 5132.
        b.sum = (uint32_t(uint8_t(bytes[0])) + uint8_t(bytes[1]) + b.freq + b.lo + b.hi
                 + uint16_t(b.mult) + b.zero + b.init) & 0xFFFF;
    }
    {
        std::lock_guard lock(mutex_);
        devices_[size_t(d)].block = b;
        devices_[size_t(d)].initialised = false;
        ++downloads_;
    }
    if (setting(ControllerSetting::NoReply) != 0)
        return;
    send("P," + std::to_string(d) + ",0" + '\0', bytes.size(), setting(ControllerSetting::PaceLine) != 0);
}

// Returns the reply without its terminator. The letter and device alone, with no value, are a
// refusal, which ParseRetStr counts as an illegal reply; an empty string means that nothing is
// sent. The device must already be within 0..56.
std::string EmulatedController::answer(char letter, int d, const std::string& params)
{
    const std::string head = std::string(1, letter) + "," + std::to_string(d);
    auto value = [&](long long v) { return head + "," + std::to_string(v); };
    World& world = World::instance();
    Device& dev = devices_[size_t(d)];
    switch (letter) {
    case 'R': {
        if (d == HwConfigDevice)
            return value(HwConfigWord);
        if (d == 19 || d == 20) {
            int channel = 0, ticks = 1;
            std::sscanf(params.c_str(), "%d,%d", &channel, &ticks);
            // A negative count would become a huge wait once converted to unsigned. Each tick
            // lasts 100 ms, so "0,5" waits half a second, and a rate of 1000 per second then gives
            // a count scattered around 500.
            ticks = std::max(ticks, 0);
            pauseMs(uint32_t(ticks) * 100);
            const double rate = world.countRate(channel);
            if (world.rateReadingFails(channel))
                return {}; // a tripped detector: the reading never completes
            if (rate < 0)
                return value(-1);
            std::lock_guard lock(mutex_);
            // Created at the first count from the world's seed, then kept, so that successive
            // readings continue one random sequence.
            if (!rateNoise_)
                rateNoise_.emplace(uint64_t(world.settings().integer(vexa::instrument::Setting::Seed)) * 131);
            return value(int64_t(rateNoise_->poisson(rate * ticks * 0.1)));
        }
        if (d == 18)
            return value(std::lround(world.readBathC() * 100));
        if (d == 23)
            return value(world.bench().nsLampFrequencyKHz > 0 ? 10 : 0);
        // Without this parameter, device 21 goes on to the stored position below.
        if (d == 21 && params == "1") // the lamp's light monitor
            return value(world.bench().nsLampFrequencyKHz > 0 ? 100 : 0);
        std::lock_guard lock(mutex_);
        return value(dev.steps);
    }
    case 'M': {
        int32_t target = 0;
        if (std::sscanf(params.c_str(), "%d", &target) != 1)
            return head;
        // The bath only takes its new target, in hundredths of a degree, and answers at once. A
        // read of device 18 gives the world's bath temperature, which need not have reached the
        // target.
        if (d == 18) {
            world.setBathTarget(target / 100.0);
            return value(target);
        }
        return move(letter, d, target);
    }
    case 'S': {
        int32_t target = 0;
        {
            std::lock_guard lock(mutex_);
            // One step down for "-", one up for anything else. The lock ends with this block
            // because move takes it again.
            target = dev.steps + (params == "-" ? -1 : 1);
        }
        return move(letter, d, target);
    }
    case 'Z': {
        int32_t zero = 0;
        {
            std::lock_guard lock(mutex_);
            // Zero is the position named in the downloaded block, not step 0. A device without a
            // block is sent to 0, which move refuses if it is a stepper.
            zero = dev.block ? int32_t(dev.block->zero) : 0;
        }
        return move(letter, d, zero);
    }
    case 'I': {
        std::lock_guard lock(mutex_);
        if (!isStepper(d))
            return value(0);
        const uint32_t checksum = uint32_t(std::strtoul(params.c_str(), nullptr, 10));
        // Compares the host's checksum with the sum block worked out. Any failure, the
        // ChecksumError switch included, also withdraws an earlier success, and the reply -2 is
        // what ParseRetStr reports as code 13.
        const bool good = dev.block && dev.block->sum == checksum
                       && settings_.get(ControllerSetting::ChecksumError) == 0;
        dev.initialised = good;
        return good ? value(0) : value(-2);
    }
    case 'G': {
        std::lock_guard lock(mutex_);
        // A missing or unreadable number gives 0 and falls through to the device's single
        // calibration value.
        if (const int grating = std::atoi(params.c_str()); grating >= 1 && grating <= 3)
            return head + "," + dev.gratingCalib[size_t(grating - 1)];
        return value(dev.calib);
    }
    case 'C': {
        std::lock_guard lock(mutex_);
        // The comma tells a grating's record from a plain value: "2,5,7" stores the text "5,7" for
        // grating 2, while "5" sets the device's own calibration.
        if (const size_t comma = params.find(','); comma != std::string::npos) {
            const int grating = std::atoi(params.c_str());
            if (grating < 1 || grating > 3)
                return head;
            dev.gratingCalib[size_t(grating - 1)] = params.substr(comma + 1);
            return head + "," + params.substr(comma + 1);
        }
        // Only stored here; a slit's new offset reaches the world with its next move.
        dev.calib = std::atoi(params.c_str());
        return value(dev.calib);
    }
    default:
        return std::string(1, letter) + "?";
    }
}

std::string EmulatedController::move(char letter, int d, int32_t target)
{
    const std::string head = std::string(1, letter) + "," + std::to_string(d);
    const double timeScale = vexa::instrument::World::instance().settings().get(
        vexa::instrument::Setting::TimeScale);
    double ms = 0;
    {
        std::lock_guard lock(mutex_);
        Device& dev = devices_[size_t(d)];
        if (isStepper(d)) {
            // Without its parameters a stepper cannot move; outside its
            // limits it refuses.
            if (!dev.initialised || !dev.block)
                return head;
            // Compared in 64 bits because the limits are unsigned: a target of -1 then lies below
            // a limit of 0 and does not wrap to a large number.
            if (target < int64_t(dev.block->lo) || target > int64_t(dev.block->hi))
                return head;
            // The frequency field counts tens of steps per second, and at least 1 is used to avoid
            // dividing by zero. At 100, a travel of 500 steps takes 500 ms before time scaling.
            const double stepsPerSecond = std::max<uint32_t>(dev.block->freq, 1) * 10.0;
            ms = std::abs(double(target) - dev.steps) / stepsPerSecond * 1000.0;
        } else if (isSwitch(d) && target != dev.steps) {
            ms = settings_.get(ControllerSetting::SwitchMs);
        }
        // Checked after the refusals, so a stuck stepper still rejects a target outside its
        // limits. The stored position stays as it was.
        if (settings_.get(ControllerSetting::StuckDevice) == d)
            return {}; // the move never ends: no answer
    }
    // Waits without the lock, so that other threads can read positions and change settings
    // meanwhile; they see the old position until the travel is over.
    pauseMs(uint32_t(std::lround(ms * timeScale)));
    {
        std::lock_guard lock(mutex_);
        devices_[size_t(d)].steps = target;
    }
    // Called after the lock is released, because apply takes it again.
    apply(d);
    return head + "," + std::to_string(target);
}

void EmulatedController::apply(int d)
{
    World& w = World::instance();
    // Positions and offsets are copied under the lock and used after it, so the registry reads and
    // World calls below do not hold it. All devices are copied because a port depends on two
    // mirrors and the lamp on two values.
    std::array<int32_t, 57> pos{};
    std::array<int32_t, 57> calib{};
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < pos.size(); ++i) {
            pos[i] = devices_[i].steps;
            calib[i] = devices_[i].calib;
        }
    }
    const size_t i = size_t(d);
    if ((d >= 1 && d <= 3) || (d >= 48 && d <= 50))
        w.setWavelength(d <= 3 ? d - 1 : d - 48, pos[i] * resolution(d));
    else if (d >= 9 && d <= 11)
        w.setPolariser(d - 9, true, pos[i] * resolution(d));
    else if (d == 13)
        w.setIris(pos[i] * resolution(d));
    else if (d == 14)
        w.setSampleHolder(pos[i] * resolution(d));
    else if (d >= 38 && d <= 40)
        w.setBandpass(d - 38, (pos[i] + calib[i]) * SlitNmGroovesPerStep / grooves(d - 38));
    else if ((d >= 5 && d <= 7) || (d >= 29 && d <= 31)) {
        // A move of either mirror works out the port from both: devices 5 and 29 belong to arm 0,
        // 7 and 31 to arm 2.
        const int arm = d <= 7 ? d - 5 : d - 29;
        w.setFacedPort(arm, facedPort(pos[size_t(5 + arm)], pos[size_t(29 + arm)], mirrorPairing(arm)));
    } else if (d == 25)
        w.setUsShutter(pos[i] != 0);
    else if (d == 26)
        w.setXenonShutter(pos[i] != 0);
    else if (d == 21 || d == 22)
        w.setNsLamp(pos[22] / 1000.0, pos[21] / 100.0);
}

} // namespace vexa::vorb
