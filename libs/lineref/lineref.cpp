#include "lineref.h"
#include "lineref_math.h"

#include <cmath>

using namespace lineref_math;

int nlineref = 0;

int fnlineref()
{
    return 42;
}

complex lineref_math::Floored(complex z)
{
    const double re = z.real();
    const double im = z.imag();
    if (std::sqrt(re * re + im * im) < kFloor)
        return complex(kFloor, 0);
    return z;
}

Clineref::Clineref() : m_trlZ0(50.0) {}

Clineref& Clineref::operator=(const Clineref& other)
{
    m_trlZ0 = other.m_trlZ0;
    return *this;
}

void Clineref::DEVISOR_VALID(double& value)
{
    value = Floored(value);
}

void Clineref::DEVISOR_VALID(complex& value)
{
    value = Floored(value);
}

double Clineref::SetTRLSystemZ0(double z0)
{
    m_trlZ0 = z0;
    return z0;
}

Clineref::complex Clineref::GetDoubleRoot(complex a, complex b, complex c, complex& other)
{
    const complex q = a * c / (b * b);
    if (Manhattan(q) < 0.002)
    {
        // Nearly linear: (-b + d) / 2a would cancel. The root of small
        // magnitude is c / Q with Q = -(b + d) / 2 and d taken on b's side,
        // which is exact where the first-order -c / b is off by the order of
        // q itself, and still -c / b when a is 0.
        complex d = std::sqrt(b * b - 4.0 * a * c);
        if ((std::conj(b) * d).real() < 0)
            d = -d;
        const complex big = -(b + d) / 2.0;
        other = big / a;
        return c / big;
    }
    const complex d = std::sqrt(b * b - 4.0 * a * c);
    const complex r1 = (-b + d) / (2.0 * a);
    const complex r2 = (-b - d) / (2.0 * a);
    if (Manhattan(r2) < Manhattan(r1))
    {
        other = r1;
        return r2;
    }
    other = r2;
    return r1;
}

namespace
{

// The lossy offset line of a coaxial standard: its normalised propagation
// factor g (the characteristic impedance is z0 g) and the exponent
// g (-j omega delay) of its one-way transmission.
struct OffsetLine
{
    complex g;
    complex exponent;
};

OffsetLine CoaxialOffsetLine(const CalParaStd& standard, double omega)
{
    const double a = -standard.offsetLoss / Floored(std::sqrt(omega) * standard.offsetZ0 * kSkinLossScale);
    const complex g(1 - a, a);
    return {g, g * complex(0, -omega * standard.offsetDelay)};
}

} // namespace

Clineref::complex Clineref::CalStdRefSignal(const CalParaStd& standard, double frequency)
{
    const double omega = kTwoPi * frequency;
    if (standard.waveguide == 0)
        return CoaxialOffsetLine(standard, omega).exponent;
    const double ratio = standard.fmin / Floored(frequency);
    const double p = -omega * standard.offsetDelay * std::sqrt(1 - ratio * ratio);
    switch (standard.type)
    {
    case 0:
    case 2:
        return complex(0, p);
    case 1:
    case 3:
    case 5:
    case 6:
        return 0;
    default:
        return -1;
    }
}

int Clineref::TGetCalStd(const CalParaStd& standard, double frequency, complex& value)
{
    if (m_trlZ0 <= 0)
        m_trlZ0 = 50.0;
    const double zr = m_trlZ0;
    const double omega = kTwoPi * frequency;
    const double z0 = standard.offsetZ0;

    const OffsetLine line = CoaxialOffsetLine(standard, omega);
    const complex g = line.g;
    const complex e = std::exp(line.exponent);
    if (standard.type == 3)
    {
        value = e;
        return 1;
    }
    const complex zc = z0 * g;
    const complex gamma1 = (zc - zr) / Floored(zc + zr);
    const complex d1 = Floored(1.0 - gamma1 * gamma1 * e * e);
    const complex s11 = gamma1 * (1.0 - e * e) / d1;
    const complex s21 = e * (1.0 - gamma1 * gamma1) / d1;
    if (standard.type == 2)
    {
        value = s11;
        return 1;
    }
    const double f = frequency;
    double x;
    if (standard.type == 0)
    {
        const double c = standard.coef[0] * 1e-15 + standard.coef[1] * 1e-27 * f +
                         standard.coef[2] * 1e-36 * f * f + standard.coef[3] * 1e-45 * f * f * f;
        x = -1 / Floored(omega * c);
        if (x < kOpenReactanceClip)
            x = kOpenReactanceClip;
    }
    else if (standard.type == 1)
    {
        x = omega * (standard.coef[0] * 1e-12 + standard.coef[1] * 1e-24 * f +
                     standard.coef[2] * 1e-33 * f * f + standard.coef[3] * 1e-42 * f * f * f);
    }
    else
    {
        return -1;
    }
    const complex jx(0, x);
    const complex gammaT = (jx - zr) / Floored(jx + zr);
    // Without delay there is no line, whatever its impedance: its mismatch
    // of exactly -1 (offset Z0 0) would give 0/0 for the line's
    // S-parameters and an estimate of 0, which picks no root.
    if (std::fabs(standard.offsetDelay) < kFloor)
    {
        value = gammaT;
        return 1;
    }
    value = s11 + s21 * s21 * gammaT / Floored(1.0 - s11 * gammaT);
    return 1;
}

int Clineref::Full2PortCor(const complex* measured, const complex* terms, complex* corrected)
{
    if (!measured || !terms || !corrected)
        return -1;
    const complex &edf = terms[0], &esf = terms[1], &erf = terms[2], &exf = terms[3], &elf = terms[4],
                  &etf = terms[5];
    const complex &edr = terms[6], &esr = terms[7], &err = terms[8], &exr = terms[9], &elr = terms[10],
                  &etr = terms[11];
    const complex a = (measured[0] - edf) / erf;
    const complex b = (measured[1] - exf) / etf;
    const complex c = (measured[2] - exr) / etr;
    const complex d = (measured[3] - edr) / err;
    const complex den = (1.0 + a * esf) * (1.0 + d * esr) - b * c * elr * elf;
    corrected[0] = (a * (1.0 + d * esr) - b * c * elf) / den;
    corrected[1] = (b * (1.0 + d * esr) - b * d * elf) / den;
    corrected[2] = (c * (1.0 + a * esf) - c * a * elr) / den;
    corrected[3] = (d * (1.0 + a * esf) - c * b * elr) / den;
    return 0;
}
