#pragma once
// Sums of products of two curves over a channel range, the building block
// of the normal equations. Each sum is formed in channel order in 32-bit
// floats, exactly as a running total would be; several sums run side by
// side so that their additions overlap.

namespace vexa::fit {

struct ProductSum {
    const float* a;
    const float* b;
    float* sum; // receives the sum over lo..hi of a[n] * b[n]
};

void sumProducts(const ProductSum* sums, int count, int lo, int hi);

} // namespace vexa::fit
