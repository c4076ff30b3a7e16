/*
 * Lets the user pick the sweep type of the active channel and applies the choice. A key press
 * enters OnTypeKey, which drops requests that change nothing or clash with a time-domain trace,
 * then passes to the static SetSweepType, which has the ops layer change the channel. The marks
 * and the title value are read from the channel through callbacks, so the page keeps no copy of
 * the type.
 */
#include "menus/system/dlgsweeptype.h"

#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgsegtable.h"
#include "menus/system/dlgsweepsetup.h"
#include "model/channel.h"
#include "ops/sweep.h"
#include "ui/softkeyhost.h"

namespace
{

bool ActiveSweepTypeIs(SweepType type)
{
    // Without an active channel no type matches, so no radio key is marked.
    const CChannel* c = MenuChannel(-1);
    return c && c->SweepTypeSetting() == type;
}

std::string ActiveSweepTypeName()
{
    const CChannel* c = MenuChannel(-1);
    return c ? SweepTypeName(c->SweepTypeSetting()) : std::string();
}

bool AnyTimeDomain(CChannel& c)
{
    // Empty trace slots are skipped, and one trace with the transform on is enough.
    for (int i = 0; i < c.GetTraceCount(); ++i)
        if (const CTrace* t = c.GetTrace(i); t && t->IsTimeDomainOn())
            return true;
    return false;
}

} // namespace

CDlgSweepSetup_SweepType::CDlgSweepSetup_SweepType(QWidget* parent) : CKeyTablePage(parent)
{
    auto type = [this](ControlId id, StringId caption, SweepType type)
    {
        return KeyRow::Radio(id, caption, [this, type] { OnTypeKey(type); })
            .Check([type] { return ActiveSweepTypeIs(type); });
    };
    SetKeyTable({
        BackRow(StringId::SweepType, ControlId::SweepType, {Back::To<CDlgSweepSetup>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(ActiveSweepTypeName),
        type(ControlId::LinFreq, StringId::LinFreq, SweepType::LinearFrequency),
        type(ControlId::LogFreq, StringId::LogFreq, SweepType::LogFrequency),
        type(ControlId::Segment, StringId::Segment, SweepType::Segment),
        type(ControlId::PowerSweep, StringId::PowerSweep, SweepType::PowerSweep),
    });
}

void CDlgSweepSetup_SweepType::OnTypeKey(SweepType type)
{
    CChannel* c = MenuChannel(-1);
    if (!c || c->SweepTypeSetting() == type)
        return;
    // Only a linear frequency axis carries a time-domain transform.
    if (type != SweepType::LinearFrequency && AnyTimeDomain(*c))
        return;
    SetSweepType(c->GetChannelIndex(), type);
    // The title key is this page's back row, so pressing it leaves the page once a type is picked.
    PressKey(kTitleKeyId);
}

int CDlgSweepSetup_SweepType::SetSweepType(int channel, int type)
{
    return SetSweepType(channel, ToSweepType(type));
}

int CDlgSweepSetup_SweepType::SetSweepType(int channel, SweepType type)
{
    CMenuHost& host = MenuHost();
    CChannel* c = host.GetChannel(channel);
    if (!c)
        return 0;
    const ops::SweepStatus status = ops::SetSweepType(*c, CodeOf(type));
    if (status == ops::SweepStatus::Refused)
        return 0;
    // The segment table page needs a refresh only when the type really became Segment. A status
    // that is neither Refused nor Changed still updates the correction indication below, but
    // returns 0.
    if (status == ops::SweepStatus::Changed && type == SweepType::Segment)
        RefreshIfVisible(Pages::Find<CDlgSweepSetup_SegTable>());
    host.UpdateCorrectionStatus(*c, ops::SweepTypeCorrectionCode(*c));
    return status == ops::SweepStatus::Changed ? 1 : 0;
}
