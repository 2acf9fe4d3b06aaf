#!/usr/bin/env python3
"""Independent reference for the level-2 micellar fit.

Fits the decays the engine fitted (written as JSON by the engine's case
program) again with scipy.optimize.least_squares: the model binned as the
card bins light (each channel the integral of the decay over it, each
response channel's light linear over its channel, of the channel's sum and
the slope of its neighbours), integrated numerically and convolved
directly in double precision, then moved by the shift along the cubic
through the four nearest channels; the same weights
(counts: refitted weighted by the fitted curve, at least one count, until
the parameters settle), bounds and starts. Checks that the engine's
reduced chi-square is at most 0.002 above scipy's and every fitted
parameter within 2 of the engine's deviations of scipy's.

Processed decays (counts scaled by 0.37 or normalised to a peak of 1 by
the program's processings, weighted as the level-2 dialog weighs them)
are weighted as the counts they were made from: the variance of a channel
is what one count is worth in the values (g: the factor, or 1 / the peak
count) times the fitted curve, floored at one count, g max(f, g), refitted
until the parameters no longer move; values with variances equal to them
are counts (g = 1). For those the checks are closer: the engine's
variances weighting chosen, every fitted parameter within 0.1 of the
engine's deviation of scipy's, the deviations within 2 % of scipy's (from
the Jacobian of the weighted residuals), the reduced chi-square within
0.2 % of scipy's; and scipy's fit weighted by the values' own variances
must put a parameter five tolerances off, so that the cases tell the two
weightings apart.

  micellar_reference.py CASE_PROGRAM       run the program, check its fits
  micellar_reference.py --bench FILE [N]   time scipy's fit of the decay in
                                           FILE, by the direct convolution
                                           and by FFT convolution with an
                                           analytic Jacobian; prints
                                           "scipy-ms", "scipy-fft-ms"
"""
import json
import math
import subprocess
import sys
import time

import numpy as np
from scipy.optimize import least_squares
from scipy.signal import fftconvolve

A, B, C, K1, K2, SHIFT = range(6)
NAMES = ["A", "B", "C", "Tau1", "Tau2", "Shift"]

# Processed decays: a parameter agrees within this share of the engine's
# deviation, deviations within this ratio, reduced chi-squares within this
# share of scipy's.
WITHIN_DEVIATIONS = 0.1
DEVIATION_RATIO = 0.02
CHI_SHARE = 0.002
# A fit weighted by the values' own variances must put a parameter this
# many of scipy's deviations off.
DISCRIMINATING = 5 * WITHIN_DEVIATIONS


def count_worth(case):
    """What one count is worth in the values the engine fitted when they
    are weighted as counts (by the fitted curve); None when their weights
    are their own."""
    if case["weighting"] == 0:
        return 1.0
    if case["weighting"] != 2:
        return None
    values = np.asarray(case["counts"], dtype=np.float64)
    processing = case.get("processing", "")
    if not processing:
        return 1.0 if np.array_equal(values, np.asarray(case["variances"], dtype=np.float64)) else None
    source = np.asarray(case["source"], dtype=np.float64)
    g = {"scale 0.37": 0.37, "normalise to 1": 1 / source.max()}[processing]
    if not np.allclose(values, g * source, rtol=1e-6, atol=0):
        raise SystemExit(f"{case['name']}: the values are not the counts times {g}")
    return g


def weights(case):
    d = np.asarray(case["counts"], dtype=np.float64)
    mode = case["weighting"]
    if mode == 2:
        v = np.asarray(case["variances"], dtype=np.float64)
        return np.where(v <= 1e-20, 1.0, 1.0 / np.where(v <= 1e-20, 1.0, v))
    if mode == 1:
        pk = int(np.argmax(d))
        last = len(d) - 1
        if pk >= last:
            return np.ones_like(d)
        i = np.arange(pk + 1, last)
        e = np.sum(((d[i - 1] + d[i + 1]) / 2 - d[i]) ** 2) / (last - pk)
        return np.full_like(d, 1.0 / e) if e != 0 else np.ones_like(d)
    return np.where(d != 0, np.abs(1.0 / np.where(d != 0, d, 1.0)), 1.0)


def shifted(curve, s, n):
    """Channels 0..n-1 of the curve at j - s along the cubic through its
    four nearest channels (0 before channel 0, its last value past its end)."""
    x = np.arange(n) - s
    k = np.floor(x).astype(int)
    f = x - k
    ext = lambda idx: np.where(idx < 0, 0.0, curve[np.clip(idx, 0, len(curve) - 1)])
    return (-f * (f - 1) * (f - 2) / 6 * ext(k - 1) + (f + 1) * (f - 1) * (f - 2) / 2 * ext(k)
            - (f + 1) * f * (f - 2) / 2 * ext(k + 1) + (f + 1) * f * (f - 1) / 6 * ext(k + 2))


def point_shifted(resp, s):
    """The response at j - s, joined linearly between channels (the FFT
    bench's model)."""
    n = len(resp)
    x = np.arange(n) - s
    k = np.floor(x).astype(int)
    f = x - k
    ext = lambda idx: np.where(idx < 0, 0.0, resp[np.clip(idx, 0, n - 1)])
    return (1 - f) * ext(k) + f * ext(k + 1)


# Simpson's rule on 2 * STEPS intervals over -1..1; u = 0 is a panel's end,
# where h jumps from 0 to 1 for the channel of the light itself (the law
# takes the mean there).
STEPS = 16
U = np.linspace(-1.0, 1.0, 2 * STEPS + 1)
SIMPSON = np.where(np.arange(2 * STEPS + 1) % 2 == 1, 4.0, 2.0)
SIMPSON[0] = SIMPSON[-1] = 1.0
SIMPSON /= 3 * STEPS
# Channels past the range that a shift back reads.
PAST = 12


def law(p, tau, jump=False):
    """h at tau (0 before 0); with jump, the mean of its two sides at 0."""
    t = np.maximum(tau, 0)
    h = np.exp(-p[K1] * t - p[C] * (1 - np.exp(-p[K2] * t)))
    return np.where(tau < 0, 0.0, np.where((tau == 0) & jump, 0.5, 1.0)) * h


def binned_kernel(p, t, response):
    """What light entering m channels before adds to a channel: with a
    response its light spread over its channel (1 - |u| over -1..1) and the
    part of its slope (-u (1 - |u|) / 2), without one the integral of the
    law over t..t+1 (u over 0..1)."""
    if response:
        h = law(p, t[:, None] + U[None, :], jump=True)
        return (h * (1 - np.abs(U))[None, :]) @ SIMPSON, (h * (-U * (1 - np.abs(U)) / 2)[None, :]) @ SIMPSON
    half = U[STEPS:]
    w = np.where(np.arange(STEPS + 1) % 2 == 1, 4.0, 2.0)
    w[0] = w[-1] = 1.0
    return law(p, t[:, None] + half[None, :]) @ (w / (3 * STEPS))


class Micellar:
    def __init__(self, case, fast=False):
        self.convolve = fftconvolve if fast else np.convolve
        self.lo, self.hi = case["lo"], case["hi"]
        self.d = np.asarray(case["counts"], dtype=np.float64)[self.lo:self.hi + 1]
        self.sw = np.sqrt(weights(case)[self.lo:self.hi + 1])
        self.resp = np.asarray(case["response"], dtype=np.float64)
        self.t = np.arange(self.hi - self.lo + 1, dtype=np.float64)
        if len(self.resp):
            padded = np.concatenate([[0.0], self.resp, np.zeros(PAST + 1)])
            self.slope = ((padded[2:] - padded[:-2]) / 2)[:len(self.resp) + PAST]
            self.light = np.concatenate([self.resp, np.zeros(PAST)])

    def model(self, p):
        if len(self.resp) == 0:
            return p[A] + p[B] * binned_kernel(p, self.t, False)
        n = len(self.t) + PAST
        # The kernel depends on C and the rates alone: steps in A, B or the
        # shift (a third of the Jacobian's columns) reuse it.
        key = (p[C], p[K1], p[K2])
        if getattr(self, "_kernel_key", None) != key:
            self._kernel_key = key
            self._kernel = binned_kernel(p, np.arange(n, dtype=np.float64), True)
        level, tilt = self._kernel
        part = slice(self.lo, self.lo + n)
        unshifted = self.convolve(self.light[part], level)[:n] + self.convolve(self.slope[part], tilt)[:n]
        return p[A] + p[B] * shifted(unshifted, p[SHIFT], len(self.t))

    def fast_residuals(self, free, p, mask):
        q = p.copy()
        q[mask] = free
        n = len(self.t)
        e2 = np.exp(-q[K2] * self.t)
        h = np.exp(-q[K1] * self.t - q[C] * (1 - e2))
        r = point_shifted(self.resp, q[SHIFT])[self.lo:self.hi + 1]
        self._terms = (q, e2, h, r)
        return self.sw * (self.d - q[A] - q[B] * fftconvolve(r, h)[:n])

    def fast_jacobian(self, free, p, mask):
        q, e2, h, r = self._terms
        n, t = len(self.t), self.t
        conv = lambda kernel, resp=r: fftconvolve(resp, kernel)[:n]
        x = np.arange(len(self.resp)) - q[SHIFT]
        k = np.floor(x).astype(int)
        ext = lambda idx: np.where(idx < 0, 0.0, self.resp[np.clip(idx, 0, len(self.resp) - 1)])
        slope = (ext(k) - ext(k + 1))[self.lo:self.hi + 1]
        d = [np.ones(n), conv(h), -q[B] * conv(h * (1 - e2)), -q[B] * conv(h * t), -q[B] * q[C] * conv(h * t * e2),
             q[B] * conv(h, slope)]
        return -(self.sw[:, None] * np.stack([d[j] for j in range(6) if mask[j]], axis=1))

    def residuals(self, free, p, mask):
        q = p.copy()
        q[mask] = free
        return self.sw * (self.d - self.model(q))


def fit(case, fast=False):
    """scipy's fit of the case: q its parameters (lifetimes in the x unit),
    chi its reduced chi-square, r the last least_squares result, sd the
    deviations of q (0 for held ones), own the parameters of the first fit,
    weighted by the data's own weights (before any refit)."""
    m = Micellar(case, fast)
    w = case["width"]
    p = np.asarray(case["starts"], dtype=np.float64)
    held = np.asarray(case["held"], dtype=bool)
    held[B] = False
    p[K1], p[K2] = w / p[K1], w / p[K2]
    if not held[SHIFT]:
        p[SHIFT] = 0.0
    # B from the sums of the data and the unit model; a free shift from the
    # unit model moved in steps of 0.2 channels over -2/5..1 maximum shift.
    p[A], p[B] = 0.0, 1.0
    unit = m.model(p)
    p[B] = m.d.sum() / unit.sum()
    mx = case["maxShift"]
    if len(m.resp) and not held[SHIFT]:
        best = None
        for b in range(-2 * mx, 5 * mx + 1):
            p[SHIFT] = b / 5
            chi = np.sum((m.sw * (m.d - m.model(p))) ** 2)
            if best is None or chi < best[0]:
                best = (chi, b / 5)
        p[SHIFT] = best[1]
    p[A] = case["starts"][A]
    whole = math.trunc(p[SHIFT] + 0.5) if len(m.resp) else 0
    lower = np.array([-1e6, min(-100 * p[B], 100 * p[B]), 0.01, p[K1] / 10, p[K2] / 10, whole - mx])
    upper = np.array([1e6, max(-100 * p[B], 100 * p[B]), 10, 50, 50, whole + mx])
    mask = ~held
    x0 = np.clip(p[mask], lower[mask], upper[mask])
    if fast:
        r = least_squares(m.fast_residuals, x0, jac=m.fast_jacobian, bounds=(lower[mask], upper[mask]),
                          args=(p, mask), method="trf", x_scale="jac", ftol=1e-10, xtol=1e-10, gtol=1e-10)
    else:
        r = least_squares(m.residuals, x0, bounds=(lower[mask], upper[mask]), args=(p, mask), method="trf",
                          x_scale="jac", ftol=1e-12, xtol=1e-12, gtol=1e-12, max_nfev=2000)
        # Counts, and values made from counts: refitted weighted by the
        # fitted curve's variances (at least one count, at what a count is
        # worth) until the weights no longer move the fit.
        own = p.copy()
        own[mask] = r.x
        own[K1], own[K2] = w / own[K1], w / own[K2]
        g = count_worth(case)
        for _ in range(40 if g is not None else 0):
            q = p.copy()
            q[mask] = r.x
            m.sw = np.sqrt(1.0 / (g * np.maximum(m.model(q), g)))
            before = r.x
            r = least_squares(m.residuals, r.x, bounds=(lower[mask], upper[mask]), args=(p, mask), method="trf",
                              x_scale="jac", ftol=1e-12, xtol=1e-12, gtol=1e-12, max_nfev=2000)
            if np.max(np.abs(r.x - before) / np.sqrt(np.diag(np.linalg.inv(r.jac.T @ r.jac)))) < 1e-5:
                break
    q = p.copy()
    q[mask] = r.x
    dof = len(m.d) - mask.sum()
    chi = float(np.sum(r.fun ** 2) / dof)
    sd = np.zeros(6)
    if not fast:
        sd[mask] = np.sqrt(np.diag(np.linalg.inv(r.jac.T @ r.jac)))
        # Rates k = w / tau: sd(tau) = tau^2 sd(k) / w.
        sd[K1], sd[K2] = sd[K1] * w / q[K1] ** 2, sd[K2] * w / q[K2] ** 2
    q[K1], q[K2] = w / q[K1], w / q[K2]
    return q, chi, r, sd, None if fast else own


def check_processed(case, q, chi, sd, own):
    """The closer checks of a processed decay; the number of failures."""
    failed = 0

    def fail(text):
        nonlocal failed
        print("  FAIL: " + text)
        failed += 1

    if case["weighting"] != 2:
        fail("the processed decay is not fitted with its variances")
    if abs(case["chiSquare"] - chi) > CHI_SHARE * chi:
        fail(f"reduced chi-square {case['chiSquare']} differs from scipy's {chi} by more than {CHI_SHARE:.1%}")
    own_apart = 0.0
    for k in range(6):
        if case["held"][k] and k != B:
            continue
        ours, ours_sd = case["values"][k], case["deviations"][k]
        dist = abs(ours - q[k]) / ours_sd if ours_sd > 0 else math.inf
        own_dist = abs(own[k] - q[k]) / sd[k]
        own_apart = max(own_apart, own_dist)
        print(f"  {NAMES[k]:5s} engine {ours:.6g} +- {ours_sd:.4g}  scipy {q[k]:.6g} +- {sd[k]:.4g}  "
              f"({dist:.3f} deviations; weighted by the values' own variances {own[k]:.6g}, "
              f"{own_dist:.2f} deviations)")
        if not dist <= WITHIN_DEVIATIONS:
            fail(f"{NAMES[k]} more than {WITHIN_DEVIATIONS} deviations from scipy's")
        if not abs(ours_sd / sd[k] - 1) <= DEVIATION_RATIO:
            fail(f"{NAMES[k]}'s deviation differs from scipy's by more than {DEVIATION_RATIO:.0%}")
    if not own_apart > DISCRIMINATING:
        fail(f"weighted by the values' own variances, no parameter lies {DISCRIMINATING} deviations off")
    return failed


def check(cases):
    failed = 0
    for case in cases:
        q, chi, r, sd, own = fit(case)
        print(f"{case['name']}: engine code {case['code']} chi2 {case['chiSquare']:.5f}, scipy chi2 {chi:.5f} "
              f"({r.nfev} evaluations)")
        if case["code"] != 0:
            print("  FAIL: the engine did not converge")
            failed += 1
            continue
        if case.get("processing"):
            failed += check_processed(case, q, chi, sd, own)
            continue
        if case["chiSquare"] > chi + 0.002:
            print(f"  FAIL: engine chi-square {case['chiSquare']} more than 0.002 above scipy's {chi}")
            failed += 1
        for k in range(6):
            if case["held"][k] and k != B:
                continue
            ours, sd = case["values"][k], case["deviations"][k]
            dist = abs(ours - q[k]) / sd if sd > 0 else math.inf
            print(f"  {NAMES[k]:5s} engine {ours:.6g} +- {sd:.3g}  scipy {q[k]:.6g}  ({dist:.3f} deviations)")
            if not dist <= 2:
                print("  FAIL: more than 2 deviations apart")
                failed += 1
    return failed


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "--bench":
        with open(sys.argv[2]) as f:
            case = json.load(f)
        runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
        for fast, label in ((False, "scipy"), (True, "scipy-fft")):
            fit(case, fast)  # warm-up
            times = []
            for _ in range(runs if not fast else 4 * runs + 1):
                start = time.perf_counter()
                q, chi, r, *_ = fit(case, fast)
                times.append((time.perf_counter() - start) * 1e3)
            print(f"{label}-ms {sorted(times)[len(times) // 2]:.3f}")
            print(f"{label}-chi2 {chi:.5f}")
        return 0
    return check_program(sys.argv, __doc__, check)


def check_program(argv, usage, check):
    """Runs the case program argv[1] and checks the cases it writes; the
    exit code of the check (the usage and 2 without a program)."""
    if len(argv) != 2:
        print(usage)
        return 2
    out = subprocess.run([argv[1]], check=True, capture_output=True, text=True).stdout
    failed = check(json.loads(out))
    print("FAILED" if failed else "all fits agree")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
