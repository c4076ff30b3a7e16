#pragma once

// The pages the Display page opens: the display mode and the data math of
// the active trace, the active trace and channel, the number of traces, and
// the channel and trace layouts.

#include <vector>

#include "ui/keytablepage.h"

// What the active trace shows of data and memory.
class CDlgDisplay_Display : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgDisplay_Display(QWidget* parent = nullptr);

    void RefreshKeys() override;
    void SelectMode(int mode);
};

// Data combined with memory (division, multiplication, subtraction,
// addition) or data alone.
class CDlgDisplay_DataMath : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgDisplay_DataMath(QWidget* parent = nullptr);

    // Operation 0 to 3 needs a stored memory; 4 (none) always takes.
    void SelectOperation(int op);
};

// Steps the active trace and channel and switches the maximize modes.
class CDlgDisplay_ActiveTraceChannel : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgDisplay_ActiveTraceChannel(QWidget* parent = nullptr);

    void OnNextTrace() { StepTrace(1); }
    void OnPreviousTrace() { StepTrace(-1); }
    void OnNextChannel() { StepChannel(1); }
    void OnPreviousChannel() { StepChannel(-1); }

    // Maximize-channel mode on or off; 0 without effect when MultiScreen is
    // on and maximize is asked for, else 1.
    static int SetMaximizeChannel(int on);
    // Maximize-trace mode of a channel (0-based); nothing for a channel not
    // on screen or one with a single trace.
    static void SetMaximizeTrace(int on, int channel);

  private:
    void StepTrace(int step);
    void StepChannel(int step);
};

// The number of traces of the active channel, 1 to the traces-per-channel
// capacity.
class CDlgDisplay_NumOfTraces : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgDisplay_NumOfTraces(QWidget* parent = nullptr);

    // n traces for channel (0-based, -1 the active one); false when it had
    // them already or is not there.
    static bool SetNumberOfTraces(int n, int channel);
};

// The channel layout of the screen, 1 to 17.
class CDlgDisplay_AllocChannels : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgDisplay_AllocChannels(QWidget* parent = nullptr);

    // Layout key k (0-16): a layout with more channels than the capacity
    // gives way to the first one with exactly as many.
    void OnLayoutKey(int k);
    // Applies layout k + 1 (0-16): numbers the new channels, leaves
    // maximize-channel and MultiScreen mode, sets the channel count and lays
    // the channels out. Runs on the user-interface thread.
    static void SelectLayout(int k);

    // MultiScreen mode's channel lists, one per screen (0 the main screen,
    // up to 31), of 0-based channel indexes; any thread. Writers ignore a
    // screen or channel outside 0-31.
    static constexpr int kSplitScreens = 32;
    static void AddSplitChannel(int screen, int channel);
    static void ClearSplitChannels(int screen);
    static void ClearAllSplitChannels();
    static std::vector<std::vector<int>> SplitChannelLists();
};

// The number and arrangement of the active channel's graph windows.
class CDlgDisplay_AllocTraces : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgDisplay_AllocTraces(QWidget* parent = nullptr);

    // Trace layout code (0-15) of a channel (0-based): its graph windows
    // made or removed, the traces dealt over them and laid out. Runs on the
    // user-interface thread; nothing for an unknown code or channel.
    static void SetTraceLayout(int channel, int code);
};
