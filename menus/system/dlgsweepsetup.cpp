#include "menus/system/dlgsweepsetup.h"

#include <algorithm>

#include "app/services/settings.h"
#include "app/services/strings.h"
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

CDlgSweepSetup* g_sweepSetup = nullptr;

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
        return LoadResString(230);
    if (c.IsTriggerHold())
        return LoadResString(228);
    return c.IsTriggerSingle() ? LoadResString(229) : "";
}
} // namespace

const std::string& SweepTypeName(SweepType type)
{
    static const std::string names[] = {LoadResString(222), LoadResString(223), LoadResString(521),
                                        LoadResString(224)};
    static const std::string none;
    const int first = CodeOf(SweepType::LinearFrequency);
    const int code = CodeOf(type);
    return code >= first && code <= CodeOf(SweepType::PowerSweep) ? names[code - first] : none;
}

CDlgSweepSetup::CDlgSweepSetup(QWidget* parent) : CKeyTablePage(parent)
{
    g_sweepSetup = this;
    SetKeyTable({
        KeyRow::Title(1194, 129, [this] { OnTitleKey(); }),
        KeyRow::SubPage(1124, 212, [] { return CDlgSweepSetup_Power::Instance(); }).EnabledWithPage(),
        KeyRow::SubPage(1123, 221, [] { return CDlgSweepSetup_SweepType::Instance(); })
            .Style(6)
            .Value(
                ChannelValue([](const CGraphDlgContainer& c) { return SweepTypeName(c.SweepTypeSetting()); }))
            .EnabledWithPage(),
        KeyRow::Entry(
            1122, 225, 34, [this] { OnPoints(); }, [](double v) { SetPoints(int(v), -1); })
            .Value(ChannelValue([](const CGraphDlgContainer& c) { return std::to_string(c.GetPoints()); })),
        KeyRow::Action(1159, 514, 5, [this] { OnSegmentTable(); })
            .Enabled([] { return CDlgSweepSetup_SegTable::Instance() != nullptr; }),
        KeyRow::Entry(
            1126, 226, 36, [this] { OnMeasDelay(); }, SetMeasDelay)
            .Value(ChannelValue([](const CGraphDlgContainer& c) { return DelayText(c.GetMeasDelay()); })),
        KeyRow::SubPage(1155, 227, [] { return CDlgSweepSetup_FreqOffSet::Instance(); }).EnabledWithPage(),
        KeyRow::SubPage(1106, 130, [] { return CDlgTrigger::Instance(); })
            .Style(6)
            .Value(ChannelValue(TriggerText))
            .EnabledWithPage(),
        // The amplifier compression test: its mode and its page.
        KeyRow::Action(1940, 857, 5, [] { CDlgSweepSetup_PowerTest::EnterMode(); })
            .Enabled([] { return CDlgSweepSetup_PowerTest::Instance() != nullptr; }),
    });
}

CDlgSweepSetup::~CDlgSweepSetup()
{
    if (g_sweepSetup == this)
        g_sweepSetup = nullptr;
}

CDlgSweepSetup* CDlgSweepSetup::Instance()
{
    return g_sweepSetup;
}

void CDlgSweepSetup::OnSegmentTable()
{
    CDlgSweepSetup_SegTable* page = CDlgSweepSetup_SegTable::Instance();
    if (!page)
        return;
    OpenSubPage(*page);
    MenuHost().ShowSegmentTable(true);
}

void CDlgSweepSetup::OnPoints()
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    if (!c || c->SweepTypeSetting() == SweepType::Segment)
        return; // the segment table decides the points
    OpenValueEntry(Key(kPoints), LoadResString(225), 34, 2, MaxPoints(), 5, 5, c->GetPoints());
}

void CDlgSweepSetup::OnMeasDelay()
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    OpenValueEntry(Key(kMeasDelay), LoadResString(226), 36, 0, 1, 5e-6, 5e-5, c->GetMeasDelay());
}

int CDlgSweepSetup::SetPoints(int points, int channel)
{
    CGraphDlgContainer* c = MenuChannel(channel);
    if (!c)
        return 0;
    points = std::min(points, MaxPoints());
    if (points == c->GetPoints())
        return 0;
    if (g_sweepSetup && c->GetChannelIndex() == MenuHost().GetActiveChannel())
        SetKeyValue(g_sweepSetup->Key(kPoints), std::to_string(points));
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
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    c->SetMeasDelay(seconds);
    if (g_sweepSetup)
        SetKeyValue(g_sweepSetup->Key(kMeasDelay), DelayText(c->GetMeasDelay()));
}

void CDlgSweepSetup::OnTitleKey()
{
    CBaseDlg* menu = SoftKeyHost().Panel(PanelId::MainMenu);
    ShowPageAndFocus(menu ? menu : GetParentPanel(), 1104);
    hide();
}
