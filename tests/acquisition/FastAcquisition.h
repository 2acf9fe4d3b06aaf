#pragma once
// While the TCSPC card acquires, the manual clock jumps ahead at every turn
// of the run's message loop, so that a decay of minutes takes a few
// hundred turns rather than a read of the clock per millisecond. Outside
// an acquisition the clock steps as the test set it: a controller's reply
// keeps the whole of its time-out however slowly the emulated controller
// answers on a busy machine. The acquisition loop talks to the card alone.

#include "hardware/TLifetimeDLL.h"
#include "platform/Clock.h"

#include <QTimer>

namespace vexa::test {

class FastAcquisition {
public:
    explicit FastAcquisition(ManualClock& clock, uint32_t jumpMs = 400)
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [&clock, jumpMs] {
            TLifetimeDLL* card = TLifetimeDLL::Current();
            if (card && card->Usable && card->CheckAcquiring && card->CheckAcquiring() != 0)
                clock.advance(jumpMs);
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

} // namespace vexa::test
