/*
 * Holds the process-wide hooks, created empty on the first call.
 */
#include "plots/PlotWindowHooks.h"

namespace vexa {

PlotWindowHooks& plotWindowHooks()
{
    static PlotWindowHooks hooks;
    return hooks;
}

} // namespace vexa
