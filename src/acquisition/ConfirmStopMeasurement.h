#pragma once
// The question every measuring loop asks when the operator has pressed the
// main window's Abort Scan button: "Stop measurement ?" (caption "Confirm
// scan termination", question icon, Yes and No).

#include <functional>
#include <string>

namespace vexa {

// Result of a measurement the operator stopped.
inline constexpr int StoppedByOperator = 3;

// Yes answers 3 and leaves the Abort Scan button down. No calls rearm (the
// main window's BeginMeasurement: button up and enabled, measuring flag
// set) and answers 0, so that the loop carries on. A loop asking after a
// failure it knows the reason for puts it before the question (`why`,
// empty: the question alone).
int ConfirmStopMeasurement(const std::function<void()>& rearm, const std::string& why = {});

} // namespace vexa
