#pragma once
// A status display for the temperature waits of runs through the whole
// program: the waits pump messages for their timer's interval, and here
// each pump moves the manual clock on by that interval instead, so that
// the emulated temperature plants move as in real time without the test
// sleeping.

#include "hardware/StatusDisplay.h"
#include "platform/Clock.h"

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

} // namespace vexa::test
