// The stored magnitude/phase form of calibration standards, many points at
// a time: the floats the runtime's hypot and atan2 give, to the bit, and the
// points back within 1e-15 of the runtime's sine and cosine.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "core/utils.h"
#include "errcorr.h"

namespace
{
using CF = std::complex<float>;

// The stored form one point at a time through the runtime, as the channels
// took it before it had an array form: the oracle. Each step is taken within
// half a turn.
int OracleWrap(int m, double previous, double current)
{
    if (previous > 0 && current < 0 && current - previous <= -180)
        return m + 1;
    if (previous < 0 && current > 0 && current - previous >= 180)
        return m - 1;
    return m;
}

void OracleMagnitudePhase(CF* points, int n)
{
    int wraps = 0;
    double previous = 0;
    for (int i = 0; i < n; ++i)
    {
        const std::complex<double> v(points[i]);
        const double phase = std::arg(v) * 180.0 / std::numbers::pi;
        if (i > 0)
            wraps = OracleWrap(wraps, previous, phase);
        previous = phase;
        points[i] = CF(float(std::abs(v)), float(phase + 360.0 * wraps));
    }
}

bool SameFloat(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

template <typename Body> void OnEveryPath(Body body)
{
    using errcorr::VectorPath;
    for (VectorPath path : {VectorPath::Plain, VectorPath::Avx2, VectorPath::Avx512})
    {
        errcorr::SetWidestVectorPath(path);
        body(int(path));
    }
    errcorr::SetWidestVectorPath(VectorPath::Avx512);
}

// Runs of points that make the stored form awkward: zeros of both signs,
// the axes, denormals, the ends of the float range, NaN and infinity;
// magnitudes a hair from a float rounding edge (|z| = re sqrt(1 + (im/re)^2)
// with im^2 / 2 re near half a unit of re); phases stepping by about 90
// degrees across the seam (the wrap's edge) and spinning many turns; and
// random points over the whole range.
std::vector<std::vector<CF>> AwkwardRuns()
{
    std::vector<std::vector<CF>> runs;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float big = std::numeric_limits<float>::max();
    std::vector<CF> odd;
    for (float re : {0.0f, -0.0f, 1.0f, -1.0f, tiny, -tiny, 1e-40f, big, -big, inf, -inf, nan})
        for (float im : {0.0f, -0.0f, 1.0f, -1.0f, tiny, -tiny, 3e-39f, big, -big, inf, -inf, nan})
            odd.emplace_back(re, im);
    runs.push_back(odd);

    std::vector<CF> edges;
    for (float re : {1.0f, 1.5f, 1.9999999f, 3.0f, 1e-20f, 7e30f})
    {
        const double half = double(re) * 0x1p-24;
        const double center = std::sqrt(2.0 * double(re) * half);
        float im = float(center * 0.999);
        for (int k = 0; k < 4000 && im < float(center * 1.001); ++k, im = std::nextafter(im, inf))
            edges.emplace_back(re, k % 2 ? im : -im);
    }
    runs.push_back(edges);

    // Magnitudes whose double lies within two units in the last place of a
    // float rounding edge: re in [1, 2) and im with re + im^2 / 2 re about
    // re + 2^-24, the midpoint above re, on a grid of both.
    std::vector<CF> nearTies;
    for (float re = 1.25f, k = 0; k < 1500; ++k, re = std::nextafter(re, 2.0f))
    {
        float im = float(std::sqrt(2.0 * double(re) * 0x1p-24) * 0.9999);
        for (int l = 0; l < 1500; ++l, im = std::nextafter(im, 1.0f))
        {
            const double m = std::sqrt(double(re) * re + double(im) * im);
            const double tie = double(re) + 0x1p-24;
            if (std::fabs(m - tie) <= 2.0 * 0x1p-52)
                nearTies.emplace_back(re, l % 2 ? im : -im);
        }
    }
    runs.push_back(nearTies);

    // A point and the same turned by -90 degrees exactly (parts swapped, one
    // negated): a phase step at the wrap's edge, -90 degrees within the
    // phases' rounding.
    std::vector<CF> quarterTurns;
    std::mt19937 turns(90);
    std::uniform_real_distribution<float> part(1e-3f, 10.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const float a = part(turns), b = part(turns);
        quarterTurns.emplace_back(a, b);
        quarterTurns.emplace_back(b, -a);
        // and from below the axis: +90 across the seam the other way
        quarterTurns.emplace_back(-b, -a);
        quarterTurns.emplace_back(-a, b);
    }
    runs.push_back(quarterTurns);

    // Steps of about 90 degrees through the float rounding of the points.
    for (double start : {45.0, 135.0, -45.0, 44.999999, 45.000001, 89.0})
    {
        std::vector<CF> seam;
        for (int i = 0; i < 64; ++i)
        {
            const double d = start + (i % 2 ? -90.0 : 0.0) + (i % 3) * 1e-7;
            seam.push_back(CF(std::polar(0.5, d * std::numbers::pi / 180.0)));
        }
        runs.push_back(seam);
    }
    std::vector<CF> spin;
    for (int i = 0; i < 30001; ++i)
        spin.push_back(CF(std::polar(0.3 + 0.2 * std::sin(i * 1e-3), -0.07 * i)));
    runs.push_back(spin);

    std::mt19937_64 random(57);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int r = 0; r < 4; ++r)
    {
        std::vector<CF> run;
        for (int i = 0; i < 50000; ++i)
        {
            const double magnitude = std::pow(10.0, -30.0 + 60.0 * unit(random));
            const double angle = std::numbers::pi * (2.0 * unit(random) - 1.0);
            run.push_back(CF(std::polar(magnitude, angle)));
        }
        runs.push_back(run);
    }
    return runs;
}

} // namespace

TEST(StoredPolarForm, FloatsAreTheRuntimesToTheBit)
{
    const auto runs = AwkwardRuns();
    OnEveryPath(
        [&](int path)
        {
            for (std::size_t r = 0; r < runs.size(); ++r)
            {
                std::vector<CF> ours = runs[r], want = runs[r];
                ConvertToMagnitudePhase(ours.data(), int(ours.size()));
                OracleMagnitudePhase(want.data(), int(want.size()));
                for (std::size_t i = 0; i < ours.size(); ++i)
                {
                    ASSERT_TRUE(SameFloat(ours[i].real(), want[i].real()))
                        << "path " << path << " run " << r << " point " << i << " " << runs[r][i];
                    ASSERT_TRUE(SameFloat(ours[i].imag(), want[i].imag()))
                        << "path " << path << " run " << r << " point " << i << " " << runs[r][i];
                }
            }
        });
}

// The library's parts before the float rounding: within a few units in the
// last place of the runtime's (the rounding edges above need no more).
TEST(StoredPolarForm, PartsAreWithinAFewUnitsOfTheRuntimes)
{
    std::vector<CF> z = AwkwardRuns().back();
    OnEveryPath(
        [&](int path)
        {
            std::vector<double> magnitude(z.size()), degrees(z.size());
            errcorr::StoredPolarParts(z.data(), z.size(), magnitude.data(), degrees.data());
            for (std::size_t i = 0; i < z.size(); ++i)
            {
                const std::complex<double> v(z[i]);
                const double m = std::abs(v), d = std::arg(v) * 180.0 / std::numbers::pi;
                ASSERT_LE(std::fabs(magnitude[i] - m), 2.5e-16 * m) << path << " " << z[i];
                ASSERT_LE(std::fabs(degrees[i] - d), 1e-15 * std::fabs(d)) << path << " " << z[i];
            }
        });
}

// The points of stored (magnitude, degrees) pairs against the runtime's
// polar form of the same reduced phase: within 1e-15 of the magnitude, and
// NaN where the runtime gives NaN.
TEST(StoredPolarForm, PointsBackAreWithin1e15OfTheRuntimes)
{
    std::vector<CF> stored;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float m : {0.0f, 1.0f, 0.37f, 1e-30f, 3e30f, inf, nan})
        for (float d : {0.0f, -0.0f, 45.0f, 90.0f, -90.0f, 180.0f, -180.0f, 270.0f, 359.99997f, 360.0f, -360.0f,
                        720.0f, 1e5f, -98765.4f, 1e30f, -3e38f, inf, -inf, nan})
            stored.emplace_back(m, d);
    std::mt19937_64 random(75);
    std::uniform_real_distribution<float> phase(-20000.0f, 20000.0f), unit(0.0f, 1.0f);
    for (int i = 0; i < 100000; ++i)
        stored.emplace_back(0.01f + unit(random), i % 2 ? phase(random) : phase(random) * 1e-3f);
    OnEveryPath(
        [&](int path)
        {
            std::vector<std::complex<double>> back(stored.size());
            errcorr::ComplexFromStoredPolar(stored.data(), stored.size(), back.data());
            for (std::size_t i = 0; i < stored.size(); ++i)
            {
                const std::complex<double> p(stored[i]);
                const std::complex<double> want = InterpolateStoredMagPhase(p, p, 1.0, 1.0, 1.0);
                const double scale = std::abs(p.real());
                if (std::isnan(want.real()) || std::isnan(want.imag()) || std::isinf(scale))
                {
                    EXPECT_EQ(std::isnan(back[i].real()), std::isnan(want.real())) << path << " " << stored[i];
                    EXPECT_EQ(std::isnan(back[i].imag()), std::isnan(want.imag())) << path << " " << stored[i];
                    continue;
                }
                ASSERT_LE(std::abs(back[i] - want), 1e-15 * scale) << path << " " << stored[i] << " " << back[i]
                                                                  << " " << want;
            }
        });
}
