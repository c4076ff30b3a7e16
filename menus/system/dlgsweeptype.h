#pragma once

#include <string>

#include "ui/keytablepage.h"

// "Lin Freq", "Log Freq", "Segment", "Power Sweep" for types 1 to 4; "" otherwise.
const std::string& SweepTypeName(int type);

// The Sweep Type page: linear, logarithmic, segment or power sweep of the
// active channel.
class CDlgSweepSetup_SweepType : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSweepSetup_SweepType(QWidget* parent = nullptr);

    // Types 1 to 4; a segment sweep without a row switched on, or another
    // value, changes nothing. 1 when the type was applied.
    static int SetSweepType(int channel, int type);
    // The traces, limit and ripple tests and search ranges follow the new
    // x axis of the active channel.
    static void AfterSweepTypeChange(int type);
    // Pages that show the settings SetSweepType changes.
    static void SetLimitTestPage(CBaseDlg* page) { s_limitPage = page; }
    static void SetRipplePage(CBaseDlg* page) { s_ripplePage = page; }

    void OnTypeKey(int type);

  private:
    static inline CBaseDlg* s_limitPage = nullptr;
    static inline CBaseDlg* s_ripplePage = nullptr;
};
