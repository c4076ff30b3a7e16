#pragma once

#include <complex>

// Divisors of smaller magnitude are replaced by this value.
constexpr double kAutotermFloor = 1e-90;

namespace autoterm_solve
{
using complex = std::complex<double>;

complex Floored(complex value);
// Ed, Es, Er that reproduce three states exactly.
void ThreeStates(const complex* known, const complex* readings, complex* terms);
// Ed, Es, Er fitted to n states in the least-squares sense.
void LeastSquares(const complex* known, const complex* readings, int n, complex* terms);
} // namespace autoterm_solve
