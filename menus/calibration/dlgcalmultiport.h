#pragma once

#include <array>
#include <string>
#include <vector>

#include "menus/calibration/calwizardpage.h"

// The full three- and four-port calibrations: a main page (Select Port on
// the three-port one, the thru type, Done, OverWrite, Cancel) and three
// standard pages below it (the reflections of every port, the thru and the
// isolation of every pair). The active channel's three-port set chooses
// the triple; the four-port wizard always takes all four ports.

class CDlgCalibration_Calibrate_FullMorePortCal_ThruTime;

class CMultiPortCalPage : public CCalWizardPage
{
    Q_OBJECT

  public:
    int FinishCal(int channel) override;
    bool FourPort() const { return m_fourPort; }
    // The ports calibrated (ascending) and their pairs' selections.
    std::vector<int> Ports() const;
    std::vector<int> PairSelections() const;
    // The unknown-thru switch: Done then estimates each pair's thru delay.
    // Recorded as "ThruType" in "SysConfig.dat".
    static void SetUnknownThru(bool on);
    static bool UnknownThru();
    // The adapter delay dialog over the page (modal, not waited for), its
    // rows the wizard's pairs; null while a standard is being measured.
    CDlgCalibration_Calibrate_FullMorePortCal_ThruTime* OpenAdapterDelay();
    void OnAdapterDelay();
    // "None", or the wizard's pairs given an adapter delay ("1-2,2-3").
    std::string AdapterDelayText() const;

  protected:
    CMultiPortCalPage(QWidget* parent, bool fourPort);
    void ClearMeasuredFlags(CChannel& channel) override;
    bool CalPortsPresent() const override;

  private:
    std::array<bool, 6> AdapterDelayRows() const;
    bool m_fourPort;
};

class CDlgCalibration_Calibrate_Full3PortCal : public CMultiPortCalPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_Full3PortCal(QWidget* parent = nullptr);
    void OnPortChosen(int entry) override;
};

class CDlgCalibration_Calibrate_Full4PortCal : public CMultiPortCalPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_Full4PortCal(QWidget* parent = nullptr);
};

// One standard page of a multi-port wizard; its Done is the wizard's.
class CMultiPortStandardPage : public CCalWizardPage
{
    Q_OBJECT

  public:
    enum class Group
    {
        Reflection,
        Thru,
        Isolation,
    };
    int FinishCal(int channel) override;
    void RefreshKeys() override;

  protected:
    CMultiPortStandardPage(QWidget* parent, bool fourPort, Group group);
    void ClearMeasuredFlags(CChannel& channel) override;
    bool KnownThruOnly() const override { return true; }
    bool OpensSelection(int kind) const override;

  private:
    // The wizard's main page.
    CMultiPortCalPage* Wizard() const;
    std::vector<int> Ports() const;
    // Port k (0-based) of the calibrated ports, pair k of their pairs.
    int Port(size_t k) const;
    std::pair<int, int> Pair(size_t k) const;

    bool m_fourPort;
    Group m_group;
};


class CDlgCalibration_Calibrate_Full3_Reflection : public CMultiPortStandardPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_Full3_Reflection(QWidget* parent = nullptr)
        : CMultiPortStandardPage(parent, false, Group::Reflection)
    {
    }
};

class CDlgCalibration_Calibrate_Full3_Thru : public CMultiPortStandardPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_Full3_Thru(QWidget* parent = nullptr)
        : CMultiPortStandardPage(parent, false, Group::Thru)
    {
    }
};

class CDlgCalibration_Calibrate_Full3_Isolation : public CMultiPortStandardPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_Full3_Isolation(QWidget* parent = nullptr)
        : CMultiPortStandardPage(parent, false, Group::Isolation)
    {
    }
};

class CDlgCalibration_Calibrate_Full4_Reflection : public CMultiPortStandardPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_Full4_Reflection(QWidget* parent = nullptr)
        : CMultiPortStandardPage(parent, true, Group::Reflection)
    {
    }
};

class CDlgCalibration_Calibrate_Full4_Thru : public CMultiPortStandardPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_Full4_Thru(QWidget* parent = nullptr)
        : CMultiPortStandardPage(parent, true, Group::Thru)
    {
    }
};

class CDlgCalibration_Calibrate_Full4_Isolation : public CMultiPortStandardPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_Full4_Isolation(QWidget* parent = nullptr)
        : CMultiPortStandardPage(parent, true, Group::Isolation)
    {
    }
};
