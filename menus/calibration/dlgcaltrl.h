#pragma once

#include "menus/calibration/calwizardpage.h"

// The two-port TRL calibration of the active channel's TRL pair: the thru,
// a reflect on each port and the line (in one step or one direction at a
// time); Done installs the pair's TRL set.
class CDlgCalibration_Calibtate_TRL_2Port : public CCalWizardPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibtate_TRL_2Port(QWidget* parent = nullptr);
    int FinishCal(int channel) override;
    void OnPortChosen(int entry) override;
    void RefreshKeys() override;
    // Starts TRL step `kind` (11 thru, 12 reflect on `port`, 13 line, 14
    // forward line, 15 reverse line) on the active channel's pair.
    bool StartTrlStep(int kind, int port = 0);

  protected:
    void ClearMeasuredFlags(CGraphDlgContainer& channel) override;
    CBaseDlg* ReturnPage() const override;
    std::string TitleText() const override;
};
