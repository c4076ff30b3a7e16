#include "menus/system/dlgsweepsetup.h"

#include <algorithm>

#include "app/services/settings.h"
#include "app/services/strings.h"
#include "menus/common/pages.h"
#include "menus/system/dlgfreqoffset.h"
#include "menus/system/dlgpower.h"
#include "menus/system/dlgpowertest.h"
#include "menus/system/dlgsegtable.h"
#include "menus/system/dlgsweeptype.h"
#include "menus/system/dlgtrigger.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "ui/siformat.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
enum Row
{
    kPoints = 2,
    kMeasDelay = 4,
};

int MaxPoints()
{
    return std::clamp(g_MaxPoints, 2, CGraphDlgContainer::kPoints);
}

std::string DelayText(double s)
{
    std::string prefix, text;
    FormatSIValue(s, prefix, text);
    return text + "s";
}

std::string TriggerText(const CGraphDlgContainer& c)
{
    if (c.IsTriggerContinuous())
        return LoadResString(StringId::Continuous);
    if (c.IsTriggerHold())
        return LoadResString(StringId::Hold);
    return c.IsTriggerSingle() ? LoadResString(StringId::Single) : "";
}
} // namespace

const std::string& SweepTypeName(int type)
{
    static const std::string names[] = {LoadResString(StringId::LinFreq), LoadResString(StringId::LogFreq),
                                        LoadResString(StringId::Segment),
                                        LoadResString(StringId::PowerSweep)};
    static const std::string none;
    return type >= 1 && type <= 4 ? names[type - 1] : none;
}

CDlgSweepSetup::CDlgSweepSetup(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::SweepSetup, 1104, {Back::MainMenu, Back::Parent}),
        KeyRow::SubPage(ControlId::Power, StringId::Power, [] { return Pages::Find<CDlgSweepSetup_Power>(); })
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::SweepType, StringId::SweepType,
                        [] { return Pages::Find<CDlgSweepSetup_SweepType>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(ChannelValue([](const CGraphDlgContainer& c) { return SweepTypeName(c.GetSweepType()); }))
            .EnabledWithPage(),
        KeyRow::Entry(
            ControlId::Points, StringId::Points, ValueKind::Points, [this] { OnPoints(); },
            [](double v) { SetPoints(int(v), -1); })
            .Value(ChannelValue([](const CGraphDlgContainer& c) { return std::to_string(c.GetPoints()); })),
        KeyRow::Action(ControlId::SegmentTable, StringId::SegmentTable, KeyStyle::SubPage,
                       [this] { OnSegmentTable(); })
            .Enabled([] { return Pages::Find<CDlgSweepSetup_SegTable>() != nullptr; }),
        KeyRow::Entry(
            ControlId::MeasDelay, StringId::MeasDelay, ValueKind::MeasDelay, [this] { OnMeasDelay(); },
            SetMeasDelay)
            .Value(ChannelValue([](const CGraphDlgContainer& c) { return DelayText(c.GetMeasDelay()); })),
        KeyRow::SubPage(ControlId::FrequencyOffset, StringId::FrequencyOffset,
                        [] { return Pages::Find<CDlgSweepSetup_FreqOffSet>(); })
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::Trigger, StringId::Trigger, [] { return Pages::Find<CDlgTrigger>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(ChannelValue(TriggerText))
            .EnabledWithPage(),
        // The amplifier compression test: its mode and its page.
        KeyRow::Action(ControlId::PowerTest, StringId::PowerTest, KeyStyle::SubPage,
                       [] { CDlgSweepSetup_PowerTest::EnterMode(); })
            .Enabled([] { return Pages::Find<CDlgSweepSetup_PowerTest>() != nullptr; }),
    });
}

void CDlgSweepSetup::OnSegmentTable()
{
    CDlgSweepSetup_SegTable* page = Pages::Find<CDlgSweepSetup_SegTable>();
    if (!page)
        return;
    OpenSubPage(*page);
    MenuHost().ShowSegmentTable(true);
}

void CDlgSweepSetup::OnPoints()
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    if (!c || c->GetSweepType() == 3)
        return; // the segment table decides the points
    OpenValueEntry(Key(kPoints), LoadResString(StringId::Points), ValueKind::Points, 2, MaxPoints(), 5, 5,
                   c->GetPoints());
}

void CDlgSweepSetup::OnMeasDelay()
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    OpenValueEntry(Key(kMeasDelay), LoadResString(StringId::MeasDelay), ValueKind::MeasDelay, 0, 1, 5e-6,
                   5e-5, c->GetMeasDelay());
}

int CDlgSweepSetup::SetPoints(int points, int channel)
{
    CDlgSweepSetup* sweepSetup = Pages::Find<CDlgSweepSetup>();
    CGraphDlgContainer* c = MenuChannel(channel);
    if (!c)
        return 0;
    points = std::min(points, MaxPoints());
    if (points == c->GetPoints())
        return 0;
    if (sweepSetup && c->GetChannelIndex() == MenuHost().GetActiveChannel())
        SetKeyValue(sweepSetup->Key(kPoints), std::to_string(points));
    if (!c->SetSweepPoints(points, true))
        return 0;
    c->UpdateStatusLine();
    for (int i = 0; i < c->GetTraceCount(); ++i)
        if (CTraceInfo* t = c->GetTrace(i))
        {
            if (t->IsTimeDomainOn())
                t->RebuildTimeDomainAxis(points);
            if (t->GetMathOperation() != 4)
            {
                t->SetDisplayMode(0);
                t->SetMathOperation(4);
            }
            t->SetMemoryStored(0);
            t->SetDisplayMode(0);
        }
    c->RecalcTraceAxes();
    return 1;
}

void CDlgSweepSetup::SetMeasDelay(double seconds)
{
    CDlgSweepSetup* sweepSetup = Pages::Find<CDlgSweepSetup>();
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    c->SetMeasDelay(seconds);
    if (sweepSetup)
        SetKeyValue(sweepSetup->Key(kMeasDelay), DelayText(c->GetMeasDelay()));
}
