/*
 * Backs the menu pages and remote commands with one replaceable host object, reached through
 * MenuHost(), which falls back to a default instance until another is installed. Setters store
 * their value in the host or pass it to the model, the engine's flags or the error correction.
 * Updates of a channel window are then handed to the thread that owns it through OnWidgetThread,
 * so a caller on another thread does not touch widgets itself. The status label maps and the pane
 * maps have separate mutexes, held just for the map access. Free helpers at the end resolve
 * channels and traces, refresh keys and scope the process-wide mutexes.
 */
#include "menus/common/menuhost.h"

#include <QThread>
#include <mutex>
#include <vector>

#include "calibration/calkitfile.h"
#include "core/globals.h"
#include "core/uihandover.h"
#include "engine/enginestate.h"
#include "engine/measurethread.h"
#include "libs/errcorr/errcorr.h"
#include "model/channel.h"
#include "plot/channelwnd.h"
#include "plot/plotsettings.h"
#include "ui/basedlg.h"
#include "ui/colorstatusbar.h"
#include "ui/dlginput.h"
#include "ui/softkeyhost.h"

CMenuHost::~CMenuHost()
{
    // Clears the installed pointer just when it refers to this object, so destroying some other
    // host leaves the installed one in place.
    if (&MenuHost() == this)
        SetMenuHost(nullptr);
}

CChannel* CMenuHost::GetChannel(int) const
{
    return nullptr;
}

int CMenuHost::GetActiveTrace() const
{
    // GetChannel and GetActiveChannel are virtual, so this follows a derived host's channels; with
    // no channel the answer is trace 0.
    const CChannel* channel = GetChannel(GetActiveChannel());
    return channel ? channel->GetActiveTrace() : 0;
}

void CMenuHost::SetActiveChannelTrace(int channel, int trace)
{
    if (CChannel* c = GetChannel(channel))
        c->SetActiveTrace(trace);
}

namespace
{
// The channel's window, when it has one.
CChannelWnd* WindowOf(const CMenuHost& host, int channel)
{
    const CChannel* c = host.GetChannel(channel);
    // A null result covers three cases: no such channel, no view yet, or a view that is not a
    // CChannelWnd. Callers test for it before posting window work.
    return c ? dynamic_cast<CChannelWnd*>(c->GetView()) : nullptr;
}
} // namespace

CCalKit* CMenuHost::GetCalKit(int index)
{
    // Built once, on the first call, and shared by all hosts. The vector is not resized
    // afterwards, so the returned pointers stay valid and a change made through one is seen by
    // later callers.
    static std::vector<CCalKit> kits = []
    {
        std::vector<CCalKit> k;
        for (int i = 0; i < CCalKitFile::kKitCount; ++i)
            k.push_back(CCalKitFile::DefaultKit(i));
        return k;
    }();
    return index >= 0 && index < int(kits.size()) ? &kits[size_t(index)] : nullptr;
}

void CMenuHost::SetSystemZ0(double z0)
{
    m_systemZ0 = z0;
    // The value is kept even while there is no error correction object; GetSystemZ0 then still
    // reports it.
    if (g_pErrCorr)
        g_pErrCorr->TSetSystemZ0(z0);
}

void CMenuHost::InvalidateChannel(int channel)
{
    // Tested before the counter, so a request made while updates are off is neither counted nor
    // painted later.
    if (!DisplayUpdate())
        return;
    {
        std::lock_guard lock(m_labelLock);
        ++invalidations[channel];
    }
    if (CChannel* c = GetChannel(channel))
        c->InvalidateGraphs();
}

void CMenuHost::SetStatusLabel(int channel, int i, const std::string& text)
{
    {
        std::lock_guard lock(m_labelLock);
        // Stored first, so GetStatusLabel returns the new text at once, even when the channel has
        // no window or the window's update is still queued. The lambda below copies the text
        // because it may run after this call has returned.
        m_statusLabels[{channel, i}] = text;
    }
    if (CChannelWnd* window = WindowOf(*this, channel))
        OnWidgetThread(window, [window, i, text] { window->SetStatusLabel(i, text); });
}

std::string CMenuHost::GetStatusLabel(int channel, int i) const
{
    std::lock_guard lock(m_labelLock);
    const auto it = m_statusLabels.find({channel, i});
    return it == m_statusLabels.end() ? std::string() : it->second;
}

void CMenuHost::ReformatTrace(CChannel& channel, CTrace& trace)
{
    ++reformats;
    // Under the channel's data lock, which the sweep holds while it fills the
    // trace's block: the reformat reads the point count and the stored block
    // the fill writes.
    std::lock_guard lock(channel.GetDataCritSect());
    trace.ReformatTrace(g_pErrCorr, channel.GetStimulusArray(), channel.GetFixedPointFrequency());
    trace.ReformatMemory(g_pErrCorr, channel.GetStimulusArray());
    // The markers read the values just formatted: a held channel sweeps no
    // block that would refresh them, and a tracked marker searches again.
    trace.UpdateMarkerValues(channel);
    channel.UpdateTraceMarkers(trace.GetTraceIndex());
}

void CMenuHost::UpdateCorrectionStatus(CChannel& channel, unsigned code)
{
    {
        std::lock_guard lock(m_labelLock);
        // The lock covers the map entry alone and is released before the channel is called.
        correctionStatus[channel.GetChannelIndex()] = code;
    }
    channel.UpdateCorrectionStatus(code);
}

ops::TriggerSettings CMenuHost::TriggerView()
{
    // Goes through the virtual accessors, so a derived host that keeps its own record, lock or
    // flags has those used instead of the members here.
    return {TriggerSettingsRecord(), TriggerSettingsLock(), TriggerSettingsPending(), ActiveChannelTrigger(),
            GetTriggerSource()};
}

void CMenuHost::SignalTrigSingle()
{
    ++m_trigSingleSignals;
    SetMeasureEvent(measure_events::kTrigSingle);
}

std::atomic<int>& CMenuHost::RefreshHeldChannelRequest()
{
    return EngineState().heldRefreshFlag;
}

std::atomic<int>& CMenuHost::DisplayUpdate()
{
    return g_DisplayUpdateOn;
}

std::atomic<int>& CMenuHost::GridShown()
{
    return g_GridOn;
}

std::atomic<int>& CMenuHost::RfOutput()
{
    return EngineState().rfOutputSetting;
}

void CMenuHost::SetStatusBarBusy(int channel, int on)
{
    if (CChannelWnd* window = WindowOf(*this, channel))
        OnWidgetThread(window, [window, on] { window->SetStatusBarBusy(on); });
}

void CMenuHost::ShowFixturePane(int channel)
{
    const CChannel* c = GetChannel(channel);
    CChannelWnd* window = WindowOf(*this, channel);
    if (!c || !window)
        return;
    // Read on the calling thread; the queued lambda carries the value and does not go back to the
    // channel.
    const int on = c->IsFixtureSimEnabled();
    OnWidgetThread(window,
                   [window, on]
                   {
                       if (CColorStatusBar* bar = window->StatusBar())
                           bar->ShowPane(2, on);
                       // The labels after the pane move with it.
                       window->LayoutStatusLabels();
                   });
}

void CMenuHost::ShowOkPanel(const std::string& title, CBaseDlg* returnPage)
{
    okPanelTitle = title;
    okPanelReturn = returnPage;
}

void CMenuHost::SetRecoupFlag(int flag)
{
    // Set before the request is raised: in the other order the measurement thread could serve the
    // request with the previous flag.
    m_recoupFlag = flag;
    EngineState().calRecoupRequest = 1;
}

bool CMenuHost::SaveScreenImage(const std::string& path)
{
    savedImage = path;
    return screenImageWritten;
}

std::string CMenuHost::AskSavePath(const std::string& folder, const std::string& name, const std::string&,
                                   const std::string&)
{
    // Without a real dialog the default host records what would have been proposed and returns a
    // preset answer, empty meaning cancelled.
    saveDialogPath = folder + "/" + name;
    return saveDialogAnswer;
}

std::string CMenuHost::AskOpenPath(const std::string& filters)
{
    openDialogFilters = filters;
    return openDialogAnswer;
}

std::string CMenuHost::SaveScreenBitmap()
{
    return screenBitmap;
}

void CMenuHost::SetChannelTitle(int channel, const std::string& title)
{
    if (CChannel* c = GetChannel(channel))
        c->SetChannelTitle(title);
    if (CChannelWnd* window = WindowOf(*this, channel))
        OnWidgetThread(window, [window, title] { window->SetDisplayTitle(title); });
}

void CMenuHost::SetTriggerSource(int source)
{
    const TriggerSource old = TriggerSourceSetting();
    m_triggerSource = ToTriggerSource(source);
    // Compares whether each side is External, not the sources themselves. Internal to External
    // gives false != true and raises the flag; External to External, or a change between two other
    // sources, gives equal sides and leaves the flag as it was.
    if ((old == TriggerSource::External) != (m_triggerSource == TriggerSource::External))
        TriggerSettingsPending() = 1;
}

void CMenuHost::SetPaneText(int pane, const std::string& text)
{
    std::lock_guard lock(m_paneLock);
    m_paneTexts[pane] = text;
}

void CMenuHost::SetPaneState(int pane, int state)
{
    std::lock_guard lock(m_paneLock);
    m_paneStates[pane] = state;
}

std::string CMenuHost::GetPaneText(int pane) const
{
    std::lock_guard lock(m_paneLock);
    const auto it = m_paneTexts.find(pane);
    // A pane that was never set reads as empty text, and as state 0 in GetPaneState.
    return it == m_paneTexts.end() ? std::string() : it->second;
}

int CMenuHost::GetPaneState(int pane) const
{
    std::lock_guard lock(m_paneLock);
    const auto it = m_paneStates.find(pane);
    return it == m_paneStates.end() ? 0 : it->second;
}

void CMenuHost::ShowStringInput(const std::string& title, std::function<void(const std::string&)> confirm)
{
    stringInputTitle = title;
    pendingStringInput = std::move(confirm);
}

void CMenuHost::ShowTextEntry(int mode, const std::string& title, std::function<std::string()> initial,
                              std::function<void(const std::string&)> confirm)
{
    stringInputMode = mode;
    // The initial text is fetched now, not when the user confirms; an empty function gives an
    // empty text. Mode and text are in place before ShowStringInput, which a derived host may
    // override.
    stringInputText = initial ? initial() : std::string();
    ShowStringInput(title, std::move(confirm));
}

namespace
{
// Not owned: installing another host or null does not delete the previous one.
CMenuHost* g_menuHost = nullptr;
}

CMenuHost& MenuHost()
{
    // Created on the first call and kept for the rest of the program, so values set before a host
    // is installed are still there when null is installed again.
    static CMenuHost fallback;
    return g_menuHost ? *g_menuHost : fallback;
}

void SetMenuHost(CMenuHost* host)
{
    g_menuHost = host;
}

CChannel* MenuChannel(int c)
{
    CMenuHost& host = MenuHost();
    // Any negative c means the active channel, not just -1. The result can still be null, so
    // callers must check it.
    return host.GetChannel(c < 0 ? host.GetActiveChannel() : c);
}

CTrace* MenuTrace(int c, int t)
{
    CChannel* channel = MenuChannel(c);
    if (!channel)
        return nullptr;
    return channel->GetTrace(t < 0 ? channel->GetActiveTrace() : t);
}

void OpenValueEntry(CSkinBtn& key, const std::string& title, Named<ValueKind> named, double minimum,
                    double maximum, double smallStep, double largeStep, double value)
{
    const int kind = named.value;
    CSoftKeyHost& host = SoftKeyHost();
    host.ShowInputBar(title);
    // The bar is asked for after ShowInputBar and may be null, in which case the entry is skipped.
    if (CDlgInput* bar = host.InputBar())
    {
        bar->SetTargetKey(&key, kind);
        bar->SetRange(minimum, maximum, smallStep, largeStep);
        bar->SetValue(value);
    }
}

void OnWidgetThread(QObject* widget, std::function<void()> fn)
{
    if (!widget)
        return;
    // On the widget's own thread fn has finished when this returns; from another thread it may
    // still be waiting. Callers therefore capture values by copy, not references to their locals.
    // The widget must be alive at the call, since its thread is read here.
    if (QThread::currentThread() == widget->thread())
        fn();
    else
        PostToThreadOf(widget, std::move(fn));
}

void SetKeyValue(CSkinBtn& key, const std::string& text)
{
    OnWidgetThread(&key, [&key, text] { key.SetValueText(text); });
}

void RefreshKeysOf(CBaseDlg* page)
{
    OnWidgetThread(page, [page] { page->RefreshKeys(); });
}

void RefreshIfVisible(CBaseDlg* page)
{
    OnWidgetThread(page,
                   [page]
                   {
                       // Tested when the lambda runs, not when it is queued, so a page hidden in
                       // between is skipped. isHidden is about the page itself: one that is not
                       // visible merely because its parent is hidden still refreshes.
                       if (!page->isHidden())
                           page->RefreshKeys();
                   });
}

const char* OnOffText(int on)
{
    return on ? "ON" : "OFF";
}

namespace
{
platform::MutexHandle& NamedMutexOf(NamedMutexScope::Which which)
{
    if (which == NamedMutexScope::kChannel)
        return g_hChannelMutex;
    return which == NamedMutexScope::kTrace ? g_hTraceMutex : g_hMutex;
}
} // namespace

NamedMutexScope::NamedMutexScope(Which which)
    : m_which(which), m_locked(NamedMutexOf(which) && NamedMutexOf(which)->Wait() == platform::kWaitSignalled)
{
}

NamedMutexScope::~NamedMutexScope()
{
    if (m_locked)
        NamedMutexOf(m_which)->Release();
}
