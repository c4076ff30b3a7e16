#pragma once

// The soft-key panel table: every menu page of the analyzer, registered once,
// in creation order, with its dialog template number, class, caption, the
// folder of the subsystem that builds it, the page its back navigation
// returns to and its factory. The main window makes its pages from it, and
// so do the test hosts of the menus. A page the program does not have (Auto
// Cal and its pages, Power Calibration, the flatness pages, the frequency
// offset port page) has no factory: the main window leaves its slot empty and the keys
// and menu items that would open it are disabled. Code finds a page by its class
// (menus/common/pages.h).

#include <array>
#include <cstddef>

#include "ui/softkeyhost.h"

class QWidget;

enum class PanelClass
{
    CDlgMainMenu,
    CDlgMeasurement,
    CDlgMeasurement_Absolute,
    CDlgMeasurementBal,
    CDlgMeasurementSeBal,
    CDlgMeasurementBalBal,
    CDlgMeasurementSeSeBal,
    CDlgScale,
    CDlgAverage,
    CDlgStimulus,
    CDlgDisplay,
    CDlgDisplay_Display,
    CDlgDisplay_DataMath,
    CDlgDisplay_NumOfTraces,
    CDlgDisplay_AllocTraces,
    CDlgDisplay_ActiveTraceChannel,
    CDlgDisplay_AllocChannels,
    CDlgFormat_Smith,
    CDlgFormat_Polar,
    CDlgFormat,
    CDlgCalibration,
    CDlgCalibration_Calibrate,
    CDlgCalibration_SubCal,
    CDlgCalibration_AutoCal,
    CDlgCalibration_AutoCal_1_Port,
    CDlgCalibration_AutoCal_Characterization,
    CDlgCalibration_AutoCal_Orientation,
    CDlgCalibration_Calibrate_ResponseOpen,
    CDlgCalibration_Calibrate_ResponseShort,
    CDlgCalibration_Calibrate_ResponseThru,
    CDlgCalibration_Calibrate_OnePath2Port,
    CDlgCalibration_Calibrate_Full1PortCal,
    CDlgCalibration_Calibrate_Full2PortCal,
    CDlgCalibration_Calibrate_Full3PortCal,
    CDlgCalibration_Calibrate_Full3_Reflection,
    CDlgCalibration_Calibrate_Full3_Isolation,
    CDlgCalibration_Calibrate_Full3_Thru,
    CDlgCalibration_Calibrate_Full4PortCal,
    CDlgCalibration_Calibrate_Full4_Reflection,
    CDlgCalibration_Calibrate_Full4_Isolation,
    CDlgCalibration_Calibrate_Full4_Thru,
    CDlgCalibration_Calibrate_TRLCal,
    CDlgCalibration_Calibtate_TRL_2Port,
    CDlgCalibration_Calibtate_TRL_3PortTL,
    CDlgCalibration_Calibtate_TRL_3PortRF,
    CDlgCalibration_Calibtate_TRL_3PortLM,
    CDlgCalibration_Calibtate_TRL_4PortTL,
    CDlgCalibration_Calibtate_TRL_4PortRF,
    CDlgCalibration_Calibtate_TRL_4PortLM,
    CDlgCalibration_ECal,
    CDlgCalibration_ECal_1Port,
    CDlgCalibration_ECal_2Port,
    CDlgCalibration_ECal_3Port,
    CDlgCalibration_EditCalKit,
    CDlgCalibration_EditCalKit_DefineSTDs,
    CDlgCalibration_EditCalKit_STDType,
    CDlgCalibration_CalKit,
    CDlgCalibration_PowerCalibration,
    CDlgCalibration_PortExtensions,
    CDlgCalibration_PortExtensions_Loss,
    CDlgCalibration_PortExtensions_Auto,
    CDlgMarkers,
    CDlgMarkerSearch,
    CDlgMarkerSearch_Range,
    CDlgMarkerSearch_Range_Mult,
    CDlgMarkerSearch_Range_Mult_Target,
    CDlgMarkerSearch_Peak,
    CDlgMarkerSearch_Peak_Polarity,
    CDlgMarkerSearch_Target,
    CDlgMarkerSearch_Target_Polarity,
    CDlgMarkerFunctions,
    CDlgMarkers_Select,
    CDlgMarkers_Math_Statistics,
    CDlgMarkers_Math_Statistics_Start,
    CDlgMarkers_Math_Statistics_Stop,
    CDlgMarkers_Math_BandwidthSearch,
    CDlgMarkerFunctions_Annotation,
    CDlgMarkerFunctions_Annotation_Align,
    CDlgMarkers_Math_Flatness,
    CDlgMarkers_Math_Flatness_Start,
    CDlgMarkers_Math_Flatness_Stop,
    CDlgAnalysis,
    CDlgAnalysis_Conversion,
    CDlgAnalysis_Conversion_Function,
    CDlgAnalysis_Gating,
    CDlgAnalysis_Gating_Shape,
    CDlgAnalysis_TimeDomain,
    CDlgAnalysis_TimeDomain_Type,
    CDlgAnalysis_TimeDomain_Window,
    CDlgAnalysis_RippleLimit,
    CDlgAnalysis_RippleLimit_RippleValue,
    CDlgAnalysis_RippleLimit_EditRippleLimit,
    CDlgAnalysis_LimitTest,
    CDlgAnalysis_LimitTest_EditLimitLine,
    CDlgAnalysis_LimitTest_LimitLineOffset,
    CDlgAnalysis_Stable,
    CDlgAnalysis_Fixture,
    CDlgAnalysis_Fixture_Topology,
    CDlgAnalysis_Fixture_Topology_Device,
    CDlgAnalysis_Fixture_Topology_Port,
    CDlgAnalysis_Fixture_PortMatch,
    CDlgAnalysis_Fixture_PortMatch_SelectCircuit,
    CDlgAnalysis_Fixture_PortZconversion,
    CDlgAnalysis_Fixture_DeEmbed,
    CDlgAnalysis_Fixture_DeEmbed_SelectType,
    CDlgAnalysis_Fixture_DiffMatch,
    CDlgAnalysis_Fixture_DiffMatch_SelectCircuit,
    CDlgAnalysis_Fixture_DiffZconversion,
    CDlgAnalysis_Fixture_CmnZconversion,
    CDlgAnalysis_Fixture_DeEmbedSnp,
    CDlgAnalysis_Fixture_DeEmbedSnp_Topology,
    CDlgAnalysis_Fixture_DeEmbedSnp_Topology_Select,
    CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk,
    CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc,
    CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA,
    CDlgAnalysis_Fixture_SelectPort,
    CDlgSystem,
    CDlgSystem_Misc,
    CDlgSystem_Misc_Beeper,
    CDlgSystem_Network,
    CDlgSystem_Print,
    CDlgSystem_Misc_Keylock,
    CDlgSystem_Misc_Colorsetup,
    CDlgSystem_Misc_Colorsetup_RGB,
    CDlgSystem_Misc_Colorsetup_RGB_Setup,
    CDlgSystem_Misc_ChannelTrace_Setup,
    CDlgSystem_MacroSetup,
    CDlgSystem_MacroSetup_MacroExe,
    CDlgTrigger,
    CDlgTrigger_Source,
    CDlgSave,
    CDlgSave_State,
    CDlgSave_Channel,
    CDlgSave_Type,
    CDlgSave_Snp,
    CDlgSave_Snp_Type,
    CDlgSave_Snp_Format,
    CDlgSave_Snp_Mixed_PortSel,
    CDlgRecall_State,
    CDlgRecall_Channel,
    CDlgSweepSetup,
    CDlgSweepSetup_Power,
    CDlgSweepSetup_SweepType,
    CDlgSweepSetup_SegTable,
    CDlgSweepSetup_FreqOffSet,
    CDlgSweepSetup_FreqOffSet_Port,
    CDlgSweepSetup_Power_Range,
    CDlgSweepSetup_PowerTest,
    CDlgOK,
    CDlgSourceOnePort,
    CDlgSourceTwoPort,
    CDlgSourceThreePort,
    CDlgSource_ThruSel,
    CDlgSource_Enhanced,
    CDlgOnePortSel,
    CDlgMorePortSel,
    CDlgRemoteControl,
    None
};
inline constexpr std::size_t kPanelClassCount = std::size_t(PanelClass::None);

// Creates the page of a row (hidden, with the given parent).
using PanelFactory = QWidget* (*)(QWidget* parent);

// One page: its template number, class, caption, the folder of the subsystem
// that builds it, the name the soft-key framework opens it by (None: none),
// the page its back navigation returns to (None: none), and how it is made
// (null for a page the program does not have).
struct PanelRow
{
    int templateId;
    const char* className;
    const char* caption;
    const char* folder;
    PanelId id;
    PanelClass parent;
    PanelFactory create;
};
// The rows in creation order (index = PanelClass).
const std::array<PanelRow, kPanelClassCount>& PanelTable();
inline const PanelRow& PanelRowOf(PanelClass c)
{
    return PanelTable()[std::size_t(c)];
}
