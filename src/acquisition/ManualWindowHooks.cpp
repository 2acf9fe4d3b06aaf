/*
 * Every caller shares one hook set, created with empty hooks on first use.
 */
#include "acquisition/ManualWindowHooks.h"

namespace vexa {

ManualWindowHooks& manualWindowHooks()
{
    static ManualWindowHooks hooks;
    return hooks;
}

} // namespace vexa
