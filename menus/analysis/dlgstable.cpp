/*
 * Looks for the trigger box on request, records its presence in the engine state for the sweeps,
 * and keeps the station choice that decides whether the station assignment can be opened.
 */
#include "menus/analysis/dlgstable.h"

#include "engine/measurethread.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "platform/messagebox.h"

namespace
{
}

CDlgAnalysis_Stable::CDlgAnalysis_Stable(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::StableTest, ControlId::StableTest, {Back::To<CDlgAnalysis>, Back::Parent}),
        KeyRow::Action(ControlId::CheckDevices, StringId::CheckDevices, KeyStyle::Command,
                       [this] { OnCheckDevices(); }),
        KeyRow::Action(ControlId::Stations, StringId::Stations, KeyStyle::Value, [this] { OnStations(); })
            .Value([this] { return KeyText(m_multiStation ? "Multi" : "Single"); }),
        // The station assignment matters only with several stations.
        KeyRow::Action(ControlId::MultiSetting, StringId::MultiSetting, KeyStyle::Command,
                       [] { MenuHost().ShowMultiStationSetting(); })
            .Enabled([this] { return m_multiStation != 0; }),
    });
}

void CDlgAnalysis_Stable::OnCheckDevices()
{
    // Zero means no box was opened; the handler then leaves before the presence flag is touched.
    if (MenuHost().OpenTriggerBox() == 0)
    {
        platform::MessageBox("Device not found", "", platform::kMbOk);
        return;
    }
    platform::MessageBox("Device found", "", platform::kMbOk);
    // From the next sweep on the box receives each pass/fail result.
    EngineState().triggerBoxPresent = 1;
}

void CDlgAnalysis_Stable::OnStations()
{
    // Both the Stations text and the enabling of the assignment key are callbacks on this member,
    // so the refresh is needed to bring them up to date.
    m_multiStation = m_multiStation ? 0 : 1;
    RefreshKeys();
}
