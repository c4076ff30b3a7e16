#pragma once

#include "ui/keytablepage.h"

// The Analysis page: the way to the fixture simulator, time domain, gating,
// limit test and ripple limit pages, each key showing whether its function
// is on for the active channel or trace.
class CDlgAnalysis : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis(QWidget* parent = nullptr);
    ~CDlgAnalysis() override;
    static CDlgAnalysis* Instance();

    // The page a key opens (by its control id): the time domain, gating and
    // limit test pages; null for the fixture simulator and ripple keys, whose
    // pages are not built, so those keys stay disabled.
    CBaseDlg* SubPage(int controlId) const;

    void OnTitleKey();

  private:
    // The limit and ripple pages do not open while the channel sweeps power.
    void OpenTestPage(int controlId);
};
