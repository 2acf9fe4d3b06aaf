/*
 * Binds the stop question to the status display, fetched only when the callback runs.
 */
#include "acquisition/MeasurementAbort.h"

#include "hardware/StatusDisplay.h"

int ConfirmStopMeasurement(const std::string& why)
{
    return vexa::ConfirmStopMeasurement([] { vexa::statusDisplay().beginMeasurement(); }, why);
}
