/*
 * Computes channel weights before a fit and judges its result afterwards. weightedResiduals fills
 * WRD from data, fit and weights, and durbinWatson and autocorrelation then read that array, so it
 * must run before them. peakChannel serves both the constant-noise weighting and the background
 * search. deltaImpulse stands apart: it rebuilds a curve from fitted amplitudes and lifetimes and
 * relies on faultRaised() to stop after a bad division. Channel ranges include both ends.
 */
#include "fitlib/Statistics.h"

#include "fitlib/FpScope.h"
#include "fitlib/MathRule.h"

#include <cmath>

namespace vexa::fit {

// The strict comparison keeps the first of several equal maxima.
int peakChannel(const float* data, int first, int last)
{
    int peak = first;
    for (int n = first + 1; n <= last; ++n)
        if (data[n] > data[peak])
            peak = n;
    return peak;
}

void weighting(const float* Y, int mode, int first, int last, float* w)
{
    // A negative mode inverts in place the values the caller put in w: 4 becomes 0.25, and
    // anything up to 1e-20 becomes 1.
    if (mode < 0) {
        for (int n = first; n <= last; ++n)
            w[n] = w[n] <= 1.0e-20f ? 1.0f : 1.0f / w[n];
        return;
    }
    for (int n = first; n <= last; ++n)
        w[n] = 1.0f;
    if (mode == 0) {
        // A channel with Y = 0 keeps the weight 1 set above, which avoids a division by zero.
        for (int n = first; n <= last; ++n)
            if (Y[n] != 0.0f)
                w[n] = std::fabs(1.0f / Y[n]);
        return;
    }
    // Constant noise, estimated from the second differences after the
    // peak; a peak at the last channel leaves nothing to estimate from.
    const int peak = peakChannel(Y, first, last);
    if (peak == last)
        return;
    float s = 0.0f;
    for (int n = peak + 1; n <= last - 1; ++n) {
        // Distance of a channel from the mean of its neighbours: 1, 5, 3 gives 2 - 5 = -3 and adds
        // 9.
        const float d = (Y[n - 1] + Y[n + 1]) / 2.0f - Y[n];
        s += d * d;
    }
    s /= float(last - peak);
    if (s != 0.0f)
        for (int n = first; n <= last; ++n)
            w[n] = 1.0f / s;
}

void weightedResiduals(int lo, int hi, float* per, const float* Y, const float* F, float* WRD,
                       const float* W)
{
    int within[3] = {0, 0, 0};
    for (int n = lo; n <= hi; ++n) {
        WRD[n] = float(mathSqrt(std::fabs(W[n]))) * (Y[n] - F[n]);
        const float size = std::fabs(WRD[n]);
        // The bands are cumulative: a residual of 1.5 counts within 2 and 3 but not within 1.
        for (int k = 0; k < 3; ++k)
            if (size < float(k + 1))
                ++within[k];
    }
    const float count = float(hi - lo + 1);
    for (int k = 0; k < 3; ++k)
        per[k] = float(within[k]) * 100.0f / count;
    per[3] = 100.0f - per[2];
}

float durbinWatson(int lo, int hi, const float* WRD)
{
    float differences = 0.0f;
    for (int i = lo + 1; i <= hi - 1; ++i) {
        const float d = WRD[i] - WRD[i - 1];
        differences += d * d;
    }
    float squares = 0.0f;
    for (int i = lo; i <= hi - 1; ++i)
        squares += WRD[i] * WRD[i];
    // A perfect fit has nothing to correlate.
    return squares == 0.0f ? 0.0f : differences / squares;
}

void autocorrelation(int lo, int hi, const float* WRD, float* CRD)
{
    const int count = hi - lo + 1;
    float m0 = 0.0f;
    for (int j = lo; j <= hi; ++j)
        m0 += WRD[j] * WRD[j];
    m0 /= float(count);
    // Each lag is averaged over its own count - d pairs and divided by the mean square, so CRD[0]
    // is 1 unless the residuals are all 0.
    for (int d = 0; d <= count / 2; ++d) {
        if (m0 == 0.0f) {
            CRD[d] = 0.0f;
            continue;
        }
        float sum = 0.0f;
        for (int j = lo; j <= hi - d; ++j)
            sum += WRD[j] * WRD[j + d];
        CRD[d] = sum / float(count - d) / m0;
    }
}

float responseBackground(const float* data, int lo, int hi)
{
    const int peak = peakChannel(data, lo, hi);
    const float threshold = data[lo] + 9.0f;
    // Walk down from the peak through the rise; the walk ends at lo at the
    // latest, so nothing before lo is read.
    int i = peak;
    // With lo = 0 and data 2, 2, 2, 3, 50, 900 the threshold is 11 and the walk stops at channel
    // 2; channels 0 and 1 then average to 2.
    while (i > lo && (data[i] >= threshold || data[i - 1] < data[i]))
        --i;
    // Fewer than two channels before the stop are too few for an average.
    if (i <= lo + 1)
        return 0.0f;
    float sum = 0.0f;
    for (int n = lo; n <= i - 1; ++n)
        sum += data[n];
    return sum / float(i - lo);
}

float deltaImpulse(int noexp, const EQUATION& eqn, const EQN_STATS& stats, int first, int last,
                   const float* Y, float* D, float* Dw)
{
    // Every ratio first, so that a zero amplitude or lifetime ends the call
    // before D and Dw are touched.
    float decay[4], rb[4], rt[4];
    for (int k = 0; k < noexp; ++k) {
        decay[k] = float(mathExp(-1.0f / eqn.tau[k]));
        rb[k] = stats.uB[k] / eqn.B[k];
        rt[k] = stats.utau[k] / (eqn.tau[k] * eqn.tau[k]);
    }
    if (faultRaised())
        return 0.0f;
    for (int k = 0; k < noexp; ++k) {
        double power = 1.0; // decay^(j - 1), kept in double so it does not drift
        for (int j = 1; j <= last; ++j) {
            const float term = eqn.B[k] * float(power);
            const float jf = float(j);
            // Adds to what the caller left in D and Dw, so their starting contents enter the area
            // and the scaling too.
            D[j] += term;
            // Variance of the term: the relative errors from lifetime and amplitude are squared,
            // added and multiplied by the term squared.
            Dw[j] += term * term * (jf * jf * rt[k] * rt[k] + rb[k] * rb[k]);
            power *= decay[k];
        }
    }
    float yArea = 0.0f;
    for (int n = first; n <= last; ++n)
        yArea += Y[n];
    float dArea = 0.0f;
    for (int j = 1; j <= last; ++j)
        dArea += D[j];
    const float scale = yArea / dArea;
    // A fault here leaves D and Dw holding the unscaled sums.
    if (faultRaised())
        return 0.0f;
    for (int j = 1; j <= last; ++j) {
        // Matches the area of D to that of Y. Dw is a variance and takes the scale squared: a
        // scale of 3 multiplies it by 9.
        D[j] = scale * D[j];
        Dw[j] = scale * scale * Dw[j];
    }
    return scale;
}

} // namespace vexa::fit
