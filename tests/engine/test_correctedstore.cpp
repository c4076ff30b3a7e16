// The corrected values of a sweep kept for the current block only must give
// the same traces and the same channel S-parameter arrays, bit for bit, as
// the sweep-long store, in every configuration the sweep chooses the block
// store for; where it must not choose it (fixture stages, balanced traces,
// receiver parameters), it keeps the sweep-long store. Each case sweeps the
// same noiseless simulated device twice: once held to the sweep-long store,
// once as the sweep chooses.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/globals.h"
#include "engine/channelsweep.h"
#include "engine/correctiondispatch.h"
#include "engine/sweepstate.h"
#include "fixture/fixturesimulator.h"

#include "engine_fixture.h"

namespace
{

using CD = std::complex<double>;

struct StoreCase
{
    const char* name;
    std::vector<std::string> traces;
    std::function<void(class CorrectedStoreFixture&)> setUp;
    bool blockLocal; // what the sweep must choose
};

class CorrectedStoreFixture : public EngineFixture
{
  public:
    void TearDown() override
    {
        AllowBlockLocalCorrection(true);
        EngineFixture::TearDown();
    }

    void FourPortCalibration() { InstallFourPortCalibration(); }
    CFixtureSimulator& Fixture() { return *m_channel->GetFixtureSimulator(); }

    void PairCalibration(const std::vector<std::pair<int, int>>& pairs)
    {
        m_channel->GetCalPorts() = pairs;
        for (const auto& [a, b] : pairs)
        {
            InstallPairSet(a, b);
            m_channel->SetTwoPortPair(GetPortPairHalfIndex(b, a));
            m_channel->UpdateCalTypeMatrix(6);
        }
        m_channel->SetCorrectionOn(1);
        m_channel->SaveCalStimulus();
        m_channel->RefreshCorrectionState();
    }

    void ThreePortCalibration() { InstallThreePortCalibration(); }

    void OnePortCalibration() { InstallOnePortCalibrations(); }

    // A transmission response on path (2, 1).
    void ResponseCalibration()
    {
        InstallThruResponse(std::polar(0.8f, 0.7f), std::polar(0.7f, 0.5f));
        m_channel->RefreshCorrectionState();
    }

    void PortImpedance(std::initializer_list<int> ports)
    {
        for (int p : ports)
            Fixture().SetPortImpedance(p - 1, CD(75.0, 5.0));
        Fixture().SetPortImpedanceEnabled(true);
        Fixture().SetEnabled(true);
    }

    void Balanced(const std::vector<std::string>& names)
    {
        Fixture().SetEnabled(true);
        Fixture().SetBalancedTopology(kTopologyBalBal);
        for (size_t t = 0; t < names.size(); ++t)
        {
            CTrace* trace = m_channel->GetTrace(int(t));
            trace->SetBalanced(1);
            trace->SetBalancedParameterName(names[t]);
        }
    }

    // Every trace's data and formatted arrays, then the channel's sixteen
    // S-parameter arrays, over the channel's points.
    std::vector<std::vector<unsigned char>> Snapshot()
    {
        const int n = m_channel->GetPoints();
        std::vector<std::vector<unsigned char>> out;
        auto add = [&](const void* p, size_t bytes)
        {
            const auto* b = static_cast<const unsigned char*>(p);
            out.emplace_back(b, b + bytes);
        };
        for (int t = 0; t < m_channel->GetTraceCount(); ++t)
        {
            CTrace* trace = m_channel->GetTrace(t);
            add(trace->GetComplexData(), sizeof(*trace->GetComplexData()) * size_t(n));
            add(trace->GetFormattedData(), sizeof(double) * size_t(n));
            add(trace->GetFormattedData2(), sizeof(double) * size_t(n));
        }
        for (int k = 0; k < 16; ++k)
            add(m_channel->GetSParamArray(k), sizeof(CD) * size_t(n));
        return out;
    }
};

class CorrectedStoreSweep : public CorrectedStoreFixture,
                            public ::testing::WithParamInterface<std::tuple<int, int, int>>
{
};

const std::vector<StoreCase>& Cases()
{
    static const std::vector<StoreCase> cases = {
        {"uncorrected", {"S21", "S11", "S12", "S22", "S31"}, [](CorrectedStoreFixture&) {}, true},
        {"response", {"S21", "S11", "S22"}, [](CorrectedStoreFixture& f) { f.ResponseCalibration(); }, true},
        {"one-port",
         {"S11", "S22", "S33", "S44", "S21"},
         [](CorrectedStoreFixture& f) { f.OnePortCalibration(); },
         true},
        {"two-port S21 first",
         {"S21", "S11", "S12", "S22", "S32"},
         [](CorrectedStoreFixture& f) {
             f.PairCalibration({{1, 2}});
         },
         true},
        {"two-port S22 first",
         {"S22", "S12"},
         [](CorrectedStoreFixture& f) {
             f.PairCalibration({{1, 2}});
         },
         true},
        {"two-port S11 alone",
         {"S11"},
         [](CorrectedStoreFixture& f) {
             f.PairCalibration({{1, 2}});
         },
         true},
        {"two pairs sharing a port",
         {"S31", "S21", "S11", "S13", "S33", "S44"},
         [](CorrectedStoreFixture& f) {
             f.PairCalibration({{1, 2}, {1, 3}});
         },
         true},
        {"three-port",
         {"S41", "S22", "S12", "S33"},
         [](CorrectedStoreFixture& f) { f.ThreePortCalibration(); },
         true},
        {"four-port",
         {"S41", "S23", "S11", "S34"},
         [](CorrectedStoreFixture& f) { f.FourPortCalibration(); },
         true},
        // A fixture stage combines elements of both source passes.
        {"port impedance uncorrected",
         {"S21", "S11"},
         [](CorrectedStoreFixture& f) {
             f.PortImpedance({1, 2});
         },
         false},
        {"port impedance on one port, two-port",
         {"S21", "S31", "S11"},
         [](CorrectedStoreFixture& f)
         {
             f.PairCalibration({{1, 2}});
             f.PortImpedance({3});
         },
         false},
        {"balanced",
         {"S21", "S11", "S21"},
         [](CorrectedStoreFixture& f)
         {
             f.FourPortCalibration();
             f.Balanced({"Scc11", "Sdd21"});
         },
         false},
        {"balanced uncorrected",
         {"Scc11", "Sdd21", "S21"},
         [](CorrectedStoreFixture& f) {
             f.Balanced({"Scc11", "Sdd21"});
         },
         false},
        {"receiver beside a pair",
         {"S21", "B(1)", "S11"},
         [](CorrectedStoreFixture& f) {
             f.PairCalibration({{1, 2}});
         },
         false},
        {"receiver uncorrected", {"A(1)", "S21"}, [](CorrectedStoreFixture&) {}, false},
    };
    return cases;
}

TEST_P(CorrectedStoreSweep, BlockStoreEqualsTheSweepLongStoreBitForBit)
{
    const auto [index, points, ifBandwidth] = GetParam();
    const StoreCase& c = Cases()[size_t(index)];
    m_channel->SetSweepPoints(points, true);
    m_channel->GetSweepParameters()->SetIfBandwidth(ifBandwidth);
    SetTraces(c.traces, "Smith(Re/Im)");
    c.setUp(*this);
    const int block = m_channel->GetSweepParameters()->GetBlockPoints();
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(points) + " points in blocks of " +
                 std::to_string(block));

    AllowBlockLocalCorrection(false);
    ASSERT_EQ(Sweep(), 0);
    const auto reference = Snapshot();
    AllowBlockLocalCorrection(true);
    ASSERT_EQ(Sweep(), 0);
    EXPECT_EQ(BlockLocalCorrectionSafe(*m_channel), c.blockLocal);
    const auto chosen = Snapshot();
    ASSERT_EQ(chosen.size(), reference.size());
    const int traces = m_channel->GetTraceCount();
    for (size_t a = 0; a < chosen.size(); ++a)
    {
        const std::string what = int(a) < 3 * traces
                                     ? "trace " + std::to_string(a / 3) + " array " + std::to_string(a % 3)
                                     : "S-parameter array " + std::to_string(int(a) - 3 * traces);
        EXPECT_EQ(std::memcmp(chosen[a].data(), reference[a].data(), chosen[a].size()), 0) << what;
    }
    // The sweep produced values: the first trace's formatted data is not all zero.
    const auto& first = reference[1];
    EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](unsigned char b) { return b != 0; }));
}

// The channel sweep's source passes over the raw readings the channel holds,
// without the instrument, with the store given.
void ProcessHeldReadings(CChannel& channel, bool blockLocal)
{
    BuildSweepParameterList(channel);
    for (auto& row : MeasuredSParamFlags)
        std::fill(std::begin(row), std::end(row), 0);
    for (SweepPortFlagsRecord& g : SweepPortFlags)
        g.count = 0;
    std::fill(channel.TraceCompleteFlags(), channel.TraceCompleteFlags() + CChannel::kMaxTraces, 0);
    channel.GetCorrectedParams() = SweepParameterList;
    const CorrectedStorageScope storage(blockLocal);
    const int points = channel.GetPoints();
    const int block = channel.GetSweepParameters()->GetBlockPoints();
    for (int s = 1; s <= 2; ++s)
        for (int first = 0; first < points; first += block)
        {
            channel.SetPointRange(first, std::min(points, first + block), {s, s});
            ApplyChannelCorrection(channel);
        }
}

using CorrectedStoreChange = CorrectedStoreFixture;

// A fixture stage switched on during a sweep that chose the block store
// (the choice is made as the sweep starts): the fills that would combine
// elements of both source passes find them missing from the block store and
// leave their traces as they were, never taking another block's values.
TEST_F(CorrectedStoreChange, AFixtureStageSwitchedOnAfterTheChoiceNeverMixesBlocks)
{
    m_channel->SetSweepPoints(201, true);
    m_channel->GetSweepParameters()->SetIfBandwidth(100);
    ASSERT_LT(m_channel->GetSweepParameters()->GetBlockPoints(), 201);
    SetTraces({"S21", "S11", "S12"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0); // the raw readings of both sources
    PortImpedance({1, 2});
    ProcessHeldReadings(*m_channel, false);
    const auto reference = Snapshot();
    ProcessHeldReadings(*m_channel, true);
    const auto chosen = Snapshot();
    ASSERT_EQ(chosen.size(), reference.size());
    for (size_t a = 0; a < chosen.size(); ++a)
        EXPECT_EQ(std::memcmp(chosen[a].data(), reference[a].data(), chosen[a].size()), 0) << a;
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<int, int, int>>& info)
{
    std::string name = Cases()[size_t(std::get<0>(info.param))].name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name + "_" + std::to_string(std::get<1>(info.param)) + "_if" +
           std::to_string(std::get<2>(info.param));
}

// IF bandwidths of 1 kHz and 100 Hz give blocks of 401 and 51 points (LAN)
// or 151 and 91 (USB): whole, short and single blocks at these sizes.
INSTANTIATE_TEST_SUITE_P(EveryCase, CorrectedStoreSweep,
                         ::testing::Combine(::testing::Range(0, int(Cases().size())),
                                            ::testing::Values(201, 1601), ::testing::Values(1000, 100)),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(LongSweep, CorrectedStoreSweep,
                         ::testing::Combine(::testing::Values(0, 3, 6, 8, 9, 11, 12),
                                            ::testing::Values(20001), ::testing::Values(1000)),
                         CaseName);

} // namespace
