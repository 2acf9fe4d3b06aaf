/*
 * Fitvane: fitting of fluorescence decays measured with the TCSPC card.
 *
 * A plain numeric library with C linkage: a Marquardt least-squares fit of
 * one to four exponentials plus a background, either to the tail of a decay
 * or by reconvolution with a measured instrument response, and the
 * statistics around it (weights, weighted residuals, Durbin-Watson,
 * autocorrelation of residuals, response background, rebuilt impulse
 * response).
 *
 * Curves. Every curve argument is a caller-owned array of
 * FIT_CURVE_CHANNELS (10000) floats indexed by channel number. A measured
 * curve lies at its own channel positions; channels outside the ranges a
 * routine names are neither read nor written unless the routine says so.
 * Ranges are a first and a last channel, both inclusive.
 *
 * Units. Time is counted in channels throughout: lifetimes, the shift and
 * the limits of the shift are in channels; amplitudes and the background
 * are in counts (see EQUATION for what an amplitude multiplies).
 *
 * Arithmetic faults. Each call starts from clear floating-point status
 * flags and hands the caller's own flags back on return. A division by
 * zero, overflow or invalid operation in the call's arithmetic is left
 * raised in the status flags (FE_DIVBYZERO, FE_OVERFLOW, FE_INVALID) when
 * the call returns, so that a caller can test them around the call;
 * marquardt_fit then also returns FIT_ARITHMETIC_FAULT. Errors inside
 * exp, sqrt and log10 are not faults: they give fixed values (exp overflow
 * 1.797693e308, exp underflow 2.225074e-308, sqrt of a negative x gives
 * sqrt(-x), log10 of 0 or of a negative number gives 1.0).
 *
 * Threads. marquardt_fit keeps no state between calls and the other
 * functions are stateless; calls may run on any thread.
 */
#ifndef FITVANE_H
#define FITVANE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define FITVANE_API __attribute__((visibility("default")))
#else
#define FITVANE_API
#endif

/* Length of every curve array. */
#define FIT_CURVE_CHANNELS 10000

/* Integer data map (IDM): eight int32 describing one curve; unused entries
 * are 0. */
enum {
    IDM_WEIGHTING = 1, /* -1 variances supplied in W, 0 Poisson, >= 1 constant noise */
    IDM_FIRST = 6,     /* first channel of the curve's data */
    IDM_LAST = 7,      /* last channel of the curve's data */
    IDM_SIZE = 8
};

/* Results of marquardt_fit. Only FIT_CONVERGED writes the records back;
 * every other result leaves EQUATION and EQN_STATS exactly as given. */
enum {
    FIT_CONVERGED = 0,        /* records hold the results, F the fitted curve over lo..hi */
    FIT_NOT_CONVERGED = 1,    /* 50 parameter updates without convergence; F holds the last model */
    FIT_SINGULAR = 2,         /* a parameter has no influence on the model (zero on the normal matrix's diagonal) */
    FIT_BAD_SETUP = 3,        /* an argument out of range (see marquardt_fit); nothing is read or written */
    FIT_ARITHMETIC_FAULT = 4, /* division by zero, overflow or invalid operation; the flag stays raised */
    FIT_NO_MEMORY = 5,        /* the work curves could not be allocated */
    FIT_STUCK = 6             /* stopped before 50 parameter updates: two lifetimes merged into one
                                 exponential (again after being split apart, or with amplitudes that
                                 cancel) and no update leads on from there; F holds the model there */
};

#pragma pack(push, 1)

/* Fit set-up, read by marquardt_fit and never written. */
typedef struct FIT_CONTROL {
    int32_t convolve;   /* 0 tail fit; non-zero reconvolution with the response P */
    float pbkgnd;       /* background of P, counts: P - pbkgnd is used, negative values as 0 */
    int32_t shift_flag; /* 0 no shift; 1 shift fitted within +-max_shift; other: held at EQUATION.shift */
    float max_shift;    /* limit of a fitted shift, channels (0..10000) */
    int32_t fit_A;      /* non-zero background fitted; 0 held at EQUATION.A */
    int32_t fit_T[4];   /* per exponential: non-zero lifetime fitted; 0 held at EQUATION.tau[k] */
    int32_t noexp;      /* number of exponentials, 1..4 */
    int32_t lo;         /* first channel of the fit range */
    int32_t hi;         /* last channel of the fit range */
} FIT_CONTROL;

/* Parameters: in, the start and held values; out, the results.
 * For a reconvolution an amplitude multiplies the convolution of the
 * background-corrected response with a unit exponential; for a tail fit the
 * returned amplitude is the component's value at the channel before lo (at
 * lo when lo is the decay's first channel). Entries beyond noexp come back
 * as given (amplitudes scaled like the others in a tail fit). */
typedef struct EQUATION {
    float A;      /* background, counts (in: the held value) */
    float B[4];   /* amplitudes (in: ignored, the fit makes its own start values) */
    float shift;  /* shift of the response, channels (unchanged when shift_flag is 0) */
    float tau[4]; /* lifetimes, channels (in: start or held values, > 0) */
} EQUATION;

/* Statistics of a converged fit. Standard deviations come from the curvature
 * of the weighted sum of squares and are not scaled by the chi-square. */
typedef struct EQN_STATS {
    float chisq;   /* sum over lo..hi of W (Y - F)^2, divided by N_free */
    float uA;      /* standard deviation of A; as given when A is held */
    float uB[4];   /* standard deviations of B (scaled like B in a tail fit) */
    float utau[4]; /* standard deviations of tau, channels; -1.0 for a held lifetime */
    float ushift;  /* standard deviation of the shift; as given unless it is fitted */
    float relB[4]; /* 100 B tau / sum of B tau, percent; all 0 when any B is negative */
    int32_t N_free; /* (hi - lo + 1) - (2 noexp + 1) - (1 when shift_flag is non-zero) */
} EQN_STATS;

#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(FIT_CONTROL) == 48, "FIT_CONTROL is 48 bytes");
static_assert(sizeof(EQUATION) == 40, "EQUATION is 40 bytes");
static_assert(sizeof(EQN_STATS) == 64, "EQN_STATS is 64 bytes");
#else
_Static_assert(sizeof(FIT_CONTROL) == 48, "FIT_CONTROL is 48 bytes");
_Static_assert(sizeof(EQUATION) == 40, "EQUATION is 40 bytes");
_Static_assert(sizeof(EQN_STATS) == 64, "EQN_STATS is 64 bytes");
#endif

/* Background of a response curve from the channels before its rise: the
 * mean of data[lo] up to the channel before the rise, or 0.0 when the curve
 * rises at lo or lo + 1. Needs 0 <= lo <= hi <= 9999, else returns 0.0. */
FITVANE_API float get_bkgnd(const float* data, int32_t lo, int32_t hi);

/* Autocorrelation of the weighted residuals WRD[lo..hi]: CRD[d] for the lags
 * d = 0..N/2 (N = hi - lo + 1), indexed by lag from 0, CRD[0] = 1. All 0 when
 * every residual is 0. Nothing is written unless 0 <= lo <= hi <= 9999. */
FITVANE_API void calc_cresids(int32_t lo, int32_t hi, const float* WRD, float* CRD);

/* Durbin-Watson statistic of WRD[lo..hi] into *DW (channel hi enters
 * neither sum); 0 when the residuals lo..hi-1 are all 0. Nothing is written
 * unless 0 <= lo <= hi <= 9999. */
FITVANE_API void calc_DW(int32_t lo, int32_t hi, float* DW, const float* WRD);

/* Weighted residuals WRD[n] = sqrt(|W[n]|) (YD[n] - FD[n]) for n = lo..hi, and
 * per[0..3]: the percentage of them with |WRD| below 1, 2 and 3, and at 3 or
 * beyond. Nothing is written unless 0 <= lo <= hi <= 9999. */
FITVANE_API void calc_wresids(int32_t lo, int32_t hi, float* per, const float* YD,
                              const float* FD, float* WRD, const float* W);

/* The fitted decay as an impulse response (no response convolved), added
 * into D[1..last] with its variance into Dw[1..last] (last = ext_Y_idm[7];
 * the caller clears both first), then both scaled so that D has the area of
 * ext_Y over its data map; returns the scale. Uses eqn->B, eqn->tau,
 * stats->uB, stats->utau of the first ext_noexp (1..4) exponentials. A zero
 * amplitude, lifetime or D area is an arithmetic fault: the call returns
 * 0.0 with the flag raised. Returns 0.0 without writing for an
 * ext_noexp or data map out of range. */
FITVANE_API float calc_delta_impulse(int32_t ext_noexp, const EQUATION* eqn, const EQN_STATS* stats,
                                     const int32_t* ext_Y_idm, const float* ext_Y, float* ext_D,
                                     float* ext_Dw);

/* Marquardt fit of ext_Y over ctrl->lo..hi with the weights ext_W (from
 * calc_weighting) by A + sum of B_k C_k(n); C_k is the trapezoidal recursive
 * convolution of the (shifted, background-corrected) response ext_P with
 * exp(-n / tau_k), or for a tail fit an exponential started from the data.
 * ext_F receives the model (cleared outside lo..hi). ext_PIdm describes the
 * response (a tail fit passes an all-zero P and map), ext_YIdm the decay.
 * hwnd is not used and may be null.
 * FIT_BAD_SETUP when: a pointer is null; noexp outside 1..4; lo, hi outside
 * 0..9999 or lo >= hi; hi - lo + 1 not above the parameter count; a data map
 * outside 0..9999 or first > last; a lifetime not above 0 or not finite;
 * for shift_flag non-zero a shift beyond +-10000 channels, and for
 * shift_flag 1 a max_shift outside 0..10000. */
FITVANE_API int32_t marquardt_fit(void* hwnd, const float* ext_P, const float* ext_Y,
                                  const float* ext_W, float* ext_F, const int32_t* ext_PIdm,
                                  const int32_t* ext_YIdm, const FIT_CONTROL* ctrl, EQUATION* eqn,
                                  EQN_STATS* stats);

/* Weights of Y over idm[6]..idm[7] into w, by the mode idm[1]: below 0, w
 * holds variances and becomes 1 / w (1.0 where w <= 1e-20); 0, Poisson:
 * |1 / Y| (1.0 where Y is 0); 1 or more, constant noise: one weight, the
 * inverse of the mean squared second difference after the peak (1.0 when
 * that is 0 or the peak is the last channel). Nothing is written unless
 * 0 <= idm[6] <= idm[7] <= 9999. */
FITVANE_API void calc_weighting(const float* Y, const int32_t* idm, float* w);

#ifdef __cplusplus
}
#endif

#endif /* FITVANE_H */
