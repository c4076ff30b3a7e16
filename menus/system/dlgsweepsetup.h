#pragma once

#include "ui/keytablepage.h"

// The Sweep Setup page: points and measurement delay of the active channel,
// and the way to the power, sweep type, segment table and trigger pages.
class CDlgSweepSetup : public CKeyTablePage
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 7;

    explicit CDlgSweepSetup(QWidget* parent = nullptr);
    ~CDlgSweepSetup() override;
    static CDlgSweepSetup* Instance();

    // Points capped at the channel capacity's maximum; 0 when nothing
    // changed. Channel -1: the active channel.
    static int SetPoints(int points, int channel);
    static void SetMeasDelay(double seconds);
    // The segment table page, when it exists (its key stays disabled without).
    void SetSegmentTablePage(CBaseDlg* page) { m_segmentPage = page; }

    void OnTitleKey();

  private:
    void OnPoints();
    void OnMeasDelay();
    void OnSegmentTable();

    CBaseDlg* m_segmentPage = nullptr;
};
