/*
 * Solves the fit's small dense systems in double precision. scaledSolve builds a scaled copy of
 * the normal matrix, has invertMatrix invert it, then multiplies by beta and divides the scale out
 * again. invertMatrix factors the matrix once and back-substitutes a unit vector for each column
 * of the inverse. Work arrays have the fixed size kMaxParams, so n must not exceed it.
 */
#include "fitlib/ScaledSolve.h"

#include "fitlib/MathRule.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vexa::fit {

namespace {

constexpr double kTinyPivot = 1.0e-20;

// Crout decomposition with implicit pivoting: m becomes L and U in one
// matrix, index records the row interchanges.
void luDecompose(DoubleMatrix& m, int n, int* index)
{
    // Reciprocal of each row's largest magnitude. It only weighs pivot candidates; the matrix
    // elements themselves stay unscaled.
    double rowScale[kMaxParams];
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            big = std::max(big, std::fabs(m[i][j]));
        // An all-zero row is singular; the division by zero that follows is
        // the arithmetic fault reported for the call.
        rowScale[i] = 1.0 / big;
    }
    for (int j = 0; j < n; ++j) {
        // Elements above the diagonal come first, because the sums for the rows from j down read
        // them.
        for (int i = 0; i < j; ++i) {
            double sum = m[i][j];
            for (int k = 0; k < i; ++k)
                sum -= m[i][k] * m[k][j];
            m[i][j] = sum;
        }
        double big = 0.0;
        int pivotRow = j;
        for (int i = j; i < n; ++i) {
            double sum = m[i][j];
            for (int k = 0; k < j; ++k)
                sum -= m[i][k] * m[k][j];
            m[i][j] = sum;
            const double merit = rowScale[i] * std::fabs(sum);
            // Rows (1, 2) and (10, 100) have merits 0.5 and 0.1 in column 0, so the first is the
            // pivot although 10 is larger. On a tie the later row wins.
            if (merit >= big) {
                big = merit;
                pivotRow = i;
            }
        }
        if (pivotRow != j) {
            for (int k = 0; k < n; ++k)
                std::swap(m[pivotRow][k], m[j][k]);
            // Row j's old scale follows it to its new place; the pivot row's scale is not read
            // again.
            rowScale[pivotRow] = rowScale[j];
        }
        index[j] = pivotRow;
        if (m[j][j] == 0.0)
            m[j][j] = kTinyPivot;
        if (j != n - 1) {
            const double inverse = 1.0 / m[j][j];
            for (int i = j + 1; i < n; ++i)
                m[i][j] *= inverse;
        }
    }
}

void luBackSubstitute(const DoubleMatrix& lu, int n, const int* index, double* b)
{
    // Leading zeros of b are skipped in the forward pass, which saves work on the unit vectors
    // from invertMatrix.
    int firstNonZero = -1;
    for (int i = 0; i < n; ++i) {
        const int p = index[i];
        // Replays the recorded interchanges on b, in the order the decomposition made them.
        double sum = b[p];
        b[p] = b[i];
        if (firstNonZero >= 0) {
            for (int j = firstNonZero; j < i; ++j)
                sum -= lu[i][j] * b[j];
        } else if (sum != 0.0) {
            firstNonZero = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j)
            sum -= lu[i][j] * b[j];
        b[i] = sum / lu[i][i];
    }
}

} // namespace

void invertMatrix(DoubleMatrix& m, int n)
{
    int index[kMaxParams];
    luDecompose(m, n, index);
    DoubleMatrix inverse;
    for (int j = 0; j < n; ++j) {
        double column[kMaxParams] = {};
        column[j] = 1.0;
        luBackSubstitute(m, n, index, column);
        for (int i = 0; i < n; ++i)
            inverse[i][j] = column[i];
    }
    // m holds the factors until the last column is solved, so the inverse is copied over it only
    // now.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m[i][j] = inverse[i][j];
}

void scaledSolve(const NormalMatrix& alpha, const float* beta, int n, double lambda, float* da,
                 float* sigma)
{
    DoubleMatrix scale;
    DoubleMatrix m;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // Diagonal elements 4 and 9 give scale 6, so an off-diagonal 3 becomes 0.5.
            scale[i][j] = mathSqrt(double(alpha[i][i]) * double(alpha[j][j]));
            m[i][j] = double(alpha[i][j]) / scale[i][j];
        }
        m[i][i] = 1.0 + lambda;
    }
    invertMatrix(m, n);
    for (int i = 0; i < n; ++i) {
        double step = 0.0;
        for (int j = 0; j < n; ++j)
            step += m[i][j] * double(beta[j]) / scale[i][j];
        da[i] = float(step);
        if (sigma)
            sigma[i] = float(mathSqrt(std::fabs(m[i][i] / double(alpha[i][i]))));
    }
}

} // namespace vexa::fit
