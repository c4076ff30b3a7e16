#pragma once

#include <atomic>
#include <mutex>

#include "model/sweepmodes.h"

class CCrcFile;

// The sweep settings of one channel: what the instrument must hold before it
// can sweep the channel. Every value accessor takes the object's own mutex
// (held only inside the accessor, never while another lock is taken); the
// changed flag lives outside it so the measurement thread can poll it cheaply.
// Setters do not range-check: the pages and remote handlers clamp.

// The longest measurement delay (s) the Sweep Setup page sets, the remote
// command less: a longer one read from a file would hold every sweep for it.
inline constexpr double kMaxMeasDelay = 1.0;

class CChannelSweepParameter
{
  public:
    CChannelSweepParameter();
    virtual ~CChannelSweepParameter();
    CChannelSweepParameter(const CChannelSweepParameter&) = delete;
    CChannelSweepParameter& operator=(const CChannelSweepParameter&) = delete;

    void ResetDefaults();
    void Save(CCrcFile& file) const;
    void Load(CCrcFile& file);
    // Takes the fields of the saved record from another object (a record
    // read into a scratch object first); the changed flag stays as it is.
    void AssignRecord(const CChannelSweepParameter& other);

    int GetChannelNumber() const;
    void SetChannelNumber(int n);
    int GetPoints() const;
    void SetPoints(int n);
    int GetAveragingFactor() const;
    void SetAveragingFactor(int n);
    double GetStart() const;
    void SetStart(double hz);
    double GetStop() const;
    void SetStop(double hz);
    double GetCenter() const;
    void SetCenter(double hz);
    double GetSpan() const;
    void SetSpan(double hz);
    double GetIfBandwidth() const;
    void SetIfBandwidth(double hz);
    int GetIfBandwidthIndex() const;
    double GetPower() const;
    void SetPower(double dbm);
    double GetMeasDelay() const;
    void SetMeasDelay(double s);
    SweepType SweepTypeSetting() const;
    void SetSweepType(SweepType type);
    RunMode RunModeSetting() const;
    void SetRunMode(RunMode mode);
    // The same as the codes the files and the remote commands carry.
    int GetSweepType() const;
    void SetSweepType(int type);
    int GetRunMode() const;
    void SetRunMode(int mode);
    void SetRunModeChanged(int changed);
    int GetRunModeChanged() const;
    int GetPowerSweepPoints() const;
    void SetPowerSweepPoints(int n);
    double GetPowerSweepStart() const;
    void SetPowerSweepStart(double dbm);
    double GetPowerSweepStop() const;
    void SetPowerSweepStop(double dbm);
    double GetCWFrequency() const;
    void SetCWFrequency(double hz);
    int GetBlockPoints() const;

    int IsChanged() const { return m_bChanged; }
    void SetChanged(int changed) { m_bChanged = changed; }

    static int IfBandwidthToIndex(double hz);
    // The IF bandwidth (Hz) of an index 0..47; nearer end outside.
    static double IndexToIfBandwidth(int index);
    // Uses the application's link mode (USB or LAN).
    static int ComputeBlockPoints(double delay, double ifBandwidth, int points);
    static int ComputeBlockPoints(double delay, double ifBandwidth, int points, bool lanLink);

  private:
    int m_nChannel = 1;
    int m_nPoints = 201;
    int m_nAveragingFactor = 16;
    double m_dStart = 0;
    double m_dStop = 0;
    double m_dCenter = 0;
    double m_dSpan = 0;
    double m_dIfBandwidth = 70000;
    double m_dPower = 0;
    double m_dMeasDelay = 0;
    int m_nPowerSweepPoints = 21;
    int m_bRunModeChanged = 0;
    int m_bSpare1 = 0;
    int m_bSpare2 = 0;
    int m_bSpare3 = 1;
    mutable std::mutex m_mutex;
    RunMode m_runMode = RunMode::Continuous;
    SweepType m_sweepType = SweepType::LinearFrequency;
    double m_dPowerSweepStart = 0;
    double m_dPowerSweepStop = 0;
    double m_dCwFrequency = 0;
    // Polled by the measurement thread without the mutex.
    std::atomic<int> m_bChanged{1};
};
