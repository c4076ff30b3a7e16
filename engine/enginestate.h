#pragma once

// The measurement engine's state: the word of its state machine, the run and
// abort flags of the workers, the channels and the trigger of the sweep in
// progress, and the switches that the pages and the main window set for the
// engine to read. The process runs one engine; its state lives for the whole
// run (EngineState), so that what a page set survives a stop and a new start
// of the engine, and the workers of a window that runs without an engine
// (demonstration mode) read the same run flag.

#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

// The states of the measurement thread (the codes of its state word).
enum class MeasureState : int
{
    Sweeping = 0,
    CalibrationSweep = 1,
    RecallWait = 2,
    PresetWait = 4,
    PortExtension = 6,
    Reconnect = 8,
    SaveWait = 10,
    IqCapture = 12,
    PowerTest = 13,
};

// The corrected S-parameters of the sweep, one array of points per element:
// S(i, j) of point p at CorrectedValues(4 (i - 1) + (j - 1))[p]. A correction
// step that computes a few elements writes only their arrays, each point's
// values beside the previous point's, rather than touching a 4 x 4 record per
// point; the elements of other steps of the same sweep stay for the fills that
// combine them.
//
// The arrays are held either for the whole sweep (kPointCapacity points per
// element) or for the block being corrected only. The block store is taken
// for a sweep in which every fill reads only elements that the same
// correction step wrote for the same block (BlockLocalCorrectionSafe in
// engine/channelsweep.h); it keeps the values in the cache between the
// correction and the fill, where the sweep-long arrays of a long sweep are
// not. It knows which elements it holds for its block, so that a fill whose
// settings changed during the sweep never takes another block's values.
struct CorrectedStore
{
    bool blockLocal = false;
    int first = 0; // the block held: points [first, end)
    int end = 0;
    int capacity = 0;     // points per element of `block`
    unsigned written = 0; // bit k: element k was written for this block
    std::vector<std::complex<double>> block;
};

struct MeasureEngineState
{
    std::atomic<MeasureState> measureState{MeasureState::Sweeping};
    std::atomic<int> workerRunFlag{1}; // 1 while the workers run
    std::atomic<int> sweepIdle{1};     // 0 while a channel sweep runs
    std::atomic<int> sweepAbort{0};    // set by the shut-down
    std::atomic<int> currentChannel{0};
    std::atomic<int> calPairsChannel{0};
    std::atomic<int> portExtensionChannel{0}; // of the port-extension request taken last
    std::atomic<int> firstChannel{0};
    std::atomic<int> triggerFired{0};
    // The trigger the sweep cycle in progress serves, taken from triggerFired
    // when the cycle began (under a manual or bus trigger, and under the
    // internal trigger for one given before the switch to it); a trigger
    // raised meanwhile waits for the next cycle.
    std::atomic<int> sweepTriggered{0};
    std::atomic<int> remoteCalFlag{0};
    std::atomic<int> recallCompletion{0};
    std::atomic<int> calRecoupRequest{0};
    std::atomic<int> allFailSign{0};
    std::atomic<int> triggerBoxPresent{0};
    std::atomic<int> linkConnected{0};
    // While an ECal started from the keys runs: 1 + the index of its channel,
    // which alone is swept meanwhile, whichever channel is made active; else 0.
    std::atomic<int> ecalRunning{0};
    // Source selector of the current sweep: source port - 1, or 0x80 with the RF output off.
    std::atomic<int> portValue{0x80};
    // The RF output setting (1 on).
    std::atomic<int> rfOutputSetting{1};
    // Raised by the pages whose change alters what a held channel shows.
    std::atomic<int> heldRefreshFlag{0};
    // The measurement thread's alone: whether the host was last told that a
    // cycle is measuring.
    bool measuringShown = false;
    // The measurement thread's alone: set at every sweep start to the
    // channel's IF-bandwidth index.
    uint16_t ifBandwidthIndexWord = 0;
    // The measurement thread's alone: the magnitude (dB) of the last
    // receiver-trace value corrected outside a power sweep.
    double lastReferenceLevel = 0.0;
    // The measurement thread's alone: the block store of the sweep's
    // corrected S-parameters (engine/sweepstate.h), and whether a sweep may
    // take it (AllowBlockLocalCorrection).
    CorrectedStore corrected;
    bool blockLocalAllowed = true;
};

// The engine's state (defined with the measurement thread).
MeasureEngineState& EngineState();

// A remote measurement (a calibration standard, the automatic port
// extension) holds the remote calibration flag while it runs, so that a sweep
// cycle a client's trigger started and that ends meanwhile reports no
// operation complete: *OPC? answers once the measurement is in. True when
// this call raised it; a flag an electronic calibration holds stays its own.
inline bool HoldRemoteCalFlag()
{
    int down = 0;
    return EngineState().remoteCalFlag.compare_exchange_strong(down, 1);
}
// Lowers the flag again when HoldRemoteCalFlag raised it.
inline void ReleaseRemoteCalFlag(bool held)
{
    int up = 1;
    if (held)
        EngineState().remoteCalFlag.compare_exchange_strong(up, 0);
}
