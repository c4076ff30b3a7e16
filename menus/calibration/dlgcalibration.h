#pragma once

#include "ui/keytablepage.h"

// The Calibration menu: the active channel's correction switch, the
// Calibrate menu, the kit and port-extension state and the system Z0.
class CDlgCalibration : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration(QWidget* parent = nullptr);

    // Also paints the active channel's correction pane and refreshes the
    // wizard pages, so that their kit names follow the channel.
    void RefreshKeys() override;
    // After a state recall: the calibration tags go, and a channel whose
    // correction is off shows "OFF".
    void ApplySettings() override;
    // Correction on only while the sweep lies inside the calibrated range.
    void OnCorrection();
    void OnSystemZ0();
    // Value kind 26, ohm.
    static void SetSystemZ0(double z0);
    static std::string SystemZ0Text();
};

// The Calibrate menu: the calibration methods the instrument offers.
class CDlgCalibration_Calibrate : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate(QWidget* parent = nullptr);
};
