#pragma once
// Sums of products of two curves over a channel range, the building block
// of the normal equations, in 32-bit floats. Each sum is split into eight
// partial sums (channel by channel in turn) added in a fixed order at the
// end: the same result on every machine, equal to a running total to float
// precision, and several times faster.

namespace vexa::fit {

struct ProductSum {
    const float* a;
    const float* b;
    float* sum; // receives the sum over lo..hi of a[n] * b[n]
};

void sumProducts(const ProductSum* sums, int count, int lo, int hi);

} // namespace vexa::fit
