#include "acquisition/ConfirmStopMeasurement.h"

#include "platform/UiService.h"

namespace vexa {

int ConfirmStopMeasurement(const std::function<void()>& rearm)
{
    if (messageBox("Stop measurement ?", "Confirm scan termination", MsgIcon::Question,
                   MsgButtons::YesNo)
        == MrYes)
        return StoppedByOperator;
    if (rearm)
        rearm();
    return 0;
}

} // namespace vexa
