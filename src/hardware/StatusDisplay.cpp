#include "hardware/StatusDisplay.h"

#include "hardware/WaitTextWindow.h"
#include "platform/InstrumentWait.h"
#include "platform/RunScope.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace vexa {

namespace {
StatusDisplay* g_display = nullptr;
VorbHwnd g_handle = nullptr;
std::vector<WaitTextWindow*> g_waitWindows;

// The instruments' waits run the installed display's messages and end on
// its abort state. The operator's input is taken only while a measurement
// can be aborted: the runs are built to meet menus and keys between their
// steps, whereas a start-up or a dialog's move in the middle of setting up
// its devices is not, so there the windows paint and their timers run, and
// clicks and keys wait until the move is over.
class DisplayWaitHost : public InstrumentWaitHost {
public:
    void processMessages() override
    {
        StatusDisplay& display = statusDisplay();
        if (display.abortEnabled())
            display.processMessages();
        else if (QCoreApplication::instance()) {
            RunScope::pumping();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    bool abortRequested() const override { return statusDisplay().abortRequested(); }
    // The operation's own text comes back once the wait is over, unless
    // something else was written meanwhile. A wait inside a wait (the
    // messages it runs) leaves the outer one's text.
    void showLongWait(const std::string& what) override
    {
        StatusDisplay& display = statusDisplay();
        if (longWaits_++ > 0)
            return;
        saved_ = display.text(OperationPanel);
        shown_ = "  Waiting for " + what + "...";
        // Esc ends a wait only in a measurement: elsewhere the operator's
        // keys wait until the instrument has answered.
        if (display.abortEnabled())
            shown_ += " Press Esc to stop.";
        display.setText(OperationPanel, shown_);
        for (WaitTextWindow* w : g_waitWindows)
            w->showWaitText(shown_);
    }
    void longWaitOver() override
    {
        if (longWaits_ == 0 || --longWaits_ > 0)
            return;
        StatusDisplay& display = statusDisplay();
        if (display.text(OperationPanel) == shown_)
            display.setText(OperationPanel, saved_);
        shown_.clear();
        for (WaitTextWindow* w : g_waitWindows)
            w->clearWaitText();
    }
    // The text of the long wait in progress; empty: none.
    const std::string& shown() const { return shown_; }

private:
    std::string saved_, shown_;
    int longWaits_ = 0;
};
DisplayWaitHost g_waitHost;
} // namespace

std::string StatusTexts::text(const std::string& name) const
{
    const auto it = texts_.find(name);
    return it == texts_.end() ? std::string() : it->second;
}

void StatusTexts::setGrey(const std::string& label, bool grey)
{
    if (grey)
        grey_.insert(label);
    else
        grey_.erase(label);
}

void StatusTexts::setPanelVisible(const std::string& panel, bool visible)
{
    if (visible)
        visible_.insert(panel);
    else
        visible_.erase(panel);
}

void StatusTexts::alignPanelLeft(const std::string& panel, const std::string& alignWith)
{
    alignedWith_[panel] = alignWith;
}

std::string StatusTexts::alignedWith(const std::string& panel) const
{
    const auto it = alignedWith_.find(panel);
    return it == alignedWith_.end() ? std::string() : it->second;
}

void StatusTexts::processMessages()
{
    if (!QCoreApplication::instance())
        return;
    RunScope::pumping();
    QCoreApplication::processEvents();
}

void StatusTexts::pumpMessagesFor(uint32_t ms)
{
    RunScope::pumping();
    // A local event loop sleeps between messages instead of spinning.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

StatusDisplay& statusDisplay()
{
    static StatusTexts texts;
    return g_display ? *g_display : texts;
}

void installStatusDisplay(StatusDisplay* display)
{
    g_display = display;
    installInstrumentWaitHost(display ? &g_waitHost : nullptr);
}

void addWaitTextWindow(WaitTextWindow* window)
{
    if (!window || std::find(g_waitWindows.begin(), g_waitWindows.end(), window) != g_waitWindows.end())
        return;
    g_waitWindows.push_back(window);
    // A window made in the middle of a wait shows it too.
    if (!g_waitHost.shown().empty())
        window->showWaitText(g_waitHost.shown());
}

void removeWaitTextWindow(WaitTextWindow* window)
{
    std::erase(g_waitWindows, window);
}

VorbHwnd applicationHandle()
{
    return g_handle;
}

void setApplicationHandle(VorbHwnd handle)
{
    g_handle = handle;
}

} // namespace vexa
