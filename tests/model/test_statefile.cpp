// Channel state records, trace and marker records, limit and ripple files,
// TRL arrays and the capture block.
#include <cmath>
#include <functional>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "channelfixture.h"
#include "crcfiledata.h"
#include "core/crcfile.h"
#include "core/settings.h"
#include "model/captureblock.h"
#include "platform/lebytes.h"
#include "testfolder.h"

namespace
{

// A stand-in for the calibration code's set, reached through the channel's
// hooks as an opaque pointer. Its record follows the set's layout: complete
// flag, frequencies, stored terms, twelve standards.
struct FakeCalSet
{
    int terms = 0;
    int points = 0;
    bool stored = false;
    int complete = 1;
    std::vector<double> freq;
    std::vector<std::complex<float>> rows;
    double standardValue = 0;
};

int g_liveSets = 0;
std::vector<struct FakeCalSet*> g_created;

FakeCalSet* Fake(const CCalSet* s)
{
    return reinterpret_cast<FakeCalSet*>(const_cast<CCalSet*>(s));
}

CCalSet* NewFakeSet(int terms, int points, bool stored)
{
    auto* f = new FakeCalSet;
    ++g_liveSets;
    g_created.push_back(f);
    f->terms = terms;
    f->points = points;
    f->stored = stored;
    f->freq.assign(size_t(points), 0.0);
    if (stored)
        f->rows.assign(size_t(points) * size_t(terms), {});
    return reinterpret_cast<CCalSet*>(f);
}

void InstallFakeCalSets()
{
    CChannel::SetCalSetDeleter(
        [](CCalSet* s)
        {
            --g_liveSets;
            delete Fake(s);
        });
    CChannel::CalSetIo io;
    io.isComplete = [](const CCalSet* s) { return Fake(s)->complete != 0; };
    io.pointCount = [](const CCalSet* s) { return Fake(s)->points; };
    io.hasStoredTerms = [](const CCalSet* s) { return Fake(s)->stored; };
    io.create = &NewFakeSet;
    io.save = [](const CCalSet* cs, CCrcFile& f)
    {
        const FakeCalSet* s = Fake(cs);
        f.WriteBool(s->complete != 0);
        for (double v : s->freq)
            f.WriteDouble(v);
        if (s->stored)
        {
            f.WriteInt(s->terms);
            for (auto v : s->rows)
            {
                f.WriteFloat(v.real());
                f.WriteFloat(v.imag());
            }
        }
        for (int k = 0; k < 12; ++k)
        {
            for (int d = 0; d < 9; ++d)
                f.WriteDouble(s->standardValue + k);
            f.WriteInt(k);
        }
    };
    io.load = [](CCalSet* cs, CCrcFile& f)
    {
        FakeCalSet* s = Fake(cs);
        s->complete = f.ReadBool() ? 1 : 0;
        for (double& v : s->freq)
            v = f.ReadDouble();
        if (s->stored && f.ReadInt() != s->terms)
            return false;
        for (auto& v : s->rows)
        {
            const float re = f.ReadFloat();
            v = {re, f.ReadFloat()};
        }
        for (int k = 0; k < 12; ++k)
        {
            for (int d = 0; d < 9; ++d)
                s->standardValue = f.ReadDouble() - k;
            f.ReadInt();
        }
        return true;
    };
    CChannel::SetCalSetIo(io);
}

class StateFileTest : public ChannelTest
{
  protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        InstallFakeCalSets();
        m_fontSize = g_MarkerFontSize;
    }
    void TearDown() override
    {
        g_MarkerFontSize = m_fontSize;
        CChannel::SetCalSetIo({});
        ChannelTest::TearDown();
    }

    // Saves a channel's record alone into a file and returns the file's bytes.
    std::string SaveChannel(CChannel& ch, int saveType, const std::string& name)
    {
        CCrcFile f(true, folder.File(name));
        EXPECT_TRUE(f.Open());
        ch.SaveChannelState(f, saveType);
        EXPECT_TRUE(f.Flush());
        f.Close();
        return Slurp(folder.File(name));
    }

    int LoadChannel(CChannel& ch, int saveType, const std::string& path)
    {
        CCrcFile f(false, path);
        if (!f.Open())
            return -1;
        f.Load();
        return ch.LoadChannelState(f, saveType);
    }

    // A validly framed file holding the given data bytes.
    std::string Framed(const std::string& name, const std::string& data)
    {
        StoreFramedData(folder.File(name), data);
        return folder.File(name);
    }

    // A channel with something other than its defaults in every part of the record.
    std::unique_ptr<CChannel> Configured()
    {
        auto ch = MakeChannel(0);
        ch->SetGraphCount(3);
        ch->SetTraceCount(4);
        ch->GetGraph(1)->state.dragMode = 4;
        ch->GetGraph(2)->state.secondScale = 2.5;
        CTrace* t = ch->GetTrace(2);
        t->SetFormat("Smith(R+jX)");
        t->SetScalePerDiv(0.5);
        t->AddLimitSegment({1, 1e9, 2e9, -10, -20});
        t->AddLimitSegment({2, 1e9, 3e9, -40, -40});
        t->AddRippleSegment({1, 2e9, 3e9, 0.5});
        t->SetElectricalDelay(1e-9);
        t->SetDelayOn(true);
        t->SetDisplay(TraceDisplay::DataAndMemory);
        t->SetMathOperation(2);
        t->SetSmoothingOn(true);
        t->SetTitle("kept out of the record");
        t->Markers().Markers() = {MarkerPoint(1.5e9, -15, 0, 0), MarkerPoint(2e9, -3, 1, 2)};
        t->Markers().SetSearchFunction(1, SearchFunction::Target);
        t->Markers().SetDeltaPair(1, 16);
        t->Markers().ReferenceMarker() = MarkerPoint(1e9, 1, 2, 3);
        t->SetMarkerCount(2);
        t->SetTargetLineShown(3, true);
        t->GetMemoryData()[7] = {0.25, -0.5};
        t->GetFormattedMemory2()[20000] = 42;
        // Uncoupled, here and in the channels it is recalled into: a
        // coupled recall copies the active trace's markers (none) over
        // trace 2's.
        ch->SetMarkerCouple(0);
        ch->SetChannelTitle("DUT 7");
        ch->SetPortExtValue(2, 3e-10);
        ch->SetSearchRange(5, {2e9, 3e9});
        ch->SetTriggerModeFlags(0, 1, 0);
        ch->SetSweepPoints(401, true);
        SegmentTable& seg = ch->GetSegmentTable();
        seg.segments.push_back(SweepSegment::Default());
        seg.segments[1].dSpare = 9;
        seg.nOption = {1, 0, 0, 1, 1};
        ch->GetCalPorts() = {{1, 2}, {3, 4}};
        return ch;
    }

    TestFolder folder;
    int m_fontSize = 0;
};

// --- limit and ripple files

std::string Le32(int32_t v)
{
    uint8_t b[4];
    le::PutI32(b, v);
    return std::string(reinterpret_cast<char*>(b), 4);
}

std::string Le64(double v)
{
    uint8_t b[8];
    le::PutF64(b, v);
    return std::string(reinterpret_cast<char*>(b), 8);
}

TEST_F(StateFileTest, LimitAndRippleFilesHaveTheirExactBytesAndComeBack)
{
    auto ch = MakeChannel();
    CTrace* t = ch->GetTrace(0);
    t->AddLimitSegment({1, 1e9, 2e9, -10, -20});
    t->AddLimitSegment({3, 2e9, 2e9, 5, 5});
    t->AddRippleSegment({1, 1e8, 4.5e9, 0.25});
    {
        CCrcFile f(true, folder.File("a.lim"));
        ASSERT_TRUE(f.Open());
        ch->SaveLimitTable(f, 0); // flushes itself
        f.Close();
        CCrcFile r(true, folder.File("a.rlm"));
        ASSERT_TRUE(r.Open());
        ch->SaveRippleTable(r, 0);
        r.Close();
    }
    const std::string limData = Le32(2) + Le32(1) + Le64(1e9) + Le64(2e9) + Le64(-10) + Le64(-20) + Le32(3) +
                                Le64(2e9) + Le64(2e9) + Le64(5) + Le64(5);
    const std::string rlmData = Le32(1) + Le32(1) + Le64(1e8) + Le64(4.5e9) + Le64(0.25);
    for (auto [file, data] : {std::pair{"a.lim", limData}, std::pair{"a.rlm", rlmData}})
    {
        const std::string bytes = Slurp(folder.File(file));
        ASSERT_EQ(bytes.size(), 12 + data.size()) << file;
        EXPECT_EQ(bytes.substr(12), data) << file;
        EXPECT_EQ(bytes.substr(4, 8), Le32(int32_t(data.size())) + Le32(0)) << file;
        EXPECT_EQ(bytes.substr(0, 4),
                  Le32(int32_t(CCrcFile::Crc32(reinterpret_cast<const uint8_t*>(data.data()), data.size()))))
            << file;
    }

    CTrace* u = ch->GetTrace(1);
    ch->SetTraceCount(2);
    u = ch->GetTrace(1);
    {
        CCrcFile f(false, folder.File("a.lim"));
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(ch->LoadLimitTable(f, 1), 1);
        CCrcFile r(false, folder.File("a.rlm"));
        ASSERT_TRUE(r.Open());
        ASSERT_EQ(ch->LoadRippleTable(r, 1), 1);
    }
    ASSERT_EQ(u->GetLimitSegmentCount(), 2);
    EXPECT_EQ(u->GetLimitSegment(1).nType, 3);
    EXPECT_EQ(u->GetLimitSegment(0).dResponseStop, -20);
    ASSERT_EQ(u->GetRippleSegmentCount(), 1);
    EXPECT_EQ(u->GetRippleSegment(0).dRippleLimit, 0.25);

    // An empty table writes the count alone and empties a table on loading.
    auto empty = MakeChannel(1);
    {
        CCrcFile f(true, folder.File("empty.lim"));
        ASSERT_TRUE(f.Open());
        empty->SaveLimitTable(f, 0);
        f.Close();
    }
    EXPECT_EQ(Slurp(folder.File("empty.lim")).substr(12), Le32(0));
    {
        CCrcFile f(false, folder.File("empty.lim"));
        ASSERT_TRUE(f.Open());
        EXPECT_EQ(ch->LoadLimitTable(f, 1), 1);
    }
    EXPECT_EQ(u->GetLimitSegmentCount(), 0);
}

TEST_F(StateFileTest, DamagedOrOvercountedTableFilesLeaveTheTable)
{
    auto ch = MakeChannel();
    CTrace* t = ch->GetTrace(0);
    t->AddLimitSegment({1, 1e9, 2e9, -10, -20});
    t->AddRippleSegment({1, 1e9, 2e9, 1});
    std::string flipped;
    {
        CCrcFile f(true, folder.File("a.lim"));
        ASSERT_TRUE(f.Open());
        ch->SaveLimitTable(f, 0);
        f.Close();
        flipped = Slurp(folder.File("a.lim"));
        flipped[20] ^= 0x04;
    }
    std::ofstream(folder.File("flip.lim"), std::ios::binary) << flipped;
    const std::string lim = Slurp(folder.File("a.lim")).substr(12);
    struct Case
    {
        const char* what;
        std::string path;
        bool ripple;
    };
    const std::vector<Case> cases{
        {"bit flip", folder.File("flip.lim"), false},
        {"cut short", Framed("cut.lim", lim.substr(0, lim.size() - 8)), false},
        {"count beyond data", Framed("over.lim", Le32(2) + lim.substr(4)), false},
        {"negative count", Framed("neg.rlm", Le32(-1)), true},
        {"ripple beyond data", Framed("over.rlm", Le32(2) + Le32(1) + Le64(1) + Le64(2) + Le64(3)), true},
        {"no file content", Framed("none.lim", ""), false},
        // Three limit rows hold more than three bands: a limit file is no ripple file.
        {"limit file as ripple file",
         Framed("three.rlm", Le32(3) + lim.substr(4) + lim.substr(4) + lim.substr(4)), true},
        {"data after the rows", Framed("long.lim", lim + Le32(0)), false},
        // No edit gives a value that is no number.
        {"limit start NaN", Framed("nan.lim", lim.substr(0, 8) + Le64(std::nan("")) + lim.substr(16)), false},
        {"limit response infinite",
         Framed("inf.lim", lim.substr(0, 24) + Le64(-HUGE_VAL) + lim.substr(32)), false},
        {"ripple limit NaN", Framed("nan.rlm", Le32(1) + Le32(1) + Le64(1e9) + Le64(2e9) + Le64(std::nan(""))),
         true},
        {"ripple stop infinite", Framed("inf.rlm", Le32(1) + Le32(1) + Le64(1e9) + Le64(HUGE_VAL) + Le64(1)),
         true},
    };
    for (const Case& c : cases)
    {
        CCrcFile f(false, c.path);
        ASSERT_TRUE(f.Open()) << c.what;
        EXPECT_EQ(c.ripple ? ch->LoadRippleTable(f, 0) : ch->LoadLimitTable(f, 0), 0) << c.what;
        EXPECT_EQ(t->GetLimitSegmentCount(), 1) << c.what;
        EXPECT_EQ(t->GetLimitSegment(0).dResponseStop, -20) << c.what;
        EXPECT_EQ(t->GetRippleSegmentCount(), 1) << c.what;
    }
    CCrcFile f(false, folder.File("a.lim"));
    ASSERT_TRUE(f.Open());
    EXPECT_EQ(ch->LoadLimitTable(f, 7), 0); // no such trace
}

// --- trace and marker records

std::string SaveTrace(const CTrace& t, const std::string& path)
{
    CCrcFile f(true, path);
    EXPECT_TRUE(f.Open());
    t.Save(f);
    EXPECT_TRUE(f.Flush());
    f.Close();
    return Slurp(path);
}

TEST_F(StateFileTest, TraceRecordRoundTripsByteForByte)
{
    auto ch = Configured();
    const CTrace& t = *ch->GetTrace(2);
    const std::string first = SaveTrace(t, folder.File("t1"));
    // Two tables, markers, 16 format scales and three memory arrays.
    // Item by item: two limit rows, one ripple band, markers, flags and
    // settings, "S31" and "Smith(R+jX)", 16 format scales, three memory arrays.
    const size_t items[] = {4 + 2 * 36,
                            4 + 28,
                            4,
                            4,
                            CTraceMarker::RecordSize(2),
                            4,
                            12,
                            8,
                            8,
                            64,
                            4,
                            4,
                            32,
                            8,
                            8,
                            4,
                            32,
                            8,
                            4,
                            4,
                            32,
                            4,
                            16,
                            4,
                            16,
                            4 + 3 + 4 + 11,
                            8,
                            4,
                            4,
                            16 * 24,
                            16,
                            4,
                            4,
                            16,
                            8,
                            8,
                            8,
                            2 * 160008,
                            320016};
    size_t expected = 12;
    for (size_t n : items)
        expected += n;
    EXPECT_EQ(first.size(), expected);

    CTrace u(0, 5);
    u.SetFormat("Polar(Lin)");
    u.SetScalePerDiv(33);
    {
        CCrcFile f(false, folder.File("t1"));
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.Load(), 0);
        ASSERT_TRUE(u.Load(f));
        EXPECT_TRUE(f.IsAtEnd());
    }
    EXPECT_EQ(SaveTrace(u, folder.File("t2")), first);
    EXPECT_EQ(u.GetFormatName(), "Smith(R+jX)");
    EXPECT_EQ(u.GetMemoryData()[7], std::complex<double>(0.25, -0.5));
    EXPECT_EQ(u.GetMemoryMathTag(), "[D&&M D-M]");
    EXPECT_EQ(u.IsSmoothingOn(), 1);
    EXPECT_EQ(u.Markers().Markers().size(), 2u);
    EXPECT_EQ(u.Markers().GetMarkerState(1), 0);
    EXPECT_EQ(u.GetTitle(), ""); // not in the record
    // The record holds scales for codes 0..15 only: "Polar(Lin)" keeps its own.
    u.SetFormat("Polar(Lin)");
    EXPECT_EQ(u.GetScalePerDiv(), 33);
    // A delay of zero recalled over a delay clears its tag.
    CTrace plain(0, 0);
    const std::string zero = SaveTrace(plain, folder.File("t3"));
    {
        CCrcFile f(false, folder.File("t3"));
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.Load(), 0);
        ASSERT_TRUE(u.Load(f));
    }
    EXPECT_EQ(u.BuildTitleLine(false, false).find("[Del]"), std::string::npos);
}

TEST_F(StateFileTest, DamagedTraceRecordLeavesTheTrace)
{
    auto ch = Configured();
    CTrace& t = *ch->GetTrace(2);
    const std::string good = SaveTrace(t, folder.File("good")).substr(12);
    // Sixteen markers would pass the per-marker arrays.
    CTrace many(0, 0);
    for (int i = 0; i < 16; ++i)
        many.Markers().Markers().push_back(MarkerPoint(1e9 + i, 0, 0, 0));
    const std::string tooMany = SaveTrace(many, folder.File("many")).substr(12);
    std::string badCount = good;
    std::memcpy(badCount.data(), Le32(1000).data(), 4); // limit rows beyond the data
    // A grid of divisions no page can set: drawing it division by division
    // would hold the interface thread.
    auto withScale = [&](int divisions, int position)
    {
        CTrace odd(0, 0);
        odd.SetDivisions(divisions);
        odd.SetRefPosition(position);
        return SaveTrace(odd, folder.File("scale")).substr(12);
    };

    CTrace target(0, 1);
    target.AddLimitSegment({2, 1, 2, 3, 4});
    target.Markers().Markers() = {MarkerPoint(5e8, 1, 0, 0)};
    const std::string before = SaveTrace(target, folder.File("before"));
    for (auto [what, data] :
         {std::pair{"cut", good.substr(0, good.size() - 1)}, std::pair{"markers", tooMany},
          std::pair{"rows", badCount}, std::pair{"cut in markers", good.substr(0, 200)},
          std::pair{"divisions", withScale(1 << 30, 5)}, std::pair{"too few divisions", withScale(3, 1)},
          std::pair{"negative divisions", withScale(-10, 5)}, std::pair{"reference below", withScale(10, -1)},
          std::pair{"reference beyond", withScale(10, 31)}, std::pair{"reference far below", withScale(10, INT32_MIN)}})
    {
        CCrcFile f(false, Framed("bad", data));
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.Load(), 0);
        EXPECT_FALSE(target.Load(f)) << what;
        EXPECT_EQ(SaveTrace(target, folder.File("after")), before) << what;
    }
    // The extremes the pages reach still come back.
    for (auto [divisions, position] : {std::pair{4, 0}, std::pair{30, 30}, std::pair{10, 30}})
    {
        CCrcFile f(false, Framed("edge", withScale(divisions, position)));
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.Load(), 0);
        ASSERT_TRUE(target.Load(f)) << divisions << " " << position;
        EXPECT_EQ(target.GetDivisions(), divisions);
        EXPECT_EQ(target.GetRefPosition(), position);
    }
}

// Each marker's search function travels as its code; a code this program
// does not know comes back as it was written.
TEST_F(StateFileTest, MarkerRecordCarriesEachSearchFunctionCode)
{
    const std::pair<SearchFunction, int32_t> cases[] = {
        {SearchFunction::Maximum, 0},   {SearchFunction::Minimum, 1},    {SearchFunction::Peak, 2},
        {SearchFunction::PeakLeft, 3},  {SearchFunction::PeakRight, 4},  {SearchFunction::Target, 5},
        {SearchFunction::TargetLeft, 6}, {SearchFunction::TargetRight, 7}, {SearchFunction(9), 9},
    };
    constexpr int kSlot = 3;
    // File header, annotation position, the slots before, then the slot's
    // two polarities and two values.
    constexpr size_t kAt = 12 + 8 + kSlot * 40 + 24;
    for (const auto& [function, code] : cases)
    {
        SCOPED_TRACE(code);
        CTraceMarker m;
        m.SetSearchFunction(kSlot, function);
        {
            CCrcFile f(true, folder.File("markers"));
            ASSERT_TRUE(f.Open());
            m.Save(f);
            ASSERT_TRUE(f.Flush());
        }
        EXPECT_EQ(Slurp(folder.File("markers")).substr(kAt, 4), Le32(code));
        CTraceMarker back;
        CCrcFile f(false, folder.File("markers"));
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.Load(), 0);
        ASSERT_TRUE(back.Load(f));
        EXPECT_EQ(back.GetSearchFunction(kSlot), function);
        EXPECT_EQ(back.GetSearchFunction(kSlot + 1), SearchFunction::Maximum);
    }
}

// --- channel records

// A setting that is no number (NaN, infinite) in a record whose checksum
// holds: no page or command sets one, and a sweep with it fails. The record
// is refused and the channel keeps its settings.
TEST_F(StateFileTest, AChannelRecordWithASettingThatIsNoNumberIsRefused)
{
    auto ch = MakeChannel(0);
    CChannelSweepParameter& sweep = *ch->GetSweepParameters();
    CTrace& t = *ch->GetTrace(0);
    struct Setting
    {
        const char* what;
        double value; // distinct from every other value of the record
        std::function<void(double)> set;
    };
    const std::vector<Setting> settings{
        {"sweep start", 1.2345e9, [&](double v) { sweep.SetStart(v); }},
        {"sweep span", 1.7654e9, [&](double v) { sweep.SetSpan(v); }},
        {"IF bandwidth", 3001.5, [&](double v) { sweep.SetIfBandwidth(v); }},
        {"source power", -7.125, [&](double v) { sweep.SetPower(v); }},
        {"measurement delay", 0.00125, [&](double v) { sweep.SetMeasDelay(v); }},
        {"power slope", 0.375, [&](double v) { ch->SetPowerSlope(v); }},
        {"CW frequency", 1.2468e9, [&](double v) { ch->SetCwFrequency(v); }},
        {"power sweep start", -17.5, [&](double v) { ch->SetPowerSweepStart(v); }},
        {"reference value", -3.625, [&](double v) { t.SetRefValue(v); }},
        {"scale per division", 7.375, [&](double v) { t.SetScalePerDiv(v); }},
        {"electrical delay", 2.5e-11, [&](double v) { t.SetElectricalDelay(v); }},
        {"phase offset", 12.5, [&](double v) { t.SetPhaseOffset(v); }},
    };
    for (const Setting& s : settings)
        s.set(s.value);
    const std::string data = SaveChannel(*ch, 0, "a.sta").substr(CCrcFile::kHeaderSize);
    for (const Setting& s : settings)
        for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        {
            SCOPED_TRACE(std::string(s.what) + " " + std::to_string(bad));
            // Every copy of it (the sweep start is the stimulus' first point too).
            const std::string value = Le64(s.value);
            std::string damaged = data;
            size_t copies = 0;
            for (size_t at = damaged.find(value); at != std::string::npos; at = damaged.find(value, at + 8), ++copies)
                damaged.replace(at, 8, Le64(bad));
            ASSERT_GE(copies, 1u);
            auto other = MakeChannel(1);
            other->GetSweepParameters()->SetPower(-1.5);
            other->GetTrace(0)->SetRefValue(4.5);
            EXPECT_EQ(LoadChannel(*other, 0, Framed("bad.sta", damaged)), 0);
            EXPECT_EQ(other->GetSweepParameters()->GetPower(), -1.5);
            EXPECT_EQ(other->GetTrace(0)->GetRefValue(), 4.5);
        }
    // A measurement delay no page sets: every sweep would wait for it.
    for (const double delay : {3600.0, kMaxMeasDelay * 2, -1.0})
    {
        SCOPED_TRACE(delay);
        std::string damaged = data;
        const size_t at = damaged.find(Le64(0.00125));
        ASSERT_NE(at, std::string::npos);
        damaged.replace(at, 8, Le64(delay));
        auto other = MakeChannel(1);
        other->GetSweepParameters()->SetPower(-1.5);
        EXPECT_EQ(LoadChannel(*other, 0, Framed("delay.sta", damaged)), 0);
        EXPECT_EQ(other->GetSweepParameters()->GetPower(), -1.5);
    }
    // The record as saved loads.
    auto other = MakeChannel(1);
    ASSERT_EQ(LoadChannel(*other, 0, Framed("good.sta", data)), 1);
    EXPECT_EQ(other->GetSweepParameters()->GetPower(), -7.125);
}

TEST_F(StateFileTest, ChannelRecordRoundTripsForEverySaveType)
{
    for (int saveType = 0; saveType < 4; ++saveType)
    {
        SCOPED_TRACE(saveType);
        auto ch = Configured();
        ch->GetCalPorts() = {{1, 2}};
        {
            std::lock_guard lock(ch->GetCritSect());
            ch->SetInstalledOpenPoint(0, 5, {0.5f, -0.25f});
            ch->SetInstalledThruTransmissionPoint(11, 20000, {1, 2});
        }
        const std::string first = SaveChannel(*ch, saveType, "a.sta");

        auto other = MakeChannel(3);
        other->SetTraceCount(6);
        other->SetMarkerCouple(0);
        CTrace* kept = other->GetTrace(1);
        ASSERT_EQ(LoadChannel(*other, saveType, folder.File("a.sta")), 1);
        EXPECT_EQ(other->GetTrace(1), kept); // traces are rebuilt only as far as the counts differ
        EXPECT_EQ(other->GetTraceCount(), 4);
        EXPECT_EQ(other->GetGraphCount(), 3);
        EXPECT_EQ(other->GetPoints(), 401);
        EXPECT_EQ(other->GetChannelTitle(), "DUT 7");
        EXPECT_EQ(other->GetStimulusPointCount(), 401);
        EXPECT_EQ(other->GetSegmentTable().segments.size(), 2u);
        EXPECT_EQ(other->GetTrace(2)->GetLimitSegmentCount(), 2);
        EXPECT_EQ(other->GetGraph(1)->state.dragMode, 4);
        const bool cal = saveType == 1 || saveType == 3;
        ASSERT_EQ(other->GetInstalledOpen(0) != nullptr, cal);
        if (cal)
        {
            EXPECT_EQ(other->GetInstalledOpen(0)[5], std::complex<float>(0.5f, -0.25f));
            EXPECT_EQ(other->GetInstalledThruTransmission(11)[20000], std::complex<float>(1, 2));
        }
        EXPECT_EQ(SaveChannel(*other, saveType, "b.sta"), first);
    }
}

// A recalled calibration block's standards replace the channel's own to the
// last point: a point the file holds as zero is zero after the recall.
TEST_F(StateFileTest, RecalledStandardsReplaceTheChannelsOwnToTheLastPoint)
{
    constexpr int kStateAndCal = 1;
    auto ch = Configured();
    {
        std::lock_guard lock(ch->GetCritSect());
        ch->SetInstalledOpenPoint(0, 5, {0.5f, -0.25f});
    }
    const std::string first = SaveChannel(*ch, kStateAndCal, "a.sta");
    auto other = Configured();
    {
        std::lock_guard lock(other->GetCritSect());
        other->SetInstalledOpenPoint(0, 5, {7.0f, 7.0f});
        other->SetInstalledOpenPoint(0, 20000, {3.0f, 4.0f});
    }
    ASSERT_EQ(LoadChannel(*other, kStateAndCal, folder.File("a.sta")), 1);
    EXPECT_EQ(other->GetInstalledOpen(0)[5], std::complex<float>(0.5f, -0.25f));
    EXPECT_EQ(other->GetInstalledOpen(0)[20000], std::complex<float>());
    EXPECT_EQ(SaveChannel(*other, kStateAndCal, "b.sta"), first);
}

// A set as the calibration block holds it: presence, stored-terms flag,
// point count, then the set's own record.
std::string SetBytes(int terms, int points, bool stored, bool withStoredFlag, double tag)
{
    std::string b = Le32(0);
    if (withStoredFlag)
        b += Le32(stored ? 0 : 1);
    b += Le32(points) + Le32(0);
    for (int i = 0; i < points; ++i)
        b += Le64(1e6 + 1e6 * i);
    if (stored)
    {
        b += Le32(terms);
        for (int i = 0; i < points * terms; ++i)
        {
            uint8_t f[8];
            le::PutU32(f, std::bit_cast<uint32_t>(float(i)));
            le::PutU32(f + 4, std::bit_cast<uint32_t>(-float(tag)));
            b += std::string(reinterpret_cast<char*>(f), 8);
        }
    }
    for (int k = 0; k < 12; ++k)
    {
        for (int d = 0; d < 9; ++d)
            b += Le64(tag + k);
        b += Le32(k);
    }
    return b;
}

std::string Replace(std::string data, const std::string& from, const std::string& to)
{
    const size_t at = data.find(from);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(data.find(from, at + 1), std::string::npos);
    return at == std::string::npos ? data : data.replace(at, from.size(), to);
}

TEST_F(StateFileTest, CalibrationSetsTravelWithTheBlockOnly)
{
    auto ch = Configured(); // two calibrated pairs, no sets, no installed arrays
    const std::string noSets = SaveChannel(*ch, 1, "nosets.sta");
    const std::string data = noSets.substr(12);
    // The block of a channel without sets: the matrix, 8 port, 12 path and
    // 6 pair presence flags, 48 installed-array flags; then pairs and kit.
    const size_t blockSize = 16 * 4 + (8 + 12 + 6) * 4 + 48 * 4;
    const size_t blockStart = data.size() - (4 + 2 * 8 + 4) - blockSize;
    const std::string block = data.substr(blockStart, blockSize);
    // A response set on port 1 and a two-port set with stored terms on pair 0.
    const std::string withSets = block.substr(0, 64) + SetBytes(1, 3, false, false, 7) +
                                 block.substr(68, 76) + SetBytes(12, 2, true, true, 9) + block.substr(148);
    const std::string recall =
        Framed("sets.sta", data.substr(0, blockStart) + withSets + data.substr(blockStart + blockSize));

    g_created.clear();
    const int liveBefore = g_liveSets;
    auto other = MakeChannel(1);
    other->SetMarkerCouple(0);
    ASSERT_EQ(LoadChannel(*other, 1, recall), 1);
    ASSERT_EQ(g_liveSets, liveBefore + 2);
    ASSERT_EQ(g_created.size(), 2u);
    EXPECT_EQ(g_created[0]->terms, 1);
    EXPECT_EQ(g_created[1]->terms, 12);
    EXPECT_TRUE(g_created[1]->stored);
    const std::vector<FakeCalSet*> installed = g_created;
    EXPECT_EQ(SaveChannel(*other, 1, "again.sta"), Slurp(recall));

    // Recalled as State only, or from a record without sets, the channel keeps its sets.
    ASSERT_EQ(LoadChannel(*other, 0, recall), 1);
    ASSERT_EQ(LoadChannel(*other, 1, folder.File("nosets.sta")), 1);
    ASSERT_EQ(LoadChannel(*other, 0, folder.File("nosets.sta")), 1);
    EXPECT_EQ(g_liveSets, liveBefore + 2);
    EXPECT_EQ(SaveChannel(*other, 1, "kept.sta"), Slurp(recall));
    // A record of type 0 recalled with type 1 stays in step.
    const std::string type0 = SaveChannel(*ch, 0, "type0.sta");
    ASSERT_EQ(LoadChannel(*other, 1, folder.File("type0.sta")), 1);
    EXPECT_EQ(SaveChannel(*other, 0, "type0again.sta"), type0);

    // A set that is not complete is saved as absent.
    for (FakeCalSet* s : installed)
        s->complete = 0;
    EXPECT_EQ(SaveChannel(*other, 1, "incomplete.sta"), noSets);

    // A record without the block mark is read by the save type, as the
    // plain layout is.
    for (auto [mark, type] : {std::pair{"CAL1", 1}, std::pair{"CAL0", 0}})
    {
        const std::string file = type ? noSets : type0;
        const std::string plain = Framed("plain.sta", Replace(file.substr(12), mark, Le32(1)));
        auto fresh = MakeChannel(2);
        fresh->SetMarkerCouple(0);
        ASSERT_EQ(LoadChannel(*fresh, type, plain), 1) << mark;
        EXPECT_EQ(SaveChannel(*fresh, type, "plainagain.sta"), file) << mark;
    }

    // Without the calibration code a record holding a set cannot be read.
    CChannel::SetCalSetIo({});
    auto fourth = MakeChannel(3);
    const std::string before = SaveChannel(*fourth, 0, "fourth.sta");
    EXPECT_EQ(LoadChannel(*fourth, 1, recall), 0);
    EXPECT_EQ(SaveChannel(*fourth, 0, "fourth2.sta"), before);
    other.reset();
    EXPECT_EQ(g_liveSets, liveBefore);
}

TEST_F(StateFileTest, DamagedOrOversizedChannelRecordLeavesTheChannel)
{
    auto source = Configured();
    const std::string good = SaveChannel(*source, 3, "good.sta").substr(12);

    auto target = MakeChannel(5);
    target->SetTraceCount(3);
    target->GetTrace(1)->SetFormat("Phase");
    const std::string before = SaveChannel(*target, 3, "before.sta");
    auto expectUnchanged = [&](const std::string& path, int type, const char* what)
    {
        EXPECT_EQ(LoadChannel(*target, type, path), 0) << what;
        EXPECT_EQ(target->GetTraceCount(), 3) << what;
        EXPECT_EQ(SaveChannel(*target, 3, "after.sta"), before) << what;
    };
    for (double cut : {0.0, 0.001, 0.3, 0.7, 0.999})
        expectUnchanged(Framed("cut.sta", good.substr(0, size_t(double(good.size()) * cut))), 3, "cut short");
    expectUnchanged(Framed("cut.sta", good.substr(0, good.size() - 1)), 3, "last byte missing");
    std::string flipped = Slurp(folder.File("good.sta"));
    flipped[1000] ^= 0x01;
    std::ofstream(folder.File("flip.sta"), std::ios::binary) << flipped;
    expectUnchanged(folder.File("flip.sta"), 3, "bit flip");
    expectUnchanged(Framed("layout.sta", Le32(99) + good.substr(4)), 3, "unknown layout");
    expectUnchanged(Framed("graphs.sta", Le32(3) + Le32(17) + good.substr(8)), 3, "17 graphs");

    // Counts within the record but beyond what this channel holds.
    g_MaxTraces = 2;
    expectUnchanged(folder.File("good.sta"), 3, "4 traces on a 2-trace instrument");
    g_MaxTraces = 16;
    g_MaxPoints = 201;
    expectUnchanged(folder.File("good.sta"), 3, "401 points on a 201-point instrument");
    g_MaxPoints = 20001;

    auto tooMany = Configured();
    for (int i = 0; i < 16; ++i)
        tooMany->GetTrace(0)->Markers().Markers().push_back(MarkerPoint(1e9, 0, 0, 0));
    SaveChannel(*tooMany, 3, "markers.sta");
    expectUnchanged(folder.File("markers.sta"), 3, "16 markers");

    auto pairs = Configured();
    pairs->GetCalPorts().assign(13, {1, 2});
    SaveChannel(*pairs, 0, "pairs.sta");
    expectUnchanged(folder.File("pairs.sta"), 0, "13 calibrated pairs");
    pairs->GetCalPorts() = {{1, 5}};
    SaveChannel(*pairs, 0, "port5.sta");
    expectUnchanged(folder.File("port5.sta"), 0, "port 5");

    auto segments = Configured();
    segments->GetSegmentTable().segments.assign(2, SweepSegment::Default());
    segments->GetSegmentTable().segments[0].nState = 1;
    segments->GetSegmentTable().segments[0].dPoints = 20001;
    segments->GetSegmentTable().segments[1].nState = 1;
    SaveChannel(*segments, 0, "segments.sta");
    expectUnchanged(folder.File("segments.sta"), 0, "segments past the capacity");
    segments->GetSegmentTable().segments.assign(kSegmentTableRows + 1, SweepSegment::Default());
    SaveChannel(*segments, 0, "rows.sta");
    expectUnchanged(folder.File("rows.sta"), 0, "more segment rows than a table holds");
    segments->GetSegmentTable().segments.assign(1, SweepSegment::Default());
    segments->GetSegmentTable().segments[0].dPower = std::nan("");
    SaveChannel(*segments, 0, "nan.sta");
    expectUnchanged(folder.File("nan.sta"), 0, "a segment power that is no number");
    segments->GetSegmentTable().segments.assign(kSegmentTableRows, SweepSegment::Default());
    SaveChannel(*segments, 0, "full.sta");
    EXPECT_EQ(LoadChannel(*target, 0, folder.File("full.sta")), 1);
    EXPECT_EQ(target->GetSegmentTable().segments.size(), size_t(kSegmentTableRows));
}

TEST_F(StateFileTest, RecallRebuildsTheChannelByTheRules)
{
    auto source = Configured();
    source->GetCalPorts() = {{2, 4}};
    const std::string file = SaveChannel(*source, 0, "a.sta");
    const std::string data = file.substr(12);
    for (auto [kit, recalled] : {std::pair{13, 13}, std::pair{32, 32}, std::pair{33, 11}, std::pair{-1, 11}})
    {
        const std::string patched = Framed("kit.sta", data.substr(0, data.size() - 4) + Le32(kit));
        auto ch = MakeChannel(1);
        ASSERT_EQ(LoadChannel(*ch, 0, patched), 1);
        EXPECT_EQ(ch->GetCalKit(), recalled) << kit;
        EXPECT_EQ(ch->GetCalPorts(), (std::vector<std::pair<int, int>>{{2, 4}}));
    }
    // Segment options are flags; the stimulus follows the recalled sweep.
    auto ch = MakeChannel(1);
    ch->SetTraceCount(8);
    ASSERT_EQ(LoadChannel(*ch, 0, folder.File("a.sta")), 1);
    EXPECT_EQ(ch->GetTraceCount(), 4);
    EXPECT_EQ(ch->GetTrace(4), nullptr);
    EXPECT_EQ(ch->GetSegmentTable().nOption, (std::array<int, 5>{1, 0, 0, 1, 1}));
    EXPECT_EQ(ch->GetStimulusArray()[400], source->GetStimulusArray()[400]);
    EXPECT_EQ(ch->GetGraph(0)->traces, (std::vector<int>{0, 3}));
    EXPECT_EQ(ch->IsTriggerSingle(), 1);
    EXPECT_EQ(ch->GetPortExtValue(2), 3e-10);
    EXPECT_EQ(ch->GetSearchRange(5).stop, 3e9);
    EXPECT_GT(ch->ViewRequests().statusLine, 0);
}

// A held channel's readings are of the points it last swept: a recall of
// another stimulus (the same count of points over other frequencies too)
// leaves no completed sweep for a Touchstone save to write against the
// recalled frequencies, by either recall; a recall of the same stimulus
// keeps the readings' sweep.
TEST_F(StateFileTest, ARecallOfAnotherStimulusLeavesNoCompletedSweep)
{
    auto source = MakeChannel(0);
    source->SetSweepPoints(11, true);
    source->SetStartStimulus(1e9, true);
    source->SetStopStimulus(2e9, true);
    SaveChannel(*source, 0, "a.sta");
    const struct
    {
        const char* readings;
        int points;
        double start, stop;
        int validAfter;
    } cases[] = {
        {"the same count over other frequencies", 11, 3e9, 5e9, 0},
        {"another start", 11, 1.5e9, 2e9, 0},
        {"other points", 21, 1e9, 2e9, 0},
        {"the recalled stimulus", 11, 1e9, 2e9, 1},
    };
    for (const auto& c : cases)
        for (const bool termsLater : {false, true})
        {
            SCOPED_TRACE(std::string(c.readings) + (termsLater ? ", state recall" : ", channel recall"));
            auto ch = MakeChannel(0);
            ch->SetSweepPoints(c.points, true);
            ch->SetStartStimulus(c.start, true);
            ch->SetStopStimulus(c.stop, true);
            ch->SetReadingOnStimulus(true);
            ch->SetSweepDataValid(1);
            if (termsLater)
            {
                CCrcFile f(false, folder.File("a.sta"));
                ASSERT_TRUE(f.Open());
                ASSERT_EQ(f.Load(), 0);
                std::shared_ptr<CChannel::StateRecord> record = CChannel::ReadChannelState(f, 0);
                ASSERT_TRUE(record);
                ch->ApplyChannelStateTermsLater(*record, 0);
            }
            else
                ASSERT_EQ(LoadChannel(*ch, 0, folder.File("a.sta")), 1);
            EXPECT_EQ(ch->GetStimulusArray()[10], 2e9);
            EXPECT_EQ(ch->IsSweepDataValid(), c.validAfter);
            EXPECT_EQ(ch->IsReadingOnStimulus(), c.validAfter != 0);
        }
}

// Marker coupling on recall follows the recalled switch and active trace,
// not the receiving channel's own.
TEST_F(StateFileTest, RecallCouplesMarkersByTheRecalledSwitch)
{
    auto source = MakeChannel(0);
    source->SetTraceCount(3);
    source->GetTrace(1)->Markers().Markers() = {MarkerPoint(2e9, -3, 0, 0)};
    source->GetTrace(1)->SetMarkerCount(1);
    source->SetActiveTrace(1);
    // As an activation leaves it: the graph of the active trace has it active.
    source->AssignTracesToGraphs();
    source->SetMarkerCouple(0);
    const std::string uncoupled = SaveChannel(*source, 0, "uncoupled.sta");
    source->SetMarkerCouple(1);
    SaveChannel(*source, 0, "coupled.sta");

    // Coupled, trace 0 (no markers) active: an uncoupled record keeps its markers.
    auto ch = MakeChannel(1);
    ch->SetTraceCount(3);
    ASSERT_EQ(ch->IsMarkerCouple(), 1);
    ASSERT_EQ(LoadChannel(*ch, 0, folder.File("uncoupled.sta")), 1);
    EXPECT_EQ(ch->GetTrace(1)->GetMarkerCount(), 1);
    EXPECT_EQ(ch->GetTrace(2)->GetMarkerCount(), 0);
    EXPECT_TRUE(SaveChannel(*ch, 0, "again.sta").substr(12) == uncoupled.substr(12));

    // A coupled record spreads its active trace's markers.
    auto other = MakeChannel(1);
    other->SetTraceCount(3);
    other->SetMarkerCouple(0);
    ASSERT_EQ(LoadChannel(*other, 0, folder.File("coupled.sta")), 1);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(other->GetTrace(t)->GetMarkerCount(), 1) << t;
    EXPECT_EQ(other->GetTrace(2)->Markers().Markers()[0].stimulus, 2e9);

    // An active trace on a time axis: its markers land on the recalled
    // channel's frequency span, whatever span the channel had before.
    auto timed = MakeChannel(0);
    timed->SetTraceCount(2);
    timed->SetStartStimulus(1e9, false);
    timed->SetStopStimulus(3e9, false);
    CTrace& axis = *timed->GetTrace(0);
    axis.SetTimeDomainOn(true);
    axis.SetTimeDomainRange(1e-9, 5e-9, 3e-9, 4e-9);
    axis.Markers().Markers() = {MarkerPoint(2e-9, 0, 0, 0)};
    axis.SetMarkerCount(1);
    timed->SetActiveTrace(0);
    timed->SetMarkerCouple(1);
    SaveChannel(*timed, 0, "timed.sta");
    auto wide = MakeChannel(1);
    wide->SetTraceCount(2);
    wide->SetStartStimulus(1e5, false);
    wide->SetStopStimulus(8.5e9, false);
    ASSERT_EQ(LoadChannel(*wide, 0, folder.File("timed.sta")), 1);
    ASSERT_EQ(wide->GetTrace(1)->Markers().Markers().size(), 1u);
    EXPECT_DOUBLE_EQ(wide->GetTrace(1)->Markers().Markers()[0].stimulus, 1.5e9);
}

// The recalled active trace is the active trace of the graph that shows it,
// whatever trace the receiving channel had active: that graph's grid,
// readouts and maximised view follow the trace its legend highlights.
TEST_F(StateFileTest, RecalledActiveTraceLeadsItsGraph)
{
    auto source = MakeChannel(0);
    source->SetGraphCount(1);
    source->SetTraceCount(3);
    source->SetActiveTrace(2);
    source->SetMaximizeTrace(1);
    SaveChannel(*source, 0, "active.sta");
    for (int before : {0, 1})
    {
        auto ch = MakeChannel(0);
        ch->SetTraceCount(2);
        ch->SetActiveTrace(before);
        ASSERT_EQ(LoadChannel(*ch, 0, folder.File("active.sta")), 1);
        ASSERT_EQ(ch->GetActiveTrace(), 2);
        EXPECT_EQ(ch->GetGraph(0)->traces, (std::vector<int>{0, 2})) << before;
        EXPECT_EQ(ch->GetGraph(0)->activeTrace, 2) << before;
        EXPECT_EQ(ch->GetGraph(1)->activeTrace, 1) << before;
        EXPECT_EQ(ch->GetActiveTraceGraph(), ch->GetGraph(0)) << before;
    }
}

TEST_F(StateFileTest, RecordsBackToBackAreEachReadExactly)
{
    // As an instrument state holds them: channel records one after another,
    // then a TRL array; each reader takes its own bytes and no more.
    auto first = Configured();
    auto second = MakeChannel(1);
    second->SetTraceCount(2);
    second->SetTrlDataPoint(3, 7, 0.5);
    {
        CCrcFile f(true, folder.File("all.sta"));
        ASSERT_TRUE(f.Open());
        first->SaveChannelState(f, 3);
        second->SaveChannelState(f, 0);
        second->SaveTrlArray(f, 3);
        ASSERT_TRUE(f.Flush());
        ASSERT_TRUE(f.Close());
    }
    CCrcFile f(false, folder.File("all.sta"));
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(f.Load(), 0);
    auto a = MakeChannel(4);
    auto b = MakeChannel(5);
    // The recall's save type differs from both saves; the marks keep it in step.
    ASSERT_EQ(a->LoadChannelState(f, 1), 1);
    ASSERT_EQ(b->LoadChannelState(f, 1), 1);
    ASSERT_EQ(b->LoadTrlArray(f, 3), 1);
    EXPECT_TRUE(f.IsAtEnd());
    EXPECT_FALSE(f.IsReadPastEnd());
    EXPECT_EQ(a->GetTraceCount(), 4);
    EXPECT_EQ(b->GetTraceCount(), 2);
    EXPECT_EQ(b->GetChannelIndex(), 1);
    EXPECT_EQ(b->GetTrlData(3)[7], 0.5);
}

TEST_F(StateFileTest, TrlArrayRoundTrips)
{
    auto ch = MakeChannel();
    ch->SetTrlDataPoint(4, 0, 1.25);
    ch->SetTrlDataPoint(4, 20000, -3);
    {
        CCrcFile f(true, folder.File("trl"));
        ASSERT_TRUE(f.Open());
        ch->SaveTrlArray(f, 4);
        ch->SaveTrlArray(f, 0); // never written: zeros
        ASSERT_TRUE(f.Flush());
        f.Close();
    }
    const std::string bytes = Slurp(folder.File("trl"));
    ASSERT_EQ(bytes.size(), 12u + 2 * 160008);
    EXPECT_EQ(bytes.substr(12, 8), Le64(1.25));
    auto other = MakeChannel(1);
    CCrcFile f(false, folder.File("trl"));
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(f.Load(), 0);
    ASSERT_EQ(other->LoadTrlArray(f, 2), 1);
    EXPECT_EQ(other->GetTrlData(2)[20000], -3);
    EXPECT_EQ(other->LoadTrlArray(f, 9), 0);
    ASSERT_EQ(other->LoadTrlArray(f, 1), 1);
    EXPECT_EQ(other->LoadTrlArray(f, 3), 0); // nothing left
    EXPECT_EQ(other->GetTrlData(3), nullptr);
}

// --- capture block

TEST(CaptureBlock, DefaultsAndBoundedCopies)
{
    CCaptureBlock block;
    EXPECT_EQ(block.GetPointCount(), 6001u);
    EXPECT_EQ(block.GetSetting(), 0);
    EXPECT_EQ(block.GetFrequency(), 1.5e9);
    std::vector<double> in{1, 2, 3}, out(3, -1);
    block.WriteData(19998, 3, in.data());
    block.ReadData(19998, 3, out.data());
    EXPECT_EQ(out, in);
    std::vector<double> untouched(3, -1);
    block.ReadData(0, 0, untouched.data());
    block.ReadData(19999, 3, untouched.data()); // would pass the end
    block.ReadData(-1, 2, untouched.data());
    EXPECT_EQ(untouched, std::vector<double>(3, -1));
    block.SetPointCount(70000); // stored as given; the remote setter clamps
    EXPECT_EQ(block.GetPointCount(), 70000u);
    block.Free();
    block.ReadData(19998, 3, untouched.data());
    EXPECT_EQ(untouched, std::vector<double>(3, -1));
}
} // namespace
