#pragma once

#include "ui/keytablepage.h"

class CGraphDlgContainer;

// The Time Domain page and its Type and Window pages: the transform of the
// active trace, its time range, unit, type, window and velocity factor.
class CDlgAnalysis_TimeDomain : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_TimeDomain(QWidget* parent = nullptr);

    // The largest time a channel's sweep resolves: (points - 1) / span of
    // the stimulus; 0 when the start is not below the stop.
    static double MaxTime(const CGraphDlgContainer& channel);
    // The range setters of one trace (0-based channel and trace, seconds, or
    // metres in the distance unit), held within the channel's largest time;
    // false without that trace.
    static bool ApplyTimeStart(int channel, int trace, double v);
    static bool ApplyTimeStop(int channel, int trace, double v);
    static bool ApplyTimeCenter(int channel, int trace, double v);
    static bool ApplyTimeSpan(int channel, int trace, double v);
    // The transform of one trace, in a linear sweep only; false otherwise.
    static bool SetTransform(int channel, int trace, bool on);
    // Every trace of the active channel (a sweep that is no longer linear).
    static void SwitchTimeDomain(bool on);
    // The velocity factor of the active trace (kind 16), 0.01 to 1.
    static void SetVelocityFactor(double v);

  private:
    void OnTimeDomain();
    void OnUnit();
    void OpenTimeEntry(int row, ValueKind kind, int caption, double seconds);
};

class CDlgAnalysis_TimeDomain_Type : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_TimeDomain_Type(QWidget* parent = nullptr);

  private:
    void Select(int type);
};

class CDlgAnalysis_TimeDomain_Window : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_TimeDomain_Window(QWidget* parent = nullptr);
    ~CDlgAnalysis_TimeDomain_Window() override;
    // The active trace's window beta (kind 22), then the page's keys.
    static void SetBeta(double beta);

  private:
    void Select(int code, double beta);
    void OnKaiserBeta();
};

// "Bandpass", "Lowpass Step", "Lowpass Impulse"; "" for another code.
std::string TimeDomainTypeName(int type);
// "Maximum" (beta 13), "Normal" (6), "Minimum" (0), else "Kiser Beta".
std::string WindowName(double beta);
// The half span of a range about center that stays within [-limit, limit].
double FitHalfSpan(double center, double half, double limit);
