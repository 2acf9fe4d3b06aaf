#include "MeasurementAbort.h"

#include "StatusDisplay.h"

int ConfirmStopMeasurement()
{
    return vexa::ConfirmStopMeasurement([] { vexa::statusDisplay().beginMeasurement(); });
}
