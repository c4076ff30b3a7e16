// The simulator as a sweep engine meets it: sweep timing and trigger, power
// and IF-bandwidth scaling, refused reads, the factory and level-correction
// areas, Touchstone devices and the command line.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/wait.h>
#include <thread>

#include "core/md5.h"
#include "device/devicecommandtable.h"
#include "sim/amplifier.h"
#include "sim/factorycal.h"
#include "sim/instrumentsim.h"
#include "sim/simoptions.h"
#include "sim/simrequests.h"
#include "sim/touchstone.h"
#include "testfolder.h"

using namespace sim;

namespace
{

// Drives the simulator in-process, without a socket: the helpers build a sweep record from
// segments, send it behind its request header and turn the answer bytes back into complex
// readings. The sweep tests compare timing, block reads and values with worked-out numbers or with
// a second device model used as the oracle. The later tests parse Touchstone text and command
// lines, then apply the options to a simulator and measure through its model. A set-up must be
// sent before its data are read, and each successful read moves on through the points.
struct Segment
{
    double startMhz = 1000.0;
    double stopMhz = 2000.0;
    double ifIndex = 34.0; // 70 kHz
    double delayUs = 5.0;
    double power = 0.0;
    uint32_t points = 11;
};

// The record starts as zeros, so the fields not written here stay zero. The port value counts from
// 0, so 0 means port 1. The caller must pass no more segments than fit the record, 16 + 64 bytes
// times their number.
Bytes SweepRecord(uint16_t portValue, const std::vector<Segment>& segments)
{
    Bytes r(devicecmd::kLongSweepRecordSize, 0);
    PutU16(r.data(), static_cast<uint16_t>(segments.size()));
    PutU16(r.data() + 2, portValue);
    PutU16(r.data() + 4, 1);
    for (size_t i = 0; i < segments.size(); ++i)
    {
        // Segments follow a 16-byte head at 64 bytes each: the first starts at 16, the second at
        // 80.
        uint8_t* p = r.data() + 16 + 64 * i;
        PutF64(p, segments[i].startMhz);
        PutF64(p + 8, segments[i].stopMhz);
        PutF64(p + 16, segments[i].ifIndex);
        PutF64(p + 24, segments[i].delayUs);
        PutF64(p + 40, segments[i].power);
        PutU32(p + 52, segments[i].points);
        PutU32(p + 56, segments[i].points);
    }
    return r;
}

void SendSweep(CInstrumentSim& s, uint16_t portValue, const std::vector<Segment>& segments, int32_t type = 1)
{
    const Bytes r = SweepRecord(portValue, segments);
    // The header announces the length of the record, so it goes first and the record follows as
    // the data of the same request.
    Send(s, Header(devicecmd::kSweepParameters, type, static_cast<uint32_t>(r.size())));
    Send(s, r);
}

uint8_t Status(CInstrumentSim& s)
{
    const Bytes b = Read(s, devicecmd::kSweepStatus, 0, 1);
    // 0xff stands for a refused read, so it can't be mistaken for 0 (busy) or 1 (done).
    return b.empty() ? 0xff : b[0];
}

Complex Reading(const uint8_t* p)
{
    // Real part first, then imaginary, as signed integers still multiplied by kReadingScale; a
    // caller that needs wave values divides by it.
    return {double(GetI32(p)), double(GetI32(p + 4))};
}

// Short records (firmware 1.04.45): reference at 0, test receivers at 8 + 8 k.
std::vector<Complex> TestReadings(const Bytes& data, int port)
{
    std::vector<Complex> v;
    // Only whole 40-byte records are taken: 8 bytes of reference and four receivers of 8. Ports
    // count from 1, so port 2 is read at offset 16.
    for (size_t i = 0; i + 40 <= data.size(); i += 40)
        v.push_back(Reading(data.data() + i + 8 + 8 * (port - 1)));
    return v;
}

} // namespace

TEST(SimSweep, StatusIsBusyForTheSweepTimeThenDone)
{
    CInstrumentSim s;
    // 11 points at 1 kHz (index 21) with 4 ms delay each: about 55 ms.
    const auto sent = std::chrono::steady_clock::now();
    SendSweep(s, 0, {Segment{1000, 2000, 21.0, 4000.0, 0.0, 11}});
    EXPECT_NEAR(s.SweepSetup().seconds, 11 * (1e-3 + 4e-3), 1e-12);
    // The status is asked before the clock is read again. If the clock then shows less than 50 ms
    // since a moment before the sweep was sent, the question fell within the 55 ms sweep.
    const int early = Status(s);
    // Busy when asked within the sweep time (a loaded machine may ask later).
    if (std::chrono::steady_clock::now() - sent < std::chrono::milliseconds(50))
    {
        EXPECT_EQ(early, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(Status(s), 1);
}

TEST(SimSweep, ABlockComesOnceItsPointsAreMeasured)
{
    {
        // 11 points at 1 kHz with 4 ms delay each: the second block, points
        // 2 to 10, comes at the sweep's end, 55 ms after its start.
        CInstrumentSim s;
        SendSweep(s, 0, {Segment{1000, 2000, 21.0, 4000.0, 0.0, 11}});
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(Read(s, devicecmd::kReadSweepData, 1, 2 * 40).size(), 80u);
        EXPECT_EQ(Read(s, devicecmd::kReadSweepData, 1, 9 * 40).size(), 360u);
        // The clock started after the set-up was sent, so a little of the 55 ms may have gone by
        // already; the limit of 50 ms leaves room for that.
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
    }
    // Points 0 and 1 take 10 ms, the last point a minute more: the first
    // block does not wait for the sweep's end (its rest is never read).
    CInstrumentSim s;
    SendSweep(s, 0, {Segment{1000, 2000, 21.0, 4000.0, 0.0, 2}, Segment{2000, 3000, 21.0, 60e6, 0.0, 1}});
    // Three points at 1 kHz take 3 ms, two delays of 4 ms make 8 ms, and the delay of 60e6
    // microseconds is the minute.
    EXPECT_NEAR(s.SweepSetup().seconds, 3e-3 + 8e-3 + 60.0, 1e-9);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(s, devicecmd::kReadSweepData, 1, 2 * 40).size(), 80u);
    // Half a minute lies far above the 10 ms the block needs and far below the 60 s of the whole
    // sweep, so a slow machine doesn't upset the result.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
}

TEST(SimSweep, ExternalTriggerArmsTheSweepUntilTriggered)
{
    CInstrumentSim s;
    // With no sweep time to wait for, a status of 0 can only mean that the sweep is still waiting
    // for its trigger.
    s.SetSweepTimeScale(0.0);
    const Bytes trigger(16, 0);
    Send(s, Header(devicecmd::kTriggerSettings, 1, 16));
    Send(s, trigger);
    SendSweep(s, 0, {Segment{}});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Status(s), 0);
    s.Trigger();
    EXPECT_EQ(Status(s), 1);
    // The internal source starts at once.
    Send(s, Header(devicecmd::kTriggerSettings, 0, 16));
    // The same 16 bytes as before; the source is chosen by the header's value alone, 1 for
    // external and 0 for internal.
    Send(s, trigger);
    SendSweep(s, 0, {Segment{}});
    EXPECT_EQ(Status(s), 1);
}

TEST(SimSweep, ReadingsFollowTheSourcePowerAndNoiseTheIfBandwidth)
{
    // Each call makes a new simulator and seeds the noise with 7, so the runs don't affect one
    // another. Start and stop are equal, which gives 400 readings of one frequency that differ by
    // noise only.
    auto measure = [](double power, double ifIndex, double noise)
    {
        CInstrumentSim s;
        s.SetSweepTimeScale(0.0);
        s.Model().SetNoise(noise, 7);
        SendSweep(s, 0, {Segment{1000, 1000, ifIndex, 5.0, power, 400}});
        return TestReadings(Read(s, devicecmd::kReadSweepData, 1, 400 * 40), 1);
    };
    const std::vector<Complex> at0 = measure(0.0, 34, 0.0);
    const std::vector<Complex> atMinus20 = measure(-20.0, 34, 0.0);
    ASSERT_EQ(at0.size(), 400u);
    // Power in dB acts on the amplitude: 10^(-20/20) is 0.1.
    EXPECT_NEAR(std::abs(atMinus20[0]) / std::abs(at0[0]), 0.1, 1e-6);

    auto spread = [&](const std::vector<Complex>& noisy)
    {
        double sum = 0.0;
        for (size_t i = 0; i < noisy.size(); ++i)
            sum += std::norm(noisy[i] - at0[i]);
        // The squared distance adds the real and the imaginary part, hence the 2: the result is
        // the standard deviation of one part. Dividing by the reading scale brings it back to the
        // unit given to SetNoise.
        return std::sqrt(sum / (2.0 * noisy.size())) / CInstrumentSim::kReadingScale;
    };
    // 70 kHz is the reference bandwidth; 700 Hz (index 20) has a tenth of the noise.
    EXPECT_NEAR(spread(measure(0.0, 34, 1e-3)), 1e-3, 1.5e-4);
    // Noise goes with the square root of the bandwidth: 700 / 70000 is 1/100, whose root is 1/10.
    EXPECT_NEAR(spread(measure(0.0, 20, 1e-3)), 1e-4, 1.5e-5);
}

// Sweeps on a stimulus the simulator has swept before reuse the waves it
// worked out then; what it answers must still be what the model measures
// afresh, point by point, with the noise drawn in the same order. The
// oracle is a second model set up alike and asked for every point in turn.
namespace
{

// With noise and without (where the simulator sends the records it wrote
// before), noise switched on and off again between sweeps.
void ExpectSweepsAsIfMeasuredAfresh(double noise)
{
    CInstrumentSim s;
    s.SetSweepTimeScale(0.0);
    s.SetVersionField(3, "2.04.70"); // long records: every receiver
    CDeviceModel oracle(4);
    oracle.SetDemonstrationSetup();
    // Both models get the same seed. From here on the oracle has to measure the same points in the
    // same order as the simulator, or their noise would no longer match.
    for (CDeviceModel* m : {&s.Model(), &oracle})
        m->SetNoise(noise, 11);

    // One sweep of the sequence. The change, if there is one, is made to both models before the
    // sweep is sent.
    struct Step
    {
        const char* what;
        uint16_t portValue;
        std::vector<Segment> segments;
        std::vector<uint32_t> blocks; // points per read; the rest is not read
        std::function<void(CDeviceModel&)> change;
    };
    const Segment a{1000, 3000, 34, 0, -5.0, 9};
    const Segment b{3000, 4000, 20, 0, 2.0, 4};
    // Segments a and b have 9 + 4 = 13 points, so blocks that add up to 13 read the whole sweep.
    // The noise passed in holds for the first two steps only; the third sets its own and the
    // fourth turns it off for the rest. The steps build on each other: a changed device, error box
    // or port count stays for all that follow, so their order matters.
    const std::vector<Step> steps = {
        {"first sweep, port 1", 0, {a, b}, {4, 4, 5}, nullptr},
        {"again", 0, {a, b}, {4, 4, 5}, nullptr},
        {"noise switched on", 0, {a, b}, {13}, [](CDeviceModel& m) { m.SetNoise(3e-4, 5); }},
        {"noise off", 0, {a, b}, {6, 7}, [](CDeviceModel& m) { m.SetNoise(0.0, 0); }},
        {"noise off, again", 0, {a, b}, {13}, nullptr},
        {"port 2", 1, {a, b}, {13}, nullptr},
        {"port 1, other blocks", 0, {a, b}, {1, 12}, nullptr},
        {"cut short", 0, {a, b}, {3}, nullptr},
        {"after the short one", 0, {a, b}, {6, 7}, nullptr},
        {"a short on port 1", 0, {a, b}, {13}, [](CDeviceModel& m) { m.SetOnePort(1, standards::Short()); }},
        {"port 2 after the change", 1, {a, b}, {13}, nullptr},
        {"other stop frequency", 0, {Segment{1000, 2500, 34, 0, -5.0, 9}, b}, {13}, nullptr},
        {"other power", 0, {Segment{1000, 2500, 34, 0, -7.0, 9}, b}, {13}, nullptr},
        {"ideal boxes", 0, {Segment{1000, 2500, 34, 0, -7.0, 9}, b}, {13},
         [](CDeviceModel& m) { m.SetIdealErrorBoxes(); }},
        {"no source", 0x80, {a, b}, {13}, nullptr},
        {"port 4, two ports", 3, {a, b}, {13}, [](CDeviceModel& m) { m.SetPortCount(2); }},
        {"port 1 back", 0, {a, b}, {13}, nullptr},
    };
    constexpr uint32_t kRecord = devicecmd::kLongPointRecordSize;
    // Scales and rounds the oracle's wave to the integers of the record, so that the comparison
    // below can be exact instead of within a tolerance.
    auto reading = [](Complex v)
    { return std::array<int32_t, 2>{int32_t(std::round(v.real() * CInstrumentSim::kReadingScale)),
                                    int32_t(std::round(v.imag() * CInstrumentSim::kReadingScale))}; };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.change)
        {
            step.change(s.Model());
            step.change(oracle);
        }
        SendSweep(s, step.portValue, step.segments);
        const SimSweepSetup setup = s.SweepSetup();
        // Bit 0x80 means that no port drives, which the model takes as source 0. Otherwise the
        // port value counts from 0 and the model from 1, so 3 becomes 4.
        const int source = step.portValue & 0x80 ? 0 : step.portValue + 1;
        // Counts points over the whole sweep, across blocks and segments, because the lists in the
        // set-up do the same.
        size_t k = 0;
        for (const uint32_t n : step.blocks)
        {
            const Bytes data = Read(s, devicecmd::kReadSweepData, 1, n * kRecord);
            ASSERT_EQ(data.size(), size_t(n) * kRecord);
            for (uint32_t i = 0; i < n; ++i, ++k)
            {
                // One call per point read, in sweep order. The power becomes an amplitude, -5 dB
                // giving about 0.56, and the noise is scaled by the root of the bandwidth ratio.
                const ReceiverWaves w = oracle.Measure(
                    setup.frequencies[k], source, std::pow(10.0, setup.powers[k] / 20.0),
                    std::sqrt(setup.ifBandwidths[k] / CInstrumentSim::kNoiseReferenceBandwidth));
                const uint8_t* p = data.data() + size_t(i) * kRecord;
                for (int port = 0; port < kMaxPorts; ++port)
                {
                    const auto ra = reading(w.a[size_t(port)]);
                    const auto rb = reading(w.b[size_t(port)]);
                    // Each port takes 16 bytes, the a wave and then the b wave, each real before
                    // imaginary; the third port starts at 32. All ports are compared, even after
                    // the port count has been set to 2.
                    ASSERT_EQ(GetI32(p + 16 * port), ra[0]) << "point " << k << " port " << port;
                    ASSERT_EQ(GetI32(p + 16 * port + 4), ra[1]) << "point " << k << " port " << port;
                    ASSERT_EQ(GetI32(p + 16 * port + 8), rb[0]) << "point " << k << " port " << port;
                    ASSERT_EQ(GetI32(p + 16 * port + 12), rb[1]) << "point " << k << " port " << port;
                }
            }
        }
    }
}

} // namespace

TEST(SimSweep, RepeatedSweepsAnswerAsIfEveryPointWereMeasuredAfresh)
{
    for (const double noise : {2e-4, 0.0})
    {
        SCOPED_TRACE(noise);
        ExpectSweepsAsIfMeasuredAfresh(noise);
        // A failed ASSERT leaves only the helper it stands in, so the loop has to look for it
        // here.
        if (HasFatalFailure())
            return;
    }
}

TEST(SimSweep, ReadsWithoutASetUpOrPastItsPointsGetNoData)
{
    CInstrumentSim s;
    EXPECT_TRUE(Read(s, devicecmd::kReadSweepData, 1, 40).empty());
    SendSweep(s, 0, {Segment{1000, 2000, 34, 5, 0, 5}, Segment{2000, 3000, 34, 5, 0, 4}});
    EXPECT_EQ(Read(s, devicecmd::kReadSweepData, 1, 5 * 40).size(), 200u);
    // The refused read must not use up points: the next read still gets the remaining 4 of the 9.
    EXPECT_TRUE(Read(s, devicecmd::kReadSweepData, 1, 5 * 40).empty()); // only 4 left
    EXPECT_EQ(Read(s, devicecmd::kReadSweepData, 1, 4 * 40).size(), 160u);
    EXPECT_TRUE(Read(s, devicecmd::kReadSweepData, 1, 40).empty());
    // A new set-up starts over.
    SendSweep(s, 1, {Segment{}});
    EXPECT_EQ(Read(s, devicecmd::kReadSweepData, 1, 11 * 40).size(), 440u);
}

// The factory area holds what the factory standards read through the
// instrument's error boxes: the model's own measurement with each standard
// connected is the oracle.
TEST(SimSweep, FactoryAreaHoldsTheFactoryStandardsAsMeasured)
{
    CInstrumentSim s;
    SimFrequencyTable grid;
    grid.segments = {{1e9, 2e9, 0.5e9}}; // 3 points: 1, 1.5, 2 GHz
    s.SetDeviceInfoTable(grid);
    const int n = 3;
    const double f[3] = {1e9, 1.5e9, 2e9};
    // Four ports with three standards and six pairs with two directions, at 3 frequencies: 3 * (12
    // + 12) = 72 values of 8 bytes. The read asks for 16 bytes more, to look just past the end.
    const int values = n * (3 * 4 + 2 * 6);
    const Bytes area = Read(s, devicecmd::kReadFlash, devicecmd::kFactoryAddress, uint32_t(values * 8 + 16));
    ASSERT_EQ(area.size(), size_t(values * 8 + 16));
    // Value v is a pair of 32-bit floats at byte 8 v, real part first.
    auto value = [&](int v)
    { return Complex(le::GetF32(&area[size_t(8 * v)]), le::GetF32(&area[size_t(8 * v + 4)])); };
    EXPECT_EQ(value(values), Complex(0, 0)) << "nothing beyond the layout";

    const FactoryStandards standards = DefaultFactoryStandards();
    CDeviceModel& model = s.Model();
    // The order open, short, load is that of the values in the area, as k is part of the index
    // below.
    const OnePortFunction* kinds[3] = {&standards.open, &standards.shortCircuit, &standards.load};
    for (int k = 0; k < 3; ++k)
    {
        for (int port = 1; port <= 4; ++port)
            model.SetOnePort(port, *kinds[k]);
        for (int port = 1; port <= 4; ++port)
            for (int j = 0; j < n; ++j)
            {
                const ReceiverWaves w = model.Measure(f[j], port);
                const Complex want = w.b[size_t(port - 1)] / w.a[size_t(port - 1)];
                // The order is port, then frequency, then standard. The load (k = 2) on port 2 at
                // 1.5 GHz (j = 1) is value 9 + 3 + 2 = 14.
                EXPECT_LT(std::abs(value(3 * n * (port - 1) + 3 * j + k) - want), 1e-6) << port << k << j;
            }
    }
    static const int pairs[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    for (int q = 0; q < 6; ++q)
    {
        CDeviceUnderTest thru;
        thru.SetTwoPort(pairs[q][0], pairs[q][1], standards::Thru());
        model.SetDevice(thru);
        for (int j = 0; j < n; ++j)
            for (int reverse = 0; reverse < 2; ++reverse)
            {
                // The forward direction drives the first port of the pair, the reverse one the
                // second.
                const int source = pairs[q][reverse];
                const int receiver = pairs[q][1 - reverse];
                const ReceiverWaves w = model.Measure(f[j], source);
                const Complex want = w.b[size_t(receiver - 1)] / w.a[size_t(source - 1)];
                // The thru values follow the 36 reflections, by pair, frequency and direction. The
                // last one, q = 5, j = 2 and reverse = 1, is 36 + 30 + 4 + 1 = 71, which ends the
                // 72 values.
                EXPECT_LT(std::abs(value(3 * n * 4 + 2 * n * q + 2 * j + reverse) - want), 1e-6) << q << j;
            }
    }

    // Ideal boxes read the standards themselves and a thru of 1.
    CInstrumentSim ideal;
    ideal.SetDeviceInfoTable(grid);
    ideal.Model().SetIdealErrorBoxes();
    const Bytes a = Read(ideal, devicecmd::kReadFlash, devicecmd::kFactoryAddress, uint32_t(values * 8));
    const Complex open(le::GetF32(&a[0]), le::GetF32(&a[4]));
    EXPECT_LT(std::abs(open - standards.open(1e9)), 1e-6);
    // The 36 reflections of 8 bytes come first, so the first thru value is at byte 288.
    const size_t thruAt = size_t(8 * 3 * n * 4);
    EXPECT_EQ(le::GetF32(&a[thruAt]), 1.0f);
    EXPECT_EQ(le::GetF32(&a[thruAt + 4]), 0.0f);
}

TEST(SimSweep, LevelCorrectionAreasCarryValidHeaders)
{
    CInstrumentSim s;
    const Bytes header = Read(s, devicecmd::kReadFlash, devicecmd::kPowerRecoupHeaderAddress, 1024);
    ASSERT_EQ(header.size(), 1024u);
    EXPECT_EQ(header[1], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(header.data() + 64), "PowerRecoupFile");
    EXPECT_EQ(GetU32(header.data() + 88), 0xAAAAAAAAu);
    // The header is read first because it tells how many points of 192 bytes the table holds.
    const uint32_t points = GetU32(header.data() + 224);
    const Bytes data = Read(s, devicecmd::kReadFlash, devicecmd::kPowerRecoupTableAddress, points * 192);
    uint8_t digest[16];
    MD5Context c;
    MD5Init(&c);
    MD5Update(&c, data.data(), static_cast<unsigned>(data.size()));
    MD5Final(digest, &c);
    // The 16 bytes from offset 92 are the MD5 digest of the whole table, so header and table must
    // be changed together.
    EXPECT_TRUE(std::equal(digest, digest + 16, header.begin() + 92));
    // Module type 1081 keeps the second set at the high address.
    const Bytes ar = Read(s, devicecmd::kReadFlash, devicecmd::kArRecoupHeaderAddressHigh, 1024);
    EXPECT_STREQ(reinterpret_cast<const char*>(ar.data() + 64), "ArRecoupFile");
}

TEST(SimTouchstone, ReadsEveryFormatAndTheTwoPortOrder)
{
    TouchstoneData d;
    std::string error;
    // The MHZ in the option line makes 100 into 100e6 Hz. The second point is spread over two
    // lines, which must be joined into one matrix.
    ASSERT_TRUE(ParseTouchstone("! a comment\n# MHZ S RI R 50\n"
                                "100 0.1 0 0.9 0 0.8 0 0.2 0\n"
                                "200 0.3 0\n 0.7 0 0.6 0 0.4 0 ! wrapped\n",
                                2, d, error))
        << error;
    ASSERT_EQ(d.frequencies, (std::vector<double>{100e6, 200e6}));
    EXPECT_EQ(d.matrices[0][1][0], Complex(0.9, 0)); // S21 is the second pair
    EXPECT_EQ(d.matrices[0][0][1], Complex(0.8, 0));
    // Halfway between the two points the value is the mean of 0.1 and 0.3.
    EXPECT_EQ(InterpolateTouchstone(d, 150e6)[0][0], Complex(0.2, 0));
    EXPECT_EQ(InterpolateTouchstone(d, 50e6)[0][0], Complex(0.1, 0)); // ends hold
    EXPECT_EQ(InterpolateTouchstone(d, 1e9)[1][1], Complex(0.4, 0));

    // The same d is used again, so parsing must replace the earlier points rather than add to
    // them. Here -20 dB is a magnitude of 0.1, and 90 degrees turns it onto the imaginary axis.
    ASSERT_TRUE(ParseTouchstone("# GHZ S DB R 50\n1 -20 90\n", 1, d, error));
    EXPECT_NEAR(std::abs(d.matrices[0][0][0] - Complex(0, 0.1)), 0, 1e-12);
    ASSERT_TRUE(ParseTouchstone("# HZ S MA R 50\n1e9 0.5 180\n", 1, d, error));
    EXPECT_NEAR(std::abs(d.matrices[0][0][0] - Complex(-0.5, 0)), 0, 1e-12);
    // Three ports go row by row.
    std::string three = "# HZ S RI R 50\n1e9";
    // Pair i has the value i, so the entry in row r and column c must be 3 r + c: 1 for row 0,
    // column 1 and 3 for row 1, column 0.
    for (int i = 0; i < 9; ++i)
        three += " " + std::to_string(i) + " 0";
    ASSERT_TRUE(ParseTouchstone(three, 3, d, error));
    EXPECT_EQ(d.matrices[0][0][1], Complex(1, 0));
    EXPECT_EQ(d.matrices[0][1][0], Complex(3, 0));
}

TEST(SimTouchstone, RefusesWhatItCannotTake)
{
    const struct
    {
        const char* text;
        const char* says;
    } cases[] = {
        {"# HZ S RI R 75\n1 0 0\n", "R 50"},
        {"# HZ Z RI R 50\n1 0 0\n", "S-parameter"},
        {"# HZ S RI R 50\n1 0\n", "inside a frequency point"},
        {"# HZ S RI R 50\n2 0 0\n1 0 0\n", "rise"},
        {"# HZ S RI R 50\n1 x 0\n", "not a number"},
        {"[Version] 2.0\n", "version 2"},
        {"! nothing\n", "no data"},
    };
    for (const auto& c : cases)
    {
        TouchstoneData d;
        std::string error;
        EXPECT_FALSE(ParseTouchstone(c.text, 1, d, error)) << c.text;
        // The message must name the reason expected, so that a text refused for something else
        // doesn't pass.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // Case doesn't matter in the extension; a port count of 5 and a name that isn't a Touchstone
    // name both give 0.
    EXPECT_EQ(TouchstonePortsFromName("dut.S3P"), 3);
    EXPECT_EQ(TouchstonePortsFromName("dut.s5p"), 0);
    EXPECT_EQ(TouchstonePortsFromName("dut.txt"), 0);
}

TEST(SimOptions, SetsUpTheInstrumentFromTheCommandLine)
{
    TestFolder folder;
    const std::string dut = folder.Path() + "/thru.s2p";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // options are applied.
    std::ofstream(dut) << "# HZ S RI R 50\n1e9 0 0 1 0 1 0 0 0\n";
    const char* argv[] = {"instrument-sim", "--socket", "/tmp/x.sock", "--dut",  dut.c_str(),
                          "--error-boxes",  "ideal",    "--ports",     "2",      "--model",
                          "8002",           "--noise",  "0",           "--seed", "5"};
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(int(std::size(argv)), const_cast<char**>(argv), o, error)) << error;
    CInstrumentSim s;
    ASSERT_TRUE(ApplySimOptions(o, s, error)) << error;
    EXPECT_EQ(s.Model().PortCount(), 2);
    EXPECT_EQ(s.Identity().modelId, 8002);
    // The file has a single point at 1 GHz; at 1.3 GHz its values hold.
    const ReceiverWaves w = s.Model().Measure(1.3e9, 1);
    EXPECT_NEAR(std::abs(w.b[1] / w.a[0] - 1.0), 0.0, 1e-12); // an ideal thru seen ideally
    EXPECT_NEAR(std::abs(w.b[0]), 0.0, 1e-12);
}

// Follows the version from the command line through the simulator to the bytes a client reads, and
// from that text to the number used for comparisons.
TEST(SimOptions, FirmwareByDefaultOffersTrlAndTheOptionSetsIt)
{
    const struct
    {
        std::vector<const char*> extra;
        const char* text;
        int number;
    } cases[] = {
        {{}, "2.04.70", devicecmd::kFirmwareLongPointRecord},
        {{"--firmware", "1.04.45"}, "1.04.45", 10445},
        {{"--firmware", "V3.01.00"}, "V3.01.00", 30100},
    };
    for (const auto& c : cases)
    {
        std::vector<const char*> argv = {"instrument-sim", "--socket", "/tmp/x.sock"};
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        SimOptions o;
        std::string error;
        ASSERT_TRUE(ParseSimOptions(int(argv.size()), const_cast<char**>(argv.data()), o, error)) << error;
        CInstrumentSim s;
        ASSERT_TRUE(ApplySimOptions(o, s, error)) << error;
        const Bytes version = Read(s, devicecmd::kReadVersion, 0, 160);
        ASSERT_EQ(version.size(), 160u);
        const char* field = reinterpret_cast<const char*>(version.data() + 96);
        EXPECT_STREQ(field, c.text);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(version.data() + 64)), std::string("SIM-FW-") + c.text);
        // The three parts count 10000, 100 and 1: 1.04.45 gives 10000 + 400 + 45 = 10445. A
        // leading V is passed over.
        EXPECT_EQ(devicecmd::FirmwareVersionFromText(field), c.number);
    }
}

TEST(SimOptions, AmplifierInCompressionBetweenPortsOneAndTwo)
{
    const char* argv[] = {"instrument-sim", "--socket", "/tmp/x.sock", "--error-boxes", "ideal", "--amplifier", "-12"};
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(int(std::size(argv)), const_cast<char**>(argv), o, error)) << error;
    CInstrumentSim s;
    ASSERT_TRUE(ApplySimOptions(o, s, error)) << error;
    AmplifierModel a;
    a.compression1dBAt1GHz = -12;
    // At its 1 dB compression level the gain is 1 dB below the small-signal gain.
    const double p1 = a.CompressionInputDbm(1e9, 1.0);
    EXPECT_NEAR(p1, -12.0, 1e-6);
    auto gainDb = [&](double dbm)
    {
        // The model takes an amplitude, so -12 dBm goes in as 10^(-12/20), about 0.25. The last
        // argument switches the noise off.
        const ReceiverWaves w = s.Model().Measure(1e9, 1, std::pow(10.0, dbm / 20.0), 0.0);
        return 20.0 * std::log10(std::abs(w.b[1] / w.a[0]));
    };
    // At -40 dBm the amplifier is far below compression, so this gain serves as the small-signal
    // gain.
    EXPECT_NEAR(gainDb(-40.0) - gainDb(p1), 1.0, 0.01);
    // The options still ask for the amplifier; with a device file as well, applying them must
    // fail.
    o.dutPath = "x.s2p";
    EXPECT_FALSE(ApplySimOptions(o, s, error));
}

TEST(SimOptions, AnEcalModuleWithItsCabling)
{
    const char* argv[] = {"instrument-sim", "--ecal-cabling", "3,0,1", "--socket", "s", "--ecal", "4",
                          "--ecal-socket", "e", "--ecal-temperature", "31.5", "--ecal-damage", "points"};
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(int(std::size(argv)), const_cast<char**>(argv), o, error)) << error;
    ASSERT_TRUE(o.ecal.has_value());
    EXPECT_EQ(o.ecal->ports, 4);
    // The cabling stands before --ecal on this command line, so the order of the options must not
    // matter. The fourth port isn't listed and gets 0.
    EXPECT_EQ(o.ecal->cabling, (std::array<int, 4>{3, 0, 1, 0}));
    EXPECT_EQ(o.ecal->temperature, 31.5);
    EXPECT_EQ(o.ecal->damage, EcalModuleOptions::Damage::Points);
    EXPECT_EQ(o.ecalSocketPath, "e");
    // A two-port module keeps only its first two cables.
    const char* two[] = {"instrument-sim", "--socket", "s", "--ecal", "2", "--ecal-socket", "e"};
    ASSERT_TRUE(ParseSimOptions(int(std::size(two)), const_cast<char**>(two), o, error)) << error;
    // The same options object is parsed into again, so the cabling 3,0,1 from before must give way
    // to the default.
    EXPECT_EQ(o.ecal->cabling, (std::array<int, 4>{1, 2, 0, 0}));
}

TEST(SimOptions, BadOptionsAndFilesFailWithAMessage)
{
    const std::vector<std::vector<const char*>> bad = {
        {"--socket"},
        {"--socket", "s", "--noise", "-1"},
        {"--socket", "s", "--error-boxes", "perfect"},
        {"--socket", "s", "--ports", "5"},
        {"--socket", "s", "--wobble", "1"},
        {"--noise", "0.1"},
        {"--socket", "s", "--slow", "1x"},
        {"--socket", "s", "--amplifier", "99"},
        {"--socket", "s", "--ecal", "3", "--ecal-socket", "e"},
        {"--socket", "s", "--ecal", "2"},
        {"--socket", "s", "--ecal", "4", "--ecal-socket", "e", "--ecal-cabling", "1,1"},
        {"--socket", "s", "--ecal", "4", "--ecal-socket", "e", "--ecal-cabling", "1,5"},
        {"--socket", "s", "--ecal", "4", "--ecal-socket", "e", "--ecal-cabling", "1,2,3,4,1"},
        {"--socket", "s", "--ecal", "4", "--ecal-socket", "e", "--ecal-variant", "4"},
        {"--socket", "s", "--ecal", "4", "--ecal-socket", "e", "--ecal-damage", "some"},
    };
    for (const auto& args : bad)
    {
        std::vector<const char*> argv = {"instrument-sim"};
        argv.insert(argv.end(), args.begin(), args.end());
        SimOptions o;
        std::string error;
        // These faults must be found by parsing alone, before a simulator is set up.
        EXPECT_FALSE(ParseSimOptions(int(argv.size()), const_cast<char**>(argv.data()), o, error));
        EXPECT_FALSE(error.empty());
    }
    SimOptions o;
    o.socketPath = "s";
    // Parsing doesn't open the device file, so a missing one only comes to light when the options
    // are applied.
    o.dutPath = "/nonexistent/dut.s2p";
    CInstrumentSim s;
    std::string error;
    EXPECT_FALSE(ApplySimOptions(o, s, error));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos);
}

TEST(SimOptions, TheProgramExitsNonZeroWithAMessageOnStandardError)
{
    // The test programs and the simulator share one output folder.
    const std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    if (!std::filesystem::exists(bin + "/instrument-sim"))
        GTEST_SKIP() << "no instrument-sim beside the test program";
    TestFolder folder;
    const std::string err = folder.Path() + "/err.txt";
    const std::string cmd = bin + "/instrument-sim --socket " + folder.Path() + "/s.sock --dut " +
                            folder.Path() + "/missing.s2p 2>" + err;
    const int rc = std::system(cmd.c_str());
    // The exit status counts only if the program ended by itself; being killed by a signal is no
    // pass.
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) != 0);
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A shell that can't start the program also returns non-zero, so the message is what shows
    // that the simulator itself refused the file.
    EXPECT_NE(text.find("missing.s2p: cannot be opened"), std::string::npos) << text;
}
