#pragma once

#include <cstddef>

namespace tdbessel
{
// I0(x) from its power series 1 + Σ ((x/2)^k / k!)², k = 1..100, each term
// from the previous one by the factor (x/2)/k, stopping once the terms no
// longer change the sum.
double I0(double x);

// I0 of count arguments at once; every value equals I0 of its argument.
void I0Many(const double* x, double* out, std::size_t count);
} // namespace tdbessel
