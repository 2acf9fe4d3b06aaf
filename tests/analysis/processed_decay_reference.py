#!/usr/bin/env python3
"""Independent reference for the weighting of processed decays in the
exponential fits.

The case program scales decays of counts by 0.37 or normalises them to a
peak of 1 with the program's own processings, fits them (reconvolution
with a response, or the tail) through the program's fit and writes the
data, the response and the results as JSON. Here scipy.optimize.
least_squares fits the same values again on the same model, written
afresh:

  reconvolution  A + sum_k B_k integral R(s + shift) exp(-(n - s) / tau_k) ds
                 over s up to n, R the response's channels joined by the
                 cubic through the four nearest (0 outside them), each
                 channel's piece integrated by Gauss-Legendre in double
                 precision and carried on by exp(-1 / tau_k) a channel;
  tail           A + sum_k B_k exp(-(n - lo + 1) / tau_k),

weighted as counts are: the variance of a channel is what one count is
worth in the values (g: the factor, or 1 / the peak count) times the
fitted curve, floored at one count, g max(f, g), the curve taken from the
fit before, refitted until the parameters no longer move (the Poisson
maximum-likelihood fit of the counts the values were made from).

Checks, per case: the program's fit converged on the values with their
variances (statistics 2, weighting -1); the program's fitted curve within
0.05 of a channel's deviation of this model at the program's parameters;
every fitted parameter (lifetimes, amplitudes, background, shift) within
0.1 of the program's deviation of scipy's; the program's deviations within
2 % of scipy's (from the Jacobian of the weighted residuals); the
program's reduced chi-square within 0.2 % of scipy's. scipy's fit weighted
by the values' own variances is shown too, in deviations from the
reference; for the two-exponential reconvolutions of 1e5 counts a
parameter of it must lie five tolerances off, so that the cases tell the
two weightings apart.

An anisotropy (of polarised decays, by the program's anisotropy
container) carries the variances of a ratio of counts, which follow no law
of counts: scipy fits it weighted by them, once, and the same checks hold.

  processed_decay_reference.py CASE_PROGRAM
"""
import sys

import numpy as np
from scipy.optimize import least_squares
from scipy.signal import lfilter

from micellar_reference import check_program

# A parameter agrees within this share of the program's deviation.
WITHIN_DEVIATIONS = 0.1
# Deviations agree within this ratio, reduced chi-squares within this
# share of scipy's.
DEVIATION_RATIO = 0.02
CHI_SHARE = 0.002
# The program's fitted curve agrees with this model at its parameters
# within this share of a channel's deviation.
CURVE_DEVIATIONS = 0.05
# Cases where a fit weighted by the values' own variances must lie outside
# the tolerance: the test's power to tell the weightings apart.
DISCRIMINATING = 5 * WITHIN_DEVIATIONS

NODES, NODE_WEIGHTS = np.polynomial.legendre.leggauss(8)
NODES = (NODES + 1) / 2
NODE_WEIGHTS = NODE_WEIGHTS / 2


def cubic(resp, x):
    """The response at x, the cubic through its channels floor(x) - 1 ..
    floor(x) + 2 (0 outside its channels)."""
    j = np.floor(x).astype(int)
    f = x - j
    at = lambda i: np.where((i >= 0) & (i < len(resp)), resp[np.clip(i, 0, len(resp) - 1)], 0.0)
    return (-f * (f - 1) * (f - 2) / 6 * at(j - 1) + (f + 1) * (f - 1) * (f - 2) / 2 * at(j)
            - (f + 1) * f * (f - 2) / 2 * at(j + 1) + (f + 1) * f * (f - 1) / 6 * at(j + 2))


class Model:
    def __init__(self, case):
        self.lo, self.hi = case["lo"], case["hi"]
        self.n = np.arange(self.lo, self.hi + 1, dtype=np.float64)
        self.k = len(case["startsCh"])
        self.resp = np.asarray(case["response"], dtype=np.float64)
        self.reconvolution = case["reconvolution"]
        # Channels 0..hi: each piece m..m+1 of the response at its nodes.
        self.pieces = np.arange(self.hi, dtype=np.float64)[:, None] + NODES[None, :]
        self._shift = None

    def names(self):
        names = ["A"] + [f"B{i + 1}" for i in range(self.k)] + [f"tau{i + 1}" for i in range(self.k)]
        return names + (["shift"] if self.reconvolution else [])

    def component(self, tau, shift):
        """The response convolved with exp(-t / tau) at channels lo..hi."""
        if self._shift != shift:
            self._shift = shift
            self._light = cubic(self.resp, self.pieces + shift)
        piece = self._light @ (NODE_WEIGHTS * np.exp(-(1 - NODES) / tau))
        carried = lfilter([1.0], [1.0, -np.exp(-1 / tau)], piece)  # value at the end of each piece
        return carried[self.lo - 1:self.hi]

    def __call__(self, p):
        A, B, tau = p[0], p[1:1 + self.k], p[1 + self.k:1 + 2 * self.k]
        f = np.full_like(self.n, A)
        for b, t in zip(B, tau):
            if self.reconvolution:
                f += b * self.component(t, p[-1])
            else:
                f += b * np.exp(-(self.n - self.lo + 1) / t)
        return f


def start(case, model, y, sw):
    """Background and amplitudes by linear least squares at the starting
    lifetimes, for a reconvolution at the best shift of a coarse grid."""
    k = model.k
    best = None
    for shift in np.arange(-5, 5.01, 0.5) if model.reconvolution else [None]:
        cols = [np.ones_like(model.n)]
        for i in range(k):
            unit = np.zeros(1 + 2 * k + (1 if shift is not None else 0))
            unit[1 + i] = 1
            unit[1 + k:1 + 2 * k] = case["startsCh"]
            if shift is not None:
                unit[-1] = shift
            cols.append(model(unit))
        X = np.stack(cols, axis=1)
        coef, *_ = np.linalg.lstsq(X * sw[:, None], y * sw, rcond=None)
        chi = np.sum(((X @ coef - y) * sw) ** 2)
        if best is None or chi < best[0]:
            best = (chi, coef, shift)
    _, coef, shift = best
    p = np.concatenate([coef, case["startsCh"]] + ([[shift]] if shift is not None else []))
    return p


def weighted_fit(model, y, sw, p0):
    r = least_squares(lambda p: (y - model(p)) * sw, p0, method="trf", x_scale="jac", ftol=1e-14, xtol=1e-14,
                      gtol=1e-14, max_nfev=5000)
    cov = np.linalg.inv(r.jac.T @ r.jac)
    return r.x, np.sqrt(np.diag(cov))


def fit(case):
    """scipy's fit weighted by the values' own variances, and the fit
    refitted weighted by the curve's until it settles; an anisotropy keeps
    its own variances."""
    model = Model(case)
    values = np.asarray(case["values"], dtype=np.float64)
    variances = np.asarray(case["variances"], dtype=np.float64)
    y = values[model.lo:model.hi + 1]
    own = variances[model.lo:model.hi + 1]
    sw_own = np.where(own > 1e-20, 1 / np.sqrt(np.where(own > 1e-20, own, 1.0)), 1.0)
    p = start(case, model, y, sw_own)
    own_fit, sd = weighted_fit(model, y, sw_own, p)
    if case["processing"] == "anisotropy":
        dof = (model.hi - model.lo + 1) - len(own_fit)
        chi = float(np.sum(((y - model(own_fit)) * sw_own) ** 2) / dof)
        ours = program_parameters(case)
        curve_gap = np.max(np.abs(np.asarray(case["fitted"]) - model(ours)) * sw_own)
        return model.names(), own_fit, sd, chi, own_fit, curve_gap
    counts = np.asarray(case["counts"], dtype=np.float64)
    g = 0.37 if case["processing"] == "scale 0.37" else 1 / counts.max()
    if not np.allclose(values, g * counts, rtol=1e-6, atol=0):
        raise SystemExit(f"{case['name']}: the values are not the counts times {g}")
    p = own_fit
    for _ in range(40):
        sw = 1 / np.sqrt(g * np.maximum(model(p), g))
        q, sd = weighted_fit(model, y, sw, p)
        moved = np.max(np.abs(q - p) / sd)
        p = q
        if moved < 1e-5:
            break
    f = model(p)
    dof = (model.hi - model.lo + 1) - len(p)
    chi = float(np.sum((y - f) ** 2 / (g * np.maximum(f, g))) / dof)
    # The program's fitted curve against this model at its parameters.
    ours = program_parameters(case)
    curve_gap = np.max(np.abs(np.asarray(case["fitted"]) - model(ours)) / np.sqrt(g * np.maximum(model(ours), g)))
    return model.names(), p, sd, chi, own_fit, curve_gap


def program_parameters(case):
    p = [case["background"]] + case["amplitude"] + case["tau"]
    return np.asarray(p + ([case["shift"]] if case["reconvolution"] else []), dtype=np.float64)


def program_deviations(case):
    s = [case["backgroundSd"]] + case["amplitudeSd"] + case["tauSd"]
    return np.asarray(s + ([case["shiftSd"]] if case["reconvolution"] else []), dtype=np.float64)


def check(cases):
    failed = 0

    def fail(text):
        nonlocal failed
        print("  FAIL: " + text)
        failed += 1

    for case in cases:
        print(f"{case['name']}: program code {case['code']}, {case['weightRefits']} refits, "
              f"chi2 {case['chiSquare']:.5f}")
        if case["statistics"] != 2 or case["weighting"] != -1:
            fail("the processed decay is not fitted with its variances")
        if case["code"] != 0:
            fail(f"the program's fit did not converge: {case['reason']}")
            continue
        names, ref, sd, chi, own, gap = fit(case)
        ours, our_sd = program_parameters(case), program_deviations(case)
        print(f"  scipy chi2 {chi:.5f}; the program's curve within {gap:.2g} deviations of this model's")
        if not gap <= CURVE_DEVIATIONS:
            fail(f"the program's fitted curve lies more than {CURVE_DEVIATIONS} deviations from this model's")
        if abs(case["chiSquare"] - chi) > CHI_SHARE * chi:
            fail(f"reduced chi-square {case['chiSquare']} differs from scipy's {chi} by more than {CHI_SHARE:.1%}")
        own_apart = 0.0
        for name, a, s, b, t, o in zip(names, ours, our_sd, ref, sd, own):
            dist = abs(a - b) / s if s > 0 else np.inf
            own_dist = abs(o - b) / t
            own_apart = max(own_apart, own_dist)
            print(f"  {name:6s} program {a:.6g} +- {s:.4g}  scipy {b:.6g} +- {t:.4g}  ({dist:.3f} deviations; "
                  f"weighted by the values' own variances {o:.6g}, {own_dist:.2f} deviations)")
            if not dist <= WITHIN_DEVIATIONS:
                fail(f"{name} more than {WITHIN_DEVIATIONS} deviations from scipy's")
            if not abs(s / t - 1) <= DEVIATION_RATIO:
                fail(f"{name}'s deviation differs from scipy's by more than {DEVIATION_RATIO:.0%}")
        if case["name"].startswith("reconvolution 2+8 ns") and "few counts" not in case["name"] \
                and not own_apart > DISCRIMINATING:
            fail(f"weighted by the values' own variances, no parameter lies {DISCRIMINATING} deviations off")
    return failed


if __name__ == "__main__":
    sys.exit(check_program(sys.argv, __doc__, check))
