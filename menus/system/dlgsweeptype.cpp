#include "menus/system/dlgsweeptype.h"

#include "app/services/globals.h"
#include "app/services/strings.h"
#include "menus/common/pages.h"
#include "menus/system/dlgsegtable.h"
#include "menus/system/dlgsweepsetup.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "ui/softkeyhost.h"

namespace
{

int ActiveSweepType()
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    return c ? c->GetSweepType() : 0;
}

bool AnySegmentOn(const CGraphDlgContainer& c)
{
    for (const SweepSegment& s : c.GetSegmentTable().segments)
        if (s.nState)
            return true;
    return false;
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
        BackRow(StringId::SweepType, 1123, {Back::To<CDlgSweepSetup>, Back::Parent})
            .Style(KeyStyle::TitleValue)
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
    PressKey(kTitleKeyId);
}

int CDlgSweepSetup_SweepType::SetSweepType(int channel, int type)
{
    CMenuHost& host = MenuHost();
    CGraphDlgContainer* c = host.GetChannel(channel);
    if (!c)
        return 0;
    int applied = 0;
    if (type == 1 || type == 2 || type == 4 || (type == 3 && AnySegmentOn(*c)))
    {
        applied = c->SetSweepType(type);
        if (applied)
        {
            c->UpdateStatusLine();
            AfterSweepTypeChange(c->GetSweepType());
            if (type == 3)
                RefreshIfVisible(Pages::Find<CDlgSweepSetup_SegTable>());
        }
    }
    else if (type == 3)
        return 0;
    host.UpdateCorrectionStatus(*c, c->GetSweepType() == c->GetCalSweepType() ? 5 : 4);
    return applied;
}

void CDlgSweepSetup_SweepType::AfterSweepTypeChange(int type)
{
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    if (type != 1)
        for (int i = 0; i < c->GetTraceCount(); ++i)
            if (CTraceInfo* t = c->GetTrace(i); t && t->IsTimeDomainOn())
            {
                // The markers stood on the time axis: bring them back onto the sweep.
                t->SetTimeDomainOn(false);
                c->RemapMarkersForTimeDomain(i);
            }
    if (type == 4)
    {
        NamedMutexScope lock;
        const double fs = c->GetStartStimulus(), fe = c->GetStopStimulus();
        const double ps = c->GetPowerSweepStart(), pe = c->GetPowerSweepStop();
        auto map = [&](double f) { return fe == fs ? ps : ps + (pe - ps) * (f - fs) / (fe - fs); };
        for (int i = 0; i < c->GetTraceCount(); ++i)
            if (CTraceInfo* t = c->GetTrace(i))
            {
                if (t->IsLimitTestOn())
                {
                    t->SetLimitTestOn(0);
                    t->SetLimitLineOn(0);
                }
                if (t->IsRippleTestOn())
                    t->SetRippleTestOn(0);
                CTraceMarker& m = t->Markers();
                m.SetSingleSearchRange(map(m.GetSingleSearchStart()), map(m.GetSingleSearchStop()));
            }
        for (int i = 0; i < CGraphDlgContainer::kSearchRanges; ++i)
        {
            const SearchRange r = c->GetSearchRange(i);
            c->SetSearchRange(i, {map(r.start), map(r.stop)});
        }
        RefreshIfVisible(s_limitPage);
        RefreshIfVisible(s_ripplePage);
    }
    for (int i = 0; i < c->GetTraceCount(); ++i)
        if (CTraceInfo* t = c->GetTrace(i))
        {
            t->SetDisplayMode(0);
            t->SetMathOperation(4);
            t->SetMemoryStored(0);
            t->SetDisplayMode(0);
        }
    c->RecalcTraceAxes();
}
