#include "fitlib/ProductSums.h"

namespace vexa::fit {

void sumProducts(const ProductSum* sums, int count, int lo, int hi)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const float *a0 = sums[i].a, *a1 = sums[i + 1].a, *a2 = sums[i + 2].a, *a3 = sums[i + 3].a;
        const float *b0 = sums[i].b, *b1 = sums[i + 1].b, *b2 = sums[i + 2].b, *b3 = sums[i + 3].b;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (int n = lo; n <= hi; ++n) {
            s0 += a0[n] * b0[n];
            s1 += a1[n] * b1[n];
            s2 += a2[n] * b2[n];
            s3 += a3[n] * b3[n];
        }
        *sums[i].sum = s0;
        *sums[i + 1].sum = s1;
        *sums[i + 2].sum = s2;
        *sums[i + 3].sum = s3;
    }
    for (; i < count; ++i) {
        const float* a = sums[i].a;
        const float* b = sums[i].b;
        float s = 0.0f;
        for (int n = lo; n <= hi; ++n)
            s += a[n] * b[n];
        *sums[i].sum = s;
    }
}

} // namespace vexa::fit
