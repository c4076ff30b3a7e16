/*
 * Creates the softkey menu pages and joins them into a tree in which a page knows the panel it
 * goes back to. Every page goes through one helper that hides it, sets its parent panel, registers
 * it with the host and appends it to the result. A parent has to be created before its children,
 * because they take its pointer.
 */
#include "menus/system/menupages.h"

#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlgaverage.h"
#include "menus/analysis/dlgeditlimitline.h"
#include "menus/analysis/dlggating.h"
#include "menus/analysis/dlglimittest.h"
#include "menus/analysis/dlgtimedomain.h"
#include "menus/response/dlgdisplay.h"
#include "menus/response/dlgformat.h"
#include "menus/response/dlgmeasurement.h"
#include "menus/response/dlgscale.h"
#include "menus/system/dlgpower.h"
#include "menus/system/dlgstimulus.h"
#include "menus/system/dlgsweepsetup.h"
#include "menus/system/dlgsweeptype.h"
#include "menus/system/dlgtrigger.h"
#include "ui/softkeyhost.h"

// The vector holds plain pointers in creation order and deletes nothing itself. mainMenu is only
// used as the way back and is not in the result.
std::vector<CBaseDlg*> CreateMenuPages(CSoftKeyHost& host, QWidget* parent, CBaseDlg* mainMenu)
{
    std::vector<CBaseDlg*> pages;
    auto add = [&](CBaseDlg* page, PanelId id, CBaseDlg* back)
    {
        page->hide();
        page->SetParentPanel(back);
        // Many pages share PanelId::None, so that value cannot tell one page from another; a page
        // that must be found by its id needs one of its own.
        host.AddPanel(page, id);
        pages.push_back(page);
        return page;
    };
    CBaseDlg* measurement = add(new CDlgMeasurement(parent), PanelId::Measurement, mainMenu);
    add(new CDlgMeasurement_Absolute(parent), PanelId::None, measurement);
    CBaseDlg* format = add(new CDlgFormat(parent), PanelId::Format, mainMenu);
    add(new CDlgFormat_Smith(parent), PanelId::None, format);
    add(new CDlgFormat_Polar(parent), PanelId::None, format);
    add(new CDlgScale(parent), PanelId::Scale, mainMenu);
    add(new CDlgDisplay(parent), PanelId::Display, mainMenu);
    add(new CDlgStimulus(parent), PanelId::Stimulus, mainMenu);
    CBaseDlg* sweep = add(new CDlgSweepSetup(parent), PanelId::SweepSetup, mainMenu);
    add(new CDlgSweepSetup_SweepType(parent), PanelId::None, sweep);
    // Power and trigger go back to the sweep setup page, not to the main menu, although both have
    // a panel id of their own.
    CBaseDlg* power = add(new CDlgSweepSetup_Power(parent), PanelId::SweepSetupPower, sweep);
    add(new CDlgSweepSetup_Power_Range(parent), PanelId::None, power);
    CBaseDlg* trigger = add(new CDlgTrigger(parent), PanelId::Trigger, sweep);
    add(new CDlgTrigger_Source(parent), PanelId::None, trigger);
    add(new CDlgAverage(parent), PanelId::Average, mainMenu);
    CBaseDlg* analysis = add(new CDlgAnalysis(parent), PanelId::Analysis, mainMenu);
    CBaseDlg* limitTest = add(new CDlgAnalysis_LimitTest(parent), PanelId::None, analysis);
    add(new CDlgAnalysis_LimitTest_EditLimitLine(parent), PanelId::LimitEdit, limitTest);
    add(new CDlgAnalysis_LimitTest_LimitLineOffset(parent), PanelId::None, limitTest);
    CBaseDlg* timeDomain = add(new CDlgAnalysis_TimeDomain(parent), PanelId::None, analysis);
    add(new CDlgAnalysis_TimeDomain_Type(parent), PanelId::None, timeDomain);
    add(new CDlgAnalysis_TimeDomain_Window(parent), PanelId::None, timeDomain);
    CBaseDlg* gating = add(new CDlgAnalysis_Gating(parent), PanelId::None, analysis);
    add(new CDlgAnalysis_Gating_Shape(parent), PanelId::None, gating);
    return pages;
}
