#include "menus/response/dlgdisplay.h"

#include <atomic>
#include <cstdio>

#include "app/services/globals.h"
#include "app/services/strings.h"
#include "engine/instrumentvalues.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "platform/messagebox.h"
#include "plot/graphdrag.h"
#include "ui/softkeyhost.h"
#include "ui/tracechangenotifier.h"

namespace
{
enum Key
{
    kActiveTrace = 0,
    kAllocChannels = 2,
    kNumTraces = 4,
    kAllocTraces = 5,
    kDisplayMode = 7,
    kDataToMemory = 8,
    kDataMath = 9,
    kNormalize = 10,
    kEditTitle = 12,
    kTitleLabel = 13,
    kUpdate = 18,
    kGrid = 19,
    kMultiScreen = 20,
    kSplitSetting = 21,
};

struct KeyRow
{
    int id;
    unsigned captionId; // 0: separator or hidden key
    int style;          // 0: hidden, never shown
};
constexpr KeyRow kKeys[CDlgDisplay::kKeyCount] = {
    {1032, 168, 5},  {1283, 0, 14},  {1003, 175, 5},  {1284, 0, 14},   {1135, 176, 6},  {1136, 474, 5},
    {1285, 0, 14},   {1020, 167, 6}, {1137, 476, 27}, {1304, 477, 6},  {1865, 738, 27}, {1286, 0, 14},
    {1140, 177, 27}, {1139, 178, 9}, {1299, 0, 0},    {1287, 0, 14},   {1217, 0, 0},    {1219, 0, 0},
    {1142, 179, 8},  {1224, 478, 8}, {1375, 674, 8},  {1733, 675, 27},
};

constexpr unsigned kDisplayModeText[] = {479, 480, 475};
constexpr unsigned kMathText[] = {481, 482, 483, 484};

CDlgDisplay* g_display = nullptr;

bool OpensPage(int k)
{
    return k == kActiveTrace || k == kAllocChannels || k == kNumTraces || k == kAllocTraces ||
           k == kDisplayMode || k == kDataMath;
}
} // namespace

CDlgDisplay::CDlgDisplay(QWidget* parent) : CBaseDlg(parent)
{
    g_display = this;
    BindTitleKey(m_title, 1194, [this] { OnTitleKey(); });
    for (int k = 0; k < kKeyCount; ++k)
    {
        const KeyRow& row = kKeys[k];
        CSkinBtn& key = m_keys[size_t(k)];
        if (row.style == 0)
        {
            key.setParent(this);
            key.hide();
            continue;
        }
        std::function<void()> handler;
        if (OpensPage(k))
            handler = [this, id = row.id] { OpenSubPage(id); };
        switch (k)
        {
        case kDataToMemory:
            handler = [this] { OnDataToMemory(); };
            break;
        case kNormalize:
            handler = [this] { OnNormalize(); };
            break;
        case kEditTitle:
            handler = [this] { OnEditTitleLabel(); };
            break;
        case kTitleLabel:
            handler = [this] { OnTitleLabel(); };
            break;
        case kUpdate:
            handler = [this] { OnUpdate(); };
            break;
        case kGrid:
            handler = [this] { OnGrid(); };
            break;
        case kMultiScreen:
            handler = [this] { OnMultiScreen(); };
            break;
        case kSplitSetting:
            handler = [this] { OnSplitSetting(); };
            break;
        default:
            break;
        }
        BindKey(key, row.id, row.style, std::move(handler));
    }
    // This model's channel layout is fixed.
    m_modelLocksLayout = g_IdentityRecord.modelId == 6002;
    SetKeyCaptions();
    SoftKeyHost().SetPageAction(PageAction::MaximizeChannel,
                                []
                                {
                                    if (CDlgDisplay* page = Instance())
                                        page->OnMaximizeChannel();
                                });
    SoftKeyHost().SetPageAction(PageAction::MaximizeTrace,
                                []
                                {
                                    if (CDlgDisplay* page = Instance())
                                        page->OnMaximizeTrace();
                                });
}

CDlgDisplay::~CDlgDisplay()
{
    if (g_display == this)
        g_display = nullptr;
}

CDlgDisplay* CDlgDisplay::Instance()
{
    return g_display;
}

void CDlgDisplay::SetSubPage(int keyId, CBaseDlg* page)
{
    m_subPages[keyId] = page;
}

void CDlgDisplay::OpenSubPage(int keyId)
{
    const auto it = m_subPages.find(keyId);
    if (it == m_subPages.end() || !it->second)
        return;
    SoftKeyHost().ShowMenuPanel(it->second);
    MenuHost().HideStringInput();
    hide();
}

void CDlgDisplay::RefreshKeys()
{
    CMenuHost& host = MenuHost();
    CGraphDlgContainer* c = MenuChannel(-1);
    CTraceInfo* t = MenuTrace(-1, -1);
    auto hasPage = [this](int k) { return m_subPages.count(kKeys[k].id) && m_subPages[kKeys[k].id]; };
    const bool oneTraceOnly = host.GetChannelCount() == 1 && c && c->GetTraceCount() == 1;
    m_keys[kActiveTrace].setEnabled(!oneTraceOnly && hasPage(kActiveTrace));
    m_keys[kAllocChannels].setEnabled(!m_modelLocksLayout && hasPage(kAllocChannels));
    for (int k : {kNumTraces, kAllocTraces, kDisplayMode})
        m_keys[size_t(k)].setEnabled(hasPage(k));
    m_keys[kNumTraces].SetValueText(c ? std::to_string(c->GetTraceCount()) : std::string());
    if (t)
    {
        const int mode = t->GetDisplayMode();
        m_keys[kDisplayMode].SetValueText(mode >= 0 && mode < 3 ? LoadResString(kDisplayModeText[mode])
                                                                : "OFF");
        // A recalled trace that shows memory holds memory.
        if (mode == 1 || mode == 2)
            t->SetMemoryStored(1);
        const int math = t->GetMathOperation();
        m_keys[kDataMath].SetValueText(math >= 0 && math < 4 ? LoadResString(kMathText[math]) : "OFF");
        m_keys[kDataMath].setEnabled(t->IsMemoryStored() != 0 && hasPage(kDataMath));
    }
    m_keys[kTitleLabel].SetCheck(c ? c->IsTitleShown() : 0);
    m_keys[kUpdate].SetValueText(OnOffText(host.DisplayUpdate()));
    m_keys[kGrid].SetValueText(OnOffText(host.GridShown()));
    m_keys[kMultiScreen].SetValueText(OnOffText(host.SplitScreen()));
    m_keys[kMultiScreen].setEnabled(false);
    m_keys[kSplitSetting].setEnabled(false);
    SetKeyCaptions();
}

void CDlgDisplay::SetKeyCaptions()
{
    m_title.SetCaption(LoadResString(167));
    for (int k = 0; k < kKeyCount; ++k)
        if (kKeys[k].captionId)
            m_keys[size_t(k)].SetCaption(LoadResString(kKeys[k].captionId));
}

void CDlgDisplay::CopyDataToMemory(bool normalize)
{
    CTraceInfo* t = MenuTrace(-1, -1);
    if (!t)
        return;
    {
        // The copy must not interleave with other holders of "mutex".
        const bool locked = g_hMutex && g_hMutex->Wait() == platform::kWaitSignalled;
        t->SetMemoryStored(1);
        t->DataToMemory();
        if (normalize)
            t->SetMathOperation(0);
        if (locked)
            g_hMutex->Release();
    }
    RefreshKeys();
}

void CDlgDisplay::OnDataToMemory()
{
    CopyDataToMemory(false);
}

void CDlgDisplay::OnNormalize()
{
    CopyDataToMemory(true);
}

void CDlgDisplay::OnTitleLabel()
{
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    c->SetTitleShown(c->IsTitleShown() ? 0 : 1);
    m_keys[kTitleLabel].SetCheck(c->IsTitleShown());
    c->LayoutGraphs();
    MenuHost().InvalidateChannel(c->GetChannelIndex());
}

void CDlgDisplay::OnEditTitleLabel()
{
    CMenuHost& host = MenuHost();
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    c->SetTitleShown(1);
    m_keys[kTitleLabel].SetCheck(1);
    c->LayoutGraphs();
    host.InvalidateChannel(c->GetChannelIndex());
    char title[128];
    std::snprintf(title, sizeof title, LoadResString(429).c_str(), c->GetChannelIndex() + 1);
    const int channel = c->GetChannelIndex();
    host.ShowStringInput(title,
                         [channel](const std::string& text)
                         {
                             MenuHost().SetChannelTitle(channel, text);
                             MenuHost().InvalidateChannel(channel);
                         });
}

void CDlgDisplay::OnUpdate()
{
    CMenuHost& host = MenuHost();
    std::atomic<int>& update = host.DisplayUpdate();
    if (update)
    {
        update = 0;
        m_keys[kUpdate].SetValueText("OFF");
        host.SetPaneText(7, LoadResString(450));
        host.SetPaneState(7, 1);
        return;
    }
    update = 1;
    m_keys[kUpdate].SetValueText("ON");
    host.SetPaneState(7, 0);
    for (int i = 0; i < host.GetChannelCount(); ++i)
        host.InvalidateChannel(i);
    if (CGraphDlgContainer* c = MenuChannel(-1))
        c->NotifyMarkerMenu();
}

void CDlgDisplay::OnGrid()
{
    std::atomic<int>& grid = MenuHost().GridShown();
    grid = grid.load() ? 0 : 1;
    m_keys[kGrid].SetValueText(OnOffText(grid.load()));
}

void CDlgDisplay::OnMultiScreen()
{
    CMenuHost& host = MenuHost();
    int& split = host.SplitScreen();
    if (split)
        split = 0;
    else
    {
        split = 1;
        host.MaximizeChannel() = 0;
    }
    m_keys[kMultiScreen].SetValueText(OnOffText(split));
    host.LayoutChannels();
}

void CDlgDisplay::OnMaximizeChannel()
{
    CMenuHost& host = MenuHost();
    // MultiScreen shows every channel on its own monitor.
    if (host.SplitScreen() || host.GetChannelCount() <= 1)
        return;
    int& maximize = host.MaximizeChannel();
    maximize = maximize ? 0 : 1;
    host.LayoutChannels();
    if (!maximize)
        for (int i = 0; i < host.GetChannelCount(); ++i)
            if (CGraphDlgContainer* c = host.GetChannel(i))
                c->LayoutGraphs();
    GetTraceChangeNotifier().ShowMarkerMenu();
}

void CDlgDisplay::OnMaximizeTrace()
{
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c || c->GetTraceCount() <= 1)
        return;
    c->SetMaximizeTrace(c->IsMaximizeTrace() ? 0 : 1);
    c->LayoutGraphs();
    // A graph that keeps its size shows or leaves out the other traces.
    c->InvalidateGraphs();
}

void CDlgDisplay::ToggleMaximizeOnDoubleClick(int channel)
{
    CDlgDisplay* page = Instance();
    CMenuHost& host = MenuHost();
    const CGraphDlgContainer* c = host.GetChannel(channel);
    if (!page || !c)
        return;
    const MaximizeToggles toggles = DoubleClickToggles(host.MaximizeChannel() != 0, c->IsMaximizeTrace() != 0,
                                                       host.GetChannelCount(), c->GetTraceCount());
    if (toggles.channel)
        page->OnMaximizeChannel();
    if (toggles.trace)
        page->OnMaximizeTrace();
}

void CDlgDisplay::OnSplitSetting()
{
    CMenuHost& host = MenuHost();
    if (host.MonitorCount() > 1)
    {
        host.ShowSplitScreenSetup();
        return;
    }
    platform::MessageBox(LoadResString(782), "", platform::kMbOk);
}

void CDlgDisplay::OnTitleKey()
{
    CBaseDlg* menu = SoftKeyHost().Panel(PanelId::MainMenu);
    ShowPageAndFocus(menu ? menu : GetParentPanel(), 1020);
    MenuHost().HideStringInput();
    hide();
}
