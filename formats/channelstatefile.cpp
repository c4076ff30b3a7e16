/*
 * Saves a channel to a state file and recalls it. The channel's own record is followed by marker
 * settings, fixture settings with the balanced flags, and thru arrays, in that order; a file may
 * end before any of these additions. Loading reads and checks everything into staged structures
 * first and changes the channel only afterwards, so a refused file leaves it as it was. Access to
 * fixture settings and calibration sets goes through a shared table of hooks.
 */
#include "formats/channelstatefile.h"

#include <algorithm>
#include <mutex>

#include "calibration/calset.h"
#include "core/crcfile.h"
#include "fixture/fixturesimulator.h"
#include "model/instrumentvalues.h"
#include "model/recordio.h"

// Built on the first call and handed out by reference, so replacing a hook affects every later
// save and load. A hook may be empty; the callers here test each one before use.
StateFileHooks& GetStateFileHooks()
{
    // The fixture block is the channel's simulator settings; the thru
    // arrays belong to the full two-port sets of the six port pairs.
    static StateFileHooks hooks = []
    {
        using Slot = CChannel::CalSlot;
        StateFileHooks h;
        h.saveFixture = [](CChannel& channel, CCrcFile& file)
        { channel.GetFixtureSimulator()->SaveState(file); };
        // The settings travel as a void pointer that applyFixture casts back to FixtureSettings,
        // so these two hooks have to be replaced together. A null result means the block could not
        // be read.
        h.readFixture = [](CCrcFile& file) -> std::shared_ptr<void>
        {
            auto staged = std::make_shared<FixtureSettings>();
            if (!CFixtureSimulator::LoadState(file, *staged))
                return nullptr;
            return staged;
        };
        h.applyFixture = [](CChannel& channel, const std::shared_ptr<void>& staged)
        { channel.GetFixtureSimulator()->ApplySettings(*static_cast<const FixtureSettings*>(staged.get())); };
        // A calibration's end replaces and frees the sets under the
        // calibration lock, on another thread than a save's: each set is
        // read under it.
        h.pathState = [](CChannel& channel, int k)
        {
            std::lock_guard lock(channel.GetCritSect());
            const CCalSet* set = channel.GetCalSet(Slot::FullTwoPort, k);
            if (!set || !set->IsComplete())
                return 0;
            // 0 stands for no complete set, 1 for a complete one and 2 for a complete one with an
            // unknown thru. Saving writes arrays only for 2, while recall accepts any non-zero
            // state as a place for an array.
            return set->IsUnknownThru() ? 2 : 1;
        };
        h.markUnknownThru = [](CChannel& channel, int k)
        {
            std::lock_guard lock(channel.GetCritSect());
            CCalSet* set = channel.GetCalSet(Slot::FullTwoPort, k);
            // A set already marked is left alone, which also spares working out its table again.
            if (!set || set->IsUnknownThru())
                return;
            set->SetUnknownThru(1);
            // The pair's terms take the thru connected: its table, worked
            // out with the record before the mark, is worked out again.
            channel.BuildFullTwoPortTermTable(k);
        };
        return h;
    }();
    return hooks;
}

namespace statefile
{
namespace
{
// Marker records whose state words the files keep: the trace's
// active-marker number, within the 16 marker slots.
int StateWordCount(int activeMarker)
{
    // Writing and reading both count with this function, so their lengths agree even for an odd
    // marker number: -1 gives no words and 20 gives 16.
    return std::clamp(activeMarker, 0, CTraceMarker::kSlots);
}

int PathState(CChannel& channel, int k)
{
    const auto& h = GetStateFileHooks();
    return h.pathState ? h.pathState(channel, k) : 0;
}
} // namespace

// No counts are written. The reader takes the number of traces and of state words from the channel
// record, so this part cannot be read without the record before it.
void SaveMarkerAdditions(CCrcFile& file, CChannel& channel)
{
    file.WriteBool(channel.IsMarkerCouple() != 0);
    for (int t = 0; t < channel.GetTraceCount(); ++t)
    {
        const CTrace* trace = channel.GetTrace(t);
        const CTraceMarker& m = trace->Markers();
        file.WriteBool(m.GetMultipleRangesOn() != 0);
        const int n = StateWordCount(m.GetActiveMarker());
        for (int j = 0; j < n; ++j)
            file.WriteInt(m.GetMarkerState(j));
    }
}

void SaveFixtureAdditions(CCrcFile& file, CChannel& channel)
{
    // The block's length is known only once it is written: it goes to a
    // scratch file's buffer first. Without fixture code the block is empty,
    // and still marked, so that every reader finds the balanced flags.
    CCrcFile scratch(true, "");
    const auto& h = GetStateFileHooks();
    if (h.saveFixture)
        h.saveFixture(channel, scratch);
    const std::vector<uint8_t>& bytes = scratch.BufferedData();
    // The length lets a reader that cannot use the block step over it and still find the flags
    // behind it.
    file.WriteInt(kFixtureMark);
    file.WriteInt(int32_t(bytes.size()));
    if (!bytes.empty())
        file.WriteBytes(bytes.data(), int(bytes.size()));
    for (int t = 0; t < channel.GetTraceCount(); ++t)
        file.WriteBool(channel.GetTrace(t)->IsBalanced() != 0);
}

namespace
{
// Bit k stands for pair k: unknown thrus on pairs 0 and 2 give mask 5.
int ThruMask(CChannel& channel)
{
    int mask = 0;
    for (int k = 0; k < kPaths; ++k)
        if (PathState(channel, k) == 2)
            mask |= 1 << k;
    return mask;
}
} // namespace

bool HasThruArrays(CChannel& channel)
{
    return ThruMask(channel) != 0;
}

void SaveThruArrays(CCrcFile& file, CChannel& channel, bool markEmpty)
{
    // Taken once and used for both the header and the loop, so the arrays written match the bits
    // announced. They follow in rising order of k, which is how recall assigns them.
    const int mask = ThruMask(channel);
    if (mask == 0 && !markEmpty)
        return; // nothing follows: the file ends with the fixture additions
    file.WriteInt(kThruMark);
    file.WriteInt(mask);
    for (int k = 0; k < kPaths; ++k)
        if (mask & (1 << k))
            channel.SaveTrlArray(file, k);
}

bool ReadMarkerAdditions(CCrcFile& file, const std::vector<int>& activeMarkers, MarkerAdditions& out)
{
    // Each flag and each state word takes 4 bytes. Two traces with active markers 3 and 0 need 4 +
    // (4 + 12) + 4 = 24 bytes, checked as a whole before anything is read or marked present.
    uint64_t bytes = 4;
    for (int m : activeMarkers)
        bytes += 4 + 4 * uint64_t(StateWordCount(m));
    if (!recordio::HasBytes(file, bytes))
        return false;
    out.present = true;
    out.couple = file.ReadBool() ? 1 : 0;
    for (int m : activeMarkers)
    {
        out.multipleRange.push_back(file.ReadBool() ? 1 : 0);
        std::vector<int> words(size_t(StateWordCount(m)));
        for (int& w : words)
            w = file.ReadInt();
        out.states.push_back(std::move(words));
    }
    return !file.IsReadPastEnd();
}

bool ReadFixtureAdditions(CCrcFile& file, int traces, FixtureAdditions& out)
{
    const auto& h = GetStateFileHooks();
    out.present = true;
    // Three layouts are accepted: a marked block with its length, an unmarked block that only
    // readFixture can measure, and, without that hook, the flags alone. The first test asks for 8
    // bytes plus 4 per trace, 24 for four traces. Peeking leaves the first word in place for an
    // unmarked block's reader.
    if (recordio::HasBytes(file, 8 + uint64_t(traces) * 4))
    {
        // Peek: a marked block starts with the mark and its length.
        const int32_t first = file.PeekInt();
        if (first == kFixtureMark)
        {
            file.ReadInt();
            const int32_t length = file.ReadInt();
            // A negative length would become a huge size in the cast below, and one longer than
            // the file would allocate memory for bytes that are not there. The flags are counted
            // in, since they must follow.
            if (length < 0 || !recordio::HasBytes(file, uint64_t(length) + uint64_t(traces) * 4))
                return false;
            std::vector<uint8_t> block(static_cast<size_t>(length));
            if (length > 0)
                file.ReadBytes(block.data(), length);
            if (h.readFixture && length > 0)
            {
                // The hook reads from a file of its own, so however much it consumes, the outer
                // file already stands at the flags.
                CCrcFile inner(false, "");
                inner.LoadFromBytes(block);
                out.block = h.readFixture(inner);
                // A block of another fixture version is stepped over.
                out.hasBlock = out.block != nullptr;
            }
        }
        else if (h.readFixture)
        {
            // An unmarked block gives no length, so after a failed read the flags cannot be found
            // and the load fails. A marked block that fails is merely skipped.
            out.block = h.readFixture(file);
            if (!out.block)
                return false;
            out.hasBlock = true;
        }
        else
        {
            // A plain block that no code here can measure: the rest of the
            // file cannot be placed.
            out.present = false;
            // With present false the caller also skips the thru arrays and the check for leftover
            // bytes, and the recall goes on with the channel record and the markers.
            return true;
        }
    }
    else if (h.readFixture || file.GetBytesLeft() != uint64_t(traces) * 4)
        return false;
    if (!recordio::HasBytes(file, uint64_t(traces) * 4))
        return false;
    for (int t = 0; t < traces; ++t)
        out.balanced.push_back(file.ReadBool() ? 1 : 0);
    return !file.IsReadPastEnd();
}

bool ReadThruArrays(CCrcFile& file, int maxArrays, ThruArrays& out)
{
    out.present = true;
    int count = 0;
    if (recordio::HasBytes(file, 8) && file.PeekInt() == kThruMark)
    {
        file.ReadInt();
        out.marked = true;
        out.mask = file.ReadInt();
        // A bit at or above kPaths names no port pair.
        if (out.mask & ~((1 << kPaths) - 1))
            return false;
        // One array follows per set bit: mask 5 means two.
        for (int k = 0; k < kPaths; ++k)
            count += (out.mask >> k) & 1;
    }
    else
    {
        // Without a mark the number of arrays comes from the bytes left, which must divide evenly.
        // This works only because nothing follows the arrays.
        const uint64_t left = file.GetBytesLeft();
        if (left % kThruArrayBytes != 0 || left / kThruArrayBytes > uint64_t(maxArrays))
            return false;
        count = int(left / kThruArrayBytes);
    }
    if (!recordio::HasBytes(file, uint64_t(count) * kThruArrayBytes))
        return false;
    for (int i = 0; i < count; ++i)
    {
        std::vector<double> a(20001);
        if (!recordio::ReadDoubles(file, a.data(), a.size()))
            return false;
        out.arrays.push_back(std::move(a));
    }
    return true;
}

bool FitsInstrumentPorts(const CChannel::StateRecord& record)
{
    // A record that uses port 4 is refused on an instrument with two ports.
    return CChannel::GetStagedHighestPort(record) <= Instrument().portCount;
}

void ApplyMarkerAdditions(CChannel& channel, const MarkerAdditions& a)
{
    // Without the additions the channel keeps the marker settings that the channel record gave it.
    if (!a.present)
        return;
    channel.SetMarkerCouple(a.couple);
    for (size_t t = 0; t < a.states.size(); ++t)
    {
        CTrace* trace = channel.GetTrace(int(t));
        if (!trace)
            continue;
        CTraceMarker& m = trace->Markers();
        m.SetMultipleRangesOn(a.multipleRange[t]);
        for (size_t j = 0; j < a.states[t].size(); ++j)
            m.SetMarkerState(int(j), a.states[t][j]);
    }
}

void ApplyFixtureAdditions(CChannel& channel, const FixtureAdditions& a)
{
    if (!a.present)
        return;
    const auto& h = GetStateFileHooks();
    if (a.hasBlock && h.applyFixture)
        h.applyFixture(channel, a.block);
    // The flags apply even when the fixture block was empty or skipped.
    for (size_t t = 0; t < a.balanced.size(); ++t)
        if (CTrace* trace = channel.GetTrace(int(t)))
            trace->SetBalanced(a.balanced[t]);
}

bool ApplyThruArrays(CChannel& channel, const ThruArrays& a)
{
    if (!a.present || a.arrays.empty())
        return true;
    // One entry per array in the file, in file order, with -1 keeping the place of an array that
    // has no complete set here. With mask 5 and only pair 2 complete the list is {-1, 2}: the
    // first array is dropped and the second goes to pair 2.
    std::vector<int> paths;
    for (int k = 0; k < kPaths; ++k)
    {
        const bool complete = PathState(channel, k) != 0;
        if (a.marked ? (a.mask >> k) & 1 : complete)
            paths.push_back(complete ? k : -1);
    }
    // Unmarked arrays do not say which pair they belong to. They are matched to the complete sets
    // in order, which makes sense only if the numbers agree.
    if (!a.marked && paths.size() != a.arrays.size())
        return false;
    const auto& h = GetStateFileHooks();
    for (size_t i = 0; i < paths.size() && i < a.arrays.size(); ++i)
    {
        if (paths[i] < 0)
            continue; // the array of a set this channel does not hold
        for (int p = 0; p < 20001; ++p)
            channel.SetTrlDataPoint(paths[i], p, a.arrays[i][size_t(p)]);
        // Comes after the data because the default hook works out the pair's term table at once.
        if (h.markUnknownThru)
            h.markUnknownThru(channel, paths[i]);
    }
    return true;
}
} // namespace statefile

bool SaveChannelStateFile(CCrcFile& file, CChannel& channel)
{
    // This order is the file format, and LoadChannelStateFile reads in the same one. The thru
    // arrays must stay last.
    channel.SaveChannelState(file);
    statefile::SaveMarkerAdditions(file, channel);
    statefile::SaveFixtureAdditions(file, channel);
    statefile::SaveThruArrays(file, channel);
    return file.Flush();
}

bool LoadChannelStateFile(CCrcFile& file, CChannel& channel, int index)
{
    using namespace statefile;
    // Asked once, so the record is applied under the same type it was read with.
    const int saveType = CChannel::GetSaveType();
    std::shared_ptr<CChannel::StateRecord> record = CChannel::ReadChannelState(file, saveType);
    if (!record)
        return false;
    const int traces = CChannel::GetStagedTraceCount(*record);
    std::vector<int> activeMarkers;
    for (int t = 0; t < traces; ++t)
        activeMarkers.push_back(CChannel::GetStagedActiveMarker(*record, t));

    MarkerAdditions markers;
    FixtureAdditions fixture;
    ThruArrays thru;
    // Each addition is read only if the one before it was present, because its position depends on
    // where that one ended.
    if (!file.IsAtEnd() && !ReadMarkerAdditions(file, activeMarkers, markers))
        return false;
    if (markers.present && !file.IsAtEnd() && !ReadFixtureAdditions(file, traces, fixture))
        return false;
    if (fixture.present && !file.IsAtEnd() && !ReadThruArrays(file, kPaths, thru))
        return false;
    // Bytes nobody can place mean the file is not one of ours.
    if (fixture.present && !file.IsAtEnd())
        return false;
    if (!FitsInstrumentPorts(*record))
        return false;

    // The first change to the channel; every return of false lies above. The record goes in before
    // the additions because they act on the traces and calibration sets it brings.
    channel.ApplyChannelState(*record, saveType);
    // Recalled into this channel, whatever channel it was saved from.
    channel.GetSweepParameters()->SetChannelNumber(index + 1);
    // The index counts from 0 and the channel number from 1, so index 2 is channel 3.
    channel.SetChannelIndex(index);
    ApplyMarkerAdditions(channel, markers);
    ApplyFixtureAdditions(channel, fixture);
    ApplyThruArrays(channel, thru);
    channel.LayoutGraphs();
    return true;
}
