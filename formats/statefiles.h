#pragma once

#include <memory>
#include <string>

class CCrcFile;
class CChannel;
class CErrCorr;
struct ChannelFactoryData;

// The instrument state file ("State1.sta" .. "State10.sta", "Autorec.sta"):
//   A  the global part (15 items),
//   B  the record of every channel the layout shows,
//   C  the RF output flag,
//   D  the marker additions, E the fixture additions, F the thru arrays,
//      each channel by channel (see formats/channelstatefile.h).
// C to F are optional at the end of the data: a file that ends after B, C,
// D or E recalls, keeping the current settings of what is missing.
//
// A recall reads the whole file into temporaries and checks it before it
// changes anything: a file that is damaged, ends inside a section, holds
// more channels than this instrument has, measures ports it does not have,
// names a layout whose channel count is not the one it was saved with, or
// carries bytes no section accounts for, leaves the instrument as it was.

// Section A.
struct GlobalStateItems
{
    int overallPass = 1;
    int beeper = 1;
    int beeperValue = 0;
    int triggerSource = 0;
    int activeChannel = 0;
    int activeTrace = 0;
    int maximize = 0;
    int displayUpdate = 1;
    int grid = 1;
    int triggerScope = 0;
    int layout = 1;
    int channelCount = 1;
    int softkeyWidth = 152;
    int tableHeight = 0;
    int saveType = 0;
};

// What the state files need of the main window.
class IStateFileHost
{
  public:
    virtual ~IStateFileHost() = default;
    virtual GlobalStateItems GetGlobalItems() const = 0;
    // The capacity's maximum channel count.
    virtual int MaxChannels() const = 0;
    virtual int ChannelCountOfLayout(int layout) const = 0;
    virtual int GetChannelCount() const = 0;
    virtual CChannel* GetChannel(int index) = 0;
    virtual int IsRfOn() const = 0;

    // The recall, in this order once the file has been checked: the global
    // items and the layout (which sets the channel count), the channels'
    // records, then RF (when the file holds it), then the additions, then
    // Finish (panes, marker table, indexes clamped, channels arranged).
    virtual void ApplyGlobalItems(const GlobalStateItems& items) = 0;
    virtual void ApplyRf(int on) = 0;
    virtual void FinishRecall() = 0;
};

void SaveGlobalState(CCrcFile& file, const GlobalStateItems& items);
// Section A from a loaded file; false when it is not whole.
bool ReadGlobalState(CCrcFile& file, GlobalStateItems& items);

// CMainWindow::SaveState: every section, then the flush; false when the file
// could not take them.
bool SaveInstrumentState(CCrcFile& file, IStateFileHost& host);
// The reading half of CMainWindow::LoadState, on a file already loaded
// (CCrcFile::Load gave 0): true when the state was applied.
bool LoadInstrumentState(CCrcFile& file, IStateFileHost& host);
// LoadInstrumentState in two steps. First every section read and checked
// into a staged state, which needs nothing of the window or the channels
// (any thread, before the channels exist): null when the file is damaged.
struct StagedInstrumentState;
std::shared_ptr<StagedInstrumentState> ReadInstrumentState(CCrcFile& file);
// Between the two, on any thread while the channels' terms are not being
// worked out elsewhere: the terms the apply would work out on the stimulus
// the file stores, with `math`'s settings and the channels' factory data
// (null: none). The apply takes what still fits the channels and works out
// the rest, so the result is the same either way.
void PrepareInstrumentStateTerms(StagedInstrumentState& state, const CErrCorr& math,
                                 const ChannelFactoryData* factory);
// Then applied: false, and nothing changed, when it does not fit this
// instrument (capacity, layout). Applying uses up the staged state.
bool ApplyInstrumentState(StagedInstrumentState& state, IStateFileHost& host);

// The state file recalled at start-up.
constexpr const char* kAutoRecallFile = "Autorec.sta";
