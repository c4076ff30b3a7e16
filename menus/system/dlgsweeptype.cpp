#include "menus/system/dlgsweeptype.h"

#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgsegtable.h"
#include "menus/system/dlgsweepsetup.h"
#include "model/graphdlgcontainer.h"
#include "ops/sweep.h"
#include "ui/softkeyhost.h"

namespace
{

int ActiveSweepType()
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    return c ? c->GetSweepType() : 0;
}

bool AnyTimeDomain(CGraphDlgContainer& c)
{
    for (int i = 0; i < c.GetTraceCount(); ++i)
        if (const CTraceInfo* t = c.GetTrace(i); t && t->IsTimeDomainOn())
            return true;
    return false;
}

} // namespace

CDlgSweepSetup_SweepType::CDlgSweepSetup_SweepType(QWidget* parent) : CKeyTablePage(parent)
{
    auto type = [this](int id, unsigned caption, int type)
    {
        return KeyRow::Radio(id, caption, [this, type] { OnTypeKey(type); })
            .Check([type] { return ActiveSweepType() == type; });
    };
    SetKeyTable({
        KeyRow::Title(1194, 221, [this] { OnTitleKey(); })
            .Style(4)
            .Value([] { return SweepTypeName(ActiveSweepType()); }),
        type(1150, 222, 1),
        type(1151, 223, 2),
        type(1152, 521, 3),
        type(1153, 224, 4),
    });
}

void CDlgSweepSetup_SweepType::OnTypeKey(int type)
{
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c || c->GetSweepType() == type)
        return;
    // Only a linear frequency axis carries a time-domain transform.
    if (type != 1 && AnyTimeDomain(*c))
        return;
    SetSweepType(c->GetChannelIndex(), type);
    OnTitleKey();
}

int CDlgSweepSetup_SweepType::SetSweepType(int channel, int type)
{
    CMenuHost& host = MenuHost();
    CGraphDlgContainer* c = host.GetChannel(channel);
    if (!c)
        return 0;
    const ops::SweepStatus status = ops::SetSweepType(*c, type);
    if (status == ops::SweepStatus::Refused)
        return 0;
    if (status == ops::SweepStatus::Changed && type == 3)
        RefreshIfVisible(Pages::Find<CDlgSweepSetup_SegTable>());
    host.UpdateCorrectionStatus(*c, ops::SweepTypeCorrectionCode(*c));
    return status == ops::SweepStatus::Changed ? 1 : 0;
}

void CDlgSweepSetup_SweepType::OnTitleKey()
{
    CDlgSweepSetup* sweepSetup = Pages::Find<CDlgSweepSetup>();
    ShowPageAndFocus(sweepSetup ? sweepSetup : GetParentPanel(), 1123);
    hide();
}
