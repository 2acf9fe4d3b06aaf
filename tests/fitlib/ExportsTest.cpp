// The library file exports its seven functions by name, and nothing of its
// numeric core.

#include "FitvaneAbi.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(Exports, SevenFunctionsByNameAndNoInternals)
{
    // Already mapped: the test program links the library.
    void* library = dlopen("libFitvane.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"get_bkgnd", "calc_cresids", "calc_DW", "calc_wresids",
                             "calc_delta_impulse", "marquardt_fit", "calc_weighting"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // vexa::fit::mathExp(double) and vexa::fit::sumProducts stay hidden.
    EXPECT_EQ(dlsym(library, "_ZN4vexa3fit7mathExpEd"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN4vexa3fit11sumProductsEPKNS0_10ProductSumEiii"), nullptr);
    dlclose(library);
}

} // namespace
