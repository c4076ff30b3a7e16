#include "formats/statefiles.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/crcfile.h"
#include "core/threadutils.h"
#include "formats/channelstatefile.h"
#include "model/channel.h"
#include "model/recordio.h"

namespace
{
constexpr int kChannelSlots = 16;
constexpr uint64_t kGlobalBytes = 15 * 4;

struct StagedChannel
{
    CChannel* channel = nullptr;
    std::shared_ptr<CChannel::StateRecord> record;
    int traces = 0;
    std::vector<int> activeMarkers;
    statefile::MarkerAdditions markers;
    statefile::FixtureAdditions fixture;
    statefile::ThruArrays thru;
    CChannel::StimulusChange stimulus;
};

// Workers that share out the channels' term tables of a recall.
constexpr unsigned kMaxTermWorkers = 8;

// A part of the terms of a recalled channel.
struct TermTask
{
    enum class Kind
    {
        Factory, // its factory terms (the pair tables follow apart)
        Pairs,   // its pair tables, which do not read the factory terms
        Both,    // the factory terms, then the pair tables
    };
    size_t channel = 0;
    Kind kind = Kind::Both;
};

// The terms of every channel as tasks. The first channel's factory terms
// come first: channels on its stimulus wait for them, and the pair tables
// that need none are built meanwhile.
std::vector<TermTask> TermTasks(const std::vector<StagedChannel>& staged)
{
    using Kind = TermTask::Kind;
    auto apart = [&](size_t i) { return !staged[i].stimulus.powerSweep; };
    std::vector<TermTask> tasks;
    const size_t n = staged.size();
    for (size_t i = 0; i < n; ++i)
        tasks.push_back({i, apart(i) ? Kind::Factory : Kind::Both});
    std::vector<TermTask> pairs;
    for (size_t i = 1; i <= n; ++i)
        if (apart(i % n))
            pairs.push_back({i % n, Kind::Pairs});
    tasks.insert(tasks.begin() + 1, pairs.begin(), pairs.end());
    return tasks;
}

} // namespace

void SaveGlobalState(CCrcFile& file, const GlobalStateItems& g)
{
    file.WriteBool(g.overallPass != 0);
    file.WriteBool(g.beeper != 0);
    file.WriteInt(g.beeperValue);
    file.WriteInt(g.triggerSource);
    file.WriteInt(g.activeChannel);
    file.WriteInt(g.activeTrace);
    file.WriteBool(g.maximize != 0);
    file.WriteBool(g.displayUpdate != 0);
    file.WriteBool(g.grid != 0);
    file.WriteBool(g.triggerScope != 0);
    file.WriteInt(g.layout);
    file.WriteInt(g.channelCount);
    file.WriteInt(g.softkeyWidth);
    file.WriteInt(g.tableHeight);
    file.WriteInt(g.saveType);
}

bool ReadGlobalState(CCrcFile& file, GlobalStateItems& g)
{
    if (!recordio::HasBytes(file, kGlobalBytes))
        return false;
    auto flag = [&] { return file.ReadBool() ? 1 : 0; };
    g.overallPass = flag();
    g.beeper = flag();
    g.beeperValue = file.ReadInt();
    g.triggerSource = file.ReadInt();
    g.activeChannel = file.ReadInt();
    g.activeTrace = file.ReadInt();
    g.maximize = flag();
    g.displayUpdate = flag();
    g.grid = flag();
    g.triggerScope = flag();
    g.layout = file.ReadInt();
    g.channelCount = file.ReadInt();
    // Any non-zero column width is the soft-key column.
    g.softkeyWidth = file.ReadInt() != 0 ? 152 : 0;
    g.tableHeight = file.ReadInt();
    g.saveType = file.ReadInt();
    return !file.IsReadPastEnd();
}

bool SaveInstrumentState(CCrcFile& file, IStateFileHost& host)
{
    GlobalStateItems g = host.GetGlobalItems();
    const int n = std::min(host.GetChannelCount(), kChannelSlots);
    g.channelCount = n;
    g.saveType = CChannel::GetSaveType();
    SaveGlobalState(file, g);
    for (int i = 0; i < n; ++i)
        host.GetChannel(i)->SaveChannelState(file, g.saveType);
    file.WriteBool(host.IsRfOn() != 0);
    for (int i = 0; i < n; ++i)
        statefile::SaveMarkerAdditions(file, *host.GetChannel(i));
    for (int i = 0; i < n; ++i)
        statefile::SaveFixtureAdditions(file, *host.GetChannel(i));
    bool anyThru = false;
    for (int i = 0; i < n; ++i)
        anyThru = anyThru || statefile::HasThruArrays(*host.GetChannel(i));
    for (int i = 0; anyThru && i < n; ++i)
        statefile::SaveThruArrays(file, *host.GetChannel(i), true);
    return file.Flush();
}

struct StagedInstrumentState
{
    GlobalStateItems global;
    std::vector<StagedChannel> channels;
    bool rfPresent = false;
    int rf = 0;
};

std::shared_ptr<StagedInstrumentState> ReadInstrumentState(CCrcFile& file)
{
    using namespace statefile;
    auto state = std::make_shared<StagedInstrumentState>();
    GlobalStateItems& g = state->global;
    if (!ReadGlobalState(file, g))
        return nullptr;
    const int n = g.channelCount;
    if (n < 1 || n > kChannelSlots)
        return nullptr;
    if (g.saveType < 0 || g.saveType > 3)
        return nullptr;

    std::vector<StagedChannel>& staged = state->channels;
    staged.resize(static_cast<size_t>(n));
    for (StagedChannel& s : staged)
    {
        s.record = CChannel::ReadChannelState(file, g.saveType);
        if (!s.record)
            return nullptr;
        s.traces = CChannel::GetStagedTraceCount(*s.record);
        for (int t = 0; t < s.traces; ++t)
            s.activeMarkers.push_back(CChannel::GetStagedActiveMarker(*s.record, t));
    }

    if (!file.IsAtEnd())
    {
        if (!recordio::HasBytes(file, 4))
            return nullptr;
        state->rfPresent = true;
        state->rf = file.ReadBool() ? 1 : 0;
    }
    bool markersPresent = false;
    if (state->rfPresent && !file.IsAtEnd())
    {
        for (StagedChannel& s : staged)
            if (!ReadMarkerAdditions(file, s.activeMarkers, s.markers))
                return nullptr;
        markersPresent = true;
    }
    bool fixturePresent = false;
    if (markersPresent && !file.IsAtEnd())
    {
        fixturePresent = true;
        for (StagedChannel& s : staged)
        {
            if (!ReadFixtureAdditions(file, s.traces, s.fixture))
                return nullptr;
            // A plain fixture block without fixture code: the rest cannot
            // be placed, so the remaining channels keep theirs as well.
            if (!s.fixture.present)
            {
                fixturePresent = false;
                for (StagedChannel& rest : staged)
                    rest.fixture = {};
                break;
            }
        }
    }
    if (fixturePresent && !file.IsAtEnd())
    {
        // Marked: one entry per channel. Plain: only a one-channel state can
        // say whose arrays they are.
        const bool marked = file.PeekInt() == kThruMark;
        if (!marked && staged.size() > 1)
            return nullptr;
        for (StagedChannel& s : staged)
            if ((marked && file.PeekInt() != kThruMark) || !ReadThruArrays(file, kPaths, s.thru))
                return nullptr;
    }
    if (fixturePresent && !file.IsAtEnd())
        return nullptr;
    return state;
}

void PrepareInstrumentStateTerms(StagedInstrumentState& state, const CErrCorr& math,
                                 const ChannelFactoryData* factory)
{
    // The first channel's factory terms (those channels on its stimulus
    // take), and every channel's pair tables, side by side.
    std::vector<StagedChannel>& staged = state.channels;
    const size_t first = factory ? 1 : 0;
    ThreadUtils::RunSideBySide(first + staged.size(), kMaxTermWorkers,
                               [&](size_t t)
                               {
                                   if (t < first)
                                       CChannel::PrepareStagedFactoryTerms(*staged.front().record, *factory);
                                   else
                                       CChannel::PrepareStagedPairTables(*staged[t - first].record, math);
                               });
}

bool ApplyInstrumentState(StagedInstrumentState& state, IStateFileHost& host)
{
    using namespace statefile;
    const GlobalStateItems& g = state.global;
    std::vector<StagedChannel>& staged = state.channels;
    // A file of a larger capacity, or one whose layout does not show the
    // channels it holds, cannot be placed on this instrument.
    const int n = int(staged.size());
    if (n > host.MaxChannels() || host.ChannelCountOfLayout(g.layout) != n)
        return false;
    // Nor one whose traces measure ports this instrument does not have.
    for (const StagedChannel& s : staged)
        if (!FitsInstrumentPorts(*s.record))
            return false;
    for (int i = 0; i < n; ++i)
        if (!(staged[size_t(i)].channel = host.GetChannel(i)))
            return false;

    host.ApplyGlobalItems(g);
    for (StagedChannel& s : staged)
        s.stimulus = s.channel->ApplyChannelStateTermsLater(*s.record, g.saveType);
    // Each channel's terms depend on that channel alone: they are worked
    // out side by side. The applied records stay with the state, which its
    // caller frees.
    const std::vector<TermTask> tasks = TermTasks(staged);
    ThreadUtils::RunSideBySide(tasks.size(), kMaxTermWorkers,
                  [&](size_t t)
                  {
                      StagedChannel& s = staged[tasks[t].channel];
                      switch (tasks[t].kind)
                      {
                      case TermTask::Kind::Factory:
                          s.channel->ApplyStimulusFactoryTerms(s.stimulus);
                          break;
                      case TermTask::Kind::Pairs:
                          s.channel->BuildPairTermTables();
                          break;
                      case TermTask::Kind::Both:
                          s.channel->ApplyStimulusTerms(s.stimulus);
                          break;
                      }
                  });
    for (StagedChannel& s : staged)
        s.channel->UpdateStatusLine();
    if (state.rfPresent)
        host.ApplyRf(state.rf);
    for (StagedChannel& s : staged)
    {
        ApplyMarkerAdditions(*s.channel, s.markers);
        ApplyFixtureAdditions(*s.channel, s.fixture);
        ApplyThruArrays(*s.channel, s.thru);
    }
    host.FinishRecall();
    return true;
}

bool LoadInstrumentState(CCrcFile& file, IStateFileHost& host)
{
    const std::shared_ptr<StagedInstrumentState> state = ReadInstrumentState(file);
    return state && ApplyInstrumentState(*state, host);
}
