/*
 * Switches a lamp at point 0 from repeat 2 on, returning its answer.
 */
#include "core/ScanLoop.h"

int CycleShutterForRepeat(TScan&, vexa::SwitchableLamp& lamp, int repeat, int pointIndex,
                          bool open)
{
    if (repeat >= 2 && pointIndex == 0)
        return open ? lamp.SwitchOn() : lamp.SwitchOff();
    return 0;
}
