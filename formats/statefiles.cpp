#include "formats/statefiles.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/crcfile.h"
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
};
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

bool LoadInstrumentState(CCrcFile& file, IStateFileHost& host)
{
    using namespace statefile;
    GlobalStateItems g;
    if (!ReadGlobalState(file, g))
        return false;
    // A file of a larger capacity, or one whose layout does not show the
    // channels it holds, cannot be placed on this instrument.
    const int n = g.channelCount;
    if (n < 1 || n > host.MaxChannels() || n > kChannelSlots || host.ChannelCountOfLayout(g.layout) != n)
        return false;
    if (g.saveType < 0 || g.saveType > 3)
        return false;

    std::vector<StagedChannel> staged(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        StagedChannel& s = staged[size_t(i)];
        s.channel = host.GetChannel(i);
        if (!s.channel)
            return false;
        s.record = s.channel->ReadChannelState(file, g.saveType);
        if (!s.record)
            return false;
        s.traces = CChannel::GetStagedTraceCount(*s.record);
        for (int t = 0; t < s.traces; ++t)
            s.activeMarkers.push_back(CChannel::GetStagedActiveMarker(*s.record, t));
    }

    bool rfPresent = false;
    int rf = 0;
    if (!file.IsAtEnd())
    {
        if (!recordio::HasBytes(file, 4))
            return false;
        rfPresent = true;
        rf = file.ReadBool() ? 1 : 0;
    }
    bool markersPresent = false;
    if (rfPresent && !file.IsAtEnd())
    {
        for (StagedChannel& s : staged)
            if (!ReadMarkerAdditions(file, s.activeMarkers, s.markers))
                return false;
        markersPresent = true;
    }
    bool fixturePresent = false;
    if (markersPresent && !file.IsAtEnd())
    {
        fixturePresent = true;
        for (StagedChannel& s : staged)
        {
            if (!ReadFixtureAdditions(file, *s.channel, s.traces, s.fixture))
                return false;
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
            return false;
        for (StagedChannel& s : staged)
            if ((marked && file.PeekInt() != kThruMark) || !ReadThruArrays(file, kPaths, s.thru))
                return false;
    }
    if (fixturePresent && !file.IsAtEnd())
        return false;

    host.ApplyGlobalItems(g);
    for (StagedChannel& s : staged)
        s.channel->ApplyChannelState(*s.record, g.saveType);
    if (rfPresent)
        host.ApplyRf(rf);
    for (StagedChannel& s : staged)
    {
        ApplyMarkerAdditions(*s.channel, s.markers);
        ApplyFixtureAdditions(*s.channel, s.fixture);
        ApplyThruArrays(*s.channel, s.thru);
    }
    host.FinishRecall();
    return true;
}
