// Points per second of the per-point correction and format conversions over a
// full 20001-point sweep.

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "errcorr.h"

namespace
{

using Complex = std::complex<double>;

// Sizes the inputs, outputs and item counts together, so a change here keeps them consistent.
constexpr int kPoints = 20001;

// Draws values with magnitude uniform in lo to hi and phase over nearly the full circle. The
// generator starts from the given seed, so benchmarks passing the same arguments work on identical
// data.
std::vector<Complex> RandomValues(size_t count, double lo, double hi, unsigned seed)
{
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> mag(lo, hi);
    std::uniform_real_distribution<double> phase(-3.14159, 3.14159);
    std::vector<Complex> v(count);
    for (Complex& z : v)
        z = std::polar(mag(gen), phase(gen));
    return v;
}

// Terms with realistic sizes: tracking near 1, the rest small.
std::vector<Complex> RandomTerms(size_t perPoint, unsigned seed)
{
    std::vector<Complex> t = RandomValues(perPoint * kPoints, 0.0, 0.2, seed);
    // Drawn from the next seed, so these sizes don't follow the sequence that produced the small
    // terms.
    const std::vector<Complex> tracking = RandomValues(perPoint * kPoints, 0.5, 1.0, seed + 1);
    // Terms come in threes with tracking last. With 3 terms a point that is slot 2; with 12 it is
    // slots 2, 5, 8 and 11. perPoint must be a multiple of 3 for the slots to stay the same from
    // point to point.
    for (size_t i = 0; i < t.size(); ++i)
        if (i % 3 == 2)
            t[i] = tracking[i];
    return t;
}

// Twelve terms a point, the same for both two-port benchmarks. Layout per
// direction: ED ES ER EX EL ET; tracking at 2 and 5.
std::vector<Complex> TwoPortTerms()
{
    std::vector<Complex> terms = RandomTerms(12, 3);
    const std::vector<Complex> tracking = RandomValues(2 * kPoints, 0.5, 1.0, 4);
    // Slots 5 and 11 end the two six-term directions. Point 1, for example, takes terms[17] and
    // terms[23] from tracking[2] and tracking[3].
    for (int p = 0; p < kPoints; ++p)
    {
        terms[12 * p + 5] = tracking[2 * p];
        terms[12 * p + 11] = tracking[2 * p + 1];
    }
    return terms;
}

// Returns a calculator set to a 50 ohm system, the same impedance the standards in
// BM_OnePortCalError use.
CErrCorr Calculator()
{
    CErrCorr ec;
    ec.TSetSystemZ0(50.0);
    return ec;
}

// Inputs are built before the timed loop, so only the correction counts. Point p uses the three
// terms from index 3 * p.
void BM_OnePortCorrect(benchmark::State& state)
{
    const CErrCorr ec = Calculator();
    const std::vector<Complex> terms = RandomTerms(3, 1);
    const std::vector<Complex> readings = RandomValues(kPoints, 0.0, 1.0, 2);
    std::vector<Complex> out(kPoints);
    for (auto _ : state)
    {
        for (int p = 0; p < kPoints; ++p)
            ec.TOnePortCorrect(readings[p], &terms[3 * p], out[p]);
        // Together with ClobberMemory this makes the stored results count as used; otherwise the
        // compiler could drop the loop that writes them.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // One pass counts as 20001 items, so the reported item rate is points per second.
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_OnePortCorrect);

// All four S-parameters of every point: four calls per point.
void BM_FullTwoPortCorrect(benchmark::State& state)
{
    const CErrCorr ec = Calculator();
    const std::vector<Complex> terms = TwoPortTerms();
    const std::vector<Complex> readings = RandomValues(4 * kPoints, 0.0, 1.0, 5);
    std::vector<Complex> out(4 * kPoints);
    for (auto _ : state)
    {
        // The four calls for a point get the same readings and terms; only the selector and the
        // output slot differ.
        for (int p = 0; p < kPoints; ++p)
            for (int which = 0; which < 4; ++which)
                ec.TFullTwoPortCorrect(which, &readings[4 * p], &terms[12 * p], out[4 * p + which]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counts points, not calls, so the rate compares directly with BM_FullTwoPortCorrectAll.
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FullTwoPortCorrect);

// The same work as one call per point.
void BM_FullTwoPortCorrectAll(benchmark::State& state)
{
    const CErrCorr ec = Calculator();
    // Terms and readings come from the same seeds as in BM_FullTwoPortCorrect, so the two differ
    // only in how they call the calculator.
    const std::vector<Complex> terms = TwoPortTerms();
    const std::vector<Complex> readings = RandomValues(4 * kPoints, 0.0, 1.0, 5);
    std::vector<Complex> out(4 * kPoints);
    for (auto _ : state)
    {
        for (int p = 0; p < kPoints; ++p)
            ec.TFullTwoPortCorrectAll(&readings[4 * p], &terms[12 * p], &out[4 * p]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FullTwoPortCorrectAll);

// Runs for 2, 3 and 4 ports. The stride stays at 16 values a point, enough for a 4 by 4 matrix,
// whatever n is.
void BM_NPortCorrect(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const CErrCorr ec = Calculator();
    // One set of terms reused for every point keeps the data in cache, as a
    // real sweep's terms would not be; the arithmetic is what is measured.
    std::vector<Complex> terms = RandomValues(48, 0.0, 0.2, 6);
    const std::vector<Complex> tracking = RandomValues(48, 0.5, 1.0, 7);
    // Puts tracking sizes at 2, 5, up to 47: 16 of the 48 terms.
    for (int k = 2; k < 48; k += 3)
        terms[k] = tracking[k];
    const std::vector<Complex> measured = RandomValues(16 * kPoints, 0.0, 1.0, 8);
    std::vector<Complex> out(16 * kPoints);
    for (auto _ : state)
    {
        for (int p = 0; p < kPoints; ++p)
            ec.TCorFourPort(n, &measured[16 * p], terms.data(), &out[16 * p]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_NPortCorrect)->Arg(2)->Arg(3)->Arg(4);

void BM_OnePortCalError(benchmark::State& state)
{
    CErrCorr ec = Calculator();
    CalParaStd stds[3];
    for (int i = 0; i < 3; ++i)
    {
        stds[i].type = static_cast<uint8_t>(i);
        stds[i].offsetZ0 = 50.0;
        stds[i].offsetDelay = 30e-12;
        stds[i].offsetLoss = 2e9;
        stds[i].coef[0] = 20.0;
    }
    // Magnitudes start at 0.1, which keeps zero readings out of the term computation.
    const std::vector<Complex> readings = RandomValues(3 * kPoints, 0.1, 1.0, 9);
    std::vector<Complex> terms(3 * kPoints);
    for (auto _ : state)
    {
        // The second argument climbs in steps of 1e6 from 1e7 to 2.001e10 at the last point, so
        // the standards are evaluated anew for each point.
        for (int p = 0; p < kPoints; ++p)
            ec.TGetOnePortCalError(stds, 1e7 + p * 1e6, &readings[3 * p], &terms[3 * p], 1);
        benchmark::DoNotOptimize(terms.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_OnePortCalError);

// Times one value-to-number conversion over a sweep. The operation is a template parameter, so the
// compiler can inline it into the loop, and the fixed seed gives the conversions below the same
// input.
template <typename Op> void Conversion(benchmark::State& state, Op op)
{
    const std::vector<Complex> values = RandomValues(kPoints, 0.0, 1.0, 10);
    std::vector<double> out(kPoints);
    for (auto _ : state)
    {
        for (int p = 0; p < kPoints; ++p)
            out[p] = op(values[p]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// Lets the captureless lambdas below reach one calculator. It is built on the first call, which
// falls inside a timed pass, and then reused.
const CErrCorr& Shared()
{
    static const CErrCorr ec = Calculator();
    return ec;
}

void BM_LogMag(benchmark::State& state)
{
    Conversion(state, [](const Complex& z) { return Shared().TGetMagnRL(z); });
}
BENCHMARK(BM_LogMag);

void BM_LinMag(benchmark::State& state)
{
    Conversion(state, [](const Complex& z) { return Shared().TGetMagnLinear(z); });
}
BENCHMARK(BM_LinMag);

void BM_Phase(benchmark::State& state)
{
    Conversion(state, [](const Complex& z) { return Shared().TGetPhaseDegrees(z); });
}
BENCHMARK(BM_Phase);

void BM_SWR(benchmark::State& state)
{
    Conversion(state, [](const Complex& z) { return Shared().TGetMagnSWR(z); });
}
BENCHMARK(BM_SWR);

void BM_SmithRX(benchmark::State& state)
{
    // Adding the two parts uses both results while storing one number, so the time covers both
    // conversions.
    Conversion(state, [](const Complex& z) { return Shared().GetSmithR(z) + Shared().GetSmithX(z); });
}
BENCHMARK(BM_SmithRX);

void BM_GroupDelay(benchmark::State& state)
{
    const std::vector<Complex> values = RandomValues(kPoints, 0.1, 1.0, 11);
    std::vector<double> out(kPoints);
    const CErrCorr ec = Calculator();
    for (auto _ : state)
    {
        // A delay needs two neighbouring points, so 20001 points give 20000 results and the loop
        // stops one short. An inner point is passed to two calls.
        for (int p = 0; p + 1 < kPoints; ++p)
            out[p] = ec.TGetGroupDelay(values[p], values[p + 1], 1e6);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kPoints - 1));
}
BENCHMARK(BM_GroupDelay);

// Along the trace as the format converter calls it: one phase per point.
void BM_GroupDelayArray(benchmark::State& state)
{
    const std::vector<Complex> values = RandomValues(kPoints, 0.1, 1.0, 11);
    std::vector<double> out(kPoints);
    const CErrCorr ec = Calculator();
    for (auto _ : state)
    {
        // Takes the same values and step as BM_GroupDelay in a single call; the item count is also
        // kPoints - 1, so the rates compare.
        ec.TGetGroupDelays(values.data(), values.size(), 1e6, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kPoints - 1));
}
BENCHMARK(BM_GroupDelayArray);

// Yardstick: a plain loop with one atan2 per point and the wrapped
// differences, as an array library computes group delay.
void BM_GroupDelayAtan2Yardstick(benchmark::State& state)
{
    const std::vector<Complex> values = RandomValues(kPoints, 0.1, 1.0, 11);
    std::vector<double> phase(kPoints), out(kPoints);
    // Delay is minus the phase change over 2 pi times the frequency step; 1e9 turns seconds into
    // nanoseconds. A change of -0.0062832 rad over 1e6 Hz gives 1 ns.
    const double scale = -1e9 / (2 * M_PI * 1e6);
    for (auto _ : state)
    {
        // Phases are computed in a pass of their own, so a point shared by two differences costs
        // one atan2.
        for (int p = 0; p < kPoints; ++p)
            phase[p] = std::atan2(values[p].imag(), values[p].real());
        for (int p = 0; p + 1 < kPoints; ++p)
        {
            const double d = phase[p + 1] - phase[p];
            // Removes the whole turn left when the phase jumps across pi. A difference of 6.0
            // rounds to one turn and becomes -0.2832, about 45 ns, instead of about -955 ns.
            out[p] = (d - 2 * M_PI * std::round(d / (2 * M_PI))) * scale;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kPoints - 1));
}
BENCHMARK(BM_GroupDelayAtan2Yardstick);

} // namespace

// Supplies main, which reads the benchmark options from the command line and runs the registered
// benchmarks they select.
BENCHMARK_MAIN();
