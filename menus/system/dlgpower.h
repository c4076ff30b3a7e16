#pragma once

#include "ui/keytablepage.h"

// The Power page: source power, power slope, CW frequency and RF output.
class CDlgSweepSetup_Power : public CKeyTablePage
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 10;

    explicit CDlgSweepSetup_Power(QWidget* parent = nullptr);

    // On the active channel.
    static void SetPowerLevel(double dbm);
    static void SetPowerSlope(double dbPerGhz);
    static void SetCWFrequency(double hz);
    void OnRfOut();
    void OnSlopeState();

  private:
    void OpenEntry(int k);
};

// The Power Range page: start, stop, center and span of the power sweep and
// its number of points.
class CDlgSweepSetup_Power_Range : public CKeyTablePage
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 5;

    explicit CDlgSweepSetup_Power_Range(QWidget* parent = nullptr);

    static void SetActivePowerStart(double dbm);
    static void SetActivePowerStop(double dbm);
    static void SetActivePowerCenter(double dbm);
    static void SetActivePowerSpan(double db);
    // Channel: a 0-based index.
    static void SetPowerStart(int channel, double dbm);
    static void SetPowerStop(int channel, double dbm);
    static void SetPowerCenter(int channel, double dbm);
    static void SetPowerSpan(int channel, double db);
    // 2 .. 51 points, on the active channel.
    static void SetPowerPoints(int n);
    static void RefreshPowerRangeDisplay(int centerSpan);
    void OnTitleKey();

  private:
    // After a change of the range: the search-range pages, the active
    // channel's range display and this page.
    static void ShowRange();
    void OpenEntry(int k);
};
