// The main window's files: the instrument and channel state files over its
// channels and settings, the remote recall messages, the factory data at
// start-up and the Touchstone, CSV and screen-image saves that the pages and
// remote commands call.
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <thread>

#include "app/mainwindow/mainwindow.h"
#include "app/mainwindow/orvixapp.h"
#include "core/crcfile.h"
#include "core/globals.h"
#include "core/powerrecouptables.h"
#include "core/settings.h"
#include "core/strings.h"
#include "core/threadutils.h"
#include "core/uihandover.h"
#include "device/devicecommands.h"
#include "engine/enginestate.h"
#include "errcorr.h"
#include "engine/measurethread.h"
#include "engine/sweepstate.h"
#include "fixture/fixturesimulator.h"
#include "formats/channelstatefile.h"
#include "formats/csvexport.h"
#include "formats/factoryfile.h"
#include "formats/statefiles.h"
#include "formats/touchstone.h"
#include "formats/touchstone_mixed.h"
#include "model/channel.h"
#include "model/channelfactorydata.h"
#include "model/instrumentvalues.h"
#include "model/systemcorrection.h"
#include "ops/fixture.h"
#include "ops/saverecallhost.h"
#include "platform/lebytes.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "plot/channelwnd.h"
#include "plot/plotsettings.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpierrorqueue.h"
#include "ui/basedlg.h"
#include "ui/colorstatusbar.h"
#include "ui/dlgstatbar.h"
#include "ui/screenimage.h"
#include "ui/softkeyhost.h"
#include "ui/softkeynav.h"
#include "ui/splashwnd.h"

namespace
{
// State & Cal until a page, a command, a preset or a recalled state says otherwise.
std::atomic<int> g_saveType{1};
// The channel records ask for the save type when they write and read.
const bool g_saveTypeInstalled =
    (CChannel::SetSaveTypeQuery([] { return g_saveType.load(); }), true);

// The Touchstone writers' hand-shake with whatever serves the window's
// requests: the engine or, without one, the idle worker.
class CWindowSaveHandshake : public ISnpSaveHandshake
{
  public:
    explicit CWindowSaveHandshake(CMainWindow& dlg) : m_dlg(dlg) {}
    bool BeginSave() override
    {
        return m_dlg.RequestAndWaitReady(m_dlg.Requests().save, NamedEvent::FileSaveReady);
    }
    void EndSave() override
    {
        if (const platform::EventHandle e = GetNamedEvent(NamedEvent::FileSaveCompleted))
            e->Set();
    }

  private:
    CMainWindow& m_dlg;
};

// Frees a recall's staged state and hands what the heaps hold free back to
// the system on a thread of its own, one at a time; the last one is waited
// for at exit.
class FreedMemoryReturn
{
  public:
    ~FreedMemoryReturn()
    {
        std::lock_guard lock(m_lock);
        Join();
    }
    void Start(std::shared_ptr<StagedInstrumentState> used)
    {
        std::lock_guard lock(m_lock);
        Join();
        m_thread = ThreadUtils::StartThread(
            [used = std::move(used)]() mutable
            {
                used.reset();
                platform::ReturnFreedMemory();
            });
    }

  private:
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::mutex m_lock;
    std::thread m_thread;
};

void SetRecallCompleted(std::shared_ptr<StagedInstrumentState> used = nullptr)
{
    // The state replaced went to the allocator, and the staged one is used
    // up: both go back to the system while the recall goes on.
    static FreedMemoryReturn freed;
    freed.Start(std::move(used));
    if (const platform::EventHandle e = GetNamedEvent(NamedEvent::FileRecallCompleted))
        e->Set();
}
} // namespace

// What the state files read and restore of the window.
class CMainStateHost : public IStateFileHost
{
  public:
    explicit CMainStateHost(CMainWindow& dlg) : m_dlg(dlg) {}

    GlobalStateItems GetGlobalItems() const override
    {
        GlobalStateItems g;
        g.overallPass = g_OverallPassFlag.load();
        g.beeper = m_dlg.m_bSoundPlaying;
        g.beeperValue = m_dlg.m_nSoundCode;
        g.triggerSource = CodeOf(m_dlg.m_triggerSource.load());
        g.activeChannel = m_dlg.m_nActiveChannel;
        g.activeTrace = m_dlg.m_nActiveTrace;
        g.maximize = m_dlg.m_bMaximize;
        g.displayUpdate = g_DisplayUpdateOn.load();
        g.grid = g_GridOn.load();
        g.triggerScope = m_dlg.m_nTriggerScope;
        g.layout = m_dlg.m_nChannelLayout;
        g.channelCount = m_dlg.m_nChannelCount;
        g.softkeyWidth = g_SoftkeyColumnWidth;
        g.tableHeight = g_BottomAreaHeight;
        g.saveType = CMainWindow::GetSaveType();
        return g;
    }
    int MaxChannels() const override { return std::min(g_MaxChannels, int(CMainWindow::kChannelSlots)); }
    int ChannelCountOfLayout(int layout) const override { return CMainWindow::ChannelCountOfLayout(layout); }
    int GetChannelCount() const override { return m_dlg.m_nChannelCount; }
    CChannel* GetChannel(int index) override { return m_dlg.GetChannel(index); }
    int IsRfOn() const override { return RfOutputState; }

    void ApplyGlobalItems(const GlobalStateItems& g) override
    {
        g_OverallPassFlag = g.overallPass;
        m_dlg.m_bOverallPass = g.overallPass;
        m_dlg.m_bSoundPlaying = g.beeper;
        m_dlg.m_nSoundCode = g.beeperValue;
        // Stored as it stands: the recalled source needs no reconfiguration.
        m_dlg.m_triggerSource = ToTriggerSource(g.triggerSource);
        // Range-checked once the channels are back.
        m_dlg.m_nActiveChannel = g.activeChannel;
        m_dlg.m_nActiveTrace = g.activeTrace;
        m_dlg.m_bMaximize = g.maximize;
        g_DisplayUpdateOn = g.displayUpdate;
        if (auto* bar = qobject_cast<CDlgStatBar*>(m_dlg.StatusBar()))
        {
            if (g.displayUpdate)
                bar->SetPaneState(statpane::UpdateOff, 0);
            else
            {
                bar->SetPaneText(statpane::UpdateOff, LoadResString(StringId::UpdateOff));
                bar->SetPaneState(statpane::UpdateOff, 1);
            }
        }
        g_GridOn = g.grid;
        m_dlg.m_nTriggerScope = g.triggerScope;
        m_dlg.SetChannelLayout(g.layout);
        // The layout gives the count; the active channel is checked at the end.
        m_dlg.m_nChannelCount = CMainWindow::ChannelCountOfLayout(g.layout);
        g_SoftkeyColumnWidth = g.softkeyWidth != 0 ? CMainWindow::kSoftkeyColumn : 0;
        g_BottomAreaHeight = g.tableHeight;
        CMainWindow::SetSaveType(g.saveType);
    }
    void ApplyRf(int on) override
    {
        RfOutputState = on ? 1 : 0;
        if (auto* bar = qobject_cast<CDlgStatBar*>(m_dlg.StatusBar()))
            bar->SetPaneState(statpane::RfOff, on ? 0 : 1);
    }
    void FinishRecall() override { m_dlg.FinishStateRecall(); }

  private:
    CMainWindow& m_dlg;
};

// ---- layouts and save type

int CMainWindow::ChannelCountOfLayout(int layout)
{
    static constexpr int kChannels[17] = {1, 2, 2, 3, 3, 3, 4, 4, 6, 6, 8, 8, 9, 12, 12, 16, 32};
    return layout >= 1 && layout <= 17 ? kChannels[layout - 1] : 0;
}

int CMainWindow::GetSaveType()
{
    (void)g_saveTypeInstalled;
    return g_saveType.load();
}

void CMainWindow::SetSaveType(int type)
{
    if (type >= 0 && type <= 3)
        g_saveType = type;
}

// ---- state files

bool CMainWindow::SaveState(CCrcFile& file)
{
    CMainStateHost host(*this);
    return SaveInstrumentState(file, host);
}

bool CMainWindow::LoadState(CCrcFile& file)
{
    return LoadStateWith([&file] { return file.Load() == 0 ? ReadInstrumentState(file) : nullptr; });
}

bool CMainWindow::ParkForRecall()
{
    m_recallNotTaken = !RequestAndWaitReady(m_requests.recall, NamedEvent::FileRecallReady);
    return !m_recallNotTaken;
}

bool CMainWindow::LoadStateWith(const std::function<std::shared_ptr<StagedInstrumentState>()>& read)
{
    if (!ParkForRecall())
        return false;
    // The measurement thread is parked from here to the completed event;
    // its next sweep signals operation complete.
    EngineState().recallCompletion = 1;
    CMainStateHost host(*this);
    std::shared_ptr<StagedInstrumentState> state = read();
    const bool ok = state && ApplyInstrumentState(*state, host);
    if (ok)
        for (int c = 0; c < GetChannelCount(); ++c)
            if (CChannel* ch = GetChannel(c))
                ops::FitBalancedParametersToTopology(*ch);
    SetRecallCompleted(std::move(state));
    if (ok)
        update();
    return ok;
}

bool CMainWindow::SaveActiveChannelState(CCrcFile& file)
{
    CChannel* ch = GetActiveChannelContainer();
    return ch && ::SaveChannelStateFile(file, *ch);
}

bool CMainWindow::LoadActiveChannelState(CCrcFile& file)
{
    const int c = m_nActiveChannel;
    CChannel* ch = GetChannel(c);
    m_recallNotTaken = false;
    if (!ch || !ParkForRecall())
        return false;
    EngineState().recallCompletion = 1;
    const bool ok = file.Load(CCrcFile::kMaxChannelDataLength) == 0 && ::LoadChannelStateFile(file, *ch, c);
    if (ok)
    {
        ops::FitBalancedParametersToTopology(*ch);
        // The recalled channel brings its own active trace.
        m_nActiveTrace = ch->GetActiveTrace();
        if (m_nActiveTrace < 0 || m_nActiveTrace >= ch->GetTraceCount())
            m_nActiveTrace = 0;
        ShowCorrectionPane(c);
        SetActiveChannelTrace(c, m_nActiveTrace);
        ApplyMarkerFontSize();
    }
    SetRecallCompleted();
    if (ok)
        update();
    return ok;
}

void CMainWindow::ShowCorrectionPane(int channel)
{
    CChannel* ch = GetChannel(channel);
    CChannelWnd* w = GetChannelWindow(channel);
    if (!ch)
        return;
    if (w && w->StatusBar())
        w->StatusBar()->ShowPane(2, ch->IsFixtureSimEnabled());
    if (ch->IsCorrectionOn())
        ch->RefreshCorrectionState();
    else
        ch->PaintCorrectionPane(0);
    if (w)
    {
        w->LayoutStatusLabels();
        w->UpdateStatusLine();
        w->InvalidateGraphs();
    }
}

void CMainWindow::FinishStateRecall()
{
    if (m_nActiveChannel < 0 || m_nActiveChannel >= m_nChannelCount || !GetChannel(m_nActiveChannel))
        m_nActiveChannel = 0;
    CChannel* active = GetChannel(m_nActiveChannel);
    if (m_nActiveTrace < 0 || !active || m_nActiveTrace >= active->GetTraceCount())
        m_nActiveTrace = 0;
    // The pages that show recalled settings bring them up to date, for the
    // recalled active channel and trace. The Calibration page clears the
    // traces' calibration tags, which the correction panes below rebuild.
    for (CBaseDlg* page : Panels())
        page->ApplySettings();
    // The state brings the marker font size, which the Font Size key shows.
    ApplyMarkerFontSize();

    bool measuring = false;
    for (int i = 0; i < m_nChannelCount; ++i)
        if (CChannel* ch = GetChannel(i))
        {
            ShowCorrectionPane(i);
            measuring = measuring || !ch->IsTriggerHold();
        }
    if (auto* bar = qobject_cast<CDlgStatBar*>(m_pStatBar.data()))
        bar->SetPaneText(statpane::Meas, LoadResString(measuring ? StringId::Meas : StringId::Hold));
    PlaceMarkerTable(g_MarkerTableShown != 0);
    g_BottomAreaHeight = BottomBandHeight();

    // One active channel: the others lose their highlight.
    for (int i = 0; i < kChannelSlots; ++i)
        if (i != m_nActiveChannel)
            if (CChannel* ch = GetChannel(i))
            {
                ch->SetActive(0);
                if (CChannelWnd* w = GetChannelWindow(i))
                    w->SetActiveChannel(ch->GetActiveTrace(), 0);
            }
    SetActiveChannelTrace(m_nActiveChannel, m_nActiveTrace);
    ShowSoftkeyColumn(g_SoftkeyColumnWidth != 0);
    ArrangeChannels();
    CSoftKeyNav::Instance().RefreshActivePanel();
}

std::string CMainWindow::StateFolderFile(const std::string& name)
{
    std::string folder = Config().m_strStateFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name;
}

bool CMainWindow::SaveStateFile(const std::string& path)
{
    CCrcFile file(true, path);
    if (!file.Open())
        return false;
    const bool written = SaveState(file);
    return file.Close() && written;
}

bool CMainWindow::RecallStateFile(const std::string& path)
{
    m_recallNotTaken = false;
    CCrcFile file(false, path);
    if (!file.Open())
        return false;
    const bool ok = LoadState(file);
    file.Close();
    return ok;
}

bool CMainWindow::SaveActiveChannelStateFile(const std::string& path)
{
    CCrcFile file(true, path);
    if (!file.Open())
        return false;
    const bool written = SaveActiveChannelState(file);
    return file.Close() && written;
}

bool CMainWindow::RecallActiveChannelStateFile(const std::string& path)
{
    m_recallNotTaken = false;
    CCrcFile file(false, path);
    if (!file.Open())
        return false;
    // The channel pages recall under the process-wide "mutex".
    const bool locked = g_hMutex && g_hMutex->Wait() == platform::kWaitSignalled;
    const bool ok = LoadActiveChannelState(file);
    if (locked)
        g_hMutex->Release();
    file.Close();
    return ok;
}

void CMainWindow::BeginAutoRecallRead()
{
    const std::string path = StateFolderFile(kAutoRecallFile);
    if (!QFileInfo::exists(QString::fromStdString(path)))
        return;
    // The file's bytes go with the thread once the state is staged.
    m_autoRecallRead = std::async(std::launch::async,
                                  [path]() -> std::shared_ptr<StagedInstrumentState>
                                  {
                                      CCrcFile file(false, path);
                                      if (!file.Open())
                                          return nullptr;
                                      std::shared_ptr<StagedInstrumentState> state =
                                          file.Load() == 0 ? ReadInstrumentState(file) : nullptr;
                                      file.Close();
                                      return state;
                                  });
}

void CMainWindow::PrepareAutoRecallTerms()
{
    if (!m_autoRecallRead.valid() || !g_pErrCorr)
        return;
    m_autoRecallRead = std::async(std::launch::async,
                                  [read = std::move(m_autoRecallRead), math = CErrCorr(*g_pErrCorr),
                                   factory = m_channelFactory]() mutable
                                  {
                                      std::shared_ptr<StagedInstrumentState> state = read.get();
                                      if (state)
                                          PrepareInstrumentStateTerms(*state, math, factory.get());
                                      return state;
                                  });
}

bool CMainWindow::AutoRecall()
{
    bool ok = false;
    if (m_autoRecallRead.valid())
    {
        std::shared_ptr<StagedInstrumentState> state = m_autoRecallRead.get();
        ok = LoadStateWith([&state] { return std::move(state); });
    }
    else
    {
        const std::string path = StateFolderFile(kAutoRecallFile);
        // The first start has nothing to recall.
        if (!QFileInfo::exists(QString::fromStdString(path)))
            return false;
        ok = RecallStateFile(path);
    }
    if (ok)
        return true;
    platform::MessageBox(m_recallNotTaken ? kMeasurementBusyText : "File bad!", Config().m_strModel,
                         platform::kMbOk);
    return false;
}

// ---- remote recall messages

int CMainWindow::RecallByMessage(bool channelState)
{
    ResetOpcTaskEnd();
    m_recallNotTaken = false;
    const std::string path = g_RequestFilePath;
    CCrcFile file(false, path);
    if (!file.Open())
    {
        // Gone, unreadable or no regular file since the command looked.
        ScpiPushError(100, nullptr, false);
        SignalOpcTaskEnd();
        return 0;
    }
    const bool ok = channelState ? LoadActiveChannelState(file) : LoadState(file);
    if (!ok && m_recallNotTaken)
        ScpiPushError(-200, kMeasurementBusyText, false);
    else if (!ok)
        ScpiPushError(100, nullptr, false);
    // With the Internal trigger the next sweep signals; with nothing sweeping
    // there is no next sweep.
    if (m_triggerSource != TriggerSource::Internal || !EngineRunning())
        SignalOpcTaskEnd();
    file.Close();
    return ok ? 1 : 0;
}

int CMainWindow::OnRecallState()
{
    return RecallByMessage(false);
}

int CMainWindow::OnRecallChannelState()
{
    return RecallByMessage(true);
}

// ---- factory data

namespace
{
// Records 0 to 2 of the factory standards are the open, short and load the
// per-port factory terms were measured with.
std::shared_ptr<ChannelFactoryData> MakeChannelFactoryData(const CFactoryData& data)
{
    auto out = std::make_shared<ChannelFactoryData>();
    const size_t n = size_t(std::max(Instrument().gridPointTotal, 0));
    if (Instrument().frequencyGrid.size() != n || n == 0)
        return nullptr; // no grid the arrays can be placed on
    out->grid = Instrument().frequencyGrid;
    auto copy = [](const CFactoryData::Array* from, std::vector<std::complex<double>>& to)
    {
        if (from)
            to.assign(from->begin(), from->end());
    };
    for (int p = 0; p < 4; ++p)
    {
        copy(data.GetTermA(p), out->termA[size_t(p)]);
        copy(data.GetTermB(p), out->termB[size_t(p)]);
        copy(data.GetTermC(p), out->termC[size_t(p)]);
    }
    for (int t = 0; t < 12; ++t)
        copy(data.GetPathTerm(t), out->path[size_t(t)]);
    for (int i = 0; i < 3; ++i)
        CopyFactoryStandard(i, out->standards[size_t(i)]);
    out->modelSelection = GetFactoryStandards()[0].waveguide;
    return out;
}
} // namespace

void CMainWindow::LoadFactoryData()
{
    BeginFactoryDataLoad();
    FinishFactoryDataLoad();
}

bool CMainWindow::PrepareFactoryDataLoad(CFactoryData::Environment& env)
{
    UpdateWindowTitle();
    if (Config().m_nFactoryCal == 0)
    {
        g_FactoryValid = 0;
        return false;
    }
    // The frame of the built-in screen (no system menu) was chosen before the
    // window first showed.
    if (Instrument().identity.hardwareWord2 < 0)
    {
        InstrumentInfo next = Instrument();
        next.identity.hardwareWord2 &= 0x7FFFFFFF;
        PublishInstrument(std::move(next));
    }
    const IdentityRecord& id = Instrument().identity;
    const int words[6] = {id.modelId,    id.hardwareWord1, id.hardwareWord2,
                          id.moduleType, id.unused,        id.variant};
    for (int i = 0; i < 6; ++i)
        SetIdentityWord(4 * i, words[i]);
    CCalKit kit;
    GetCalKitCopy(kit, 10);
    BuildFactoryStandards(kit);

    env.programFolder = Config().m_strProgramFolder;
    env.serialText = Config().m_strSerialNumber;
    env.useIdentityFromFile = Config().m_nUseESN != 0;
    env.stamp = GetIdentityWord16();
    env.factoryCal = Config().m_nFactoryCal;
    env.portCount = Instrument().portCount;
    env.pairCount = Instrument().portPairCount;
    env.gridTotal = Instrument().gridPointTotal;
    env.readDevice = FactoryAreaReader({});
    env.toMagPhase = ConvertToMagUnwrappedPhase;
    // A read ended by a close signal during start-up is no fault to report.
    env.messageBox = [](const std::string& text)
    {
        if (!theApp.StartUpStopped())
            platform::MessageBox(text, Config().m_strModel, platform::kMbOk);
    };
    g_FactoryValid = 0;
    return true;
}

std::function<bool(std::vector<CFactoryData::ComplexF>&)>
CMainWindow::FactoryAreaReader(std::function<bool()> stopAsked)
{
    return [stopAsked = std::move(stopAsked)](std::vector<CFactoryData::ComplexF>& buffer)
    {
        std::vector<uint8_t> bytes(FactoryDataSize());
        if (bytes.size() > buffer.size() * 8 || ReadFactoryData(bytes.data(), bytes.size(), stopAsked) != 0)
            return false;
        for (size_t v = 0; v < bytes.size() / 8; ++v)
            buffer[v] = {le::GetF32(&bytes[8 * v]), le::GetF32(&bytes[8 * v + 4])};
        return true;
    };
}

CMainWindow::PlacedFactoryData CMainWindow::PlaceFactoryData(CFactoryData& data)
{
    // The arrays, the channels' copy and the check of its terms work on the
    // loaded values alone.
    data.Unpack();
    PlacedFactoryData placed;
    placed.data = MakeChannelFactoryData(data);
    placed.usable = placed.data && FactoryTermsUsable(*placed.data, Instrument().portCount);
    return placed;
}

void CMainWindow::BeginFactoryDataLoad()
{
    CFactoryData::Environment env;
    if (!PrepareFactoryDataLoad(env))
        return;
    auto data = std::make_shared<CFactoryData>();
    // Without a copy in the program folder the check reads the factory data
    // from the instrument, which takes a while: the splash keeps going.
    int valid = 0;
    CSplashWnd::RunBeside([&] { valid = data->Check(env); });
    g_FactoryValid = valid;
    if (!g_FactoryValid)
        return;
    m_factoryPlacing = std::async(std::launch::async, [data] { return PlaceFactoryData(*data); });
}

void CMainWindow::FinishFactoryDataLoad()
{
    if (!m_factoryPlacing.valid())
        return;
    TakePlacedFactoryData(m_factoryPlacing.get());
    AttachFactoryData();
}

void CMainWindow::TakePlacedFactoryData(const PlacedFactoryData& placed)
{
    m_retiredChannelFactory = m_channelFactory;
    m_channelFactory = placed.data;
    // Data whose terms cannot correct (with the standards of kit slot 10)
    // would turn measured data into NaN or nonsense: the factory correction
    // stays off, as for a damaged file.
    if (m_channelFactory && !placed.usable)
    {
        g_FactoryValid = 0;
        platform::MessageBox("Factory File Error!", Config().m_strModel, platform::kMbOk);
    }
}

void CMainWindow::LoadFactoryDataBesideWindow()
{
    // The set-up reads the kits and the settings, and the taking over swaps
    // what the pages read: both on the interface thread. The check, the
    // read of the instrument's factory area (seconds on a 4-port model) and
    // the placing run here, on the thread that owns the link, while the
    // window goes on answering and shows what it showed.
    CFactoryData::Environment env;
    bool load = false;
    RunOnUiThread([&] { load = PrepareFactoryDataLoad(env); }, true);
    if (!load)
        return;
    // The shut-down clears the running flag: the program does not wait for
    // the rest of the pages.
    env.readDevice = FactoryAreaReader([] { return EngineState().workerRunFlag.load() == 0; });
    auto data = std::make_shared<CFactoryData>();
    const int valid = data->Check(env);
    PlacedFactoryData placed;
    if (valid)
    {
        placed = PlaceFactoryData(*data);
        if (placed.data)
            FillTableFrequencies(*placed.data);
    }
    bool taken = false;
    RunOnUiThread(
        [&]
        {
            g_FactoryValid = valid;
            if (!valid)
                return;
            TakePlacedFactoryData(placed);
            for (int i = 0; i < kChannelSlots; ++i)
                if (CChannel* ch = GetChannel(i))
                    ch->SetFactoryData(m_channelFactory.get());
            taken = m_channelFactory != nullptr;
        },
        true);
    // The channels' factory terms for their points, worked out here.
    if (taken)
        for (int i = 0; i < kChannelSlots; ++i)
            if (CChannel* ch = GetChannel(i))
                ch->ApplyStimulus();
}

void CMainWindow::FillTableFrequencies(ChannelFactoryData& data)
{
    const PowerRecoupTablesRecord& recoup = PowerRecoupTables();
    const int points = std::clamp<int>(recoup.RecoupPoints, 0, kRecoupPointCapacity);
    data.tableFrequencies.assign(recoup.Frequency.begin(), recoup.Frequency.begin() + points);
}

void CMainWindow::AttachFactoryData()
{
    if (!m_channelFactory)
        return;
    // The level-correction table's frequencies, once its loader has run
    // (at start-up after the factory data), before a channel reads them.
    if (m_channelFactory->tableFrequencies.empty())
        FillTableFrequencies(*m_channelFactory);
    for (int i = 0; i < kChannelSlots; ++i)
        if (CChannel* ch = GetChannel(i))
        {
            ch->SetFactoryData(m_channelFactory.get());
            ch->ApplyStimulus();
        }
}

// ---- fixture networks after a sweep change

namespace
{
std::atomic<CMainWindow*> g_fixtureNoticeWindow{nullptr};
constexpr int kExecutionError = -200;

// Called under the channel's data locks: the box is queued, not shown here.
void TellFixtureMismatch(int)
{
    // A remote command that changed the sweep hears of it in the error
    // queue; a change made at the instrument shows the box.
    if (ScpiCurrentCommand())
    {
        ScpiPushError(kExecutionError, kUserNetworkMismatchText);
        return;
    }
    if (CMainWindow* w = g_fixtureNoticeWindow.load())
        PostToThreadOf(w, [] { platform::MessageBox(kUserNetworkMismatchText, "", platform::kMbOk); });
}
} // namespace

void CMainWindow::InstallFixtureNotice()
{
    g_fixtureNoticeWindow = this;
    CChannel::SetFixtureMismatchNotice(&TellFixtureMismatch);
}

void CMainWindow::ReleaseFixtureNotice()
{
    CMainWindow* self = this;
    if (g_fixtureNoticeWindow.compare_exchange_strong(self, nullptr))
        CChannel::SetFixtureMismatchNotice(nullptr);
}

// ---- exports

bool CMainWindow::SaveTouchstone(const std::string& path, int ports, int arg, int channel)
{
    CChannel* ch = GetChannel(channel);
    if (!ch)
        return false;
    CCrcFile file(true, path);
    if (!file.Open())
        return false;
    // The mixed-mode files come from the channel's fixture simulation.
    std::optional<CFixtureMixedModeSource> mixed;
    if (CFixtureSimulator* fixture = ch->GetFixtureSimulator())
        mixed.emplace(*fixture);
    CWindowSaveHandshake handshake(*this);
    const bool written = ::SaveTouchstone(&file, MakeSnpContext(ch, channel), ports, arg, TouchstoneSaveSettings(),
                                          handshake, mixed ? &*mixed : nullptr);
    return file.Close() && written;
}

bool CMainWindow::SaveCsv(const std::string& path)
{
    CChannel* ch = GetActiveChannelContainer();
    if (!ch)
        return false;
    CCrcFile file(true, path);
    if (!file.Open())
        return false;
    const bool written = WriteCsv(file, MakeCsvContext(ch, m_nActiveChannel, m_nActiveTrace));
    return file.Close() && written;
}

bool& CMainWindow::InvertImage()
{
    static bool invert = true;
    return invert;
}

bool CMainWindow::SaveScreenImage(const std::string& path)
{
    return ::SaveScreenImage(m_pClient, path, InvertImage());
}

bool CMainWindow::SaveScreenBitmap()
{
    return ::SaveScreenBitmap(m_pClient, Config().m_strProgramFolder, InvertImage());
}
