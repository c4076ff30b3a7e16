#include "menus/system/dlgsweepsetup.h"

#include <algorithm>

#include "app/services/settings.h"
#include "app/services/strings.h"
#include "menus/system/dlgpower.h"
#include "menus/system/dlgsweeptype.h"
#include "menus/system/dlgtrigger.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "ui/siformat.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
enum Key
{
    kPower,
    kSweepType,
    kPoints,
    kSegmentTable,
    kMeasDelay,
    kFreqOffset,
    kTrigger,
};

struct KeyRow
{
    int id;
    unsigned captionId;
    int style;
};
constexpr KeyRow kKeys[CDlgSweepSetup::kKeyCount] = {
    {1124, 212, 5}, {1123, 221, 6}, {1122, 225, 8}, {1159, 514, 5},
    {1126, 226, 8}, {1155, 227, 5}, {1106, 130, 6},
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
} // namespace

const std::string& SweepTypeName(int type)
{
    static const std::string names[] = {LoadResString(222), LoadResString(223), LoadResString(521),
                                        LoadResString(224)};
    static const std::string none;
    return type >= 1 && type <= 4 ? names[type - 1] : none;
}

CDlgSweepSetup::CDlgSweepSetup(QWidget* parent) : CBaseDlg(parent)
{
    g_sweepSetup = this;
    BindTitleKey(m_title, 1194, [this] { OnTitleKey(); });
    for (int k = 0; k < kKeyCount; ++k)
    {
        CSkinBtn& key = m_keys[size_t(k)];
        if (k == kFreqOffset)
        {
            // The frequency offset has no place in this column: the key stays hidden.
            key.setParent(this);
            key.hide();
            continue;
        }
        std::function<void()> handler;
        switch (k)
        {
        case kPower:
            handler = [this] { Open(CDlgSweepSetup_Power::Instance()); };
            break;
        case kSweepType:
            handler = [this] { Open(CDlgSweepSetup_SweepType::Instance()); };
            break;
        case kPoints:
            handler = [this] { OnPoints(); };
            break;
        case kSegmentTable:
            handler = [this]
            {
                if (!m_segmentPage)
                    return;
                Open(m_segmentPage);
                MenuHost().ShowSegmentTable(true);
            };
            break;
        case kMeasDelay:
            handler = [this] { OnMeasDelay(); };
            break;
        case kTrigger:
            handler = [this] { Open(CDlgTrigger::Instance()); };
            break;
        default:
            break;
        }
        BindKey(key, kKeys[k].id, kKeys[k].style, std::move(handler));
    }
    SetValueKindSetter(34, [](double v) { SetPoints(int(v), -1); });
    SetValueKindSetter(36, [](double v) { SetMeasDelay(v); });
    SetKeyCaptions();
}

CDlgSweepSetup::~CDlgSweepSetup()
{
    if (g_sweepSetup == this)
    {
        g_sweepSetup = nullptr;
        SetValueKindSetter(34, {});
        SetValueKindSetter(36, {});
    }
}

CDlgSweepSetup* CDlgSweepSetup::Instance()
{
    return g_sweepSetup;
}

void CDlgSweepSetup::Open(CBaseDlg* page)
{
    if (!page)
        return;
    SoftKeyHost().ShowMenuPanel(page);
    hide();
}

void CDlgSweepSetup::OnPoints()
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    if (!c || c->GetSweepType() == 3)
        return; // the segment table decides the points
    OpenValueEntry(m_keys[kPoints], LoadResString(225), 34, 2, MaxPoints(), 5, 5, c->GetPoints());
}

void CDlgSweepSetup::OnMeasDelay()
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    OpenValueEntry(m_keys[kMeasDelay], LoadResString(226), 36, 0, 1, 5e-6, 5e-5, c->GetMeasDelay());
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
        SetKeyValue(g_sweepSetup->m_keys[kPoints], std::to_string(points));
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
        SetKeyValue(g_sweepSetup->m_keys[kMeasDelay], DelayText(c->GetMeasDelay()));
}

void CDlgSweepSetup::RefreshKeys()
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    if (c)
    {
        m_keys[kSweepType].SetValueText(SweepTypeName(c->GetSweepType()));
        m_keys[kPoints].SetValueText(std::to_string(c->GetPoints()));
        m_keys[kMeasDelay].SetValueText(DelayText(c->GetMeasDelay()));
        std::string trigger;
        if (c->IsTriggerContinuous())
            trigger = LoadResString(230);
        else if (c->IsTriggerHold())
            trigger = LoadResString(228);
        else if (c->IsTriggerSingle())
            trigger = LoadResString(229);
        m_keys[kTrigger].SetValueText(trigger);
    }
    m_keys[kPower].setEnabled(CDlgSweepSetup_Power::Instance() != nullptr);
    m_keys[kSweepType].setEnabled(CDlgSweepSetup_SweepType::Instance() != nullptr);
    m_keys[kSegmentTable].setEnabled(m_segmentPage != nullptr);
    m_keys[kTrigger].setEnabled(CDlgTrigger::Instance() != nullptr);
    SetKeyCaptions();
}

void CDlgSweepSetup::SetKeyCaptions()
{
    m_title.SetCaption(LoadResString(129));
    for (int k = 0; k < kKeyCount; ++k)
        m_keys[size_t(k)].SetCaption(LoadResString(kKeys[k].captionId));
}

void CDlgSweepSetup::OnTitleKey()
{
    CBaseDlg* menu = SoftKeyHost().Panel(PanelId::MainMenu);
    ShowPageAndFocus(menu ? menu : GetParentPanel(), 1104);
    hide();
}
