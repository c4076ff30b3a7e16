/*
 * Holds the constant table of soft-key pages and hands it out by reference. Each row ties a
 * number, a class name, a title path and a folder text to a PanelId, to the class of another page
 * and to the function that builds the page. The link to the other page is a PanelClass value, so a
 * chain is followed by searching the rows: 448 names the class of 447, that one 446, then 192,
 * then 132, whose link is None. Nothing is built while the table is read; a page comes into being
 * when a caller runs its row's factory with a parent widget.
 */
#include "app/mainwindow/paneltable.h"

#include <QWidget>

#include "menus/calibration/dlgcalecal.h"
#include "menus/calibration/dlgcalibration.h"
#include "menus/calibration/dlgcalmultiport.h"
#include "menus/calibration/dlgcalsubcal.h"
#include "menus/calibration/dlgcaltrl.h"
#include "menus/calibration/dlgcalkit.h"
#include "menus/calibration/dlgmoreportsel.h"
#include "menus/calibration/dlgcalwizards.h"
#include "menus/calibration/dlgportextensions.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlgconversion.h"
#include "menus/analysis/dlgaverage.h"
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
#include "menus/response/dlgdisplay.h"
#include "menus/response/dlgdisplay_pages.h"
#include "menus/response/dlgformat.h"
#include "menus/response/dlgannotation.h"
#include "menus/response/dlgbandwidthsearch.h"
#include "menus/response/dlgsearchrange.h"
#include "menus/response/dlgmarkerfunctions.h"
#include "menus/response/dlgmarkers.h"
#include "menus/response/dlgmarkerstatistics.h"
#include "menus/response/dlgmarkersearch.h"
#include "menus/response/dlgmeasurement.h"
#include "menus/response/dlgmeasurementbal.h"
#include "menus/response/dlgscale.h"
#include "menus/system/dlgbeeper.h"
#include "menus/system/dlgchanneltracesetup.h"
#include "menus/system/dlgcolorsetup.h"
#include "menus/system/dlgmacrosetup.h"
#include "menus/system/dlgsave.h"
#include "menus/system/dlgsavesnp.h"
#include "menus/system/dlgsegtable.h"
#include "menus/system/dlgfreqoffset.h"
#include "menus/system/dlgpower.h"
#include "menus/system/dlgpowertest.h"
#include "menus/system/dlgprint.h"
#include "menus/system/dlgstimulus.h"
#include "menus/system/dlgsweepsetup.h"
#include "menus/system/dlgsweeptype.h"
#include "menus/system/dlgsystem.h"
#include "menus/system/dlgtrigger.h"
#include "ui/dlgmainmenu.h"
#include "ui/dlgok.h"
#include "ui/dlgsourceport.h"

namespace
{
// Gives page classes that share no constructor type one common shape, QWidget*(QWidget*), so that
// a plain function pointer in a row can build any of them; a constructor's own address cannot be
// taken. Naming Make<CDlgScale> in a row instantiates it for that class, which needs the complete
// class and not just a forward declaration: this is why the page headers are included above. A new
// page class must derive publicly from QWidget and accept a QWidget* as its single argument, or
// its row does not compile.
template <typename T> QWidget* Make(QWidget* parent)
{
    // Each call builds another page; nothing is cached, so two calls through one row give two
    // separate widgets. The pointer is converted from T* to QWidget* on return, and a caller that
    // needs the page's own type has to cast it back. No pointer is kept here: the caller, or the
    // Qt parent once the page's constructor has passed it on to QWidget, is responsible for the
    // page's lifetime.
    return new T(parent);
}

// One row per page, in creation order, each with the class that makes it
// as its factory (null for a page the program does not have).
const std::array<PanelRow, kPanelClassCount> kPanels{{
    {132, "CDlgMainMenu", "Main Menu", "ui", PanelId::MainMenu, PanelClass::None, Make<CDlgMainMenu>},
    {134, "CDlgMeasurement", "Measurement", "menus/response", PanelId::Measurement, PanelClass::CDlgMainMenu, Make<CDlgMeasurement>},
    {155, "CDlgMeasurement_Absolute", "Measurement > Absolute", "menus/response", PanelId::None, PanelClass::CDlgMeasurement, Make<CDlgMeasurement_Absolute>},
    {769, "CDlgMeasurementBal", "Measurement Bal", "fixture", PanelId::MeasurementBal, PanelClass::CDlgMainMenu, Make<CDlgMeasurementBal>},
    {770, "CDlgMeasurementSeBal", "Measurement Se Bal", "fixture", PanelId::MeasurementSeBal, PanelClass::CDlgMainMenu, Make<CDlgMeasurementSeBal>},
    {771, "CDlgMeasurementBalBal", "Measurement Bal Bal", "fixture", PanelId::MeasurementBalBal, PanelClass::CDlgMainMenu, Make<CDlgMeasurementBalBal>},
    {772, "CDlgMeasurementSeSeBal", "Measurement Se Se Bal", "fixture", PanelId::MeasurementSeSeBal, PanelClass::CDlgMainMenu, Make<CDlgMeasurementSeSeBal>},
    {136, "CDlgScale", "Scale", "menus/response", PanelId::Scale, PanelClass::CDlgMainMenu, Make<CDlgScale>},
    {137, "CDlgAverage", "Average", "fixture", PanelId::Average, PanelClass::CDlgMainMenu, Make<CDlgAverage>},
    {133, "CDlgStimulus", "Stimulus", "menus/system", PanelId::Stimulus, PanelClass::CDlgMainMenu, Make<CDlgStimulus>},
    {138, "CDlgDisplay", "Display", "menus/response", PanelId::Display, PanelClass::CDlgMainMenu, Make<CDlgDisplay>},
    {161, "CDlgDisplay_Display", "Display > Display", "menus/response", PanelId::None, PanelClass::CDlgDisplay, Make<CDlgDisplay_Display>},
    {181, "CDlgDisplay_DataMath", "Display > Data Math", "menus/response", PanelId::None, PanelClass::CDlgDisplay, Make<CDlgDisplay_DataMath>},
    {159, "CDlgDisplay_NumOfTraces", "Display > Num Of Traces", "menus/response", PanelId::None, PanelClass::CDlgDisplay, Make<CDlgDisplay_NumOfTraces>},
    {160, "CDlgDisplay_AllocTraces", "Display > Alloc Traces", "menus/response", PanelId::None, PanelClass::CDlgDisplay, Make<CDlgDisplay_AllocTraces>},
    {170, "CDlgDisplay_ActiveTraceChannel", "Display > Active Trace Channel", "menus/response", PanelId::None, PanelClass::CDlgDisplay, Make<CDlgDisplay_ActiveTraceChannel>},
    {158, "CDlgDisplay_AllocChannels", "Display > Alloc Channels", "menus/response", PanelId::None, PanelClass::CDlgDisplay, Make<CDlgDisplay_AllocChannels>},
    {156, "CDlgFormat_Smith", "Format > Smith", "menus/response", PanelId::None, PanelClass::CDlgFormat, Make<CDlgFormat_Smith>},
    {157, "CDlgFormat_Polar", "Format > Polar", "menus/response", PanelId::None, PanelClass::CDlgFormat, Make<CDlgFormat_Polar>},
    {135, "CDlgFormat", "Format", "menus/response", PanelId::Format, PanelClass::CDlgMainMenu, Make<CDlgFormat>},
    {139, "CDlgCalibration", "Calibration", "calibration", PanelId::Calibration, PanelClass::CDlgMainMenu, Make<CDlgCalibration>},
    {172, "CDlgCalibration_Calibrate", "Calibration > Calibrate", "calibration", PanelId::None, PanelClass::CDlgCalibration, Make<CDlgCalibration_Calibrate>},
    {809, "CDlgCalibration_SubCal", "Calibration > Sub Cal", "calibration", PanelId::None, PanelClass::None, Make<CDlgCalibration_SubCal>},
    {285, "CDlgCalibration_AutoCal", "Calibration > Auto Cal", "calibration", PanelId::None, PanelClass::CDlgCalibration, nullptr},
    {286, "CDlgCalibration_AutoCal_1_Port", "Calibration > Auto Cal > 1 > Port", "calibration", PanelId::None, PanelClass::CDlgCalibration_AutoCal, nullptr},
    {287, "CDlgCalibration_AutoCal_Characterization", "Calibration > Auto Cal > Characterization", "calibration", PanelId::None, PanelClass::CDlgCalibration_AutoCal, nullptr},
    {288, "CDlgCalibration_AutoCal_Orientation", "Calibration > Auto Cal > Orientation", "calibration", PanelId::None, PanelClass::CDlgCalibration_AutoCal, nullptr},
    {182, "CDlgCalibration_Calibrate_ResponseOpen", "Calibration > Calibrate > Response Open", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate, Make<CDlgCalibration_Calibrate_ResponseOpen>},
    {183, "CDlgCalibration_Calibrate_ResponseShort", "Calibration > Calibrate > Response Short", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate, Make<CDlgCalibration_Calibrate_ResponseShort>},
    {184, "CDlgCalibration_Calibrate_ResponseThru", "Calibration > Calibrate > Response Thru", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate, Make<CDlgCalibration_Calibrate_ResponseThru>},
    {186, "CDlgCalibration_Calibrate_OnePath2Port", "Calibration > Calibrate > One Path2 Port", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate, Make<CDlgCalibration_Calibrate_OnePath2Port>},
    {185, "CDlgCalibration_Calibrate_Full1PortCal", "Calibration > Calibrate > Full1 Port Cal", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate, Make<CDlgCalibration_Calibrate_Full1PortCal>},
    {187, "CDlgCalibration_Calibrate_Full2PortCal", "Calibration > Calibrate > Full2 Port Cal", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate, Make<CDlgCalibration_Calibrate_Full2PortCal>},
    {667, "CDlgCalibration_Calibrate_Full3PortCal", "Calibration > Calibrate > Full3 Port Cal", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate, Make<CDlgCalibration_Calibrate_Full3PortCal>},
    {669, "CDlgCalibration_Calibrate_Full3_Reflection", "Calibration > Calibrate > Full3 > Reflection", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate_Full3PortCal, Make<CDlgCalibration_Calibrate_Full3_Reflection>},
    {668, "CDlgCalibration_Calibrate_Full3_Isolation", "Calibration > Calibrate > Full3 > Isolation", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate_Full3PortCal, Make<CDlgCalibration_Calibrate_Full3_Isolation>},
    {670, "CDlgCalibration_Calibrate_Full3_Thru", "Calibration > Calibrate > Full3 > Thru", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate_Full3PortCal, Make<CDlgCalibration_Calibrate_Full3_Thru>},
    {662, "CDlgCalibration_Calibrate_Full4PortCal", "Calibration > Calibrate > Full4 Port Cal", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate, Make<CDlgCalibration_Calibrate_Full4PortCal>},
    {663, "CDlgCalibration_Calibrate_Full4_Reflection", "Calibration > Calibrate > Full4 > Reflection", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate_Full4PortCal, Make<CDlgCalibration_Calibrate_Full4_Reflection>},
    {665, "CDlgCalibration_Calibrate_Full4_Isolation", "Calibration > Calibrate > Full4 > Isolation", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate_Full4PortCal, Make<CDlgCalibration_Calibrate_Full4_Isolation>},
    {664, "CDlgCalibration_Calibrate_Full4_Thru", "Calibration > Calibrate > Full4 > Thru", "calibration", PanelId::None, PanelClass::CDlgCalibration_Calibrate_Full4PortCal, Make<CDlgCalibration_Calibrate_Full4_Thru>},
    {802, "CDlgCalibration_Calibrate_TRLCal", "Calibration > Calibrate > TRLCal", "calibration", PanelId::None, PanelClass::None, Make<CDlgCalibration_Calibrate_TRLCal>},
    {804, "CDlgCalibration_Calibtate_TRL_2Port", "Calibration > Calibtate > TRL > 2 Port", "calibration", PanelId::None, PanelClass::None, Make<CDlgCalibration_Calibtate_TRL_2Port>},
    {806, "CDlgCalibration_Calibtate_TRL_3PortTL", "Calibration > Calibtate > TRL > 3 Port TL", "calibration", PanelId::None, PanelClass::None, Make<CDlgCalibration_Calibtate_TRL_3PortTL>},
    {820, "CDlgCalibration_Calibtate_TRL_3PortRF", "Calibration > Calibtate > TRL > 3 Port RF", "calibration", PanelId::None, PanelClass::None, Make<CDlgCalibration_Calibtate_TRL_3PortRF>},
    {821, "CDlgCalibration_Calibtate_TRL_3PortLM", "Calibration > Calibtate > TRL > 3 Port LM", "calibration", PanelId::None, PanelClass::None, Make<CDlgCalibration_Calibtate_TRL_3PortLM>},
    {822, "CDlgCalibration_Calibtate_TRL_4PortTL", "Calibration > Calibtate > TRL > 4 Port TL", "calibration", PanelId::None, PanelClass::None, Make<CDlgCalibration_Calibtate_TRL_4PortTL>},
    {823, "CDlgCalibration_Calibtate_TRL_4PortRF", "Calibration > Calibtate > TRL > 4 Port RF", "calibration", PanelId::None, PanelClass::None, Make<CDlgCalibration_Calibtate_TRL_4PortRF>},
    {824, "CDlgCalibration_Calibtate_TRL_4PortLM", "Calibration > Calibtate > TRL > 4 Port LM", "calibration", PanelId::None, PanelClass::None, Make<CDlgCalibration_Calibtate_TRL_4PortLM>},
    {781, "CDlgCalibration_ECal", "Calibration > ECal", "calibration", PanelId::None, PanelClass::CDlgCalibration, Make<CDlgCalibration_ECal>},
    {790, "CDlgCalibration_ECal_1Port", "Calibration > ECal > 1 Port", "calibration", PanelId::None, PanelClass::CDlgCalibration_ECal, Make<CDlgCalibration_ECal_1Port>},
    {793, "CDlgCalibration_ECal_2Port", "Calibration > ECal > 2 Port", "calibration", PanelId::None, PanelClass::CDlgCalibration_ECal, Make<CDlgCalibration_ECal_2Port>},
    {792, "CDlgCalibration_ECal_3Port", "Calibration > ECal > 3 Port", "calibration", PanelId::None, PanelClass::CDlgCalibration_ECal, Make<CDlgCalibration_ECal_3Port>},
    {174, "CDlgCalibration_EditCalKit", "Calibration > Edit Cal Kit", "calibration", PanelId::None, PanelClass::CDlgCalibration_CalKit, Make<CDlgCalibration_EditCalKit>},
    {289, "CDlgCalibration_EditCalKit_DefineSTDs", "Calibration > Edit Cal Kit > Define STDs", "calibration", PanelId::None, PanelClass::CDlgCalibration_EditCalKit, Make<CDlgCalibration_EditCalKit_DefineSTDs>},
    {811, "CDlgCalibration_EditCalKit_STDType", "Calibration > Edit Cal Kit > STDType", "calibration", PanelId::None, PanelClass::CDlgCalibration_EditCalKit_DefineSTDs, Make<CDlgCalibration_EditCalKit_STDType>},
    {173, "CDlgCalibration_CalKit", "Calibration > Cal Kit", "calibration", PanelId::CalKit, PanelClass::CDlgCalibration, Make<CDlgCalibration_CalKit>},
    {188, "CDlgCalibration_PowerCalibration", "Calibration > Power Calibration", "calibration", PanelId::None, PanelClass::CDlgCalibration, nullptr},
    {190, "CDlgCalibration_PortExtensions", "Calibration > Port Extensions", "calibration", PanelId::None, PanelClass::CDlgCalibration, Make<CDlgCalibration_PortExtensions>},
    {191, "CDlgCalibration_PortExtensions_Loss", "Calibration > Port Extensions > Loss", "calibration", PanelId::None, PanelClass::CDlgCalibration_PortExtensions, Make<CDlgCalibration_PortExtensions_Loss>},
    {417, "CDlgCalibration_PortExtensions_Auto", "Calibration > Port Extensions > Auto", "calibration", PanelId::None, PanelClass::CDlgCalibration_PortExtensions, Make<CDlgCalibration_PortExtensions_Auto>},
    {140, "CDlgMarkers", "Markers", "menus/response", PanelId::Markers, PanelClass::CDlgMainMenu, Make<CDlgMarkers>},
    {192, "CDlgMarkerSearch", "Marker Search", "menus/response", PanelId::MarkerSearch, PanelClass::CDlgMainMenu, Make<CDlgMarkerSearch>},
    {446, "CDlgMarkerSearch_Range", "Marker Search > Range", "menus/response", PanelId::None, PanelClass::CDlgMarkerSearch, Make<CDlgMarkerSearch_Range>},
    {447, "CDlgMarkerSearch_Range_Mult", "Marker Search > Range > Mult", "menus/response", PanelId::None, PanelClass::CDlgMarkerSearch_Range, Make<CDlgMarkerSearch_Range_Mult>},
    {448, "CDlgMarkerSearch_Range_Mult_Target", "Marker Search > Range > Mult > Target", "menus/response", PanelId::None, PanelClass::CDlgMarkerSearch_Range_Mult, Make<CDlgMarkerSearch_Range_Mult_Target>},
    {210, "CDlgMarkerSearch_Peak", "Marker Search > Peak", "menus/response", PanelId::None, PanelClass::CDlgMarkerSearch, Make<CDlgMarkerSearch_Peak>},
    {212, "CDlgMarkerSearch_Peak_Polarity", "Marker Search > Peak > Polarity", "menus/response", PanelId::None, PanelClass::CDlgMarkerSearch_Peak, Make<CDlgMarkerSearch_Peak_Polarity>},
    {211, "CDlgMarkerSearch_Target", "Marker Search > Target", "menus/response", PanelId::None, PanelClass::CDlgMarkerSearch, Make<CDlgMarkerSearch_Target>},
    {213, "CDlgMarkerSearch_Target_Polarity", "Marker Search > Target > Polarity", "menus/response", PanelId::None, PanelClass::CDlgMarkerSearch_Target, Make<CDlgMarkerSearch_Target_Polarity>},
    {193, "CDlgMarkerFunctions", "Marker Functions", "menus/response", PanelId::None, PanelClass::CDlgMainMenu, Make<CDlgMarkerFunctions>},
    {228, "CDlgMarkers_Select", "Markers > Select", "menus/response", PanelId::None, PanelClass::CDlgMarkers, Make<CDlgMarkers_Select>},
    {242, "CDlgMarkers_Math_Statistics", "Markers > Math > Statistics", "menus/response", PanelId::None, PanelClass::CDlgMarkerFunctions, Make<CDlgMarkers_Math_Statistics>},
    {243, "CDlgMarkers_Math_Statistics_Start", "Markers > Math > Statistics > Start", "menus/response", PanelId::None, PanelClass::CDlgMarkers_Math_Statistics, Make<CDlgMarkers_Math_Statistics_Start>},
    {244, "CDlgMarkers_Math_Statistics_Stop", "Markers > Math > Statistics > Stop", "menus/response", PanelId::None, PanelClass::CDlgMarkers_Math_Statistics, Make<CDlgMarkers_Math_Statistics_Stop>},
    {245, "CDlgMarkers_Math_BandwidthSearch", "Markers > Math > Bandwidth Search", "menus/response", PanelId::None, PanelClass::CDlgMarkerSearch, Make<CDlgMarkers_Math_BandwidthSearch>},
    {249, "CDlgMarkerFunctions_Annotation", "Marker Functions > Annotation", "menus/response", PanelId::None, PanelClass::CDlgMarkerFunctions, Make<CDlgMarkerFunctions_Annotation>},
    {819, "CDlgMarkerFunctions_Annotation_Align", "Marker Functions > Annotation > Align", "menus/response", PanelId::None, PanelClass::CDlgMarkerFunctions_Annotation, Make<CDlgMarkerFunctions_Annotation_Align>},
    {263, "CDlgMarkers_Math_Flatness", "Markers > Math > Flatness", "menus/response", PanelId::None, PanelClass::CDlgMarkerFunctions, nullptr},
    {264, "CDlgMarkers_Math_Flatness_Start", "Markers > Math > Flatness > Start", "menus/response", PanelId::None, PanelClass::CDlgMarkers_Math_Flatness, nullptr},
    {265, "CDlgMarkers_Math_Flatness_Stop", "Markers > Math > Flatness > Stop", "menus/response", PanelId::None, PanelClass::CDlgMarkers_Math_Flatness, nullptr},
    {141, "CDlgAnalysis", "Analysis", "fixture", PanelId::Analysis, PanelClass::CDlgMainMenu, Make<CDlgAnalysis>},
    {203, "CDlgAnalysis_Conversion", "Analysis > Conversion", "fixture", PanelId::None, PanelClass::CDlgAnalysis, Make<CDlgAnalysis_Conversion>},
    {204, "CDlgAnalysis_Conversion_Function", "Analysis > Conversion > Function", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Conversion, Make<CDlgAnalysis_Conversion_Function>},
    {202, "CDlgAnalysis_Gating", "Analysis > Gating", "fixture", PanelId::None, PanelClass::CDlgAnalysis, Make<CDlgAnalysis_Gating>},
    {209, "CDlgAnalysis_Gating_Shape", "Analysis > Gating > Shape", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Gating, Make<CDlgAnalysis_Gating_Shape>},
    {201, "CDlgAnalysis_TimeDomain", "Analysis > Time Domain", "fixture", PanelId::None, PanelClass::CDlgAnalysis, Make<CDlgAnalysis_TimeDomain>},
    {207, "CDlgAnalysis_TimeDomain_Type", "Analysis > Time Domain > Type", "fixture", PanelId::None, PanelClass::CDlgAnalysis_TimeDomain, Make<CDlgAnalysis_TimeDomain_Type>},
    {208, "CDlgAnalysis_TimeDomain_Window", "Analysis > Time Domain > Window", "fixture", PanelId::None, PanelClass::CDlgAnalysis_TimeDomain, Make<CDlgAnalysis_TimeDomain_Window>},
    {206, "CDlgAnalysis_RippleLimit", "Analysis > Ripple Limit", "fixture", PanelId::None, PanelClass::CDlgAnalysis, Make<CDlgAnalysis_RippleLimit>},
    {255, "CDlgAnalysis_RippleLimit_RippleValue", "Analysis > Ripple Limit > Ripple Value", "fixture", PanelId::None, PanelClass::CDlgAnalysis_RippleLimit, Make<CDlgAnalysis_RippleLimit_RippleValue>},
    {251, "CDlgAnalysis_RippleLimit_EditRippleLimit", "Analysis > Ripple Limit > Edit Ripple Limit", "fixture", PanelId::RippleEdit, PanelClass::CDlgAnalysis_RippleLimit, Make<CDlgAnalysis_RippleLimit_EditRippleLimit>},
    {205, "CDlgAnalysis_LimitTest", "Analysis > Limit Test", "fixture", PanelId::None, PanelClass::CDlgAnalysis, Make<CDlgAnalysis_LimitTest>},
    {247, "CDlgAnalysis_LimitTest_EditLimitLine", "Analysis > Limit Test > Edit Limit Line", "fixture", PanelId::LimitEdit, PanelClass::CDlgAnalysis_LimitTest, Make<CDlgAnalysis_LimitTest_EditLimitLine>},
    {252, "CDlgAnalysis_LimitTest_LimitLineOffset", "Analysis > Limit Test > Limit Line Offset", "fixture", PanelId::None, PanelClass::CDlgAnalysis_LimitTest, Make<CDlgAnalysis_LimitTest_LimitLineOffset>},
    {674, "CDlgAnalysis_Stable", "Analysis > Stable", "fixture", PanelId::None, PanelClass::CDlgAnalysis, Make<CDlgAnalysis_Stable>},
    {679, "CDlgAnalysis_Fixture", "Analysis > Fixture", "fixture", PanelId::None, PanelClass::CDlgAnalysis, Make<CDlgAnalysis_Fixture>},
    {681, "CDlgAnalysis_Fixture_Topology", "Analysis > Fixture > Topology", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture, Make<CDlgAnalysis_Fixture_Topology>},
    {682, "CDlgAnalysis_Fixture_Topology_Device", "Analysis > Fixture > Topology > Device", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture_Topology, Make<CDlgAnalysis_Fixture_Topology_Device>},
    {701, "CDlgAnalysis_Fixture_Topology_Port", "Analysis > Fixture > Topology > Port", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture_Topology, Make<CDlgAnalysis_Fixture_Topology_Port>},
    {683, "CDlgAnalysis_Fixture_PortMatch", "Analysis > Fixture > Port Match", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture, Make<CDlgAnalysis_Fixture_PortMatch>},
    {685, "CDlgAnalysis_Fixture_PortMatch_SelectCircuit", "Analysis > Fixture > Port Match > Select Circuit", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture_PortMatch, Make<CDlgAnalysis_Fixture_PortMatch_SelectCircuit>},
    {686, "CDlgAnalysis_Fixture_PortZconversion", "Analysis > Fixture > Port Zconversion", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture, Make<CDlgAnalysis_Fixture_PortZconversion>},
    {688, "CDlgAnalysis_Fixture_DeEmbed", "Analysis > Fixture > De Embed", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture, Make<CDlgAnalysis_Fixture_DeEmbed>},
    {689, "CDlgAnalysis_Fixture_DeEmbed_SelectType", "Analysis > Fixture > De Embed > Select Type", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture_DeEmbed, Make<CDlgAnalysis_Fixture_DeEmbed_SelectType>},
    {690, "CDlgAnalysis_Fixture_DiffMatch", "Analysis > Fixture > Diff Match", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture, Make<CDlgAnalysis_Fixture_DiffMatch>},
    {691, "CDlgAnalysis_Fixture_DiffMatch_SelectCircuit", "Analysis > Fixture > Diff Match > Select Circuit", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture_DiffMatch, Make<CDlgAnalysis_Fixture_DiffMatch_SelectCircuit>},
    {700, "CDlgAnalysis_Fixture_DiffZconversion", "Analysis > Fixture > Diff Zconversion", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture, Make<CDlgAnalysis_Fixture_DiffZconversion>},
    {692, "CDlgAnalysis_Fixture_CmnZconversion", "Analysis > Fixture > Cmn Zconversion", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture, Make<CDlgAnalysis_Fixture_CmnZconversion>},
    {693, "CDlgAnalysis_Fixture_DeEmbedSnp", "Analysis > Fixture > De Embed Snp", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture, Make<CDlgAnalysis_Fixture_DeEmbedSnp>},
    {694, "CDlgAnalysis_Fixture_DeEmbedSnp_Topology", "Analysis > Fixture > De Embed Snp > Topology", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture_DeEmbedSnp, Make<CDlgAnalysis_Fixture_DeEmbedSnp_Topology>},
    {696, "CDlgAnalysis_Fixture_DeEmbedSnp_Topology_Select", "Analysis > Fixture > De Embed Snp > Topology > Select", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture_DeEmbedSnp_Topology, Make<CDlgAnalysis_Fixture_DeEmbedSnp_Topology_Select>},
    {699, "CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk", "Analysis > Fixture > De Embed Snp > Topology > Type Nwk", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture_DeEmbedSnp_Topology, Make<CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk>},
    {697, "CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc", "Analysis > Fixture > De Embed Snp > Topology > Port Bc", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture_DeEmbedSnp_Topology, Make<CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc>},
    {780, "CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA", "Analysis > Fixture > De Embed Snp > Topology > Port A", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture_DeEmbedSnp_Topology, Make<CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA>},
    {684, "CDlgAnalysis_Fixture_SelectPort", "Analysis > Fixture > Select Port", "fixture", PanelId::None, PanelClass::CDlgAnalysis_Fixture_PortMatch, Make<CDlgAnalysis_Fixture_SelectPort>},
    {143, "CDlgSystem", "System", "menus/system", PanelId::System, PanelClass::CDlgMainMenu, Make<CDlgSystem>},
    {214, "CDlgSystem_Misc", "System > Misc", "menus/system", PanelId::None, PanelClass::CDlgSystem, Make<CDlgSystem_Misc>},
    {229, "CDlgSystem_Misc_Beeper", "System > Misc > Beeper", "menus/system", PanelId::None, PanelClass::CDlgSystem_Misc, Make<CDlgSystem_Misc_Beeper>},
    {216, "CDlgSystem_Network", "System > Network", "menus/system", PanelId::None, PanelClass::CDlgSystem, Make<CDlgSystem_Network>},
    {246, "CDlgSystem_Print", "System > Print", "menus/system", PanelId::None, PanelClass::CDlgSystem, Make<CDlgSystem_Print>},
    {253, "CDlgSystem_Misc_Keylock", "System > Misc > Keylock", "menus/system", PanelId::None, PanelClass::CDlgSystem_Misc, Make<CDlgSystem_Misc_Keylock>},
    {268, "CDlgSystem_Misc_Colorsetup", "System > Misc > Colorsetup", "menus/system", PanelId::None, PanelClass::CDlgSystem_Misc, Make<CDlgSystem_Misc_Colorsetup>},
    {269, "CDlgSystem_Misc_Colorsetup_RGB", "System > Misc > Colorsetup > RGB", "menus/system", PanelId::None, PanelClass::CDlgSystem_Misc_Colorsetup, Make<CDlgSystem_Misc_Colorsetup_RGB>},
    {270, "CDlgSystem_Misc_Colorsetup_RGB_Setup", "System > Misc > Colorsetup > RGB > Setup", "menus/system", PanelId::None, PanelClass::CDlgSystem_Misc_Colorsetup_RGB, Make<CDlgSystem_Misc_Colorsetup_RGB_Setup>},
    {788, "CDlgSystem_Misc_ChannelTrace_Setup", "System > Misc > Channel Trace > Setup", "menus/system", PanelId::None, PanelClass::CDlgSystem_Misc, Make<CDlgSystem_Misc_ChannelTrace_Setup>},
    {765, "CDlgSystem_MacroSetup", "System > Macro Setup", "menus/system", PanelId::None, PanelClass::CDlgSystem, Make<CDlgSystem_MacroSetup>},
    {766, "CDlgSystem_MacroSetup_MacroExe", "System > Macro Setup > Macro Exe", "menus/system", PanelId::None, PanelClass::CDlgSystem_MacroSetup, Make<CDlgSystem_MacroSetup_MacroExe>},
    {149, "CDlgTrigger", "Trigger", "menus/system", PanelId::Trigger, PanelClass::CDlgSweepSetup, Make<CDlgTrigger>},
    {151, "CDlgTrigger_Source", "Trigger > Source", "menus/system", PanelId::None, PanelClass::CDlgTrigger, Make<CDlgTrigger_Source>},
    {178, "CDlgSave", "Save", "menus/system", PanelId::SaveRecall, PanelClass::CDlgMainMenu, Make<CDlgSave>},
    {179, "CDlgSave_State", "Save > State", "menus/system", PanelId::None, PanelClass::CDlgSave, Make<CDlgSave_State>},
    {194, "CDlgSave_Channel", "Save > Channel", "menus/system", PanelId::None, PanelClass::CDlgSave, Make<CDlgSave_Channel>},
    {195, "CDlgSave_Type", "Save > Type", "menus/system", PanelId::None, PanelClass::CDlgSave, Make<CDlgSave_Type>},
    {230, "CDlgSave_Snp", "Save > Snp", "menus/system", PanelId::None, PanelClass::CDlgSave, Make<CDlgSave_Snp>},
    {231, "CDlgSave_Snp_Type", "Save > Snp > Type", "menus/system", PanelId::None, PanelClass::CDlgSave_Snp, Make<CDlgSave_Snp_Type>},
    {232, "CDlgSave_Snp_Format", "Save > Snp > Format", "menus/system", PanelId::None, PanelClass::CDlgSave_Snp, Make<CDlgSave_Snp_Format>},
    {799, "CDlgSave_Snp_Mixed_PortSel", "Save > Snp > Mixed > Port Sel", "menus/system", PanelId::None, PanelClass::CDlgSave_Snp, Make<CDlgSave_Snp_Mixed_PortSel>},
    {223, "CDlgRecall_State", "Recall > State", "menus/system", PanelId::None, PanelClass::CDlgSave, Make<CDlgRecall_State>},
    {233, "CDlgRecall_Channel", "Recall > Channel", "menus/system", PanelId::None, PanelClass::CDlgSave, Make<CDlgRecall_Channel>},
    {180, "CDlgSweepSetup", "Sweep Setup", "menus/system", PanelId::SweepSetup, PanelClass::CDlgMainMenu, Make<CDlgSweepSetup>},
    {147, "CDlgSweepSetup_Power", "Sweep Setup > Power", "menus/system", PanelId::SweepSetupPower, PanelClass::CDlgSweepSetup, Make<CDlgSweepSetup_Power>},
    {146, "CDlgSweepSetup_SweepType", "Sweep Setup > Sweep Type", "menus/system", PanelId::None, PanelClass::CDlgSweepSetup, Make<CDlgSweepSetup_SweepType>},
    {148, "CDlgSweepSetup_SegTable", "Sweep Setup > Seg Table", "menus/system", PanelId::SegmentTable, PanelClass::CDlgSweepSetup, Make<CDlgSweepSetup_SegTable>},
    {150, "CDlgSweepSetup_FreqOffSet", "Sweep Setup > Freq Off Set", "menus/system", PanelId::FreqOffset, PanelClass::CDlgSweepSetup, Make<CDlgSweepSetup_FreqOffSet>},
    {152, "CDlgSweepSetup_FreqOffSet_Port", "Sweep Setup > Freq Off Set > Port", "menus/system", PanelId::None, PanelClass::None, nullptr},
    {254, "CDlgSweepSetup_Power_Range", "Sweep Setup > Power > Range", "menus/system", PanelId::None, PanelClass::CDlgSweepSetup_Power, Make<CDlgSweepSetup_Power_Range>},
    {813, "CDlgSweepSetup_PowerTest", "Sweep Setup > Power Test", "menus/system", PanelId::None, PanelClass::CDlgSweepSetup, Make<CDlgSweepSetup_PowerTest>},
    {226, "CDlgOK", "OK", "ui", PanelId::Confirm, PanelClass::None, Make<CDlgOK>},
    {413, "CDlgSourceOnePort", "Source One Port", "ui", PanelId::None, PanelClass::None, Make<CDlgSourceOnePort>},
    {414, "CDlgSourceTwoPort", "Source Two Port", "ui", PanelId::None, PanelClass::None, Make<CDlgSourceTwoPort>},
    {666, "CDlgSourceThreePort", "Source Three Port", "ui", PanelId::None, PanelClass::None, Make<CDlgSourceThreePort>},
    {415, "CDlgSource_ThruSel", "Source > Thru Sel", "ui", PanelId::None, PanelClass::None, Make<CDlgSource_ThruSel>},
    {671, "CDlgSource_Enhanced", "Source > Enhanced", "ui", PanelId::None, PanelClass::None, Make<CDlgSource_Enhanced>},
    {661, "CDlgOnePortSel", "One Port Sel", "ui", PanelId::None, PanelClass::CDlgCalibration_PortExtensions_Auto, Make<CDlgOnePortSel>},
    {764, "CDlgMorePortSel", "More Port Sel", "fixture", PanelId::None, PanelClass::None, Make<CDlgMorePortSel>},
    {284, "CDlgRemoteControl", "Remote Control", "menus/system", PanelId::None, PanelClass::CDlgMainMenu, Make<CDlgRemoteControl>},
}};
} // namespace

// Gives read access to the file-local table; the rows last as long as the program, so a caller may
// keep the reference or a pointer to a row. The leading number is no index: rows 0, 1 and 2 carry
// 132, 134 and 155, so look a page up by comparing fields. PanelId::None is shared by many rows
// and identifies no page; a search for it stops at 155. Test the factory before calling it, since
// rows such as 188, 263 and 285 hold a null pointer, and calling that is undefined behaviour.
const std::array<PanelRow, kPanelClassCount>& PanelTable()
{
    // The order of the rows does not promise that a linked page comes first: 156 and 157 link to
    // CDlgFormat, which follows them as 135, and 174 links to the class of 173 further down. Code
    // that joins pages while walking the table once would miss such links, so it has to build the
    // pages first and join them afterwards. The title path is no substitute for the link either:
    // 245 reads "Markers > Math > Bandwidth Search" but links to CDlgMarkerSearch.
    return kPanels;
}
