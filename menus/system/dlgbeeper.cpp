#include "menus/system/dlgbeeper.h"

#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgsystem.h"
#include "platform/beeper.h"

namespace
{

bool Never()
{
    return false;
}
} // namespace

CDlgSystem_Misc_Beeper::CDlgSystem_Misc_Beeper(QWidget* parent) : CKeyTablePage(parent)
{
    platform::SetLoudSpeakerOn(true);
    SetKeyTable({
        BackRow("< Beeper", ControlId::Beeper, {Back::To<CDlgSystem_Misc>}),
        // The completion and warning beeps show fixed states and have no
        // test sound of their own: display only.
        KeyRow::Action(ControlId::BeepComplete, "Beep Complete", KeyStyle::Value, [] {})
            .Value([]() -> KeyText { return "ON"; })
            .Enabled(Never),
        KeyRow::Action(ControlId::TestBeepComplete, "Test Beep Complete", KeyStyle::Command, [] {})
            .Enabled(Never),
        KeyRow::Action(ControlId::BeepWarning, "Beep Warning", KeyStyle::Value, [] {})
            .Value([this]() -> KeyText { return m_warningText; })
            .Enabled(Never),
        KeyRow::Action(ControlId::TestBeepWarning, "Test Beep Warning", KeyStyle::Command, [] {})
            .Enabled(Never),
        KeyRow::Action(ControlId::LoudSpeaker, "Loud Speaker", KeyStyle::Value, [this] { OnLoudSpeaker(); })
            .Value([] { return KeyText(OnOffText(platform::IsLoudSpeakerOn())); }),
        // The program plays no sound file: a file chosen here would be kept
        // for nothing, so the key stays greyed.
        KeyRow::Action(ControlId::SoundSource, "Sound Source", KeyStyle::Command, [] {}).Enabled(Never),
    });
}

void CDlgSystem_Misc_Beeper::ApplySettings()
{
    m_warningText = "OFF";
    RefreshValues();
}

void CDlgSystem_Misc_Beeper::ResetKeys()
{
    m_warningText = "ON";
    RefreshValues();
}

void CDlgSystem_Misc_Beeper::OnLoudSpeaker()
{
    platform::SetLoudSpeakerOn(!platform::IsLoudSpeakerOn());
    RefreshValues();
}
