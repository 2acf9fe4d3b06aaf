#!/usr/bin/env python3
"""Reference fits for the fit survey bench: Poisson maximum likelihood by
scipy on the same decays, responses, ranges and starts.

Reads the cases the bench wrote (one block per case: a header line
"case <id> <noexp> <shift mode 0 none/1 fitted/2 held> <shift> <lo> <hi>
<response background>", then the decay's counts, the response's counts and
the start lifetimes, each on a line of its own, all in channels) and prints
per case "<id> <converged 0/1> <reduced chi-square by the model's variances>
<lifetimes...>".

The model: a background plus amplitudes times the background-subtracted
response (linearly interpolated at n - shift) convolved with the
exponential, each response channel's photons spread evenly over it and
each decay channel integrated over its width:
  kernel(0) = 1 - tau (1 - exp(-1/tau)),
  kernel(j) = tau (exp(1/tau) - 1) (1 - exp(-1/tau)) exp(-j/tau) for j >= 1.
"""
import sys

import numpy as np
from scipy.optimize import least_squares


def model(p, resp, n, noexp, shift_mode, held_shift):
    a = p[0]
    shift = p[1 + 2 * noexp] if shift_mode == 1 else held_shift
    idx = np.arange(n, dtype=float)
    r = np.interp(idx - shift, idx, resp, left=0.0, right=0.0)
    out = np.full(n, a)
    for k in range(noexp):
        b, tau = p[1 + 2 * k], p[2 + 2 * k]
        kernel = tau * np.expm1(1 / tau) * -np.expm1(-1 / tau) * np.exp(-idx / tau)
        kernel[0] = 1 + tau * np.expm1(-1 / tau)
        out = out + b * np.convolve(r, kernel)[:n]
    return out


def fit(case):
    cid, noexp, shift_mode, shift0, lo, hi, rbg, y, resp, starts = case
    n = len(y)
    r = np.clip(resp - rbg, 0.0, None)
    # Start amplitudes by linear least squares of the convolved components.
    p0 = [0.0]
    for t in starts:
        p0 += [1.0, t]
    if shift_mode == 1:
        p0.append(shift0)
    p0 = np.array(p0)
    cols = [np.ones(n)]
    for k in range(noexp):
        q = p0.copy()
        q[0] = 0.0
        for j in range(noexp):
            q[1 + 2 * j] = 1.0 if j == k else 0.0
        cols.append(model(q, r, n, noexp, shift_mode, shift0))
    m = np.array(cols).T[lo:hi + 1]
    w = 1.0 / np.sqrt(np.maximum(y[lo:hi + 1], 1.0))
    sol = np.linalg.lstsq(m * w[:, None], y[lo:hi + 1] * w, rcond=None)[0]
    p0[0] = sol[0]
    for k in range(noexp):
        p0[1 + 2 * k] = abs(sol[1 + k]) if sol[1 + k] != 0 else 1.0
    ys = y[lo:hi + 1]

    def residuals(p):
        mu = np.maximum(model(p, r, n, noexp, shift_mode, shift0)[lo:hi + 1], 1e-9)
        with np.errstate(divide="ignore", invalid="ignore"):
            term = np.where(ys > 0, ys * np.log(ys / mu), 0.0)
        dev = np.maximum(2 * (mu - ys + term), 0.0)
        return np.sign(ys - mu) * np.sqrt(dev)

    lower = [-np.inf] + [-np.inf, 0.05] * noexp + ([-20.0] if shift_mode == 1 else [])
    res = least_squares(residuals, p0, bounds=(lower, np.inf), method="trf", x_scale="jac", max_nfev=2000)
    mu = np.maximum(model(res.x, r, n, noexp, shift_mode, shift0)[lo:hi + 1], 1.0)
    dof = (hi - lo + 1) - 2 * noexp - (2 if shift_mode else 1)
    chi = float(np.sum((ys - mu) ** 2 / mu) / dof)
    taus = [res.x[2 + 2 * k] for k in range(noexp)]
    return cid, int(res.status > 0), chi, taus


def read(path):
    with open(path) as f:
        lines = f.read().splitlines()
    i = 0
    while i < len(lines):
        h = lines[i].split()
        assert h[0] == "case"
        case = (int(h[1]), int(h[2]), int(h[3]), float(h[4]), int(h[5]), int(h[6]), float(h[7]),
                np.array(lines[i + 1].split(), float), np.array(lines[i + 2].split(), float),
                [float(v) for v in lines[i + 3].split()])
        i += 4
        yield case


for c in read(sys.argv[1]):
    cid, ok, chi, taus = fit(c)
    print(cid, ok, "%.6g" % chi, " ".join("%.6g" % t for t in taus), flush=True)
