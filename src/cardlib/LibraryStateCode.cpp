#include "cardlib/LibraryStateCode.h"

namespace {

// Lives only as long as the library is loaded; the finaliser puts it back,
// so that a library the loader keeps mapped still starts afresh.
uint8_t g_stateCode = 2;

} // namespace

namespace cardlib {

uint8_t stateCode()
{
    return g_stateCode;
}

void setStateCode(uint8_t code)
{
    g_stateCode = code;
}

void latchInvalidOptions()
{
    g_stateCode = 2;
}

} // namespace cardlib
