#pragma once

#include <string>

#include "ui/keytablepage.h"

class CGraphDlgContainer;

// The Scale page: the grid of the active trace's current format, electrical
// delay, phase offset and auto scale. Its setters are what the entry bar and
// remote commands call; channel and trace -1 mean the active ones.
class CDlgScale : public CKeyTablePage
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 10;

    explicit CDlgScale(QWidget* parent = nullptr);

    static void SetScalePerDivision(double value, int channel, int trace);
    // Odd counts drop by one, then 4 .. 30; on the channel's active trace.
    static void SetDivisions(int n, int channel);
    static void SetRefPosition(int position, int channel, int trace);
    static void SetRefValue(double value, int channel, int trace);
    static void SetElectricalDelay(double seconds);
    static void SetPhaseOffset(double degrees);
    static int GetDivisions(int channel);
    static void AutoScale(int channel, int trace, int unused = 1);
    // After a format change: the keys show the new format's grid and the
    // channel's graphs repaint.
    static void OnFormatChanged(int channel);

    // Per-division values rounded up to 1, 2 or 5 times a power of ten.
    static double NiceScaleStep(double x);
    // The reference value: mid cut toward zero to a whole number of steps.
    static double AlignRefValue(double step, double mid);
    static double GetPolarFullScale(int channel, int trace);
    // Largest and smallest formatted value of a trace over the sweep (its
    // memory in display mode 1); false without points.
    static bool GetTraceMinMax(CGraphDlgContainer& channel, int trace, double& max, double& min);

    // The value lines only.
    void UpdateKeys();
    void RefreshKeys() override;
    void OnAutoScaleAll();

  private:
    void OpenEntry(int k);
};
