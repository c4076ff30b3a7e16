#pragma once

#include <string>

#include "ops/scale.h"
#include "ui/keytablepage.h"

// The Scale page: the grid of the active trace's current format, electrical
// delay, phase offset and auto scale. Its setters are what the entry bar
// calls (the operations of ops/scale.h, then the keys); channel and trace -1
// mean the active ones.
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
    // After a format change: the keys show the new format's grid, the grid
    // keys are greyed for a Smith or polar format, and the channel's graphs
    // repaint.
    static void OnFormatChanged(int channel);

    // The Scale key of a setting shows the value of trace (0-based) of
    // channel (0-based) (remote commands, after the setting changed).
    static void ShowValue(ops::ScaleSetting setting, int channel, int trace);
    // The value lines of the page follow the active trace, on the page's thread.
    static void RefreshValueKeys();

    // The value lines only.
    void UpdateKeys();
    void RefreshKeys() override;
    void OnAutoScaleAll();

  private:
    void OpenEntry(int k);
};
