/*
 * Keeps the object's one piece of state, the system impedance, in an atomic that setters and
 * copies replace whole, and supplies the scaled division Div falls back to when a squared
 * magnitude leaves its range. The divisor floors only forward to Floored.
 */
#include "errcorr.h"

#include "errcorr_complex.h"

int nerrcorr = 0;

int fnerrcorr()
{
    return 42;
}

// The impedance starts at the usual 50 ohms so that no operation ever reads an
// unset value; the program sets its own at start-up.
CErrCorr::CErrCorr() : m_systemZ0(50.0) {}

// An atomic cannot be copied, so the value is loaded and stored anew.
CErrCorr::CErrCorr(const CErrCorr& other) : m_systemZ0(other.GetSystemZ0()) {}

CErrCorr::~CErrCorr() = default;

CErrCorr& CErrCorr::operator=(const CErrCorr& other)
{
    m_systemZ0.store(other.GetSystemZ0(), std::memory_order_relaxed);
    return *this;
}

void CErrCorr::DEVISOR_VALID(double& value)
{
    value = errcorr::Floored(value);
}

void CErrCorr::DEVISOR_VALID(Complex& value)
{
    value = errcorr::Floored(value);
}

double CErrCorr::TSetSystemZ0(double ohms)
{
    // Relaxed order suffices: no other data is published with this value.
    m_systemZ0.store(ohms, std::memory_order_relaxed);
    return ohms;
}

void CErrCorr::InitCalSta()
{
    m_systemZ0.store(50.0, std::memory_order_relaxed);
}

void CErrCorr::TSetCalStd(CalParaStd) {}

namespace errcorr
{
Complex ScaledDiv(const Complex& a, const Complex& d)
{
    const double dr = d.real();
    const double di = d.imag();
    // Dividing by the larger part keeps |r| at most 1 and squares nothing: d = 3e200 + 4e200j
    // gives r = 0.75, den = 6.25e200. A zero d makes r NaN.
    if (std::fabs(dr) >= std::fabs(di))
    {
        const double r = di / dr;
        const double den = dr + di * r;
        return {(a.real() + a.imag() * r) / den, (a.imag() - a.real() * r) / den};
    }
    const double r = dr / di;
    const double den = dr * r + di;
    return {(a.real() * r + a.imag()) / den, (a.imag() * r - a.real()) / den};
}
} // namespace errcorr
