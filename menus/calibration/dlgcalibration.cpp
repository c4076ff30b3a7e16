/*
 * Builds the Calibration menu and the Calibrate menu below it as tables of key rows, and carries
 * out the two settings changed directly here, correction and system Z0. The tables hold callbacks,
 * so states, values and target pages are looked up when a key needs them. Correction belongs to
 * the active channel, while the system Z0 is kept by the menu host and touches the traces of all
 * channels. Channel state is changed under the channel's critical section and trace data under its
 * data critical section; the two are taken one after the other, never nested, and RefreshKeys runs
 * after both are released.
 */
#include "menus/calibration/dlgcalibration.h"

#include <mutex>

#include "calibration/calkit.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "menus/calibration/dlgcalecal.h"
#include "menus/calibration/dlgcalmultiport.h"
#include "menus/calibration/dlgcaltrl.h"
#include "menus/calibration/dlgcalwizards.h"
#include "menus/calibration/dlgportextensions.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgformat.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/trace.h"
#include "ui/softkeyhost.h"

namespace
{

// Row of the System Z0 key.
constexpr int kZ0Row = 13;
constexpr ValueKind kSystemZ0Kind = ValueKind::SystemZ0;
// The TRL methods come with this firmware.
constexpr int kTrlFirmware = 20470;

// Gives an empty name when the host has no kit for the channel's index.
std::string KitNameOf(const CChannel& c)
{
    const CCalKit* kit = MenuHost().GetCalKit(c.GetCalKitIndex());
    return kit ? kit->GetName() : std::string();
}

// The lookup runs when the returned function is called, not when the table is built, so a menu can
// name a page that is created after it.
template <class Page> std::function<CBaseDlg*()> PageOf()
{
    // The cast to the base brings pages of different classes under one function type.
    return [] { return static_cast<CBaseDlg*>(FindPanel<Page>()); };
}
} // namespace

CDlgCalibration::CDlgCalibration(QWidget* parent) : CKeyTablePage(parent)
{
    // Key numbers leave out the title but count separators and hidden rows: Correction is key 0,
    // Cal Kit key 4, Port Extensions key 12 and System Z0 key 13. kZ0Row relies on this, so a row
    // added or removed above System Z0 means changing that constant too.
    SetKeyTable({
        BackRow(StringId::CalibrationTitle, ControlId::Calibration),
        KeyRow::Toggle(ControlId::Correction, StringId::Correction, [this] { OnCorrection(); })
            .State(
                []
                {
                    // Without an active channel the switch reads as off.
                    const CChannel* c = MenuChannel(-1);
                    return c ? c->IsCorrectionOn() : 0;
                }),
        KeyRow::SubPage(ControlId::Calibrate, StringId::Calibrate, PageOf<CDlgCalibration_Calibrate>())
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::ECal, StringId::ECal, PageOf<CDlgCalibration_ECal>()).EnabledWithPage(),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::SubPage(ControlId::CalKit, StringId::CalKit,
                        [] { return SoftKeyHost().Panel(PanelId::CalKit); })
            .Style(KeyStyle::SubPageValue)
            .Value(ChannelValue(KitNameOf))
            .EnabledWithPage(),
        KeyRow::Hidden(ControlId::EditCalKit, StringId::EditCalKit),
        KeyRow::Hidden(ControlId::RestoreCalKit, StringId::RestoreCalKit),
        KeyRow::Hidden(ControlId::Unshown8),
        KeyRow::Hidden(ControlId::PowerCalibration, "Power Calibration"),
        KeyRow::Hidden(ControlId::ReceiverCalibration, "Receiver Calibration"),
        KeyRow::Hidden(ControlId::MixerConverter, "Mixer / Converter"),
        KeyRow::Separator(ControlId::Separator7),
        KeyRow::SubPage(ControlId::PortExtensions, StringId::PortExtensions,
                        PageOf<CDlgCalibration_PortExtensions>())
            .Style(KeyStyle::SubPageValue)
            .Value(ChannelValue([](const CChannel& c)
                                { return std::string(OnOffText(c.GetPortExtState())); }))
            .EnabledWithPage(),
        KeyRow::Entry(
            ControlId::SystemZ0, StringId::SystemZ0, kSystemZ0Kind, [this] { OnSystemZ0(); }, SetSystemZ0)
            .Value(SystemZ0Text),
        KeyRow::Hidden(ControlId::AutoCal, "AutoCal"),
    });
}

void CDlgCalibration::RefreshKeys()
{
    if (CChannel* c = MenuChannel(-1))
    {
        // The lock ends with this block, before the base class refreshes the keys, whose callbacks
        // ask the channel for its state again.
        std::lock_guard lock(c->GetCritSect());
        if (c->IsCorrectionOn())
        {
            c->PaintCorrectionPane(1); // "---" until the state is rebuilt
            c->RefreshCorrectionState();
        }
        else
            c->PaintCorrectionPane(0);
    }
    CKeyTablePage::RefreshKeys();
    // A page that is not found is passed over. The casts are needed because the braced list must
    // have a single element type.
    for (CBaseDlg* page : {static_cast<CBaseDlg*>(FindPanel<CDlgCalibration_Calibrate_ResponseShort>()),
                           static_cast<CBaseDlg*>(FindPanel<CDlgCalibration_Calibrate_ResponseOpen>()),
                           static_cast<CBaseDlg*>(FindPanel<CDlgCalibration_Calibrate_ResponseThru>()),
                           static_cast<CBaseDlg*>(FindPanel<CDlgCalibration_Calibrate_Full1PortCal>()),
                           static_cast<CBaseDlg*>(FindPanel<CDlgCalibration_Calibrate_Full2PortCal>()),
                           static_cast<CBaseDlg*>(FindPanel<CDlgCalibration_Calibrate_OnePath2Port>()),
                           static_cast<CBaseDlg*>(FindPanel<CDlgCalibration_PortExtensions>()),
                           static_cast<CBaseDlg*>(FindPanel<CDlgCalibration_PortExtensions_Loss>())})
        if (page)
            page->RefreshKeys();
}

// Goes through every channel, not just the active one, since a recall can change them all.
void CDlgCalibration::ApplySettings()
{
    CMenuHost& host = MenuHost();
    for (int i = 0; i < host.GetChannelCount(); ++i)
    {
        CChannel* c = host.GetChannel(i);
        if (!c)
            continue;
        for (int t = 0; t < c->GetTraceCount(); ++t)
            if (CTrace* trace = c->GetTrace(t))
                trace->SetCorrectionTag("");
        // A corrected channel that has traces is left as it is here; only one without traces gets
        // its status set directly.
        if (!c->IsCorrectionOn())
            c->PaintCorrectionPane(0);
        else if (c->GetTraceCount() == 0)
            c->UpdateCorrectionStatus(2);
    }
}

// Switching on is granted only if the sweep fits the calibrated range, limits included. Calibrated
// from 1 to 3 GHz, a sweep from 1 to 2 GHz turns correction on; one from 0.5 to 2 GHz leaves on at
// 0, and the press then runs the same steps as switching off.
void CDlgCalibration::OnCorrection()
{
    CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    int on = 0;
    if (!c->IsCorrectionOn())
        on = c->GetStartStimulus() >= c->GetCalStart() && c->GetCalStop() >= c->GetStopStimulus() ? 1 : 0;
    if (!on)
    {
        // Trace flags are guarded by the data lock, which is given back before the channel lock is
        // taken below.
        std::lock_guard data(c->GetDataCritSect());
        for (int t = 0; t < c->GetTraceCount(); ++t)
            if (CTrace* trace = c->GetTrace(t))
                trace->SetBalanced(0);
    }
    {
        // The switch and the state or pane that goes with it change under one lock, so that a
        // thread holding it never sees the one without the other.
        std::lock_guard lock(c->GetCritSect());
        c->SetCorrectionOn(on);
        if (on)
            c->RefreshCorrectionState();
        else
            c->PaintCorrectionPane(0);
    }
    // The S-parameter data of the last sweeps were corrected the other way:
    // they go, and a Touchstone save waits for a sweep made the new way.
    if (Instrument().portCount != 1)
    {
        // The data lock is taken afresh, as the channel lock is free again by now. One-port
        // instruments skip this step.
        std::lock_guard data(c->GetDataCritSect());
        c->RestartAveraging();
    }
    MenuHost().InvalidateChannel(c->GetChannelIndex());
    // Comes last, because RefreshKeys takes the channel lock itself.
    RefreshKeys();
}

// Opens the entry with the present impedance, limits of 0.001 to 1000 ohm and steps of 0.001 and
// 25. The accepted value comes back through SetSystemZ0, which checks the same limits, so both
// places have to change together.
void CDlgCalibration::OnSystemZ0()
{
    OpenValueEntry(Key(kZ0Row), LoadResString(StringId::SystemZ0), kSystemZ0Kind, 0.001, 1000, 0.001, 25,
                   MenuHost().GetSystemZ0());
}

void CDlgCalibration::SetSystemZ0(double z0)
{
    CDlgCalibration* calibration = Pages::Find<CDlgCalibration>();
    // Written as a negated range test so that NaN is refused as well: every comparison with NaN is
    // false.
    if (!(z0 >= 0.001 && z0 <= 1000))
        return;
    CMenuHost& host = MenuHost();
    host.SetSystemZ0(z0);
    // The key text is read back from the host, so it must follow the store above. The value is set
    // even when the page does not exist.
    if (calibration)
        SetKeyValue(calibration->Key(kZ0Row), SystemZ0Text());
    // The conversions and the Smith readouts take the system impedance: a
    // held trace shows the new one at once, as a sweeping one with its next
    // sweep.
    for (int i = 0; i < host.GetChannelCount(); ++i)
        if (const CChannel* c = host.GetChannel(i))
            for (int j = 0; j < c->GetTraceCount(); ++j)
                AfterFormatChange(i, j);
}

std::string CDlgCalibration::SystemZ0Text()
{
    std::string prefix, text;
    FormatSIValue(MenuHost().GetSystemZ0(), prefix, text);
    return text + "ohm";
}

// ---------------------------------------------------------------------------

CDlgCalibration_Calibrate::CDlgCalibration_Calibrate(QWidget* parent) : CKeyTablePage(parent)
{
    // Reads the port count at each call. The three-port and four-port keys share it and are hidden
    // on instruments with one or two ports.
    auto twoPorts = [] { return Instrument().portCount <= 2; };
    // The 2-Port TRL key depends on the firmware number instead: 20469 hides it, 20470 shows it.
    SetKeyTable({
        BackRow(StringId::CalibrationTitle, ControlId::Calibrate),
        KeyRow::SubPage(ControlId::ResponseOpen, StringId::ResponseOpen,
                        PageOf<CDlgCalibration_Calibrate_ResponseOpen>())
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::ResponseShort, StringId::ResponseShort,
                        PageOf<CDlgCalibration_Calibrate_ResponseShort>())
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::ResponseThru, StringId::ResponseThru,
                        PageOf<CDlgCalibration_Calibrate_ResponseThru>())
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::EnhancedResponse, StringId::EnhancedResponse,
                        PageOf<CDlgCalibration_Calibrate_OnePath2Port>())
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::OnePortCal, StringId::OnePortCal,
                        PageOf<CDlgCalibration_Calibrate_Full1PortCal>())
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::TwoPortCal, StringId::TwoPortCal,
                        PageOf<CDlgCalibration_Calibrate_Full2PortCal>())
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::ThreePortCal, StringId::ThreePortCal,
                        PageOf<CDlgCalibration_Calibrate_Full3PortCal>())
            .EnabledWithPage()
            .HideWhen(twoPorts),
        KeyRow::SubPage(ControlId::FourPortCal, StringId::FourPortCal,
                        PageOf<CDlgCalibration_Calibrate_Full4PortCal>())
            .EnabledWithPage()
            .HideWhen(twoPorts),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::SubPage(ControlId::TwoPortTRLCal, "2-Port TRL Cal",
                        PageOf<CDlgCalibration_Calibtate_TRL_2Port>())
            .EnabledWithPage()
            .HideWhen([] { return Instrument().firmwareVersion < kTrlFirmware; }),
        KeyRow::Hidden(ControlId::ThreePortTRLCal, "3-Port TRL Cal"),
        KeyRow::Hidden(ControlId::FourPortTRLCal, "4-Port TRL Cal"),
        KeyRow::Hidden(ControlId::MorePortCal, "More Port Cal"),
    });
}
