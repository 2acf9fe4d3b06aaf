/*
 * Each tick refreshes the lamp readout inside a controller transaction, then reads the card and
 * hands the result to the status window. The constructor starts the timer but does not enter the
 * object in currentStatusUpdate(), while the destructor takes it out.
 */
#include "acquisition/tStatusUpdate.h"

#include "acquisition/CardPort.h"
#include "acquisition/StatusWindow.h"
#include "hardware/ControllerUse.h"
#include "hardware/Devices.h"
#include "hardware/TDynamicDLL.h"

#include <QCoreApplication>

tStatusUpdate::tStatusUpdate(TTimeScan* scan, vexa::CardPort& card, TBaseLamp* lamp)
    : timer_(std::make_unique<QTimer>()), scan_(scan), card_(card), lamp_(lamp)
{
    timer_->setInterval(1000);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Tick(); });
    timer_->start();
}

tStatusUpdate::~tStatusUpdate()
{
    // The slot is cleared only if it still points here, so destroying an older updater leaves a
    // newer one registered.
    if (vexa::currentStatusUpdate() == this)
        vexa::currentStatusUpdate() = nullptr;
}

void tStatusUpdate::SetEnabled(bool on)
{
    if (on)
        timer_->start();
    else
        timer_->stop();
}

void tStatusUpdate::Tick()
{
    {
        vexa::ControllerTransaction lock("UpdateStatusPanel");
        // A refused lock skips the card status as well; the next tick tries again.
        if (!lock.started())
            return;
        TArmDevice* ex = vexa::devicesCreated() ? vexa::devices().Arms[0].get() : nullptr;
        if (auto* ns = dynamic_cast<TnFLamp*>(lamp_)) {
            ns->ReadStatus();
            if (ex)
                ex->ShowCount(0, ns->SignalRate);
        } else if (auto* us = dynamic_cast<TusLamp*>(lamp_)) {
            if (ex)
                ex->ShowCount(us->FineFrequency ? 1 : 0, us->GetFrequency());
        }
    }
    ShowCardStatus();
}

void tStatusUpdate::ShowCardStatus()
{
    TLifetimeAcqStatus status{};
    try {
        status = card_.AcqStatus();
    } catch (const EDLLException&) {
        timer_->stop();
        return;
    }
    // A float holds whole numbers exactly up to 16,777,216, so 16,777,217 sweeps would reach the
    // window as 16,777,216.
    status.Counts = scan_ ? static_cast<float>(Sweeps) : 0.0f;
    if (vexa::StatusWindow* form = vexa::currentStatusForm())
        form->ShowAcqStatus(status);
}

namespace vexa {

tStatusUpdate*& currentStatusUpdate()
{
    static tStatusUpdate* updater = nullptr;
    return updater;
}

} // namespace vexa
