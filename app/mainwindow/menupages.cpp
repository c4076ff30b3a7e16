/*
 * Builds the tree of softkey menu pages that hangs below the main menu. One local helper takes
 * each new page through the same steps: hide it, set its parent panel, register it with the host
 * and append it to the result. The widget parent is the same for all pages, while the parent panel
 * differs and gives the tree its shape. A page with pages below it is kept in a local variable, so
 * it has to be created before them.
 */
#include "app/mainwindow/menupages.h"

#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlgaverage.h"
#include "menus/analysis/dlgconversion.h"
#include "menus/analysis/dlgeditlimitline.h"
#include "menus/analysis/dlgfixture.h"
#include "menus/analysis/dlgfixturematch.h"
#include "menus/analysis/dlgfixturesnp.h"
#include "menus/analysis/dlgfixturetopology.h"
#include "menus/analysis/dlggating.h"
#include "menus/analysis/dlglimittest.h"
#include "menus/analysis/dlgripplelimit.h"
#include "menus/analysis/dlgstable.h"
#include "menus/analysis/dlgtimedomain.h"
#include "menus/response/dlgannotation.h"
#include "menus/response/dlgbandwidthsearch.h"
#include "menus/response/dlgdisplay.h"
#include "menus/response/dlgdisplay_pages.h"
#include "menus/response/dlgformat.h"
#include "menus/response/dlgmarkerfunctions.h"
#include "menus/response/dlgmarkers.h"
#include "menus/response/dlgmarkersearch.h"
#include "menus/response/dlgmarkerstatistics.h"
#include "menus/response/dlgmeasurement.h"
#include "menus/response/dlgmeasurementbal.h"
#include "menus/response/dlgscale.h"
#include "menus/response/dlgsearchrange.h"
#include "menus/system/dlgbeeper.h"
#include "menus/system/dlgchanneltracesetup.h"
#include "menus/system/dlgcolorsetup.h"
#include "menus/system/dlgfreqoffset.h"
#include "menus/system/dlgmacrosetup.h"
#include "menus/system/dlgpower.h"
#include "menus/system/dlgpowertest.h"
#include "menus/system/dlgprint.h"
#include "menus/system/dlgsegtable.h"
#include "menus/system/dlgstimulus.h"
#include "menus/system/dlgsweepsetup.h"
#include "menus/system/dlgsweeptype.h"
#include "menus/system/dlgsystem.h"
#include "menus/system/dlgtrigger.h"
#include "ui/softkeyhost.h"

// The main menu must exist already; it serves as the top of the tree and is not in the returned
// list. Each call creates a complete new set of pages.
std::vector<CBaseDlg*> CreateMenuPages(CSoftKeyHost& host, QWidget* parent, CBaseDlg* mainMenu)
{
    // Holds bare pointers in creation order, so a page comes after its parent panel if that is in
    // the list too. Dropping the list destroys no page.
    std::vector<CBaseDlg*> pages;
    auto add = [&](CBaseDlg* page, PanelId id, CBaseDlg* back)
    {
        // In Qt a child widget that was hidden explicitly stays hidden when its parent is shown,
        // so the pages do not all appear with the window.
        page->hide();
        page->SetParentPanel(back);
        // PanelId::None is given to many pages and cannot tell them apart. Each of the other ids
        // is used once in this function; using one again for a new page would break that.
        host.AddPanel(page, id);
        pages.push_back(page);
        // Returning the page lets the caller pass it as the parent panel of the pages below it.
        return page;
    };
    CBaseDlg* measurement = add(new CDlgMeasurement(parent), PanelId::Measurement, mainMenu);
    add(new CDlgMeasurement_Absolute(parent), PanelId::None, measurement);
    // This page and the three after it have the main menu as parent panel, not the measurement
    // page, although they too deal with measurements.
    add(new CDlgMeasurementBal(parent), PanelId::MeasurementBal, mainMenu);
    add(new CDlgMeasurementSeBal(parent), PanelId::MeasurementSeBal, mainMenu);
    add(new CDlgMeasurementBalBal(parent), PanelId::MeasurementBalBal, mainMenu);
    add(new CDlgMeasurementSeSeBal(parent), PanelId::MeasurementSeSeBal, mainMenu);
    CBaseDlg* format = add(new CDlgFormat(parent), PanelId::Format, mainMenu);
    add(new CDlgFormat_Smith(parent), PanelId::None, format);
    add(new CDlgFormat_Polar(parent), PanelId::None, format);
    add(new CDlgScale(parent), PanelId::Scale, mainMenu);
    CBaseDlg* display = add(new CDlgDisplay(parent), PanelId::Display, mainMenu);
    add(new CDlgDisplay_Display(parent), PanelId::None, display);
    add(new CDlgDisplay_DataMath(parent), PanelId::None, display);
    add(new CDlgDisplay_NumOfTraces(parent), PanelId::None, display);
    add(new CDlgDisplay_AllocTraces(parent), PanelId::None, display);
    add(new CDlgDisplay_ActiveTraceChannel(parent), PanelId::None, display);
    add(new CDlgDisplay_AllocChannels(parent), PanelId::None, display);
    add(new CDlgStimulus(parent), PanelId::Stimulus, mainMenu);
    CBaseDlg* sweep = add(new CDlgSweepSetup(parent), PanelId::SweepSetup, mainMenu);
    add(new CDlgSweepSetup_SweepType(parent), PanelId::None, sweep);
    // An id of its own does not depend on the level: this page has one although it lies below the
    // sweep page.
    add(new CDlgSweepSetup_SegTable(parent), PanelId::SegmentTable, sweep);
    add(new CDlgSweepSetup_PowerTest(parent), PanelId::None, sweep);
    add(new CDlgSweepSetup_FreqOffSet(parent), PanelId::FreqOffset, sweep);
    // Kept in a variable for the range page, whose way up is power, sweep, main menu.
    CBaseDlg* power = add(new CDlgSweepSetup_Power(parent), PanelId::SweepSetupPower, sweep);
    add(new CDlgSweepSetup_Power_Range(parent), PanelId::None, power);
    // Trigger lies below the sweep page, so its source page is three levels below the main menu.
    CBaseDlg* trigger = add(new CDlgTrigger(parent), PanelId::Trigger, sweep);
    add(new CDlgTrigger_Source(parent), PanelId::None, trigger);
    CBaseDlg* system = add(new CDlgSystem(parent), PanelId::System, mainMenu);
    // Kept because four pages below take it as parent panel, after the network and print pages,
    // which belong to the system page.
    CBaseDlg* misc = add(new CDlgSystem_Misc(parent), PanelId::None, system);
    add(new CDlgSystem_Network(parent), PanelId::None, system);
    add(new CDlgSystem_Print(parent), PanelId::None, system);
    add(new CDlgSystem_Misc_Beeper(parent), PanelId::None, misc);
    add(new CDlgSystem_Misc_Keylock(parent), PanelId::None, misc);
    CBaseDlg* colors = add(new CDlgSystem_Misc_Colorsetup(parent), PanelId::None, misc);
    // The chain goes on one level at a time here: the page created next is five levels below the
    // main menu, through rgb, colors, misc and system.
    CBaseDlg* rgb = add(new CDlgSystem_Misc_Colorsetup_RGB(parent), PanelId::None, colors);
    add(new CDlgSystem_Misc_Colorsetup_RGB_Setup(parent), PanelId::None, rgb);
    // Back up to the misc page: this one is a neighbour of the colour page, not part of its chain.
    add(new CDlgSystem_Misc_ChannelTrace_Setup(parent), PanelId::None, misc);
    CBaseDlg* macros = add(new CDlgSystem_MacroSetup(parent), PanelId::None, system);
    add(new CDlgSystem_MacroSetup_MacroExe(parent), PanelId::None, macros);
    // The one page directly below the main menu that is registered without an id of its own.
    add(new CDlgRemoteControl(parent), PanelId::None, mainMenu);
    CBaseDlg* markers = add(new CDlgMarkers(parent), PanelId::Markers, mainMenu);
    add(new CDlgMarkers_Select(parent), PanelId::None, markers);
    // The search page hangs below the markers page, yet has its own id like the pages of the first
    // level.
    CBaseDlg* search = add(new CDlgMarkerSearch(parent), PanelId::MarkerSearch, markers);
    CBaseDlg* peak = add(new CDlgMarkerSearch_Peak(parent), PanelId::None, search);
    add(new CDlgMarkerSearch_Peak_Polarity(parent), PanelId::None, peak);
    CBaseDlg* target = add(new CDlgMarkerSearch_Target(parent), PanelId::None, search);
    add(new CDlgMarkerSearch_Target_Polarity(parent), PanelId::None, target);
    // The third argument decides the place in the tree, not the class name: this page lies below
    // search, while the statistics page with a similar name lies below functions.
    add(new CDlgMarkers_Math_BandwidthSearch(parent), PanelId::None, search);
    CBaseDlg* range = add(new CDlgMarkerSearch_Range(parent), PanelId::None, search);
    // Needs its own variable because the target page after it goes below this page and not below
    // range.
    CBaseDlg* multiple = add(new CDlgMarkerSearch_Range_Mult(parent), PanelId::None, range);
    add(new CDlgMarkerSearch_Range_Mult_Target(parent), PanelId::None, multiple);
    CBaseDlg* functions = add(new CDlgMarkerFunctions(parent), PanelId::None, markers);
    CBaseDlg* statistics = add(new CDlgMarkers_Math_Statistics(parent), PanelId::None, functions);
    add(new CDlgMarkers_Math_Statistics_Start(parent), PanelId::None, statistics);
    add(new CDlgMarkers_Math_Statistics_Stop(parent), PanelId::None, statistics);
    CBaseDlg* annotation = add(new CDlgMarkerFunctions_Annotation(parent), PanelId::None, functions);
    add(new CDlgMarkerFunctions_Annotation_Align(parent), PanelId::None, annotation);
    add(new CDlgAverage(parent), PanelId::Average, mainMenu);
    CBaseDlg* analysis = add(new CDlgAnalysis(parent), PanelId::Analysis, mainMenu);
    CBaseDlg* limitTest = add(new CDlgAnalysis_LimitTest(parent), PanelId::None, analysis);
    // Of the two pages below the limit test, only this one has its own id; the ripple branch does
    // the same with its edit page.
    add(new CDlgAnalysis_LimitTest_EditLimitLine(parent), PanelId::LimitEdit, limitTest);
    add(new CDlgAnalysis_LimitTest_LimitLineOffset(parent), PanelId::None, limitTest);
    CBaseDlg* ripple = add(new CDlgAnalysis_RippleLimit(parent), PanelId::None, analysis);
    add(new CDlgAnalysis_RippleLimit_RippleValue(parent), PanelId::None, ripple);
    add(new CDlgAnalysis_RippleLimit_EditRippleLimit(parent), PanelId::RippleEdit, ripple);
    add(new CDlgAnalysis_Stable(parent), PanelId::None, analysis);
    CBaseDlg* timeDomain = add(new CDlgAnalysis_TimeDomain(parent), PanelId::None, analysis);
    add(new CDlgAnalysis_TimeDomain_Type(parent), PanelId::None, timeDomain);
    add(new CDlgAnalysis_TimeDomain_Window(parent), PanelId::None, timeDomain);
    CBaseDlg* gating = add(new CDlgAnalysis_Gating(parent), PanelId::None, analysis);
    add(new CDlgAnalysis_Gating_Shape(parent), PanelId::None, gating);
    CBaseDlg* fixture = add(new CDlgAnalysis_Fixture(parent), PanelId::None, analysis);
    // The port and type selections that follow belong to this page, so they take deembed and not
    // fixture as parent panel.
    CBaseDlg* deembed = add(new CDlgAnalysis_Fixture_DeEmbed(parent), PanelId::None, fixture);
    add(new CDlgAnalysis_Fixture_SelectPort(parent), PanelId::None, deembed);
    add(new CDlgAnalysis_Fixture_DeEmbed_SelectType(parent), PanelId::None, deembed);
    add(new CDlgAnalysis_Fixture_PortZconversion(parent), PanelId::None, fixture);
    CBaseDlg* topology = add(new CDlgAnalysis_Fixture_Topology(parent), PanelId::None, fixture);
    add(new CDlgAnalysis_Fixture_Topology_Device(parent), PanelId::None, topology);
    add(new CDlgAnalysis_Fixture_Topology_Port(parent), PanelId::None, topology);
    CBaseDlg* portMatch = add(new CDlgAnalysis_Fixture_PortMatch(parent), PanelId::None, fixture);
    add(new CDlgAnalysis_Fixture_PortMatch_SelectCircuit(parent), PanelId::None, portMatch);
    CBaseDlg* diffMatch = add(new CDlgAnalysis_Fixture_DiffMatch(parent), PanelId::None, fixture);
    add(new CDlgAnalysis_Fixture_DiffMatch_SelectCircuit(parent), PanelId::None, diffMatch);
    add(new CDlgAnalysis_Fixture_DiffZconversion(parent), PanelId::None, fixture);
    add(new CDlgAnalysis_Fixture_CmnZconversion(parent), PanelId::None, fixture);
    // A branch of its own below fixture, beside the de-embedding page above. Its four selection
    // pages hang one level further down, below snpTopology.
    CBaseDlg* snp = add(new CDlgAnalysis_Fixture_DeEmbedSnp(parent), PanelId::None, fixture);
    CBaseDlg* snpTopology = add(new CDlgAnalysis_Fixture_DeEmbedSnp_Topology(parent), PanelId::None, snp);
    add(new CDlgAnalysis_Fixture_DeEmbedSnp_Topology_Select(parent), PanelId::None, snpTopology);
    add(new CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk(parent), PanelId::None, snpTopology);
    add(new CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc(parent), PanelId::None, snpTopology);
    add(new CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA(parent), PanelId::None, snpTopology);
    // Returns to the analysis level after the long fixture branch; the impedance conversion pages
    // above belong to fixture, this one does not.
    CBaseDlg* conversion = add(new CDlgAnalysis_Conversion(parent), PanelId::None, analysis);
    add(new CDlgAnalysis_Conversion_Function(parent), PanelId::None, conversion);
    return pages;
}
