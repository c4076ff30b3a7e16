// The term table of a full two-port calibration, on the calibration's own
// stimulus and on another one, against the terms worked out the first way
// the table was built: every point bracketed in the set's frequencies, every
// stored standard turned back from magnitude and phase by interpolation, and
// every one of the twelve records modelled on its own. The stored standards
// themselves are the readings' magnitude and unwrapped phase, bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <tuple>
#include <vector>

#include "calibration/calfinish.h"
#include "channelfixture.h"
#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "calibration/calset.h"
#include "core/globals.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/systemcorrection.h"
#include "termreference.h"

namespace
{
using CF = std::complex<float>;
using CD = std::complex<double>;
using termreference::kRecords;
using termreference::ReferenceTerms;
using termreference::StoredArrays;

constexpr int kKitWithGenders = 10;

using CalFinishTerms = ChannelTest;

// Reading k of the twelve at point i: magnitudes apart, phases turning
// several times over the sweep so the stored phase unwraps.
CF Reading(int k, int i)
{
    return std::polar(0.15f + 0.06f * float(k), 0.0123f * float(i) * float(1 + k % 3) + 0.7f * float(k));
}

// The readings of pair 1-2 measured into the channel, and kept in record
// order (port 1 open, short, load, forward isolation, thru reflection and
// transmission, then port 2 and the reverse direction) for the reference.
std::vector<std::vector<CF>> Measure(CChannel& ch, int n)
{
    std::vector<std::vector<CF>> records(kRecords, std::vector<CF>(size_t(n)));
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < kRecords; ++k)
            records[size_t(k)][size_t(i)] = k % 6 == 3 ? CF() : Reading(k, i);
    for (int i = 0; i < n; ++i)
        for (int p : {0, 1})
        {
            ch.SetCollectedOpenPoint(p, i, records[size_t(6 * p + 0)][size_t(i)]);
            ch.SetCollectedShortPoint(p, i, records[size_t(6 * p + 1)][size_t(i)]);
            ch.SetCollectedLoadPoint(p, i, records[size_t(6 * p + 2)][size_t(i)]);
            ch.SetCollectedThruReflectionPoint(p, i, records[size_t(6 * p + 4)][size_t(i)]);
            ch.SetCollectedThruTransmissionPoint(p, i, records[size_t(6 * p + 5)][size_t(i)]);
        }
    for (int p : {0, 1})
    {
        for (int kind = 1; kind <= 3; ++kind)
            ch.SetStandardMeasured(kind, p, 1);
        ch.SetStandardMeasured(4, p, 1);
    }
    // As stored: magnitude and unwrapped phase.
    for (auto& r : records)
        ConvertToMagnitudePhase(r.data(), n);
    return records;
}

// Port 1 with the male open and short, port 2 with the female ones, the
// kit's load and thru on both: standards shared between records and not.
void ChooseStandards(CChannel& ch, const CCalKit& kit)
{
    const int openM = kit.FindStandardOfType(CCalKit::kTypeOpen);
    const int shortM = kit.FindStandardOfType(CCalKit::kTypeShort);
    const int load = kit.FindStandardOfType(CCalKit::kTypeLoad);
    const int thru = kit.FindStandardOfType(CCalKit::kTypeThru);
    const int entries[] = {openM, shortM, load, openM + 1, shortM + 1, load};
    for (int e = 0; e < 6; ++e)
        ch.SetStandardIndexEntry(e, entries[e]);
    ch.SetStandardIndexEntry(12, thru);
    ch.SetStandardIndexEntry(13, thru);
}

void ExpectTableIs(CChannel& ch, const std::vector<CF>& want, const char* what)
{
    const int n = ch.GetPoints();
    int differing = 0;
    for (int i = 0; i < n; ++i)
    {
        CD got[kRecords];
        ASSERT_TRUE(ch.GetCalTermsLocked(0, nullptr, 0.0, got, i)) << what;
        for (int w = 0; w < kRecords; ++w)
        {
            const CD ref(want[size_t(kRecords * i + w)]);
            if (std::abs(got[w] - ref) > 1e-12 * std::abs(ref))
            {
                if (differing < 12)
                    ADD_FAILURE() << what << " point " << i << " term " << w << ": " << got[w] << " want " << ref;
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0) << what;
}

// A full two-port calibration of pair 1-2 over n points; the stored
// standards in record order.
std::vector<std::vector<CF>> Calibrate(CChannel& ch, int n)
{
    ch.SetStimulusAll(10e6, 6e9, 3.005e9, 5.99e9);
    ch.SetSweepPoints(n, true);
    const CCalKit kit = CCalKitFile::DefaultKit(kKitWithGenders);
    ChooseStandards(ch, kit);
    auto stored = Measure(ch, n);
    EXPECT_EQ(FinishTwoPortCal(ch, kit), 1);
    return stored;
}

TEST_F(CalFinishTerms, DoneOnItsOwnStimulusGivesThePointByPointTerms)
{
    for (int n : {2, 201, 1601})
    {
        CChannel ch(0);
        const auto stored = Calibrate(ch, n);
        ASSERT_FALSE(IsSystemCorrectionOn());
        const CCalSet* set = ch.GetCalSet(CChannel::CalSlot::FullTwoPort, 0);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->GetPointCount(), n);
        ExpectTableIs(ch, ReferenceTerms(ch, *set, stored), "own stimulus");
        const auto arrays = StoredArrays(ch);
        for (int k = 0; k < kRecords; ++k)
        {
            ASSERT_NE(arrays[size_t(k)], nullptr) << k;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(std::memcmp(&arrays[size_t(k)][i], &stored[size_t(k)][size_t(i)], sizeof(CF)), 0)
                    << "record " << k << " point " << i;
        }
    }
}

// A channel swept over 1 to 3 GHz before, then in a power sweep of its
// points at the CW frequency cw; 1 when the sweep type was taken.
int EnterPowerSweepAt(CChannel& ch, int points, double cw)
{
    ch.SetStimulusAll(1e9, 3e9, 2e9, 2e9);
    ch.SetSweepPoints(points, true);
    ch.SetPowerSweepStart(-10);
    ch.SetPowerSweepStop(0);
    ch.SetCwFrequency(cw);
    return ch.SetSweepType(4);
}

TEST_F(CalFinishTerms, AnotherStimulusInterpolatesTheStoredStandards)
{
    const int n = 401;
    CChannel ch(0);
    const auto stored = Calibrate(ch, n);
    const CCalSet* set = ch.GetCalSet(CChannel::CalSlot::FullTwoPort, 0);
    ASSERT_NE(set, nullptr);
    // Points between the calibration's and past its ends.
    for (const auto& [start, stop, points] : {std::tuple{1e6, 6.2e9, 333}, std::tuple{20e6, 5e9, 401}})
    {
        ch.SetStimulusAll(start, stop, (start + stop) / 2, stop - start);
        ch.SetSweepPoints(points, true);
        ASSERT_EQ(ch.GetPoints(), points);
        ASSERT_NE(ch.GetStimulusArray()[1], set->GetFrequency(1));
        ch.BuildFullTwoPortTermTable(0);
        ExpectTableIs(ch, ReferenceTerms(ch, *set, stored), "other stimulus");
    }
}
// The terms of every point of a power sweep are the calibration's at the CW
// frequency: those a frequency sweep held at that one frequency gives.
TEST_F(CalFinishTerms, APowerSweepTakesTheTermsOfItsCwFrequency)
{
    CChannel ch(0);
    Calibrate(ch, 401);
    const int points = 21;
    auto termsOf = [&](int i)
    {
        std::array<CD, kRecords> t{};
        EXPECT_TRUE(ch.GetCalTermsLocked(0, nullptr, 0.0, t.data(), i));
        return t;
    };
    auto heldAt = [&](double f)
    {
        ch.SetStimulusAll(f, f, f, 0.0);
        ch.SetSweepPoints(points, true);
        ch.BuildFullTwoPortTermTable(0);
        return termsOf(0);
    };
    const auto at2G5 = heldAt(2.5e9);
    const auto at1G7 = heldAt(1.7e9);
    ASSERT_NE(at2G5, at1G7);
    ASSERT_EQ(EnterPowerSweepAt(ch, points, 2.5e9), 1);
    int differing = 0;
    for (int i = 0; i < points; ++i)
        differing += termsOf(i) != at2G5;
    EXPECT_EQ(differing, 0) << "entering the power sweep";
    ch.SetCwFrequency(1.7e9);
    differing = 0;
    for (int i = 0; i < points; ++i)
        differing += termsOf(i) != at1G7;
    EXPECT_EQ(differing, 0) << "another CW frequency";
}

// A calibration made in a power sweep holds the readings of each power: a
// point is corrected with the terms of its own power, as the term table of a
// full two-port and the one-port correction take them, not with those of the
// sweep's last point.
TEST_F(CalFinishTerms, ACalibrationMadeInAPowerSweepTakesEachPointAtItsOwnPower)
{
    const int points = 21;
    const double cw = 2.5e9;
    const CCalKit kit = CCalKitFile::DefaultKit(kKitWithGenders);
    CChannel ch(0);
    ASSERT_EQ(EnterPowerSweepAt(ch, points, cw), 1);
    ChooseStandards(ch, kit);
    const auto stored = Measure(ch, points);
    ASSERT_EQ(FinishTwoPortCal(ch, kit), 1);
    const CCalSet* set = ch.GetCalSet(CChannel::CalSlot::FullTwoPort, 0);
    ASSERT_NE(set, nullptr);
    ExpectTableIs(ch, ReferenceTerms(ch, *set, stored, false, cw), "two-port");

    // Each point's own open reads back as the open that the last point's
    // terms make of the last point's reading.
    CChannel one(0);
    ASSERT_EQ(EnterPowerSweepAt(one, points, cw), 1);
    one.SetOnePortCalPort(1);
    ChooseStandards(one, kit);
    Measure(one, points);
    ASSERT_EQ(FinishOnePortCal(one, kit), 1);
    const double* x = one.GetStimulusArray();
    const int last = points - 1;
    const CD open = one.CorrectPoint(CD(Reading(0, last)), 1, 1, x[last], last);
    for (int i = 0; i < points; ++i)
        EXPECT_LT(std::abs(one.CorrectPoint(CD(Reading(0, i)), 1, 1, x[i], i) - open), 1e-5) << "point " << i;
}

// A full one-port calibration corrects every point of a power sweep as a
// frequency sweep held at the CW frequency corrects it, with the terms it
// reads back for the point.
TEST_F(CalFinishTerms, APowerSweepCorrectsAOnePortAtItsCwFrequency)
{
    CChannel ch(0);
    const int n = 401;
    ch.SetStimulusAll(10e6, 6e9, 3.005e9, 5.99e9);
    ch.SetSweepPoints(n, true);
    ch.SetOnePortCalPort(1);
    const CCalKit kit = CCalKitFile::DefaultKit(kKitWithGenders);
    ChooseStandards(ch, kit);
    Measure(ch, n);
    ASSERT_EQ(FinishOnePortCal(ch, kit), 1);
    ASSERT_TRUE(ch.IsCorrectionOn());
    const int points = 21;
    const CD reading(0.3, -0.4);
    auto correctedAt = [&](double f)
    {
        ch.SetStimulusAll(f, f, f, 0.0);
        ch.SetSweepPoints(points, true);
        return ch.CorrectPoint(reading, 1, 1, ch.GetStimulusArray()[0], 0);
    };
    const CCalSet* set = ch.GetCalSet(CChannel::CalSlot::OnePort, 0);
    ASSERT_NE(set, nullptr);
    auto termsAt = [&](int i)
    {
        std::array<CD, 3> t{};
        ch.GetOnePortTerms(0, set, ch.GetStimulusArray()[i], t.data(), i);
        return t;
    };
    const CD at2G5 = correctedAt(2.5e9);
    const auto termsAt2G5 = termsAt(0);
    ASSERT_NE(at2G5, correctedAt(1.7e9));
    ASSERT_EQ(EnterPowerSweepAt(ch, points, 2.5e9), 1);
    int differing = 0;
    for (int i = 0; i < points; ++i)
        differing += ch.CorrectPoint(reading, 1, 1, ch.GetStimulusArray()[i], i) != at2G5;
    EXPECT_EQ(differing, 0);
    // The terms the coefficient query reads for a point, given its stimulus
    // (a power), are the CW frequency's too.
    differing = 0;
    for (int i = 0; i < points; ++i)
        differing += termsAt(i) != termsAt2G5;
    EXPECT_EQ(differing, 0) << "terms read back";
}
} // namespace
