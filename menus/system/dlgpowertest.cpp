/*
 * Runs the menu of the amplifier compression test, while the measuring itself is done by a flow
 * outside this page. The page talks to that flow through the host's mode and request values, a
 * shared control block and a named event. EnterMode prepares channel 1 and raises the request, the
 * Start key sets the event to let a waiting step go on, and OnExitMode sets the exit flag before
 * it wakes the flow with the same event.
 */
#include "menus/system/dlgpowertest.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/settings.h"
#include "core/strings.h"
#include "engine/powertest.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgpower.h"
#include "menus/system/dlgstimulus.h"
#include "menus/system/dlgsweepsetup.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "platform/event.h"
#include "platform/messagebox.h"
#include "ui/softkeyhost.h"

namespace
{
// Index into Key(), counted after the back row: the frequency page key is 0 and the points key 1.
enum Row
{
    kFreqPoint = 1,
};

// The configured maximum is forced into the range a channel can hold, so a setting of 0 or 1 still
// yields 2 and a too large one yields CChannel::kPoints.
int MaxPoints()
{
    return std::clamp(g_MaxPoints, 2, CChannel::kPoints);
}
} // namespace

CDlgSweepSetup_PowerTest::CDlgSweepSetup_PowerTest(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::PowerTest, ControlId::PowerTest, {Back::To<CDlgSweepSetup>, Back::Parent}),
        KeyRow::SubPage(ControlId::FreqValue, StringId::FreqValue,
                        [] { return Pages::Find<CDlgStimulus>(); }),
        KeyRow::Entry(
            ControlId::FreqPoint, StringId::FreqPoint, ValueKind::Points, [this] { OnFreqPoint(); },
            [](double v)
            {
                // The entered number is cut to a whole one. The key is then redrawn from the
                // channel's own count, so it shows the points really in use.
                CDlgSweepSetup::SetPoints(int(v), -1);
                RefreshIfVisible(Pages::Find<CDlgSweepSetup_PowerTest>());
            })
            .Value(ChannelValue([](const CChannel& c) { return std::to_string(c.GetPoints()); })),
        KeyRow::SubPage(ControlId::SweepSetupPowerTestPower, StringId::Power,
                        [] { return Pages::Find<CDlgSweepSetup_Power_Range>(); }),
        // The calibration for the test: the two-port page, which in the test mode measures
        // ports 1 and 2 of channel 1 at every level of the test.
        KeyRow::SubPage(
            ControlId::SweepSetupPowerTestCalibrate, StringId::Calibrate,
            []
            {
                // The calibration pages stand above this folder: the page by its class name.
                return CBaseDlg::LatestPage([](const CBaseDlg* page)
                                            { return page->inherits("CDlgCalibration_Calibrate_Full2PortCal"); });
            })
            .EnabledWithPage(),
        KeyRow::Action(ControlId::StartTest, StringId::StartTest, KeyStyle::Command,
                       [] { SignalStartPowerSensorTest(); }),
        KeyRow::Action(ControlId::ExitMode, StringId::ExitMode, KeyStyle::Command, [this] { OnExitMode(); }),
    });
    // Shown until a refresh reads the count from a channel.
    Key(kFreqPoint).SetValueText("201");
}

// Entering again while the mode is on only brings the page back: the active channel stays as it is
// and no second request is made.
void CDlgSweepSetup_PowerTest::EnterMode()
{
    CDlgSweepSetup_PowerTest* powerTest = Pages::Find<CDlgSweepSetup_PowerTest>();
    CMenuHost& host = MenuHost();
    if (!powerTest)
        return;
    if (!host.IsPowerTestMode())
    {
        // The test measures trace 1 of channel 1: the page's keys set that
        // channel's points and power range.
        host.SetActiveChannelTrace(0, 0);
        host.SetPowerTestMode(1);
        // Raised last, when the active trace and the mode are already set for whoever takes up the
        // request.
        host.PowerTestRequest() = 1;
    }
    ShowPageAndFocus(powerTest, int(ControlId::StartTest));
}

void CDlgSweepSetup_PowerTest::SignalStartPowerSensorTest()
{
    // The event is found by its name, so no handle is kept between calls. If it can't be had, the
    // key press has no effect.
    if (platform::EventHandle go = platform::CreateEvent(kStartPowerSensorTestEvent))
        go->Set();
}

// The entry is refused for a segment sweep on channel 1, and when either channel is missing. It
// starts from channel 1's count, the channel the test measures.
void CDlgSweepSetup_PowerTest::OnFreqPoint()
{
    const CChannel* first = MenuChannel(0);
    const CChannel* c = MenuChannel(-1);
    if (!first || !c || first->SweepTypeSetting() == SweepType::Segment)
        return;
    OpenValueEntry(Key(kFreqPoint), LoadResString(StringId::Points), ValueKind::Points, 2, MaxPoints(), 5, 5,
                   first->GetPoints());
}

void CDlgSweepSetup_PowerTest::OnExitMode()
{
    CDlgSweepSetup* sweepSetup = Pages::Find<CDlgSweepSetup>();
    // Any answer but Yes leaves the mode and its flags untouched.
    if (platform::MessageBox("Exit the amplifier gain compression test mode?", "Notice",
                             platform::kMbYesNo | platform::kMbIconWarning) != platform::kIdYes)
        return;
    CMenuHost& host = MenuHost();
    // The flow sees the exit flag when the signal wakes it.
    GetPowerTestControl().exitFlag = 1;
    // The mode, the calibration mark and the request are all cleared before the signal, so the
    // woken flow finds the final state.
    host.SetPowerTestMode(0);
    GetPowerTestControl().calibrated = 0;
    host.PowerTestRequest() = 0;
    SignalStartPowerSensorTest();
    // Holds this thread for 200 ms between the signal and the change of page, which gives the flow
    // time to react. It is a fixed wait, not a confirmation that the flow has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ShowPageAndFocus(sweepSetup ? sweepSetup : GetParentPanel(), int(ControlId::PowerTest));
    hide();
}
