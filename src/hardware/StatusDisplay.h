#pragma once
// What the device layer shows on the main window, and the little it asks of
// it: texts of the status-panel labels by object name, the grey "moving"
// state of a readout, the visibility and placement of the count and
// temperature panels, the busy cursor, message pumping and the abort state.
//
// The device layer reaches the window only through this interface, so that
// it runs and is tested without a widget. Until the main window installs its
// own, a StatusTexts keeps everything written, for tests and for a window
// that reads it back. All on the GUI thread. Texts are Latin-1.

#include "controllerlib/Vorb.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace vexa {

// Object names of the main window's status controls that the devices write.
inline constexpr const char* OperationPanel = "OperationPanel";
inline constexpr const char* PanelTemp = "PanelTemp";
inline constexpr const char* ValueTemp = "ValueTemp";
inline constexpr const char* LabelTemp = "LabelTemp";

class StatusDisplay {
public:
    virtual ~StatusDisplay() = default;

    // Text of a label or panel (OperationPanel, ValueExWave, LabelEx, ...).
    virtual void setText(const std::string& name, const std::string& text) = 0;
    virtual std::string text(const std::string& name) const = 0;
    // Grey: the label shows the grey-text colour while its device moves; not
    // grey: the label has its own colour back.
    virtual void setGrey(const std::string& label, bool grey) = 0;
    virtual bool isGrey(const std::string& label) const = 0;
    virtual void setPanelVisible(const std::string& panel, bool visible) = 0;
    virtual bool panelVisible(const std::string& panel) const = 0;
    // Moves panel so that its left edge lines up with alignWith's.
    virtual void alignPanelLeft(const std::string& panel, const std::string& alignWith) = 0;
    // The hourglass cursor while a device moves far.
    virtual void setBusyCursor(bool busy) = 0;
    // Processes the pending window messages once.
    virtual void processMessages() = 0;
    // Processes window messages for ms milliseconds (the temperature wait's
    // timer interval): returns after that time has passed.
    virtual void pumpMessagesFor(uint32_t ms) = 0;
    // The main window's abort state (BeginMeasurement arms it, the operator's
    // Esc or stop button requests the abort).
    virtual void beginMeasurement() = 0;
    virtual bool abortRequested() const = 0;
    // The Abort Scan button: enabled from beginMeasurement on; pressing it
    // requests the abort (Esc in the measurement windows, their stop buttons).
    virtual bool abortEnabled() const = 0;
    virtual void pressAbort() = 0;
};

// The display that keeps what is written; pumpMessagesFor runs Qt's event
// loop for the time asked.
class StatusTexts : public StatusDisplay {
public:
    void setText(const std::string& name, const std::string& text) override { texts_[name] = text; }
    std::string text(const std::string& name) const override;
    void setGrey(const std::string& label, bool grey) override;
    bool isGrey(const std::string& label) const override { return grey_.count(label) != 0; }
    void setPanelVisible(const std::string& panel, bool visible) override;
    bool panelVisible(const std::string& panel) const override { return visible_.count(panel) != 0; }
    void alignPanelLeft(const std::string& panel, const std::string& alignWith) override;
    void setBusyCursor(bool busy) override { busyCursor_ = busy; }
    void processMessages() override;
    void pumpMessagesFor(uint32_t ms) override;
    void beginMeasurement() override
    {
        abort_ = false;
        abortEnabled_ = true;
    }
    bool abortRequested() const override { return abort_; }
    bool abortEnabled() const override { return abortEnabled_; }
    void pressAbort() override { abort_ = true; }

    bool busyCursor() const { return busyCursor_; }
    void requestAbort() { abort_ = true; }
    // The panel a panel was last aligned with, or "".
    std::string alignedWith(const std::string& panel) const;

private:
    std::map<std::string, std::string> texts_;
    std::map<std::string, std::string> alignedWith_;
    std::set<std::string> grey_;
    std::set<std::string> visible_;
    bool busyCursor_ = false;
    bool abort_ = false;
    bool abortEnabled_ = false;
};

// The installed display (a process-wide StatusTexts unless the main window
// or a test installed another).
StatusDisplay& statusDisplay();
// Installs a display; nullptr restores the StatusTexts. The caller keeps
// ownership and uninstalls before destroying it. While a display is
// installed, the waits on instruments (a controller's reply, a card's
// transfer) run its messages and end when it requests the abort.
void installStatusDisplay(StatusDisplay* display);

// The application's window handle, the first argument of the controller
// calls; null until the main window sets it.
VorbHwnd applicationHandle();
void setApplicationHandle(VorbHwnd handle);

} // namespace vexa
