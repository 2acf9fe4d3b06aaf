#pragma once
// The abort check of the acquisition loops.

#include "acquisition/ConfirmStopMeasurement.h"

// "Stop measurement ?" for a loop that saw the abort request: Yes 3, No 0
// with the main window's Abort Scan button re-armed through the status
// display; `why` as vexa::ConfirmStopMeasurement takes it.
int ConfirmStopMeasurement(const std::string& why = {});
