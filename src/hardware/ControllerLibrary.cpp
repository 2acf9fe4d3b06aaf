/*
 * Hands out the installed controller, or else one shared library object built on the first call.
 */
#include "hardware/ControllerLibrary.h"

namespace vexa {

namespace {
ControllerLibrary* g_installed = nullptr;
}

ControllerLibrary& controller()
{
    static ControllerLibrary library;
    return g_installed ? *g_installed : library;
}

void installController(ControllerLibrary* c)
{
    g_installed = c;
}

} // namespace vexa
