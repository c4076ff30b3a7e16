// Raw receiver data acquisition: record formats, the rows each source
// fills, and the read against the simulated instrument.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "core/powerrecouptables.h"
#include "core/settings.h"
#include "core/utils.h"
#include "device/devicecommands.h"
#include "engine/correctiondispatch.h"
#include "engine/rawacquisition.h"
#include "model/channel.h"
#include "platform/lebytes.h"

namespace
{

using CF = std::complex<float>;

// Receive buffers for one test, prefilled with (-1, -1). Records below yields no such value, since
// its real parts are zero or more, so an element that still holds it was not written.
struct Rows
{
    // Two readings a point, interleaved: the reference at 2p and the source port's own test
    // reading at 2p + 1.
    std::vector<CF> source[4];
    // One reading a point, with the row chosen by the receiver and source pair as GetPortPairIndex
    // numbers them.
    std::vector<CF> transmission[12];
    // Indexed by receiver, then source, both from zero: measured[0][1] is receiver 1 with source
    // port 2.
    std::array<std::array<int, 4>, 4> measured{};
    RawBlockTarget target;
    // The target holds pointers into this object's vectors and a callback that captures this, so a
    // copy would still write to the original.
    Rows(const Rows&) = delete;

    explicit Rows(int points)
    {
        for (int k = 0; k < 4; ++k)
        {
            // The rows have the full capacity of 20001 points whatever the channel's point count,
            // so a test can use the last index, 20000.
            source[k].assign(2 * 20001, CF(-1, -1));
            target.source[size_t(k)] = source[k].data();
        }
        for (int k = 0; k < 12; ++k)
        {
            transmission[k].assign(20001, CF(-1, -1));
            target.transmission[size_t(k)] = transmission[k].data();
        }
        // The callback receives ports counted from 1, hence the shift.
        target.markMeasured = [this](int r, int s) { measured[size_t(r - 1)][size_t(s - 1)] = 1; };
        target.channelPoints = points;
    }
};

// Readings that name themselves: point i, slot k -> (1000 i + k, -k).
std::vector<uint8_t> Records(PointRecordFormat format, int count)
{
    const uint32_t size = PointRecordSize(format);
    std::vector<uint8_t> b(size * count);
    for (int i = 0; i < count; ++i)
        for (uint32_t k = 0; k < size / 8; ++k)
        {
            // A slot is 8 bytes, two little-endian 32-bit integers, real part first. Slot 3 of
            // point 2 holds (2003, -3), so a wrong value in a row shows which record and slot it
            // came from.
            le::PutI32(b.data() + i * size + 8 * k, int32_t(1000 * i + k));
            le::PutI32(b.data() + i * size + 8 * k + 4, -int32_t(k));
        }
    return b;
}

} // namespace

TEST(RawAcquisition, FormatChoiceByFirmwareAndPorts)
{
    // The first firmware with long records depends on the second argument: 20470 for 4, 20010 for
    // 1. Each pair of checks sits on both sides of that limit.
    EXPECT_EQ(ChoosePointRecordFormat(20470, 4), PointRecordFormat::Long);
    EXPECT_EQ(ChoosePointRecordFormat(20469, 4), PointRecordFormat::Short);
    EXPECT_EQ(ChoosePointRecordFormat(20010, 1), PointRecordFormat::Long);
    EXPECT_EQ(ChoosePointRecordFormat(20009, 1), PointRecordFormat::Short);
    // The receiver comes first, then the source. Equal ports give 0, which is also the row of
    // receiver 2 with source 1, so the result alone does not tell the two apart.
    EXPECT_EQ(GetPortPairIndex(1, 3), 3);
    EXPECT_EQ(GetPortPairIndex(3, 4), 11);
    EXPECT_EQ(GetPortPairIndex(1, 1), 0);
}

TEST(RawAcquisition, EachSourceFillsItsRowsAndNoOthers)
{
    // Per source: its row and the three transmission rows of the table.
    const int rows[4][3] = {{0, 2, 4}, {1, 6, 8}, {3, 7, 10}, {5, 9, 11}};
    for (PointRecordFormat format : {PointRecordFormat::Long, PointRecordFormat::Short})
        for (int s = 1; s <= 4; ++s)
        {
            Rows r(201);
            std::vector<uint8_t> b = Records(format, 3);
            // The source is passed counted from zero while s counts from 1. The three records land
            // on points 10, 11 and 12.
            SpreadPointRecords(b.data(), format, r.target, s - 1, 10, 3, 34);
            const bool longFormat = format == PointRecordFormat::Long;
            for (int i = 0; i < 3; ++i)
            {
                const int p = 10 + i;
                // A long record has a reference and test pair for each port; a short one has a
                // shared reference in slot 0 and port n's test reading in slot n. Source 3
                // therefore reads slots 4 and 5 of a long record, but 0 and 3 of a short one.
                const float refSlot = longFormat ? 2 * (s - 1) : 0;
                const float testSlot = longFormat ? 2 * (s - 1) + 1 : s;
                EXPECT_EQ(r.source[s - 1][2 * p], CF(1000 * i + refSlot, -refSlot));
                EXPECT_EQ(r.source[s - 1][2 * p + 1], CF(1000 * i + testSlot, -testSlot));
                for (int k : rows[s - 1])
                {
                    // The receiver belonging to each transmission row. Row 7 is receiver 2 with
                    // source 3: its reading is slot 3 of a long record and slot 2 of a short one,
                    // so at point 11 it is (1003, -3) or (1002, -2).
                    const int receiver = (k == 0 || k == 7 || k == 9)    ? 2
                                         : (k == 2 || k == 6 || k == 11) ? 3
                                         : (k == 4 || k == 8 || k == 10) ? 4
                                                                         : 1;
                    const float slot = longFormat ? 2 * (receiver - 1) + 1 : receiver;
                    EXPECT_EQ(r.transmission[k][p], CF(1000 * i + slot, -slot)) << s << " row " << k;
                }
            }
            for (int k = 0; k < 12; ++k)
                if (std::find(std::begin(rows[s - 1]), std::end(rows[s - 1]), k) == std::end(rows[s - 1]))
                {
                    EXPECT_EQ(r.transmission[k][10], CF(-1, -1));
                }
            for (int o = 0; o < 4; ++o)
                if (o != s - 1)
                {
                    // Element 20 is the reference of point 10, the first point written for the
                    // active source.
                    EXPECT_EQ(r.source[o][20], CF(-1, -1));
                }
        }
}

TEST(RawAcquisition, NoSourceWritesEveryRowAndPointsPastTheCapacityAreSkipped)
{
    Rows r(20001);
    std::vector<uint8_t> b = Records(PointRecordFormat::Short, 3);
    // Port value 128 selects no single source, so all rows are filled. The records are for points
    // 19999, 20000 and 20001; the last lies past the end of the rows and must be dropped.
    SpreadPointRecords(b.data(), PointRecordFormat::Short, r.target, 128, 19999, 3, 34);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(r.source[k][2 * 19999], CF(0, 0)); // the shared reference
        EXPECT_EQ(r.source[k][2 * 20000], CF(1000, 0));
    }
    for (int k = 0; k < 12; ++k)
        EXPECT_NE(r.transmission[k][20000], CF(-1, -1));
}

TEST(RawAcquisition, AReaderOfItsOwnGetsEachPointOnTheChannelOnce)
{
    using CD = std::complex<double>;
    // Three records start either before the first point or near the last. From -1, record 0 is
    // dropped and records 1 and 2 become points 0 and 1; from 19999, records 0 and 1 fit and
    // record 2 is dropped.
    for (const auto& [first, wantFirstPoint, wantRecord] :
         {std::tuple{-1, 0, 1}, std::tuple{19999, 19999, 0}})
    {
        Rows r(20001);
        std::vector<std::pair<int, PointReadings>> got;
        r.target.takePoint = [&](int p, const PointReadings& readings) { got.emplace_back(p, readings); };
        std::vector<uint8_t> b = Records(PointRecordFormat::Long, 3);
        SpreadPointRecords(b.data(), PointRecordFormat::Long, r.target, 1, first, 3, 34);
        ASSERT_EQ(got.size(), 2u) << first;
        for (int k = 0; k < 2; ++k)
        {
            const int i = wantRecord + k;
            EXPECT_EQ(got[size_t(k)].first, wantFirstPoint + k);
            // Port 2's pair of a long record: reference slot 2, test slot 3.
            EXPECT_EQ(got[size_t(k)].second.reference[1], CD(1000 * i + 2, -2));
            EXPECT_EQ(got[size_t(k)].second.test[1], CD(1000 * i + 3, -3));
            // Port 1's test reading is delivered too, although port 2 is the source.
            EXPECT_EQ(got[size_t(k)].second.test[0], CD(1000 * i + 1, -1));
        }
    }
}

TEST(RawAcquisition, LevelCorrectionOffLeavesTheIntegersAsTheyAre)
{
    // The tables are marked as loaded, so the switch set to 0 below is what keeps the correction
    // from acting.
    PowerRecoupTables().Format = 1;
    PowerRecoupLoaded = 1;
    const int saved = g_PowerRecoup;
    g_PowerRecoup = 0;
    Rows r(201);
    std::vector<uint8_t> b = Records(PointRecordFormat::Long, 1);
    // Byte 8 is the real part of slot 1, port 1's test reading; its imaginary part stays -1. The
    // expected value is a float literal because a float cannot hold 123456789 exactly, and both
    // sides must round alike.
    le::PutI32(b.data() + 8, 123456789);
    SpreadPointRecords(b.data(), PointRecordFormat::Long, r.target, 0, 0, 1, 34);
    EXPECT_EQ(r.source[0][1], CF(123456789.0f, -1.0f));
    // These are globals shared with the other tests in the process, so they are put back.
    g_PowerRecoup = saved;
    PowerRecoupTables().Format = 0;
    PowerRecoupLoaded = 0;
}

#include "device/deviceconnect.h"
#include "device/devicelink.h"
#include "model/instrumentvalues.h"
#include "sim/simulated_instrument.h"

namespace
{

class RawAcquisitionSim : public simtest::SimulatorFixture
{
  protected:
    void SetUp() override
    {
        SimulatorFixture::SetUp();
        m_sim.SetFirmwareVersion("2.04.70");
        m_sim.SetSweepTimeScale(0.0);
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        // The same version as the string above in integer form, the lowest at which four ports get
        // long records.
        Instrument().firmwareVersion = 20470;
    }

    void SendSweep(int portValue, uint32_t points)
    {
        SweepSetupRecord setup;
        setup.sweepType = 1;
        setup.segmentCount = 1;
        // Start and stop are in MHz: the sweep runs from 1 to 2 GHz, as the model comparison below
        // expects.
        setup.segments[0] = {1000.0, 2000.0, 34.0, 0.0, 0.0, 0.0, 0, points, 401, 0};
        ASSERT_EQ(SetSweepParameters(setup, portValue), 0);
    }
};

} // namespace

TEST_F(RawAcquisitionSim, BlocksOfASweepGiveTheModelsRatiosAndMarkTheLastBlock)
{
    Rows r(10);
    SendSweep(1, 10);                                           // source port 2
    ASSERT_EQ(ReadSweepBlockInto(r.target, 1, 0, 0, 2, 34), 0); // a count of 0 is still a read
    // Points 0 to 6 of 10: the sweep is incomplete, so no receiver may be marked yet. The next
    // read brings points 7 to 9, reaches the channel's point count and marks all four receivers
    // for source 2 alone.
    ASSERT_EQ(ReadSweepBlockInto(r.target, 1, 0, 7, 2, 34), 0);
    EXPECT_EQ(r.measured[0][1], 0);
    ASSERT_EQ(ReadSweepBlockInto(r.target, 1, 7, 3, 2, 34), 0);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(r.measured[k][1], 1);
        EXPECT_EQ(r.measured[k][0], 0);
    }
    sim::CDeviceModel reference;
    reference.SetDemonstrationSetup();
    for (int p = 0; p < 10; ++p)
    {
        // The ten points include both ends, so the step is 1 GHz / 9 and point 9 falls on 2 GHz.
        const sim::ReceiverWaves w = reference.Measure(1e9 + p * 1e9 / 9, 2);
        const std::complex<double> s22 =
            std::complex<double>(r.source[1][2 * p + 1]) / std::complex<double>(r.source[1][2 * p]);
        // Transmission row 1 is receiver 1 with source 2. Dividing by the source's reference
        // cancels the scale common to both integer readings, so the ratio can be compared with the
        // model's waves.
        const std::complex<double> s12 =
            std::complex<double>(r.transmission[1][p]) / std::complex<double>(r.source[1][2 * p]);
        EXPECT_NEAR(std::abs(s22 - w.b[1] / w.a[1]), 0, 1e-6);
        EXPECT_NEAR(std::abs(s12 - w.b[0] / w.a[1]), 0, 1e-6);
    }
    // Past the sweep's points the instrument gives nothing: the read fails
    // and the rows stay as they were.
    const CF before = r.source[1][1];
    EXPECT_NE(ReadSweepBlockInto(r.target, 1, 0, 1, 2, 34), 0);
    EXPECT_EQ(r.source[1][1], before);
}

TEST(RawAcquisition, RawRatiosAreTheSinglePrecisionQuotientsBitForBit)
{
    // The quotient of two float readings, widened: the very bits the float
    // division gives, for ordinary, tiny, huge and non-finite readings; a
    // reference whose float square sum is zero gives NaN parts.
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    constexpr float most = std::numeric_limits<float>::max();
    // Each pair is the test reading, then the reference. The largest floats overflow when squared,
    // while references near 1e-19 have squares near 1e-38, which a float can still hold above
    // zero.
    const std::vector<std::pair<CF, CF>> cases = {
        {{0.3f, -0.7f}, {1.1f, 0.2f}},   {{1e-30f, 2e-30f}, {3e-19f, -1e-19f}},
        {{most, most}, {most, -most}},   {{1e20f, -3e19f}, {1e-19f, 4e-20f}},
        {{-5.5f, 0.0f}, {0.0f, 2.5f}},   {{tiny, tiny}, {1e-19f, 1e-19f}},
        {{inf, 1.0f}, {2.0f, 3.0f}},     {{1.0f, 2.0f}, {inf, 0.0f}},
        {{nan, 1.0f}, {2.0f, 3.0f}},     {{inf, inf}, {inf, -inf}},
        {{12345.678f, -0.001f}, {-7.25f, 1e-4f}},
    };
    CChannel channel(0);
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const auto& [test, reference] = cases[k];
        const int p = int(k);
        // Receiver 2 with port 1 the source: a transmission over the
        // source's reference reading; receiver 1 the source's own reflection.
        channel.SetRawSourcePoint(0, 2 * p, reference);
        channel.SetRawSourcePoint(0, 2 * p + 1, test);
        channel.SetRawTransmissionPoint(GetPortPairIndex(2, 1), p, test);
        // The division is done in float and widened afterwards. Dividing in double would round
        // differently and change the low bits.
        const std::complex<double> expected(test / reference);
        for (const auto& got : {RawRatio(channel, 1, 1, p), RawRatio(channel, 2, 1, p)})
        {
            SCOPED_TRACE(k);
            // Bytes are compared because NaN is unequal to itself and zeros of opposite sign
            // compare equal; a value comparison would fail on the first and miss the second.
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                << got << " against " << expected;
        }
    }
    // This replaces the reference of point 0, whose test reading is still (0.3, -0.7), so a
    // nonzero reading is divided by zero.
    channel.SetRawSourcePoint(0, 0, CF(0.0f, 0.0f));
    const std::complex<double> zero = RawRatio(channel, 1, 1, 0);
    EXPECT_TRUE(std::isnan(zero.real()) && std::isnan(zero.imag()));
}
