// Every display format through the trace's chain on awkward points (zeros
// of either sign, NaN, infinities, magnitudes from 1e-140 to 1e140, the
// +-180 degree seam) against a plain point-by-point reference: the library's
// one-point conversions, then the phase offset, the unwrap and the smoothing
// as written out here; data and memory, in one reformat and in blocks with a
// repeated stimulus where two blocks meet, with data math and electrical
// delay, and through the time-domain transform and the gate.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "errcorr.h"
#include "model/trace.h"
#include "model/traceformatconverter.h"

namespace
{

using CD = std::complex<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kBlock = 7;
// A point whose stimulus repeats the one before it, at the start of a block.
constexpr int kRepeated = 2 * kBlock;

const char* const kFormatNames[] = {"Log Mag",      "SWR",          "Phase",       "Expand Phase", "Group Delay",
                                    "Lin Mag",      "Real",         "Imag",        "Impedance",    "Smith(Log)",
                                    "Smith(Lin)",   "Smith(Re/Im)", "Smith(R+jX)", "Smith(G+jB)",  "Polar(Log)",
                                    "Polar(Lin)",   "Polar(Re/Im)"};

CD Degrees(double magnitude, double degrees)
{
    return std::polar(magnitude, degrees * std::numbers::pi / 180.0);
}

std::vector<CD> AwkwardPoints()
{
    std::vector<CD> z = {CD(0, 0),     CD(-0.0, 0),   CD(0, -0.0),      CD(-0.0, -0.0),    CD(kNaN, 0),
                         CD(0, kNaN),  CD(kNaN, kNaN), CD(kInf, 0),     CD(-kInf, 1),      CD(1, kInf),
                         CD(1, 0),     CD(-1, 0),     CD(-1, -0.0),     CD(-1, 1e-17),     CD(-1, -1e-17),
                         CD(1, 1e-300), CD(1e-300, -1e-300), CD(0.5, 0), CD(-2, 0), CD(0, 3)};
    for (int k = -140; k <= 140; k += 20)
        for (double deg : {0.0, 0.001, 0.5, 45.0, 90.0, 135.0, 179.9999, 180.0, -179.9999, -90.0, -0.5})
            z.push_back(Degrees(std::pow(10.0, k), deg));
    // A delayed transmission that falls through the seam many times.
    for (int i = 0; i < 120; ++i)
        z.push_back(Degrees(0.5 + 0.001 * i, -17.7 * i));
    return z;
}

// Points every format turns into finite numbers, for the smoothing and the
// transforms, which spread one point's value over its neighbours.
std::vector<CD> TamePoints()
{
    std::vector<CD> z = {CD(0, 0), CD(-1, 1e-17), CD(-1, -1e-17), CD(-1, 0), CD(1e-3, 0), CD(0, -2)};
    for (int i = 0; i < 160; ++i)
        z.push_back(Degrees(0.4 + 0.002 * i, -13.1 * i + 179.99));
    return z;
}

std::vector<double> Stimulus(int n)
{
    std::vector<double> f(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        f[size_t(i)] = 1e9 + 1e6 * i;
    f[kRepeated] = f[kRepeated - 1];
    return f;
}

// A memory trace: magnitudes from 0.5 in seven steps, the phase turning by
// degreesPerPoint.
std::vector<CD> TurningPoints(int n, double degreesPerPoint)
{
    std::vector<CD> z;
    for (int i = 0; i < n; ++i)
        z.push_back(Degrees(0.5 + 0.01 * (i % 7), degreesPerPoint * i));
    return z;
}

double WrapOnce(double d)
{
    return d > 180.0 ? d - 360.0 : (d < -180.0 ? d + 360.0 : d);
}

bool IsSmithName(const std::string& f)
{
    return f.rfind("Smith(", 0) == 0;
}

bool IsChartName(const std::string& f)
{
    return IsSmithName(f) || f.rfind("Polar(", 0) == 0;
}

struct Setting
{
    std::string format;
    double offset = 0;
    bool smoothing = false;
    int block = 0; // 0: one reformat of the whole trace
    // The group delay over each pair's own step; else over the first step,
    // as of transformed points, which have no frequency steps of their own.
    bool ownSteps = true;
};

// The point the group delay takes as the one before block start i; by
// default none before 0, else the point before i.
using Before = std::function<CD(int)>;

// The formatted first and second values of z as a trace with this setting
// shows them, worked out point by point.
void Reference(const CErrCorr& calc, const Setting& s, const std::vector<CD>& z, const std::vector<double>& f,
               const Before& before, std::vector<double>& first, std::vector<double>& second)
{
    const int n = int(z.size());
    std::vector<CD> v(z.size());
    auto phase = [&](const CD& p)
    {
        double d = 0;
        calc.TGetPhasesDegrees(&p, 1, &d);
        return d;
    };
    for (int i = 0; i < n; ++i)
    {
        const CD p = z[size_t(i)];
        double x = 0;
        const std::string& F = s.format;
        if (IsChartName(F))
        {
            v[size_t(i)] = p;
            if (s.offset != 0)
                v[size_t(i)] = calc.TPolar2Rec(
                    calc.TGetMagnLinear(p), calc.TDeg2Radians(WrapOnce(calc.TGetPhaseDegrees(p) + s.offset)));
            continue;
        }
        if (F == "Log Mag")
            x = calc.TGetMagnRL(p);
        else if (F == "SWR")
            x = calc.TGetMagnSWR(p);
        else if (F == "Phase")
            x = WrapOnce(phase(p) + s.offset);
        else if (F == "Expand Phase")
            x = phase(p);
        else if (F == "Lin Mag")
            x = calc.TGetMagnLinear(p);
        else if (F == "Real")
            x = p.real();
        else if (F == "Imag")
            x = p.imag();
        else if (F == "Impedance")
            x = std::fabs(CTraceFormatConverter::ImpedanceMagnitude(p));
        else if (F == "Group Delay")
        {
            // Each value from the point before it; a block's first point
            // with none before it (an exact zero) from the pair after it;
            // each pair over its own step (none at the repeated point).
            const bool blockStart = i == 0 || (s.block > 0 && i % s.block == 0);
            CD previous = i > 0 ? z[size_t(i - 1)] : CD(0, 0);
            if (blockStart && before)
                previous = before(i);
            auto step = [&](int k)
            { return !s.ownSteps ? f[1] - f[0] : k > 0 ? f[size_t(k)] - f[size_t(k - 1)] : 0.0; };
            x = blockStart && previous == CD(0, 0) ? calc.TGetGroupDelay(p, z[size_t(i + 1)], step(i + 1)) * 1e-9
                                                   : calc.TGetGroupDelay(previous, p, step(i)) * 1e-9;
        }
        v[size_t(i)] = CD(x, 0);
    }
    if (s.format == "Expand Phase")
    {
        int turns = 0;
        for (int i = 1; i < n; ++i)
        {
            const double a = phase(z[size_t(i - 1)]);
            const double b = phase(z[size_t(i)]);
            // Each step within half a turn.
            if (a > 0 && b < 0 && b - a <= -180)
                ++turns;
            else if (a < 0 && b > 0 && b - a >= 180)
                --turns;
            v[size_t(i)] = CD(b + 360.0 * turns, 0);
        }
    }
    // Each point shows its own value, also the two that share a stimulus
    // where two blocks meet.
    const std::vector<CD>& shown = v;
    first.assign(z.size(), 0);
    second.assign(z.size(), 0);
    const int w = s.smoothing ? calc.TGetSmoothPointNum(5.0, n) : 1;
    const int h = w / 2;
    for (int k = 0; k < n; ++k)
    {
        if (w <= 1 || h + 2 >= n)
        {
            first[size_t(k)] = shown[size_t(k)].real();
            second[size_t(k)] = shown[size_t(k)].imag();
            continue;
        }
        double a = 0, b = 0;
        const int lo = std::max(k - h, 0), hi = std::min(k + h, n - 1);
        for (int t = lo; t <= hi; ++t)
        {
            a += v[size_t(t)].real();
            b += v[size_t(t)].imag();
        }
        first[size_t(k)] = a / (hi - lo + 1);
        second[size_t(k)] = b / (hi - lo + 1);
    }
}

// Within 1e-12 of the larger magnitude (of the values a window of the
// smoothing adds up, when smoothed), NaN where the reference is NaN; exact:
// the same number to the bit, the sign of a zero too.
void ExpectSame(const std::vector<double>& want, const double* got, double scale, const std::string& what,
                bool exact = false)
{
    for (size_t i = 0; i < want.size(); ++i)
    {
        const double a = want[i], b = got[i];
        if (std::isnan(a) || std::isnan(b))
        {
            ASSERT_TRUE(std::isnan(a) && std::isnan(b)) << what << " at " << i << ": " << a << " " << b;
            continue;
        }
        if (exact)
        {
            ASSERT_TRUE(a == b && std::signbit(a) == std::signbit(b)) << what << " at " << i << ": " << a << " " << b;
        }
        if (a == b)
            continue;
        const double bound = 1e-12 * std::max({std::fabs(a), std::fabs(b), scale});
        ASSERT_LE(std::fabs(a - b), bound) << what << " at " << i << ": " << a << " " << b;
    }
}

double LargestMagnitude(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v)
        if (std::isfinite(x))
            m = std::max(m, std::fabs(x));
    return m;
}

void Sweep(CTrace& t, const CErrCorr& calc, const std::vector<double>& f, const std::vector<CD>& z, int block)
{
    const int n = int(z.size());
    t.SetPointCount(n);
    for (int i = 0; i < n; ++i)
        t.SetCorrectedPoint(i, z[size_t(i)]);
    if (block == 0)
    {
        t.ReformatTrace(&calc, f.data());
        return;
    }
    for (int s = 0; s < n; s += block)
    {
        t.SetBlockRange(s, std::min(n, s + block));
        t.ProcessBlock(&calc, f.data());
    }
}

std::string Describe(const Setting& s)
{
    return s.format + " offset " + std::to_string(s.offset) + (s.smoothing ? " smoothed" : "") + " block " +
           std::to_string(s.block);
}

TEST(FormatChain, EveryFormatOnAwkwardPointsAsPointByPoint)
{
    const CErrCorr calc;
    for (const char* format : kFormatNames)
        for (double offset : {0.0, -0.0, 30.0, -175.0})
            for (bool smoothing : {false, true})
                for (int block : {0, kBlock})
                {
                    const Setting s{format, offset, smoothing, block};
                    const std::vector<CD> z = smoothing ? TamePoints() : AwkwardPoints();
                    const int n = int(z.size());
                    const std::vector<double> f = Stimulus(n);
                    // The memory: the same points in the other order.
                    const std::vector<CD> memory(z.rbegin(), z.rend());
                    CTrace t(0, 0);
                    t.SetFormat(format);
                    t.SetPhaseOffset(offset);
                    t.SetSmoothingOn(smoothing);
                    t.SetSmoothingAperture(5.0);
                    for (int i = 0; i < n; ++i)
                        t.GetMemoryData()[i] = memory[size_t(i)];
                    Sweep(t, calc, f, z, block);
                    // Unsmoothed, each value is the reference's to the bit
                    // (the group delay's pairs from the library's array form).
                    const bool exact = !smoothing && std::string(format) != "Group Delay";
                    std::vector<double> first, second;
                    Reference(calc, s, z, f, {}, first, second);
                    ExpectSame(first, t.GetFormattedData(), smoothing ? LargestMagnitude(first) : 0.0,
                               Describe(s) + " data", exact);
                    ExpectSame(second, t.GetFormattedData2(), smoothing ? LargestMagnitude(second) : 0.0,
                               Describe(s) + " data 2", exact);
                    // The memory in one block, with the smoothing the data's
                    // store set.
                    t.SetBlockRange(0, n);
                    t.ReformatMemory(&calc, f.data());
                    Reference(calc, {format, offset, smoothing, 0}, memory, f, {}, first, second);
                    ExpectSame(first, t.GetFormattedMemory(), smoothing ? LargestMagnitude(first) : 0.0,
                               Describe(s) + " memory", exact);
                    ExpectSame(second, t.GetFormattedMemory2(), smoothing ? LargestMagnitude(second) : 0.0,
                               Describe(s) + " memory 2", exact);
                }
}

// Data math and electrical delay change the points before the format: the
// format then sees the combined and turned points.
TEST(FormatChain, MathAndDelayBeforeTheFormat)
{
    const CErrCorr calc;
    const std::vector<CD> z = AwkwardPoints();
    const int n = int(z.size());
    const std::vector<double> f = Stimulus(n);
    const std::vector<CD> memory = TurningPoints(n, 11.0);
    const double delay = 1.3e-9;
    for (const char* format : {"Phase", "Log Mag", "Smith(Lin)", "Polar(Re/Im)", "Group Delay"})
        for (int block : {0, kBlock})
        {
            std::vector<CD> product(z.size()), turned(z.size());
            for (int i = 0; i < n; ++i)
            {
                product[size_t(i)] = z[size_t(i)] * memory[size_t(i)];
                const CD p = z[size_t(i)];
                turned[size_t(i)] =
                    calc.TPolar2Rec(calc.TGetMagnLinear(p),
                                    calc.TDeg2Radians(WrapOnce(calc.TGetPhaseDegrees(p) +
                                                               calc.TEDelayDegrees(delay * 1e9, f[size_t(i)], 1.0))));
            }
            const bool takesDelay = std::string(format) != "Log Mag";
            const Setting s{format, 0.0, false, block};
            struct
            {
                const char* what;
                int operation;
                double delay;
                const std::vector<CD>& points;
            } cases[] = {{"data x memory", 1, 0.0, product}, {"delay", 4, delay, takesDelay ? turned : z}};
            for (const auto& c : cases)
            {
                CTrace t(0, 0);
                t.SetFormat(format);
                for (int i = 0; i < n; ++i)
                    t.GetMemoryData()[i] = memory[size_t(i)];
                t.SetMathOperation(c.operation);
                t.SetElectricalDelay(c.delay);
                Sweep(t, calc, f, z, block);
                std::vector<double> first, second;
                Reference(calc, s, c.points, f, {}, first, second);
                ExpectSame(first, t.GetFormattedData(), 0.0, Describe(s) + " " + c.what);
                ExpectSame(second, t.GetFormattedData2(), 0.0, Describe(s) + " " + c.what + " 2");
            }
        }
}

// A trace with an electrical delay lands on the same points in every polar
// and Smith format: the formats differ in their readouts, not in the points.
TEST(FormatChain, DelayTurnsThePointsOfEveryChartFormatAlike)
{
    const CErrCorr calc;
    const std::vector<CD> z = TamePoints();
    const int n = int(z.size());
    const std::vector<double> f = Stimulus(n);
    auto points = [&](const char* format)
    {
        CTrace t(0, 0);
        t.SetFormat(format);
        t.SetElectricalDelay(0.7e-9);
        Sweep(t, calc, f, z, 0);
        std::vector<CD> out;
        for (int i = 0; i < n; ++i)
            out.emplace_back(t.GetFormattedData()[i], t.GetFormattedData2()[i]);
        return out;
    };
    const std::vector<CD> reference = points("Polar(Lin)");
    // The delay turns the points: 0.7 ns at the sweep's frequencies is no
    // whole number of turns.
    double moved = 0;
    for (int i = 0; i < n; ++i)
        moved = std::max(moved, std::abs(reference[size_t(i)] - z[size_t(i)]));
    EXPECT_GT(moved, 1e-3);
    for (const char* format : {"Polar(Log)", "Polar(Re/Im)", "Smith(Lin)", "Smith(Re/Im)"})
    {
        const std::vector<CD> other = points(format);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(other[size_t(i)], reference[size_t(i)]) << format << " point " << i;
    }
}

// A phase offset, with or without a delay, turns the points of every polar
// and Smith format alike, by the offset: the same trace lands on the same
// points in each chart.
TEST(FormatChain, PhaseOffsetTurnsThePointsOfEveryChartFormatAlike)
{
    const CErrCorr calc;
    const std::vector<CD> z = TamePoints();
    const int n = int(z.size());
    const std::vector<double> f = Stimulus(n);
    for (double delay : {0.0, 0.7e-9})
    {
        auto points = [&](const char* format, double offset)
        {
            CTrace t(0, 0);
            t.SetFormat(format);
            t.SetElectricalDelay(delay);
            t.SetPhaseOffset(offset);
            Sweep(t, calc, f, z, 0);
            std::vector<CD> out;
            for (int i = 0; i < n; ++i)
                out.emplace_back(t.GetFormattedData()[i], t.GetFormattedData2()[i]);
            return out;
        };
        const std::vector<CD> plain = points("Smith(Re/Im)", 0);
        const std::vector<CD> reference = points("Smith(Re/Im)", 37.5);
        // Turned by the offset: the same magnitude, the angle 37.5 degrees on.
        for (int i = 0; i < n; ++i)
        {
            EXPECT_NEAR(std::abs(reference[size_t(i)]), std::abs(plain[size_t(i)]), 1e-6) << i;
            if (std::abs(plain[size_t(i)]) == 0)
                continue; // the origin has no angle to turn
            const double turn = std::arg(reference[size_t(i)] / plain[size_t(i)]) * 180 / std::numbers::pi;
            EXPECT_NEAR(turn, 37.5, 1e-4) << delay << " point " << i;
        }
        for (const char* format : {"Polar(Log)", "Polar(Lin)", "Polar(Re/Im)", "Smith(Log)", "Smith(Lin)"})
        {
            const std::vector<CD> other = points(format, 37.5);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(other[size_t(i)], reference[size_t(i)]) << format << " " << delay << " point " << i;
        }
    }
}

// After the time-domain transform, and through the gate alone, every format
// shows the transformed points as the pass-through format gives them.
TEST(FormatChain, TransformedPointsInEveryFormat)
{
    const CErrCorr calc;
    const std::vector<CD> z = TamePoints();
    const int n = int(z.size());
    std::vector<double> f = Stimulus(n);
    f[kRepeated] = f[kRepeated - 1] + 5e5;
    for (bool transform : {true, false})
        for (int block : {0, kBlock})
        {
            auto setUp = [&](CTrace& t, const char* format)
            {
                t.SetFormat(format);
                t.SetTimeDomainOn(transform);
                t.SetGatingOn(!transform);
                t.SetGateRange(-2e-9, 5e-9, 1.5e-9, 7e-9);
                t.SetPhaseOffset(30.0);
            };
            // The transformed points themselves: the offset turns the
            // points of the charts too.
            CTrace plain(0, 0);
            setUp(plain, "Polar(Re/Im)");
            plain.SetPhaseOffset(0.0);
            Sweep(plain, calc, f, z, block);
            std::vector<CD> points;
            for (int i = 0; i < n; ++i)
                points.emplace_back(plain.GetFormattedData()[i], plain.GetFormattedData2()[i]);
            for (const char* format : kFormatNames)
            {
                CTrace t(0, 0);
                setUp(t, format);
                Sweep(t, calc, f, z, block);
                // One block at the end of the sweep: no value is carried
                // back, and the group delay of its first point has no point
                // before it, however the sweep came in.
                const Setting s{format, 30.0, false, 0, false};
                const Before before = [](int) { return CD(0, 0); };
                std::vector<double> first, second;
                Reference(calc, s, points, f, before, first, second);
                const std::string what = std::string(transform ? "time domain " : "gated ") + Describe(s) +
                                         " fed in blocks of " + std::to_string(block);
                ExpectSame(first, t.GetFormattedData(), 0.0, what);
                ExpectSame(second, t.GetFormattedData2(), 0.0, what + " 2");
            }
        }
}

// Showing the memory beside the data changes neither during a sweep in
// blocks: the unwrap and the group delay of each carry their own state from
// one block to the next.
TEST(FormatChain, MemoryShownBesideTheDataInBlocks)
{
    const CErrCorr calc;
    const std::vector<CD> z = AwkwardPoints();
    const int n = int(z.size());
    const std::vector<double> f = Stimulus(n);
    std::vector<CD> memory = TurningPoints(n, 23.0);
    memory[size_t(3 * kBlock - 1)] = CD(0, 0); // the memory's own zero before a block
    for (const char* format : {"Expand Phase", "Group Delay", "Phase"})
    {
        CTrace alone(0, 0), both(0, 1);
        for (CTrace* t : {&alone, &both})
        {
            t->SetFormat(format);
            for (int i = 0; i < n; ++i)
                t->GetMemoryData()[i] = memory[size_t(i)];
        }
        both.SetDisplay(TraceDisplay::DataAndMemory);
        // Two sweeps: the second starts from what the first left.
        for (int sweep = 0; sweep < 2; ++sweep)
        {
            Sweep(alone, calc, f, z, kBlock);
            Sweep(both, calc, f, z, kBlock);
        }
        const Setting s{format, 0.0, false, kBlock};
        std::vector<double> first, second;
        Reference(calc, s, z, f, {}, first, second);
        ExpectSame(first, alone.GetFormattedData(), 0.0, Describe(s) + " data alone");
        ExpectSame(first, both.GetFormattedData(), 0.0, Describe(s) + " data beside the memory");
        Reference(calc, s, memory, f, {}, first, second);
        ExpectSame(first, both.GetFormattedMemory(), 0.0, Describe(s) + " memory beside the data");
    }
}

} // namespace
