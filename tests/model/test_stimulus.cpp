#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "channelfixture.h"
#include "crcfiledata.h"
#include "core/appconfig.h"
#include "core/crcfile.h"
#include "core/utils.h"
#include "errcorr.h"
#include "fixture/fixturesimulator.h"
#include "model/errortermtable.h"
#include "model/channelfactorydata.h"
#include "model/systemcorrection.h"
#include "testfolder.h"

namespace
{

std::vector<double> Stimulus(const CChannel& ch)
{
    const double* x = ch.GetStimulusArray();
    return std::vector<double>(x, x + ch.GetStimulusPointCount());
}

SweepSegment Segment(int on, double start, double stop, double points)
{
    SweepSegment s = SweepSegment::Default();
    s.nState = on;
    s.dStart = start;
    s.dStop = stop;
    s.dPoints = points;
    return s;
}

TEST_F(ChannelTest, LinearSweepAcrossTheInstrumentHasExactEnds)
{
    auto ch = MakeChannel();
    const std::vector<double> x = Stimulus(*ch);
    ASSERT_EQ(x.size(), 201u);
    EXPECT_EQ(x.front(), 1e6);
    EXPECT_EQ(x.back(), 8.5e9);
    EXPECT_DOUBLE_EQ(x[100], (1e6 + 8.5e9) / 2);
    for (size_t i = 1; i < x.size(); ++i)
        EXPECT_NEAR(x[i] - x[i - 1], (8.5e9 - 1e6) / 200, 1e-3);
}

TEST_F(ChannelTest, LogSweepEndsAtStartAndStop)
{
    auto ch = MakeChannel();
    ch->SetStartStimulus(3e6, false);
    ch->SetStopStimulus(7.1e9, false);
    ch->SetSweepPoints(2, false);
    ASSERT_EQ(ch->SetSweepType(2), 1);
    EXPECT_EQ(Stimulus(*ch), (std::vector<double>{3e6, 7.1e9}));

    ch->SetSweepPoints(5, true);
    const std::vector<double> x = Stimulus(*ch);
    ASSERT_EQ(x.size(), 5u);
    EXPECT_EQ(x.front(), 3e6);
    EXPECT_EQ(x.back(), 7.1e9);
    for (size_t i = 1; i + 1 < x.size(); ++i)
        EXPECT_NEAR(std::log10(x[i]) - std::log10(x[i - 1]), (std::log10(7.1e9) - std::log10(3e6)) / 4,
                    1e-12);
}

TEST_F(ChannelTest, OnePointSweepTakesItsStart)
{
    auto ch = MakeChannel();
    for (int type : {1, 2})
    {
        ch->SetSweepType(type);
        ch->SetSweepPoints(1, true);
        EXPECT_EQ(Stimulus(*ch), std::vector<double>{1e6}) << type;
    }
}

TEST_F(ChannelTest, SegmentTableGivesItsPointsInOrder)
{
    auto ch = MakeChannel();
    SegmentTable& t = ch->GetSegmentTable();
    t.segments = {Segment(1, 1e6, 2e6, 3), Segment(0, 3e6, 4e6, 7), Segment(1, 5e6, 6e6, 2)};
    ASSERT_EQ(ch->SetSweepType(3), 1);
    EXPECT_EQ(ch->GetPoints(), 5);
    EXPECT_EQ(ch->GetStartStimulus(), 1e6);
    EXPECT_EQ(ch->GetStopStimulus(), 6e6);
    EXPECT_EQ(Stimulus(*ch), (std::vector<double>{1e6, 1.5e6, 2e6, 5e6, 6e6}));

    // A one-point segment takes its start value.
    t.segments = {Segment(1, 1e6, 2e6, 1), Segment(1, 5e6, 6e6, 2)};
    ASSERT_EQ(ch->SetSweepType(3), 1);
    EXPECT_EQ(Stimulus(*ch), (std::vector<double>{1e6, 5e6, 6e6}));
}

TEST_F(ChannelTest, SegmentTablesBeyondTheCapacityAreRefused)
{
    auto ch = MakeChannel();
    SegmentTable& t = ch->GetSegmentTable();
    const std::vector<double> before = Stimulus(*ch);
    struct Case
    {
        const char* name;
        std::vector<SweepSegment> segments;
        int maxPoints;
    };
    std::vector<SweepSegment> seventeen(17, Segment(1, 1e6, 2e6, 2));
    const Case cases[] = {
        {"two segments past 20001", {Segment(1, 1e6, 2e6, 20000), Segment(1, 3e6, 4e6, 2)}, 20001},
        {"past the configured capacity", {Segment(1, 1e6, 2e6, 1000), Segment(1, 3e6, 4e6, 602)}, 1601},
        {"huge count", {Segment(1, 1e6, 2e6, 4.3e9)}, 20001},
        {"negative count", {Segment(1, 1e6, 2e6, -5)}, 20001},
        {"not a number", {Segment(1, 1e6, 2e6, std::nan(""))}, 20001},
        {"more segments than a sweep carries", seventeen, 20001},
    };
    for (const Case& c : cases)
    {
        g_MaxPoints = c.maxPoints;
        t.segments = c.segments;
        EXPECT_EQ(ch->SetSweepType(3), 0) << c.name;
        EXPECT_EQ(ch->SweepTypeSetting(), SweepType::LinearFrequency) << c.name;
        EXPECT_EQ(ch->GetPoints(), 201) << c.name;
        EXPECT_EQ(Stimulus(*ch), before) << c.name;
    }
    // Exactly at the capacity is fine.
    g_MaxPoints = 1601;
    t.segments = {Segment(1, 1e6, 2e6, 1000), Segment(1, 3e6, 4e6, 601)};
    EXPECT_EQ(ch->SetSweepType(3), 1);
    EXPECT_EQ(ch->GetStimulusPointCount(), 1601);
    EXPECT_EQ(ch->SetSweepPoints(1602, true), 0);
    EXPECT_EQ(ch->SetSweepPoints(0, true), 0);
}

TEST_F(ChannelTest, SegmentTableWithNothingOnFallsBackToLinear)
{
    auto ch = MakeChannel();
    ch->GetSegmentTable().segments = {Segment(0, 1e6, 2e6, 3)};
    EXPECT_EQ(ch->SetSweepType(3), 1);
    EXPECT_EQ(ch->SweepTypeSetting(), SweepType::LinearFrequency);
    EXPECT_EQ(ch->GetStimulusPointCount(), 201);
}

TEST_F(ChannelTest, SegmentSweepSwitchesTimeDomainGatingAndMathOff)
{
    auto ch = MakeChannel();
    CTrace* t = ch->GetTrace(0);
    t->SetTimeDomainOn(true);
    t->SetGatingOn(true);
    t->SetDisplay(TraceDisplay::DataAndMemory);
    t->SetMathOperation(2);
    ch->GetSegmentTable().segments = {Segment(1, 1e6, 2e6, 3)};
    ASSERT_EQ(ch->SetSweepType(3), 1);
    EXPECT_EQ(t->IsTimeDomainOn(), 0);
    EXPECT_EQ(t->IsGatingOn(), 0);
    EXPECT_EQ(t->DisplaySetting(), TraceDisplay::Data);
    EXPECT_EQ(t->GetMathOperation(), 4);
}

TEST_F(ChannelTest, PowerSweepRemapsMarkersBothWays)
{
    auto ch = MakeChannel();
    ch->SetPowerSweepStart(-20);
    ch->SetPowerSweepStop(0);
    ch->SetStartStimulus(1e9, false);
    ch->SetStopStimulus(3e9, true);
    CTraceMarker& m = ch->GetTrace(0)->Markers();
    m.Markers().push_back(MarkerPoint(2.5e9, 0, 0, 0));
    m.ReferenceMarker().stimulus = 1e9;

    ASSERT_EQ(ch->SetSweepType(4), 1);
    EXPECT_DOUBLE_EQ(m.GetMarkerStimulus(0), -5);
    EXPECT_DOUBLE_EQ(m.ReferenceMarker().stimulus, -20);
    // A power sweep's stimulus is the power axis.
    ch->SetSweepPoints(21, true);
    const std::vector<double> x = Stimulus(*ch);
    ASSERT_EQ(x.size(), 21u);
    EXPECT_EQ(x.front(), -20);
    EXPECT_EQ(x[10], -10);
    EXPECT_EQ(x.back(), 0);
    double lo = 0, hi = 0;
    ch->GetSweepRange(lo, hi);
    EXPECT_EQ(lo, -20);
    EXPECT_EQ(hi, 0);

    m.SetMarkerStimulus(0, -10);
    ASSERT_EQ(ch->SetSweepType(1), 1);
    EXPECT_DOUBLE_EQ(m.GetMarkerStimulus(0), 2e9);
    EXPECT_DOUBLE_EQ(m.ReferenceMarker().stimulus, 1e9);
}

TEST_F(ChannelTest, FlatSpanPutsMarkersAtTheOtherAxisStop)
{
    auto ch = MakeChannel();
    ch->SetPowerSweepStart(-5);
    ch->SetPowerSweepStop(-5);
    ch->GetTrace(0)->Markers().Markers().push_back(MarkerPoint(2e9, 0, 0, 0));
    ch->SetSweepType(4);
    ch->SetSweepType(1);
    EXPECT_EQ(ch->GetTrace(0)->Markers().GetMarkerStimulus(0), 8.5e9);
}

TEST_F(ChannelTest, CheckCalRangeSwitchesCorrection)
{
    auto ch = MakeChannel();
    ch->SetCalRange(1e9, 2e9);
    ch->UpdateCalTypeMatrix(1); // a response calibration of port 1
    ch->GetTrace(0)->SetDisplay(TraceDisplay::DataAndMemory);
    ch->CheckCalRange(1e9, 2e9);
    EXPECT_EQ(ch->IsCorrectionOn(), 1);
    EXPECT_EQ(ch->GetTrace(0)->DisplaySetting(), TraceDisplay::Data);
    ch->CheckCalRange(1.2e9, 1.8e9);
    EXPECT_EQ(ch->IsCorrectionOn(), 1);
    ch->CheckCalRange(0.9e9, 1.8e9);
    EXPECT_EQ(ch->IsCorrectionOn(), 0);
    EXPECT_EQ(ch->GetCorrectionPaneCode(), CChannel::kCorrectionPaneOff) << "the pane says OFF at once";
    ch->SetCorrectionOn(1);
    ch->CheckCalRange(1.2e9, 2.1e9);
    EXPECT_EQ(ch->IsCorrectionOn(), 0);
    // The calibration stays through the wider range: back on its range it
    // corrects again, and inside it the Correction key may switch it on.
    EXPECT_EQ(ch->GetCalType(1, 1), 1);
    ch->CheckCalRange(1.2e9, 1.8e9);
    EXPECT_EQ(ch->IsCorrectionOn(), 0) << "inside but not on the calibrated range";
    ch->CheckCalRange(1e9, 2e9);
    EXPECT_EQ(ch->IsCorrectionOn(), 1);
    EXPECT_EQ(ch->GetCalType(1, 1), 1);
}

TEST_F(ChannelTest, CheckCalRangeLeavesAnUncalibratedChannelOff)
{
    auto ch = MakeChannel();
    ch->SetCalRange(1e9, 2e9);
    ch->CheckCalRange(0.5e9, 2e9);
    ch->CheckCalRange(1e9, 2e9);
    EXPECT_EQ(ch->IsCorrectionOn(), 0);
}

TEST_F(ChannelTest, SearchRangesAndMarkersAreKeptInsideTheSpan)
{
    auto ch = MakeChannel();
    ch->SetStartStimulus(1e6, false);
    ch->SetStopStimulus(1e9, true);
    ch->SetSearchRange(0, {0.5e6, 2e9});
    ch->SetSearchRange(1, {3e9, 2e9}); // above the span, start above stop
    ch->SetSearchRange(2, {5e8, 1e8}); // start above stop inside the span
    ch->ClampSearchRanges();
    EXPECT_EQ(ch->GetSearchRange(0).start, 1e6);
    EXPECT_EQ(ch->GetSearchRange(0).stop, 1e9);
    EXPECT_EQ(ch->GetSearchRange(1).start, 1e9);
    EXPECT_EQ(ch->GetSearchRange(1).stop, 1e9);
    EXPECT_EQ(ch->GetSearchRange(2).start, 5e8);
    EXPECT_EQ(ch->GetSearchRange(2).stop, 5e8);
    EXPECT_EQ(ch->GetTrace(0)->Markers().GetSingleSearchStop(), 1e9);

    CTrace* t = ch->GetTrace(0);
    t->Markers().Markers() = {MarkerPoint(0.5e6, 0, 0, 0), MarkerPoint(5e8, 0, 0, 0),
                              MarkerPoint(4e9, 0, 0, 0)};
    t->SetReferenceMarkerOn(1);
    t->Markers().ReferenceMarker().stimulus = 7e9;
    ch->ClampMarkersToSpan();
    EXPECT_EQ(t->Markers().GetMarkerStimulus(0), 1e6);
    EXPECT_EQ(t->Markers().GetMarkerStimulus(1), 5e8);
    EXPECT_EQ(t->Markers().GetMarkerStimulus(2), 1e9);
    EXPECT_EQ(t->Markers().ReferenceMarker().stimulus, 1e9);
}

TEST_F(ChannelTest, TimeDomainSwitchRemapsAndClampsMarkers)
{
    auto ch = MakeChannel();
    CTrace* t = ch->GetTrace(0);
    t->Markers().Markers() = {MarkerPoint(8.5e9, 0, 0, 0), MarkerPoint(1e6, 0, 0, 0)};
    t->SetMarkerCount(2);
    t->SetTimeDomainOn(true);
    ch->RemapMarkersForTimeDomain();
    EXPECT_DOUBLE_EQ(t->Markers().GetMarkerStimulus(0), 1e-8);
    EXPECT_DOUBLE_EQ(t->Markers().GetMarkerStimulus(1), -1e-8);
    EXPECT_EQ(t->Markers().GetSingleSearchStart(), -1e-8);

    t->SetTimeDomainRange(-5e-9, 5e-9, 0, 1e-8);
    t->Markers().SetMarkerStimulus(1, 2e-9);
    ch->FitMarkersToTimeRange(0);
    EXPECT_DOUBLE_EQ(t->Markers().GetMarkerStimulus(0), 5e-9);
    EXPECT_DOUBLE_EQ(t->Markers().GetMarkerStimulus(1), 2e-9);
}

TEST_F(ChannelTest, StimulusBracketAroundAndAtTheEnds)
{
    auto ch = MakeChannel();
    ch->SetStopStimulus(201e6, false);
    ch->SetStartStimulus(1e6, true); // 1 MHz steps
    const double* s = ch->GetStimulusArray();
    std::vector<double> v1(201), v2(201);
    for (int i = 0; i < 201; ++i)
    {
        v1[size_t(i)] = i;
        v2[size_t(i)] = -i;
    }
    const double* arrays[3] = {s, v1.data(), v2.data()};
    double lo[3], hi[3];
    double x = 10.5e6;
    EXPECT_EQ(ch->FindStimulusBracket(&x, arrays, 1e6, 201e6, lo, hi), 9);
    EXPECT_EQ(lo[0], 10e6);
    EXPECT_EQ(hi[0], 11e6);
    EXPECT_EQ(hi[1], 10);
    x = 201e6;
    EXPECT_EQ(ch->FindStimulusBracket(&x, arrays, 1e6, 201e6, lo, hi), 200);
    EXPECT_EQ(lo[1], 200);
    EXPECT_EQ(hi[1], 200);
    EXPECT_EQ(hi[0], 201e6);
    x = 0.5e6;
    EXPECT_EQ(ch->FindStimulusBracket(&x, arrays, 1e6, 201e6, lo, hi), -1);
}

TEST_F(ChannelTest, SegmentFileRoundTripAndDamagedFilesChangeNothing)
{
    TestFolder folder;
    auto ch = MakeChannel();
    SegmentTable& t = ch->GetSegmentTable();
    t.segments = {Segment(1, 1e6, 2e6, 3), Segment(0, 5e6, 6e6, 2)};
    t.segments[1].dIfbw = 1000;
    t.segments[1].dSpare = 7;
    t.nCount = 2;
    t.nOption = {1, 0, 1, 0, 1};
    const std::string path = folder.File("a.seg");
    {
        CCrcFile f(true, path);
        ASSERT_TRUE(f.Open());
        ch->SaveSegmentTable(f);
        ASSERT_TRUE(f.Flush());
        f.Close();
    }
    const std::string bytes = Slurp(path);
    // count, five options, then per segment a flag and seven doubles.
    ASSERT_EQ(bytes.size(), 12u + 4 + 5 * 4 + 2 * (4 + 7 * 8));
    EXPECT_EQ(bytes.substr(12, 4), std::string("\x02\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(16, 8), std::string("\x00\x00\x00\x00\x01\x00\x00\x00", 8)); // true is 0

    auto other = MakeChannel(1);
    {
        CCrcFile f(false, path);
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(other->LoadSegmentTable(f), 1);
    }
    const SegmentTable& u = other->GetSegmentTable();
    ASSERT_EQ(u.segments.size(), 2u);
    EXPECT_EQ(u.segments[1].dIfbw, 1000);
    EXPECT_EQ(u.segments[1].dSpare, 7);
    EXPECT_EQ(u.segments[1].nState, 0);
    EXPECT_EQ(u.nOption, (std::array<int, 5>{1, 0, 1, 0, 1}));
    {
        CCrcFile f(true, folder.File("b.seg"));
        ASSERT_TRUE(f.Open());
        other->SaveSegmentTable(f);
        ASSERT_TRUE(f.Flush());
        f.Close();
    }
    EXPECT_EQ(Slurp(folder.File("b.seg")), bytes);

    // A flipped bit, a cut-off file and an over-counted table leave the table alone.
    auto writeRaw = [&](const std::string& name, const std::string& content)
    {
        std::ofstream(folder.File(name), std::ios::binary) << content;
        return folder.File(name);
    };
    std::string flipped = bytes;
    flipped[40] ^= 0x10;
    auto loadFails = [&](const std::string& file, const char* what)
    {
        auto fresh = MakeChannel(2);
        CCrcFile f(false, file);
        f.Open();
        EXPECT_EQ(fresh->LoadSegmentTable(f), 0) << what;
        EXPECT_EQ(fresh->GetSegmentTable().segments.size(), 1u) << what;
        EXPECT_EQ(fresh->GetSegmentTable().segments[0].dPoints, 2) << what;
    };
    loadFails(writeRaw("flip.seg", flipped), "bit flip");
    loadFails(writeRaw("cut.seg", bytes.substr(0, bytes.size() - 9)), "truncated");
    // Sealed again over what is left, or over more than a table: the
    // checksum holds, the layout does not.
    auto sealed = [&](const std::string& name, const std::string& data)
    {
        StoreFramedData(folder.File(name), data);
        return folder.File(name);
    };
    const std::string data = bytes.substr(12);
    loadFails(sealed("cutvalue.seg", data.substr(0, data.size() - 4)), "cut inside the last value");
    loadFails(sealed("longer.seg", data + std::string(4, '\0')), "data after the rows");
    loadFails(sealed("twice.seg", data + data), "a table followed by another");
    {
        CCrcFile f(true, folder.File("count.seg"));
        ASSERT_TRUE(f.Open());
        f.WriteInt(3); // three segments announced, two present
        for (int i = 0; i < 5; ++i)
            f.WriteBool(false);
        for (int s = 0; s < 2; ++s)
        {
            f.WriteBool(true);
            for (double v : {1e6, 2e6, 3.0, 7e4, 0.0, 0.0, 0.0})
                f.WriteDouble(v);
        }
        ASSERT_TRUE(f.Flush());
        f.Close();
    }
    loadFails(folder.File("count.seg"), "over-counted");
    {
        CCrcFile f(true, folder.File("big.seg"));
        ASSERT_TRUE(f.Open());
        f.WriteInt(1);
        for (int i = 0; i < 5; ++i)
            f.WriteBool(false);
        f.WriteBool(true);
        for (double v : {1e6, 2e6, 1e9, 7e4, 0.0, 0.0, 0.0})
            f.WriteDouble(v);
        ASSERT_TRUE(f.Flush());
        f.Close();
    }
    loadFails(folder.File("big.seg"), "points past the capacity");
    // More rows than a table holds, and a row's value that is no number.
    auto writeRows = [&](const std::string& name, int rows, double start)
    {
        CCrcFile f(true, folder.File(name));
        EXPECT_TRUE(f.Open());
        f.WriteInt(rows);
        for (int i = 0; i < 5; ++i)
            f.WriteBool(false);
        for (int r = 0; r < rows; ++r)
        {
            f.WriteBool(true);
            for (double v : {start + r * 1e6, start + r * 1e6 + 5e5, 2.0, 7e4, 0.0, 0.0, 0.0})
                f.WriteDouble(v);
        }
        EXPECT_TRUE(f.Flush());
        f.Close();
        return folder.File(name);
    };
    loadFails(writeRows("rows.seg", kSegmentTableRows + 1, 1e6), "more rows than a table holds");
    loadFails(writeRows("nan.seg", 1, std::nan("")), "a start that is no number");
    loadFails(writeRows("inf.seg", 1, -INFINITY), "an infinite start");
    // A row's own delay, waited at each of its points, within what the keys
    // and commands set while the delay column is on; off, the row keeps it
    // unused (a command stores one then).
    auto writeDelayRow = [&](const std::string& name, bool delayColumn, double delay)
    {
        CCrcFile f(true, folder.File(name));
        EXPECT_TRUE(f.Open());
        f.WriteInt(1);
        for (int i = 0; i < 5; ++i)
            f.WriteBool(delayColumn && i == kDelayColumn);
        f.WriteBool(true);
        for (double v : {1e6, 2e6, 2.0, 7e4, 0.0, delay, 0.0})
            f.WriteDouble(v);
        EXPECT_TRUE(f.Flush());
        f.Close();
        return folder.File(name);
    };
    loadFails(writeDelayRow("hour.seg", true, 3600.0), "a row delay of an hour");
    loadFails(writeDelayRow("negative.seg", true, -1e-3), "a negative row delay");
    for (const auto& [delayColumn, delay] : {std::pair{true, kMaxSegmentRowDelay}, std::pair{false, 3600.0}})
    {
        auto kept = MakeChannel(4);
        CCrcFile g(false, writeDelayRow("delay.seg", delayColumn, delay));
        ASSERT_TRUE(g.Open());
        EXPECT_EQ(kept->LoadSegmentTable(g), 1) << delay;
        EXPECT_EQ(kept->GetSegmentTable().segments[0].dDelay, delay);
    }
    auto full = MakeChannel(3);
    CCrcFile f(false, writeRows("full.seg", kSegmentTableRows, 1e6));
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(full->LoadSegmentTable(f), 1);
    EXPECT_EQ(full->GetSegmentTable().segments.size(), size_t(kSegmentTableRows));
}

// A power sweep measures every point at its CW frequency: the factory terms
// of its reflections are those of that frequency on every point, as a
// linear sweep held on the same frequency has them, whatever was swept before.
TEST_F(ChannelTest, APowerSweepTakesItsFactoryTermsAtItsCwFrequency)
{
    ChannelFactoryData f;
    f.grid = {1e6, 1e9, 9e9};
    f.tableFrequencies = f.grid;
    for (int p = 0; p < 4; ++p)
    {
        // Readings that change along the grid, in magnitude and phase.
        f.termA[size_t(p)] = {{0.5, 0.0}, {0.6, 40.0}, {0.7, 170.0}};
        f.termB[size_t(p)] = {{0.5, 180.0}, {0.4, -120.0}, {0.45, 10.0}};
        f.termC[size_t(p)] = {{0.01, 0.0}, {0.05, 90.0}, {0.02, -30.0}};
    }
    f.path[3] = {{0.9, 10.0}, {0.8, -60.0}, {0.7, 100.0}};
    f.standards[0].type = 0;
    f.standards[1].type = 1;
    f.standards[2].type = 2;
    for (CalParaStd& s : f.standards)
        s.offsetZ0 = 50.0;
    auto rowsAt = [&](CChannel& ch)
    {
        std::vector<std::complex<double>> rows;
        const CErrorTermTable* table = ch.GetFactoryTerms(1);
        if (!table)
            return rows;
        for (int i = 0; i < ch.GetPoints(); ++i)
        {
            std::complex<double> row[3];
            table->GetRow(i, row);
            rows.insert(rows.end(), row, row + 3);
        }
        return rows;
    };
    for (const double cw : {1.7e9, 0.3e9})
    {
        SCOPED_TRACE(cw);
        // The oracle: a linear sweep of five points, all on the frequency.
        CChannel held(1);
        held.SetFactoryData(&f);
        held.SetStopStimulus(cw, false);
        held.SetStartStimulus(cw, false);
        held.SetSweepPoints(5, true);
        const std::vector<std::complex<double>> expected = rowsAt(held);
        ASSERT_EQ(expected.size(), 15u);

        CChannel ch(0);
        ch.SetFactoryData(&f);
        ch.SetStartStimulus(1e8, false);
        ch.SetStopStimulus(3e9, false);
        ch.SetSweepPoints(5, true);
        ASSERT_NE(rowsAt(ch), expected);
        ch.SetCwFrequency(cw);
        ASSERT_EQ(ch.SetSweepType(SweepType::PowerSweep), 1);
        EXPECT_EQ(rowsAt(ch), expected);
        ASSERT_NE(ch.GetFactoryPathData(3), nullptr);
        EXPECT_EQ(ch.GetFactoryPathData(3)[4], held.GetFactoryPathData(3)[4]);
        // A CW frequency set in the power sweep moves the terms with it.
        ch.SetCwFrequency(2.5e9);
        EXPECT_NE(rowsAt(ch), expected);
        ch.SetCwFrequency(cw);
        EXPECT_EQ(rowsAt(ch), expected);
        // Back on the frequency axis the terms are the swept points' again,
        // and a CW frequency set there leaves them and their brackets.
        ASSERT_EQ(ch.SetSweepType(SweepType::LinearFrequency), 1);
        const std::vector<std::complex<double>> linear = rowsAt(ch);
        const auto bracket = ch.GetFactoryIndex(4);
        ch.SetCwFrequency(0.5e9);
        EXPECT_EQ(rowsAt(ch), linear);
        EXPECT_EQ(ch.GetFactoryIndex(4), bracket);
    }
}

TEST_F(ChannelTest, FactoryTermsFollowTheStimulus)
{
    // Factory arrays that are constant in magnitude and phase give the same
    // terms at every point, and the table bracket follows the stimulus.
    ChannelFactoryData f;
    f.grid = {1e6, 1e9, 9e9};
    f.tableFrequencies = {1e6, 5e8, 2e9, 9e9};
    for (int p = 0; p < 4; ++p)
    {
        // Held as (magnitude, phase in degrees), as the factory files give them.
        f.termA[size_t(p)].assign(3, {0.5, 0.0});
        f.termB[size_t(p)].assign(3, {0.5, 180.0});
        f.termC[size_t(p)].assign(3, {0.0, 0.0});
    }
    f.path[3].assign(3, {0.9, 0.3 * 180.0 / std::numbers::pi});
    f.standards[0].type = 0;
    f.standards[1].type = 1;
    f.standards[2].type = 2;
    for (CalParaStd& s : f.standards)
        s.offsetZ0 = 50.0;
    CChannel ch(0);
    ch.SetFactoryData(&f);
    ch.SetStopStimulus(3e9, false);
    ch.SetStartStimulus(1e8, false);
    ch.SetSweepPoints(3, true);
    EXPECT_EQ(ch.GetFactoryIndex(0), std::make_pair(0, 1));
    EXPECT_EQ(ch.GetFactoryIndex(1), std::make_pair(1, 2));
    EXPECT_EQ(ch.GetFactoryIndex(2), std::make_pair(2, 3));
    const CErrorTermTable* terms = ch.GetFactoryTerms(1);
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->GetPointCount(), 3u);
    EXPECT_EQ(terms->GetFrequency(2), 3e9);
    std::complex<double> row[3];
    terms->GetRow(1, row);
    EXPECT_NEAR(std::abs(row[2] - std::complex<double>(0.5, 0)), 0, 1e-6); // reflection tracking
    ASSERT_NE(ch.GetFactoryPointsA(1), nullptr);
    EXPECT_NEAR(std::abs(ch.GetFactoryPointsA(1)[1] - std::complex<double>(0.5, 0)), 0, 1e-12);
    ASSERT_NE(ch.GetFactoryPathData(3), nullptr);
    EXPECT_NEAR(std::abs(ch.GetFactoryPathData(3)[2] - std::polar(0.9, 0.3)), 0, 1e-12);
    EXPECT_EQ(ch.GetFactoryPathData(2), nullptr);
    EXPECT_EQ(ch.GetTermTableBuilds(), 6);

    // A second channel on the same stimulus reads the same terms in place;
    // a path written point by point gets a copy of its own first.
    {
        CChannel other(1);
        other.SetFactoryData(&f);
        other.SetStopStimulus(3e9, false);
        other.SetStartStimulus(1e8, false);
        other.SetSweepPoints(3, true);
        EXPECT_EQ(other.GetFactoryTerms(1), terms);
        EXPECT_EQ(other.GetFactoryPointsA(1), ch.GetFactoryPointsA(1));
        ASSERT_EQ(other.GetFactoryPathData(3), ch.GetFactoryPathData(3));
        other.SetFactoryPathPoint(3, 1, {0.125, 0.0});
        ASSERT_NE(other.GetFactoryPathData(3), ch.GetFactoryPathData(3));
        EXPECT_EQ(other.GetFactoryPathData(3)[1], std::complex<double>(0.125, 0.0));
        for (int i : {0, 2})
            EXPECT_EQ(other.GetFactoryPathData(3)[i], ch.GetFactoryPathData(3)[i]);
        EXPECT_NEAR(std::abs(ch.GetFactoryPathData(3)[1] - std::polar(0.9, 0.3)), 0, 1e-12);
        other.SetFactoryPathPoint(3, 2, {0.25, 0.0}); // its own copy, written in place
        EXPECT_EQ(other.GetFactoryPathData(3)[1], std::complex<double>(0.125, 0.0));
        EXPECT_EQ(other.GetFactoryPathData(3)[2], std::complex<double>(0.25, 0.0));
    }

    // The same stimulus again (a recalled state, a repeated setting) keeps
    // the terms worked out; a new stimulus or new factory data works them
    // out again.
    ch.ApplyStimulus();
    EXPECT_EQ(ch.GetFactoryTerms(1), terms);
    ch.SetStopStimulus(4e9, false);
    ch.ApplyStimulus();
    const CErrorTermTable* rebuilt = ch.GetFactoryTerms(1);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, terms);
    EXPECT_EQ(rebuilt->GetFrequency(2), 4e9);
    ChannelFactoryData g = f;
    for (int p = 0; p < 4; ++p)
        g.termA[size_t(p)].assign(3, {0.25, 0.0});
    ch.SetFactoryData(&g);
    ch.ApplyStimulus();
    ASSERT_NE(ch.GetFactoryPointsA(1), nullptr);
    EXPECT_NEAR(std::abs(ch.GetFactoryPointsA(1)[1] - std::complex<double>(0.25, 0)), 0, 1e-12);
}

// The points set, the stimulus still to follow (a link's points command, a
// recall's record): a sweep set up on the new points corrects its points
// beyond the terms' stimulus without them, and reads nothing past the
// terms' array (which holds the points of their stimulus only).
TEST_F(ChannelTest, ASweepOnMorePointsThanTheFactoryTermsLeavesTheRestUncorrected)
{
    ChannelFactoryData f;
    f.grid = {1e6, 1e9, 9e9};
    f.tableFrequencies = {1e6, 5e8, 2e9, 9e9};
    constexpr int kPath = 3;
    f.path[kPath].assign(3, {0.9, 0.3 * 180.0 / std::numbers::pi});
    CChannel ch(0);
    ch.SetFactoryData(&f);
    ch.SetStopStimulus(3e9, false);
    ch.SetStartStimulus(1e8, false);
    constexpr int kTermPoints = 3, kSweepPoints = 401;
    ch.SetSweepPoints(kTermPoints, true);
    ASSERT_NE(ch.GetFactoryPathData(kPath), nullptr);
    ch.SetSweepPoints(kSweepPoints, false);
    int receiver = 0, source = 0;
    for (int r = 1; r <= 4; ++r)
        for (int s = 1; s <= 4; ++s)
            if (r != s && GetPortPairIndex(r, s) == kPath)
                receiver = r, source = s;
    ASSERT_NE(receiver, 0);
    const int valid = g_FactoryValid, setting = g_SystemCorrectionSetting;
    g_FactoryValid = 1;
    g_SystemCorrectionSetting = 1;
    std::vector<std::complex<double>> values(kSweepPoints, {1.0, 1.0});
    ch.SystemCorrectBlock(values.data(), receiver, source, 0, kSweepPoints);
    g_FactoryValid = valid;
    g_SystemCorrectionSetting = setting;
    const std::complex<double> reading = ch.GetFactoryPathData(kPath)[0];
    for (int i = 0; i < kSweepPoints; ++i)
        EXPECT_EQ(values[size_t(i)], i < kTermPoints ? std::complex<double>(1.0, 1.0) / reading
                                                     : std::complex<double>(1.0, 1.0))
            << i;
}

} // namespace

TEST_F(ChannelTest, TheOtherSweepsGetTheirPointsBackFromASegmentSweep)
{
    auto ch = MakeChannel();
    ch->GetSegmentTable().segments[0].dPoints = 263;
    for (int back : {1, 2, 4})
    {
        ch->SetSweepType(1);
        ch->SetSweepPoints(401, true);
        ASSERT_EQ(ch->SetSweepType(3), 1);
        EXPECT_EQ(ch->GetPoints(), 263);
        ch->SetSweepType(back);
        EXPECT_EQ(ch->GetPoints(), 401) << "sweep type " << back;
    }
}

namespace
{
// Factory data whose arrays change in magnitude and phase over the grid,
// with the phase unwrapped past whole turns.
ChannelFactoryData VaryingFactoryData()
{
    ChannelFactoryData f;
    for (int j = 0; j < 41; ++j)
        f.grid.push_back(1e6 + 2.5e8 * j);
    f.tableFrequencies = f.grid;
    for (int p = 0; p < 4; ++p)
        for (size_t j = 0; j < f.grid.size(); ++j)
        {
            const double t = double(j) / double(f.grid.size());
            f.termA[size_t(p)].push_back({0.05 + 0.01 * p + 0.02 * t, -700.0 * t + 10 * p});
            f.termB[size_t(p)].push_back({0.2 + 0.1 * t, 90.0 - 400.0 * t});
            f.termC[size_t(p)].push_back({0.8 - 0.2 * t, -900.0 * t});
        }
    for (int k : {0, 1, 4, 7})
        for (size_t j = 0; j < f.grid.size(); ++j)
            f.path[size_t(k)].push_back({0.9 - 0.01 * k, -1200.0 * double(j) / double(f.grid.size())});
    f.standards[0].type = 0;
    f.standards[1].type = 1;
    f.standards[2].type = 2;
    for (CalParaStd& s : f.standards)
    {
        s.offsetZ0 = 50.0;
        s.offsetDelay = 20e-12;
        s.offsetLoss = 1e9;
    }
    f.standards[0].coef[0] = 40.0;
    f.standards[1].coef[0] = 2.0;
    return f;
}

std::complex<double> ValueAt(const ChannelFactoryData& f, const std::vector<std::complex<double>>& v, double x)
{
    int lo = 0, hi = 0;
    CUtils::FindBracket(f.grid.data(), x, int(f.grid.size()), &lo, &hi);
    lo = std::max(lo, 0);
    hi = std::clamp(hi, lo, int(f.grid.size()) - 1);
    return InterpolateStoredMagPhase(v[size_t(lo)], v[size_t(hi)], f.grid[size_t(lo)], x, f.grid[size_t(hi)]);
}

// The channel's factory terms, readings and paths against the ones worked
// out point by point from the data.
void ExpectFactoryTermsOf(const CChannel& ch, const ChannelFactoryData& f, const char* what)
{
    const int n = ch.GetPoints();
    CErrCorr math;
    int differing = 0;
    for (int p = 0; p < 4; ++p)
    {
        const CErrorTermTable* table = ch.GetFactoryTerms(p);
        ASSERT_NE(table, nullptr) << what;
        ASSERT_EQ(table->GetPointCount(), unsigned(n)) << what;
        for (int i = 0; i < n; ++i)
        {
            const double x = ch.GetStimulusArray()[i];
            const std::complex<double> readings[3] = {ValueAt(f, f.termA[size_t(p)], x),
                                                      ValueAt(f, f.termB[size_t(p)], x),
                                                      ValueAt(f, f.termC[size_t(p)], x)};
            std::complex<double> terms[3];
            math.TGetOnePortCalError(f.standards.data(), x, readings, terms, 1);
            // The table keeps single precision.
            std::vector<std::complex<float>> want(terms, terms + 3);
            std::complex<double> got[3];
            table->GetRow(i, got);
            for (int w = 0; w < 3; ++w)
                differing += got[w] != std::complex<double>(want[size_t(w)]);
            differing += ch.GetFactoryPointsA(p)[i] != readings[0];
            differing += table->GetFrequency(i) != x;
        }
    }
    for (int k = 0; k < 12; ++k)
    {
        if (f.path[size_t(k)].empty())
        {
            EXPECT_EQ(ch.GetFactoryPathData(k), nullptr) << what;
            continue;
        }
        ASSERT_NE(ch.GetFactoryPathData(k), nullptr) << what;
        for (int i = 0; i < n; ++i)
            differing += ch.GetFactoryPathData(k)[i] != ValueAt(f, f.path[size_t(k)], ch.GetStimulusArray()[i]);
    }
    EXPECT_EQ(differing, 0) << what;
}

void SweepOver(CChannel& ch, double start, double stop, int points)
{
    ch.SetStopStimulus(stop, false);
    ch.SetStartStimulus(start, false);
    ch.SetSweepPoints(points, true);
}
} // namespace

TEST_F(ChannelTest, ChannelsOnOneStimulusGetTheFactoryTermsEachWorksOutAlone)
{
    ChannelFactoryData f = VaryingFactoryData();
    CChannel a(0), b(1), c(2);
    for (CChannel* ch : {&a, &b, &c})
        ch->SetFactoryData(&f);
    SweepOver(a, 1e8, 9e9, 401);
    SweepOver(b, 1e8, 9e9, 401);
    ExpectFactoryTermsOf(a, f, "first channel");
    ExpectFactoryTermsOf(b, f, "second channel, same stimulus");
    SweepOver(c, 2e8, 8e9, 401);
    ExpectFactoryTermsOf(c, f, "third channel, another stimulus");
    // The same stimulus again with other data, a changed copy and data
    // assigned anew: the terms follow the data.
    ChannelFactoryData changed = f;
    for (auto& v : changed.termB[2])
        v = {v.real() * 0.5, v.imag() + 33.0};
    changed.path[4].clear();
    CChannel d(3);
    d.SetFactoryData(&changed);
    SweepOver(d, 1e8, 9e9, 401);
    ExpectFactoryTermsOf(d, changed, "changed copy");
    f = changed;
    CChannel e(4);
    e.SetFactoryData(&f);
    SweepOver(e, 1e8, 9e9, 401);
    ExpectFactoryTermsOf(e, f, "data assigned anew");
}

// The two steps a recall takes for many channels at once: the points on the
// UI thread, then every channel's terms on threads of their own, channels on
// one stimulus and on two others asking for their factory terms together.
TEST_F(ChannelTest, ChannelsWorkingOutTheirTermsTogetherGetTheirOwnTerms)
{
    ChannelFactoryData f = VaryingFactoryData();
    constexpr int kChannels = 8;
    std::vector<std::unique_ptr<CChannel>> channels;
    std::vector<CChannel::StimulusChange> changes;
    for (int i = 0; i < kChannels; ++i)
    {
        channels.push_back(std::make_unique<CChannel>(i));
        CChannel& ch = *channels.back();
        ch.SetFactoryData(&f);
        ch.SetStopStimulus(i % 4 == 3 ? 8e9 : 9e9, false);
        ch.SetStartStimulus(i % 4 == 2 ? 2e8 : 1e8, false);
        ch.SetSweepPoints(i < 4 ? 401 : 201, false);
        changes.push_back(ch.ApplyStimulusPoints());
    }
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kChannels; ++i)
            threads.emplace_back([&, i] { channels[size_t(i)]->ApplyStimulusTerms(changes[size_t(i)]); });
    }
    for (int i = 0; i < kChannels; ++i)
        ExpectFactoryTermsOf(*channels[size_t(i)], f, ("channel " + std::to_string(i)).c_str());
}

// A long stimulus is worked out in runs of points side by side: a port whose
// data turns bad at some point, in a later run than the first, still ends
// there as the point by point order ends it (its readings kept up to and
// with that point, zero after it, no table), and so does a path; the other
// ports and paths keep every point.
TEST_F(ChannelTest, FactoryTermsOfALongStimulusEndWhereTheDataTurnsBad)
{
    ChannelFactoryData f = VaryingFactoryData();
    const std::complex<double> bad(std::nan(""), 0.0);
    f.termA[2][30] = bad;
    f.path[4][10] = bad;
    CChannel ch(0);
    ch.SetFactoryData(&f);
    SweepOver(ch, 1e8, 9e9, 1601);
    const int n = ch.GetPoints();
    ASSERT_EQ(n, 1601);
    const double* x = ch.GetStimulusArray();
    CErrCorr math;
    auto firstBad = [&](auto isBad)
    {
        for (int i = 0; i < n; ++i)
            if (isBad(i))
                return i;
        return -1;
    };
    const int portEnd = firstBad(
        [&](int i)
        {
            const std::complex<double> readings[3] = {ValueAt(f, f.termA[2], x[i]), ValueAt(f, f.termB[2], x[i]),
                                                      ValueAt(f, f.termC[2], x[i])};
            std::complex<double> terms[3];
            math.TGetOnePortCalError(f.standards.data(), x[i], readings, terms, 1);
            const std::complex<float> row[3] = {std::complex<float>(terms[0]), std::complex<float>(terms[1]),
                                                std::complex<float>(terms[2])};
            return !UsableOnePortTerms(row);
        });
    const int pathEnd = firstBad(
        [&](int i)
        {
            const std::complex<double> v = ValueAt(f, f.path[4], x[i]);
            return !std::isfinite(v.real()) || !std::isfinite(v.imag());
        });
    // Both turn bad in a later run than the first, inside the sweep.
    ASSERT_GT(portEnd, 600);
    ASSERT_GT(pathEnd, 100);
    EXPECT_EQ(ch.GetFactoryTerms(2), nullptr);
    EXPECT_EQ(ch.GetFactoryPathData(4), nullptr);
    int differing = 0;
    for (int i = 0; i < n; ++i)
    {
        const std::complex<double> want = i <= portEnd ? ValueAt(f, f.termA[2], x[i]) : std::complex<double>();
        const std::complex<double> got = ch.GetFactoryPointsA(2)[i];
        // The bad point itself is NaN on both sides.
        differing += i == portEnd ? std::isfinite(got.real()) : got != want;
    }
    EXPECT_EQ(differing, 0);
    for (int p : {0, 1, 3})
        ASSERT_NE(ch.GetFactoryTerms(p), nullptr) << p;
    for (int k : {0, 1, 7})
    {
        ASSERT_NE(ch.GetFactoryPathData(k), nullptr) << k;
        EXPECT_EQ(ch.GetFactoryPathData(k)[n - 1], ValueAt(f, f.path[size_t(k)], x[n - 1])) << k;
    }
}

namespace
{
// A change of the channel's sweep reads the fixture simulator's user
// networks again: one that no longer fits acts as a thru and the user is
// told once; a change that keeps the network fitting tells nothing.
std::vector<int> g_mismatchNotices;

// A channel of 3 points from 1 to 3 GHz whose port-1 matching is a user
// network of the same points (e11 = 0.1, e21 = e12 = 1, e22 = 0: matching
// adds 0.1 to a reflection), with the sweep-change notices recorded.
struct UserNetworkChannel
{
    TestFolder folder;
    const std::string savedFolder = Config().m_strFixtureSimFolder;
    std::unique_ptr<CChannel> ch;
    CFixtureSimulator* f = nullptr;

    explicit UserNetworkChannel(std::unique_ptr<CChannel> channel) : ch(std::move(channel))
    {
        Config().m_strFixtureSimFolder = folder.Path();
        g_mismatchNotices.clear();
        CChannel::SetFixtureMismatchNotice([](int channel) { g_mismatchNotices.push_back(channel); });
        ch->SetStartStimulus(1e9, false);
        ch->SetStopStimulus(3e9, false);
        ch->SetSweepPoints(3, true);
        std::ofstream(folder.Path() + "/net.s2p")
            << "# GHz S RI R 50\n"
               "1 0.1 0 1 0 1 0 0 0\n2 0.1 0 1 0 1 0 0 0\n3 0.1 0 1 0 1 0 0 0\n";
        f = ch->GetFixtureSimulator();
        EXPECT_TRUE(f->SetMatchingUserFile(0, "net.s2p"));
    }
    ~UserNetworkChannel()
    {
        CChannel::SetFixtureMismatchNotice(nullptr);
        Config().m_strFixtureSimFolder = savedFolder;
    }
    // Whether the network acts on a reflection at 2 GHz.
    bool Acts() const
    {
        const std::complex<double> g(0.3, -0.2);
        std::complex<double> out;
        f->Apply1Port(1, 0, 2e9, g, out);
        return std::abs(out - (g + 0.1)) < 1e-12;
    }
};

TEST_F(ChannelTest, ASweepChangeDropsUserNetworksThatNoLongerFit)
{
    UserNetworkChannel u(MakeChannel(2));
    CChannel* ch = u.ch.get();
    CFixtureSimulator& f = *u.f;
    f.SetEnabled(true);
    f.SetMatchingEnabled(true);
    auto acts = [&] { return u.Acts(); };
    EXPECT_TRUE(acts());
    // Logarithmic: the same points, start and stop, but the middle point
    // at 1.73 GHz, where the file has none.
    ASSERT_EQ(ch->SetSweepType(2), 1);
    EXPECT_FALSE(acts());
    EXPECT_EQ(g_mismatchNotices, std::vector<int>{2});
    ASSERT_EQ(ch->SetSweepType(1), 1);
    EXPECT_TRUE(acts());
    EXPECT_EQ(g_mismatchNotices.size(), 1u);
    ch->SetSweepPoints(5, true);
    EXPECT_FALSE(acts());
    EXPECT_EQ(g_mismatchNotices, (std::vector<int>{2, 2}));
    EXPECT_EQ(f.GetMatchingType(0), CFixtureSimulator::kTypeUser);
    EXPECT_EQ(f.GetMatchingFileName(0), "net.s2p");
    ch->SetStartStimulus(1.5e9, true);
    EXPECT_EQ(g_mismatchNotices.size(), 2u);
    ch->SetStartStimulus(1e9, true);
    ch->SetSweepPoints(3, true);
    EXPECT_TRUE(acts());
    ch->SetStopStimulus(2.5e9, true);
    EXPECT_FALSE(acts());
    EXPECT_EQ(g_mismatchNotices, (std::vector<int>{2, 2, 2}));
    // A preset, which resets the fixture simulator itself, tells nothing.
    ch->SetStopStimulus(3e9, true);
    ASSERT_TRUE(acts());
    ch->Preset();
    EXPECT_EQ(g_mismatchNotices.size(), 3u);
}

// A network the sweep leaves while its stage is off is dropped all the same,
// but the user hears of it only when the stage would act: when the simulator
// is switched on.
TEST_F(ChannelTest, AUserNetworkOutOfUseIsToldOfWhenTheSimulatorIsSwitchedOn)
{
    UserNetworkChannel u(MakeChannel(1));
    CChannel* ch = u.ch.get();
    CFixtureSimulator& f = *u.f;
    f.SetMatchingEnabled(true);
    auto acts = [&] { return u.Acts(); };
    // The simulator off: the sweep leaves the file, nothing is told.
    ch->SetSweepPoints(5, true);
    EXPECT_TRUE(g_mismatchNotices.empty());
    ch->SetFixtureSimEnabled(true);
    EXPECT_EQ(g_mismatchNotices, std::vector<int>{1});
    EXPECT_FALSE(acts());
    EXPECT_EQ(f.GetMatchingType(0), CFixtureSimulator::kTypeUser);
    // The file's sweep again: the network acts, switching on tells nothing.
    ch->SetSweepPoints(3, true);
    EXPECT_TRUE(acts());
    ch->SetFixtureSimEnabled(false);
    ch->SetFixtureSimEnabled(true);
    EXPECT_EQ(g_mismatchNotices.size(), 1u);
    // The section off, the simulator on: the stage is not in use either.
    f.SetMatchingEnabled(false);
    ch->SetSweepPoints(5, true);
    EXPECT_EQ(g_mismatchNotices.size(), 1u);
    // Switching off tells nothing; switching on with the section on does.
    ch->SetFixtureSimEnabled(false);
    EXPECT_EQ(g_mismatchNotices.size(), 1u);
    f.SetMatchingEnabled(true);
    ch->SetFixtureSimEnabled(true);
    EXPECT_EQ(g_mismatchNotices, (std::vector<int>{1, 1}));
    EXPECT_FALSE(acts());
}
} // namespace
