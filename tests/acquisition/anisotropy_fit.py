#!/usr/bin/env python3
"""Fits r0 and the rotational correlation time to polarised decays.

Input file: the channel width in ns on the first line, then one line per
channel with the counts of the VV, VH, HH and HV decays. G is HH over HV
summed over every channel (the horizontal channel's sensitivity relative to
the vertical one's), so that VV ~ I (1 + 2 r) and VH ~ G I (1 - r).

Model, independent of the program: I(t) = exp(-t / tau), r(t) = r0
exp(-t / theta), each exponential convolved with a Gaussian response of
free position and width, integrated exactly over each channel, plus a flat
background per decay; maximum Poisson likelihood. Prints "r0 theta tau G"
and the standard errors of r0 and theta.
"""

import sys

import numpy as np
from scipy.optimize import least_squares
from scipy.special import ndtr


def main(path):
    with open(path) as f:
        step = float(f.readline())
        data = np.loadtxt(f, ndmin=2)
    vv, vh, hh, hv = (data[:, i] for i in range(4))
    g = hh.sum() / hv.sum()
    edges = np.arange(len(vv) + 1) * step

    def binned(tc, centre, width):
        # Counts per channel of exp(-t / tc) (area tc) started at a
        # Gaussian time: the exponentially modified Gaussian's CDF.
        z = (edges - centre) / width
        a = width / tc
        log_tail = -(edges - centre) / tc + a * a / 2 + np.log(np.maximum(ndtr(z - a), 1e-300))
        cdf = ndtr(z) - np.exp(np.minimum(log_tail, 700))
        return tc * np.diff(cdf)

    def model(p):
        amp, tau, r0, theta, centre, width, bvv, bvh = p
        tc = tau * theta / (tau + theta)
        iso, aniso = binned(tau, centre, width), binned(tc, centre, width)
        return amp * (iso + 2 * r0 * aniso) + bvv, amp * g * (iso - r0 * aniso) + bvh

    def deviance(counts, expected):
        # Signed square roots of the Poisson deviance: their sum of squares
        # is least at the maximum likelihood, unbiased at low counts.
        expected = np.maximum(expected, 1e-9)
        log_term = np.where(counts > 0, counts * np.log(np.maximum(counts, 1) / expected), 0.0)
        return np.sign(counts - expected) * np.sqrt(np.maximum(2 * (expected - counts + log_term), 0))

    def residuals(p):
        mvv, mvh = model(p)
        return np.concatenate([deviance(vv, mvv), deviance(vh, mvh)])

    peak = (np.argmax(vv) + 0.5) * step
    start = [vv.max(), 3.0, 0.25, 2.0, peak - 0.3, 0.3, max(vv[:20].mean(), 0.1), max(vh[:20].mean(), 0.1)]
    lower = [0, 0.1, -0.2, 0.01, 0, 0.01, 0, 0]
    upper = [np.inf, 100, 0.6, 100, edges[-1], 5, np.inf, np.inf]
    fit = least_squares(residuals, start, bounds=(lower, upper), x_scale="jac")
    amp, tau, r0, theta = fit.x[:4]
    # Standard errors from the curvature of the deviance at its minimum.
    errors = np.sqrt(np.diag(np.linalg.pinv(fit.jac.T @ fit.jac)))
    print(f"{r0:.6f} {theta:.6f} {tau:.6f} {g:.6f} {errors[2]:.6f} {errors[3]:.6f}")


if __name__ == "__main__":
    main(sys.argv[1])
