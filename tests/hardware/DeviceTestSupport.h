/*
 * Lets device code run without hardware and leaves a trace that a test can compare. Each
 * controller override adds one line of text to the inherited calls list and then returns a
 * scripted answer, or 0 when none is set. A test fills the scripts and the registry first, then
 * runs the device code, and last reads calls, the display texts or the messages. The fixture owns
 * the controller and the display and installs them by pointer, so they must be uninstalled before
 * it is destroyed. Devices built by a test should be freed before that.
 */
#pragma once
// Test stand-ins for the device tests: a controller that records every
// device command and answers as scripted, a status display that records the
// main window's texts and returns from its message pump at once, and a
// fixture that starts from an empty hardware configuration with both
// installed.

#include "RegistryTestSupport.h"
#include "ScriptedUi.h"
#include "hardware/StatusDisplay.h"
#include "StubController.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>

namespace vexa::test {

// Scripts stay in force until the test clears them, so a device told to fail fails on every later
// command too. The exception is the temperatures queue, which is used up as it is read.
class DeviceController : public StubController {
public:
    // VorbSetPolariser looks here as well, while VorbReadPolariser and VorbInitDevice take their
    // answer from answers.
    std::map<int32_t, int32_t> failDevice;   // VorbSetDevice / VorbReadDevice answer by device
    std::map<int32_t, int32_t> readSteps;    // VorbReadDevice value by device
    // The key is the recorded name without its arguments. "ZeroOffset" is an extra key that names
    // no call: it supplies the value VorbReadDeviceCalib hands back.
    std::map<std::string, int32_t> answers;  // answer of other calls by name
    std::deque<float> temperatures;          // VorbReadTemperature / VorbCryostatRead values

    int32_t VorbSetDevice(VorbHwnd, int32_t dev, int32_t pos) override
    {
        // Recorded before the answer is looked up, so a command that fails is in the list too.
        calls.push_back("SetDevice " + std::to_string(dev) + " " + std::to_string(pos));
        return deviceAnswer(dev);
    }
    int32_t VorbReadDevice(VorbHwnd, int32_t* v, int32_t dev) override
    {
        calls.push_back("ReadDevice " + std::to_string(dev));
        // Without a scripted value the caller's variable keeps what it held. A scripted value is
        // written even when the answer is a failure.
        if (readSteps.count(dev))
            *v = readSteps[dev];
        return deviceAnswer(dev);
    }
    int32_t VorbSetPolariser(VorbHwnd, int32_t dev, int32_t pos, int32_t angle) override
    {
        calls.push_back("SetPolariser " + std::to_string(dev) + " " + std::to_string(pos) + " "
                        + std::to_string(angle));
        return deviceAnswer(dev);
    }
    int32_t VorbReadPolariser(VorbHwnd, int32_t* p, int32_t dev) override
    {
        calls.push_back("ReadPolariser " + std::to_string(dev));
        return answer("ReadPolariser");
    }
    int32_t VorbInitDevice(VorbHwnd, int32_t dev) override
    {
        calls.push_back("InitDevice " + std::to_string(dev));
        return answer("InitDevice");
    }
    int32_t VorbReadDeviceCalib(VorbHwnd, int32_t* c, int32_t dev) override
    {
        calls.push_back("ReadDeviceCalib " + std::to_string(dev));
        // Sets only the returned value; the result code is scripted separately under
        // "ReadDeviceCalib".
        if (answers.count("ZeroOffset"))
            *c = answers["ZeroOffset"];
        return answer("ReadDeviceCalib");
    }
    int32_t VorbReadMicroStepperDeviceCalib(VorbHwnd, TCalibInfo* calib, int32_t dev) override
    {
        calls.push_back("ReadMicroStepperDeviceCalib " + std::to_string(dev));
        // Writes three entries, so the caller has to pass an array of at least three.
        for (int i = 0; i < 3; ++i)
            calib[i] = microCalib[i];
        return answer("ReadMicroStepperDeviceCalib");
    }
    // All zero until a test fills it in.
    TCalibInfo microCalib[3]{};

    int32_t VorbReadTemperature(VorbHwnd, float* t) override { return readTemperature("ReadTemperature", t); }
    int32_t VorbCryostatRead(VorbHwnd, float* t) override { return readTemperature("CryostatRead", t); }
    int32_t VorbSetTemperature(VorbHwnd, float t) override { return simple("SetTemperature", t); }
    int32_t VorbCryostatPresent(VorbHwnd) override { return simple("CryostatPresent"); }
    int32_t VorbCryostatRemote(VorbHwnd) override { return simple("CryostatRemote"); }
    int32_t VorbCryostatLocal(VorbHwnd) override { return simple("CryostatLocal"); }
    int32_t VorbCryostatSet(VorbHwnd, float sp) override { return simple("CryostatSet", sp); }
    // The integer is converted to double for the record, and 1 still prints as "1".
    int32_t VorbCryostatSetPIDAuto(VorbHwnd, int32_t on) override { return simple("CryostatSetPIDAuto", on); }
    int32_t VorbCryostatSetHeaterAuto(VorbHwnd, int32_t on) override { return simple("CryostatSetHeaterAuto", on); }

    int32_t VorbSetnFEHT(VorbHwnd, float eht) override { return simple("SetnFEHT", eht); }
    int32_t VorbSetnFFreq(VorbHwnd, float f) override { return simple("SetnFFreq", f); }
    int32_t VorbSetuFLampFine(VorbHwnd, float f, float d) override
    {
        calls.push_back("SetuFLampFine " + num(f) + " " + num(d));
        return answer("SetuFLampFine");
    }
    int32_t VorbSetuFLamp(VorbHwnd, int32_t f, float d) override
    {
        calls.push_back("SetuFLamp " + std::to_string(f) + " " + num(d));
        return answer("SetuFLamp");
    }
    int32_t VorbSetuFLampLatency(VorbHwnd, int32_t l) override { return simple("SetuFLampLatency", l); }
    int32_t VorbReadnFLamp(VorbHwnd, float* eht, float* pressure, float* intensity) override
    {
        // Only the intensity is filled in; the voltage and the pressure keep the caller's values.
        calls.push_back("ReadnFLamp");
        *intensity = 0.5f;
        return answer("ReadnFLamp");
    }

    // Only the calls that move or read devices, in order.
    std::vector<std::string> deviceCalls() const
    {
        std::vector<std::string> out;
        for (const auto& c : calls) {
            // The blank after "ReadDevice" matters: without it "ReadDeviceCalib 3" would be listed
            // as well. Lamp, temperature and InitDevice calls are left out.
            if (c.rfind("SetDevice", 0) == 0 || c.rfind("ReadDevice ", 0) == 0
                || c.rfind("SetPolariser", 0) == 0)
                out.push_back(c);
        }
        return out;
    }

    static std::string num(double v)
    {
        char buf[32];
        // %g drops trailing zeros and keeps six significant digits: 40.0 becomes "40", 0.1f
        // becomes "0.1", and 1234567 becomes "1.23457e+06". Expected texts in tests must be
        // written in this form.
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }

private:
    int32_t deviceAnswer(int32_t dev) const
    {
        const auto it = failDevice.find(dev);
        return it == failDevice.end() ? 0 : it->second;
    }
    int32_t answer(const std::string& name) const
    {
        const auto it = answers.find(name);
        return it == answers.end() ? 0 : it->second;
    }
    int32_t simple(const std::string& name, double arg)
    {
        calls.push_back(name + " " + num(arg));
        return answer(name);
    }
    int32_t simple(const std::string& name)
    {
        calls.push_back(name);
        return answer(name);
    }
    int32_t readTemperature(const std::string& name, float* t)
    {
        calls.push_back(name);
        // Each reading takes one value from the front, and both temperature calls share the queue.
        // Once it is empty, *t is left untouched and only the answer is returned.
        if (!temperatures.empty()) {
            *t = temperatures.front();
            temperatures.pop_front();
        }
        return answer(name);
    }
};

// Records the main window's texts; each pump of messages counts as one timer
// interval and runs onPump (a test's operator, e.g. pressing Abort).
class RecordingDisplay : public StatusTexts {
public:
    int pumps = 0;
    std::vector<std::string> operationTexts; // every text the operation panel showed
    std::function<void(RecordingDisplay&)> onPump;

    void setText(const std::string& name, const std::string& text) override
    {
        // The base class is still given every text, so text() works for all names; the extra list
        // keeps the operation panel's earlier texts, which later ones replace.
        if (name == OperationPanel)
            operationTexts.push_back(text);
        StatusTexts::setText(name, text);
    }
    void processMessages() override {}
    void pumpMessagesFor(uint32_t) override
    {
        // Counted before the callback runs, so onPump sees 1 on the first pump and can act on a
        // chosen one. The requested time is ignored.
        ++pumps;
        // Calling an empty std::function would throw.
        if (onPump)
            onPump(*this);
    }
};

// Empty hardware and operator configuration, the device controller and the
// recording display installed, message boxes recorded.
class DeviceTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        reg().deleteKey(Hive::CurrentUser, "\\Software\\Qorv");
        installController(&ctl);
        installStatusDisplay(&display);
    }
    void TearDown() override
    {
        // Both pointers refer to members of this fixture and must be gone before those are
        // destroyed.
        installStatusDisplay(nullptr);
        installController(nullptr);
    }

    static std::string hw(const std::string& sub) { return std::string(HardwareRootKey) + "\\" + sub; }
    static void setInt(const std::string& key, const std::string& name, int32_t v)
    {
        // The registry holds an unsigned 32-bit number, so -1 is stored as 0xFFFFFFFF.
        reg().writeDWord(Hive::LocalMachine, key, name, static_cast<uint32_t>(v));
    }
    static void setFloat(const std::string& key, const std::string& name, double v)
    {
        // A real is stored as the eight raw bytes of a double, in the machine's byte order.
        std::string bytes(8, '\0');
        std::memcpy(bytes.data(), &v, 8);
        reg().writeBinary(Hive::LocalMachine, key, name, bytes);
    }
    static void setString(const std::string& key, const std::string& name, const std::string& v)
    {
        reg().writeString(Hive::LocalMachine, key, name, v);
    }
    // A ranged device key: present, with number, initial position, range and resolution.
    static void rangedKey(const std::string& key, int32_t device, double initial, double lo, double hi,
                          double resolution)
    {
        // The key passed in is a full path, such as hw() returns; the values are written directly
        // below it.
        setInt(key, "Present", 1);
        setInt(key, "DeviceNum", device);
        setFloat(key, "InitialPos", initial);
        setFloat(key, "RangeLo", lo);
        setFloat(key, "RangeHi", hi);
        setFloat(key, "Resolution", resolution);
    }

    DeviceController ctl;
    RecordingDisplay display;
    ScriptedUi ui;
};

} // namespace vexa::test
