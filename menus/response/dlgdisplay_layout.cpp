// The pages of the active trace and channel, the number of traces and the
// channel and trace layouts.
#include <QThread>
#include <algorithm>
#include <array>
#include <mutex>
#include <string>

#include "core/globals.h"
#include "core/settings.h"
#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgdisplay.h"
#include "menus/response/dlgdisplay_pages.h"
#include "model/channelsweepparameter.h"
#include "model/channel.h"
#include "model/tracechangenotifier.h"
#include "plot/windowlayout.h"
#include "ui/dlginput.h"
#include "ui/softkeyhost.h"

namespace
{

bool SeveralTraces()
{
    const CChannel* c = MenuChannel(-1);
    return c && c->GetTraceCount() >= 2;
}

bool SeveralChannels()
{
    return MenuHost().GetChannelCount() >= 2;
}

// Captions of the count keys.
constexpr std::array<const char*, 16> kCounts{"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                              "9", "10", "11", "12", "13", "14", "15", "16"};

// The first layout whose channel count is the capacity, else k itself.
int LayoutForCapacity(int k, int capacity)
{
    // ChannelCountOfLayout takes layouts numbered from 1 while the keys count from 0, hence the k
    // + 1 here and in the search. A layout that fits the capacity is taken as it is.
    if (ChannelCountOfLayout(k + 1) <= capacity)
        return k;
    // With a capacity of 4 and a key whose layout holds 6 channels, this returns the lowest i
    // whose layout holds exactly 4. The search covers i = 0 to 15, so the seventeenth layout is
    // not offered as a substitute, and without an exact match k comes back unchanged.
    for (int i = 0; i < 16; ++i)
        if (ChannelCountOfLayout(i + 1) == capacity)
            return i;
    return k;
}
} // namespace

// ---- Active Trace/Channel

CDlgDisplay_ActiveTraceChannel::CDlgDisplay_ActiveTraceChannel(QWidget* parent) : CKeyTablePage(parent)
{
    // The Enabled and Check functions read the model whenever they are called, so the table holds
    // no copy of the trace count, the channel count or the maximize modes.
    SetKeyTable({
        BackRow(StringId::ActiveTraceChannel, ControlId::ActiveTraceChannel,
                {Back::To<CDlgDisplay>, Back::Parent}),
        KeyRow::Action(ControlId::NextTrace, StringId::NextTrace, KeyStyle::Command,
                       [this] { OnNextTrace(); })
            .Enabled(SeveralTraces),
        KeyRow::Action(ControlId::PreviousTrace, StringId::PreviousTrace, KeyStyle::Command,
                       [this] { OnPreviousTrace(); })
            .Enabled(SeveralTraces),
        KeyRow::Action(ControlId::MaximizeTrace, StringId::MaximizeTrace, KeyStyle::Radio,
                       []
                       {
                           // The mode switch belongs to the Display page, so the key only forwards
                           // to it and does nothing while that page does not exist.
                           if (CDlgDisplay* display = Pages::Find<CDlgDisplay>())
                               display->OnMaximizeTrace();
                       })
            .Check(
                []
                {
                    const CChannel* c = MenuChannel(-1);
                    return c && c->IsMaximizeTrace();
                })
            .Enabled(SeveralTraces),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Action(ControlId::NextChannel, StringId::NextChannel, KeyStyle::Command,
                       [this] { OnNextChannel(); })
            .Enabled(SeveralChannels),
        KeyRow::Action(ControlId::PreviousChannel, StringId::PreviousChannel, KeyStyle::Command,
                       [this] { OnPreviousChannel(); })
            .Enabled(SeveralChannels),
        KeyRow::Action(ControlId::MaximizeChannel, StringId::MaximizeChannel, KeyStyle::Radio,
                       []
                       {
                           if (CDlgDisplay* display = Pages::Find<CDlgDisplay>())
                               display->OnMaximizeChannel();
                       })
            .Check([] { return MenuHost().MaximizeChannel() != 0; })
            .Enabled(SeveralChannels),
    });
    // The shortcut keys step the trace and the channel as these keys do.
    const std::pair<PageAction, void (CDlgDisplay_ActiveTraceChannel::*)()> steps[] = {
        {PageAction::PreviousChannel, &CDlgDisplay_ActiveTraceChannel::OnPreviousChannel},
        {PageAction::NextChannel, &CDlgDisplay_ActiveTraceChannel::OnNextChannel},
        {PageAction::PreviousTrace, &CDlgDisplay_ActiveTraceChannel::OnPreviousTrace},
        {PageAction::NextTrace, &CDlgDisplay_ActiveTraceChannel::OnNextTrace},
    };
    for (const auto& entry : steps)
    {
        // The member pointer is copied out so that the lambda holds it by value; the steps array
        // is gone once the constructor returns.
        const auto step = entry.second;
        SoftKeyHost().SetPageAction(entry.first,
                                    [step]
                                    {
                                        // The page is looked up when the shortcut runs instead of
                                        // capturing this, so a registered action never holds a
                                        // pointer to a page that has been destroyed.
                                        if (CDlgDisplay_ActiveTraceChannel* page =
                                                Pages::Find<CDlgDisplay_ActiveTraceChannel>())
                                            (page->*step)();
                                    });
    }
}

void CDlgDisplay_ActiveTraceChannel::StepTrace(int step)
{
    CMenuHost& host = MenuHost();
    const int c = host.GetActiveChannel();
    const CChannel* channel = host.GetChannel(c);
    const int n = channel ? channel->GetTraceCount() : 0;
    // A missing channel counts as 0 traces, so this one test also keeps the null channel and a
    // modulo by zero away from the next line.
    if (n <= 1)
        return;
    // Adding n before the modulo keeps the left side from going negative when stepping back. With
    // 4 traces, trace 0 and step -1 give (0 - 1 + 4) % 4 = 3, and trace 3 with step 1 gives 8 % 4
    // = 0, so both ends wrap round.
    const int t = (channel->GetActiveTrace() + step + n) % n;
    CDlgDisplay::ActivateTrace(c, t);
    RefreshKeys();
}

void CDlgDisplay_ActiveTraceChannel::StepChannel(int step)
{
    CMenuHost& host = MenuHost();
    const int n = host.GetChannelCount();
    if (n <= 1)
        return;
    // Wraps as StepTrace does: with 3 channels, channel 2 and step 1 give (2 + 1 + 3) % 3 = 0.
    const int a = (host.GetActiveChannel() + step + n) % n;
    const CChannel* channel = host.GetChannel(a);
    if (!channel)
        return;
    // The new channel's own active trace goes along with it, so stepping through the channels
    // keeps the trace selected in each of them.
    host.SetActiveChannelTrace(a, channel->GetActiveTrace());
    // A maximized channel gives the screen to the new active one.
    if (host.MaximizeChannel())
        host.LayoutChannels();
    RefreshKeys();
    GetTraceChangeNotifier().ShowMarkerMenu();
}

int CDlgDisplay_ActiveTraceChannel::SetMaximizeChannel(int on)
{
    CMenuHost& host = MenuHost();
    // Any non-zero request becomes 1, so that comparing it with the stored mode does not take 5
    // and 1 for different states and lay the screen out for nothing.
    on = on ? 1 : 0;
    if (host.SplitScreen() && on)
        return 0;
    // ApplyMaximizeChannel leaves the checks to its callers, so the MultiScreen test above has to
    // stay ahead of it. A mode that is already set still counts as success.
    if (host.MaximizeChannel() != on)
        CDlgDisplay::ApplyMaximizeChannel(on);
    return 1;
}

void CDlgDisplay_ActiveTraceChannel::SetMaximizeTrace(int on, int channel)
{
    CMenuHost& host = MenuHost();
    // The index is checked against the channel count and not only for null, because GetChannel can
    // also return channels beyond that count: SelectLayout numbers new channels through it before
    // it raises the count.
    CChannel* c =
        channel >= 0 && channel < host.GetChannelCount() ? host.GetChannel(channel) : nullptr;
    on = on ? 1 : 0;
    if (c && c->GetTraceCount() > 1 && c->IsMaximizeTrace() != on)
        CDlgDisplay::ApplyMaximizeTrace(*c, on);
}

// ---- Num of Traces

CDlgDisplay_NumOfTraces::CDlgDisplay_NumOfTraces(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{BackRow(StringId::NumOfTraces, ControlId::NumOfTraces,
                                     {Back::To<CDlgDisplay>, Back::Parent})};
    // All 16 rows are made and those above the capacity are hidden, so row i always stands for i +
    // 1 traces. The hide condition is a plain value worked out here, so g_MaxTraces must be set
    // before the page is built.
    for (int i = 0; i < 16; ++i)
        rows.push_back(KeyRow::Radio(ControlIdAt(ControlId::LayoutFirst, i), kCounts[size_t(i)],
                                     [i] { SetNumberOfTraces(i + 1, -1); })
                           .Check(
                               [i]
                               {
                                   const CChannel* c = MenuChannel(-1);
                                   return c && c->GetTraceCount() == i + 1;
                               })
                           .HideIf(i + 1 > g_MaxTraces));
    SetKeyTable(std::move(rows));
}

bool CDlgDisplay_NumOfTraces::SetNumberOfTraces(int n, int channel)
{
    CMenuHost& host = MenuHost();
    CChannel* c = MenuChannel(channel);
    // This can be called from a thread other than the bar's, and Qt widgets may only be touched
    // from the thread they live in, so a caller on another thread leaves the bar alone. The bar is
    // closed before the count is compared, so it goes away even when the number of traces stays
    // the same.
    if (CDlgInput* bar = SoftKeyHost().InputBar();
        bar && bar->isVisible() && QThread::currentThread() == bar->thread())
    {
        bar->hide();
        SoftKeyHost().ArrangeChannels();
    }
    if (!c || c->GetTraceCount() == n)
        return false;
    // From here on the count really changes, so the redraw and the refresh of the two pages are
    // spent only on a change.
    c->SetTraceCount(n);
    host.InvalidateChannel(c->GetChannelIndex());
    RefreshIfVisible(Pages::Find<CDlgDisplay_NumOfTraces>());
    RefreshIfVisible(Pages::Find<CDlgDisplay>());
    return true;
}

// ---- Allocate Channels

CDlgDisplay_AllocChannels::CDlgDisplay_AllocChannels(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{
        BackRow(StringId::AllocateChannels, ControlId::AllocateChannels,
                {Back::To<CDlgDisplay>, Back::Parent})};
    // The first 16 keys take consecutive control ids from LayoutFirst; the last layout has an id
    // of its own outside that run.
    for (int k = 0; k < 17; ++k)
    {
        // The layout's name draws it: digits are channels, "_" a new row.
        static std::array<std::string, 17> captions;
        // The row is given only a character pointer, so the text sits in static storage and stays
        // valid after the constructor returns.
        captions[size_t(k)] = ChannelLayoutName(k + 1);
        rows.push_back(
            KeyRow::Radio(k < 16 ? ControlIdAt(ControlId::LayoutFirst, k) : int(ControlId::Layout8x4),
                          captions[size_t(k)].c_str(), [this, k] { OnLayoutKey(k); })
                .Check([k] { return MenuHost().GetChannelLayout() == k + 1; })
                .HideIf(ChannelCountOfLayout(k + 1) > g_MaxChannels));
    }
    SetKeyTable(std::move(rows));
}

void CDlgDisplay_AllocChannels::OnLayoutKey(int k)
{
    // The capacity is applied here and not in SelectLayout, so a direct caller of SelectLayout
    // gets exactly the layout it names.
    SelectLayout(LayoutForCapacity(k, g_MaxChannels));
    RefreshKeys();
}

void CDlgDisplay_AllocChannels::SelectLayout(int k)
{
    // A channel count of 0 marks a layout number that does not exist; it is turned away before any
    // state changes.
    const int n = ChannelCountOfLayout(k + 1);
    if (n == 0)
        return;
    CMenuHost& host = MenuHost();
    host.RunOnUiThread(
        [&host, k, n]
        {
            // The old count is read before SetChannelCount below, as it marks where the new
            // channels begin.
            const int old = host.GetChannelCount();
            host.SetChannelLayout(k + 1);
            if (n > old)
            {
                // Channel numbers must not change under a sweep that reads them.
                const bool locked = g_hMutex && g_hMutex->Wait() == platform::kWaitSignalled;
                // Going from 2 to 4 channels visits indexes 2 and 3 and numbers them 3 and 4.
                // Existing channels keep their numbers, and a smaller layout renumbers nothing.
                for (int i = old; i < n; ++i)
                    if (CChannel* c = host.GetChannel(i))
                        if (CChannelSweepParameter* sweep = c->GetSweepParameters())
                            sweep->SetChannelNumber(i + 1);
                // Only a wait that succeeded owns the mutex, so only then may it be released.
                if (locked)
                    g_hMutex->Release();
            }
            // MaximizeChannel() and SplitScreen() return references, so these assignments change
            // the host's own state. Both modes, the split lists and the count are settled before
            // LayoutChannels, so that it works on the final state.
            host.MaximizeChannel() = 0;
            ClearAllSplitChannels();
            host.SetChannelCount(n);
            host.SplitScreen() = 0;
            host.LayoutChannels();
            RefreshIfVisible(Pages::Find<CDlgDisplay_AllocChannels>());
            RefreshIfVisible(Pages::Find<CDlgDisplay>());
            GetTraceChangeNotifier().ShowMarkerMenu();
        });
}

namespace
{
// Guards g_splitLists. The functions below take it themselves, and std::mutex is not recursive, so
// none of them may be called with it held.
std::mutex g_splitLock;
std::array<std::vector<int>, CDlgDisplay_AllocChannels::kSplitScreens> g_splitLists;
} // namespace

void CDlgDisplay_AllocChannels::AddSplitChannel(int screen, int channel)
{
    if (screen < 0 || screen >= kSplitScreens || channel < 0 || channel >= kSplitScreens)
        return;
    std::lock_guard lock(g_splitLock);
    // Channels stay in the order they were added, and a channel added twice is listed twice.
    g_splitLists[size_t(screen)].push_back(channel);
}

void CDlgDisplay_AllocChannels::ClearSplitChannels(int screen)
{
    if (screen < 0 || screen >= kSplitScreens)
        return;
    std::lock_guard lock(g_splitLock);
    // Swapping with an empty temporary gives the list's memory back, whereas clear() would keep
    // its capacity.
    std::vector<int>().swap(g_splitLists[size_t(screen)]);
}

void CDlgDisplay_AllocChannels::ClearAllSplitChannels()
{
    // The lock is taken anew for each screen, so a reader on another thread may see some lists
    // already empty and others still filled.
    for (int s = 0; s < kSplitScreens; ++s)
        ClearSplitChannels(s);
}

std::vector<std::vector<int>> CDlgDisplay_AllocChannels::SplitChannelLists()
{
    // The lists are copied under the lock, so the caller can walk the result without it. There are
    // always kSplitScreens entries, the index being the screen, and an unused screen has an empty
    // list.
    std::lock_guard lock(g_splitLock);
    return {g_splitLists.begin(), g_splitLists.end()};
}

// ---- Allocate Traces

CDlgDisplay_AllocTraces::CDlgDisplay_AllocTraces(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{BackRow(StringId::AllocateTraces, ControlId::AllocateTraces,
                                     {Back::To<CDlgDisplay>, Back::Parent})};
    // Trace layout codes count from 0 and equal the key index, unlike the channel layouts, which
    // need k + 1.
    for (int k = 0; k < 16; ++k)
    {
        static std::array<std::string, 16> captions;
        // Static for the same reason as the channel layout captions: the row gets only a pointer
        // to the characters.
        captions[size_t(k)] = TraceLayoutName(k);
        rows.push_back(KeyRow::Radio(ControlIdAt(ControlId::LayoutFirst, k), captions[size_t(k)].c_str(),
                                     [this, k]
                                     {
                                         SetTraceLayout(MenuHost().GetActiveChannel(), k);
                                         RefreshKeys();
                                     })
                           .Check(
                               [k]
                               {
                                   const CChannel* c = MenuChannel(-1);
                                   return c && c->GetTraceLayout() == k;
                               })
                           .HideIf(CChannel::GraphCountForLayout(k) > g_MaxTraces));
    }
    SetKeyTable(std::move(rows));
}

void CDlgDisplay_AllocTraces::SetTraceLayout(int channel, int code)
{
    CMenuHost& host = MenuHost();
    // A graph count of 0 marks an unknown layout code, so a bad code or channel is dropped before
    // anything is handed to the user-interface thread.
    if (CChannel::GraphCountForLayout(code) == 0 || !host.GetChannel(channel))
        return;
    host.RunOnUiThread(
        [&host, channel, code]
        {
            // The channel is looked up again when the work runs, and the pointer tested above is
            // not carried over.
            CChannel* c = host.GetChannel(channel);
            if (!c)
                return;
            {
                // The graphs are drawn from under the channel's lock.
                std::lock_guard lock(c->GetDataCritSect());
                c->SetGraphCount(code);
            }
            // The graphs are laid out after the lock is released, as trace activation also calls
            // LayoutGraphs without holding it.
            c->LayoutGraphs();
            host.InvalidateChannel(channel);
            RefreshIfVisible(Pages::Find<CDlgDisplay_AllocTraces>());
        });
}
