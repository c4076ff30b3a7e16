/*
 * Tracks two capacity codes, the one in force and the one chosen, and offers a shutdown on leaving
 * when they differ. Both start from the host's value, which TakeStartupCode fetches on first use;
 * the methods that compare or change the codes call it first.
 */
#include "menus/system/dlgchanneltracesetup.h"

#include "core/strings.h"
#include "core/sysconfig.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgsystem.h"
#include "platform/messagebox.h"

namespace
{
constexpr int kCodeCount = 7;
} // namespace

CDlgSystem_Misc_ChannelTrace_Setup::CDlgSystem_Misc_ChannelTrace_Setup(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{
        KeyRow::Title(ControlId::Title, StringId::ChannelTraceSetup, [this] { Leave(); })};
    // Ids and captions are both derived from a first entry plus the code, so each must stay in
    // code order.
    for (int code = 0; code < kCodeCount; ++code)
        rows.push_back(KeyRow::Radio(ControlIdAt(ControlId::CapacityCodeFirst, code),
                                     StringIdAt(StringId::OneChannel4Trace, code),
                                     [this, code] { ChooseCode(code); })
                           .Check([this, code] { return m_chosen == code; }));
    SetKeyTable(std::move(rows));
}

void CDlgSystem_Misc_ChannelTrace_Setup::TakeStartupCode()
{
    // Once: the code read at start-up does not change during the run.
    if (m_startupCodeTaken)
        return;
    // Without this flag a later refresh would set m_chosen back to the code in force and lose the
    // choice.
    m_startupCodeTaken = true;
    m_inForce = MenuHost().CapacityInForce();
    m_chosen = m_inForce;
}

void CDlgSystem_Misc_ChannelTrace_Setup::RefreshKeys()
{
    TakeStartupCode();
    CKeyTablePage::RefreshKeys();
    // Puts the cursor on the chosen code's key, which is recognised by its address.
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItem(i) == &Key(m_chosen))
            SetCurSel(i);
}

void CDlgSystem_Misc_ChannelTrace_Setup::ChooseCode(int code)
{
    if (code < 0 || code >= kCodeCount)
        return;
    // Must precede the assignment, or a first read afterwards would overwrite the new choice.
    TakeStartupCode();
    m_chosen = code;
    WriteChannelTraceSetting(code, MenuHost().SysConfigPath());
    RefreshKeys();
}

void CDlgSystem_Misc_ChannelTrace_Setup::Leave()
{
    TakeStartupCode();
    // Going back to the code in force before leaving avoids the question. Answering No still
    // leaves the page, and the written setting stays.
    if (m_chosen != m_inForce &&
        platform::MessageBox(LoadResString(StringId::DoYouWantToRestartNow), LoadResString(StringId::Notice),
                             platform::kMbYesNo) == platform::kIdYes)
    {
        MenuHost().ShutdownInstrument();
        return;
    }
    ShowPageAndFocus(Pages::Find<CDlgSystem_Misc>(), int(ControlId::ChannelTraceSetup));
    hide();
}
