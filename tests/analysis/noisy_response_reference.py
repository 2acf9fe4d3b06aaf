#!/usr/bin/env python3
"""Independent reference for the level-2 micellar fit through a noisy
response.

The case program measures micellar decays (1e6 counts at the peak on a
background of 2) through a response of 1e4 counts at its top on a
background of 5 counts a channel, both with Poisson noise, and fits them as
the level-2 dialog does. This script fits the same decays by Poisson
maximum likelihood (scipy.optimize.least_squares on the deviance
residuals) with the same model on the response the engine kept: its light
linear over each channel (the channel's sum, the slope of its neighbours,
no steeper than keeps the light at or above 0), convolved with the decay
law by quadrature, moved by the shift along the cubic through the four
nearest channels, never below the two channels it lies between. It starts
from the truth. Checks, for every decay:

- the engine's fitted curve has no channel below 0;
- where scipy's fit passes the program's limit on the reduced chi-square
  (1 + 6 sqrt(2 / degrees of freedom), Pearson's, by the fitted curve),
  the engine converged and was not refused;
- the engine's reduced chi-square lies at most CHI_ABOVE above scipy's and
  every fitted parameter within WITHIN_DEVIATIONS of scipy's deviations of
  scipy's;
and that most of scipy's fits pass the limit, so that the cases test the
engine at all.

  noisy_response_reference.py CASE_PROGRAM
"""
import math
import os
import sys

import numpy as np
from scipy.optimize import least_squares

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from micellar_reference import A, B, C, K1, K2, SHIFT, NAMES, PAST, binned_kernel, check_program  # noqa: E402

WITHIN_DEVIATIONS = 0.1
CHI_ABOVE = 0.005
MOST_PASS = 0.5


def floored_shift(curve, s, n):
    """Channels 0..n-1 of the curve at j - s along the cubic through its four
    nearest channels (0 before channel 0, its last value past its end), not
    below the lower of the two channels j - s lies between."""
    x = np.arange(n) - s
    k = np.floor(x).astype(int)
    f = x - k
    ext = lambda idx: np.where(idx < 0, 0.0, curve[np.clip(idx, 0, len(curve) - 1)])
    cubic = (-f * (f - 1) * (f - 2) / 6 * ext(k - 1) + (f + 1) * (f - 1) * (f - 2) / 2 * ext(k)
             - (f + 1) * f * (f - 2) / 2 * ext(k + 1) + (f + 1) * f * (f - 1) / 6 * ext(k + 2))
    return np.maximum(cubic, np.minimum(ext(k), ext(k + 1)))


class Model:
    def __init__(self, case):
        self.lo, self.hi = case["lo"], case["hi"]
        self.d = np.asarray(case["counts"], dtype=np.float64)[self.lo:self.hi + 1]
        resp = np.asarray(case["response"], dtype=np.float64)
        padded = np.concatenate([[0.0], resp, np.zeros(PAST + 1)])
        light = np.concatenate([resp, np.zeros(PAST)])
        slope = ((padded[2:] - padded[:-2]) / 2)[:len(resp) + PAST]
        slope = np.clip(slope, -2 * light, 2 * light)
        n = self.hi - self.lo + 1 + PAST
        self.light = light[self.lo:self.lo + n]
        self.slope = slope[self.lo:self.lo + n]
        self.n = n

    def curve(self, p):
        level, tilt = binned_kernel(p, np.arange(self.n, dtype=np.float64), True)
        unshifted = np.convolve(self.light, level)[:self.n] + np.convolve(self.slope, tilt)[:self.n]
        return p[A] + p[B] * floored_shift(unshifted, p[SHIFT], self.hi - self.lo + 1)


def deviance_residuals(m, d):
    if np.any(m <= 0):
        return np.full_like(d, 1e6)
    with np.errstate(divide="ignore", invalid="ignore"):
        log_term = np.where(d > 0, d * np.log(d / m), 0.0)
    return np.sign(d - m) * np.sqrt(np.maximum(2 * (m - d + log_term), 0.0))


def fit(case):
    """scipy's maximum-likelihood fit from the truth: the parameters
    (lifetimes in the x unit), their deviations and the reduced Pearson
    chi-square by the fitted curve."""
    model = Model(case)
    w = case["width"]
    truth = np.asarray(case["truth"], dtype=np.float64)
    p = truth.copy()
    p[K1], p[K2] = w / p[K1], w / p[K2]
    mask = ~np.asarray(case["held"], dtype=bool)
    mask[B] = True

    def residuals(free):
        q = p.copy()
        q[mask] = free
        return deviance_residuals(model.curve(q), model.d)

    r = least_squares(residuals, p[mask], method="trf", x_scale="jac", ftol=1e-12, xtol=1e-12, gtol=1e-12,
                      max_nfev=2000)
    q = p.copy()
    q[mask] = r.x
    fitted = model.curve(q)
    dof = len(model.d) - mask.sum()
    chi = float(np.sum((model.d - fitted) ** 2 / fitted) / dof)
    sd = np.zeros(6)
    sd[mask] = np.sqrt(np.diag(np.linalg.inv(r.jac.T @ r.jac)))
    sd[K1], sd[K2] = sd[K1] * w / q[K1] ** 2, sd[K2] * w / q[K2] ** 2
    q[K1], q[K2] = w / q[K1], w / q[K2]
    return q, sd, chi, dof


def check(cases):
    failed = 0
    passing = 0
    for case in cases:
        q, sd, chi, dof = fit(case)
        limit = 1 + 6 * math.sqrt(2 / dof)
        passing += chi <= limit
        print(f"{case['name']}: engine code {case['code']} chi2 {case['chiSquare']:.4f}, scipy chi2 {chi:.4f} "
              f"(limit {limit:.4f}), engine's lowest channel {case['fittedMin']:.4g}")

        def fail(text):
            nonlocal failed
            print("  FAIL: " + text)
            failed += 1

        if not case["fittedMin"] >= 0:
            fail("the engine's fitted curve goes below 0")
        if case["code"] != 0:
            if chi <= limit:
                fail("the engine failed or refused a fit that scipy's passes the limit with")
            continue
        if case["chiSquare"] > chi + CHI_ABOVE:
            fail(f"engine chi-square more than {CHI_ABOVE} above scipy's")
        for k in range(6):
            if case["held"][k] and k != B:
                continue
            ours = case["values"][k]
            dist = abs(ours - q[k]) / sd[k]
            print(f"  {NAMES[k]:5s} engine {ours:.6g} +- {case['deviations'][k]:.3g}  scipy {q[k]:.6g} +- "
                  f"{sd[k]:.3g}  truth {case['truth'][k]:.6g}  ({dist:.3f} deviations)")
            if not dist <= WITHIN_DEVIATIONS:
                fail(f"more than {WITHIN_DEVIATIONS} deviations from scipy's")
    if passing < MOST_PASS * len(cases):
        print(f"FAIL: only {passing} of {len(cases)} of scipy's fits pass the limit")
        failed += 1
    return failed


if __name__ == "__main__":
    sys.exit(check_program(sys.argv, __doc__, check))
