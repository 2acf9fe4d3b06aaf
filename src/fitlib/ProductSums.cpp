#include "fitlib/ProductSums.h"

#include <cstring>

namespace vexa::fit {

namespace {

// Partial sums per product: channel n goes to lane (n - lo) mod 8, and the
// lanes are added in a fixed order at the end, so that the result depends
// only on the data, never on the machine. Independent lanes let the
// additions run side by side, four to a vector register (each lane an
// ordinary IEEE float addition: no contraction, no reordering).
using Lanes = float __attribute__((vector_size(16)));
constexpr int kLaneCount = 8;

Lanes load(const float* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct Sum {
    Lanes low = {};
    Lanes high = {};

    void add(const float* a, const float* b)
    {
        low += load(a) * load(b);
        high += load(a + 4) * load(b + 4);
    }

    float total(const float* a, const float* b, int from, int to) const
    {
        float lane[kLaneCount];
        std::memcpy(lane, &low, sizeof low);
        std::memcpy(lane + 4, &high, sizeof high);
        for (int n = from; n < to; ++n)
            lane[n - from] += a[n] * b[n];
        return ((lane[0] + lane[1]) + (lane[2] + lane[3]))
               + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
    }
};

} // namespace

void sumProducts(const ProductSum* sums, int count, int lo, int hi)
{
    const int length = hi - lo + 1;
    const int blocked = length - length % kLaneCount;
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const float* a0 = sums[i].a + lo;
        const float* b0 = sums[i].b + lo;
        const float* a1 = sums[i + 1].a + lo;
        const float* b1 = sums[i + 1].b + lo;
        Sum s0, s1;
        for (int n = 0; n < blocked; n += kLaneCount) {
            s0.add(a0 + n, b0 + n);
            s1.add(a1 + n, b1 + n);
        }
        *sums[i].sum = s0.total(a0, b0, blocked, length);
        *sums[i + 1].sum = s1.total(a1, b1, blocked, length);
    }
    for (; i < count; ++i) {
        const float* a = sums[i].a + lo;
        const float* b = sums[i].b + lo;
        Sum s;
        for (int n = 0; n < blocked; n += kLaneCount)
            s.add(a + n, b + n);
        *sums[i].sum = s.total(a, b, blocked, length);
    }
}

} // namespace vexa::fit
