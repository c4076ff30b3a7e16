// Ending the program: the confirmation, the ordered shut-down (bounded where
// a stalled instrument could hold it), the restart after a kit restore; and
// getting the instrument link back after a device error.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <thread>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/logs.h"
#include "core/powerrecouptables.h"
#include "core/settings.h"
#include "core/stateinifile.h"
#include "device/devicecommands.h"
#include "device/deviceconnect.h"
#include "device/devicelink.h"
#include "device/portio.h"
#include "device/versionblock.h"
#include "engine/enginestate.h"
#include "engine/instrumentconnect.h"
#include "engine/powercalfiles.h"
#include "menus/calibration/dlgcalibration.h"
#include "menus/common/pages.h"
#include "model/channel.h"
#include "model/identityrecord.h"
#include "model/instrumentvalues.h"
#include "model/systemcorrection.h"
#include "ops/stimulus.h"
#include "platform/messagebox.h"
#include "plot/channelwnd.h"

namespace
{
void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

bool CMainWindow::ConfirmExit()
{
    const int answer =
        platform::MessageBox(CStateIniFile::LoadResString(StringId::DoYouWantToExit),
                             CStateIniFile::LoadResString(StringId::Notice), platform::kMbYesNo);
    if (answer != platform::kIdYes)
    {
        g_RelaunchRequested = 0;
        return false;
    }
    ShutdownInstrument();
    if (g_RelaunchRequested)
        QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    return true;
}

void CMainWindow::closeEvent(QCloseEvent* event)
{
    // Closing never destroys the window by itself: the shut-down does.
    if (!m_bShutDown)
        ConfirmExit();
    if (m_bShutDown)
        event->accept();
    else
        event->ignore();
}

bool CMainWindow::WaitChannelMeasureEnded(int boundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!EngineState().sweepIdle)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        SleepMs(10);
    }
    return true;
}

void CMainWindow::ShutdownInstrument()
{
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    EngineState().sweepAbort = 1;
    SleepMs(50);
    EngineState().workerRunFlag = 0;
    SleepMs(100);
    const bool measuring = m_workers[0].thread.joinable();
    if (measuring && Instrument().connected && !WaitChannelMeasureEnded(kMeasureStopBoundMs))
        // The instrument stopped answering mid-sweep: go on without it.
        WriteUsbLog("Shutdown: channel measurement did not end");
    if (m_workers[1].thread.joinable())
        SleepMs(20);
    // A calibration process waits on the measurement thread, which has stopped.
    StopEcal();
    const bool workersStopped = StopWorkerThreads(kMeasureStopBoundMs);

    if (m_nKnobTimer)
        killTimer(m_nKnobTimer);
    m_nKnobTimer = 0;
    if (m_pPortIo)
    {
        m_pPortIo->PortIoShutdown();
        m_pPortIo.reset();
    }
    if (Instrument().portCount == 1 && Instrument().identity.hardwareWord2 == 2)
        SendExitNotice();
    StopSocketServer();
    StopExternalRequests();
    // A worker still inside a device call may hold a channel: the channels
    // then stay until the process ends.
    if (workersStopped)
        DestroyChildren();
    QCoreApplication::quit();
}

void CMainWindow::TakeAttachedInstrument()
{
    // Another instrument, or the first one when start-up found none (and no
    // version block): what start-up takes from the instrument it finds. Its
    // sweeps go out and are read in the records of its own firmware (worked
    // out with the record, which is in force).
    // Its own receiver level tables, from its file or from the instrument
    // (the file of the one before belongs to another identity); the point
    // counts start from this instrument's preset, as at start-up. The
    // measurement thread, the tables' reader, is the one running here.
    PresetRecoupPointCounts();
    PowerRecoupTablesRecord& tables = PowerRecoupTables();
    tables.RecoupPoints = g_PresetRecoupPoints;
    tables.ArPoints = g_PresetRecoupPoints;
    LoadPowerRecoupData();
    const double z0 = SystemZ0ForModel(Instrument().identity.modelId);
    RunOnUiThread(
        [this, z0]
        {
            // The texts of replies, file headers and the title, which the
            // interface thread reads.
            if (Config().m_nUseESN != 1)
                Config().FixIdentityTexts(EncodeIdentityRecord(Instrument().identity));
            SetSystemZ0(z0);
            UpdateWindowTitle();
            TakeFirmwareOnUiThread();
        },
        true);
}

void CMainWindow::TakeNewFirmware()
{
    RunOnUiThread([this] { TakeFirmwareOnUiThread(); }, true);
}

void CMainWindow::TakeFirmwareOnUiThread()
{
    // The hardware-version text of the file headers.
    Config().m_strHardwareVersion = VersionField(2);
    // The keys of its ports and of its firmware's methods, as a start with
    // it lists them.
    for (CBaseDlg* page : std::vector<CBaseDlg*>(PanelList()))
        page->RelistInstrumentKeys();
    if (CDlgCalibration* calibration = Pages::Find<CDlgCalibration>())
        calibration->RefreshKeys();
}

int CMainWindow::ReconnectUsb()
{
    RunOnUiThread([this] { ShowConnectionStatus(); }, false);
    // The connection puts the version block it reads in force.
    const int connect = ReconnectInstrumentLink();
    const bool demo = g_DemoMode != 0;
    if (connect != 0)
    {
        Instrument().connected = demo ? 1 : 0;
        RunOnUiThread([this] { ShowConnectionStatus(); }, false);
        return demo ? 1 : 0;
    }
    // What the instrument tells is worked out in a copy, which replaces the
    // record in force as a whole: the pages and remote commands read it
    // meanwhile.
    InstrumentInfo next = Instrument();
    bool changed = false;
    if (demo)
    {
        next.maxFrequency = 6.5e9;
        next.minFrequency = 500000.0;
        next.gridPointTotal = int((next.maxFrequency - next.minFrequency) / 100000.0 + 1.0);
        next.frequencyGrid.assign(20001, 0.0);
        for (int i = 0; i <= 20000; ++i)
            next.frequencyGrid[size_t(i)] =
                next.minFrequency + i * (next.maxFrequency - next.minFrequency) / 20000.0;
    }
    else
    {
        unsigned char infoChanged = 0;
        if (ReadDeviceInfoBlock(next, &infoChanged) == 0)
        {
            ReadInstrumentIdentity(next, &changed);
            if (changed)
            {
                ReadFatInfo(g_FileTableBlock);
                BuildFallbackFrequencyGrid(next);
                ApplyModelLimits(next);
            }
        }
        else
            changed = infoChanged != 0;
    }
    // The connection put the version block it read in force: the same
    // instrument given new firmware in place sweeps and is read in the
    // records of that firmware.
    if (!demo)
        DeriveFirmwareVersion(next);
    const bool firmwareChanged = !demo && (next.firmwareVersion != Instrument().firmwareVersion ||
                                           Config().m_strHardwareVersion != VersionField(2));
    // The same instrument again leaves the record as it is (but the ports it
    // has enabled and its firmware).
    if (changed || demo || firmwareChanged ||
        !std::equal(std::begin(next.portEnabled), std::end(next.portEnabled),
                    std::begin(Instrument().portEnabled)))
        PublishInstrument(std::move(next));
    if (changed && !demo)
        TakeAttachedInstrument();
    else if (firmwareChanged)
        TakeNewFirmware();
    if (changed)
    {
        // Another instrument: its own factory data, unless factory correction
        // is already in use. This thread reads it, the window goes on
        // answering meanwhile.
        if (!(g_FactoryValid && Config().m_nFactoryCal))
            LoadFactoryDataBesideWindow();
        const double lo = Instrument().minFrequency;
        const double hi = Instrument().maxFrequency;
        for (int i = 0; i < g_MaxChannels && i < kChannelSlots; ++i)
            if (CChannel* ch = GetChannel(i))
            {
                // As for a range typed in: a calibration of a narrower range
                // would be applied point by point at other frequencies, so
                // its correction goes off (the calibration stays).
                if (ops::IsFrequencySweep(*ch))
                    ch->CheckCalRange(lo, hi);
                ch->SetStimulusAll(lo, hi, (lo + hi) / 2, hi - lo);
                ch->ApplyStimulus();
                RunOnUiThread(
                    [this, i]
                    {
                        if (CChannelWnd* w = GetChannelWindow(i))
                            w->OnStatusUpdate();
                    },
                    true);
            }
    }
    Instrument().connected = 1;
    // The instrument on the far side may have started afresh (or be another
    // one) and lost the reference source: it goes out with the next sweep
    // cycle, as start-up sends it to the instrument it finds.
    if (!demo)
        m_requests.referenceSource = 1;
    // So may its RF output, which starts on: an output the user switched off
    // is switched off again, here on the thread that owns the link.
    if (!demo && EngineState().rfOutputSetting.load() == 0)
        SetRfOutputOff();
    RunOnUiThread([this] { ShowConnectionStatus(); }, false);
    // The recall parks the measurement thread, which is this one: it is
    // queued, and served once this sweep cycle returns.
    if (changed)
        RunOnUiThread([this] { AutoRecall(); }, false);
    return 1;
}
