/*
 * Solves the error terms of an electronic calibration point by point. EcalKnownValues looks up
 * what a module state should read at a stimulus value, from either kind of module data. The two
 * column functions pair those values with the measured readings, hand both to the solver and
 * spread its answer over one column per term. They return false on unusable arguments or at the
 * first point the solver refuses, and the columns may then be partly filled, so only a true result
 * makes them usable.
 */
#include "calibration/ecalterms.h"

#include "calibration/ecalswitchcodes.h"
#include "libs/autoterm/autoterm.h"

namespace
{
using CD = std::complex<double>;

bool Present(const std::array<const std::complex<float>*, 4>& a)
{
    for (const auto* p : a)
        if (!p)
            return false;
    return true;
}
} // namespace

// The two-port arrays 0-7 run state by state with both ports side by side: state 2 at port 2 is
// array 2 * 2 + 2 - 1 = 5. Zero is the answer for a state or port without data, and the column
// functions do not test for it, so m must be a port of the module.
CD EcalKnownValues::Reflection(int state, int m, double x) const
{
    if (state < 0 || state > 3)
        return {};
    if (two && m >= 1 && m <= 2)
        return EcalCharacterisationAt(two->grid.data(), two->arrays[size_t(2 * state + m - 1)].data(),
                                      two->points, x);
    if (four && m >= 1 && m <= 4)
        return EcalCharacterisationAt(four->frequencies.data(),
                                      four->reflection[size_t(state)][size_t(m - 1)].data(), four->points, x);
    return {};
}

// The two-port module has a single pair, so a and b are not looked at there. For four ports the
// pair index ignores their order, but the quantity is not turned with them; the caller does that.
CD EcalKnownValues::Thru(int quantity, int a, int b, double x) const
{
    if (quantity < 0 || quantity > 3)
        return {};
    if (two)
    {
        // The two-port image keeps S11, S21, S22, S12.
        static constexpr int kArray[4] = {8, 9, 11, 10};
        return EcalCharacterisationAt(two->grid.data(), two->arrays[size_t(kArray[quantity])].data(),
                                      two->points, x);
    }
    const int h = ecalcodes::ModulePairIndex(a, b);
    if (four && h >= 0)
        return EcalCharacterisationAt(four->frequencies.data(),
                                      four->thru[size_t(quantity)][size_t(h)].data(), four->points, x);
    return {};
}

bool EcalOnePortColumns(const EcalKnownValues& known, int m, const EcalStateReadings& port, int n,
                        const double* stimulus, std::array<EcalColumn, 3>& out)
{
    if (n <= 0 || !stimulus || !Present(port))
        return false;
    for (EcalColumn& c : out)
        c.assign(size_t(n), {});
    CAutoterm autoterm;
    for (int i = 0; i < n; ++i)
    {
        CD k[4], r[4], t[3];
        for (int s = 0; s < 4; ++s)
        {
            k[s] = known.Reflection(s, m, stimulus[i]);
            r[s] = CD(port[size_t(s)][i]);
        }
        if (autoterm.TGetOnePortECLError(k, r, t, 4) != 0)
            return false;
        for (int w = 0; w < 3; ++w)
            out[size_t(w)][size_t(i)] = std::complex<float>(t[w]);
    }
    return true;
}

bool EcalTwoPortColumns(const EcalKnownValues& known, int mA, int mB, const EcalStateReadings& a,
                        const EcalStateReadings& b, const EcalThruReadings& thru, int n,
                        const double* stimulus, std::array<EcalColumn, 12>& out)
{
    if (n <= 0 || !stimulus || !Present(a) || !Present(b) || !Present(thru) || mA == mB)
        return false;
    for (EcalColumn& c : out)
        c.assign(size_t(n), {});
    const bool swapped = mB < mA;
    // Example: mA = 3, mB = 1 gives the pair 1-3, whose S22 is the match at A and whose S12 runs
    // from A into B. Only the known values are turned, since the readings are already ordered by
    // analyzer port.
    const int lo = swapped ? mB : mA, hi = swapped ? mA : mB;
    // Quantities of the module pair seen from A: S11 at A, S21 from A into B.
    const int atA = swapped ? 3 : 0, intoB = swapped ? 2 : 1, atB = swapped ? 0 : 3, intoA = swapped ? 1 : 2;
    CAutoterm autoterm;
    for (int i = 0; i < n; ++i)
    {
        const double x = stimulus[i];
        // Slots 0-5 belong to A and 6-11 to B, with the second loads in 12 and 13. Slots 3 and 9
        // are never filled and stay zero in both arrays.
        CD k[14] = {}, r[14] = {}, t[12];
        for (int s = 0; s < 3; ++s)
        {
            k[s] = known.Reflection(s, mA, x);
            r[s] = CD(a[size_t(s)][i]);
            k[6 + s] = known.Reflection(s, mB, x);
            r[6 + s] = CD(b[size_t(s)][i]);
        }
        k[4] = known.Thru(atA, lo, hi, x);
        k[5] = known.Thru(intoB, lo, hi, x);
        k[10] = known.Thru(atB, lo, hi, x);
        k[11] = known.Thru(intoA, lo, hi, x);
        r[4] = CD(thru[0][i]);
        r[5] = CD(thru[1][i]);
        // The readings come as S12 before S22, while the solver's slots have the match at B in 10
        // and the transmission into A in 11, hence the crossed indices.
        r[11] = CD(thru[2][i]);
        r[10] = CD(thru[3][i]);
        k[12] = known.Reflection(3, mA, x);
        r[12] = CD(a[3][i]);
        k[13] = known.Reflection(3, mB, x);
        r[13] = CD(b[3][i]);
        if (autoterm.TGetFullTwoPortECLError(k, r, t, 4) != 0)
            return false;
        for (int w = 0; w < 12; ++w)
            out[size_t(w)][size_t(i)] = std::complex<float>(t[w]);
    }
    return true;
}
