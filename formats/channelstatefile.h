#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "model/channel.h"

class CCrcFile;

// A channel's part of the state files besides its own record: the marker
// additions (coupling switch, per trace the "Multiple Range" switch and
// the state words of its first m marker records, m its active-marker
// number), the fixture additions (the fixture simulator's block, per trace
// the balanced flag) and the thru arrays of the path sets made with an
// unknown thru. The channel state file ("A" to "D") is the channel record
// followed by these three sections.
//
// Two sections get a presence mark, because a reader cannot place them
// otherwise; a file without the marks still reads:
//  - the fixture block has no length of its own: it is written as the mark
//    "FIX1", its byte count and the block (empty without fixture code), so
//    a reader without the fixture code (or of another version) steps over
//    it. Without the mark the block is read by the fixture code in place;
//    without fixture code such a file recalls up to the marker additions.
//  - the thru arrays: the set's unknown-thru mark is not part of the
//    channel record, so the plain layout cannot tell whose array follows.
//    They are written as the mark "THR1", a bit mask of the paths that
//    follow and the arrays. Without the mark the arrays are taken for the
//    channel's complete path sets in path order, and only when their
//    number matches.

// What the state files need of the fixture and calibration code, which
// install it. Nothing installed: no fixture block is written, no path
// counts as made with an unknown thru.
struct StateFileHooks
{
    // CFixtureSimulator::SaveState of the channel's simulator.
    std::function<void(CChannel&, CCrcFile&)> saveFixture;
    // CFixtureSimulator::LoadState into a staged copy (null: refused).
    std::function<std::shared_ptr<void>(CCrcFile&)> readFixture;
    std::function<void(CChannel&, const std::shared_ptr<void>&)> applyFixture;
    // Path k 0..5: 0 no set or not complete, 1 complete, 2 complete and
    // made with an unknown thru.
    std::function<int(CChannel&, int k)> pathState;
    std::function<void(CChannel&, int k)> markUnknownThru;
};
StateFileHooks& GetStateFileHooks();

namespace statefile
{
constexpr int32_t kFixtureMark = 0x31584946; // "FIX1"
constexpr int32_t kThruMark = 0x31524854;    // "THR1"
constexpr int kPaths = 6;
constexpr int kThruArrayBytes = 20001 * 8;

// Section D, E and F of one channel.
void SaveMarkerAdditions(CCrcFile& file, CChannel& channel);
void SaveFixtureAdditions(CCrcFile& file, CChannel& channel);
// Nothing when no path qualifies, unless `markEmpty` (the instrument state
// file marks every channel once one has arrays, so each reads its own).
void SaveThruArrays(CCrcFile& file, CChannel& channel, bool markEmpty = false);
bool HasThruArrays(CChannel& channel);

// The staged sections of one channel, read against the trace counts and
// active-marker numbers the channel will have.
struct MarkerAdditions
{
    bool present = false;
    int couple = 0;
    std::vector<int> multipleRange;
    std::vector<std::vector<int>> states;
};
struct FixtureAdditions
{
    bool present = false;
    bool hasBlock = false;
    std::shared_ptr<void> block;
    std::vector<int> balanced;
};
struct ThruArrays
{
    bool present = false;
    bool marked = false;
    int mask = 0; // marked form: paths that follow
    std::vector<std::vector<double>> arrays;
};
// Each reader returns false for data that is there but not whole.
bool ReadMarkerAdditions(CCrcFile& file, const std::vector<int>& activeMarkers, MarkerAdditions& out);
bool ReadFixtureAdditions(CCrcFile& file, int traces, FixtureAdditions& out);
// Plain form: every remaining array up to `maxArrays`.
bool ReadThruArrays(CCrcFile& file, int maxArrays, ThruArrays& out);
void ApplyMarkerAdditions(CChannel& channel, const MarkerAdditions& a);
void ApplyFixtureAdditions(CChannel& channel, const FixtureAdditions& a);
// False when plain arrays did not match the channel's complete path sets
// (then nothing is stored).
bool ApplyThruArrays(CChannel& channel, const ThruArrays& a);
// False when a trace of the record measures a port this instrument does not
// have (a state saved on an instrument with more ports): such a record is
// not recalled.
bool FitsInstrumentPorts(const CChannel::StateRecord& record);
} // namespace statefile

// CMainWindow::SaveActiveChannelState: the channel record of `channel`, its
// sections D, E and F, then the flush. False when the file was not stored.
bool SaveChannelStateFile(CCrcFile& file, CChannel& channel);
// The reading half of CMainWindow::LoadActiveChannelState, on a file already
// loaded: everything is read and checked first; only then is the channel
// rebuilt and re-stamped as channel `index`. False: the channel is as it was
// (also for a record of ports this instrument does not have).
bool LoadChannelStateFile(CCrcFile& file, CChannel& channel, int index);
