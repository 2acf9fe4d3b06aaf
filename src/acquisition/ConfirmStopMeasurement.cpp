/*
 * Turns the operator's Yes or No into the result code by which a measuring loop ends or carries
 * on.
 */
#include "acquisition/ConfirmStopMeasurement.h"

#include "platform/UiService.h"

namespace vexa {

int ConfirmStopMeasurement(const std::function<void()>& rearm, const std::string& why)
{
    const std::string question = "Stop measurement ?";
    if (messageBox(QString::fromLatin1((why.empty() ? question : why + "\n\n" + question).c_str()),
                   "Confirm scan termination",
                   MsgIcon::Question, MsgButtons::YesNo)
        == MrYes)
        return StoppedByOperator;
    // Any answer but Yes gets here; calling an empty std::function would throw, hence the test.
    if (rearm)
        rearm();
    return 0;
}

} // namespace vexa
