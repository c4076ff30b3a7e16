#pragma once

// The measurement engine's state: the word of its state machine, the run and
// abort flags of the workers, the channels and the trigger of the sweep in
// progress, and the switches that the pages and the main window set for the
// engine to read. The process runs one engine; its state lives for the whole
// run (EngineState), so that what a page set survives a stop and a new start
// of the engine, and the workers of a window that runs without an engine
// (demonstration mode) read the same run flag.

#include <atomic>
#include <cstdint>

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

struct MeasureEngineState
{
    std::atomic<MeasureState> measureState{MeasureState::Sweeping};
    std::atomic<int> workerRunFlag{1}; // 1 while the workers run
    std::atomic<int> sweepIdle{1};     // 0 while a channel sweep runs
    std::atomic<int> sweepAbort{0};    // set by the shut-down
    std::atomic<int> currentChannel{0};
    std::atomic<int> calPairsChannel{0};
    std::atomic<int> firstChannel{0};
    std::atomic<int> triggerFired{0};
    // The trigger the sweep cycle in progress serves, taken from triggerFired
    // when the cycle began; a trigger raised meanwhile waits for the next cycle.
    std::atomic<int> sweepTriggered{0};
    std::atomic<int> remoteCalFlag{0};
    std::atomic<int> recallCompletion{0};
    std::atomic<int> calRecoupRequest{0};
    std::atomic<int> allFailSign{0};
    std::atomic<int> triggerBoxPresent{0};
    std::atomic<int> linkConnected{0};
    std::atomic<int> ecalRunning{0};
    // Source selector of the current sweep: source port - 1, or 0x80 with the RF output off.
    std::atomic<int> portValue{0x80};
    // The RF output setting (1 on).
    std::atomic<int> rfOutputSetting{1};
    // Raised by the pages whose change alters what a held channel shows.
    std::atomic<int> heldRefreshFlag{0};
    // The measurement thread's alone: set at every sweep start to the
    // channel's IF-bandwidth index.
    uint16_t ifBandwidthIndexWord = 0;
    // The measurement thread's alone: the magnitude (dB) of the last
    // receiver-trace value corrected outside a power sweep.
    double lastReferenceLevel = 0.0;
};

// The engine's state (defined with the measurement thread).
MeasureEngineState& EngineState();
