/*
 * Checks the two ways a floating-point fault becomes an exception: checkedDivide throws from a
 * single division, while FpGuard lets the arithmetic run and throws from the status flags when
 * check() is called.
 */
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vexa;

TEST(FloatingPoint, CheckedDivideRaisesZeroDivide)
{
    EXPECT_DOUBLE_EQ(checkedDivide(1.0, 4.0), 0.25);
    EXPECT_THROW(checkedDivide(1.0, 0.0), EZeroDivide);
    EXPECT_THROW(checkedDivide(-2.5f, -0.0f), EZeroDivide);
    // 0/0 is no division by zero but an invalid operation, as the flags say.
    EXPECT_THROW(checkedDivide(0.0f, -0.0f), EInvalidOp);
    EXPECT_THROW(checkedDivide(-0.0, 0.0), EInvalidOp);
    EXPECT_THROW(checkedDivide(std::nan(""), 0.0), EInvalidOp);
    try {
        checkedDivide(1.0, 0.0);
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Floating point division by zero");
    }
}

TEST(FloatingPoint, GuardTurnsStatusFlagsIntoExceptions)
{
    // volatile keeps the compiler from working out the results beforehand, so the operations run
    // and raise their flags at run time.
    volatile double zero = 0.0;
    volatile double big = std::numeric_limits<double>::max();
    {
        FpGuard g;
        volatile double r = 1.0 / zero;
        (void)r;
        EXPECT_THROW(g.check(), EZeroDivide);
        EXPECT_NO_THROW(g.check()); // flags were cleared
    }
    {
        FpGuard g;
        volatile double r = big * 2.0;
        (void)r;
        EXPECT_THROW(g.check(), EOverflow);
    }
    {
        FpGuard g;
        volatile double r = std::sqrt(-1.0 + zero);
        (void)r;
        EXPECT_THROW(g.check(), EInvalidOp);
    }
    {
        FpGuard g;
        volatile double r = 1.0 / 3.0;
        (void)r;
        // 1/3 has no exact binary value, so it raises the inexact flag; the guard must not count
        // that as a fault.
        EXPECT_FALSE(g.raised());
        EXPECT_NO_THROW(g.check());
    }
}
