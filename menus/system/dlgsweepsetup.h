#pragma once

#include "ui/keytablepage.h"

// The Sweep Setup page: points and measurement delay of the active channel,
// and the way to the power, sweep type, segment table, trigger and power
// test pages.
class CDlgSweepSetup : public CKeyTablePage
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 8;

    explicit CDlgSweepSetup(QWidget* parent = nullptr);

    // Points capped at the channel capacity's maximum; 0 when nothing
    // changed. Channel -1: the active channel.
    static int SetPoints(int points, int channel);
    static void SetMeasDelay(double seconds);

  private:
    void OnPoints();
    void OnMeasDelay();
    void OnSegmentTable();
};
