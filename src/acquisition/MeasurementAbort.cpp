#include "acquisition/MeasurementAbort.h"

#include "hardware/StatusDisplay.h"

int ConfirmStopMeasurement()
{
    return vexa::ConfirmStopMeasurement([] { vexa::statusDisplay().beginMeasurement(); });
}
