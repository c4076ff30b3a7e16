/*
 * Solves the three one-port error terms from known reflections and their readings, and supplies
 * the floor that keeps divisors off zero. Both solvers rest on the same linear unknowns, Ed, Es
 * and Er - Ed Es, and add Ed Es back at the end. ThreeStates inverts three equations by
 * determinants, while LeastSquares fits n rows with a pivoted QR.
 */
#include "autoterm_solve.h"

#include <Eigen/Dense>

#include <cmath>

namespace autoterm_solve
{
complex Floored(complex value)
{
    const double re = value.real();
    const double im = value.imag();
    if (std::sqrt(re * re + im * im) < kAutotermFloor)
        return complex(kAutotermFloor, 0);
    return value;
}

void ThreeStates(const complex* known, const complex* readings, complex* terms)
{
    const complex g0 = known[0], g1 = known[1], g2 = known[2];
    const complex m0 = readings[0], m1 = readings[1], m2 = readings[2];
    // Two identical states make this determinant vanish, hence the floor. With known and readings
    // both 1, -1, 0, d is 2 and the terms come out as 0, 0, 1.
    const complex d = Floored(g0 * g2 * (m0 - m2) + g0 * g1 * (m1 - m0) + g1 * g2 * (m2 - m1));
    const complex ed = (g0 * g2 * (m0 - m2) * m1 + g0 * g1 * (m1 - m0) * m2 + g1 * g2 * (m2 - m1) * m0) / d;
    const complex es = (g0 * (m1 - m2) + g1 * (m2 - m0) + g2 * (m0 - m1)) / d;
    const complex er = (g2 * (m1 - m0) * m2 + g0 * (m2 - m1) * m0 + g1 * (m0 - m2) * m1) / d + ed * es;
    terms[0] = ed;
    terms[1] = es;
    terms[2] = er;
}

// m = Ed + Er G / (1 - Es G) is linear in x0 = Ed, x1 = Es, x2 = Er - Ed Es:
// m = x0 + x1 (G m) + x2 G.
void LeastSquares(const complex* known, const complex* readings, int n, complex* terms)
{
    Eigen::MatrixXcd a(n, 3);
    Eigen::VectorXcd b(n);
    for (int k = 0; k < n; ++k)
    {
        a(k, 0) = 1.0;
        a(k, 1) = known[k] * readings[k];
        a(k, 2) = known[k];
        b(k) = readings[k];
    }
    const Eigen::VectorXcd x = a.colPivHouseholderQr().solve(b);
    terms[0] = x(0);
    terms[1] = x(1);
    terms[2] = x(2) + x(0) * x(1);
}
} // namespace autoterm_solve
