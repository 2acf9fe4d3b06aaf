#pragma once
// The linear solve of the fit, in doubles: the normal equations scaled to a
// unit diagonal (plus the Marquardt factor), inverted by LU decomposition
// with implicit scaled partial pivoting (Crout's method).

namespace vexa::fit {

inline constexpr int kMaxParams = 10;

using NormalMatrix = float[kMaxParams][kMaxParams];
using DoubleMatrix = double[kMaxParams][kMaxParams];

// Inverts the n x n matrix m (n <= kMaxParams) in place. A zero pivot is
// replaced by 1e-20, so the result is always finite for a matrix without
// an all-zero row.
void invertMatrix(DoubleMatrix& m, int n);

// Step of the scaled normal equations: with M(i, j) = alpha(i, j) /
// sqrt(alpha(i, i) alpha(j, j)) and diagonal 1 + lambda, da(i) = sum over j
// of inv(M)(i, j) beta(j) / sqrt(alpha(i, i) alpha(j, j)). When sigma is
// given it receives sqrt(|inv(M)(i, i) / alpha(i, i)|). No allocation.
void scaledSolve(const NormalMatrix& alpha, const float* beta, int n, double lambda, float* da,
                 float* sigma = nullptr);

} // namespace vexa::fit
