/*
 * Builds the System page and the Misc Setup, Key Lock, Network and Remote Control pages from key
 * tables, whose rows carry callbacks for the action, the enabling and the shown value. Remote
 * mode, the recoup flag and the reference source are read from the menu host, not stored in the
 * pages. Pages reach one another through Pages::Find when needed, and settings or a reset are
 * passed from the System page to the Beeper and Misc Setup pages if these exist. A few value texts
 * have no callback and are written by the page itself.
 */
#include "menus/system/dlgsystem.h"

#include <algorithm>
#include <iterator>

#include "core/strings.h"
#include "menus/common/keylock.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/common/programlauncher.h"
#include "menus/system/dlgbeeper.h"
#include "menus/system/dlgchanneltracesetup.h"
#include "menus/system/dlgcolorsetup.h"
#include "menus/system/dlgmacrosetup.h"
#include "menus/system/dlgprint.h"
#include "menus/system/dlgupdate.h"
#include "model/instrumentvalues.h"
#include "model/systemcorrection.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "ui/dlgok.h"
#include "ui/dlgstatbar.h"
#include "ui/inputlockfilter.h"
#include "ui/softkeyhost.h"

namespace
{
constexpr const char* kNoFileManager = "The file manager could not be started: no desktop opener.";

// Serves as the Enabled rule of the System keys that must not work in remote mode. Remote State
// has a rule that is always true instead, because it is the key that ends that mode.
bool LocalControl()
{
    return !MenuHost().IsRemoteMode();
}
} // namespace

// ---- System

CDlgSystem::CDlgSystem(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::System, {Back::MainMenu}),
        KeyRow::Action(ControlId::Preset, StringId::Preset, KeyStyle::SubPage, [this] { OnPreset(); })
            .Enabled(LocalControl),
        KeyRow::SubPage(ControlId::Print, StringId::Print,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgSystem_Print>()); })
            .Enabled([] { return LocalControl() && Pages::Find<CDlgSystem_Print>(); }),
        KeyRow::SubPage(ControlId::MiscSetup, StringId::MiscSetup,
                        [] { return Pages::Find<CDlgSystem_Misc>(); })
            .Enabled([] { return LocalControl() && Pages::Find<CDlgSystem_Misc>(); }),
        KeyRow::SubPage(ControlId::MacroSetup, StringId::MacroSetup,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgSystem_MacroSetup>()); })
            .Enabled([] { return LocalControl() && Pages::Find<CDlgSystem_MacroSetup>(); }),
        KeyRow::Action(ControlId::FileManage, "File Manage", KeyStyle::Command,
                       [] { MenuHost().ShowFileManager(); })
            .Enabled(LocalControl),
        KeyRow::Action(ControlId::Update, "Update", KeyStyle::Command, [this] { OnUpdate(); })
            .Enabled(LocalControl),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Hidden(ControlId::NetworkSetup, StringId::NetworkSetup),
        KeyRow::Hidden(ControlId::Unshown8),
        KeyRow::Hidden(ControlId::Language, StringId::Language),
        KeyRow::Action(ControlId::About, StringId::About, KeyStyle::Command,
                       [] { MenuHost().OpenAboutBox(); })
            .Enabled(LocalControl),
        KeyRow::Action(ControlId::Minimize, StringId::Minimize, KeyStyle::Command,
                       [] { MenuHost().Minimize(); })
            .Enabled(LocalControl),
        KeyRow::Action(ControlId::RemoteState, StringId::Remote, KeyStyle::Value, [this] { OnRemoteState(); })
            .Value([] { return OnOffText(MenuHost().IsRemoteMode()); })
            .Enabled([] { return true; }),
        KeyRow::Action(ControlId::Exit, StringId::Exit, KeyStyle::Command, [] { MenuHost().ConfirmExit(); }),
    });
    // OK on the confirmation presets, and the preset shows the main menu;
    // Cancel, or a preset refused, comes back to Preset.
    if (!CDlgOK::Rules().Find(this))
        CDlgOK::Rules().Add({IsPanelOf<CDlgSystem>(), ConfirmReturnRule::Action,
                             [](CBaseDlg& page)
                             {
                                 // A false result means no preset took place. The page was hidden
                                 // by OnPreset, so it has to be shown again before the focus can
                                 // return to its Preset key.
                                 if (MenuHost().Preset())
                                     return;
                                 page.show();
                                 FocusPageKey(&page, int(ControlId::Preset));
                             },
                             int(ControlId::Preset)});
}

// Only puts up the panel and hides the page. What follows the answer is decided by the rule added
// in the constructor, which is found through the page passed here.
void CDlgSystem::OnPreset()
{
    MenuHost().ShowOkPanel(LoadResString(StringId::Preset), this);
    hide();
}

// In Qt isHidden() is true only after an explicit hide. A page that disappears because its parent
// window does still gets this event with isHidden() false, so the file manager stays. The base
// handler runs in both cases.
void CDlgSystem::hideEvent(QHideEvent* event)
{
    // Only when the page itself goes, not when the main window is minimised.
    if (isHidden())
        MenuHost().HideFileManager();
    CKeyTablePage::hideEvent(event);
}

// The dialog is created with this page as its parent and kept in m_update, so later calls return
// the same object and whatever state it holds carries over from one opening to the next.
CDlgUpdate* CDlgSystem::UpdateDialog()
{
    // Made when first asked for: a window of its own above this page.
    if (!m_update)
        m_update = new CDlgUpdate(this);
    return m_update;
}

void CDlgSystem::OnUpdate()
{
    UpdateDialog()->exec();
}

// The key can leave remote mode but not enter it. The flag is cleared before the refresh, so the
// LocalControl rules see local mode when the keys are updated.
void CDlgSystem::OnRemoteState()
{
    if (!MenuHost().IsRemoteMode())
        return;
    MenuHost().ClearRemoteMode();
    RefreshKeys();
}

// The keys are refreshed before the page is shown, so it comes up with the current remote state.
void CDlgSystem::ShowRemoteKey()
{
    RefreshKeys();
    ShowPageAndFocus(this, int(ControlId::RemoteState));
}

// Passes the call on to the Beeper page and then to Misc Setup, each only if it exists. For Misc
// Setup this means a full RefreshKeys, which reads the reference source and the correction state
// again. The keys of the System page itself are not refreshed here.
void CDlgSystem::ApplySettings()
{
    CDlgSystem_Misc* misc = Pages::Find<CDlgSystem_Misc>();
    if (CDlgSystem_Misc_Beeper* beeper = Pages::Find<CDlgSystem_Misc_Beeper>())
        beeper->ApplySettings();
    if (misc)
        misc->ApplySettings();
}

// Differs from ApplySettings in that Misc Setup is told to show reference source 0 without asking
// the host for the current one.
void CDlgSystem::ResetSystemPages()
{
    CDlgSystem_Misc* misc = Pages::Find<CDlgSystem_Misc>();
    if (CDlgSystem_Misc_Beeper* beeper = Pages::Find<CDlgSystem_Misc_Beeper>())
        beeper->ResetKeys();
    if (misc)
        misc->ResetKeys();
}

// ---- Misc Setup

namespace
{
// These values are passed to Key() and count the rows below the title from 0, hidden rows
// included. They must follow the table in the constructor: Ref Source is row 0 and the hidden
// System Correction row 1. A row put in front of them shifts both.
enum MiscRow
{
    kRefSource,
    kSystemCorrection,
};

// The page leaves its Ref Source key out for this model with either of
// these module types.
constexpr int32_t kModelWithoutRefSource = 6006;
constexpr int32_t kModulesWithoutRefSource[] = {61, 85};

// Model and module must both match. Model 6006 with module 61 gives true, 6006 with module 60
// gives false, and module 61 in another model gives false too.
bool HasNoRefSource()
{
    const IdentityRecord& id = Instrument().identity;
    return id.modelId == kModelWithoutRefSource &&
           std::find(std::begin(kModulesWithoutRefSource), std::end(kModulesWithoutRefSource), id.moduleType) !=
               std::end(kModulesWithoutRefSource);
}
} // namespace

CDlgSystem_Misc::CDlgSystem_Misc(QWidget* parent) : CKeyTablePage(parent)
{
    // Ref Source and System Correction have no Value callback; ShowRefSource and
    // ShowSystemCorrection write their texts. The other value shown here, the recoup switch, is
    // read from the host through its State callback, which turns a nonzero flag into 1.
    SetKeyTable({
        BackRow(StringId::MiscSetup, ControlId::MiscSetup, {Back::To<CDlgSystem>}),
        // Display only: the source is set by the remote reference commands.
        KeyRow::Action(ControlId::RefSource, StringId::RefSource, KeyStyle::Value, [] {})
            .Enabled([] { return false; })
            .HideWhen(HasNoRefSource),
        KeyRow::Hidden(ControlId::SystemCorrection, StringId::SystemCorrection),
        KeyRow::SubPage(ControlId::Beeper, StringId::Beeper,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgSystem_Misc_Beeper>()); })
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::KeyLock, StringId::KeyLock,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgSystem_Misc_Keylock>()); })
            .EnabledWithPage(),
        KeyRow::Action(ControlId::Explorer, StringId::Explorer, KeyStyle::Command, [] { OnExplorer(); }),
        KeyRow::SubPage(ControlId::ColorSetup, StringId::ColorSetup,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgSystem_Misc_Colorsetup>()); })
            .EnabledWithPage(),
        KeyRow::Hidden(ControlId::TimeSetup, StringId::TimeSetup),
        KeyRow::Hidden(ControlId::TouchCalibration, StringId::TouchCalibration),
        KeyRow::Hidden(ControlId::Luminance, StringId::Luminance),
        KeyRow::Hidden(ControlId::DemoMode, StringId::DemoMode),
        KeyRow::Toggle(ControlId::CorrectionRecoup, StringId::CorrectionRecoup,
                       [this] { OnCorrectionRecoup(); })
            .State([] { return MenuHost().GetRecoupFlag() ? 1 : 0; }),
        KeyRow::SubPage(ControlId::ChannelTraceSetup, StringId::ChannelTraceSetup,
                        []
                        { return static_cast<CBaseDlg*>(Pages::Find<CDlgSystem_Misc_ChannelTrace_Setup>()); })
            .EnabledWithPage(),
    });
}

void CDlgSystem_Misc::OnExplorer()
{
    // The desktop's file manager on the program folder, started without a
    // shell; it comes to the front by itself. Without a desktop opener
    // nothing can be shown, and the key says so.
    if (!LaunchProgram("xdg-open", {platform::ProgramFolder()}))
        platform::MessageBox(kNoFileManager, LoadResString(StringId::Notice));
}

// Sets the key text and the status pane together so that they cannot disagree. Only 1 counts as
// external; 0 or another value shows Internal and turns the pane off.
void CDlgSystem_Misc::ShowRefSource(int source)
{
    Key(kRefSource).SetValueText(source == 1 ? "External" : "Internal");
    MenuHost().SetPaneState(statpane::ExtRef, source == 1 ? 1 : 0);
}

// Writes the two texts that have no callback first, then lets the base class do its own refresh.
void CDlgSystem_Misc::RefreshKeys()
{
    ShowRefSource(MenuHost().GetRefSource());
    ShowSystemCorrection();
    CKeyTablePage::RefreshKeys();
}

// A nonzero flag counts as on, so 0 becomes 1 and anything else becomes 0. The new value goes to
// the host before the refresh, because the key's State callback reads it back from there.
void CDlgSystem_Misc::OnCorrectionRecoup()
{
    CMenuHost& host = MenuHost();
    host.SetRecoupFlag(host.GetRecoupFlag() == 0 ? 1 : 0);
    RefreshKeys();
}

// The source shown here is fixed at 0 and not read from the host, so the next RefreshKeys replaces
// it with whatever the host reports.
void CDlgSystem_Misc::ResetKeys()
{
    ShowSystemCorrection();
    ShowRefSource(0);
}

// Key and pane have opposite senses: with the correction on the pane state is 0, with it off the
// pane state is 1. The state is asked for on each call, not remembered.
void CDlgSystem_Misc::ShowSystemCorrection()
{
    // Without factory data (or with it switched off) the factory correction
    // is off here, and the pane says so.
    const bool on = IsSystemCorrectionOn();
    Key(kSystemCorrection).SetValueText(OnOffText(on));
    MenuHost().SetPaneState(statpane::SystemCorrectionOff, on ? 0 : 1);
}

// ---- Key Lock

CDlgSystem_Misc_Keylock::CDlgSystem_Misc_Keylock(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::KeyLock, ControlId::KeyLock, {Back::To<CDlgSystem_Misc>}),
        KeyRow::Action(ControlId::KeyboardLock, StringId::KeyboardLock, KeyStyle::Radio,
                       [this] { OnKeyboardLock(); })
            .Check([this] { return m_keyboardMark; }),
        KeyRow::Hidden(ControlId::TouchScreenLock, StringId::TouchScreenLock),
    });
}

// The lock is set from the page's own mark and is not read back: the mark flips first, then 1 or 0
// is sent to match it. The key's Check callback reads the same mark, so the refresh comes last.
void CDlgSystem_Misc_Keylock::OnKeyboardLock()
{
    m_keyboardMark = !m_keyboardMark;
    SetKeyboardLock(m_keyboardMark ? 1 : 0);
    RefreshKeys();
}

// ---- Network

CDlgSystem_Network::CDlgSystem_Network(QWidget* parent) : CKeyTablePage(parent)
{
    // Both keys have empty handlers and an Enabled rule that is always false. The title key leads
    // back to the System page, where the row for this page is hidden.
    SetKeyTable({
        BackRow(StringId::NetworkSetup, ControlId::NetworkSetup, {Back::To<CDlgSystem>}),
        KeyRow::Action(ControlId::LocalNetwork, StringId::LocalNetwork, KeyStyle::Command, [] {})
            .Enabled([] { return false; }),
        KeyRow::Action(ControlId::ModuleNetwork, StringId::ModuleNetwork, KeyStyle::SubPage, [] {})
            .Enabled([] { return false; }),
    });
}

CDlgSystem_Network::~CDlgSystem_Network() = default;

// ---- Remote Control

CDlgRemoteControl::CDlgRemoteControl(QWidget* parent) : CKeyTablePage(parent)
{
    // The remote input lock lets this page's keys through, so that Local
    // always ends the takeover.
    setProperty(kRemoteLockExemptProperty, true);
    SetKeyTable({
        // Back to the main menu; the takeover and its lock stay.
        BackRow("Remote Control", {Back::MainMenu}),
        KeyRow::Action(ControlId::Local, "Local", KeyStyle::Command, [this] { GoToLocal(); }),
    });
}

// Leaves the whole handover to the menu host; the page does not hide itself or touch the lock
// here.
void CDlgRemoteControl::GoToLocal()
{
    MenuHost().LeaveRemoteControl();
}
