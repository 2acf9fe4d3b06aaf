/*
 * Declares the records and C functions through which the tests call the fitting library. A caller
 * fills FIT_CONTROL, puts start or held values in EQUATION and gets W from calc_weighting;
 * marquardt_fit then writes a converged result over EQUATION and into EQN_STATS. The assertions
 * stop the build when a record leaves its byte layout.
 */
#pragma once
// The fitting library's interface as a caller sees it, written out here from
// the record layouts rather than taken from the library's own header, so
// that the tests catch a change of layout, name or argument order.

#include <cstddef>
#include <cstdint>

namespace fvabi {

#pragma pack(push, 1)
struct FIT_CONTROL {
    int32_t convolve;
    float pbkgnd;
    // 0 for no shift, 1 to fit it, 2 to hold it at EQUATION::shift.
    int32_t shift_flag;
    float max_shift;
    int32_t fit_A;
    int32_t fit_T[4];
    int32_t noexp;
    // Both ends are inclusive, with 0 <= lo < hi < kChannels and more channels than parameters;
    // otherwise the fit returns 3.
    int32_t lo;
    int32_t hi;
};
struct EQUATION {
    float A;
    float B[4];
    float shift;
    float tau[4];
};
struct EQN_STATS {
    float chisq;
    float uA;
    float uB[4];
    // -1 marks a lifetime that was held.
    float utau[4];
    float ushift;
    float relB[4];
    // Channels less parameters, held ones included: 5..599 with two exponentials and no shift
    // gives 595 - 5 = 590.
    int32_t N_free;
};
#pragma pack(pop)

static_assert(sizeof(FIT_CONTROL) == 48);
static_assert(offsetof(FIT_CONTROL, pbkgnd) == 4 && offsetof(FIT_CONTROL, shift_flag) == 8
              && offsetof(FIT_CONTROL, max_shift) == 12 && offsetof(FIT_CONTROL, fit_A) == 16
              && offsetof(FIT_CONTROL, fit_T) == 20 && offsetof(FIT_CONTROL, noexp) == 36
              && offsetof(FIT_CONTROL, lo) == 40 && offsetof(FIT_CONTROL, hi) == 44);
static_assert(sizeof(EQUATION) == 40);
static_assert(offsetof(EQUATION, B) == 4 && offsetof(EQUATION, shift) == 20
              && offsetof(EQUATION, tau) == 24);
static_assert(sizeof(EQN_STATS) == 64);
static_assert(offsetof(EQN_STATS, uA) == 4 && offsetof(EQN_STATS, uB) == 8
              && offsetof(EQN_STATS, utau) == 24 && offsetof(EQN_STATS, ushift) == 40
              && offsetof(EQN_STATS, relB) == 44 && offsetof(EQN_STATS, N_free) == 60);

constexpr int kChannels = 10000;

} // namespace fvabi

extern "C" {
float get_bkgnd(float* data, int32_t lo, int32_t hi);
void calc_cresids(int32_t lo, int32_t hi, float* WRD, float* CRD);
void calc_DW(int32_t lo, int32_t hi, float* DW, float* WRD);
void calc_wresids(int32_t lo, int32_t hi, float* per, float* YD, float* FD, float* WRD, float* W);
float calc_delta_impulse(int32_t ext_noexp, fvabi::EQUATION* eqn, fvabi::EQN_STATS* stats,
                         int32_t* ext_Y_idm, float* ext_Y, float* ext_D, float* ext_Dw);
// Returns 0 when converged; on any other result eqn and stats stay as the caller gave them.
int32_t marquardt_fit(void* hwnd, float* ext_P, float* ext_Y, float* ext_W, float* ext_F,
                      int32_t* ext_PIdm, int32_t* ext_YIdm, fvabi::FIT_CONTROL* ctrl,
                      fvabi::EQUATION* eqn, fvabi::EQN_STATS* stats);
void calc_weighting(float* Y, int32_t* idm, float* w);
}
