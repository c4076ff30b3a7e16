/*
 * Builds the Display page and carries out its keys: opening sub-pages, copying data to memory, and
 * switching the title, grid, screen update, split screen and maximized views. Channel and trace
 * settings go to the model, while screen-wide ones live in the menu host and are changed through
 * the references it returns. A handler changes the value first, because the key texts and the
 * layout are worked out from it afterwards. The constructor also registers the maximize actions
 * with the soft-key host, and a page hook lets other code ask for a refresh. Both look the page up
 * when called.
 */
#include "menus/response/dlgdisplay.h"

#include <atomic>
#include <cstdio>

#include "core/globals.h"
#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pagehooks.h"
#include "menus/common/pages.h"
#include "menus/response/dlgdisplay_pages.h"
#include "menus/response/dlgformat.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/instrumentvalues.h"
#include "model/tracechangenotifier.h"
#include "platform/messagebox.h"
#include "plot/graphdrag.h"
#include "ui/softkeyhost.h"

namespace
{
// The model whose channel layout is fixed.
constexpr int32_t kFixedLayoutModel = 6002;

// Read when the key refreshes: an instrument attached after start-up
// brings its own rule.
bool ModelLocksLayout()
{
    return Instrument().identity.modelId == kFixedLayoutModel;
}

// Positions in the key table, counted from zero at the row after the title, with separators and
// hidden rows included: ActiveTraceChannel is 0, TitleLabel 13 and Update 18. Adding or removing a
// row above one of these means changing its number, or the refresh goes to another key.
enum Row
{
    kTitleLabel = 13,
    kUpdate = 18,
    kGrid = 19,
    kMultiScreen = 20,
};

constexpr StringId kDisplayModeText[] = {StringId::Data, StringId::Memory, StringId::DataAndMemory};
// Indexed directly by the trace's math operation, so the order is fixed: 0 is data divided by
// memory, 3 is data plus memory.
constexpr StringId kMathText[] = {StringId::DataDivMem, StringId::DataTimesMem, StringId::DataMinusMem,
                                  StringId::DataPlusMem};

std::string DisplayModeText(const CTrace& t)
{
    const int mode = t.GetDisplayMode();
    // The range test guards the array index; a mode from Off upwards, or below Data, reads OFF.
    return mode >= CodeOf(TraceDisplay::Data) && mode < CodeOf(TraceDisplay::Off)
               ? LoadResString(kDisplayModeText[mode])
               : "OFF";
}

std::string MathText(const CTrace& t)
{
    const int math = t.GetMathOperation();
    return math >= 0 && math < 4 ? LoadResString(kMathText[math]) : "OFF";
}
} // namespace

CDlgDisplay::CDlgDisplay(QWidget* parent) : CKeyTablePage(parent)
{
    // A row keeps a lookup instead of a page pointer, so a sub-page made after this page is still
    // found. The control id doubles as the key for SubPage, so a new sub-page row needs a case
    // there or a call to SetSubPage.
    auto sub = [this](ControlId id, StringId caption)
    { return KeyRow::SubPage(id, caption, [this, id] { return SubPage(int(id)); }); };
    SetKeyTable({
        KeyRow::Title(ControlId::Title, StringId::DisplayTitle, [this] { OnTitleKey(); }),
        sub(ControlId::ActiveTraceChannel, StringId::ActiveTraceChannel)
            .Enabled(
                [this]
                {
                    const CChannel* c = MenuChannel(-1);
                    // True only when a single channel holds a single trace, which leaves nothing
                    // to choose. One channel with two traces, or two channels with one trace each,
                    // keeps the key enabled as long as its page exists.
                    const bool oneTraceOnly =
                        MenuHost().GetChannelCount() == 1 && c && c->GetTraceCount() == 1;
                    return !oneTraceOnly && SubPage(int(ControlId::ActiveTraceChannel));
                }),
        KeyRow::Separator(ControlId::Separator5),
        // This model's channel layout is fixed.
        sub(ControlId::AllocateChannels, StringId::AllocateChannels)
            .Enabled([this] { return !ModelLocksLayout() && SubPage(int(ControlId::AllocateChannels)); }),
        KeyRow::Separator(ControlId::Separator6),
        sub(ControlId::NumOfTraces, StringId::NumOfTraces)
            .Style(KeyStyle::SubPageValue)
            .Value(
                []
                {
                    const CChannel* c = MenuChannel(-1);
                    return c ? std::to_string(c->GetTraceCount()) : std::string();
                })
            .EnabledWithPage(),
        sub(ControlId::AllocateTraces, StringId::AllocateTraces).EnabledWithPage(),
        KeyRow::Separator(ControlId::Separator7),
        sub(ControlId::Display, StringId::DisplayTitle)
            .Style(KeyStyle::SubPageValue)
            .Value(TraceValue(DisplayModeText))
            .EnabledWithPage(),
        KeyRow::Action(ControlId::DataMemory, StringId::DataMemory, KeyStyle::Command,
                       [this] { OnDataToMemory(); }),
        sub(ControlId::DataMath, StringId::DataMath)
            .Style(KeyStyle::SubPageValue)
            .Value(TraceValue(MathText))
            .Enabled(
                [this]
                {
                    const CTrace* t = MenuTrace(-1, -1);
                    return t && t->IsMemoryStored() != 0 && SubPage(int(ControlId::DataMath));
                }),
        KeyRow::Action(ControlId::Normalize, StringId::Normalize, KeyStyle::Command,
                       [this] { OnNormalize(); }),
        KeyRow::Separator(ControlId::Separator8),
        KeyRow::Action(ControlId::EditTitleLabel, StringId::EditTitleLabel, KeyStyle::Command,
                       [this] { OnEditTitleLabel(); }),
        KeyRow::Action(ControlId::TitleLabel, StringId::TitleLabel, KeyStyle::Radio,
                       [this] { OnTitleLabel(); })
            .Check(
                []
                {
                    const CChannel* c = MenuChannel(-1);
                    return c && c->IsTitleShown();
                }),
        KeyRow::Hidden(ControlId::Unshown10),
        KeyRow::Separator(ControlId::Separator9),
        KeyRow::Hidden(ControlId::Unshown3),
        KeyRow::Hidden(ControlId::Unshown4),
        KeyRow::Action(ControlId::Update, StringId::Update, KeyStyle::Value, [this] { OnUpdate(); })
            .Value([] { return OnOffText(MenuHost().DisplayUpdate()); }),
        KeyRow::Action(ControlId::Grid, StringId::Grid, KeyStyle::Value, [this] { OnGrid(); })
            .Value([] { return OnOffText(MenuHost().GridShown()); }),
        KeyRow::Action(ControlId::MultiScreen, StringId::MultiScreen, KeyStyle::Value,
                       [this] { OnMultiScreen(); })
            .Value([] { return OnOffText(MenuHost().SplitScreen()); }),
        KeyRow::Action(ControlId::MultiScreenSetting, StringId::MultiScreenSetting, KeyStyle::Command,
                       [this] { OnSplitSetting(); }),
    });
    // The host keeps these actions apart from the page, so they capture no pointer to it and find
    // it anew at each call; after the page is destroyed they do nothing.
    SoftKeyHost().SetPageAction(PageAction::MaximizeChannel,
                                []
                                {
                                    if (CDlgDisplay* page = Pages::Find<CDlgDisplay>())
                                        page->OnMaximizeChannel();
                                });
    SoftKeyHost().SetPageAction(PageAction::MaximizeTrace,
                                []
                                {
                                    if (CDlgDisplay* page = Pages::Find<CDlgDisplay>())
                                        page->OnMaximizeTrace();
                                });
}

namespace
{
// The variable exists so that its initialiser registers the hook before main runs. The lambda
// captures nothing, which lets it convert to the plain function pointer a hook needs.
const bool g_displayHook =
    SetPageHook(PageHook::DisplayPage, [] { RefreshIfVisible(Pages::Find<CDlgDisplay>()); });
} // namespace

void CDlgDisplay::SetSubPage(int keyId, CBaseDlg* page)
{
    // An entry here wins over the lookup by class in SubPage. A null page counts as an entry too:
    // SubPage then returns null, and a row that tests for its page is disabled.
    m_subPages[keyId] = page;
}

CBaseDlg* CDlgDisplay::SubPage(int keyId) const
{
    if (const auto it = m_subPages.find(keyId); it != m_subPages.end())
        return it->second;
    switch (static_cast<ControlId>(keyId))
    {
    case ControlId::ActiveTraceChannel:
        return Pages::Find<CDlgDisplay_ActiveTraceChannel>();
    case ControlId::AllocateChannels:
        return Pages::Find<CDlgDisplay_AllocChannels>();
    case ControlId::NumOfTraces:
        return Pages::Find<CDlgDisplay_NumOfTraces>();
    case ControlId::AllocateTraces:
        return Pages::Find<CDlgDisplay_AllocTraces>();
    case ControlId::Display:
        return Pages::Find<CDlgDisplay_Display>();
    case ControlId::DataMath:
        return Pages::Find<CDlgDisplay_DataMath>();
    default:
        // Null also comes back from the cases above while their page has not been made; the rows
        // test for it each time their enabled state is worked out.
        return nullptr;
    }
    return nullptr;
}

void CDlgDisplay::OpenSubPage(CBaseDlg& page)
{
    SoftKeyHost().ShowMenuPanel(&page);
    // A title entry opened by OnEditTitleLabel may still be up, so it is closed on leaving the
    // page.
    MenuHost().HideStringInput();
    hide();
}

void CDlgDisplay::RefreshKeys()
{
    // A recalled trace that shows memory holds memory.
    if (CTrace* t = MenuTrace(-1, -1); t && ShowsMemory(t->DisplaySetting()))
        t->SetMemoryStored(1);
    // The base refresh comes last because the DataMath row is enabled only when the memory flag
    // set above is there.
    CKeyTablePage::RefreshKeys();
}

// Serves both memory keys. With normalize set it also selects math operation 0, data divided by
// memory, so the trace is shown relative to the copy just taken.
void CDlgDisplay::CopyDataToMemory(bool normalize)
{
    CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    {
        // The copy must not interleave with other holders of "mutex".
        const bool locked = g_hMutex && g_hMutex->Wait() == platform::kWaitSignalled;
        t->SetMemoryStored(1);
        t->DataToMemory();
        if (normalize)
            t->SetMathOperation(0);
        // Released only when the wait succeeded, as a mutex must not be released by a thread that
        // does not hold it. The block ends before AfterFormatChange, so the follow-up work runs
        // without the mutex.
        if (locked)
            g_hMutex->Release();
    }
    // The new memory enters the data math of a held channel now.
    AfterFormatChange(-1, -1);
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
    CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    c->SetTitleShown(c->IsTitleShown() ? 0 : 1);
    RefreshRow(kTitleLabel);
    // The graphs are laid out again before the redraw, so that the channel is drawn with the
    // layout that fits the new title state.
    c->LayoutGraphs();
    MenuHost().InvalidateChannel(c->GetChannelIndex());
}

void CDlgDisplay::OnEditTitleLabel()
{
    CMenuHost& host = MenuHost();
    CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    // The title is switched on before its text is asked for, and nothing here switches it off
    // again if the entry is closed without confirming.
    c->SetTitleShown(1);
    RefreshRow(kTitleLabel);
    c->LayoutGraphs();
    host.InvalidateChannel(c->GetChannelIndex());
    char title[128];
    // The resource text is the format and takes the channel number counted from one: index 0 is
    // shown as 1. A longer result is cut to the 127 characters that fit.
    std::snprintf(title, sizeof title, LoadResString(StringId::EditChannelNTitle).c_str(),
                  c->GetChannelIndex() + 1);
    // The callback runs later, when another channel may be active, so it keeps the index of the
    // channel the entry was opened for and not a pointer to it.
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
        // Switching off changes only the flag, the key and status pane 7, which then carries the
        // notice. The channels are left as drawn.
        update = 0;
        RefreshRow(kUpdate);
        host.SetPaneText(7, LoadResString(StringId::UpdateOff));
        host.SetPaneState(7, 1);
        return;
    }
    update = 1;
    RefreshRow(kUpdate);
    host.SetPaneState(7, 0);
    // Updating is already on at this point, so the redraw asked for here brings every channel up
    // to date after the pause.
    for (int i = 0; i < host.GetChannelCount(); ++i)
        host.InvalidateChannel(i);
    if (CChannel* c = MenuChannel(-1))
        c->NotifyMarkerMenu();
}

void CDlgDisplay::OnGrid()
{
    std::atomic<int>& grid = MenuHost().GridShown();
    // The value is flipped before RefreshRow, which reads it back through the row's text function.
    grid = grid.load() ? 0 : 1;
    RefreshRow(kGrid);
    // A held channel shows the new grid at once, as a sweeping one does.
    CMenuHost& host = MenuHost();
    for (int i = 0; i < host.GetChannelCount(); ++i)
        host.InvalidateChannel(i);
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
        // Split screen and a maximized channel exclude each other: switching split on clears the
        // maximized state, and OnMaximizeChannel does nothing while split is on. Both values must
        // be settled before LayoutChannels.
        host.MaximizeChannel() = 0;
    }
    Key(kMultiScreen).SetValueText(OnOffText(split));
    host.LayoutChannels();
}

void CDlgDisplay::OnMaximizeChannel()
{
    CMenuHost& host = MenuHost();
    // MultiScreen shows every channel on its own monitor.
    if (host.SplitScreen() || host.GetChannelCount() <= 1)
        return;
    ApplyMaximizeChannel(host.MaximizeChannel() ? 0 : 1);
}

// Sets the state it is given, without the tests for split screen and channel count that
// OnMaximizeChannel makes, so a caller has to make them where they matter.
void CDlgDisplay::ApplyMaximizeChannel(int on)
{
    CMenuHost& host = MenuHost();
    host.MaximizeChannel() = on ? 1 : 0;
    host.LayoutChannels();
    // Going back brings all channels into view again, so the graphs inside each are fitted to its
    // new area; a missing channel is skipped.
    if (!on)
        for (int i = 0; i < host.GetChannelCount(); ++i)
            if (CChannel* c = host.GetChannel(i))
                c->LayoutGraphs();
    RefreshIfVisible(Pages::Find<CDlgDisplay_ActiveTraceChannel>());
    GetTraceChangeNotifier().ShowMarkerMenu();
}

void CDlgDisplay::OnMaximizeTrace()
{
    CChannel* c = MenuChannel(-1);
    // With a single trace there is nothing to enlarge over the others. The flag belongs to the
    // channel, so one channel can show a maximized trace while another shows all of its traces.
    if (!c || c->GetTraceCount() <= 1)
        return;
    ApplyMaximizeTrace(*c, c->IsMaximizeTrace() ? 0 : 1);
}

void CDlgDisplay::ApplyMaximizeTrace(CChannel& c, int on)
{
    c.SetMaximizeTrace(on ? 1 : 0);
    c.LayoutGraphs();
    // A graph that keeps its size shows or leaves out the other traces.
    c.InvalidateGraphs();
    RefreshIfVisible(Pages::Find<CDlgDisplay_ActiveTraceChannel>());
}

void CDlgDisplay::ToggleMaximizeOnDoubleClick(int channel)
{
    CDlgDisplay* page = Pages::Find<CDlgDisplay>();
    CMenuHost& host = MenuHost();
    const CChannel* c = host.GetChannel(channel);
    if (!page || !c)
        return;
    // Both decisions are taken from the state before either toggle runs, so maximizing the channel
    // cannot affect the choice for the trace. OnMaximizeTrace works on the active channel, so the
    // double-clicked channel has to be the active one by now.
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
    // The monitors are counted afresh, so a display connected since the last scan is included. One
    // monitor is not enough to split over, and then only a message appears.
    host.RescanMonitors();
    if (host.MonitorCount() > 1)
    {
        host.ShowSplitScreenSetup();
        return;
    }
    platform::MessageBox(LoadResString(StringId::ThereAreNoOtherDispalyableDevices), "", platform::kMbOk);
}

void CDlgDisplay::OnTitleKey()
{
    CBaseDlg* menu = SoftKeyHost().Panel(PanelId::MainMenu);
    // The main menu is preferred and the parent panel stands in when there is none. Focus goes to
    // the Display key, the one that leads back here.
    ShowPageAndFocus(menu ? menu : GetParentPanel(), int(ControlId::Display));
    MenuHost().HideStringInput();
    hide();
}
