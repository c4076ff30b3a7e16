// The measurement commands' side of the application host: the main window's
// channels, the trigger hand-shake and the data files of remote saves.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <thread>

#include "app/mainwindow/mainwindow.h"
#include "app/mainwindow/orvixapp.h"
#include "app/mainwindow/scpiapphost.h"
#include "calibration/ecalmodule.h"
#include "core/crcfile.h"
#include "core/datapath.h"
#include "core/globals.h"
#include "core/threadutils.h"
#include "core/utils.h"
#include "engine/channelsweep.h"
#include "engine/filehandshake.h"
#include "engine/iqcapture.h"
#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "fixture/fixturesimulator.h"
#include "formats/touchstone.h"
#include "formats/touchstone_mixed.h"
#include "model/captureblock.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/sweepmodes.h"
#include "ops/saverecall.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpimessage.h"

namespace fs = std::filesystem;

namespace
{
// The folder name the remote commands give for states.
constexpr const char* kStateFolderName = "State";
// The error of an IQ capture that got no data from the instrument.
constexpr int kExecutionError = -200;
constexpr const char* kCaptureNotMeasured = "Capture not measured";
} // namespace

CChannel* CScpiAppHost::GetChannelModel(int channel)
{
    if (CMainWindow* window = theApp.MainWindow())
        return window->GetChannel(channel);
    if (channel != 0)
        return nullptr;
    // Without a main window (start-up, shut-down) one channel as after its
    // preset answers.
    std::lock_guard lock(m_channelLock);
    if (!m_standInChannel)
    {
        m_standInChannel = std::make_unique<CChannel>(0);
        m_standInChannel->Preset();
    }
    return m_standInChannel.get();
}

int CScpiAppHost::GetActiveTrace(int channel) const
{
    CChannel* c = const_cast<CScpiAppHost*>(this)->GetChannelModel(channel);
    return c ? c->GetActiveTrace() : 0;
}

void CScpiAppHost::SetActiveChannelTrace(int channel, int trace)
{
    // The main window keeps channel 1 active until it switches channels.
    if (CChannel* c = GetChannelModel(channel); c && trace >= 0 && trace < c->GetTraceCount())
        c->SetActiveTrace(trace);
}

int CScpiAppHost::MinSourcePower() const
{
    return Instrument().minSourcePower;
}

int CScpiAppHost::MaxSourcePower() const
{
    return Instrument().maxSourcePower;
}

namespace
{
IMeasureHost* Engine()
{
    CMainWindow* window = theApp.MainWindow();
    return window ? window->MeasureHost() : nullptr;
}
} // namespace

int CScpiAppHost::GetTriggerSource() const
{
    if (IMeasureHost* engine = Engine())
        return engine->GetTriggerSource();
    return m_triggerSource;
}

void CScpiAppHost::SetTriggerSource(int source)
{
    m_triggerSource = source;
    if (CMainWindow* window = theApp.MainWindow(); window && Engine())
        window->SetTriggerSource(source);
}

void CScpiAppHost::SoftwareTrigger()
{
    if (!Engine())
    {
        // No measurement thread serves the trigger: the operation it asks
        // for is complete at once.
        ResetOpcTaskEnd();
        SignalOpcTaskEnd();
        return;
    }
    RaiseTrigger([this] { ResetOpcTaskEnd(); });
}

CCaptureBlock& CScpiAppHost::CaptureBlock()
{
    if (IMeasureHost* engine = Engine())
        if (CCaptureBlock* block = engine->GetCaptureBlock())
            return *block;
    if (!m_capture)
        m_capture = std::make_unique<CCaptureBlock>();
    return *m_capture;
}

void CScpiAppHost::StartIqCapture()
{
    IMeasureHost* engine = Engine();
    if (!engine || !engine->GetCaptureBlock())
    {
        // No measurement thread captures: the operation is complete at once.
        ResetOpcTaskEnd();
        SignalOpcTaskEnd();
        return;
    }
    // Taken before the request is raised: the capture that ends the wait is
    // one that began after it, with the settings given before it.
    const IqCaptureStart start = TakeIqCaptureStart();
    // Held until the capture is in, as a standard's measurement holds it: a
    // sweep that ends meanwhile leaves the completion to the capture's end.
    if (HoldRemoteCalFlag())
        m_captureHoldsCalFlag = true;
    engine->Requests().iqCapture = 1;
    // A thread waiting for a Manual or Bus trigger runs one more pass and
    // reaches the request check: the capture needs no trigger of its own.
    if (WaitsForTrigger(ToTriggerSource(GetTriggerSource())))
        SignalTrigSingle();
    ResetOpcTaskEnd();
    // The operation is complete once that capture has ended, unless a later
    // start is the operation by then, or a sweep the client asked for is
    // still to come. A capture that got no data says so in the error queue
    // before the operation completes; the data query then answers the levels
    // of the capture before.
    std::thread(
        [this, start]
        {
            // A start followed by a later one leaves the flag and the
            // completion to the later one's capture: lowering the flag here
            // could leave that capture unheld, and a sweep that ended while
            // this one still held it without anyone completing the operation.
            if (!WaitIqCaptureStart(start))
                return;
            if (!IqCaptureMeasured(start))
                ScpiPushError(kExecutionError, kCaptureNotMeasured, false);
            ReleaseRemoteCalFlag(m_captureHoldsCalFlag.exchange(false));
            EndRemoteMeasurement();
        })
        .detach();
}

void CScpiAppHost::BeginSingleSweep(const std::function<void()>& arm)
{
    // Without a measurement thread nothing sweeps: nothing to wait for.
    if (!Engine())
    {
        arm();
        return;
    }
    ArmSingleSweep(
        [this, &arm]
        {
            ResetOpcTaskEnd();
            arm();
        });
}

void CScpiAppHost::HoldChannel(const std::function<bool()>& hold)
{
    if (IMeasureHost* engine = Engine())
        WithdrawSingleSweep(*engine, hold);
    else
        hold();
}

void CScpiAppHost::EndRemoteMeasurement()
{
    if (IMeasureHost* engine = Engine())
        ::EndRemoteMeasurement(*engine);
    else
        SignalOpcTaskEnd();
}

bool CScpiAppHost::EcalIsModuleReady() const
{
    return ::EcalIsModuleReady() != 0;
}

bool CScpiAppHost::EcalIsTwoPortModule() const
{
    return ::EcalIsTwoPortModule();
}

bool CScpiAppHost::EcalReadTemperature(double& celsius) const
{
    float t = 0.0f;
    if (!::EcalReadTemperature(&t))
        return false;
    celsius = t;
    return true;
}

unsigned CScpiAppHost::PendingOperationMs() const
{
    // Every channel that sweeps may first end the sweep it is in and then
    // take the one asked for, a sweep per source port; the link and the
    // hand-overs need their own time beside.
    constexpr double kBaseMs = 2000.0;
    constexpr double kSweepsToWait = 3.0;
    CScpiAppHost& self = const_cast<CScpiAppHost&>(*this);
    double seconds = 0.0;
    for (int i = 0; i < GetChannelCount(); ++i)
        if (CChannel* c = self.GetChannelModel(i); c && c->GetSweepParameters()->GetRunMode() != 0)
            seconds += EstimateSweepSeconds(*c);
    double ms = kBaseMs + 1000.0 * seconds * kSweepsToWait * std::max(TestPortCount(), 1);
    // An electronic calibration sweeps its channel many times over.
    if (CChannel* c = self.GetChannelModel(self.GetActiveChannel()))
        ms += ScpiEcalOperationMs(EstimateSweepSeconds(*c));
    return unsigned(std::min(ms, double(platform::kInfinite - 1)));
}

void CScpiAppHost::SignalTrigSingle()
{
    if (Engine())
        SetMeasureEvent(measure_events::kTrigSingle);
}

bool CScpiAppHost::WaitChannelSweep(int channel, unsigned timeoutMs)
{
    // The steps of ChannelSweepStep, waited for on the sweep-end event (of any
    // channel), all within the one time-out.
    const platform::EventHandle end = platform::CreateEvent(measure_events::kChSweepEnd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const int source = ScpiWaitingSource();
    int ends = -1;
    for (;;)
    {
        // Reset before the look: an end signalled after it wakes the wait.
        end->Reset();
        if (ChannelSweepStep(channel, ends))
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The end of the program, or of the waiting command's link, ends
        // the wait too.
        if (left.count() <= 0 || m_stopping || ScpiLinkClosing(source))
            return false;
        // Bounded slices: a channel put on hold meanwhile ends the wait.
        end->Wait(unsigned(std::min<long long>(left.count(), 100)));
    }
}

bool CScpiAppHost::ChannelSweepStep(int channel, int& ends)
{
    CChannel* c = GetChannelModel(channel);
    // Nothing sweeps, or a held channel keeps its data (the engine measures
    // it on request only): the data at hand are the newest.
    if (!Engine() || !c || c->GetSweepParameters()->GetRunMode() == 0)
        return true;
    // The engine marks a channel's data complete at the end of each of its
    // sweeps and then signals the sweep end. The sweep in progress may have
    // begun before the question; the one after it is wholly fresh.
    constexpr int kEnds = 2;
    if (ends < 0)
    {
        ends = 0;
        c->SetMeasureStatus(0);
        return false;
    }
    if (c->GetMeasureStatus() == 0)
        return false;
    if (++ends >= kEnds)
        return true;
    c->SetMeasureStatus(0);
    return false;
}

void CScpiAppHost::LockSettings()
{
    if (g_hMutex)
        g_hMutex->Wait();
}

void CScpiAppHost::UnlockSettings()
{
    if (g_hMutex)
        g_hMutex->Release();
}

void CScpiAppHost::LockTraceSettings()
{
    if (g_hParamGuardEvent)
        g_hParamGuardEvent->Wait(ThreadUtils::CSyncEvent::kWaitMs);
}

void CScpiAppHost::UnlockTraceSettings()
{
    if (g_hParamGuardEvent)
        g_hParamGuardEvent->Set();
}

bool CScpiAppHost::ConfineDataPath(const std::string& name, const std::string& folder, std::string& out)
{
    std::string text = name;
    for (char& c : text)
        if (c == '\\')
            c = '/';
    if (text.find(':') != std::string::npos)
        return false; // drive names do not exist here
    // The State folder is the root of drive D when the instrument has one;
    // the other data folders lie in the program folder.
    const std::string base =
        folder == kStateFolderName ? Config().m_strStateFolder : Config().m_strProgramFolder + folder;
    return ConfineToDataFolders(text, base, out);
}

namespace
{
// With no measurement thread nothing sweeps, so the data stand still.
class NoMeasureThread : public ISnpSaveHandshake
{
  public:
    bool BeginSave() override { return true; }
    void EndSave() override {}
};
} // namespace

bool CScpiAppHost::SaveTouchstone(const std::string& path, int kind, int channel, int format)
{
    // An export stays in its own folder: a name that leads into another data
    // folder would put Touchstone text in place of a state, kit or factory
    // file, which the next start then refuses.
    std::string own;
    if (!ConfineToFolders(path, "", {Config().m_strFixtureSimFolder}, own))
        return false;
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty() && !CUtils::PathIsFolder(folder.string()))
        CUtils::CreateFolderPath(folder.string());
    // The two-port file holds the addressed channel's data, the one-port
    // files the active channel's (port 1 or 2).
    const int index = kind == 0 ? channel : GetActiveChannel();
    CChannel* c = GetChannelModel(index);
    if (!c || kind < 0 || kind > 2)
        return false;
    // The format chosen here becomes the Touchstone page's, which the page,
    // MMEM:STOR:SNP and its format query then show; any other number keeps
    // the page's. The page's mixed-mode choice holds as for its own saves.
    // The page's settings live on the user-interface thread.
    static const char* const kFormats[] = {"Real-Imaginary", "Magnitude-Angle", "dB-Angle"};
    ops::SnpWriterSettings chosen;
    RunOnUiThread(
        [&]
        {
            ops::TouchstoneChoices& page = ops::Touchstone();
            if (format >= 0 && format < int(std::size(kFormats)))
            {
                page.formatText = kFormats[format];
                RefreshPage("TouchstoneFormat");
                RefreshPage("Touchstone");
            }
            chosen = ops::WriterSettings(page);
        });
    SnpContext ctx = MakeSnpContext(c, index);
    ctx.format = SnpFormatFromText(chosen.formatText);
    SnpSaveSettings settings;
    settings.formatText = chosen.formatText;
    settings.mixedMode = chosen.mixedMode;
    settings.mixedSelection1 = chosen.mixedSelection1;
    settings.mixedSelection2 = chosen.mixedSelection2;
    settings.mixedSelection3 = chosen.mixedSelection3;
    std::optional<CFixtureMixedModeSource> mixed;
    if (CFixtureSimulator* fixture = c->GetFixtureSimulator())
        mixed.emplace(*fixture);
    CCrcFile file(true, path);
    if (!file.Open())
        return false;
    const int ports = kind == 0 ? 2 : 1;
    const int arg = kind == 0 ? 0 : kind;
    CMainWindow* window = theApp.MainWindow();
    bool written = false;
    if (window && window->MeasureHost())
    {
        CFileSaveHandshake handshake(*window->MeasureHost());
        written = ::SaveTouchstone(&file, ctx, ports, arg, settings, handshake, mixed ? &*mixed : nullptr);
    }
    else
    {
        NoMeasureThread handshake;
        written = ::SaveTouchstone(&file, ctx, ports, arg, settings, handshake, mixed ? &*mixed : nullptr);
    }
    return file.Close() && written;
}
