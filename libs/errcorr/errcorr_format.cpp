// Display-format conversions: magnitudes, phases, SWR, impedance readouts,
// equivalent elements and group delay.

#include <algorithm>

#include <atomic>
#include <type_traits>

#include "errcorr.h"
#include "errcorr_atan.h"
#include "errcorr_complex.h"
#include "errcorr_cpu.h"
#include "errcorr_phase_avx2.h"
#include "errcorr_phase_avx512.h"

using errcorr::Complex;
using errcorr::Div;
using errcorr::kPi;
using errcorr::kTwoPi;
using errcorr::kUnbounded;
using errcorr::Select;

namespace
{

// Standing wave ratio of a reflection magnitude. The absolute value keeps the ratio positive for
// magnitudes above 1: m = 2 gives 3 / 1 = 3.
double Swr(double m)
{
    // A full reflection would divide by zero; the nudge gives about 199999 instead.
    if (m == 1.0)
        m = 0.99999;
    else if (m < 0.0)
        m = 0.0;
    return (1.0 + m) / std::fabs(1.0 - m);
}

// Equivalent capacitance (pF) and inductance (nH) of a reactance at hz.
double Capacitance(double x, double hz)
{
    if (hz == 0.0)
        hz = 1e-16;
    if (x == 0.0)
        x = 1e-16;
    // The minus sign makes a capacitive (negative) reactance a positive capacitance: -50 ohms at 1
    // GHz gives about 3.18 pF. A positive reactance comes out as a negative capacitance.
    return -1e12 / (hz * kTwoPi * x);
}

double Inductance(double x, double hz)
{
    if (hz == 0.0)
        hz = 1e-16;
    return x * 1e9 / (hz * kTwoPi);
}

// Exact on purpose: it singles out the one point given, and points however close to it still go
// through the division.
bool IsExactly(const Complex& z, double re)
{
    return z.real() == re && z.imag() == 0.0;
}

// Phase step in radians between two phases in degrees, folded into -pi..pi,
// then the delay it means over df Hz in ns.
// Without branches on the phases: along a trace they fall either way.
double DelayFromPhases(double phi1, double phi2, double df)
{
    // Lifts phi2 by a turn when the trace passes from positive to negative: 170 to -170 becomes
    // 170 to 190, a step of 20 degrees.
    phi2 = Select(phi1 > 0.0 && phi2 < 0.0, phi2 + 360.0, phi2);
    double delta = (phi2 - phi1) * kPi / 180.0;
    // Takes off or adds one turn at most, enough for phases within -180..180. From -170 to 170 the
    // step of 340 degrees folds to -20.
    delta = Select(delta > kPi, delta - kTwoPi, Select(delta < -kPi, delta + kTwoPi, delta));
    // A zero, tiny or negative step gives no delay rather than a huge quotient. With df = 1 MHz, a
    // step of 20 degrees gives about -55.6 ns.
    if (df < 1e-9)
        return 0.0;
    return delta * (-1e9) / (df * 2.0 * kPi);
}

} // namespace

double CErrCorr::TGetMagnLinear(const Complex& z) const
{
    return errcorr::Magnitude(z);
}

double CErrCorr::TGetMagnRL(const Complex& z) const
{
    const double m = errcorr::Magnitude(z);
    // -200 dB stands in for the logarithm of zero. It is no lower limit: a magnitude of 1e-11
    // still gives -220.
    return m > 0.0 ? 20.0 * std::log10(m) : -200.0;
}

// Takes a point already in polar form, the magnitude in the real part and the phase in radians in
// the imaginary part, as the other methods ending in "la" do.
double CErrCorr::TGetMagnRLla(const Complex& polar) const
{
    return polar.real() > 0.0 ? 20.0 * std::log10(polar.real()) : -200.0;
}

double CErrCorr::TGetMagnRLtoLinear(double db) const
{
    return std::pow(10.0, db / 20.0);
}

// Halves the decibels because a reflected wave runs through the cable twice: -6 dB gives -3 dB one
// way.
double CErrCorr::TGetCableRL(double db) const
{
    return db * 0.5;
}

double CErrCorr::TGetMagnSWR(const Complex& z) const
{
    return Swr(errcorr::Magnitude(z));
}

double CErrCorr::TGetMagnSWRla(const Complex& polar) const
{
    return Swr(polar.real());
}

// Either sign of db gives the same ratio but for rounding: 20 dB is m = 0.1 and 1.1 / 0.9, -20 dB
// is m = 10 and 11 / 9, both about 1.22.
double CErrCorr::RLtoSWR(double db) const
{
    return Swr(std::pow(10.0, db / -20.0));
}

double CErrCorr::TGetPhaseDegrees(const Complex& z) const
{
    return errcorr::PhaseDegrees(z.real(), z.imag());
}

double CErrCorr::TGetPhaseDegreesla(const Complex& polar) const
{
    return polar.imag() * 180.0 / kPi;
}

double CErrCorr::TGetPhaseRadians(const Complex& z) const
{
    double theta = std::atan2(z.imag(), z.real());
    while (theta > kTwoPi)
        theta -= kTwoPi;
    // atan2 gives -pi..pi, so a negative angle needs one turn to land in the range from 0 to 2 pi:
    // -pi/2 becomes 3 pi/2.
    while (theta < 0.0)
        theta += kTwoPi;
    return theta;
}

double CErrCorr::TExPhase2Deg(double degrees) const
{
    // The turns added are the size of the angle over 360, rounded to nearest: 170 stays 170, -200
    // becomes 160.
    return degrees + 360.0 * std::trunc(std::fabs(degrees / 360.0) + 0.5);
}

double CErrCorr::TDeg2Radians(double degrees) const
{
    return degrees * kPi / 180.0;
}

double CErrCorr::TRadians2Deg(double radians) const
{
    return radians * 180.0 / kPi;
}

Complex CErrCorr::TPolar2Rec(double magnitude, double radians) const
{
    return {magnitude * std::cos(radians), magnitude * std::sin(radians)};
}

Complex CErrCorr::TPolar2Rec(const Complex& polar) const
{
    return TPolar2Rec(polar.real(), polar.imag());
}

// Real part of Z0 (1 + gamma) / (1 - gamma). At gamma = 1, an open circuit, the divisor is zero,
// so that point is answered before the division. Gamma = 0 gives the system impedance.
double CErrCorr::GetSmithR(const Complex& gamma) const
{
    if (IsExactly(gamma, 1.0))
        return kUnbounded;
    return (GetSystemZ0() * Div(1.0 + gamma, 1.0 - gamma)).real();
}

double CErrCorr::GetSmithX(const Complex& gamma) const
{
    if (IsExactly(gamma, 1.0))
        return kUnbounded;
    return (GetSystemZ0() * Div(1.0 + gamma, 1.0 - gamma)).imag();
}

// The admittance is the reciprocal form, so the excluded point moves to gamma = -1, a short
// circuit. With a system impedance of 50 ohms, gamma = 0 gives 0.02 siemens.
double CErrCorr::GetSmithG(const Complex& gamma) const
{
    if (IsExactly(gamma, -1.0))
        return kUnbounded;
    return Div(1.0 - gamma, GetSystemZ0() * (1.0 + gamma)).real();
}

double CErrCorr::GetSmithB(const Complex& gamma) const
{
    if (IsExactly(gamma, -1.0))
        return kUnbounded;
    return Div(1.0 - gamma, GetSystemZ0() * (1.0 + gamma)).imag();
}

double CErrCorr::GetSmithC(const Complex& gamma, double hz) const
{
    return Capacitance(GetSmithX(gamma), hz);
}

double CErrCorr::GetSmithL(const Complex& gamma, double hz) const
{
    return Inductance(GetSmithX(gamma), hz);
}

double CErrCorr::GetSeriesR(const Complex& s21) const
{
    if (IsExactly(s21, 1.0))
        return kUnbounded;
    // A series element between two matched ports has Z = 2 Z0 (1 - s21) / s21: at 50 ohms, s21 =
    // 0.5 gives 100 ohms.
    return Div(2.0 * GetSystemZ0() * (1.0 - s21), s21).real();
}

double CErrCorr::GetSeriesX(const Complex& s21) const
{
    if (IsExactly(s21, 1.0))
        return kUnbounded;
    return Div(2.0 * GetSystemZ0() * (1.0 - s21), s21).imag();
}

double CErrCorr::GetSeriesC(const Complex& s21, double hz) const
{
    return Capacitance(GetSeriesX(s21), hz);
}

double CErrCorr::GetSeriesL(const Complex& s21, double hz) const
{
    return Inductance(GetSeriesX(s21), hz);
}

// An element from the line to ground has Z = Z0 s21 / (2 (1 - s21)): at 50 ohms, s21 = 0.5 gives
// 25 ohms. At s21 = 1 nothing loads the line and the divisor is zero.
double CErrCorr::GetShuntR(const Complex& s21) const
{
    if (IsExactly(s21, 1.0))
        return kUnbounded;
    return Div(GetSystemZ0() * s21, 2.0 * (1.0 - s21)).real();
}

double CErrCorr::GetShuntX(const Complex& s21) const
{
    if (IsExactly(s21, 1.0))
        return kUnbounded;
    return Div(GetSystemZ0() * s21, 2.0 * (1.0 - s21)).imag();
}

double CErrCorr::GetShuntC(const Complex& s21, double hz) const
{
    return Capacitance(GetShuntX(s21), hz);
}

double CErrCorr::GetShuntL(const Complex& s21, double hz) const
{
    return Inductance(GetShuntX(s21), hz);
}

double CErrCorr::TGetGroupDelay(const Complex& z1, const Complex& z2, double df) const
{
    return DelayFromPhases(TGetPhaseDegrees(z1), TGetPhaseDegrees(z2), df);
}

namespace
{

// Process-wide limit shared by all callers. Relaxed access is enough because the number guards no
// other data.
std::atomic<int> g_widestPath{static_cast<int>(errcorr::VectorPath::Avx512)};

bool Allowed(errcorr::VectorPath path)
{
    // Compares enumerators as integers, so VectorPath must list its paths from narrow to wide.
    return g_widestPath.load(std::memory_order_relaxed) >= static_cast<int>(path);
}

// The phases of p[0 .. n) into phase[0 .. n): two at a time, one by one
// where a pair holds a point that is not finite.
void PhasesFrom(const Complex* p, std::size_t n, std::size_t j, double* phase)
{
    // Starts at j because a wider pass has already filled the places before it. A pair that is
    // refused is written again in full by the scalar form.
    for (; j + 1 < n; j += 2)
        if (!errcorr::PhaseDegreesPair(p[j], p[j + 1], phase[j], phase[j + 1]))
        {
            phase[j] = errcorr::PhaseDegrees(p[j].real(), p[j].imag());
            phase[j + 1] = errcorr::PhaseDegrees(p[j + 1].real(), p[j + 1].imag());
        }
    if (j < n)
        phase[j] = errcorr::PhaseDegrees(p[j].real(), p[j].imag());
}

} // namespace

namespace
{
// The two overloads let the template below store one by one without knowing its output type.
void Put(double* out, std::size_t k, double phase)
{
    out[k] = phase;
}

void Put(Complex* out, std::size_t k, double phase)
{
    out[k] = Complex(phase, 0.0);
}

// The Phase format's phases of z[0 .. count) into out[0 .. count) (doubles,
// or complex values with a zero imaginary part); doubles with an offset
// where one is given, added as PhaseWithOffset adds it.
template <typename Out>
void PhasesFormat(const Complex* z, std::size_t count, Out* out, const double* offset = nullptr)
{
    if (!z || !out)
        return;
    // In chunks, so that a point the wide passes leave to the one-by-one form
    // sends only the rest of its chunk there.
    constexpr std::size_t kChunk = 256;
    // Both answers are taken once, so a call keeps its choice even if the limit changes while it
    // runs.
    const bool widest = errcorr::HasAvx512();
    const bool wide = errcorr::HasAvx2();
    for (std::size_t start = 0; start < count; start += kChunk)
    {
        const std::size_t n = std::min(kChunk, count - start);
        std::size_t j = 0;
        // The wide pass adds the offset as it stores; the rest of the chunk
        // takes it afterwards.
        std::size_t offsetFrom = 0;
#if defined(__x86_64__)
        if (widest)
        {
            if constexpr (std::is_same_v<Out, double>)
                j = offset ? errcorr::PhaseFormatDegreesAvx512(z + start, n, out + start, *offset)
                           : errcorr::PhaseFormatDegreesAvx512(z + start, n, out + start);
            else
                j = errcorr::PhaseFormatDegreesAvx512(z + start, n, out + start);
            // Points before this place already carry the offset; adding it again below would count
            // it twice.
            offsetFrom = j;
        }
        // Goes on from where the wider pass stopped, or from the chunk's start if that pass did
        // not run. The count returned is relative, hence the addition.
        if (wide)
            j += errcorr::PhaseFormatDegreesAvx2(z + start + j, n - j, out + start + j);
#endif
        for (; j < n; ++j)
            Put(out, start + j, errcorr::PhaseFormatDegrees(z[start + j].real(), z[start + j].imag()));
        // If the wide pass stopped at 200 of 256, only places 200 to 255 take the offset here.
        if constexpr (std::is_same_v<Out, double>)
            if (offset)
                for (std::size_t k = offsetFrom; k < n; ++k)
                    out[start + k] = errcorr::PhaseWithOffset(out[start + k], *offset);
    }
}
} // namespace

bool errcorr::HasAvx2()
{
#if defined(__x86_64__)
    // The processor is asked once, but the limit is read on each call, so a later
    // SetWidestVectorPath still takes effect.
    static const bool has = __builtin_cpu_supports("avx2");
    return has && Allowed(errcorr::VectorPath::Avx2);
#else
    return false;
#endif
}

bool errcorr::HasAvx512()
{
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return has && Allowed(errcorr::VectorPath::Avx512);
#else
    return false;
#endif
}

// Can only narrow the choice: a path the processor lacks stays off whatever is set here.
void errcorr::SetWidestVectorPath(VectorPath path)
{
    g_widestPath.store(static_cast<int>(path), std::memory_order_relaxed);
}

// Scalar reference for the vector passes: the arc tangent where it accepts the parts, otherwise
// the readout's own phase. The AVX2 pass makes the same choice lane by lane, so both must change
// together.
double errcorr::PhaseFormatDegrees(double re, double im)
{
    if (PhaseFormatTakesParts(re, im))
        return PhaseFormatFromParts(re, im);
    return PhaseDegrees(re, im);
}

void CErrCorr::TGetPhasesDegrees(const Complex* z, std::size_t count, double* out) const
{
    PhasesFormat(z, count, out);
}

void CErrCorr::TGetPhasesDegrees(const Complex* z, std::size_t count, Complex* out) const
{
    PhasesFormat(z, count, out);
}

void CErrCorr::TGetPhasesDegrees(const Complex* z, std::size_t count, double* out, double offset) const
{
    PhasesFormat(z, count, out, &offset);
}

// Writes count - 1 delays, out[k] being the one between z[k] and z[k + 1]. With fewer than two
// points out is left untouched.
void CErrCorr::TGetGroupDelays(const Complex* z, std::size_t count, double df, double* out) const
{
    if (!z || !out || count < 2)
        return;
    // Must come before the vector pass, which divides by df without this check.
    if (df < 1e-9)
    {
        // DelayFromPhases gives 0 for every pair.
        std::fill(out, out + count - 1, 0.0);
        return;
    }
    // Each point's phase serves both pairs it belongs to; the phases of a
    // chunk are taken several at a time, then the delays between them.
    constexpr std::size_t kChunk = 256;
    // One place more than a chunk: phase[0] holds the point before it, so n points give n delays.
    double phase[kChunk + 1];
    phase[0] = errcorr::PhaseDegrees(z[0].real(), z[0].imag());
    const bool wide = errcorr::HasAvx2();
    // Starts at 1 because z[0] is already done. For 600 points the chunks hold 256, 256 and 87
    // points, 599 delays in all.
    for (std::size_t start = 1; start < count; start += kChunk)
    {
        const std::size_t n = std::min(kChunk, count - start);
        const Complex* p = z + start;
        std::size_t j = 0;
#if defined(__x86_64__)
        if (wide)
            j = errcorr::PhaseDegreesAvx2(p, n, phase + 1);
#endif
        // Completes what the vector pass left, all of it if none ran; the delays below read
        // phase[0] to phase[n].
        PhasesFrom(p, n, j, phase + 1);
#if defined(__x86_64__)
        if (wide)
            errcorr::DelaysFromPhasesAvx2(phase, n, df, out + start - 1);
        else
#endif
            for (std::size_t k = 0; k < n; ++k)
                out[start - 1 + k] = DelayFromPhases(phase[k], phase[k + 1], df);
        // Carries the last phase over, so the pair that straddles two chunks gets its delay.
        phase[0] = phase[n];
    }
}

double CErrCorr::TGetGroupDelayla(const Complex& p1, const Complex& p2, double df) const
{
    return DelayFromPhases(p1.imag() * 180.0 / kPi, p2.imag() * 180.0 / kPi, df);
}

Complex CErrCorr::RealImagInter(const Complex& z1, const Complex& z2, double x1, double x, double x2) const
{
    // Equal abscissas give t = 0 and so the first point. t is not clamped: an x outside x1..x2
    // extrapolates.
    const double t = x1 != x2 ? (x - x1) / (x2 - x1) : 0.0;
    const double phi1 = TGetPhaseDegrees(z1);
    double phi2 = TGetPhaseDegrees(z2);
    if (phi1 < 0.0 && phi2 > 0.0)
        phi2 -= 360.0;
    if (phi1 > 0.0 && phi2 < 0.0)
        phi2 += 360.0;
    double phi = phi1 + (phi2 - phi1) * t;
    // Brings the result back into -180..180: -185 becomes 175.
    if (phi < -180.0)
        phi += 360.0;
    if (phi > 180.0)
        phi -= 360.0;
    // Magnitude and phase are interpolated apart, so two points of magnitude 1 give a point of
    // magnitude 1, where a straight line between them would cut inside the circle.
    const double m = errcorr::Magnitude(z1) + (errcorr::Magnitude(z2) - errcorr::Magnitude(z1)) * t;
    const double rad = phi * kPi / 180.0;
    return {m * std::cos(rad), m * std::sin(rad)};
}
