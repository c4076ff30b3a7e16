#pragma once

// Measuring one calibration standard: the parameter block a page hands to a
// worker thread, the standard kinds, the sub-class request, and the worker
// that asks the channel for the measurement and waits for the engine.

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/sweepmodes.h"

class CCalKit;
class CChannel;

// What the next calibration sweep of a channel measures.
enum CalStandardKind : int
{
    kCalKindOpen = 1,
    kCalKindShort = 2,
    kCalKindLoad = 3,
    kCalKindThru = 4,
    kCalKindIsolation = 5,
    kCalKindEcalOpen1 = 6,
    kCalKindEcalShort = 7,
    kCalKindEcalLoad1 = 8,
    kCalKindEcalLoad2 = 9,
    kCalKindTrlThru = 11,
    kCalKindTrlReflect = 12,
    kCalKindTrlLineMatch = 13,
    kCalKindTrlLineForward = 14,
    kCalKindTrlLineReverse = 15,
    kCalKindTrlThru2 = 16,
};

// The main window's services the standard threads use.
class ICalibrationHost
{
  public:
    virtual ~ICalibrationHost() = default;
    virtual CChannel* GetChannel(int index) = 0;
    virtual CCalKit* GetCalKit(int index) = 0;
    // The trigger source's code.
    virtual int GetTriggerSource() = 0;
    TriggerSource TriggerSourceSetting() { return ToTriggerSource(GetTriggerSource()); }
    // "NorvaneTrigSingleEvent": one triggered sweep.
    virtual void SignalTrigSingle() = 0;
    // Pane 1 of the main status bar is the calibration-progress pane.
    virtual void SetStatusPane(int pane, int shown) = 0;
    // False once the measurement thread can no longer serve a request: it
    // stopped, or it lost the instrument.
    virtual bool IsMeasurementRunning() = 0;
};

// The page that started a step: its measurement keys and progress panel.
class ICalStandardPage
{
  public:
    virtual ~ICalStandardPage() = default;
    // 0: keys disabled and "Calibration in progress..." shown; 1: the reverse,
    // and the keys refreshed. `measured` says whether the standard was measured.
    virtual void SetMeasureKeysEnabled(int enable, bool measured) = 0;
};

// The parameter block of one standard thread; it must outlive the thread.
struct CalStandardThreadParam
{
    ICalibrationHost* mainWindow = nullptr;
    int kind = 0;
    int channel = -1;
    // Port 1..4; the path index for thru and isolation; the TRL pair index
    // for the TRL kinds 11, 13, 14 and 15.
    int port = 0;
    int standardOffset = 0; // added to the kit standard found for the kind
    std::pair<int, int> portPair{1, 1};
    ICalStandardPage* page = nullptr;
    // Thru and isolation of one direction only (the response-thru step): the
    // path's own pair, its own table entry and mark.
    bool oneDirection = false;
    // The three- and four-port, one-path and response-thru steps take a
    // delay/thru only, never a thru of unknown delay; the others (the
    // two-port page, the remote thru) take the kit's first thru of either kind.
    bool knownThruOnly = false;
};

// What a page hands to the standard sub-class page.
struct SubCalRequest
{
    int requestId = 0;
    int kind = 0;
    int portOrPair = 1;
    int position = 0;
    std::pair<int, int> portPair{1, 1};
};

// The (receive, source) pairs a step of the kind measures.
std::vector<std::pair<int, int>> StandardPathList(int kind, int port, std::pair<int, int> portPair,
                                                  bool oneDirection = false);

// How long a step waits for its standard at most (the engine's own device
// time-outs end a step with a stopped instrument much sooner).
extern int g_CalStandardWaitLimitMs;

// Waits until the engine has served request `id` of the channel: 0 when the
// standard was measured; otherwise why not (the engine's failure code, or
// -2 when the measurement thread stopped or the limit passed, the request
// then withdrawn if the engine had not taken it yet).
int WaitCalReadOk(ICalibrationHost& host, CChannel& channel, uint32_t id, int limitMs);

// What one kind of step adds to the thread body the standard threads
// share: the paths it measures, the kit lookup before the request and the
// mark after the wait.
struct StandardStep
{
    // False when the block names no step this kind can measure: nothing is
    // requested or marked and the step fails.
    bool valid = true;
    std::vector<std::pair<int, int>> paths;
    std::function<void()> chooseStandard; // may be empty
    std::function<void(int on)> mark;
    std::string logName; // "Cal standard Open", ...
};
using StandardStepOf = StandardStep (*)(const CalStandardThreadParam& param, CChannel& channel);

// The thread body: the progress pane and the page's keys around the step,
// the request, then the single sweep outside internal trigger, and the wait.
// 1 when the standard was measured and marked, 0 when the step failed.
int RunStandardThread(CalStandardThreadParam* param, StandardStepOf describe);

// The worker: 1 when the standard was measured and marked, 0 when the step
// failed (nothing marked; the standard's earlier mark is cleared, since its
// arrays may now be partly overwritten).
int StandardMeasureThread(CalStandardThreadParam* param);
// One standard measurement per channel at a time, whoever starts it (a
// page or a remote command): false when the channel is already measuring.
bool ClaimCalChannel(int channel);
void ReleaseCalChannel(int channel);
bool IsCalChannelBusy(int channel);
