/*
 * Minimises a weighted sum of squares by damped Gauss-Newton steps, and evaluates the sum of
 * exponentials that such a fit can be run on. referenceFit takes central differences of the model,
 * gathers them into normal equations, has solve turn these into a step for the current damping,
 * and scores each trial with sumOfSquares. The problem's model is reached only through its
 * callback, whose signature ExponentialModel shares. Model curves pass through 10000-entry vectors
 * indexed by channel, of which the fit reads lo to hi inclusive.
 */
#include "ReferenceFit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

namespace fittest {

namespace {

// F is scratch owned by the caller and is overwritten with the model at p, so repeated trials need
// no new allocation. A NaN or infinity from the model carries into the sum, which referenceFit
// tests before it accepts a trial.
double sumOfSquares(const ReferenceProblem& pr, const std::vector<double>& p,
                    std::vector<double>& F)
{
    pr.model(p, F);
    double s = 0.0;
    for (int n = pr.lo; n <= pr.hi; ++n) {
        const double r = pr.Y[n] - F[n];
        s += pr.W[n] * r * r;
    }
    return s;
}

// Gaussian elimination with partial pivoting; false when singular.
bool solve(std::vector<std::vector<double>> m, std::vector<double> b, std::vector<double>& x)
{
    const int n = int(b.size());
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        // Without the row swap a zero on the diagonal would stop a solvable system: {{0, 2}, {3,
        // 1}} starts with pivot 0 and goes on with 3. The largest entry also keeps the factors f
        // at magnitude 1 or below.
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        if (m[pivot][c] == 0.0)
            return false;
        std::swap(m[c], m[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = c + 1; r < n; ++r) {
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < n; ++k)
                m[r][k] -= f * m[c][k];
            b[r] -= f * b[c];
        }
    }
    x.assign(n, 0.0);
    // Runs from the last row upwards because x[r] needs each x[k] with k > r.
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k)
            s -= m[r][k] * x[k];
        x[r] = s / m[r][r];
    }
    return true;
}

} // namespace

double weightedSquares(const ReferenceProblem& pr, const std::vector<double>& p)
{
    std::vector<double> F(10000, 0.0);
    return sumOfSquares(pr, p, F);
}

double referenceFit(const ReferenceProblem& pr, std::vector<double>& p, bool* converged)
{
    const int np = int(p.size());
    // The limits take effect only when both vectors hold one entry per parameter.
    const bool bounded = pr.lower.size() == p.size() && pr.upper.size() == p.size();
    std::vector<double> F(10000, 0.0), Fplus(10000, 0.0), Fminus(10000, 0.0);
    double current = sumOfSquares(pr, p, F);
    if (converged)
        *converged = true;
    double lambda = 1e-3;
    for (int iteration = 0; iteration < pr.maxIterations && lambda < 1e15; ++iteration) {
        std::vector<std::vector<double>> jac(np, std::vector<double>(10000, 0.0));
        for (int i = 0; i < np; ++i) {
            // The difference step is relative, with a floor for parameters near zero: 2 gives
            // 2e-6, and 0 gives 1e-9 instead of a division by zero. The shifted parameters are not
            // clamped, so the model is also evaluated just outside the box.
            const double h = 1e-6 * std::max(std::fabs(p[i]), 1e-3);
            std::vector<double> q = p;
            q[i] = p[i] + h;
            pr.model(q, Fplus);
            q[i] = p[i] - h;
            pr.model(q, Fminus);
            for (int n = pr.lo; n <= pr.hi; ++n)
                jac[i][n] = (Fplus[n] - Fminus[n]) / (2.0 * h);
        }
        pr.model(p, F);
        std::vector<std::vector<double>> jtj(np, std::vector<double>(np, 0.0));
        std::vector<double> jtr(np, 0.0);
        for (int n = pr.lo; n <= pr.hi; ++n) {
            const double r = pr.Y[n] - F[n];
            for (int i = 0; i < np; ++i) {
                // The residual is Y - F, so the solved step is added to the parameters.
                jtr[i] += pr.W[n] * jac[i][n] * r;
                for (int j = 0; j < np; ++j)
                    jtj[i][j] += pr.W[n] * jac[i][n] * jac[j][n];
            }
        }
        bool improved = false;
        // The derivatives stay valid while p stands still, so a rejected trial only raises the
        // damping and solves the same equations again.
        while (lambda < 1e15) {
            auto m = jtj;
            // Scaling the diagonal, rather than adding a constant, makes the damping independent
            // of each parameter's units: at lambda 1e-3 an entry of 200 becomes 200.2.
            for (int i = 0; i < np; ++i)
                m[i][i] *= 1.0 + lambda;
            std::vector<double> step;
            if (!solve(m, jtr, step)) {
                lambda *= 10.0;
                continue;
            }
            std::vector<double> trial = p;
            for (int i = 0; i < np; ++i) {
                trial[i] += step[i];
                if (bounded)
                    trial[i] = std::clamp(trial[i], pr.lower[i], pr.upper[i]);
            }
            const double s = sumOfSquares(pr, trial, F);
            // The strict comparison means that p only moves to a lower sum, and the finite test
            // keeps an overflowed model out.
            if (std::isfinite(s) && s < current) {
                const double gain = (current - s) / current;
                p = trial;
                current = s;
                lambda = std::max(lambda / 10.0, 1e-12);
                improved = true;
                if (gain < 1e-12)
                    return current / pr.nFree;
                break;
            }
            lambda *= 10.0;
        }
        // No damping up to 1e15 lowered the sum, which counts as a minimum, so converged stays
        // true.
        if (!improved)
            return current / pr.nFree;
    }
    // Reached only when maxIterations is used up: an accepted step divides lambda by ten, so the
    // loop's own lambda test does not end it.
    if (converged)
        *converged = false;
    return current / pr.nFree;
}

void ExponentialModel::operator()(const std::vector<double>& p, std::vector<double>& F) const
{
    // Held values take no slot in p. With A and the shift fitted, two exponentials and only the
    // second rate fitted, p is {A, amplitude 0, amplitude 1, rate 1, shift}.
    std::size_t next = 0;
    const double A = fitA ? p[next++] : heldA;
    double amplitude[4] = {}, rate[4] = {};
    for (int k = 0; k < noexp; ++k) {
        amplitude[k] = p[next++];
        rate[k] = fitRate[k] ? p[next++] : heldRate[k];
    }
    const double shift = fitShift ? p[next++] : heldShift;
    for (int n = lo; n <= hi; ++n)
        F[n] = A;
    if (!P) {
        for (int k = 0; k < noexp; ++k)
            for (int n = lo; n <= hi; ++n)
                F[n] += amplitude[k] * tailScale * std::exp(-rate[k] * (n - lo + 1));
        return;
    }
    auto at = [&](int j) { return j >= pFirst && j <= pLast ? double(P[j]) : 0.0; };
    // The response at m + shift: the cubic through the four channels
    // around it (Lagrange's form).
    auto response = [&](int m) {
        const double x = m + shift;
        // Floor, not truncation, keeps f in [0, 1) for negative positions: x = -0.3 gives j = -1
        // and f = 0.7. At f = 0.5 the four weights are -1/16, 9/16, 9/16 and -1/16; at f = 0 the
        // value is P[j] itself.
        const int j = int(std::floor(x));
        const double f = x - j;
        double value = 0.0;
        for (int a = -1; a <= 2; ++a) {
            double w = 1.0;
            for (int b = -1; b <= 2; ++b)
                if (b != a)
                    w *= (f - b) / double(a - b);
            value += w * at(j + a);
        }
        return value;
    };
    // Derivatives of orders 0..3 of the response at m, by differences over
    // five channels.
    auto derivatives = [&](int m, double q[4]) {
        double s[5];
        for (int i = 0; i < 5; ++i)
            s[i] = response(m - 2 + i);
        q[0] = s[2];
        q[1] = (s[0] - 8.0 * s[1] + 8.0 * s[3] - s[4]) / 12.0;
        q[2] = (-s[0] + 16.0 * s[1] - 30.0 * s[2] + 16.0 * s[3] - s[4]) / 12.0;
        q[3] = (-s[0] + 2.0 * s[1] - 2.0 * s[3] + s[4]) / 2.0;
    };
    for (int k = 0; k < noexp; ++k) {
        // The trapezoid rule's error for exp(i w n) is phi(rate + i w) with
        // phi(z) = 1 / z - coth(z / 2) / 2; its Taylor coefficients at the
        // rate by Cauchy's integral on a circle of radius 1 around it.
        double term[4] = {};
        const int points = 64;
        for (int i = 0; i < points; ++i) {
            const double angle = 2.0 * M_PI * i / points;
            const std::complex<double> step = std::polar(1.0, angle);
            // The poles of the two terms at z = 0 cancel, and the nearest others, at plus and
            // minus 2 pi i, lie outside a unit circle around a real rate. For small rates the
            // circle also avoids subtracting two huge terms near z = 0.
            const std::complex<double> z = rate[k] + step;
            const std::complex<double> phi = 1.0 / z - 0.5 / std::tanh(z / 2.0);
            for (int j = 0; j < 4; ++j)
                term[j] += (phi * std::pow(step, -j)).real() / points;
        }
        const double e = std::exp(-rate[k]);
        double c = response(pFirst);
        for (int n = pFirst + 1; n <= hi; ++n) {
            // The previous channel entered with half its weight as the end of the sum; it gets its
            // other half before the decay, and channel n enters with half. With e = 0.5, c = 1 and
            // both responses 1, c becomes 0.5 * 1.5 + 0.5 = 1.25.
            c = e * (c + response(n - 1) / 2.0) + response(n) / 2.0;
            // Channels before lo are not written but must still advance c, which carries the whole
            // history from pFirst.
            if (n >= lo) {
                double q[4];
                derivatives(n, q);
                F[n] += amplitude[k] * (c + term[0] * q[0] + term[1] * q[1] + term[2] * q[2] + term[3] * q[3]);
            }
        }
    }
}

} // namespace fittest
