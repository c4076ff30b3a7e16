#pragma once

// The electronic-calibration process: the connection monitor that finds,
// opens and reads the module, and the process that finds which test port
// is cabled to which module port, measures the module's states through the
// measurement engine, computes the terms and installs the calibration in
// the channel. One process at a time, started from the ECal pages or a
// remote command; every term set of a calibration is built aside and the
// calibration installed only when all of them succeeded.

#include <array>
#include <string>

#include "calibration/calstandardthread.h"

// What the process needs of the main window beyond the standard steps'.
// Every call may come from a worker thread; the host brings what touches
// widgets onto the user-interface thread.
class IEcalHost : public ICalibrationHost
{
  public:
    virtual int GetActiveChannel() = 0;
    virtual int GetAnalyzerPortCount() = 0;
    // Status pane 9: its text, and its state (1 while a process has run).
    virtual void SetEcalStatusText(const std::string& text) = 0;
    virtual void SetEcalStatusState(int state) = 0;
    // The ECal page's keys (0 while a process runs).
    virtual void EnableEcalButtons(int enable) = 0;
    // The keys of the four ECal pages follow the module.
    virtual void RefreshEcalPages() = 0;
    virtual void ResetOpcTaskEnd() = 0;
    virtual void SignalOpcTaskEnd() = 0;
    // While set (1 + the index of the process's channel), the measurement
    // thread sweeps only that channel; 0 ends it.
    virtual void SetEcalRunning(int channel) = 0;
    // While on, the measurement thread does not complete the operation
    // after its triggered sweeps: only the process does.
    virtual void SetEcalRemotePending(int on) = 0;
};

// The status texts of pane 9.
inline constexpr const char* kEcalInProgress = "ECal in progress...";
inline constexpr const char* kEcalDone = "ECal done";
inline constexpr const char* kEcalError = "ECal Error";
inline constexpr const char* kEcalErrorConnect = "Error connect";

// Starts the connection monitor with the host (once); stops it and waits
// for a running process (shut-down, tests).
void EcalStartConnectMonitor(IEcalHost& host);
void EcalStopConnectMonitor();

enum class EcalStart
{
    Started,
    Busy,    // a process runs: nothing changed
    Refused, // kind outside 1-4, or 3/4 with a module that cannot serve it
};
// Kind 1-4 (ports), selection the ports as decimal digits (12, 134, ...),
// channel 0-based. `remote`: the process completes the operation itself.
EcalStart EcalStartProcess(IEcalHost& host, int kind, int selection, int channel, bool remote);
// True while a process thread runs.
bool EcalIsBusy();
// Waits for the running process to end (tests, shut-down).
void EcalJoinProcess();

// The port assignment of the last process: module port of analyzer port 1-4 (0 none).
std::array<int, 4> EcalPortAssignment();
// Ports of a selection code: 1-9 one, 12-49 two, 101-499 three, 1001-4999 four.
std::array<int, 4> EcalDecodeSelection(int selection, int& count);

// The host the ECal pages and the remote commands start processes with
// (the main window installs it; null until then).
void SetEcalHost(IEcalHost* host);
IEcalHost* EcalHost();
