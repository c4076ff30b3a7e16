#pragma once

#include "ui/keytablepage.h"

// The Analysis page: the way to the fixture simulator, time domain, gating,
// limit test, ripple limit and stable test pages, each key showing whether
// its function is on for the active channel or trace.
class CDlgAnalysis : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis(QWidget* parent = nullptr);

    // The page a key opens (by its control id): the fixture simulator, time
    // domain, gating, limit test, ripple limit and stable test pages.
    CBaseDlg* SubPage(int controlId) const;

  private:
    // The limit and ripple pages do not open while the channel sweeps power.
    void OpenTestPage(int controlId);
};
