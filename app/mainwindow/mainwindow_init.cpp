// The main window's construction, its initialisation in order and its
// destruction.
#include <QFile>
#include <QFontDatabase>

#include "app/mainwindow/inputrouter.h"
#include "app/mainwindow/mainwindow.h"
#include "app/mainwindow/orvixapp.h"
#include "app/mainwindow/remotecontrol.h"
#include "app/mainwindow/scpiapphost.h"
#include "calibration/calkitfile.h"
#include "calibration/gaincompressioncal.h"
#include "core/crcfile.h"
#include "core/globals.h"
#include "core/settings.h"
#include "device/devicecommands.h"
#include "device/devicecommandtable.h"
#include "device/versionblock.h"
#include "engine/measureengine.h"
#include "engine/powercalfiles.h"
#include "engine/powertest.h"
#include "errcorr.h"
#include "menus/common/menuhost.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ops/saverecallhost.h"
#include "platform/messagebox.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpistartup.h"
#include "ui/softkeynav.h"
#include "ui/splashwnd.h"

std::atomic<int> g_RelaunchRequested{0};

CMainWindow::CMainWindow(QWidget* parent) : QMainWindow(parent)
{
    // The window class other parts of the program look the main window up by.
    setObjectName("OrvixMain");
    setWindowTitle("Orvix Network Analyzer");
    // Trigger settings: byte 0 is fixed at 2, every other byte 0.
    m_triggerSettings.fill(0);
    m_triggerSettings[0] = 2;
    m_workers[0].name = "measure";
    m_workers[1].name = "refresh";
    m_workers[2].name = "remote-command";
    RfOutputState = 1;
    m_pGainCompressionCal = std::make_unique<CGainCompressionCal>();
    GetPowerTestControl().calData = m_pGainCompressionCal.get();
    GetPowerTestControl().gainCal = m_pGainCompressionCal.get();
    m_dSystemZ0 = 50.0;
    if (g_pErrCorr)
        g_pErrCorr->TSetSystemZ0(m_dSystemZ0);
    SetSoftKeyHost(this);
    InstallMenuHost();
    InstallSaveRecallHost();
    InstallMarkerHooks();
    InstallFixtureNotice();
    m_sendTriggerSettings = [](int source, const uint8_t* record)
    { return SendTriggerSettings(source, record); };
    m_dispatchKey = [](int key) { CSoftKeyNav::Instance().DispatchKey(key); };
    // The client area; its background shows between the docked windows.
    m_pClient = new QWidget(this);
    m_pClient->setObjectName("client");
    m_pClient->setAutoFillBackground(true);
    QPalette pal = m_pClient->palette();
    pal.setColor(QPalette::Window, QColor(160, 160, 160));
    m_pClient->setPalette(pal);
    m_pClient->installEventFilter(this);
    setCentralWidget(m_pClient);
    setMinimumSize(800, 600);
}

void CMainWindow::LoadCalKits()
{
    CCalKitFile::LoadCalKits(m_calKits.data(), Config().m_strCalKitFolder);
}

CCalKit* CMainWindow::GetCalKit(int index)
{
    return index >= 0 && index < kCalKitSlots ? &m_calKits[size_t(index)] : nullptr;
}

CCalKit& CMainWindow::GetCalKitCopy(CCalKit& out, int n) const
{
    if (n >= 0 && n <= 32)
        out = m_calKits[size_t(n)];
    return out;
}

CMainWindow::~CMainWindow()
{
    // Workers, remote threads and the trigger box's reader hold the window;
    // none may outlive it.
    StopEcal();
    m_triggerBox.Close();
    StopSocketServer();
    StopWorkerThreads(kMeasureStopBoundMs);
    DestroyChildren();
    ReleaseMarkerHooks();
    ReleaseFixtureNotice();
    WithdrawSaveRecallHost();
    // The workers have stopped: no test reads the calibration any more.
    if (GetPowerTestControl().gainCal == m_pGainCompressionCal.get())
    {
        GetPowerTestControl().calData = nullptr;
        GetPowerTestControl().gainCal = nullptr;
        GetPowerTestControl().calibrated = 0;
    }
}

int CMainWindow::FirmwareNumberFromText(const std::string& text)
{
    return devicecmd::FirmwareVersionFromText(text);
}

double CMainWindow::SystemZ0ForModel(int modelId)
{
    return modelId == 7502 || modelId == 7504 ? 70.0 : 50.0;
}

bool CMainWindow::IsPanelInstrument(int moduleType)
{
    return moduleType >= 1 && moduleType <= 999;
}

bool CMainWindow::Create()
{
    return OnInitDialog();
}

bool CMainWindow::OnInitDialog()
{
    // The About item lives in the System drop-down of the menu bar (the
    // window manager's own menu cannot be extended); the interface language
    // is always English.
    CreateNamedEvents();

    // The embedded application font, when the program carries one.
    QFile font(":/AppFont/409");
    if (font.exists())
    {
        if (font.open(QIODevice::ReadOnly))
            m_nFontId = QFontDatabase::addApplicationFontFromData(font.readAll());
        if (m_nFontId < 0)
            platform::MessageBox("Font Load Fail!", Config().m_strModel, platform::kMbOk);
    }

    ApplyWindowFrame();
    DeriveFirmwareVersion();
    Config().m_strHardwareVersion = VersionField(2);

    SetSystemZ0(SystemZ0ForModel(Instrument().identity.modelId));
    LoadCalKits();
    // The reference source goes out after its pause on a thread of its own,
    // the link held for it: what follows up to the end of start-up needs no
    // link, or waits for it.
    std::future<int> referenceSource;
    if (Instrument().connected)
    {
        // The loaded factory data is placed while the level tables load
        // and the link pauses before the reference source.
        BeginFactoryDataLoad();
        LoadPowerRecoupData();
        referenceSource = SetReferenceOscillatorHeld(static_cast<uint8_t>(GetRefSource()));
        BeginAutoRecallRead();
        FinishFactoryDataLoad();
    }
    // The reads above are the long part of a start-up with a slow
    // instrument; nothing has started yet that would need stopping.
    if (theApp.StartUpStopped())
        return false;

    CreateChildPanels();
    StartEcal();
    AttachFactoryData();
    ApplyStartupSettings();
    SetPanelParents();
    StartVxiBridge();
    // The trigger box's arrival and removal; a box present now arrives at once.
    StartDeviceWatch(kDeviceWatchMs);
    LoadMenuTexts();
    SetTaskbarState(0);
    LayoutSoftKeyColumn();
    ApplyWindowState();
    StartWorkerThreads();
    PrepareAutoRecallTerms();
    // Start-up ends with the reference source sent. Until the link's pause
    // is over this thread paints the window it has just shown (keys and
    // clicks still wait), so the window is drawn when start-up ends.
    if (referenceSource.valid())
        CSplashWnd::RunBeside([&referenceSource] { referenceSource.wait(); });
    if (Instrument().connected)
        AutoRecall();
    if (g_hInitOKEvent)
        g_hInitOKEvent->Set();
    m_initOkSignalled = true;
    // Remote commands reach the whole program from here on, and so does
    // another process's preset request.
    ScpiEndStartUp();
    if (RemoteServersEnabled())
        StartExternalRequests();
    // The knob is polled while the front-panel ports answer; the simulated
    // ports report no event, so the poll costs one read a tick.
    StartKnobPoll(20);
    return true;
}

void CMainWindow::ApplyWindowFrame()
{
    // The frame is chosen before the window first shows: changing it later
    // makes a new native window. The built-in screen's frame cannot move,
    // resize, minimise or close the window; others get the usual boxes.
    if (IsPanelInstrument(Instrument().identity.moduleType))
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    else
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
}

void CMainWindow::ApplyWindowState()
{
    // A remote DISP:HIDE asked for this start to stay hidden; DISP:SHOW
    // brings the window back.
    if (g_StartHide)
        hide();
    else if (IsPanelInstrument(Instrument().identity.moduleType))
        showMaximized();
}
