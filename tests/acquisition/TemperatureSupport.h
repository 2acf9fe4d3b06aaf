#pragma once
// What the temperature tests share: the program's status display with the
// temperature waits' timer on the manual clock, and the emulated sample's
// thermal quenching.

#include "hardware/StatusDisplay.h"
#include "platform/Clock.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vexa::test {

// The program's status display, with each pump of a temperature wait's
// timer moving the manual clock on by the timer's interval (so that the
// temperature plants move as in real time) and calling onPump.
class TickingDisplay : public StatusDisplay {
public:
    explicit TickingDisplay(ManualClock& clock) : clock_(clock), inner_(statusDisplay())
    {
        installStatusDisplay(this);
    }
    ~TickingDisplay() override { installStatusDisplay(&inner_); }

    void setText(const std::string& name, const std::string& text) override
    {
        if (name == OperationPanel)
            operationTexts.push_back(text);
        inner_.setText(name, text);
    }
    std::string text(const std::string& name) const override { return inner_.text(name); }
    void setGrey(const std::string& label, bool grey) override { inner_.setGrey(label, grey); }
    bool isGrey(const std::string& label) const override { return inner_.isGrey(label); }
    void setPanelVisible(const std::string& panel, bool visible) override { inner_.setPanelVisible(panel, visible); }
    bool panelVisible(const std::string& panel) const override { return inner_.panelVisible(panel); }
    void alignPanelLeft(const std::string& panel, const std::string& with) override { inner_.alignPanelLeft(panel, with); }
    void setBusyCursor(bool busy) override { inner_.setBusyCursor(busy); }
    void processMessages() override { inner_.processMessages(); }
    void pumpMessagesFor(uint32_t ms) override
    {
        ++ticks;
        clock_.advance(ms);
        inner_.processMessages();
        if (onPump)
            onPump();
    }
    void beginMeasurement() override { inner_.beginMeasurement(); }
    bool abortRequested() const override { return inner_.abortRequested(); }
    bool abortEnabled() const override { return inner_.abortEnabled(); }
    void pressAbort() override { inner_.pressAbort(); }

    int ticks = 0;
    std::vector<std::string> operationTexts;
    std::function<void()> onPump;

private:
    ManualClock& clock_;
    StatusDisplay& inner_;
};

// The sample's lifetime at a temperature, from the emulated sample's
// definition: 1/tau(T) = 1/tau0 + k (exp(-Ea/T) - exp(-Ea/T0)), Ea = 5000 K,
// T0 = 293.15 K, k chosen so that the 8 ns band halves at 330 K.
inline double lifetimeNs(double kelvin, double tau0 = 8)
{
    const double ea = 5000, t0 = 293.15;
    const double k = (1.0 / 4 - 1.0 / 8) / (std::exp(-ea / 330) - std::exp(-ea / t0));
    return 1 / (1 / tau0 + k * (std::exp(-ea / kelvin) - std::exp(-ea / t0)));
}

} // namespace vexa::test
