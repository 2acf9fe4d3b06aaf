/*
 * Keeps the counter and card libraries bound for as long as one object needs them, configuring
 * each right after it loads and turning a load exception into a message box.
 */
#include "hardware/RateBindings.h"

#include "hardware/TLifetimeDLL.h"
#include "hardware/TWembDLL.h"
#include "platform/UiService.h"

#include <QCoreApplication>

#include <exception>

namespace vexa {

namespace {
constexpr int32_t CounterSampleTimeUs = 100000;
}

RateBindings::RateBindings(void* hwnd)
{
    try {
        counter_.emplace(hwnd);
        if ((*counter_)->SetSampleTime)
            (*counter_)->SetSampleTime(CounterSampleTimeUs);
        card_.emplace(nullptr, TLifetimeDLL::QazPCIIndex, true);
        if ((*card_)->SelectParamSet)
            (*card_)->SelectParamSet(0);
        // Reached only when both loaded; if the card fails, the counter stays bound until
        // release() although bound() is false.
        bound_ = true;
    } catch (const std::exception& e) {
        ui().messageBox({QString::fromLatin1(e.what()), QCoreApplication::applicationName(), MsgIcon::Error});
    }
}

RateBindings::~RateBindings()
{
    release();
}

void RateBindings::release()
{
    card_.reset();
    counter_.reset();
    bound_ = false;
}

} // namespace vexa
