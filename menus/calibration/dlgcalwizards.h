#pragma once

#include "menus/calibration/calwizardpage.h"

// The mechanical calibration wizards of one port or one port pair. Each
// page works on the active channel's selection for its method (the
// channel keeps it) and installs its calibration with the calibration's
// own Done (calibration/calfinish.h).

// Full one-port calibration of one port: open, short, load.
class CDlgCalibration_Calibrate_Full1PortCal : public CCalWizardPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_Full1PortCal(QWidget* parent = nullptr);
    int FinishCal(int channel) override;
    void OnPortChosen(int entry) override;

  protected:
    void ClearMeasuredFlags(CChannel& channel) override;
};

// Full two-port (12-term) calibration of one port pair: open, short, load
// on both ports, the thru and the optional isolation.
class CDlgCalibration_Calibrate_Full2PortCal : public CCalWizardPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_Full2PortCal(QWidget* parent = nullptr);
    // In the amplifier gain-compression test mode Done hands the standards
    // of ports 1 and 2 of channel 1 to the test (-1 while a test pass runs)
    // instead of installing a set.
    int FinishCal(int channel) override;
    void OnPortChosen(int entry) override;
    void RefreshKeys() override;
    // Whether the page works for the gain-compression test: while the test
    // mode is on its keys measure ports 1 and 2 of channel 1 at every level
    // of the test.
    static bool IsGainCompressionMode();

  protected:
    void ClearMeasuredFlags(CChannel& channel) override;
    bool KnownThruOnly() const override;
    CBaseDlg* ReturnPage() const override;
    int ReturnKeyId() const override;
    CChannel* WorkChannel() const override;
};

// One-path two-port ("Enhanced Response") calibration of a directed pair:
// open, short, load on the source port, the thru and the optional
// isolation of the path.
class CDlgCalibration_Calibrate_OnePath2Port : public CCalWizardPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_OnePath2Port(QWidget* parent = nullptr);
    int FinishCal(int channel) override;
    void OnPortChosen(int entry) override;

  protected:
    void ClearMeasuredFlags(CChannel& channel) override;
    bool OneDirection(int kind) const override;
    bool KnownThruOnly() const override { return true; }
};

// Response (Open) and Response (Short) of one port, with the optional load
// (measured and marked; the one-term set is built from the open or short
// alone).
class CDlgCalibration_Calibrate_ResponseReflect : public CCalWizardPage
{
    Q_OBJECT

  public:
    int FinishCal(int channel) override;
    void OnPortChosen(int entry) override;

  protected:
    // kind 1 the open page, 2 the short page.
    CDlgCalibration_Calibrate_ResponseReflect(QWidget* parent, int kind);
    void ClearMeasuredFlags(CChannel& channel) override;
    int Port() const;

  private:
    int m_kind;
};

class CDlgCalibration_Calibrate_ResponseOpen : public CDlgCalibration_Calibrate_ResponseReflect
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_ResponseOpen(QWidget* parent = nullptr)
        : CDlgCalibration_Calibrate_ResponseReflect(parent, 1)
    {
    }
};

class CDlgCalibration_Calibrate_ResponseShort : public CDlgCalibration_Calibrate_ResponseReflect
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_ResponseShort(QWidget* parent = nullptr)
        : CDlgCalibration_Calibrate_ResponseReflect(parent, 2)
    {
    }
};

// Response (Thru) of one directed path, with the optional isolation.
class CDlgCalibration_Calibrate_ResponseThru : public CCalWizardPage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_Calibrate_ResponseThru(QWidget* parent = nullptr);
    int FinishCal(int channel) override;
    void OnPortChosen(int entry) override;

  protected:
    void ClearMeasuredFlags(CChannel& channel) override;
    bool OneDirection(int kind) const override;
    bool KnownThruOnly() const override { return true; }
};

// The text of a directed path on the thru and one-path pages:
// "1->2(S21)" / "1<-2(S12)", with the source port's reflection appended
// for the one-path page ("1->2(S21, S11)").
std::string CalPathText(int path, bool withReflection);
