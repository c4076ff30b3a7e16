#pragma once

#include "ui/keytablepage.h"

// The Power Test page: the menu of the amplifier compression test. It leads
// to the test frequency (Stimulus page), the points and the power range,
// lets the waiting test step go on and leaves the test mode.
class CDlgSweepSetup_PowerTest : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSweepSetup_PowerTest(QWidget* parent = nullptr);

    // Switches the test mode on, asks the measurement engine for the test
    // and shows the page (the Sweep Setup page's Power Test key).
    static void EnterMode();
    // The waiting test step goes on.
    static void SignalStartPowerSensorTest();
    // Asks whether to leave; on Yes the test ends and Sweep Setup comes back.
    void OnExitMode();

  private:
    void OnFreqPoint();
};
