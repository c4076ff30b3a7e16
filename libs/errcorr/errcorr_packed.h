#pragma once

// Two complex values side by side, real parts in one register and imaginary
// parts in the other (not exported). Every lane does exactly the IEEE
// operations of the scalar complex arithmetic (products a c - b d and
// a d + b c, as -fcx-fortran-rules gives), so a lane's result is bit for bit
// that of the scalar form.

#include "errcorr_complex.h"

namespace errcorr
{

struct Complex2
{
    Pair re;
    Pair im;
};

inline Complex2 Load2(const Complex& lane0, const Complex& lane1)
{
    return {Pair{lane0.real(), lane1.real()}, Pair{lane0.imag(), lane1.imag()}};
}

inline Complex Lane0(const Complex2& v)
{
    return {v.re[0], v.im[0]};
}

inline Complex Lane1(const Complex2& v)
{
    return {v.re[1], v.im[1]};
}

inline Pair Swap(Pair v)
{
#ifdef __clang__
    return __builtin_shufflevector(v, v, 1, 0);
#else
    return __builtin_shuffle(v, (__attribute__((vector_size(16))) long long){1, 0});
#endif
}

inline Complex2 Swap(const Complex2& v)
{
    return {Swap(v.re), Swap(v.im)};
}

// {x.lane0, y.lane0} and {x.lane1, y.lane1}.
inline Complex2 Lows(const Complex2& x, const Complex2& y)
{
    return {Pair{x.re[0], y.re[0]}, Pair{x.im[0], y.im[0]}};
}

inline Complex2 Highs(const Complex2& x, const Complex2& y)
{
    return {Pair{x.re[1], y.re[1]}, Pair{x.im[1], y.im[1]}};
}

inline Complex2 operator+(const Complex2& x, const Complex2& y)
{
    return {x.re + y.re, x.im + y.im};
}

inline Complex2 operator-(const Complex2& x, const Complex2& y)
{
    return {x.re - y.re, x.im - y.im};
}

inline Complex2 operator*(const Complex2& x, const Complex2& y)
{
    return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

// 1 + x in each lane (the imaginary part passes through unchanged).
inline Complex2 OnePlus(const Complex2& x)
{
    return {x.re + Pair{1.0, 1.0}, x.im};
}

// q = a / d lane by lane as Div computes it; false when a squared divisor
// magnitude lies outside [lo, 1e290), where the caller takes the scalar path.
inline bool PackedDiv(const Complex2& a, const Complex2& d, double lo, Complex2& q)
{
    const Pair n = d.re * d.re + d.im * d.im;
    const Pair lim = {lo, lo};
    const Pair hi = {1e290, 1e290};
    // One test for both lanes; NaN fails it as well.
    const auto ok = (n >= lim) & (n < hi);
    if (!(ok[0] & ok[1])) [[unlikely]]
        return false;
    const Pair inv = Pair{1.0, 1.0} / n;
    q.re = (a.re * d.re + a.im * d.im) * inv;
    q.im = (a.im * d.re - a.re * d.im) * inv;
    return true;
}

} // namespace errcorr
