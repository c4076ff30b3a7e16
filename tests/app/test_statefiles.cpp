// The instrument state file against a stand-in main window: save, recall,
// save again byte for byte; files cut after and inside each section;
// files of a larger capacity and foreign files.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "calibration/calset.h"
#include "channelfixture.h"
#include "core/crcfile.h"
#include "crcfiledata.h"
#include "formats/channelstatefile.h"
#include "formats/statefiles.h"
#include "model/instrumentvalues.h"
#include "platform/lebytes.h"
#include "savetypescope.h"
#include "testfolder.h"

#include <zlib.h>

namespace
{
// What the main window holds of a state, with its 16 channel slots.
class FakeHost : public IStateFileHost
{
  public:
    FakeHost()
    {
        for (int i = 0; i < 16; ++i)
        {
            m_channels[size_t(i)] = std::make_unique<CChannel>(i);
            m_channels[size_t(i)]->ApplyStimulus();
            m_channels[size_t(i)]->InitGraphsAndTraces();
        }
    }
    GlobalStateItems GetGlobalItems() const override { return items; }
    int MaxChannels() const override { return maxChannels; }
    // Stand-in layout table: layout k shows k channels.
    int ChannelCountOfLayout(int layout) const override { return layout; }
    int GetChannelCount() const override { return items.channelCount; }
    CChannel* GetChannel(int i) override
    {
        return i >= 0 && i < 16 ? m_channels[size_t(i)].get() : nullptr;
    }
    int IsRfOn() const override { return rf; }
    void ApplyGlobalItems(const GlobalStateItems& g) override
    {
        items = g;
        items.channelCount = ChannelCountOfLayout(g.layout);
        ++applied;
    }
    void ApplyRf(int on) override { rf = on; }
    void FinishRecall() override { ++finished; }

    GlobalStateItems items;
    int maxChannels = 4;
    int rf = 1;
    int applied = 0, finished = 0;

  private:
    std::array<std::unique_ptr<CChannel>, 16> m_channels;
};

class StateFiles : public ChannelTest
{
  protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        m_savedHooks = GetStateFileHooks();
        GetStateFileHooks() = {};
    }
    void TearDown() override
    {
        GetStateFileHooks() = m_savedHooks;
        ChannelTest::TearDown();
    }

    // Three channels with traces, markers, limit tables and their own sweeps.
    static void Fill(FakeHost& h)
    {
        h.items.layout = 3;
        h.items.channelCount = 3;
        h.items.activeChannel = 2;
        h.items.activeTrace = 1;
        h.items.triggerSource = 2;
        h.items.beeperValue = 7;
        h.items.tableHeight = 150;
        h.rf = 0;
        for (int c = 0; c < 3; ++c)
        {
            CChannel* ch = h.GetChannel(c);
            ch->SetTraceCount(c + 2);
            ch->SetSweepPoints(101 + 50 * c, true);
            ch->SetMarkerCouple(c % 2);
            for (int t = 0; t < c + 2; ++t)
            {
                CTrace* tr = ch->GetTrace(t);
                tr->SetFormat(t ? "Smith(R+jX)" : "Log Mag");
                // Two markers on every trace, as the coupled channel keeps them.
                tr->Markers().Markers().resize(2);
                tr->SetMarkerCount(2);
                tr->Markers().SetMarkerState(1, 100 * c + t);
                tr->Markers().SetActiveMarker(2);
                tr->Markers().SetMultipleRangesOn(t == 1);
                LimitSegment seg{};
                seg.nType = 1;
                seg.dStimulusStart = 1e9 * (t + 1);
                seg.dStimulusStop = 2e9 * (t + 1);
                seg.dResponseStart = -3.0 * c;
                tr->AddLimitSegment(seg);
                tr->SetBalanced(t == 0 && c == 1);
            }
        }
    }

    std::string Save(FakeHost& h, const std::string& name)
    {
        CCrcFile f(true, m_folder.File(name));
        EXPECT_TRUE(f.Open());
        EXPECT_TRUE(SaveInstrumentState(f, h));
        EXPECT_TRUE(f.Close());
        return Slurp(m_folder.File(name));
    }
    bool Load(FakeHost& h, const std::string& name)
    {
        CCrcFile f(false, m_folder.File(name));
        if (!f.Open() || f.Load() != 0)
            return false;
        return LoadInstrumentState(f, h);
    }

    TestFolder m_folder;
    StateFileHooks m_savedHooks;
};

TEST_F(StateFiles, SaveRecallSaveIsByteIdentical)
{
    FakeHost source;
    Fill(source);
    const std::string first = Save(source, "State1.sta");
    // The channels recalled into keep their markers coupled: the recalled
    // switch decides.
    FakeHost target;
    ASSERT_TRUE(Load(target, "State1.sta"));
    EXPECT_EQ(target.items.channelCount, 3);
    EXPECT_EQ(target.items.activeChannel, 2);
    EXPECT_EQ(target.items.beeperValue, 7);
    EXPECT_EQ(target.rf, 0);
    EXPECT_EQ(target.finished, 1);
    EXPECT_EQ(target.GetChannel(2)->GetTraceCount(), 4);
    EXPECT_EQ(target.GetChannel(2)->GetPoints(), 201);
    EXPECT_EQ(target.GetChannel(1)->GetTrace(1)->Markers().GetMarkerState(1), 101);
    EXPECT_EQ(target.GetChannel(2)->GetTrace(3)->GetLimitSegment(0).dStimulusStop, 8e9);
    EXPECT_EQ(target.GetChannel(1)->GetTrace(0)->IsBalanced(), 1);
    EXPECT_TRUE(Save(target, "State2.sta") == first);
}

TEST_F(StateFiles, ASavedFileHoldsExactlyTheItemsOfEverySaveTypeFramed)
{
    // The file written to disk against the same items kept in memory by a
    // file that was never opened, framed here with zlib's CRC (its running
    // value ~0 starts the register at 0, as the format does).
    auto framed = [](const std::vector<uint8_t>& data)
    {
        std::string whole(12, '\0');
        const uint32_t crc = uint32_t(crc32_z(0xFFFFFFFFul, data.data(), data.size()));
        le::PutU32(reinterpret_cast<uint8_t*>(whole.data()), crc);
        le::PutU64(reinterpret_cast<uint8_t*>(whole.data()) + 4, data.size());
        return whole + std::string(data.begin(), data.end());
    };
    FakeHost h;
    Fill(h);
    h.maxChannels = 16;
    // A two-port calibration on the first channel, which the types with the
    // calibration block carry.
    CChannel& ch = *h.GetChannel(0);
    auto* set = new CCalSet;
    ASSERT_EQ(set->Init(12, ch.GetPoints(), 1), 1);
    for (int i = 0; i < ch.GetPoints(); ++i)
    {
        set->SetFrequency(i, ch.GetStimulusArray()[i]);
        for (int k = 0; k < 12; ++k)
            set->SetPointTerm(k, i, {float(i) / 9 - float(k), float(k * i) * 1e-3f});
    }
    set->SetComplete(1);
    ch.InstallCalSet(CChannel::CalSlot::FullTwoPort, 0, set);
    ch.GetCalPorts() = {{1, 2}};
    ch.SetTwoPortPair(0);
    ch.UpdateCalTypeMatrix(6);

    static int saveType = 0;
    const SaveTypeQueryScope query([] { return saveType; });
    size_t withoutBlock = 0;
    for (const int layout : {3, 16})
        for (saveType = 0; saveType < 4; ++saveType)
        {
            h.items.layout = h.items.channelCount = layout;
            CCrcFile memory(true, "");
            EXPECT_FALSE(SaveInstrumentState(memory, h)) << "a file never opened stores nothing";
            const std::string file = Save(h, "State.sta");
            EXPECT_TRUE(file == framed(memory.BufferedData())) << layout << " " << saveType;
            if (saveType == 0)
                withoutBlock = file.size();
            if (saveType == 3)
            {
                EXPECT_GT(file.size(), withoutBlock + size_t(12 * 8 + 8) * size_t(ch.GetPoints()));
            }
        }
}

TEST_F(StateFiles, AFileCutAfterASectionRecallsWhatItHolds)
{
    FakeHost source;
    Fill(source);
    const std::string whole = Save(source, "Autorec.sta");
    const size_t data = whole.size() - 12;
    // Section sizes from the end: E = per channel the fixture mark and an
    // empty block (no fixture code) and the balanced flags of its 2, 3 and
    // 4 traces, D = three couple flags and per trace a flag and two state
    // words, C = 4.
    const size_t e = 3 * 8 + 4 * (2 + 3 + 4);
    const size_t d = 3 * 4 + 12 * (2 + 3 + 4);
    const size_t b = data - e - d - 4;

    struct Case
    {
        size_t bytes;
        bool ok;
        int rf, multipleRange, balanced;
    } cases[] = {
        {b, true, 1, 0, 0},
        {b + 4, true, 0, 0, 0},
        {b + 4 + d, true, 0, 1, 0},
        {data, true, 0, 1, 1},
        {b + 2, false, 1, 0, 0},
        {b + 4 + 5, false, 1, 0, 0},
        {b + 4 + d + 6, false, 1, 0, 0},
        {b - 100, false, 1, 0, 0},
        {40, false, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        StoreCutData(m_folder.File("Autorec.sta"), m_folder.File("cut.sta"), c.bytes);
        FakeHost target;
        target.items.beeperValue = 99;
        const std::string before = Save(target, "before.sta");
        EXPECT_EQ(Load(target, "cut.sta"), c.ok) << c.bytes;
        if (!c.ok)
        {
            EXPECT_EQ(target.applied, 0) << c.bytes;
            EXPECT_EQ(Save(target, "after.sta"), before) << "a refused file leaves the instrument as it was";
            continue;
        }
        EXPECT_EQ(target.items.beeperValue, 7);
        EXPECT_EQ(target.rf, c.rf) << c.bytes;
        EXPECT_EQ(target.GetChannel(1)->GetTrace(1)->Markers().GetMultipleRangesOn(), c.multipleRange)
            << c.bytes;
        EXPECT_EQ(target.GetChannel(1)->GetTrace(0)->IsBalanced(), c.balanced) << c.bytes;
    }
}

TEST_F(StateFiles, LargerCapacityForeignLayoutsAndTrailingBytesAreRefused)
{
    FakeHost source;
    Fill(source);
    source.maxChannels = 16;
    source.items.layout = 6;
    source.items.channelCount = 6;
    Save(source, "six.sta");
    FakeHost small; // four channels at most
    EXPECT_FALSE(Load(small, "six.sta"));
    EXPECT_EQ(small.applied, 0) << "nothing of the global part is applied either";

    // Count 3 under a layout that shows 2.
    {
        FakeHost h;
        Fill(h);
        Save(h, "three.sta");
        const std::string whole = Slurp(m_folder.File("three.sta"));
        std::string data = whole.substr(12);
        data[40] = 2; // item 11, the layout
        CCrcFile f(true, m_folder.File("layout.sta"));
        ASSERT_TRUE(f.Open());
        f.WriteBytes(data.data(), int(data.size()));
        ASSERT_TRUE(f.Flush());
        ASSERT_TRUE(f.Close());
        // And the whole file with bytes after its last section.
        CCrcFile g(true, m_folder.File("long.sta"));
        ASSERT_TRUE(g.Open());
        g.WriteBytes(whole.data() + 12, int(whole.size() - 12));
        g.WriteInt(5);
        ASSERT_TRUE(g.Flush());
        ASSERT_TRUE(g.Close());
    }
    for (const char* name : {"layout.sta", "long.sta"})
    {
        FakeHost h;
        EXPECT_FALSE(Load(h, name)) << name;
        EXPECT_EQ(h.applied, 0) << name;
    }
}

// A state of a four-port instrument recalled on a two-port one: a trace of
// port 3 in any channel refuses the file before anything is applied.
TEST_F(StateFiles, AStateOfPortsTheInstrumentLacksIsRefused)
{
    const int ports = Instrument().portCount;
    Instrument().portCount = 4;
    FakeHost source;
    Fill(source);
    for (int c = 0; c < 3; ++c)
        for (int t = 0; t < source.GetChannel(c)->GetTraceCount(); ++t)
            source.GetChannel(c)->GetTrace(t)->SetParameterName("S21");
    Save(source, "two.sta");
    source.GetChannel(2)->GetTrace(3)->SetParameterName("S31");
    Save(source, "four.sta");

    Instrument().portCount = 2;
    FakeHost two;
    EXPECT_FALSE(Load(two, "four.sta"));
    EXPECT_EQ(two.applied, 0);
    EXPECT_EQ(two.GetChannel(2)->GetTraceCount(), FakeHost().GetChannel(2)->GetTraceCount());
    EXPECT_TRUE(Load(two, "two.sta")) << "ports 1 and 2 only";

    Instrument().portCount = 4;
    FakeHost four;
    EXPECT_TRUE(Load(four, "four.sta"));
    EXPECT_EQ(four.GetChannel(2)->GetTrace(3)->GetParameterName(), "S31");
    Instrument().portCount = ports;
}

TEST_F(StateFiles, GlobalItemsAndSlotNames)
{
    GlobalStateItems g;
    g.softkeyWidth = 1;
    g.maximize = 1;
    const std::string path = m_folder.File("g");
    {
        CCrcFile f(true, path);
        ASSERT_TRUE(f.Open());
        SaveGlobalState(f, g);
        ASSERT_TRUE(f.Flush());
        ASSERT_TRUE(f.Close());
    }
    const std::string bytes = Slurp(path);
    ASSERT_EQ(bytes.size(), 12u + 60u);
    EXPECT_EQ(bytes[12], 0) << "true is written as 0";
    EXPECT_EQ(bytes[12 + 6 * 4], 0) << "maximize on";
    CCrcFile f(false, path);
    ASSERT_TRUE(f.Open());
    ASSERT_EQ(f.Load(), 0);
    GlobalStateItems r;
    ASSERT_TRUE(ReadGlobalState(f, r));
    EXPECT_EQ(r.softkeyWidth, 152) << "item 13 stored as 1 restores the 152-pixel column";
    EXPECT_EQ(r.maximize, 1);
}
} // namespace
