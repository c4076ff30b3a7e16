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
    // forward line, 15 reverse line) on the active channel's pair; false
    // when refused, also when the pair has a port the attached instrument
    // lacks.
    bool StartTrlStep(int kind, int port = 0);

  protected:
    void ClearMeasuredFlags(CChannel& channel) override;
    bool CalPortsPresent() const override;
    CBaseDlg* ReturnPage() const override;
    std::string TitleText() const override;
};

// The multi-port TRL menu and its thru/line, reflect and line/match pages
// for three ports (the channel's TRL three-port set) or four. They list the
// standards of such a calibration and lead from one to another; the
// multi-port TRL calibration itself is not carried out, so their standard
// keys, Done and Cancel stay greyed.
class CDlgCalibration_Calibrate_TRLCal : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_TRLCal(QWidget* parent = nullptr);
    // 0 three ports, 1 four.
    void SetFourPortMode(int mode) { m_mode = mode ? 1 : 0; }
    void RefreshKeys() override;

  private:
    void OpenGroup(int group);
    int m_mode = 0;
};

class CTrlStandardListPage : public CKeyTablePage
{
    Q_OBJECT

  public:
    enum class Group
    {
        ThruLine,
        Reflect,
        LineMatch,
    };
    void RefreshKeys() override;

  protected:
    CTrlStandardListPage(QWidget* parent, bool fourPort, Group group);

  private:
    bool m_fourPort;
    Group m_group;
};

class CDlgCalibration_Calibtate_TRL_3PortTL : public CTrlStandardListPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibtate_TRL_3PortTL(QWidget* parent = nullptr)
        : CTrlStandardListPage(parent, false, Group::ThruLine)
    {
    }
};

class CDlgCalibration_Calibtate_TRL_3PortRF : public CTrlStandardListPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibtate_TRL_3PortRF(QWidget* parent = nullptr)
        : CTrlStandardListPage(parent, false, Group::Reflect)
    {
    }
};

class CDlgCalibration_Calibtate_TRL_3PortLM : public CTrlStandardListPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibtate_TRL_3PortLM(QWidget* parent = nullptr)
        : CTrlStandardListPage(parent, false, Group::LineMatch)
    {
    }
};

class CDlgCalibration_Calibtate_TRL_4PortTL : public CTrlStandardListPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibtate_TRL_4PortTL(QWidget* parent = nullptr)
        : CTrlStandardListPage(parent, true, Group::ThruLine)
    {
    }
};

class CDlgCalibration_Calibtate_TRL_4PortRF : public CTrlStandardListPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibtate_TRL_4PortRF(QWidget* parent = nullptr)
        : CTrlStandardListPage(parent, true, Group::Reflect)
    {
    }
};

class CDlgCalibration_Calibtate_TRL_4PortLM : public CTrlStandardListPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibtate_TRL_4PortLM(QWidget* parent = nullptr)
        : CTrlStandardListPage(parent, true, Group::LineMatch)
    {
    }
};
