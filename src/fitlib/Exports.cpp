// The library's exported functions: argument checks, the floating-point
// status around each call, and the call into the numeric code.

#include "fitlib/Fitvane.h"

#include "fitlib/FpScope.h"
#include "fitlib/MarquardtFit.h"
#include "fitlib/Statistics.h"

#include <cmath>

using namespace vexa::fit;

namespace {

// Both ends are inclusive, so a single channel is a valid range here; validSetUp() asks for more.
bool validRange(int32_t lo, int32_t hi)
{
    return lo >= 0 && lo <= hi && hi < kChannels;
}

bool validMap(const int32_t* idm)
{
    return idm && validRange(idm[IDM_FIRST], idm[IDM_LAST]);
}

constexpr float kShiftBound = float(kChannels);

// The order of the tests matters: pointers are checked before they are read, and noexp before it
// bounds the loop over tau.
bool validSetUp(const float* P, const float* Y, const float* W, const float* F,
                const int32_t* pIdm, const int32_t* yIdm, const FIT_CONTROL* ctrl,
                const EQUATION* eqn, const EQN_STATS* stats)
{
    if (!P || !Y || !W || !F || !ctrl || !eqn || !stats || !validMap(pIdm) || !validMap(yIdm))
        return false;
    if (ctrl->noexp < 1 || ctrl->noexp > kMaxExp)
        return false;
    if (!validRange(ctrl->lo, ctrl->hi) || ctrl->lo == ctrl->hi)
        return false;
    // Two parameters per exponential, one constant and, if used, the shift. Two exponentials with
    // a shift make 6, so the fit needs at least 7 channels.
    const int parameters = 2 * ctrl->noexp + (ctrl->shift_flag != 0 ? 2 : 1);
    if (ctrl->hi - ctrl->lo + 1 <= parameters)
        return false;
    // The finite test is needed as well, because a NaN would pass the comparison with 0.
    for (int k = 0; k < ctrl->noexp; ++k)
        if (!std::isfinite(eqn->tau[k]) || eqn->tau[k] <= 0.0f)
            return false;
    // Written as a negated comparison so that a NaN shift, for which every comparison is false, is
    // refused too.
    if (ctrl->shift_flag != 0 && !(std::fabs(eqn->shift) <= kShiftBound))
        return false;
    // The shift limit is checked only for flag 1; other flag values leave max_shift unexamined.
    if (ctrl->shift_flag == 1 && !(ctrl->max_shift >= 0.0f && ctrl->max_shift <= kShiftBound))
        return false;
    return true;
}

} // namespace

extern "C" {

float get_bkgnd(const float* data, int32_t lo, int32_t hi)
{
    // A refused call returns 0, which a caller cannot tell from a background that is really 0.
    if (!data || !validRange(lo, hi))
        return 0.0f;
    FpScope scope;
    return responseBackground(data, lo, hi);
}

void calc_cresids(int32_t lo, int32_t hi, const float* WRD, float* CRD)
{
    // Refused arguments leave the output untouched, here and in the other functions without a
    // return value, so callers must not take old contents for a result.
    if (!WRD || !CRD || !validRange(lo, hi))
        return;
    FpScope scope;
    autocorrelation(lo, hi, WRD, CRD);
}

void calc_DW(int32_t lo, int32_t hi, float* DW, const float* WRD)
{
    if (!DW || !WRD || !validRange(lo, hi))
        return;
    FpScope scope;
    *DW = durbinWatson(lo, hi, WRD);
}

void calc_wresids(int32_t lo, int32_t hi, float* per, const float* YD, const float* FD, float* WRD,
                  const float* W)
{
    if (!per || !YD || !FD || !WRD || !W || !validRange(lo, hi))
        return;
    FpScope scope;
    weightedResiduals(lo, hi, per, YD, FD, WRD, W);
}

float calc_delta_impulse(int32_t ext_noexp, const EQUATION* eqn, const EQN_STATS* stats,
                         const int32_t* ext_Y_idm, const float* ext_Y, float* ext_D, float* ext_Dw)
{
    if (!eqn || !stats || !ext_Y || !ext_D || !ext_Dw || !validMap(ext_Y_idm) || ext_noexp < 1
        || ext_noexp > kMaxExp)
        return 0.0f;
    // Created after the checks and destroyed after the return value is computed, so the scope
    // covers the whole calculation.
    FpScope scope;
    return deltaImpulse(ext_noexp, *eqn, *stats, ext_Y_idm[IDM_FIRST], ext_Y_idm[IDM_LAST], ext_Y,
                        ext_D, ext_Dw);
}

int32_t marquardt_fit(void* /*hwnd*/, const float* ext_P, const float* ext_Y, const float* ext_W,
                      float* ext_F, const int32_t* ext_PIdm, const int32_t* ext_YIdm,
                      const FIT_CONTROL* ctrl, EQUATION* eqn, EQN_STATS* stats)
{
    // Refusal comes before the fit is built, so the curve, the equation and the statistics keep
    // what the caller put there.
    if (!validSetUp(ext_P, ext_Y, ext_W, ext_F, ext_PIdm, ext_YIdm, ctrl, eqn, stats))
        return FIT_BAD_SETUP;
    FpScope scope;
    MarquardtFit fit({ext_P, ext_Y, ext_W, ext_F, ext_PIdm, ext_YIdm, *ctrl});
    return fit.run(*eqn, *stats);
}

void calc_weighting(const float* Y, const int32_t* idm, float* w)
{
    if (!Y || !w || !validMap(idm))
        return;
    FpScope scope;
    // The one map supplies both the kind of weighting and the channel range it applies to.
    weighting(Y, idm[IDM_WEIGHTING], idm[IDM_FIRST], idm[IDM_LAST], w);
}

} // extern "C"
