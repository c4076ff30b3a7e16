#pragma once

#include <string>

#include "model/sweepmodes.h"
#include "ui/keytablepage.h"

// "Lin Freq", "Log Freq", "Segment", "Power Sweep"; "" for a code outside the table.
const std::string& SweepTypeName(SweepType type);

// The Sweep Type page: linear, logarithmic, segment or power sweep of the
// active channel.
class CDlgSweepSetup_SweepType : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSweepSetup_SweepType(QWidget* parent = nullptr);

    // A segment sweep without a row switched on, or a code outside the
    // table, changes nothing. 1 when the type was applied.
    static int SetSweepType(int channel, SweepType type);
    static int SetSweepType(int channel, int type); // the type's code
    // The traces, limit and ripple tests and search ranges follow the new
    // x axis of the active channel.
    static void AfterSweepTypeChange(SweepType type);
    // Pages that show the settings SetSweepType changes.
    static void SetLimitTestPage(CBaseDlg* page) { s_limitPage = page; }
    static void SetRipplePage(CBaseDlg* page) { s_ripplePage = page; }

    void OnTypeKey(SweepType type);

  private:
    static inline CBaseDlg* s_limitPage = nullptr;
    static inline CBaseDlg* s_ripplePage = nullptr;
};
